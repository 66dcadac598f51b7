/*
 * Imitates an input timer through hooks on a register window. A store to the timer's first
 * register either arms it or starts a scan; a scan moves one table row into _pending with due
 * times, and samples pass on to _samples once the virtual clock reaches them, where data register
 * reads take them. Register hooks and the clock observer share these queues under _lock. The clock
 * is read before that lock is taken, because reading may advance it and call the observer, which
 * takes the same lock.
 */
#include "inTimerModel.h"

#include "harness/clock.h"

namespace nSim {

namespace {
constexpr uint32_t kArmCommand = 0x40 | 0x100;
constexpr uint32_t kArmedBit = 1u << 16;
constexpr uint32_t kStartBits = (1u << 0) | (1u << 16) | (1u << 18);
constexpr uint32_t kEmptyBit = 1u << 12;
constexpr uint32_t kFIFOErrorBit = 1u << 10;
// The status bits a test may set: timer trouble and FIFO state.
constexpr uint32_t kSettableBits = (1u << 10) | (1u << 11) | (1u << 15) | (1u << 12) | (1u << 14) | (1u << 13) | (1u << 1);
// The enable bit of each source in the 0x2C and 0x30 strobes.
int32_t enableBit(uint32_t source) {
  // The order is not numeric: source 6 sits at bit 6, but 15 is at 7 and 7 is at 9. A source
  // without a bit gives -1, which isEnabled reports as disabled.
  switch (source) {
    case 9: return 0;
    case 10: return 1;
    case 11: return 2;
    case 12: return 3;
    case 13: return 4;
    case 14: return 5;
    case 6: return 6;
    case 15: return 7;
    case 8: return 8;
    case 7: return 9;
    default: return -1;
  }
}
}  // namespace

tInTimerModel::tInTimerModel(tSimRegisterWindow& window, uint32_t block, uint32_t timerBase) : _window(window) {
  const uint32_t timer = block + timerBase;
  _window.onWrite(timer + 0x00, [this](tSimRegisterWindow&, uint32_t, uint32_t width, uint64_t value) {
    // Arming wins over starting: a 32-bit store of 0x00010140 has a start bit too, but only arms.
    if (width == 4 && (value & kArmCommand) == kArmCommand) {
      ++_armWrites;
      _arming = true;
      // A further arm write hides the armed bit again until the count is reached anew.
      _readsSinceArm = 0;
    } else if ((value & kStartBits) != 0) {
      ++_startStrobes;
      startScan();
    }
  });
  _window.onRead(timer + 0x00, [this](tSimRegisterWindow&, uint32_t, uint32_t) { return readStatus(); });
  _window.onRead(timer + 0x0C, [this](tSimRegisterWindow&, uint32_t, uint32_t) { return next(_count0C); });
  _window.onRead(timer + 0x18, [this](tSimRegisterWindow&, uint32_t, uint32_t) { return next(_count18); });
  _window.onWrite(timer + 0x2C, [this](tSimRegisterWindow&, uint32_t, uint32_t, uint64_t value) {
    // Strobe semantics: ones set enables and zeros change nothing. With 0x003 enabled, storing
    // 0x004 gives 0x007.
    _enabled |= static_cast<uint32_t>(value) & 0x3FFu;
  });
  _window.onWrite(timer + 0x30, [this](tSimRegisterWindow&, uint32_t, uint32_t, uint64_t value) {
    _enabled &= ~(static_cast<uint32_t>(value) & 0x3FFu);
  });
  _window.onRead(block + kDataRegister, [this](tSimRegisterWindow&, uint32_t, uint32_t width) -> uint64_t {
    ++_dataReads;
    // Equality makes the error appear once, on the chosen read, which still returns its sample.
    // The bit then stays until setStatusBit clears it.
    if (_errorAfterReads != 0 && ++_dataReadsForError == _errorAfterReads) _statusBits |= kFIFOErrorBit;
    const uint64_t now = nPlatformHarness::tClock::nowNanoseconds();  // before the lock: a read may advance it
    std::lock_guard<std::mutex> hold(_lock);
    releaseDueLocked(now);
    if (_samples.empty()) return 0;
    uint32_t sample = _samples.front();
    _samples.pop_front();
    // A 16-bit read uses up the whole sample and drops its upper half.
    return width == 2 ? (sample & 0xFFFFu) : sample;
  });
}

void tInTimerModel::setStatusBit(uint32_t bit, bool on) {
  // Bits outside the settable set, such as 16, give an empty mask and change nothing; the range
  // test also avoids an undefined shift.
  uint32_t mask = (bit < 32 ? 1u << bit : 0u) & kSettableBits;
  _statusBits = on ? (_statusBits | mask) : (_statusBits & ~mask);
}

tInTimerModel::~tInTimerModel() {
  // A model that never took the observer must not remove one that belongs to another object.
  if (_observing) nPlatformHarness::tClock::setAdvanceObserver(nullptr, nullptr);
}

void tInTimerModel::pushSample(uint32_t sample) {
  std::lock_guard<std::mutex> hold(_lock);
  _samples.push_back(sample);
}

size_t tInTimerModel::queuedSamples() {
  std::lock_guard<std::mutex> hold(_lock);
  return _samples.size();
}

void tInTimerModel::setScanTable(std::vector<std::vector<uint32_t>> rows, uint64_t samplePeriodNanoseconds) {
  {
    std::lock_guard<std::mutex> hold(_lock);
    _rows = std::move(rows);
    _nextRow = 0;
    _period = samplePeriodNanoseconds;
    // Samples of the old table that are not yet due are dropped, while those already in _samples
    // stay readable.
    _pending.clear();
  }
  _emptyFromQueue = true;
  if (!_observing) {
    nPlatformHarness::tClock::setAdvanceObserver(&tInTimerModel::observeClock, this);
    _observing = true;
  }
}

void tInTimerModel::observeClock(void* context, uint64_t now) {
  auto* self = static_cast<tInTimerModel*>(context);
  std::lock_guard<std::mutex> hold(self->_lock);
  self->releaseDueLocked(now);
}

void tInTimerModel::startScan() {
  const uint64_t now = nPlatformHarness::tClock::nowNanoseconds();
  std::lock_guard<std::mutex> hold(_lock);
  if (_nextRow >= _rows.size()) return;
  const std::vector<uint32_t>& row = _rows[_nextRow++];
  // With a period of 1000 and a start at 5000, a row of three falls due at 6000, 7000 and 8000.
  for (size_t c = 0; c < row.size(); ++c) _pending.push_back({now + (c + 1) * _period, row[c]});
  releaseDueLocked(now);
}

void tInTimerModel::releaseDueLocked(uint64_t now) {
  // Only the front is tested, so order is kept when scans overlap: a sample due at 6500 waits
  // behind an earlier row's sample due at 8000.
  while (!_pending.empty() && _pending.front().due <= now) {
    _samples.push_back(_pending.front().value);
    _pending.pop_front();
  }
}

uint64_t tInTimerModel::readStatus() {
  ++_statusReads;
  uint32_t word = _statusBits;
  if (_emptyFromQueue) {
    const uint64_t now = nPlatformHarness::tClock::nowNanoseconds();
    std::lock_guard<std::mutex> hold(_lock);
    releaseDueLocked(now);
    word = _samples.empty() ? (word | kEmptyBit) : (word & ~kEmptyBit);
  }
  if (_arming) {
    ++_readsSinceArm;
    if (_armAfter != kNever && _readsSinceArm >= static_cast<uint32_t>(_armAfter)) {
      // Runs once per arm write and outside _lock, so the action may call pushSample. The empty
      // bit of this read was settled before it.
      if (_readsSinceArm == static_cast<uint32_t>(_armAfter) && _onArmedRead) _onArmedRead();
      word |= kArmedBit;
    }
  }
  return word;
}

uint32_t tInTimerModel::next(std::deque<uint32_t>& values) {
  if (values.empty()) return 0;
  uint32_t value = values.front();
  // The last value is kept: 10 and 20 read as 10, 20, 20 and so on.
  if (values.size() > 1) values.pop_front();
  return value;
}

bool tInTimerModel::isEnabled(uint32_t source) const {
  int32_t bit = enableBit(source);
  return bit >= 0 && (_enabled & (1u << bit)) != 0;
}

}  // namespace nSim
