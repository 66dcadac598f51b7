/*
 * Emulates the board logic as byte registers reached through transfer(), which checks the command,
 * splits the access into bytes and logs it. Several offsets have side effects in readByte() and
 * writeByte(): writes start a conversion, a latch or a handshake, and reads count it down to its
 * end. The private helpers take no lock and rely on the one transfer() holds; the mutex is not
 * recursive, so they must not call the public methods that lock it.
 */
#include "boardLogicModel.h"

namespace nSim {

namespace {
constexpr uint32_t kConversion = 0x17;
constexpr uint32_t kReadingHigh = 0x18;
constexpr uint32_t kReadingLow = 0x19;
constexpr uint8_t kStart = 0x01;
constexpr uint8_t kDone = 0x02;
constexpr uint32_t kRange = 0x0E;
constexpr uint32_t kBegin = 0x0F;
constexpr uint32_t kModeSwitch = 0x15;
constexpr uint32_t kInterrupt = 0x1A;
constexpr uint32_t kResetRequest = 0x1B;
constexpr uint32_t kHandshake = 0x1C;
constexpr uint8_t kLatchBusy = 0x04;
constexpr uint8_t kResetArmed = 0x04;
constexpr uint8_t kResetDone = 0x08;
constexpr uint8_t kFlushArmed = 0x40;
constexpr uint8_t kFlushDone = 0x80;
}  // namespace

tBoardLogicModel::tBoardLogicModel(const tOptions& options) : _options(options), _handshake(options.initial1C) {}

void tBoardLogicModel::raiseAIInterrupt() {
  std::lock_guard<std::mutex> guard(_lock);
  _aiPending = true;
}

uint8_t tBoardLogicModel::handshakeState() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _handshake;
}

uint8_t tBoardLogicModel::readHandshake() {
  // Each running handshake shows itself running for its count of reads,
  // then done (the read that finds it done included).
  const uint8_t shown = _handshake;
  uint8_t done = 0;
  if (_resetRunning && !_options.fifoResetNever) {
    // With fifoResetReads 2 and a state of 0 at first, writing 0x01 and then 0x02 leaves 0x04; two
    // reads show 0x04 and the third gives 0x08.
    if (_resetLeft != 0) {
      --_resetLeft;
    } else {
      _resetRunning = false;
      // The armed bit goes as the done bit comes, so the next reset has to begin with 0x01 again.
      _handshake = static_cast<uint8_t>((_handshake & ~kResetArmed) | kResetDone);
      done |= kResetDone;
    }
  }
  // The flush has its own flag and count, so a single read can move both handshakes on.
  if (_flushRunning && !_options.flushNever) {
    if (_flushLeft != 0) {
      --_flushLeft;
    } else {
      _flushRunning = false;
      _handshake = static_cast<uint8_t>((_handshake & ~kFlushArmed) | kFlushDone);
      done |= kFlushDone;
    }
  }
  return done != 0 ? _handshake : shown;
}

void tBoardLogicModel::writeHandshake(uint8_t value) {
  // The whole byte is compared, so a combined value such as 0x11 matches no step and changes
  // nothing.
  switch (value) {
    case 0x01: _handshake = static_cast<uint8_t>((_handshake & ~kResetDone) | kResetArmed); break;
    case 0x02:
      if ((_handshake & kResetArmed) == 0) break;  // the second step without the first does nothing
      _handshake &= static_cast<uint8_t>(~kResetDone);
      // The armed bit stays set while the reset runs, so a second 0x02 before the end starts the
      // count over.
      _resetRunning = true;
      _resetLeft = _options.fifoResetReads;
      break;
    case 0x10: _handshake = static_cast<uint8_t>((_handshake & ~kFlushDone) | kFlushArmed); break;
    case 0x20:
      if ((_handshake & kFlushArmed) == 0) break;
      _handshake &= static_cast<uint8_t>(~kFlushDone);
      _flushRunning = true;
      _flushLeft = _options.flushReads;
      break;
    default: break;
  }
}

uint8_t tBoardLogicModel::readByte(uint32_t offset) {
  switch (offset) {
    case kConversion:
      // Done only for a conversion that was started: a reader that never
      // started one waits for nothing.
      if (_done) return kDone;
      // With conversionReads 2, two reads give 0 and the third gives kDone, which then stays until
      // the next start.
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
    case kModeSwitch: return static_cast<uint8_t>(_reg15 & _options.reg15ReadMask);
    case kRange: {
      // Only the low two bits of the stored byte come back, with the busy bit laid over them: a
      // stored 0x07 reads 0x03 once the latch is free.
      uint8_t value = static_cast<uint8_t>(_registers[kRange] & 0x03);
      if (_latched && _options.latchBusyForever) return value | kLatchBusy;
      if (_latchBusyLeft != 0) {
        --_latchBusyLeft;
        return value | kLatchBusy;
      }
      return value;
    }
    case kInterrupt: return _aiPending ? 0x01 : 0x00;
    case kResetRequest: return _options.fifoResetWanted ? 0x02 : 0x00;
    case kHandshake: return readHandshake();
    default: return _registers[offset & 0xFF];
  }
}

void tBoardLogicModel::writeByte(uint32_t offset, uint8_t value) {
  switch (offset) {
    case kConversion:
      if ((value & kStart) != 0) {
        _converting = true;
        // Dropping the old result here keeps a reader from taking the last conversion's done bit
        // for the new one.
        _done = false;
        _readsLeft = _options.conversionReads;
        ++_conversionsStarted;
      }
      return;
    case kReadingHigh:
    case kReadingLow: return;  // read-only
    case kModeSwitch: _reg15 = value; return;
    case kRange:
    case kBegin:
      // The two case labels bound the offset, so the index needs no mask here.
      _registers[offset] = value;
      _latched = true;
      _latchBusyLeft = _options.latchBusyReads;
      return;
    case kInterrupt:
      if ((value & 0x04) != 0) _aiPending = false;
      return;
    case kHandshake: writeHandshake(value); return;
    default: _registers[offset & 0xFF] = value;
  }
}

uint64_t tBoardLogicModel::transfer(const tTransfer& t) {
  std::lock_guard<std::mutex> guard(_lock);
  // The expected command depends on the direction, so a port can have its reads answered while its
  // writes are refused.
  const bool refused = t.command != (t.write ? _options.writeCommand : _options.readCommand);
  uint64_t value = 0;
  if (!refused) {
    // The lowest byte goes to the lowest offset. A two-byte write of 0x1234 at 0x0D stores 0x34 in
    // 0x0D and 0x12 in 0x0E, and the second byte also starts the range latch.
    for (uint32_t b = 0; b < t.width; ++b) {
      if (t.write) {
        writeByte(t.offset + b, static_cast<uint8_t>(t.value >> (8 * b)));
      } else {
        value |= uint64_t{readByte(t.offset + b)} << (8 * b);
      }
    }
  } else if (!t.write) {
    // A refused read gives all ones in its width, 0xFFFF for two bytes. Width 8 is handled apart
    // because shifting a 64-bit value by 64 is undefined.
    value = t.width >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * t.width)) - 1;
  }
  _log.push_back({t.write, t.offset, t.width, t.write ? t.value : value, refused});
  return value;
}

// Looks at the registers without the side effects of a read: no count moves, and 0x0E comes back
// as stored, without the busy bit.
uint8_t tBoardLogicModel::registerValue(uint32_t offset) const {
  std::lock_guard<std::mutex> guard(_lock);
  switch (offset) {
    case kReadingHigh: return _options.reading18;
    case kReadingLow: return _options.reading19;
    case kModeSwitch: return static_cast<uint8_t>(_reg15 & _options.reg15ReadMask);
    case kHandshake: return _handshake;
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
  // An entry matches by the offset its transfer started at, so a byte reached by a wider transfer
  // from a lower offset is not found here. The value is that of the whole transfer.
  for (const tEntry& e : _log)
    if (e.write && !e.refused && e.offset == offset) out.push_back(e.value);
  return out;
}

size_t tBoardLogicModel::readsAt(uint32_t offset) const {
  std::lock_guard<std::mutex> guard(_lock);
  size_t n = 0;
  // Refused reads count too, unlike the refused writes that writesAt() leaves out.
  for (const tEntry& e : _log)
    if (!e.write && e.offset == offset) ++n;
  return n;
}

void tBoardLogicModel::clearLog() {
  std::lock_guard<std::mutex> guard(_lock);
  // Only the history goes; registers, running counts and the number of conversions started stay.
  _log.clear();
}

}  // namespace nSim
