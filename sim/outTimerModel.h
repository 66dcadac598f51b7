// A behavioural model of a QTM3 output timer and its block's FIFO behind a
// simulated register window: the AO block's (timer at block + 0x70, FIFO
// data port 0x58, channel-order strobes 0x44 and 0x40) or the DO block's
// (timer at block + 0x34, data registers 0x0C and 0x1C).
//
// What it does, register by register (offsets in the timer):
//   0x00 write   counter loads (bit 21 segment counter from 0x14, 23 update
//                counter from 0x0C, 25 interval counter from 0x04), counter
//                arms (22, 24, 26), disarm (29), software start (0, when
//                armed); bit 16 is counted
//   0x00 read    bit 0 armed, N polls after the arm write (or never); bit 10
//                busy for N polls after the FIFO pulse or setBusy (or
//                stuck); bits 28, 29, 30 the FIFO's fill level (empty, below
//                half, from half on); bit 26 while generating with fewer
//                samples than one update takes; bits 21, 23, 25 as the test
//                sets them
//   0x0C, 0x14   read: the update- and segment-counter positions latched by
//                the last 0x20 write with bit 26 set
//   0x20 write   bit 26 latches the positions, bit 18 (the FIFO pulse)
//                makes the timer busy
//   0x28, 0x2C   enable (with acknowledge) and disable of sources 10, 12, 13
//   0x34         logged (configuration strobe)
// and in the block: FIFO data writes raise the fill level and queue their
// value, the list strobes are logged.
//
// The update clock runs on the virtual clock (advance, sync) or by explicit
// ticks; each update while generating takes one sample per list entry
// (0x26 bits 8..15 + 1) from the FIFO and moves the counters down; each
// queued value it takes is put out (logged, and handed to the sample hook:
// what the block's lines show next). setFill changes the level only. A cycle's
// end raises source 10, a FIFO that runs dry source 13; raise() fires any of
// the three. An event of an enabled source goes to the dispatch function the
// test gives (with the block's status word, one bit per source); events are
// never dispatched from inside a register access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "simRegisterWindow.h"

namespace nSim {

class tOutTimerModel {
 public:
  static constexpr int32_t kNever = -1;
  static constexpr uint32_t kSegmentSource = 10;
  static constexpr uint32_t kTrigger2Source = 12;
  static constexpr uint32_t kFIFOSource = 13;

  // Where the timer and its block's FIFO registers sit in the window.
  struct tLayout {
    uint32_t timer = 0;
    uint32_t dataPorts[2] = {0, 0};
    uint32_t dataPortCount = 0;
    uint32_t listStart = 0;  // 0: the block has no channel-order list
    uint32_t listEntry = 0;

    static tLayout ao(uint32_t block);
    static tLayout dO(uint32_t block);
  };

  struct tOptions {
    int32_t armPolls = 1;   // status reads after the arm write until bit 0 reads 1
    int32_t busyPolls = 0;  // status reads bit 10 stays set after the FIFO pulse
    uint32_t fifoCapacity = 64;
    uint64_t updateNanoseconds = 1000;
  };

  // One write to the configuration strobe, a list strobe or a FIFO data
  // register, with its window offset.
  struct tStrobe {
    uint32_t offset;
    uint64_t value;
    bool operator==(const tStrobe&) const = default;
  };

  tOutTimerModel(tSimRegisterWindow& window, const tLayout& layout, const tOptions& options);
  tOutTimerModel(tSimRegisterWindow& window, const tLayout& layout) : tOutTimerModel(window, layout, tOptions{}) {}
  tOutTimerModel(const tOutTimerModel&) = delete;
  tOutTimerModel& operator=(const tOutTimerModel&) = delete;

  void setDispatch(std::function<void(uint32_t word)> dispatch) { _dispatch = std::move(dispatch); }
  // Runs for each written value an update puts out, in order.
  void onSample(std::function<void(uint64_t value)> hook) { _onSample = std::move(hook); }

  // Status bits the test controls.
  void setStatusBit(uint32_t bit, bool on);
  void setArmPolls(int32_t polls) { _options.armPolls = polls; }
  void setBusyPollsAfterPulse(int32_t polls) { _options.busyPolls = polls; }
  // Busy from now for that many status reads (kNever: until cleared).
  void setBusy(int32_t polls) { _busyLeft = polls; }

  // The update clock.
  void advance(uint64_t nanoseconds);
  void sync();
  void tick(uint32_t updates = 1);
  // A hardware start trigger: starts an armed timer.
  void triggerStart();
  // Fires a source's event (dispatched when the source is enabled).
  void raise(uint32_t source);

  // State.
  void setPositions(uint32_t update, uint32_t segment) {
    _update = update;
    _segment = segment;
  }
  uint32_t updatePosition() const { return _update; }
  uint32_t segmentPosition() const { return _segment; }
  uint32_t fill() const { return _fill; }
  void setFill(uint32_t fill) { _fill = fill; }
  bool armed() const { return _armed; }
  bool running() const { return _running; }
  bool enabled(uint32_t source) const;
  uint32_t dispatched(uint32_t source) const;
  uint32_t dropped(uint32_t source) const;  // raised while disabled
  uint32_t statusReads() const { return _statusReads; }
  uint32_t statusReadsSinceArm() const { return _statusReadsSinceArm; }
  uint32_t commandBit16Count() const { return _bit16; }
  uint32_t overflows() const { return _overflows; }

  // The values the updates took from the FIFO, in order, and those still
  // waiting in it.
  const std::vector<uint64_t>& putOut() const { return _putOut; }
  size_t queued() const { return _queue.size(); }

  const std::vector<tStrobe>& strobes() const { return _strobes; }
  void clearStrobes() { _strobes.clear(); }

 private:
  static int32_t sourceIndex(uint32_t source);
  void install();
  uint64_t readStatus();
  void onCommand(uint64_t value);
  void onMode2(uint64_t value);
  void onEnable(uint64_t value);
  void onDisable(uint64_t value);
  void onData(uint64_t value);
  void putOut(uint32_t samples);
  uint32_t samplesPerUpdate() const;
  uint32_t written(uint32_t timerOffset) const;

  tSimRegisterWindow& _window;
  tLayout _layout;
  tOptions _options;
  std::function<void(uint32_t)> _dispatch;
  std::function<void(uint64_t)> _onSample;
  std::deque<uint64_t> _queue;
  std::vector<uint64_t> _putOut;

  uint32_t _testBits = 0;
  int32_t _armLeft = kNever;
  int32_t _busyLeft = 0;
  bool _armWritten = false;
  bool _armed = false;
  bool _running = false;
  uint32_t _update = 0;
  uint32_t _segment = 0;
  uint32_t _latchedUpdate = 0;
  uint32_t _latchedSegment = 0;
  uint32_t _fill = 0;
  uint32_t _overflows = 0;
  uint64_t _lastUpdateAt = 0;
  bool _enabled[3] = {};
  uint32_t _dispatched[3] = {};
  uint32_t _dropped[3] = {};
  uint32_t _statusReads = 0;
  uint32_t _statusReadsSinceArm = 0;
  uint32_t _bit16 = 0;
  std::vector<tStrobe> _strobes;
};

}  // namespace nSim
