/*
 * Drives one AO channel along two separate paths. Settings are only stored by setSettings; commit
 * translates them into the configuration byte's soft copy, flushes it once, reads the block back
 * and, on coupled products, updates the channel's bit in the AI block. Samples bypass all of that
 * and go straight to the data register, by a direct store where the register is memory-mapped and
 * by a bus write otherwise.
 */
#include "primitives/qtm3/ao/tQTM3AO_DACPrimitive.h"

#include <cstring>

#include "primitives/ao/aoChannelCodes.h"
#include "primitives/translators/outputEnumTranslators.h"
#include "support/status.h"

namespace nVQTESSP100 {

namespace {

constexpr const char* kSource = "tQTM3AO_DACPrimitive";

// The settings' roles in the six-word array.
constexpr uint32_t kBit6Setting = 1;
constexpr uint32_t kBit7Setting = 2;
// Words 0 and 3 of the array are stored with the rest but play no part in the configuration byte.
constexpr uint32_t kModeSetting = 4;
constexpr uint32_t kSourceSetting = 5;

// The configuration byte's fields.
constexpr uint32_t kSourceMask = 0x07;
constexpr uint32_t kSourceShift = 0;
constexpr uint32_t kModeMask = 0x38;
constexpr uint32_t kModeShift = 3;
constexpr uint32_t kBit6Mask = 0x40;
constexpr uint32_t kBit7Mask = 0x80;

// The AI block's coupling bit of AO channel c is bit 0 of AI 0x24 + c.
constexpr uint32_t kFirstCouplingElement = 4;

}  // namespace

tQTM3AO_DACPrimitive::tQTM3AO_DACPrimitive(tAO* ao, tAI* ai, uint32_t channel, uint32_t couplingFlag,
                                           int16_t initialCode, tStatus2& status)
    : _ao(ao), _ai(ai), _channel(channel), _couplingFlag(couplingFlag) {
  if (failed(status)) return;
  if (ao == nullptr || (couplingFlag != 0 && ai == nullptr)) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // Has to precede the array accesses below, which index by channel.
  if (channel >= kChannelCount) {
    setStatus(status, kErrIndexOutOfRange, kSource, __LINE__);
    return;
  }
  _data = &ao->regArray0x00W[channel];
  _configuration = &ao->regArray0x4C[channel];
  // The address the map itself stores the register at on the memory-mapped
  // bus; on any other bus a sample goes through the register's bus write.
  _directData = reinterpret_cast<volatile uint32_t*>(_data->directAddress());
  // The configuration goes out before the first code, and a failure here leaves the data register
  // unwritten.
  programConfiguration(status);
  if (failed(status)) return;
  _data->write(static_cast<uint32_t>(static_cast<int32_t>(initialCode)), &status);
}

// _configuration is set only after the constructor's checks passed, so this one test also vouches
// for _ao and _data.
bool tQTM3AO_DACPrimitive::usable(tStatus2& status) {
  if (failed(status)) return false;
  if (_configuration != nullptr) return true;
  setStatus(status, kErrMissingObject, kSource, __LINE__);
  return false;
}

void tQTM3AO_DACPrimitive::setSettings(const tAO_DACSettings& settings, tStatus2& status) {
  if (failed(status)) return;
  // getSettings hands out a reference to _settings itself, and memcpy must not be given
  // overlapping memory, so passing that reference back is skipped.
  if (&settings != &_settings) std::memcpy(_settings, settings, sizeof(_settings));
}

void tQTM3AO_DACPrimitive::commit(tStatus2& status) {
  if (!usable(status)) return;
  programConfiguration(status);
  if (!failed(status)) return;
  // uncommit returns at once on a failed status, so it needs this separate one to reach the
  // hardware at all.
  tScratchStatus undo(status);
  uncommit(undo);
}

// These steps have nothing to do: commit has already programmed the channel, and writeSample does
// not depend on them.
void tQTM3AO_DACPrimitive::arm(tStatus2&) {}
void tQTM3AO_DACPrimitive::start(tStatus2&) {}
void tQTM3AO_DACPrimitive::stop(tStatus2&) {}
void tQTM3AO_DACPrimitive::disarm(tStatus2&) {}
void tQTM3AO_DACPrimitive::requestCancel(tStatus2&) {}

// Only bit 6 changes, so 0xD0 becomes 0x90. The flush sends the rest of the soft copy with it,
// including fields that a refused commit had already set.
void tQTM3AO_DACPrimitive::uncommit(tStatus2& status) {
  if (!usable(status)) return;
  _configuration->setBit6(0, &status);
  _configuration->flush(&status, false);
  _ao->readBack(&status);
}

bool tQTM3AO_DACPrimitive::writeSample(const void* value, tStatus2& status) {
  if (failed(status)) return false;
  volatile uint32_t* direct = _directData;
  // Both rare cases share one branch to keep the common path short; the bus version sorts out
  // which of them applies.
  if (__builtin_expect(direct == nullptr || value == nullptr, 0)) return writeSampleThroughBus(value, status);
  int16_t sample;
  // value is untyped and may be unaligned, so the two bytes are copied out and not read through a
  // cast pointer.
  std::memcpy(&sample, value, sizeof(sample));
  // A store into the mapped window cannot fail.
  nKernelRegisters::writeRegister(direct, static_cast<uint32_t>(static_cast<int32_t>(sample)));
  return true;
}

bool tQTM3AO_DACPrimitive::writeSampleThroughBus(const void* value, tStatus2& status) {
  if (value == nullptr || _data == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return false;
  }
  int16_t sample;
  std::memcpy(&sample, value, sizeof(sample));
  _data->write(static_cast<uint32_t>(static_cast<int32_t>(sample)), &status);
  return !failed(status);
}

// Register 0x69 belongs to the whole block, so this acts beyond the one channel. Only the low bit
// of value counts.
void tQTM3AO_DACPrimitive::setBlockFlag(uint8_t value, tStatus2& status) {
  if (!usable(status)) return;
  _ao->reg69.setBit0(value & 1u, &status);
  _ao->reg69.flush(&status, false);
  _ao->readBack(&status);
}

// Each field is set only while the status is clean, so a refused field
// leaves itself and every later one as they were, and nothing is flushed.
void tQTM3AO_DACPrimitive::programConfiguration(tStatus2& status) {
  if (failed(status)) return;
  const tStatusRef ref = tStatusRef::of(status);
  const uint32_t bit6 = translateDACConfigurationBit6(_settings[kBit6Setting], ref);
  if (failed(status)) return;
  setConfigurationBits(kBit6Mask, 6, bit6, status);
  const uint32_t bit7 = translateDACConfigurationBit7(_settings[kBit7Setting], ref);
  if (failed(status)) return;
  setConfigurationBits(kBit7Mask, 7, bit7, status);
  const uint32_t mode = translateModeCode(_settings[kModeSetting], status);
  if (failed(status)) return;
  setConfigurationBits(kModeMask, kModeShift, mode, status);
  const uint32_t source = translateSourceCode(_settings[kSourceSetting], status);
  if (failed(status)) return;
  setConfigurationBits(kSourceMask, kSourceShift, source, status);

  // All four fields are in the soft copy by now, so the board gets them in a single write and sees
  // no half-changed mix.
  _configuration->flush(&status, false);
  _ao->readBack(&status);

  if (_couplingFlag == 0 || _channel >= kCoupledChannelCount) return;
  // An uncoupled mode writes 0, which clears the bit left by an earlier coupled mode. Channel 2
  // uses element 6, AI register 0x26. _ai is not null here, because the constructor refuses a
  // coupling flag without an AI map.
  const uint32_t coupled = isCoupledAOMode(_settings[kModeSetting]) ? 1u : 0u;
  _ai->regArray20[kFirstCouplingElement + _channel].writeBit0(coupled, &status);
  _ai->readBack(&status);
}

// Replaces one field and keeps the others: a soft copy of 0x80 with mask 0x38, shift 3 and value 2
// becomes 0x90. Bits of value that fall outside the mask are cut off.
void tQTM3AO_DACPrimitive::setConfigurationBits(uint32_t mask, uint32_t shift, uint32_t value, tStatus2& status) {
  const uint32_t present = _configuration->softCopy();
  _configuration->set((present & ~mask) | ((value << shift) & mask), &status);
}


// The mode table may refuse a mode for this channel, and its own refusal code is what gets
// reported. The 0 returned then is no valid code, so callers must test the status first.
uint32_t tQTM3AO_DACPrimitive::translateModeCode(uint32_t mode, tStatus2& status) const {
  const tAOCode mapped = aoModeCode(mode, _channel);
  if (mapped.refusal != 0) {
    setStatus(status, mapped.refusal, kSource, __LINE__);
    return 0;
  }
  const uint32_t code = mapped.code;
  // A coupled mode needs the AI-side bit, which only channels 0..3 have:
  // programming the byte alone would report a coupling that is not there.
  if (_couplingFlag != 0 && isCoupledAOMode(mode) && _channel >= kCoupledChannelCount) {
    setStatus(status, kErrIndexOutOfRange, kSource, __LINE__);
    return 0;
  }
  return code;
}

// Passes kErrNotAllowed to the lookup and reports whatever refusal comes back; as with the mode, 0
// means nothing unless the status is clean.
uint32_t tQTM3AO_DACPrimitive::translateSourceCode(uint32_t source, tStatus2& status) const {
  const tAOCode mapped = aoSourceCode(source, _channel, kErrNotAllowed);
  if (mapped.refusal != 0) {
    setStatus(status, mapped.refusal, kSource, __LINE__);
    return 0;
  }
  return mapped.code;
}

}  // namespace nVQTESSP100
