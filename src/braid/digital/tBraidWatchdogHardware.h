// The digital watchdog of a USB board as the watchdog primitive drives it:
// every operation is a request to the device's watchdog (tWatchdog, class
// 1282, object 0), which keeps the watchdog's state itself.
//
//   setEnabled 8 (on) / 9 (off)   setTimeout 12 (u32)   service 14
//   writeExpiryStates 13          resetState 15 (clears an expiry)
//   startTimer 18 (u8 1: armed on a line of its eight)  stopTimer 17
//
// An expiry-state table holds G port-0 groups (G = port-0 lines / 8, at
// most 4) and the two PFI groups; a table shorter than that is refused
// with kErrNotAllowed and nothing is sent. A timer parameter above 7 names
// no line: startTimer sends nothing and answers the status code, as the
// bridge boards' watchdog does, so the primitive refuses to arm.
//
// Each request runs under a transfer id of its own reserver, held for that
// request only. No reserver (no pool was given) or no transport:
// kErrMissingObject. No free id: the pool's code (kErrBraidNoTransferId),
// and nothing is sent. The device reports no read-back values: the
// operations that answer one answer 0.
#pragma once

#include <cstdint>

#include "braid/client/braidCall.h"
#include "braidtransport/transport.h"
#include "primitives/qtm3/dio/tQTM3WatchdogHardware.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tBraidWatchdogHardware final : public tModuleObject, public iWatchdogHardware {
 public:
  static constexpr const char* kSource = "tBraidWatchdogHardware";
  static constexpr uint16_t kObjectId = 0;
  static constexpr uint32_t kMaxPort0Groups = 4;
  static constexpr uint32_t kPfiGroups = 2;
  static constexpr uint32_t kMaxTimerParameter = 7;

  static constexpr uint8_t kEnableMethod = 8;
  static constexpr uint8_t kDisableMethod = 9;
  static constexpr uint8_t kSetValueMethod = 12;
  static constexpr uint8_t kExpiryTableMethod = 13;
  static constexpr uint8_t kPetMethod = 14;
  static constexpr uint8_t kClearExpiryMethod = 15;
  static constexpr uint8_t kDisarmMethod = 17;
  static constexpr uint8_t kArmMethod = 18;

  // The transport and the pool are the device's, not owned; without a pool
  // the hardware makes no reserver. More than four port-0 groups (a port
  // wider than 32 lines) gives kErrValueTooLarge, and such hardware refuses
  // every request the same way.
  tBraidWatchdogHardware(nVQBXL100::iMessageDispatcher* transport, nVQBXL100::iBTIDPool* pool, uint32_t port0Groups,
                         tStatus2& status);
  ~tBraidWatchdogHardware() override;
  tBraidWatchdogHardware(const tBraidWatchdogHardware&) = delete;
  tBraidWatchdogHardware& operator=(const tBraidWatchdogHardware&) = delete;

  // applyWatchdogExpiryMasks; nothing is sent here (the targets send).
  void applyExpiryMasks(const tWatchdogExpiryEntry* table, uint32_t entryCount, const tWatchdogTargetList& portTargets,
                        const tWatchdogLineCounts& lineCounts, const tWatchdogTargetList& port0Extra,
                        const tWatchdogTargetList& port1Extra, tStatus2& status) override;
  void setEnabled(uint32_t enable, tStatus2& status) override;
  uint32_t setTimeout(uint32_t count, tStatus2& status) override;
  // Method 13: u32 masks of port 0's participating, tristated and
  // drive-high lines (group k in bits 8k..8k+7), then the same three of the
  // PFI lines as u16 (PFI 8..15 in the high byte).
  void writeExpiryStates(const tWatchdogExpiryEntry* table, uint32_t entryCount, tStatus2& status) override;
  uint32_t service(tStatus2& status) override;
  void resetState(tStatus2& status) override;
  uint32_t startTimer(uint32_t parameter, tStatus2& status) override;
  uint32_t stopTimer(tStatus2& status) override;
  // G + 2 (0 on a failed status).
  uint32_t getGroupCount(tStatus2& status) override;

  uint32_t port0GroupCount() const { return _port0Groups; }
  nVQBXL100::iBTIDReserver* reserver() const { return _reserver; }

 private:
  bool usable(tStatus2& status) const;
  void call(const tRequestShape& request, tStatus2& status);

  nVQBXL100::iMessageDispatcher* _transport;
  nVQBXL100::iBTIDReserver* _reserver = nullptr;
  uint32_t _port0Groups;
};

}  // namespace nVQTESSP100
