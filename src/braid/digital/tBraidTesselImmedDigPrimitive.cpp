/*
 * Adds port 0's own behaviour to the shared controller port: it passes correlated-output masks on
 * to a timing controller and turns a line-state record into the input and value masks of a 32-line
 * port.
 */
#include "braid/digital/tBraidTesselImmedDigPrimitive.h"

#include "support/status.h"

namespace nVQTESSP100 {

void tBraidTesselImmedDigPrimitive::setLineKind(uint32_t mask, int32_t kind, tStatus2& status) {
  if (failed(status)) return;
  tBraidDigControllerPort::setLineKind(mask, kind, status);
  // The controller pointer is null until it is set, and lines configured before that are not
  // announced later.
  if (kind == nVQHUQ100::kLineKindCorrelatedOutput && _cdo != nullptr) _cdo->setCorrelatedLines(mask, status);
}

void tBraidTesselImmedDigPrimitive::setCorrelatedFormat(uint32_t, uint32_t, int32_t, tStatus2&) {}

void tBraidTesselImmedDigPrimitive::resetCorrelatedOutput(tStatus2& status) {
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, __LINE__);
}

bool tBraidTesselImmedDigPrimitive::lineStatesOf(const nVQHUQ100::tLineStateRecord* record, uint32_t useRecord,
                                                 tLineStates& states, tStatus2& status) const {
  // Without a record the pointer is not looked at, so it may be null here.
  if (useRecord == 0) {
    states = {0xFFFFFFFFu, 0};
    return true;
  }
  const nVQHUQ100::tLineStateGroup* groups = groupsOf(record, 1, status);
  if (groups == nullptr) return false;
  // One group covers the whole port, so its words are taken unmasked, unlike the PFI port's.
  states = {groups[0].inputMask, groups[0].initialValue};
  return true;
}

}  // namespace nVQTESSP100
