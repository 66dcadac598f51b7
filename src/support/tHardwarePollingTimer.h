// The bound of a hardware poll: a local object of the polling routine over
// the efficient timebase. Typical use:
//
//   tHardwarePollingTimer timer(1, kTimerSeconds, &status);  // kErrHardwareTimeout on timeout
//   timer.waitUntil([&] { return (readStatusRegister(status) & 1) != 0; });
//   // leaving the scope ends the wait and raises the code if it timed out
//
// A routine with a loop of its own tests the condition, then hasExpired()
// (and its status), then yields (tThreadUtility::yield), and calls
// conditionMet() when it leaves because the condition held.
//
// The timeout code is raised only when the time ran out (or could not be
// read) while the condition was still unmet: a condition that came at the
// last test is a success, however late the wait ends. The code goes into the
// stored status by the merge rule, under kTimeoutSource and kTimeoutLine.
#pragma once

#include <cstdint>

#include "support/statusCodes.h"
#include "support/tEfficientTimer.h"

class tStatus2;

class tHardwarePollingTimer {
 public:
  static constexpr int32_t kDefaultTimeoutCode = kErrHardwareTimeout;
  // Where a timeout is reported: the polling routines' callers and the
  // records they keep compare against this pair.
  static constexpr const char* kTimeoutSource = "tHardwarePollingTimer";
  static constexpr uint32_t kTimeoutLine = 62;

  // Starts now; the timeout is tTimebaseTimer::paddedTimeout of the duration,
  // or 0 when the status already holds an error. The status (may be null) is
  // also where the timeout code goes; code 0 reports nothing.
  tHardwarePollingTimer(uint64_t duration, int32_t unit, tStatus2* status,
                        int32_t timeoutCode = kDefaultTimeoutCode);
  // Ends the wait when the caller has not.
  ~tHardwarePollingTimer();
  tHardwarePollingTimer(const tHardwarePollingTimer&) = delete;
  tHardwarePollingTimer& operator=(const tHardwarePollingTimer&) = delete;

  void setStatus(tStatus2* status) { _status = status; }
  void setTimeoutCode(int32_t code) { _timeoutCode = code; }

  bool hasExpired() const { return _timer.hasExpired(); }
  uint64_t getElapsed(int32_t unit, tStatus2* status) const { return _timer.getElapsed(unit, status); }
  // In the efficient timebase's resolution unit.
  uint64_t getTimeout() const { return _timer.getTimeout(); }
  int32_t getTimeoutUnit() const { return _timer.getTimeoutUnit(); }
  // False when constructed with a status that held an error.
  bool isValid() const { return _valid != 0; }

  // The awaited condition held: the end of the wait raises nothing.
  void conditionMet() { _conditionMet = true; }

  // The standard bounded poll: test the condition, then the time and the
  // stored status, then yield, until one of them ends it. True when the
  // condition held (and so noted).
  template <class tCondition>
  bool waitUntil(tCondition&& condition) {
    for (;;) {
      if (condition()) {
        conditionMet();
        return true;
      }
      if (hasExpired() || statusHoldsError()) return false;
      tThreadUtility::yield();
    }
  }

  // Runs once: true when the wait timed out (the code, if any, was then
  // raised into the stored status).
  bool endWait();

 private:
  bool statusHoldsError() const;

  tEfficientTimer _timer;
  uint32_t _valid;
  tStatus2* _status;
  int32_t _timeoutCode;
  bool _conditionMet = false;
  bool _ended = false;
  bool _timedOut = false;
};
