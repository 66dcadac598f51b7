// The board's digital watchdog at register level. Board services 0x68 takes
// the timeout and shows the watchdog's state (bits 0..2), 0x6C switches it
// (bit 8 timer running, bit 9 enabled), and 0x6E takes its command words
// (staticdigital/qtm3WatchdogCommands.h). What the lines do at expiry lies
// in the DO block (0x24 drive levels, 0x28 and 0x2C two-bit codes of port-0
// lines 0..15 and 16..31) and the trigger block (0xE2 levels, 0xE4 codes of
// PFI 0..15): code 0 the line takes no part, 2 it is tristated, 3 it is
// driven at its level.
//
// An expiry-state table has one entry per group of eight lines: port 0's
// groups first, then PFI 0..7 and PFI 8..15. Every operation that reads a
// table is told its entry count and refuses a table shorter than it needs
// with kErrValueTooLarge, so that nothing is read past its end.
//
// Every register change is followed by the read-back of the block written.
// Nothing on a status that already holds an error; a missing map, or group
// counts the blocks cannot hold (more than four port-0 groups, a total other
// than port 0's plus two), give kErrMissingObject or kErrValueTooLarge.
#pragma once

#include <cstdint>

#include "qtm3/bridge/tQTM3WatchdogInterruptHandler.h"
#include "regmaps/qtm3/tBrdServices.h"
#include "regmaps/qtm3/tDO.h"
#include "regmaps/qtm3/tTriggers.h"
#include "staticdigital/iWatchdogInterruptHandler.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

using nVQKAZ000::tWatchdogExpiryEntry;

// What one table entry asks of its eight lines.
struct tWatchdogGroupStates {
  uint16_t codes;    // two bits per line, line j at bits 2j, 2j + 1
  uint8_t levels;    // the drive levels: driven & drive high
  uint8_t affected;  // participating & (tristated | driven)
  uint8_t driven;    // participating & driven
};
tWatchdogGroupStates watchdogGroupStates(const tWatchdogExpiryEntry& entry);

// Each port's masks from its groups of the table to its target
// (setExpiryMasks: the affected lines, then the driven ones) and to the
// first target of its extra list when that has one. Port 0 has (line count
// 0 + 7) / 8 groups, the PFI port the next (line count 1 + 7) / 8. Missing
// targets or line counts give kErrIndexOutOfRange, a port wider than 32 or
// 16 lines or a table shorter than the groups kErrValueTooLarge, reported
// at `source`. The one planning step of every board's watchdog hardware.
void applyWatchdogExpiryMasks(const tWatchdogExpiryEntry* table, uint32_t entryCount,
                              const tWatchdogTargetList& portTargets, const tWatchdogLineCounts& lineCounts,
                              const tWatchdogTargetList& port0Extra, const tWatchdogTargetList& port1Extra,
                              const char* source, tStatus2& status);

// The watchdog hardware as the watchdog primitive drives it; the remote
// boards' watchdog has the same face.
class iWatchdogHardware : public iWatchdogExpiryPlanner {
 public:
  virtual ~iWatchdogHardware() = default;
  virtual void setEnabled(uint32_t enable, tStatus2& status) = 0;
  // The read-back value.
  virtual uint32_t setTimeout(uint32_t count, tStatus2& status) = 0;
  virtual void writeExpiryStates(const tWatchdogExpiryEntry* table, uint32_t entryCount, tStatus2& status) = 0;
  // The read-back value.
  virtual uint32_t service(tStatus2& status) = 0;
  virtual void resetState(tStatus2& status) = 0;
  // The read-back value, or the status code when the parameter was refused.
  virtual uint32_t startTimer(uint32_t parameter, tStatus2& status) = 0;
  virtual uint32_t stopTimer(tStatus2& status) = 0;
  // 0 when the status held an error.
  virtual uint32_t getGroupCount(tStatus2& status) = 0;
};

class tQTM3WatchdogHardware final : public tModuleObject, public iWatchdogHardware {
 public:
  // The timer parameters the hardware takes.
  static constexpr uint32_t kMaxTimerParameter = 7;
  static constexpr uint32_t kMaxPort0Groups = 4;
  static constexpr uint32_t kPfiGroups = 2;

  // The maps are the board's, not owned; no register access.
  tQTM3WatchdogHardware(tBrdServices* services, tDO* outputs, tTriggers* triggers, uint32_t port0Groups,
                        uint32_t groupCount);
  ~tQTM3WatchdogHardware() override = default;
  tQTM3WatchdogHardware(const tQTM3WatchdogHardware&) = delete;
  tQTM3WatchdogHardware& operator=(const tQTM3WatchdogHardware&) = delete;

  // applyWatchdogExpiryMasks.
  void applyExpiryMasks(const tWatchdogExpiryEntry* table, uint32_t entryCount, const tWatchdogTargetList& portTargets,
                        const tWatchdogLineCounts& lineCounts, const tWatchdogTargetList& port0Extra,
                        const tWatchdogTargetList& port1Extra, tStatus2& status) override;
  // 0x6C bit 9 written, then the enable or disable word.
  void setEnabled(uint32_t enable, tStatus2& status) override;
  uint32_t setTimeout(uint32_t count, tStatus2& status) override;
  // Codes of the port-0 groups' lines into DO 0x28 / 0x2C (the other lines
  // keep their soft values), their levels into DO 0x24; then the PFI
  // entries' codes into trigger 0xE4 and levels into 0xE2.
  void writeExpiryStates(const tWatchdogExpiryEntry* table, uint32_t entryCount, tStatus2& status) override;
  // The service word of state 1 or 2; no word in any other state.
  uint32_t service(tStatus2& status) override;
  // The disable word, then the reset word.
  void resetState(tStatus2& status) override;
  // Parameters above 7 start nothing (the status code is the answer); else
  // 0x6C bit 8 set. The parameter's value is not otherwise used.
  uint32_t startTimer(uint32_t parameter, tStatus2& status) override;
  // 0x6C bit 8 cleared, then bit 9 (disabled without a command word).
  uint32_t stopTimer(tStatus2& status) override;
  uint32_t getGroupCount(tStatus2& status) override;

  uint32_t port0GroupCount() const { return _port0Groups; }

 private:
  bool usable(tStatus2& status) const;

  tBrdServices* _services;
  tDO* _do;
  tTriggers* _triggers;
  uint32_t _port0Groups;
  uint32_t _groupCount;
};

}  // namespace nVQTESSP100
