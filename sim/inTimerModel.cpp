#include "inTimerModel.h"

namespace nSim {

namespace {
constexpr uint32_t kArmCommand = 0x40 | 0x100;
constexpr uint32_t kArmedBit = 1u << 16;
// The status bits a test may set: timer trouble and FIFO state.
constexpr uint32_t kSettableBits = (1u << 10) | (1u << 11) | (1u << 15) | (1u << 12) | (1u << 14) | (1u << 13) | (1u << 1);
// The enable bit of each source in the 0x2C and 0x30 strobes.
int32_t enableBit(uint32_t source) {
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
    if (width == 4 && (value & kArmCommand) == kArmCommand) {
      ++_armWrites;
      _arming = true;
      _readsSinceArm = 0;
    }
  });
  _window.onRead(timer + 0x00, [this](tSimRegisterWindow&, uint32_t, uint32_t) { return readStatus(); });
  _window.onRead(timer + 0x0C, [this](tSimRegisterWindow&, uint32_t, uint32_t) { return next(_count0C); });
  _window.onRead(timer + 0x18, [this](tSimRegisterWindow&, uint32_t, uint32_t) { return next(_count18); });
  _window.onWrite(timer + 0x2C, [this](tSimRegisterWindow&, uint32_t, uint32_t, uint64_t value) {
    _enabled |= static_cast<uint32_t>(value) & 0x3FFu;
  });
  _window.onWrite(timer + 0x30, [this](tSimRegisterWindow&, uint32_t, uint32_t, uint64_t value) {
    _enabled &= ~(static_cast<uint32_t>(value) & 0x3FFu);
  });
  _window.onRead(block + kDataRegister, [this](tSimRegisterWindow&, uint32_t, uint32_t width) -> uint64_t {
    if (_samples.empty()) return 0;
    uint32_t sample = _samples.front();
    _samples.pop_front();
    return width == 2 ? (sample & 0xFFFFu) : sample;
  });
}

void tInTimerModel::setStatusBit(uint32_t bit, bool on) {
  uint32_t mask = (bit < 32 ? 1u << bit : 0u) & kSettableBits;
  _statusBits = on ? (_statusBits | mask) : (_statusBits & ~mask);
}

uint64_t tInTimerModel::readStatus() {
  ++_statusReads;
  uint32_t word = _statusBits;
  if (_arming) {
    ++_readsSinceArm;
    if (_armAfter != kNever && _readsSinceArm >= static_cast<uint32_t>(_armAfter)) {
      if (_readsSinceArm == static_cast<uint32_t>(_armAfter) && _onArmedRead) _onArmedRead();
      word |= kArmedBit;
    }
  }
  return word;
}

uint32_t tInTimerModel::next(std::deque<uint32_t>& values) {
  if (values.empty()) return 0;
  uint32_t value = values.front();
  if (values.size() > 1) values.pop_front();
  return value;
}

bool tInTimerModel::isEnabled(uint32_t source) const {
  int32_t bit = enableBit(source);
  return bit >= 0 && (_enabled & (1u << bit)) != 0;
}

}  // namespace nSim
