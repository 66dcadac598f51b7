/*
 * Records an expiry and the masks it concerns, and turns them into refusals of writes and
 * direction changes. The expiry flag is a plain atomic store, while the masks change inside a
 * configuration scope.
 */
#include "primitives/qtm3/dio/watchdogFollowingPort.h"

#include "support/status.h"
#include "support/tStatusDescriptionWithGUID.h"

namespace nVQTESSP100 {

void tWatchdogFollowingPort::expire(tStatus2& status) {
  if (failed(status)) return;
  _expired.store(1);
}

void tWatchdogFollowingPort::setExpiryMasks(uint32_t affected, uint32_t driven, tStatus2& status) {
  if (!usable(status)) return;
  tConfigurationScope configuring(_locks);
  _affected = affected;
  _driven = driven;
}

bool tWatchdogFollowingPort::refusesWrite(uint32_t mask, tStatus2& status, const char* source) const {
  if (isExpired() && (mask & _affected) != 0) {
    setStatusNamingDevice(status, kErrWatchdogExpiredLines, _device, source, __LINE__);
    return true;
  }
  // Tested whether or not an expiry is pending, so locked lines stay refused after the flag is
  // cleared.
  if ((mask & _locked) != 0) {
    setStatusNamingDevice(status, kErrLinesLockedByWatchdog, _device, source, __LINE__);
    return true;
  }
  return false;
}

bool tWatchdogFollowingPort::refusesKindChange(bool toOutput, uint32_t lines, uint32_t inputs, uint32_t outputs,
                                               tStatus2& status, const char* source) const {
  if (!isExpired()) return false;
  int32_t refusal = 0;
  if (!toOutput && (_driven & lines) != 0) {
    refusal = kErrWatchdogDrivenLines;
  } else if (toOutput && (_affected & lines) != 0) {
    refusal = kErrWatchdogExpiredLines;
  } else if (toOutput && (inputs & lines) != 0) {
    refusal = kErrDirectionChangeWhileExpired;
  } else if (!toOutput && (outputs & lines) != 0) {
    refusal = kErrDirectionChangeWhileExpired;
  }
  if (refusal == 0) return false;
  setStatusNamingDevice(status, refusal, _device, source, __LINE__);
  return true;
}

}  // namespace nVQTESSP100
