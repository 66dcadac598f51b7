#include "boardLogicModel.h"

namespace nSim {

namespace {
constexpr uint32_t kConversion = 0x17;
constexpr uint32_t kReadingHigh = 0x18;
constexpr uint32_t kReadingLow = 0x19;
constexpr uint8_t kStart = 0x01;
constexpr uint8_t kDone = 0x02;
}  // namespace

tBoardLogicModel::tBoardLogicModel(const tOptions& options) : _options(options) {}

uint8_t tBoardLogicModel::readByte(uint32_t offset) {
  switch (offset) {
    case kConversion:
      // Done only for a conversion that was started: a reader that never
      // started one waits for nothing.
      if (_done) return kDone;
      if (!_converting || _options.conversionNeverDone) return 0;
      if (_readsLeft != 0) {
        --_readsLeft;
        return 0;
      }
      _converting = false;
      _done = true;
      return kDone;
    case kReadingHigh: return _options.reading18;
    case kReadingLow: return _options.reading19;
    default: return _registers[offset & 0xFF];
  }
}

void tBoardLogicModel::writeByte(uint32_t offset, uint8_t value) {
  switch (offset) {
    case kConversion:
      if ((value & kStart) != 0) {
        _converting = true;
        _done = false;
        _readsLeft = _options.conversionReads;
        ++_conversionsStarted;
      }
      return;
    case kReadingHigh:
    case kReadingLow: return;  // read-only
    default: _registers[offset & 0xFF] = value;
  }
}

uint64_t tBoardLogicModel::transfer(const tTransfer& t) {
  std::lock_guard<std::mutex> guard(_lock);
  const bool refused = t.command != (t.write ? _options.writeCommand : _options.readCommand);
  uint64_t value = 0;
  if (!refused) {
    for (uint32_t b = 0; b < t.width; ++b) {
      if (t.write) {
        writeByte(t.offset + b, static_cast<uint8_t>(t.value >> (8 * b)));
      } else {
        value |= uint64_t{readByte(t.offset + b)} << (8 * b);
      }
    }
  } else if (!t.write) {
    value = t.width >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * t.width)) - 1;
  }
  _log.push_back({t.write, t.offset, t.width, t.write ? t.value : value, refused});
  return value;
}

uint8_t tBoardLogicModel::registerValue(uint32_t offset) const {
  std::lock_guard<std::mutex> guard(_lock);
  switch (offset) {
    case kReadingHigh: return _options.reading18;
    case kReadingLow: return _options.reading19;
    default: return _registers[offset & 0xFF];
  }
}

std::vector<tBoardLogicModel::tEntry> tBoardLogicModel::log() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _log;
}

std::vector<uint64_t> tBoardLogicModel::writesAt(uint32_t offset) const {
  std::lock_guard<std::mutex> guard(_lock);
  std::vector<uint64_t> out;
  for (const tEntry& e : _log)
    if (e.write && !e.refused && e.offset == offset) out.push_back(e.value);
  return out;
}

size_t tBoardLogicModel::readsAt(uint32_t offset) const {
  std::lock_guard<std::mutex> guard(_lock);
  size_t n = 0;
  for (const tEntry& e : _log)
    if (!e.write && e.offset == offset) ++n;
  return n;
}

void tBoardLogicModel::clearLog() {
  std::lock_guard<std::mutex> guard(_lock);
  _log.clear();
}

}  // namespace nSim
