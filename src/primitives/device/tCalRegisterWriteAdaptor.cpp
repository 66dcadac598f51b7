/*
 * Checks the status and the map, then leaves the decision whether to write to the register object.
 */
#include "primitives/device/tCalRegisterWriteAdaptor.h"

#include "support/status.h"

void tCalRegisterWriteAdaptor::write(uint32_t value, tStatus2& status) {
  if (failed(status)) return;
  if (_brdServices == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  _brdServices->reg20.write(value, &status, false);
}
