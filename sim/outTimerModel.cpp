/*
 * Simulates an output timer and its sample FIFO on top of a simulated register window. Register
 * writes load the counters, arm or disarm the timer and fill the FIFO, while status reads report
 * the state and also count down the arm and busy delays. Time passes through tick, called directly
 * or by sync, which turns elapsed clock time into updates that take samples, move the counters and
 * raise events. To generate, the timer must first be armed, which may take several status reads,
 * and then started by command or trigger.
 */
#include "outTimerModel.h"

#include "harness/clock.h"

namespace nSim {

namespace {

constexpr uint32_t bit(uint32_t n) { return uint32_t{1} << n; }

// Timer registers.
constexpr uint32_t kCommand = 0x00;
constexpr uint32_t kFirstCount = 0x0C;
constexpr uint32_t kLaterCount = 0x10;
constexpr uint32_t kSegmentCount = 0x14;
constexpr uint32_t kMode2 = 0x20;
constexpr uint32_t kListCount = 0x26;
constexpr uint32_t kEnable = 0x28;
constexpr uint32_t kDisable = 0x2C;
constexpr uint32_t kConfig = 0x34;

// Command bits.
constexpr uint32_t kSoftwareStart = bit(0);
constexpr uint32_t kCommand16 = bit(16);
constexpr uint32_t kLoadSegment = bit(21);
constexpr uint32_t kLoadUpdate = bit(23);
constexpr uint32_t kArmBits = bit(22) | bit(24) | bit(26);
constexpr uint32_t kDisarm = bit(29);

// Status bits.
constexpr uint32_t kArmed = bit(0);
constexpr uint32_t kBusy = bit(10);
constexpr uint32_t kStarved = bit(26);
constexpr uint32_t kEmpty = bit(28);
constexpr uint32_t kLow = bit(29);
constexpr uint32_t kFilled = bit(30);
constexpr uint32_t kTestBits = bit(21) | bit(23) | bit(25);

// 0x20 bits.
constexpr uint32_t kFIFOPulse = bit(18);
constexpr uint32_t kLatch = bit(26);

// Sources 10, 12, 13: enable bit and acknowledge bit of 0x28, disable bit
// of 0x2C.
struct tSourceBits {
  uint32_t source;
  uint32_t enable;
  uint32_t acknowledge;
  uint32_t disable;
};
// A source's position in this table is also its index in _enabled, _dispatched and _dropped, which
// are sized for three entries.
constexpr tSourceBits kSources[3] = {
    {10, bit(0), bit(24), bit(0)},
    {12, bit(2), bit(26), bit(2)},
    {13, bit(5), bit(29), bit(5)},
};

}  // namespace

tOutTimerModel::tLayout tOutTimerModel::tLayout::ao(uint32_t block) {
  tLayout layout;
  layout.timer = block + 0x70;
  layout.dataPorts[0] = block + 0x58;
  layout.dataPortCount = 1;
  layout.listStart = block + 0x44;
  layout.listEntry = block + 0x40;
  return layout;
}

// Leaves listStart at 0, which makes install() skip the list strobes.
tOutTimerModel::tLayout tOutTimerModel::tLayout::dO(uint32_t block) {
  tLayout layout;
  layout.timer = block + 0x34;
  layout.dataPorts[0] = block + 0x0C;
  layout.dataPorts[1] = block + 0x1C;
  layout.dataPortCount = 2;
  return layout;
}

// The window is kept by reference and its handlers capture this, so the window must outlive the
// model's use of it, and must not be accessed after the model is gone.
tOutTimerModel::tOutTimerModel(tSimRegisterWindow& window, const tLayout& layout, const tOptions& options)
    : _window(window), _layout(layout), _options(options) {
  install();
}

int32_t tOutTimerModel::sourceIndex(uint32_t source) {
  for (int32_t k = 0; k < 3; ++k) {
    if (kSources[k].source == source) return k;
  }
  return -1;
}

bool tOutTimerModel::enabled(uint32_t source) const {
  int32_t k = sourceIndex(source);
  return k >= 0 && _enabled[k];
}

uint32_t tOutTimerModel::dispatched(uint32_t source) const {
  int32_t k = sourceIndex(source);
  return k >= 0 ? _dispatched[k] : 0;
}

uint32_t tOutTimerModel::dropped(uint32_t source) const {
  int32_t k = sourceIndex(source);
  return k >= 0 ? _dropped[k] : 0;
}

void tOutTimerModel::setStatusBit(uint32_t which, bool on) {
  // The range check comes first because shifting by 32 or more is undefined. Bits other than 21,
  // 23 and 25 are ignored, so a test cannot override what the model computes.
  if (which > 31 || (bit(which) & kTestBits) == 0) return;
  if (on) {
    _testBits |= bit(which);
  } else {
    _testBits &= ~bit(which);
  }
}

uint32_t tOutTimerModel::written(uint32_t timerOffset) const {
  return static_cast<uint32_t>(_window.writtenValue(_layout.timer + timerOffset, 4));
}

// Bits 8..15 hold the list length minus one: 0x0300 means 4 samples per update, and an
// unprogrammed 0 means 1.
uint32_t tOutTimerModel::samplesPerUpdate() const {
  const uint32_t list = static_cast<uint32_t>(_window.writtenValue(_layout.timer + kListCount, 2));
  return ((list >> 8) & 0xFF) + 1;
}

void tOutTimerModel::install() {
  const uint32_t t = _layout.timer;
  _window.onRead(t + kCommand, [this](tSimRegisterWindow&, uint32_t, uint32_t) { return readStatus(); });
  _window.onRead(t + kFirstCount, [this](tSimRegisterWindow&, uint32_t, uint32_t) { return uint64_t{_latchedUpdate}; });
  _window.onRead(t + kSegmentCount,
                 [this](tSimRegisterWindow&, uint32_t, uint32_t) { return uint64_t{_latchedSegment}; });
  _window.onWrite(t + kCommand, [this](tSimRegisterWindow&, uint32_t, uint32_t, uint64_t v) { onCommand(v); });
  _window.onWrite(t + kMode2, [this](tSimRegisterWindow&, uint32_t, uint32_t, uint64_t v) { onMode2(v); });
  _window.onWrite(t + kEnable, [this](tSimRegisterWindow&, uint32_t, uint32_t, uint64_t v) { onEnable(v); });
  _window.onWrite(t + kDisable, [this](tSimRegisterWindow&, uint32_t, uint32_t, uint64_t v) { onDisable(v); });
  // Shared by the configuration and list strobes, which are logged in the order written and have
  // no other effect.
  auto logged = [this](tSimRegisterWindow&, uint32_t offset, uint32_t, uint64_t v) { _strobes.push_back({offset, v}); };
  _window.onWrite(t + kConfig, logged);
  if (_layout.listStart != 0) {
    _window.onWrite(_layout.listStart, logged);
    _window.onWrite(_layout.listEntry, logged);
  }
  for (uint32_t k = 0; k < _layout.dataPortCount && k < 2; ++k) {
    _window.onWrite(_layout.dataPorts[k], [this](tSimRegisterWindow&, uint32_t offset, uint32_t, uint64_t v) {
      _strobes.push_back({offset, v});
      onData(v);
    });
  }
}

// Reading has side effects: each read uses up one arm poll and one busy poll. With armPolls at 1,
// the first read after the arm write already shows bit 0. A count of kNever is neither above 0 nor
// equal to it, so the timer stays unarmed.
uint64_t tOutTimerModel::readStatus() {
  ++_statusReads;
  uint32_t word = _testBits;
  if (_armWritten) {
    ++_statusReadsSinceArm;
    if (_armLeft > 0) --_armLeft;
    if (_armLeft == 0) _armed = true;
  }
  if (_armed) word |= kArmed;
  if (_busyLeft == kNever) {
    word |= kBusy;
  } else if (_busyLeft > 0) {
    word |= kBusy;
    --_busyLeft;
  }
  // Exactly one of the three level bits is set. With a capacity of 64, levels 1 to 31 read low and
  // 32 upwards read filled.
  if (_fill == 0) {
    word |= kEmpty;
  } else if (_fill < _options.fifoCapacity / 2) {
    word |= kLow;
  } else {
    word |= kFilled;
  }
  if (_running && _fill < samplesPerUpdate()) word |= kStarved;
  return word;
}

// The order decides what a word with several bits does. Loads come first, disarm overrides an arm
// in the same word, and the start comes last, so arm and start together work only when armPolls is
// 0.
void tOutTimerModel::onCommand(uint64_t value) {
  const uint32_t word = static_cast<uint32_t>(value);
  if ((word & kLoadSegment) != 0) _segment = written(kSegmentCount);
  if ((word & kLoadUpdate) != 0) _update = written(kFirstCount);
  if ((word & kArmBits) != 0) {
    _armWritten = true;
    _statusReadsSinceArm = 0;
    _armLeft = _options.armPolls;
    _armed = _armLeft == 0;
  }
  if ((word & kDisarm) != 0) {
    _armWritten = false;
    _armed = false;
    _running = false;
  }
  if ((word & kCommand16) != 0) ++_bit16;
  if ((word & kSoftwareStart) != 0 && _armed) triggerStart();
}

void tOutTimerModel::triggerStart() {
  if (!_armed || _running) return;
  _running = true;
  // Updates are counted from here, so time that passed before the start produces none.
  _lastUpdateAt = nPlatformHarness::tClock::nowNanoseconds();
}

void tOutTimerModel::onMode2(uint64_t value) {
  // Both positions are copied together, so later reads of the two registers give a matching pair
  // even if updates run in between.
  if ((value & kLatch) != 0) {
    _latchedUpdate = _update;
    _latchedSegment = _segment;
  }
  if ((value & kFIFOPulse) != 0) _busyLeft = _options.busyPolls;
}

void tOutTimerModel::onEnable(uint64_t value) {
  for (uint32_t k = 0; k < 3; ++k) {
    if ((value & kSources[k].enable) != 0) _enabled[k] = true;
  }
}

void tOutTimerModel::onDisable(uint64_t value) {
  for (uint32_t k = 0; k < 3; ++k) {
    if ((value & kSources[k].disable) != 0) _enabled[k] = false;
  }
}

// A value that finds the FIFO full is lost and counted as an overflow, though the strobe log has
// already recorded it.
void tOutTimerModel::onData(uint64_t value) {
  if (_fill < _options.fifoCapacity) {
    ++_fill;
    _queue.push_back(value);
  } else {
    ++_overflows;
  }
}

void tOutTimerModel::putOut(uint32_t samples) {
  // The queue can be shorter than the level, since setFill raises the level without adding values,
  // so the loop also stops when the queue is empty.
  for (uint32_t n = 0; n < samples && !_queue.empty(); ++n) {
    const uint64_t value = _queue.front();
    _queue.pop_front();
    _putOut.push_back(value);
    if (_onSample) _onSample(value);
  }
}

// An event of a disabled source, or one raised with no dispatch function set, is counted as
// dropped and not kept for later. Source 10 is dispatched as the word 0x400.
void tOutTimerModel::raise(uint32_t source) {
  int32_t k = sourceIndex(source);
  if (k < 0) return;
  if (!_enabled[k] || !_dispatch) {
    ++_dropped[k];
    return;
  }
  ++_dispatched[k];
  _dispatch(bit(source));
}

void tOutTimerModel::tick(uint32_t updates) {
  // The running flag is checked on each round because a dispatch function or sample hook may
  // disarm the timer midway.
  for (uint32_t n = 0; n < updates && _running; ++n) {
    const uint32_t take = samplesPerUpdate();
    // A partial set of samples is thrown away rather than put out. The timer keeps running and its
    // counters still move.
    if (_fill < take) {
      _fill = 0;
      _queue.clear();
      raise(kFIFOSource);
    } else {
      _fill -= take;
      putOut(take);
    }
    // A count of N lasts N + 1 updates. With first count 2, later count 1 and segment count 1, the
    // first segment takes 3 updates and the second 2, so source 10 is raised on the fifth and the
    // counters reload.
    if (_update != 0) {
      --_update;
    } else if (_segment != 0) {
      --_segment;
      _update = written(kLaterCount);
    } else {
      _segment = written(kSegmentCount);
      _update = written(kFirstCount);
      raise(kSegmentSource);
    }
  }
}

void tOutTimerModel::sync() {
  const uint64_t now = nPlatformHarness::tClock::nowNanoseconds();
  // A clock that went back (switched between real and virtual) is a new
  // start, not billions of updates.
  if (!_running || _options.updateNanoseconds == 0 || now < _lastUpdateAt) {
    _lastUpdateAt = now;
    return;
  }
  const uint64_t updates = (now - _lastUpdateAt) / _options.updateNanoseconds;
  // Advances by whole updates only, so the remainder carries over: 2500 ns at 1000 ns per update
  // runs 2 updates and leaves 500 ns for the next call. It is done before tick so that a nested
  // sync does not count the same time twice.
  _lastUpdateAt += updates * _options.updateNanoseconds;
  tick(static_cast<uint32_t>(updates));
}

void tOutTimerModel::advance(uint64_t nanoseconds) {
  // Settles the time already elapsed before the clock is moved, so those updates run at the old
  // time.
  sync();
  nPlatformHarness::tClock::advance(nanoseconds);
  sync();
}

}  // namespace nSim
