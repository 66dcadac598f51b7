/*
 * Runs the acquisition FIFO through the input timer's registers, the block translator and the
 * in-timer dispatcher. Programming sets mode and sample size, clears the FIFO and then binds the
 * two callbacks, which forward interrupts to the current observer. Enabling comes after that, and
 * teardown disables the source before the callbacks are removed.
 */
#include "primitives/qtm3/input/tQTM3InputFIFOPrimitive.h"

#include "primitives/input/inputSettingsData.h"
#include "primitives/translators/inputEnumTranslators.h"
#include "support/status.h"

namespace nVQTESSP100 {

// The binding is tested before its timer is read through it. The timer accessor checks neither, so
// it may be called only after this returned true.
bool tQTM3InputFIFOPrimitive::usable(tStatus2& status) const {
  if (failed(status)) return false;
  if (_binding != nullptr && _binding->timer != nullptr && _translator != nullptr && _dispatcher != nullptr) return true;
  setStatus(status, kErrMissingObject, kSource, __LINE__);
  return false;
}

uint32_t tQTM3InputFIFOPrimitive::statusBit(uint32_t bit, tStatus2& status) {
  if (!usable(status)) return 0;
  timer().status00.refresh(&status);
  // The status is refreshed first, then one bit is moved down: for bit 12, a value of 0x1000 gives
  // 1 and 0x2000 gives 0. An unusable FIFO also returns 0, so the result counts only with a good
  // status.
  return static_cast<uint32_t>(timer().status00.softValue() >> bit) & 1u;
}

uint32_t tQTM3InputFIFOPrimitive::clear(tStatus2& status) {
  if (!usable(status)) return 0;
  timer().writeConfigStrobe(kClearStrobe, &status);
  return timer().readBack(&status);
}

// The slow path of the inline 16-bit read, taken when there is no direct address or the status has
// already failed.
uint16_t tQTM3InputFIFOPrimitive::readSample16Through(tStatus2& status) {
  if (!usable(status)) return 0;
  return _translator->readData16(status);
}

uint32_t tQTM3InputFIFOPrimitive::readSample32(tStatus2& status) {
  if (!usable(status)) return 0;
  return _translator->readData32(status);
}

void tQTM3InputFIFOPrimitive::unsupported9(tStatus2& status) {
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, kUnsupported9Line);
}

void tQTM3InputFIFOPrimitive::unsupported19(tStatus2& status) {
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, kUnsupported19Line);
}

void tQTM3InputFIFOPrimitive::program(tStatus2& status) {
  if (!usable(status)) return;
  if (_settings == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // A refused mode is reported and programmed as 0.
  uint32_t mode = translateInputFIFOMode(static_cast<uint32_t>(_settings->fifoMode), tStatusRef::of(status));
  {
    // The scratch status lets mode 0 reach the register even though the translation failed. The
    // caller's status still carries that failure afterwards, so the clear and the callback binding
    // below do not take place.
    tScratchStatus registers(status);
    timer().reg08.setBits22to23(mode, registers);
    timer().reg08.flush(registers, false);
    if (!failed(registers.status())) timer().readBack(registers);
  }
  _translator->setSampleSize(*_settings, status);
  clear(status);
  // The callbacks are members of this object, so the dispatcher holds pointers into it from here
  // until they are unregistered.
  if (_observerFlag != 0 && !failed(status)) {
    tQTM3InterruptNotifier* record = _dispatcher->notifier(kFIFOSource, status);
    if (record != nullptr) record->setCallbacks(&_first, &_second);
  }
}

void tQTM3InputFIFOPrimitive::enableInterrupt(tStatus2& status) {
  if (!usable(status) || _observerFlag == 0) return;
  _dispatcher->setEnabled(kFIFOSource, true, status);
}

void tQTM3InputFIFOPrimitive::disableInterrupt(tStatus2& status) {
  if (!usable(status)) return;
  if (_observerFlag != 0) _dispatcher->setEnabled(kFIFOSource, false, status);
  // The source is switched off before its pending event is acknowledged, and the FIFO is cleared
  // last.
  if (!failed(status)) _dispatcher->acknowledge(kFIFOSource, status);
  clear(status);
}

void tQTM3InputFIFOPrimitive::unregisterCallbacks(tStatus2& status) {
  // The observer must still be set here. If it were cleared first, this would return early and
  // leave the dispatcher pointing at this object's callbacks.
  if (!usable(status) || _observerFlag == 0) return;
  tQTM3InterruptNotifier* record = _dispatcher->notifier(kFIFOSource, status);
  if (record != nullptr) record->clearCallbacks();
}

}  // namespace nVQTESSP100
