/*
 * Turns the output timing controller's trigger settings into fields of AO register 0x48 and resets
 * the block's soft copies to idle. The program calls translate first, then change the soft copy,
 * flush it and read the block back. The undo calls change only the soft copy, so finish has to
 * follow them before the board sees the change.
 */
#include "primitives/qtm3/ao/tQTM3AOTranslator.h"

#include "primitives/translators/outputEnumTranslators.h"
#include "support/status.h"

namespace nVQTESSP100 {

namespace {

constexpr const char* kSource = "tQTM3AOTranslator";

// The configuration bytes' idle value.
constexpr uint32_t kIdleConfiguration = 0x80;

}  // namespace

tQTM3AOTranslator::tQTM3AOTranslator(tOutTimerRecord* record, tStatus2& status) {
  // The layout address serves as the type check for the static_cast, which has none of its own.
  // The timer must also be the one inside that same map, or the record is refused.
  if (failed(status)) return;
  // The record is the AO block's only when its map is laid out as one.
  const bool isAO = record != nullptr && record->map != nullptr && &record->map->layout() == &tAO::kLayout;
  tAO* ao = isAO ? static_cast<tAO*>(record->map) : nullptr;
  if (ao == nullptr || record->timer != &ao->outTimer) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  _record = record;
  _ao = ao;
}

// An earlier failure returns first, so its error is not replaced by kErrMissingObject.
bool tQTM3AOTranslator::usable(tStatus2& status) const {
  if (failed(status)) return false;
  if (_ao != nullptr) return true;
  setStatus(status, kErrMissingObject, kSource, __LINE__);
  return false;
}

// The configuration bytes are reset in the soft copy too, so a DAC channel on this map builds its
// next configuration on 0x80. Of the registers reset here, this class flushes only 0x48.
void tQTM3AOTranslator::prepare(tStatus2& status) {
  if (!usable(status)) return;
  _ao->reg48.set(0, &status);
  for (tAO::tRegArray0x4C& configuration : _ao->regArray0x4C) configuration.set(kIdleConfiguration, &status);
  _ao->reg54.set(0, &status);
  _ao->reg56.set(0, &status);
  _ao->reg5C.set(0, &status);
  _ao->reg60.set(0, &status);
  _ao->reg64.set(0, &status);
  _ao->reg68W.set(0, &status);
  _ao->reg69.set(0, &status);
  _ao->reg6A.set(0, &status);
  _ao->reg6C.set(0, &status);
}

// Relies on the caller having passed usable, as _ao is not tested here. The read-back is skipped
// when the flush failed.
void tQTM3AOTranslator::finishSelect(tStatus2& status) {
  _ao->reg48.flush(&status, false);
  if (!failed(status)) _ao->readBack(&status);
}

void tQTM3AOTranslator::programTrigger1(uint32_t select, uint32_t polarity, tStatus2& status) {
  if (!usable(status)) return;
  const tStatusRef ref = tStatusRef::of(status);
  const uint32_t level = translateAOTrigger1Polarity(polarity, ref);
  const uint32_t code = translateAOTrigger1Select(select, ref);
  // One test covers both translations, so a refused polarity or select leaves 0x48 unchanged. With
  // code 5, level 1 and a nonzero select, bits 8 to 15 become 0x1700.
  if (failed(status)) return;
  _ao->reg48.setBits10To15(code, &status);
  _ao->reg48.setBit9(level, &status);
  // The enable follows the caller's select and not the translated code, so select 0 turns the
  // trigger off.
  _ao->reg48.setBit8(select != 0 ? 1 : 0, &status);
  finishSelect(status);
}

void tQTM3AOTranslator::programStartTrigger(uint32_t select, uint32_t polarity, uint32_t option, tStatus2& status) {
  if (!usable(status)) return;
  const tStatusRef ref = tStatusRef::of(status);
  const uint32_t level = translateAOTriggerPolarity(polarity, ref);
  const uint32_t code = translateAOStartTriggerSelect(select, ref);
  if (failed(status)) return;
  _ao->reg48.setBits18To23(code, &status);
  _ao->reg48.setBit17(level, &status);
  // Only the low bit of option counts: 3 sets bit 16 and 2 clears it.
  _ao->reg48.setBit16(option & 1u, &status);
  finishSelect(status);
}

void tQTM3AOTranslator::programTrigger2(uint32_t select, uint32_t polarity, tStatus2& status) {
  if (!usable(status)) return;
  const tStatusRef ref = tStatusRef::of(status);
  const uint32_t level = translateAOTriggerPolarity(polarity, ref);
  const uint32_t code = translateAOTrigger2Select(select, ref);
  if (failed(status)) return;
  // Code 2 with level 1 gives 0x0A000000 in bits 25 to 31; the fields of the other triggers stay
  // as they were.
  _ao->reg48.setBits26To31(code, &status);
  _ao->reg48.setBit25(level, &status);
  finishSelect(status);
}

void tQTM3AOTranslator::writeStrobe(uint16_t value, tStatus2& status) {
  if (!usable(status)) return;
  _ao->reg6E.writeBits0To11(value & 0xFFFu, &status);
  if (!failed(status)) _ao->readBack(&status);
}

void tQTM3AOTranslator::undoTrigger2(tStatus2& status) {
  if (usable(status)) _ao->reg48.setBits26To31(0, &status);
}

// Changes only the enable in bit 8; the select code and polarity stay in the soft copy.
void tQTM3AOTranslator::undoTrigger1(uint32_t enable, tStatus2& status) {
  if (usable(status)) _ao->reg48.setBit8(enable & 1u, &status);
}

void tQTM3AOTranslator::undoStartTrigger(tStatus2& status) {
  if (usable(status)) _ao->reg48.setBits18To23(0, &status);
}

void tQTM3AOTranslator::finish(tStatus2& status) {
  if (usable(status)) finishSelect(status);
}

}  // namespace nVQTESSP100
