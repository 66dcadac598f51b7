// A behavioural model of a QTM3 AI block's input timer behind a simulated
// register window (the timer at block + 0x40), enough for the input timing
// path to be driven through its whole life:
//
//   0x00 write   logged by the window; the combined arm write (one 32-bit
//                store with bits 6 and 8 set) starts the arm countdown
//   0x00 read    bit 16 (armed) from the Nth read after the arm write, or
//                never; bits 10, 11, 15 (timer trouble) and 12, 14, 13, 1
//                (FIFO state) as the test sets them
//   0x0C, 0x18   read: the value the test set, or a run of values that the
//                reads walk through (the last one then stays)
//   0x2C, 0x30   the enable and disable strobes, kept as one enable bit per
//                source (sources 6, 7, 9..12, 14 of the timer; 8, 13, 15 of
//                the block)
// and in the block: a queue of samples behind the data register 0x08 (16-
// and 32-bit reads each take one; an empty queue reads 0).
//
// Nothing is dispatched from inside a register access: a test raises events
// through the block dispatcher itself.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "simRegisterWindow.h"

namespace nSim {

class tInTimerModel {
 public:
  static constexpr int32_t kNever = -1;
  static constexpr uint32_t kTimerBase = 0x40;
  static constexpr uint32_t kDITimerBase = 0x30;
  static constexpr uint32_t kDataRegister = 0x08;

  // `block` is where the AI block starts in the window.
  explicit tInTimerModel(tSimRegisterWindow& window, uint32_t block = 0) : tInTimerModel(window, block, kTimerBase) {}
  // The same timer in another block: the DI block's lies at block + 0x30
  // (kDITimerBase); the data register is the block's 0x08 in both.
  tInTimerModel(tSimRegisterWindow& window, uint32_t block, uint32_t timerBase);
  tInTimerModel(const tInTimerModel&) = delete;
  tInTimerModel& operator=(const tInTimerModel&) = delete;

  // Bit 16 comes with the `reads`th status read after an arm write (1: the
  // first), or never with kNever.
  void setArmAfter(int32_t reads) { _armAfter = reads; }
  // Runs on the read that first shows bit 16 (a test lets the poll's time
  // run out there).
  void setOnArmedRead(std::function<void()> action) { _onArmedRead = std::move(action); }
  // Sets or clears one of the status bits the model leaves to the test.
  void setStatusBit(uint32_t bit, bool on);
  void setCount0C(std::vector<uint32_t> values) { _count0C.assign(values.begin(), values.end()); }
  void setCount18(std::vector<uint32_t> values) { _count18.assign(values.begin(), values.end()); }
  void pushSample(uint32_t sample) { _samples.push_back(sample); }

  bool isEnabled(uint32_t source) const;
  uint32_t enableMask() const { return _enabled; }
  uint32_t armWrites() const { return _armWrites; }
  uint32_t statusReads() const { return _statusReads; }
  // Status reads since the last arm write.
  uint32_t readsSinceArm() const { return _readsSinceArm; }

 private:
  uint64_t readStatus();
  static uint32_t next(std::deque<uint32_t>& values);

  tSimRegisterWindow& _window;
  int32_t _armAfter = 1;
  bool _arming = false;
  uint32_t _readsSinceArm = 0;
  uint32_t _statusBits = 0;
  uint32_t _enabled = 0;
  uint32_t _armWrites = 0;
  uint32_t _statusReads = 0;
  std::deque<uint32_t> _count0C;
  std::deque<uint32_t> _count18;
  std::deque<uint32_t> _samples;
  std::function<void()> _onArmedRead;
};

}  // namespace nSim
