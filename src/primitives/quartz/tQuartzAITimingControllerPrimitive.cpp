#include "primitives/quartz/tQuartzAITimingControllerPrimitive.h"

#include "support/status.h"

namespace nVQTESSP100 {

void tQuartzAITimingControllerPrimitive::commit(tStatus2& status) {
  if (!usable(status)) return;
  if (settings().countMode == kFiniteCountMode) setSource9Observer(&_observer);
  tQTM3InputTimingControllerPrimitive::commit(status);
}

void tQuartzAITimingControllerPrimitive::uncommit(tStatus2& status) {
  // The observer goes whatever the status holds: it must not outlive the task.
  clearSource9Observer();
  tQTM3InputTimingControllerPrimitive::uncommit(status);
}

void tQuartzAITimingControllerPrimitive::checkStatus(tStatus2& status) {
  if (!usable(status)) return;
  timer().status00.refresh(&status);
  if (failed(status)) return;
  const uint32_t word = static_cast<uint32_t>(timer().status00.softValue());
  if ((word & (1u << 11)) == 0) return;
  const int32_t code = errorForStatusBit11();
  // A warning does not replace one already there.
  if (code != 0 && (code < 0 || status.isSuccess())) setStatus(status, code, kSource, kStatusBit11Line);
}

}  // namespace nVQTESSP100
