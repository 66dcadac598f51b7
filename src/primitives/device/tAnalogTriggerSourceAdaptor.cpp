/*
 * Posts one trigger compare value to the board through the element the adaptor was built for.
 */
#include "primitives/device/tAnalogTriggerSourceAdaptor.h"

#include "support/status.h"

void tAnalogTriggerSourceAdaptor::setSource(uint16_t value, tStatus2& status) {
  if (failed(status)) return;
  if (_brdServices == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // Index 2 already fails here, before the array is indexed.
  if (_index >= kSourceCount) {
    setStatus(status, kErrIndexOutOfRange, kSource, __LINE__);
    return;
  }
  tBrdServices::tArrayReg& element = _brdServices->arrayReg[_index];
  element.set(value, &status);
  element.flush(&status, false);
  _brdServices->readBack(&status);
}
