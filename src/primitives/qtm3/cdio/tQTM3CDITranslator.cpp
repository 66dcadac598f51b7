/*
 * Turns generic input-timing requests into accesses to one DI register map, behind a common gate:
 * `usable` stops a call when the status has already failed or construction did not complete. The
 * select setters translate their arguments, change fields in the soft copy of 0x0C and leave the
 * bus write to `finishSelect`. Interrupt requests touch no register here but go to the dispatcher
 * under the source id they are given.
 */
#include "primitives/qtm3/cdio/tQTM3CDITranslator.h"

#include "primitives/translators/inputEnumTranslators.h"
#include "support/status.h"

namespace nVQTESSP100 {

namespace {

using tSelectTranslation = uint32_t (*)(uint32_t, const tStatusRef&);

// Polarity first, then the select: both refused before anything is set.
bool translateSelect(tSelectTranslation translation, uint32_t& select, uint32_t& polarity, tStatus2& status) {
  // Both references are overwritten in place with register codes. When the select is refused, the
  // polarity has already been replaced, so the caller must drop both values.
  polarity = translateDIPolarity(polarity, tStatusRef::of(status));
  if (failed(status)) return false;
  select = translation(select, tStatusRef::of(status));
  return !failed(status);
}

}  // namespace

tQTM3CDITranslator::tQTM3CDITranslator(tQTM3DIInterruptDispatcher* dispatcher, tInTimerRecord* record,
                                       tStatus2& status) {
  if (failed(status)) return;
  // Comparing layout addresses is the run-time type check that makes the `static_cast` below
  // valid. The record's timer must also be the one inside that same map.
  const bool isDI = record != nullptr && record->map != nullptr && &record->map->layout() == &tDI::kLayout;
  tDI* di = isDI ? static_cast<tDI*>(record->map) : nullptr;
  if (dispatcher == nullptr || di == nullptr || record->timer != &di->inTimer) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // The members are set only after every check, so a non-null `_di` implies a dispatcher and a
  // record; `usable` relies on that.
  _dispatcher = dispatcher;
  _record = record;
  _di = di;
}

bool tQTM3CDITranslator::usable(tStatus2& status) const {
  if (failed(status)) return false;
  if (_di != nullptr) return true;
  setStatus(status, kErrMissingObject, kSource, __LINE__);
  return false;
}

// One flush carries all the fields a setter changed, so select, polarity and enable reach the
// block together.
void tQTM3CDITranslator::finishSelect(tStatus2& status) {
  _di->reg0C.flush(&status, false);
  if (!failed(status)) _di->readBack(&status);
}

void tQTM3CDITranslator::resetRegisters(tStatus2& status) {
  if (!usable(status)) return;
  _di->reg04W.writeBits14To15(kFourByteSamples, &status);
  if (!failed(status)) _di->readBack(&status);
}

void tQTM3CDITranslator::setSampleSize(const tInputFIFOSettingsData&, tStatus2&) {}

// A refused read returns 0, which is also a possible sample, so callers must look at the status.
uint16_t tQTM3CDITranslator::readData16(tStatus2& status) {
  if (!usable(status)) return 0;
  return static_cast<uint16_t>(_di->reg08R16.read(&status));
}

uint32_t tQTM3CDITranslator::readData32(tStatus2& status) {
  if (!usable(status)) return 0;
  return _di->reg08R.read(&status);
}

void tQTM3CDITranslator::setTriggerASelect(uint32_t select, uint32_t polarity, tStatus2& status) {
  if (!usable(status) || !translateSelect(translateDITriggerASelect, select, polarity, status)) return;
  // Code 5 with polarity 1 gives 5 << 16 | 1 << 23 = 0x850000; bit 22 is left as it was.
  _di->reg0C.setBits16To21(select, &status);
  _di->reg0C.setBit23(polarity, &status);
  finishSelect(status);
}

void tQTM3CDITranslator::setStartSelect(uint32_t select, uint32_t polarity, uint32_t enable, tStatus2& status) {
  if (!usable(status) || !translateSelect(translateDIStartSelect, select, polarity, status)) return;
  _di->reg0C.setBits0To5(select, &status);
  _di->reg0C.setBit7(polarity, &status);
  // Just the low bit of `enable` counts: 1 sets the bit, 2 clears it.
  _di->reg0C.setBit6(enable & 1u, &status);
  finishSelect(status);
}

void tQTM3CDITranslator::setTriggerBSelect(uint32_t select, uint32_t polarity, uint32_t enable, tStatus2& status) {
  if (!usable(status) || !translateSelect(translateDITriggerBSelect, select, polarity, status)) return;
  _di->reg0C.setBits8To13(select, &status);
  _di->reg0C.setBit15(polarity, &status);
  _di->reg0C.setBit14(enable & 1u, &status);
  finishSelect(status);
}

void tQTM3CDITranslator::setClock2Select(uint32_t select, uint32_t polarity, tStatus2& status) {
  if (!usable(status) || !translateSelect(translateDIClockSelect, select, polarity, status)) return;
  _di->reg0C.setBits24To29(select, &status);
  _di->reg0C.setBit31(polarity, &status);
  finishSelect(status);
}

void tQTM3CDITranslator::setClock1Select(uint32_t, uint32_t, uint32_t, tStatus2&) {}

void tQTM3CDITranslator::setFiniteFlag(uint32_t flag, tStatus2& status) {
  if (!usable(status)) return;
  _di->reg00W.writeBit7(flag & 1u, &status);
  if (!failed(status)) _di->readBack(&status);
}

void tQTM3CDITranslator::bind(uint32_t id, iQTM3InterruptCallback* a, iQTM3InterruptCallback* b, tStatus2& status) {
  if (!usable(status)) return;
  tQTM3InterruptNotifier* record = _dispatcher->notifier(id, status);
  // Callbacks are attached only when the lookup succeeded. Binding does not enable the source;
  // that takes a separate `enable` call.
  if (record != nullptr && !failed(status)) record->setCallbacks(a, b);
}

void tQTM3CDITranslator::enable(uint32_t id, bool on, tStatus2& status) {
  if (usable(status)) _dispatcher->setEnabled(id, on, status);
}

void tQTM3CDITranslator::acknowledge(uint32_t id, tStatus2& status) {
  if (usable(status)) _dispatcher->acknowledge(id, status);
}

void tQTM3CDITranslator::unbind(uint32_t id, tStatus2& status) {
  if (usable(status)) _dispatcher->unbind(id, status);
}

}  // namespace nVQTESSP100
