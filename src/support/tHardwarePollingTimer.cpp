#include "support/tHardwarePollingTimer.h"

#include "support/status.h"

tHardwarePollingTimer::tHardwarePollingTimer(uint64_t duration, int32_t unit, tStatus2* status, int32_t timeoutCode)
    : _valid(status == nullptr || status->isNotFatal() ? 1 : 0), _status(status), _timeoutCode(timeoutCode) {
  _timer.setTimeout(duration, unit, status);
  _timer.start(nullptr);
}

tHardwarePollingTimer::~tHardwarePollingTimer() { endWait(); }

bool tHardwarePollingTimer::statusHoldsError() const { return _status != nullptr && _status->isFatal(); }

bool tHardwarePollingTimer::endWait() {
  if (_ended) return _timedOut;
  _ended = true;
  if (_conditionMet) return false;
  tStatus2 read;
  uint64_t elapsed = _timer.getElapsed(_timer.getTimeoutUnit(), &read);
  if (read.isNotFatal() && elapsed < _timer.getTimeout()) return false;
  _timedOut = true;
  if (_timeoutCode != 0 && _status != nullptr) ::setStatus(*_status, _timeoutCode, "tHardwarePollingTimer", 62);
  return true;
}
