// What an immediate digital port keeps to follow the board's digital
// watchdog, whichever registers its lines live in: the expiry's masks, the
// pending flag, the lines an expiry left locked, and the refusals these
// give. Port 0 and the PFI port differ only in how their lines are
// written; this is the part where they agree.
#pragma once

#include <atomic>
#include <cstdint>

#include "objects/tGUID.h"
#include "primitives/qtm3/dio/digitalPortLocks.h"
#include "qtm3/bridge/tQTM3WatchdogInterruptHandler.h"
#include "status/tStatus2.h"
#include "support/status.h"

namespace nVQTESSP100 {

class tWatchdogFollowingPort : public iWatchdogExpiryTarget {
 public:
  // Only sets the expired flag: runs in interrupt dispatch.
  void expire(tStatus2& status) final;
  void setExpiryMasks(uint32_t affected, uint32_t driven, tStatus2& status) final;

  uint32_t lockedMask() const { return _locked; }
  uint32_t watchdogAffectedMask() const { return _affected; }
  uint32_t watchdogDrivenMask() const { return _driven; }
  bool isExpired() const { return _expired.load() != 0; }
  const tGUID& device() const { return _device; }

 protected:
  explicit tWatchdogFollowingPort(tGUID device) : _device(device) {}
  ~tWatchdogFollowingPort() = default;
  tWatchdogFollowingPort(const tWatchdogFollowingPort&) = delete;
  tWatchdogFollowingPort& operator=(const tWatchdogFollowingPort&) = delete;

  // The port's maps and locks are there; else the status says why not.
  virtual bool usable(tStatus2& status) const = 0;
  // A static write to the mask's lines: refused on lines of a pending
  // expiry and on locked lines, naming the device, at the caller's source.
  bool refusesWrite(uint32_t mask, tStatus2& status, const char* source) const;
  // A kind change of the lines, to output or to input, while an expiry is
  // pending: refused on lines the watchdog drives (to input), on its lines
  // (to output), and on any line whose direction would change.
  bool refusesKindChange(bool toOutput, uint32_t lines, uint32_t inputs, uint32_t outputs, tStatus2& status,
                         const char* source) const;
  void markExpiryCleared() { _expired.store(0); }
  // readLines on either port: under the reader lock, value := what `read`
  // answers from the port's level register, masked. A null value gives
  // kErrMissingObject at the caller's source.
  template <class tRead>
  uint32_t readMaskedLevels(uint32_t mask, uint32_t* value, tStatus2& status, const char* source, tRead read) {
    if (failed(status)) return 0;
    if (value == nullptr) {
      setStatus(status, kErrMissingObject, source, __LINE__);
      return 0;
    }
    if (!usable(status)) return 0;
    tSyncScope reading(_locks.reader());
    const uint32_t levels = read(status);
    if (failed(status)) return 0;
    *value = levels & mask;
    return 1;
  }

  tGUID _device;
  uint32_t _locked = 0;
  uint32_t _affected = 0;
  uint32_t _driven = 0;
  // Set in interrupt dispatch while the framework's threads read it.
  std::atomic<uint32_t> _expired{0};
  tDigitalPortLocks _locks;
};

}  // namespace nVQTESSP100
