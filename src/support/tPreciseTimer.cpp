#include "support/tPreciseTimer.h"

#include "support/status.h"

namespace {

constexpr uint32_t kLineNotStarted = 61;
constexpr uint32_t kLineCannotWait = 74;

// The remaining time in the waster's unit, rounded up: a remainder finer
// than the waster's unit still waits one of its units, so the loop always
// moves on.
uint64_t remainingForWaster(uint64_t remaining, int32_t from, int32_t to) {
  if (to <= from) return tTimerUtility::convert(remaining, from, to);
  uint64_t factor = tTimerUtility::conversionTable[from][to];
  uint64_t whole = remaining / factor;
  return remaining % factor != 0 ? whole + 1 : whole;
}

}  // namespace

tPreciseTimer::tPreciseTimer() : tTimebaseTimer(tTimerTimebasePrecise::instance(), kSource) {}

void tPreciseTimer::setTimeout(uint64_t duration, int32_t unit, tStatus2* status) {
  if (failed(status)) return;
  tTimebaseTimer::setTimeout(duration, unit, status);
  if (!failed(status)) _timeoutSet = 1;
}

bool tPreciseTimer::waitSpinning(tStatus2* status) { return waitWith(tTimerTimeWasterSpin::instance(), status); }

bool tPreciseTimer::waitSleeping(tStatus2* status) { return waitWith(tTimerTimeWasterSleep::instance(), status); }

bool tPreciseTimer::waitWith(const iTimerTimeWaster& waster, tStatus2* status) {
  if (failed(status)) return false;
  if (!isRunning()) {
    ::setStatus(status, kErrTimerNotStarted, kSource, kLineNotStarted);
    return false;
  }
  const int32_t unit = getTimeoutUnit();
  for (;;) {
    // A clock that cannot be read counts as time that ran out; a warning
    // (the counter went backwards) lands in a clean caller's status.
    tStatus2 read;
    uint64_t elapsed = getElapsed(unit, &read);
    mergeStatus(status, read);
    if (failed(read) || elapsed >= getTimeout()) return true;
    if (!waster.canSleepNow()) {
      ::setStatus(status, kErrAlreadyRunning, kSource, kLineCannotWait);
      return false;
    }
    waster.wait(remainingForWaster(getTimeout() - elapsed, unit, waster.getResolutionUnit()));
  }
}

bool tPreciseTimer::hasExpired(tStatus2* status) const {
  if (failed(status)) return true;
  return hasExpired();
}
