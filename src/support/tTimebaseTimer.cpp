/*
 * Measures elapsed time as timebase counter steps times the resolution, and compares it with a
 * timeout. start notes the current count, stop folds the run into _accumulated, and a later start
 * continues from that sum unless reset cleared it. setTimeout and start refuse a running timer, so
 * it must be stopped or reset first.
 */
#include "support/tTimebaseTimer.h"

#include "support/status.h"

namespace {

constexpr uint32_t kLineSetTimeout = 41;
constexpr uint32_t kLineStart = 63;
constexpr uint32_t kLineUnit = 97;
constexpr uint32_t kLineBackwards = 118;

}  // namespace

tTimebaseTimer::tTimebaseTimer(const iTimerTimebase& timebase, const char* sourceFile)
    : _timebase(&timebase), _source(sourceFile), _timeoutUnit(timebase.getResolutionUnit()) {}

uint64_t tTimebaseTimer::paddedTimeout(uint64_t duration, int32_t unit, const iTimerTimebase& timebase) {
  if (!tTimerUtility::isValidUnit(unit)) return 0;
  int32_t resolutionUnit = timebase.getResolutionUnit();
  uint64_t resolution = timebase.getResolutionValue();
  uint64_t converted = tTimerUtility::convert(duration, unit, resolutionUnit);
  uint64_t padding = resolution;
  // Lower unit numbers are finer, so this conversion may drop a fraction. One step of padding
  // covers a start between two clock steps; the dropped fraction needs a second step only on an
  // exact multiple. With resolution 10, a converted 25 becomes 35, first reached at 40, while 20
  // becomes 40.
  if (unit < resolutionUnit && resolution != 0 && converted % resolution == 0) padding += resolution;
  // Near the 64-bit limit the padding is left out, as wrapping would give a very short timeout.
  return converted > UINT64_MAX - padding ? converted : converted + padding;
}

void tTimebaseTimer::reset() {
  // The timeout and its unit survive a reset.
  _startCount = 0;
  _accumulated = 0;
  _started = 0;
}

void tTimebaseTimer::setTimeout(uint64_t duration, int32_t unit, tStatus2* status) {
  if (failed(status)) return;
  if (_started != 0) {
    setStatus(status, kErrAlreadyRunning, _source, kLineSetTimeout);
    return;
  }
  if (!tTimerUtility::isValidUnit(unit)) {
    setStatus(status, kErrIndexOutOfRange, _source, kLineUnit);
    return;
  }
  _timeout = paddedTimeout(duration, unit, *_timebase);
  _timeoutUnit = _timebase->getResolutionUnit();
}

void tTimebaseTimer::setTimeoutExact(uint64_t duration, int32_t unit) {
  // Stored as given, without setTimeout's padding, conversion or checks.
  _timeout = duration;
  _timeoutUnit = unit;
}

void tTimebaseTimer::start(tStatus2* status) {
  if (failed(status)) return;
  if (_started != 0) {
    setStatus(status, kErrAlreadyRunning, _source, kLineStart);
    return;
  }
  _startCount = countNow();
  _started = 1;
}

void tTimebaseTimer::stop(tStatus2* status) {
  if (_started == 0) return;
  // Must come before _started is cleared, or elapsedCounts would return only the old sum and lose
  // this run.
  _accumulated = elapsedCounts(status);
  _started = 0;
}

uint64_t tTimebaseTimer::countNow() const {
  uint64_t counter = _timebase->getCounter();
  uint64_t resolution = _timebase->getResolutionValue();
  // Saturates instead of wrapping; the zero test guards the division.
  return resolution != 0 && counter > UINT64_MAX / resolution ? UINT64_MAX : counter * resolution;
}

uint64_t tTimebaseTimer::elapsedCounts(tStatus2* status) const {
  if (_started == 0) return _accumulated;
  uint64_t now = countNow();
  if (now < _startCount) {
    // A warning, so by the merge rule it lands only in a status that holds
    // success.
    setStatus(status, kWarnCounterWentBackwards, _source, kLineBackwards);
    return _accumulated;
  }
  uint64_t run = now - _startCount;
  return run > UINT64_MAX - _accumulated ? UINT64_MAX : _accumulated + run;
}

uint64_t tTimebaseTimer::getCount(int32_t unit, tStatus2* status) const {
  if (failed(status)) return 0;
  if (!tTimerUtility::isValidUnit(unit)) {
    setStatus(status, kErrIndexOutOfRange, _source, kLineUnit);
    return 0;
  }
  return tTimerUtility::convert(countNow(), _timebase->getResolutionUnit(), unit);
}

uint64_t tTimebaseTimer::getElapsed(int32_t unit, tStatus2* status) const {
  if (failed(status)) return 0;
  if (!tTimerUtility::isValidUnit(unit)) {
    setStatus(status, kErrIndexOutOfRange, _source, kLineUnit);
    return 0;
  }
  return tTimerUtility::convert(elapsedCounts(status), _timebase->getResolutionUnit(), unit);
}

bool tTimebaseTimer::hasExpired() const {
  tStatus2 local;
  uint64_t elapsed = getElapsed(_timeoutUnit, &local);
  // A time that cannot be read counts as expired, so polling ends; a mere warning does not.
  return failed(local) || elapsed >= _timeout;
}

uint64_t tTimebaseTimer::getRemaining(int32_t unit, tStatus2* status) const {
  uint64_t elapsed = getElapsed(unit, status);
  if (failed(status)) return 0;
  uint64_t timeout = getTimeoutIn(unit);
  // Past the timeout the unsigned subtraction would wrap, so 0 is returned.
  return elapsed >= timeout ? 0 : timeout - elapsed;
}
