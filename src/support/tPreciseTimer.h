// Timeout timer over the platform's precise timebase, with a wait that spins
// and one that sleeps: the settling delays of the AI front ends, the arm
// delay of a timing controller, a software timeout. Owners embed it by value
// and restart it by reset, setTimeout and start.
//
// Status pointers may be null. Codes (source "tPreciseTimer"): those of
// tTimebaseTimer (kErrAlreadyRunning for start or setTimeout while running,
// kWarnCounterWentBackwards for a counter that went backwards), and from the
// waits kErrTimerNotStarted for a timer never started and
// kErrAlreadyRunning when the waster may not wait at the caller's IRQL.
#pragma once

#include <cstdint>

#include "hob/time.h"
#include "support/tTimebaseTimer.h"

class tStatus2;

class tPreciseTimer : public tTimebaseTimer {
 public:
  static constexpr const char* kSource = "tPreciseTimer";

  tPreciseTimer();

  // setTimeout has been called since construction.
  bool isTimeoutSet() const { return _timeoutSet != 0; }
  void setTimeout(uint64_t duration, int32_t unit, tStatus2* status);

  // Until the timeout has passed: busy-waiting (any IRQL), or giving the
  // processor up between checks (PASSIVE or APC level only). True once the
  // timeout has passed, also when the elapsed time could not be read; false
  // when the wait could not run or the status came to hold an error.
  bool waitSpinning(tStatus2* status);
  bool waitSleeping(tStatus2* status);

  // Elapsed at or past the timeout; true when the status holds an error.
  bool hasExpired(tStatus2* status) const;
  using tTimebaseTimer::hasExpired;

 private:
  bool waitWith(const iTimerTimeWaster& waster, tStatus2* status);

  uint32_t _timeoutSet = 0;
};
