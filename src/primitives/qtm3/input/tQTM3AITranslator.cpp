/*
 * Turns the generic input timing settings into fields of the AI block's registers, and passes
 * interrupt requests for a given source id to the block's dispatcher. The public operations first
 * test that both objects are present and the status is good. A setter then changes fields in a
 * register's soft copy, flushes that register and reads the bus back. Four of the selects share
 * register 0x2C, one byte each, so a change to one must keep to its own bits.
 */
#include "primitives/qtm3/input/tQTM3AITranslator.h"

#include "primitives/input/inputSettingsData.h"
#include "primitives/qtm3/ai/qtm3AIRegisterWords.h"
#include "primitives/translators/inputEnumTranslators.h"
#include "support/status.h"

namespace nVQTESSP100 {

namespace {
using tSelectTranslation = uint32_t (*)(uint32_t, const tStatusRef&);

// Polarity first, then the select: both refused before anything is set.
bool translateSelect(tSelectTranslation translation, uint32_t& select, uint32_t& polarity, tStatus2& status) {
  // Both arguments are overwritten with their register encodings. Callers pass their own by-value
  // parameters, so after a true return the same names hold what goes into the bit fields.
  polarity = translateAIPolarity(polarity, tStatusRef::of(status));
  if (failed(status)) return false;
  select = translation(select, tStatusRef::of(status));
  return !failed(status);
}
}  // namespace

// A status that has already failed is left untouched, so the first error survives a chain of
// calls. The pointers below are used without further checks, which makes this the first step of
// each operation.
bool tQTM3AITranslator::usable(tStatus2& status) const {
  if (failed(status)) return false;
  if (_ai != nullptr && _dispatcher != nullptr) return true;
  setStatus(status, kErrMissingObject, kSource, __LINE__);
  return false;
}

// The read-back is skipped after a failed flush, and its value is dropped: it is made for its
// effect on the bus, not for data.
void tQTM3AITranslator::flushAndReadBack(tMapRegister& reg, tStatus2& status) {
  reg.flush(&status, false);
  if (!failed(status)) _ai->readBack(&status);
}

void tQTM3AITranslator::resetRegisters(tStatus2& status) {
  if (!usable(status)) return;
  clearAIRegisterSoftCopies(*_ai, status);
}

void tQTM3AITranslator::setSampleSize(const tInputFIFOSettingsData& fifo, tStatus2& status) {
  if (!usable(status)) return;
  // Only two sizes have an encoding: 2 bytes gives bit 8 = 0 and 4 bytes gives bit 8 = 1. A size
  // of 3 is refused before the register is touched.
  if (fifo.sampleSize != 2 && fifo.sampleSize != 4) {
    setStatus(status, kErrIndexOutOfRange, kSource, kSampleSizeLine);
    return;
  }
  _ai->reg28.setBit8(fifo.sampleSize == 4 ? 1 : 0, &status);
  flushAndReadBack(_ai->reg28, status);
}

// A failure also returns 0, which is a valid sample too, so the caller has to look at the status
// to tell them apart.
uint16_t tQTM3AITranslator::readData16(tStatus2& status) {
  if (!usable(status)) return 0;
  return static_cast<uint16_t>(_ai->reg08R16.read(&status));
}

uint32_t tQTM3AITranslator::readData32(tStatus2& status) {
  if (!usable(status)) return 0;
  return _ai->reg08R.read(&status);
}

// Uses bits 16 to 23 of 0x2C. There is no enable argument here, and bit 22 is left as it was.
void tQTM3AITranslator::setTriggerASelect(uint32_t select, uint32_t polarity, tStatus2& status) {
  if (!usable(status) || !translateSelect(translateAITriggerASelect, select, polarity, status)) return;
  _ai->reg2C.setBits16to21(select, &status);
  _ai->reg2C.setBit23(polarity, &status);
  flushAndReadBack(_ai->reg2C, status);
}

void tQTM3AITranslator::setStartSelect(uint32_t select, uint32_t polarity, uint32_t enable, tStatus2& status) {
  if (!usable(status) || !translateSelect(translateAIStartSelect, select, polarity, status)) return;
  _ai->reg2C.setBits0to5(select, &status);
  // Only the lowest bit of the enable counts: 1 and 3 store 1, while 2 stores 0.
  _ai->reg2C.setBit6(enable & 1, &status);
  _ai->reg2C.setBit7(polarity, &status);
  flushAndReadBack(_ai->reg2C, status);
}

void tQTM3AITranslator::setTriggerBSelect(uint32_t select, uint32_t polarity, uint32_t enable, tStatus2& status) {
  if (!usable(status) || !translateSelect(translateAITriggerBSelect, select, polarity, status)) return;
  _ai->reg2C.setBits8to13(select, &status);
  _ai->reg2C.setBit14(enable & 1, &status);
  _ai->reg2C.setBit15(polarity, &status);
  flushAndReadBack(_ai->reg2C, status);
}

// Takes the top byte of 0x2C and, like trigger A, has no enable: bit 30 stays unchanged.
void tQTM3AITranslator::setClock2Select(uint32_t select, uint32_t polarity, tStatus2& status) {
  if (!usable(status) || !translateSelect(translateAIClockSelect, select, polarity, status)) return;
  _ai->reg2C.setBits24to29(select, &status);
  _ai->reg2C.setBit31(polarity, &status);
  flushAndReadBack(_ai->reg2C, status);
}

// Shares the clock translation with clock 2 but lives in 0x30, so the two can be set without
// affecting each other's register.
void tQTM3AITranslator::setClock1Select(uint32_t select, uint32_t polarity, uint32_t enable, tStatus2& status) {
  if (!usable(status) || !translateSelect(translateAIClockSelect, select, polarity, status)) return;
  _ai->reg30.setBits16to21(select, &status);
  _ai->reg30.setBit22(enable & 1, &status);
  _ai->reg30.setBit23(polarity, &status);
  flushAndReadBack(_ai->reg30, status);
}

// Shares register 0x28 with the sample size, which is bit 8; each setter changes its own bit and
// keeps the other's.
void tQTM3AITranslator::setFiniteFlag(uint32_t flag, tStatus2& status) {
  if (!usable(status)) return;
  _ai->reg28.setBit7(flag & 1, &status);
  flushAndReadBack(_ai->reg28, status);
}

void tQTM3AITranslator::bind(uint32_t id, iQTM3InterruptCallback* a, iQTM3InterruptCallback* b, tStatus2& status) {
  if (!usable(status)) return;
  tQTM3InterruptNotifier* record = _dispatcher->notifier(id, status);
  // Callbacks go in only when the lookup gave a record and no error. Binding does not enable the
  // source; that is a separate call.
  if (record != nullptr && !failed(status)) record->setCallbacks(a, b);
}

void tQTM3AITranslator::enable(uint32_t id, bool on, tStatus2& status) {
  if (!usable(status)) return;
  _dispatcher->setEnabled(id, on, status);
}

void tQTM3AITranslator::acknowledge(uint32_t id, tStatus2& status) {
  if (!usable(status)) return;
  _dispatcher->acknowledge(id, status);
}

void tQTM3AITranslator::unbind(uint32_t id, tStatus2& status) {
  if (!usable(status)) return;
  _dispatcher->unbind(id, status);
}

}  // namespace nVQTESSP100
