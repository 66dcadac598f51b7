/*
 * Implements the read path that both latched ports share, while writes and configuration calls are
 * refused or ignored. A read asks the derived class twice: readLatched fetches the register value
 * and source names the port in an error, so a further latched port has just these two to supply.
 * No value is kept between calls.
 */
#include "primitives/qtm3/dio/tQTM3LatchedDigPrimitive.h"

#include "support/status.h"

namespace nVQTESSP100 {

uint32_t tQTM3LatchedPortBase::readLines(uint32_t mask, uint32_t* value, tStatus2& status) {
  if (value == nullptr) {
    setStatus(status, kErrMissingObject, source(), __LINE__);
    return 0;
  }
  *value = 0;
  // The output was zeroed just above, so a caller that overlooks the failure sees no line set.
  if (failed(status)) return 0;
  if (_di == nullptr) {
    setStatus(status, kErrMissingObject, source(), __LINE__);
    return 0;
  }
  const uint32_t latched = readLatched(*_di, status);
  if (failed(status)) return 0;
  *value = latched & mask;
  return 1;
}

uint32_t tQTM3LatchedPortBase::writeLines(uint32_t, uint32_t, tStatus2& status) {
  setStatus(status, kErrUnsupported, source(), __LINE__);
  return 0;
}

// Unlike writeLines this leaves the status alone, so a caller that sets a kind gets no error here.
void tQTM3LatchedPortBase::setLineKind(uint32_t, int32_t, tStatus2&) {}

void* tQTM3LatchedPortBase::dynamicCast(tClassToken token) {
  return token == classTokenOf<nVQHUQ100::iImmedDigPrim>() ? static_cast<nVQHUQ100::iImmedDigPrim*>(this) : nullptr;
}

const void* tQTM3LatchedPortBase::dynamicCast(tClassToken token) const {
  return const_cast<tQTM3LatchedPortBase*>(this)->dynamicCast(token);
}

uint32_t tQTM3LatchedPortBase::resetLines(const nVQHUQ100::tLineStateRecord*, uint32_t, tStatus2& status) {
  setStatus(status, kErrUnsupported, source(), __LINE__);
  return 0;
}

void tQTM3LatchedPortBase::setCorrelatedFormat(uint32_t, uint32_t, int32_t, tStatus2& status) {
  setStatus(status, kErrUnsupported, source(), __LINE__);
}

void tQTM3LatchedPortBase::resetCorrelatedOutput(tStatus2& status) {
  setStatus(status, kErrUnsupported, source(), __LINE__);
}

void tQTM3LatchedPortBase::resyncOutputValue(tStatus2&) {}

}  // namespace nVQTESSP100
