/*
 * Supplies what sets the PFI port apart from the shared controller port: it refuses correlated
 * operations and joins two eight-line groups of a line-state record into one 16-bit picture.
 */
#include "braid/digital/tBraidTesselPFIImmedDigPrimitive.h"

#include "support/status.h"

namespace nVQTESSP100 {

namespace {

constexpr uint32_t kGroupLines = 0xFF;
constexpr uint32_t kGroupCount = 2;

}  // namespace

// An earlier error is kept; otherwise the call is refused, whereas port 0 silently accepts the
// same call.
void tBraidTesselPFIImmedDigPrimitive::setCorrelatedFormat(uint32_t, uint32_t, int32_t, tStatus2& status) {
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, __LINE__);
}

void tBraidTesselPFIImmedDigPrimitive::resetCorrelatedOutput(tStatus2& status) {
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, __LINE__);
}

bool tBraidTesselPFIImmedDigPrimitive::lineStatesOf(const nVQHUQ100::tLineStateRecord* record, uint32_t useRecord,
                                                    tLineStates& states, tStatus2& status) const {
  if (useRecord == 0) {
    // Only bits 0 to 15 are set, because the port has no lines above them.
    states = {0xFFFFu, 0};
    return true;
  }
  const nVQHUQ100::tLineStateGroup* groups = groupsOf(record, kGroupCount, status);
  if (groups == nullptr) return false;
  const nVQHUQ100::tLineStateGroup& low = groups[0];
  const nVQHUQ100::tLineStateGroup& high = groups[1];
  // Masking comes before the shift and the join: a high word of 0x01 and a low word of 0x180 give
  // 0x0180, as the low word's bit 8 is dropped.
  states.inputs = (high.inputMask & kGroupLines) << 8 | (low.inputMask & kGroupLines);
  states.values = (high.initialValue & kGroupLines) << 8 | (low.initialValue & kGroupLines);
  return true;
}

}  // namespace nVQTESSP100
