/*
 * Holds the watchdog's expiry flag and the mask of PFI lines it affects, and turns the two into a
 * refusal when a route write asks about a line.
 */
#include "drivers/tTriggerRouteGuard.h"

#include "support/status.h"
#include "support/tStatusDescriptionWithGUID.h"

namespace nVQTESSL100 {

void tTriggerRouteGuard::expire(tStatus2& status) {
  if (!failed(status)) _watchdogExpired.store(1);
}

void tTriggerRouteGuard::clearExpiry(tStatus2& status) {
  if (!failed(status)) _watchdogExpired.store(0);
}

void tTriggerRouteGuard::setExpiryMasks(uint32_t affected, uint32_t, tStatus2& status) {
  if (!failed(status)) _watchdogLines.store(affected);
}

bool tTriggerRouteGuard::isSetupProtected(uint32_t) const { return false; }

bool tTriggerRouteGuard::refusesWhileExpired(uint32_t line, tStatus2& status, const char* source,
                                             uint32_t sourceLine) const {
  if (_watchdogExpired.load() == 0 || line >= kPfiLines || ((_watchdogLines.load() >> line) & 1u) == 0) return false;
  nVQTESSP100::setStatusNamingDevice(status, kErrRouteOnWatchdogLine, _device, source, sourceLine);
  return true;
}

}  // namespace nVQTESSL100
