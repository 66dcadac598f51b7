// The two guards of a trigger routable, local or remote.
//
// The watchdog guard: the board's watchdog interrupt handling tells the
// guard when the watchdog expires and when the expiry is cleared, and the
// watchdog hardware tells it which PFI lines an expiry puts into a state
// (bit i = PFI line i). While the watchdog has expired, a route onto such a
// line would take the line from the watchdog: it is refused with
// kErrRouteOnWatchdogLine, naming the board.
//
// The set-up guard: while the driver registers its routing, the routing
// module programs the whole topography; the registers the guard protects
// (isSetupProtected) hold the PFI line configuration the digital lines
// own, and are left as they are.
//
// The three flags are single aligned words: the interrupt handling writes
// them while route writes read them, without a lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "objects/tGUID.h"
#include "qtm3/bridge/tQTM3WatchdogInterruptHandler.h"
#include "status/tStatus2.h"

namespace nVQTESSL100 {

class tTriggerRouteGuard : public iWatchdogExpiryTarget {
 public:
  static constexpr uint32_t kPfiLines = 16;

  explicit tTriggerRouteGuard(const tGUID& device) : _device(device) {}
  virtual ~tTriggerRouteGuard() = default;
  tTriggerRouteGuard(const tTriggerRouteGuard&) = delete;
  tTriggerRouteGuard& operator=(const tTriggerRouteGuard&) = delete;

  // iWatchdogExpiryTarget. Each changes nothing on a status that holds an
  // error. expire only sets the flag: it runs in interrupt dispatch.
  void expire(tStatus2& status) override;
  void clearExpiry(tStatus2& status) override;
  // The lines an expiry affects; which of them it drives is not kept.
  void setExpiryMasks(uint32_t affected, uint32_t driven, tStatus2& status) override;

  // Around the driver's routing registration, whatever it reports.
  void beginRoutingSetup() { _setupInProgress.store(1); }
  void endRoutingSetup() { _setupInProgress.store(0); }
  // Whether the set-up leaves the register of this key alone: nothing in the
  // base; each trigger routable names its own keys.
  virtual bool isSetupProtected(uint32_t key) const;

  // The set-up guard's answer for a write of this key: true while set-up
  // runs and the key is protected (the write is skipped, nothing reported).
  bool skipsDuringSetup(uint32_t key) const { return _setupInProgress.load() != 0 && isSetupProtected(key); }
  // The watchdog guard's answer for a route onto PFI line `line` (a value
  // from 16 on is no PFI line): true, with kErrRouteOnWatchdogLine naming
  // the board, while the watchdog has expired that line.
  bool refusesWhileExpired(uint32_t line, tStatus2& status, const char* source, uint32_t sourceLine) const;

  const tGUID& device() const { return _device; }
  bool watchdogExpired() const { return _watchdogExpired.load() != 0; }
  uint32_t watchdogLines() const { return _watchdogLines.load(); }
  bool setupInProgress() const { return _setupInProgress.load() != 0; }

 private:
  tGUID _device;
  std::atomic<uint32_t> _watchdogExpired{0};
  std::atomic<uint32_t> _watchdogLines{0};
  std::atomic<uint32_t> _setupInProgress{0};
};

}  // namespace nVQTESSL100
