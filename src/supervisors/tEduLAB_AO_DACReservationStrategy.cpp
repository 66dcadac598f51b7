/*
 * Grants channel bits against one shared mask and takes them back on release. Each request is
 * judged on the union of held and requested bits, so conflicts inside a single request are caught
 * too.
 */
#include "supervisors/tEduLAB_AO_DACReservationStrategy.h"

#include "support/status.h"

namespace nVQTESSL100 {

namespace {

constexpr const char* kSource = "tEduLAB_AO_DACReservationStrategy";

const tMaskedIdentifier* maskOf(iResourceIdentifier* selector, tStatus2& status) {
  const auto* masked = objectCast<tMaskedIdentifier>(static_cast<const tObject*>(selector));
  if (masked == nullptr) setStatus(status, kErrWrongClass, kSource, __LINE__);
  return masked;
}

bool both(uint32_t mask, uint32_t a, uint32_t b) { return (mask & a) != 0 && (mask & b) != 0; }

}  // namespace

uint32_t tEduLAB_AO_DACReservationStrategy::reserve(iResourceIdentifier* selector, tStatus2& status) {
  if (failed(status)) return 0;
  const tMaskedIdentifier* masked = maskOf(selector, status);
  if (masked == nullptr) return 0;
  const uint32_t m = masked->getMask();
  const uint32_t u = _reserved | m;
  // With 0x02 held, asking for 0x20 is busy, the same channel in both uses; with 0x01 held, 0x20
  // passes here and fails below as mixed modes.
  if ((m & _reserved) != 0 || both(u, 0x01, 0x10) || both(u, 0x02, 0x20) || both(u, 0x33, 0xC0)) {
    setStatus(status, kErrResourceBusy, kSource, __LINE__);
    return 0;
  }
  if (both(u, 0x03, 0x30)) {
    setStatus(status, kErrEduLABAOModesMixed, kSource, __LINE__);
    return 0;
  }
  _reserved = u;
  return 1;
}

// An earlier failure in status does not stop the release, so bits are given back during error
// cleanup too.
void tEduLAB_AO_DACReservationStrategy::release(iResourceIdentifier* selector, tStatus2& status) {
  const tMaskedIdentifier* masked = maskOf(selector, status);
  if (masked != nullptr) _reserved &= ~masked->getMask();
}

}  // namespace nVQTESSL100
