/*
 * Starts timing on construction and settles the outcome of the poll once, in endWait(), which the
 * destructor also calls.
 */
#include "support/tHardwarePollingTimer.h"

#include "support/status.h"

tHardwarePollingTimer::tHardwarePollingTimer(uint64_t duration, int32_t unit, tStatus2* status, int32_t timeoutCode)
    : _valid(failed(status) ? 0 : 1), _status(status), _timeoutCode(timeoutCode) {
  _timer.setTimeout(duration, unit, status);
  _timer.start(nullptr);
}

tHardwarePollingTimer::~tHardwarePollingTimer() { endWait(); }

bool tHardwarePollingTimer::statusHoldsError() const { return failed(_status); }

bool tHardwarePollingTimer::endWait() {
  // A later call repeats the first result, so the timeout code is raised at most once.
  if (_ended) return _timedOut;
  _ended = true;
  if (_conditionMet) return false;
  // A separate status keeps a clock failure out of the stored one, which receives only the timeout
  // code.
  tStatus2 read;
  uint64_t elapsed = _timer.getElapsed(_timer.getTimeoutUnit(), &read);
  // A clock that cannot be read counts as time that ran out.
  if (!failed(read) && elapsed < _timer.getTimeout()) return false;
  _timedOut = true;
  if (_timeoutCode != 0) ::setStatus(_status, _timeoutCode, kTimeoutSource, kTimeoutLine);
  return true;
}
