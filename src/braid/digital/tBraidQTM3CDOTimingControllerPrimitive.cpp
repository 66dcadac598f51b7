/*
 * Sends two line masks to the device's output timing object and remembers them, so that a watchdog
 * expiry can be judged locally. setExpiryMasks and setCorrelatedLines fill the two atomics in
 * either order, and expire only compares them, sending nothing to the device.
 */
#include "braid/digital/tBraidQTM3CDOTimingControllerPrimitive.h"

#include "braid/client/braidClasses.h"
#include "support/status.h"
#include "support/tStatusDescriptionWithGUID.h"

namespace nVQTESSP100 {

void tBraidQTM3CDOTimingControllerPrimitive::sendMask(uint8_t methodId, uint32_t mask, tStatus2& status) {
  tBraidArguments<uint32_t> arguments(mask);
  call(arguments.request(nBraidClass::kOutputTiming, methodId), status);
}

void tBraidQTM3CDOTimingControllerPrimitive::setExpiryMasks(uint32_t affected, uint32_t, tStatus2& status) {
  if (failed(status)) return;
  sendMask(kWatchdogLinesMethod, affected, status);
  _watchdogLines.store(affected);
}

void tBraidQTM3CDOTimingControllerPrimitive::setCorrelatedLines(uint32_t mask, tStatus2& status) {
  if (failed(status)) return;
  sendMask(kCorrelatedLinesMethod, mask, status);
  _correlatedLines.store(mask);
}

void tBraidQTM3CDOTimingControllerPrimitive::expire(tStatus2& status) {
  if (failed(status)) return;
  if ((_correlatedLines.load() & _watchdogLines.load()) == 0) return;
  nVQQTM3R100::iPLLObserver* reporter = firstClaim() != nullptr ? firstClaim() : secondClaim();
  if (reporter == nullptr) return;
  tStatus2 report;
  if (deviceGuid() != nullptr) {
    setStatusNamingDevice(report, kErrWatchdogExpiredLines, *deviceGuid(), kCDOSource, __LINE__);
  } else {
    setStatus(report, kErrWatchdogExpiredLines, kCDOSource, __LINE__);
  }
  reporter->onPLLEvent(report);
}

void tBraidQTM3CDOTimingControllerPrimitive::clearExpiry(tStatus2&) {}

}  // namespace nVQTESSP100
