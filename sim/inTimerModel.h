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
// Software-timed scans: with a scan table set, each start strobe (a 0x00
// write with bit 0, 16 or 18 that is not the arm write) takes the table's
// next row and puts its samples into the queue one per tick of the sample
// clock, on the virtual clock (the first one tick after the strobe); the
// FIFO-empty bit 12 then follows the queue. After the table's last row a
// start brings nothing. A FIFO error (bit 10) can be made to appear after a
// given number of data reads.
//
// Nothing is dispatched from inside a register access: a test raises events
// through the block dispatcher itself.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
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
  // Takes the clock's advance observer back when it had it.
  ~tInTimerModel();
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
  void pushSample(uint32_t sample);

  // rows[k][c]: channel c's sample of the k-th scan. Becomes the virtual
  // clock's advance observer (one model at a time).
  void setScanTable(std::vector<std::vector<uint32_t>> rows, uint64_t samplePeriodNanoseconds);
  // Bit 12 follows the sample queue (set by a scan table).
  void setEmptyFromQueue(bool on) { _emptyFromQueue = on; }
  // Bit 10 appears with the `reads`th data read from now (1: the next);
  // 0 never.
  void setFIFOErrorAfterReads(uint32_t reads) {
    _errorAfterReads = reads;
    _dataReadsForError = 0;
  }
  uint32_t startStrobes() const { return _startStrobes; }
  uint32_t dataReads() const { return _dataReads; }
  size_t queuedSamples();
  size_t scansStarted() const { return _nextRow; }

  bool isEnabled(uint32_t source) const;
  uint32_t enableMask() const { return _enabled; }
  uint32_t armWrites() const { return _armWrites; }
  uint32_t statusReads() const { return _statusReads; }
  // Status reads since the last arm write.
  uint32_t readsSinceArm() const { return _readsSinceArm; }

 private:
  uint64_t readStatus();
  static uint32_t next(std::deque<uint32_t>& values);
  static void observeClock(void* context, uint64_t now);
  void startScan();
  // Moves the pending samples that are due by `now` into the queue.
  void releaseDueLocked(uint64_t now);

  struct tPending {
    uint64_t due;
    uint32_t value;
  };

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
  std::function<void()> _onArmedRead;

  // The queue and the pending samples are moved by the clock's advance
  // observer too.
  std::mutex _lock;
  std::deque<uint32_t> _samples;
  std::deque<tPending> _pending;
  std::vector<std::vector<uint32_t>> _rows;
  size_t _nextRow = 0;
  uint64_t _period = 0;
  bool _emptyFromQueue = false;
  bool _observing = false;
  uint32_t _startStrobes = 0;
  uint32_t _dataReads = 0;
  uint32_t _errorAfterReads = 0;
  uint32_t _dataReadsForError = 0;
};

}  // namespace nSim
