// A behavioural model of a bridge board's static digital lines and digital
// watchdog behind a simulated register window laid out as the QTM3 window:
// board services and the trigger block at 0, DO at 0x4AC, DI at 0x530.
//
// The lines:
//   port 0  DI 0x00 reads DO 0x04 on the lines DO 0x08 drives, else the
//           level the test set (setPort0External); driven lines that DO
//           0x10 hands to the correlated-output FIFO read the FIFO's last
//           sample instead, which the test sets too (setCorrelatedOutput)
//   PFI     trigger 0xE0 (read) reads 0xE0 (write) on the lines 0xA4
//           enables whose select (0xBA + line) is 16, else the level the
//           test set (a line enabled with another select is driven by a
//           source the model does not simulate)
//   latched DI 0x14 and DI 0x18 read what the test set (setLatched)
// The watchdog (board services):
//   0x68    write: the timeout in counts (tOptions::countNanoseconds each),
//           taken at the next (re)load; read bits 0..2: the state
//   0x6C    bit 8 timer running, bit 9 enabled
//   0x6E    the command words of staticdigital/qtm3WatchdogCommands.h,
//           logged decoded: enable (state 0 -> 1 once bit 9 is set),
//           disable (-> 0), reset (-> 0, expiry forgotten), the service
//           word of state 1 (1 -> 2) and of state 2 (2 -> 1), each taken
//           only in its own state and reloading the timer
//   0x70    bit 0 enables general source 0, bit 16 acknowledges it; 0x74
//           bit 0 disables it
// The timer counts while 0x6C bits 8 and 9 are set and the state is 1 or
// 2. When it has run out on the clock, poll() puts the watchdog in state 3,
// takes the lines over by their expiry codes (DO 0x28/0x2C and trigger
// 0xE4: 3 driven at the level of DO 0x24 / trigger 0xE2, 2 tristated, 0
// untouched, as they stood at that moment) and raises general source 0:
// when it is enabled, the hook given to onWatchdogInterrupt runs with the
// block's status word. After the reset word the lines stay in their expiry
// states until software takes them back: port 0's at the next write of DO
// 0x08, the PFI lines' at the next write of 0xA4.
//
// The offsets above are in the QTM3 window; tOptions::base places it.
//
// Nothing happens between polls: the test (or the host) says when time is
// looked at, so every run is the same. The model must not outlive the
// window; when it goes, its hooks become plain reads and ignored writes.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "simRegisterWindow.h"

namespace nSim {

class tDigitalBlocksModel {
 public:
  static constexpr uint32_t kBrdServices = 0x000;
  static constexpr uint32_t kTriggers = 0x000;
  static constexpr uint32_t kDO = 0x4AC;
  static constexpr uint32_t kDI = 0x530;
  static constexpr uint32_t kWindowSize = 0x5B0;

  // What 0x68 shows of the state: the state, or always 0 or always 3 (a
  // watchdog whose state never asks for a service word).
  enum class tStateView { actual, stuckAt0, stuckAt3 };

  struct tOptions {
    uint64_t countNanoseconds = 1000;
    tStateView stateView = tStateView::actual;
    // Where the QTM3 window starts in the simulated window (0: the window
    // is the QTM3's; a bridge board maps it further in).
    uint32_t base = 0;
  };

  enum class tCommand { enable, disable, reset, serviceState1, serviceState2, unknown };
  struct tCommandEntry {
    uint16_t word;
    tCommand command;
    uint32_t stateBefore;
    bool taken;  // false: no command, or not one the state takes
  };
  static const char* commandName(tCommand command);

  explicit tDigitalBlocksModel(tSimRegisterWindow& window);
  tDigitalBlocksModel(tSimRegisterWindow& window, const tOptions& options);
  ~tDigitalBlocksModel();
  tDigitalBlocksModel(const tDigitalBlocksModel&) = delete;
  tDigitalBlocksModel& operator=(const tDigitalBlocksModel&) = delete;

  tSimRegisterWindow& window() { return _window; }
  // Where the QTM3 window starts in the simulated window.
  uint32_t base() const { return _options.base; }

  // What drives the lines nobody on the board drives.
  void setPort0External(uint32_t levels);
  void setPfiExternal(uint16_t levels);
  // The last sample the correlated-output FIFO put out.
  void setCorrelatedOutput(uint32_t levels);
  // The values the last change detection latched.
  void setLatched(uint32_t port0, uint16_t pfi);

  // The lines as they stand, and which of them the board drives.
  uint32_t port0Levels() const;
  uint32_t port0Driven() const;
  uint16_t pfiLevels() const;
  uint16_t pfiDriven() const;

  uint32_t watchdogState() const;
  uint32_t timeoutCount() const;
  bool timerCounting() const;
  // Whether the lines are held in their expiry states.
  bool port0Held() const;
  bool pfiHeld() const;
  uint32_t expiries() const;
  std::vector<tCommandEntry> commands() const;
  bool watchdogSourceEnabled() const;
  bool watchdogSourcePending() const;

  // Runs on the thread that polls, outside the model's lock.
  void onWatchdogInterrupt(std::function<void(uint32_t word)> raise);
  // Looks at the clock; true when the watchdog ran out now.
  bool poll();
  // Moves the virtual clock on, then polls.
  bool advance(uint64_t nanoseconds);

 private:
  struct tHeld {
    bool held = false;
    bool releasePending = false;  // after the reset word: until the drive register is written
    uint32_t driven = 0;
    uint32_t tristated = 0;
    uint32_t levels = 0;
  };

  void install();
  uint32_t readHook(uint32_t offset);
  void writeHook(uint32_t offset, uint32_t width, uint64_t value);
  void command(uint16_t word, uint64_t now);
  bool counting() const;
  void reload(uint64_t now);
  void updateTimer(bool wasCounting, uint64_t now);
  static void hold(tHeld& held, uint64_t codes, uint32_t lines, uint32_t levels);
  static uint32_t levelsOf(uint32_t drive, uint32_t value, uint32_t external, const tHeld& held, uint32_t* driven);
  uint32_t port0LevelsLocked(uint32_t* driven) const;
  uint32_t pfiLevelsLocked(uint32_t* driven) const;

  tSimRegisterWindow& _window;
  tOptions _options;
  std::vector<uint32_t> _hooked;  // offsets the model put hooks on
  mutable std::mutex _lock;

  uint32_t _do04 = 0, _do08 = 0, _do10 = 0, _do24 = 0;
  uint32_t _fifoLevels = 0;
  uint64_t _doCodes = 0;  // 0x2C:0x28
  uint32_t _e0 = 0, _a4 = 0, _e2 = 0;
  uint32_t _e4 = 0;
  uint8_t _selects[16] = {};
  uint32_t _port0External = 0;
  uint32_t _pfiExternal = 0;
  uint32_t _latchedPort0 = 0;
  uint32_t _latchedPfi = 0;

  uint32_t _timeout = 0;
  uint32_t _reg6C = 0;
  uint32_t _state = 0;
  uint64_t _deadline = 0;
  bool _deadlineSet = false;
  uint32_t _expiries = 0;
  tHeld _port0;
  tHeld _pfi;
  std::vector<tCommandEntry> _commands;
  bool _sourceEnabled = false;
  bool _sourcePending = false;
  std::function<void(uint32_t)> _raise;
};

}  // namespace nSim
