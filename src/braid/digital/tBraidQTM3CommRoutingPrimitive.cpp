/*
 * Reserves and releases the digital lines and the trigger that route A needs, as one unit; other
 * routes are ignored. Both reservers must be set before connect. _reservedLines and
 * _reservedTrigger record what is held, with zero for nothing, so repeated calls neither reserve
 * nor release twice.
 */
#include "braid/digital/tBraidQTM3CommRoutingPrimitive.h"

#include "support/status.h"

namespace nVQTESSP100 {

void tBraidQTM3CommRoutingPrimitive::connect(uint32_t route, tStatus2& status) {
  if (failed(status) || !takesRouteA(route)) return;
  if (_lineReserver == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  bool tookLines = false;
  if (_reservedLines == 0) {
    _lineReserver->reserve(kRouteALines, status);
    if (failed(status)) return;
    _reservedLines = kRouteALines;
    // Remembered so that a failure below gives back only lines taken by this call, not those held
    // from an earlier connect.
    tookLines = true;
  }
  if (_triggerReserver == nullptr) {
    // No return here: the lines may just have been taken and must reach the release at the end.
    setStatus(status, kErrMissingObject, kSource, __LINE__);
  } else if (_reservedTrigger == 0) {
    _triggerReserver->reserve(kRouteATrigger, status);
    if (!failed(status)) _reservedTrigger = kRouteATrigger;
  }
  if (!failed(status) || !tookLines) return;
  // Half a route is no route: the lines this call took go back.
  tScratchStatus giveBack(status);
  _lineReserver->release(kRouteALines, giveBack);
  _reservedLines = 0;
}

void tBraidQTM3CommRoutingPrimitive::disconnect(uint32_t route, tStatus2& status) {
  // The status is not tested, so the route is released even when the caller already carries an
  // error.
  if (!takesRouteA(route)) return;
  if (_lineReserver != nullptr && _reservedLines == kRouteALines) {
    tScratchStatus release(status);
    _lineReserver->release(kRouteALines, release);
    _reservedLines = 0;
  }
  if (_triggerReserver != nullptr && _reservedTrigger == kRouteATrigger) {
    tScratchStatus release(status);
    _triggerReserver->release(kRouteATrigger, release);
    _reservedTrigger = 0;
  }
}

void tBraidQTM3CommRoutingPrimitive::resetRouting(tStatus2& status) {
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, __LINE__);
}

void tBraidQTM3CommRoutingPrimitive::setLineReserver(nVQHUQ100::iDigitalLineReserver* reserver, tStatus2& status) {
  if (!failed(status)) _lineReserver = reserver;
}

void tBraidQTM3CommRoutingPrimitive::setTriggerReserver(nVQHUQ100::iDigitalLineReserver* reserver,
                                                        tStatus2& status) {
  if (!failed(status)) _triggerReserver = reserver;
}

}  // namespace nVQTESSP100
