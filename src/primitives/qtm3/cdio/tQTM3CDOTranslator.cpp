/*
 * Maps output trigger requests onto fields of DO 0x18 in two ways. The `program` methods
 * translate, set their fields and flush at once, while the `undo` methods change only the soft
 * copy. A run of undo calls therefore reaches the block only with a later `finish` or another
 * flush of that register.
 */
#include "primitives/qtm3/cdio/tQTM3CDOTranslator.h"

#include "primitives/translators/outputEnumTranslators.h"
#include "support/status.h"

namespace nVQTESSP100 {

tQTM3CDOTranslator::tQTM3CDOTranslator(tOutTimerRecord* record, tStatus2& status) {
  if (failed(status)) return;
  // The layout address identifies the map's real type before the downcast; a null record or map
  // skips the cast and ends in the refusal below.
  const bool isDO = record != nullptr && record->map != nullptr && &record->map->layout() == &tDO::kLayout;
  tDO* outputs = isDO ? static_cast<tDO*>(record->map) : nullptr;
  if (outputs == nullptr || record->timer != &outputs->outTimer) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  _record = record;
  _do = outputs;
}

bool tQTM3CDOTranslator::usable(tStatus2& status) const {
  if (failed(status)) return false;
  if (_do != nullptr) return true;
  setStatus(status, kErrMissingObject, kSource, __LINE__);
  return false;
}

void tQTM3CDOTranslator::prepare(tStatus2&) {}

void tQTM3CDOTranslator::finishSelect(tStatus2& status) {
  _do->reg18.flush(&status, false);
  if (!failed(status)) _do->readBack(&status);
}

void tQTM3CDOTranslator::programTrigger1(uint32_t select, uint32_t polarity, tStatus2& status) {
  if (!usable(status)) return;
  const tStatusRef ref = tStatusRef::of(status);
  const uint32_t level = translateCDOTrigger1Polarity(polarity, ref);
  if (failed(status)) return;
  const uint32_t code = translateCDOTrigger1Select(select, ref);
  if (failed(status)) return;
  _do->reg18.setBits10To15(code, &status);
  _do->reg18.setBit9(level, &status);
  // The enable bit comes from the caller's select, not the translated code: select 0 disables the
  // trigger. A nonzero select with code 3 and level 1 gives 0xC00 | 0x200 | 0x100 = 0xF00.
  _do->reg18.setBit8(select != 0 ? 1 : 0, &status);
  finishSelect(status);
}

void tQTM3CDOTranslator::programStartTrigger(uint32_t select, uint32_t polarity, uint32_t option, tStatus2& status) {
  if (!usable(status)) return;
  const tStatusRef ref = tStatusRef::of(status);
  const uint32_t level = translateCDOTriggerPolarity(polarity, ref);
  if (failed(status)) return;
  const uint32_t code = translateCDOStartTriggerSelect(select, ref);
  if (failed(status)) return;
  _do->reg18.setBits18To23(code, &status);
  _do->reg18.setBit17(level, &status);
  _do->reg18.setBit16(option & 1u, &status);
  finishSelect(status);
}

void tQTM3CDOTranslator::programTrigger2(uint32_t select, uint32_t polarity, tStatus2& status) {
  if (!usable(status)) return;
  const tStatusRef ref = tStatusRef::of(status);
  const uint32_t level = translateCDOTriggerPolarity(polarity, ref);
  if (failed(status)) return;
  const uint32_t code = translateCDOTrigger2Select(select, ref);
  if (failed(status)) return;
  // Trigger 2 has no enable field here, and bit 24 is left untouched.
  _do->reg18.setBits26To31(code, &status);
  _do->reg18.setBit25(level, &status);
  finishSelect(status);
}

void tQTM3CDOTranslator::writeStrobe(uint16_t value, tStatus2& status) {
  if (!usable(status)) return;
  // The upper four bits of `value` are dropped: 0x1234 strobes 0x234.
  _do->reg30.writeBits0To11(value & 0xFFFu, &status);
  if (!failed(status)) _do->readBack(&status);
}

void tQTM3CDOTranslator::undoTrigger2(tStatus2& status) {
  // Only the select is zeroed; the polarity in bit 25 stays.
  if (usable(status)) _do->reg18.setBits26To31(0, &status);
}

void tQTM3CDOTranslator::undoTrigger1(uint32_t enable, tStatus2& status) {
  // Select and polarity stay in place, and the caller's low bit decides whether the trigger
  // remains enabled.
  if (usable(status)) _do->reg18.setBit8(enable & 1u, &status);
}

void tQTM3CDOTranslator::undoStartTrigger(tStatus2& status) {
  if (usable(status)) _do->reg18.setBits18To23(0, &status);
}

void tQTM3CDOTranslator::finish(tStatus2& status) {
  if (usable(status)) finishSelect(status);
}

}  // namespace nVQTESSP100
