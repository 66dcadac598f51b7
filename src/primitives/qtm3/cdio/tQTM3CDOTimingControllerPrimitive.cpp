/*
 * Combines a pending-expiry flag with two line masks, and both `start` and `expire` act on the
 * overlap of those masks. The flag stays up until `clearExpiry`, so a mask changed after an expiry
 * can still make the next `start` fail.
 */
#include "primitives/qtm3/cdio/tQTM3CDOTimingControllerPrimitive.h"

#include "support/status.h"
#include "support/tStatusDescriptionWithGUID.h"

namespace nVQTESSP100 {

namespace {

// The refusal names the board when the bus gave the controller its GUID.
void raiseExpired(tStatus2& status, const tGUID* device, uint32_t line) {
  if (device != nullptr) {
    setStatusNamingDevice(status, kErrWatchdogExpiredLines, *device, tQTM3CDOTimingControllerPrimitive::kCDOSource,
                          line);
  } else {
    setStatus(status, kErrWatchdogExpiredLines, tQTM3CDOTimingControllerPrimitive::kCDOSource, line);
  }
}

}  // namespace

tQTM3CDOTimingControllerPrimitive::tQTM3CDOTimingControllerPrimitive(
    const tProductCapsRecord* caps, tOutTimerRecord* binding, tQTM3CDOTranslator* translator,
    tQTM3CDO_FIFOPrimitive* fifo, const tGUID* deviceGuid, tBusInterface* busInterface,
    nVQQTM3R100::iPLLPrimitive* pll, tStatus2& status)
    : tQTM3OutputTimingControllerPrimitive(caps, binding, translator, fifo, deviceGuid, busInterface, pll, status),
      _cdoFIFO(fifo) {}

void tQTM3CDOTimingControllerPrimitive::start(tStatus2& status) {
  if (failed(status)) return;
  if (isExpired() && expiryMeetsLines()) {
    raiseExpired(status, deviceGuid(), __LINE__);
    return;
  }
  tQTM3OutputTimingControllerPrimitive::start(status);
}

void tQTM3CDOTimingControllerPrimitive::expire(tStatus2& status) {
  if (failed(status)) return;
  // The flag is stored before the masks are tested, so an expiry that meets no line now is still
  // remembered for a later `start`.
  _expired.store(1, std::memory_order_release);
  if (!expiryMeetsLines()) return;
  // The second claim is used only when the first is empty. With neither, nothing is reported, but
  // the flag still blocks `start`.
  nVQQTM3R100::iPLLObserver* reporter = firstClaim() != nullptr ? firstClaim() : secondClaim();
  if (reporter == nullptr) return;
  // Built here at dispatch: its details come from the non-paged pool, and
  // it goes with this scope once the reporter has taken the code.
  tStatus2 report;
  raiseExpired(report, deviceGuid(), __LINE__);
  reporter->onPLLEvent(report);
}

void tQTM3CDOTimingControllerPrimitive::clearExpiry(tStatus2& status) {
  if (failed(status)) return;
  // Only the flag is dropped; both masks keep their values for the next expiry.
  _expired.store(0, std::memory_order_release);
}

void tQTM3CDOTimingControllerPrimitive::setExpiryMasks(uint32_t affected, uint32_t, tStatus2& status) {
  if (failed(status)) return;
  _affected.store(affected, std::memory_order_release);
}

void tQTM3CDOTimingControllerPrimitive::clearOutputFIFO(tStatus2& status) {
  if (failed(status)) return;
  if (_cdoFIFO == nullptr) {
    setStatus(status, kErrMissingObject, kCDOSource, __LINE__);
    return;
  }
  _cdoFIFO->clear(status);
}

}  // namespace nVQTESSP100
