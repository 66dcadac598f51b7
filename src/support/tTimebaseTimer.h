// A timeout timer over one of the platform's timebases: a start count, time
// carried over from earlier runs, and a timeout with its unit. The efficient
// timer and the polling timer are this over the efficient timebase; a timer
// over the precise timebase is this over that one.
//
// Status pointers may be null. Codes raised (source: the name given at
// construction, with this file's fixed lines): kErrAlreadyRunning start or
// setTimeout while running, kErrIndexOutOfRange a time unit outside the
// platform's table, kWarnCounterWentBackwards a counter that went backwards
// (a warning, so it lands only in a status that holds success).
#pragma once

#include <cstdint>

#include "hob/time.h"

class tStatus2;

class tTimebaseTimer {
 public:
  tTimebaseTimer(const iTimerTimebase& timebase, const char* sourceFile);

  // The duration in the timebase's resolution unit, plus one resolution
  // value, plus a second one when the duration was given in a finer unit and
  // converted to an exact multiple of the resolution value (the count at
  // start may sit anywhere within its tick); never less than the converted
  // duration when the sum overflows. 0 for a unit outside the table.
  static uint64_t paddedTimeout(uint64_t duration, int32_t unit, const iTimerTimebase& timebase);

  // Start count, carried-over time and running flag back to 0; the timeout
  // stays.
  void reset();
  // Timeout := paddedTimeout, in the resolution unit. Nothing on an error
  // status; kErrAlreadyRunning while running.
  void setTimeout(uint64_t duration, int32_t unit, tStatus2* status);
  // Timeout := the duration as given, kept in its own unit (no padding).
  void setTimeoutExact(uint64_t duration, int32_t unit);
  // Starts at the current count. Nothing on an error status;
  // kErrAlreadyRunning while running.
  void start(tStatus2* status);
  // Carries the time of the current run over and stops; nothing when not
  // running.
  void stop(tStatus2* status);

  // The current count (counter times resolution value) in the unit.
  uint64_t getCount(int32_t unit, tStatus2* status) const;
  // Carried-over time plus, while running, the time since start, in the
  // unit; 0 at once when the status holds an error.
  uint64_t getElapsed(int32_t unit, tStatus2* status) const;
  // Elapsed (in the timeout's unit) at or past the timeout; also true when
  // the elapsed time cannot be read.
  bool hasExpired() const;
  // The timeout minus the elapsed time, both in the unit; 0 once expired.
  uint64_t getRemaining(int32_t unit, tStatus2* status) const;

  bool isRunning() const { return _started != 0; }
  uint64_t getTimeout() const { return _timeout; }
  int32_t getTimeoutUnit() const { return _timeoutUnit; }
  // The timeout converted to the unit (finer: multiplied, coarser: divided).
  uint64_t getTimeoutIn(int32_t unit) const { return tTimerUtility::convert(_timeout, _timeoutUnit, unit); }
  const iTimerTimebase& timebase() const { return *_timebase; }

 private:
  uint64_t countNow() const;
  // Elapsed in the resolution unit. A counter that went backwards adds
  // nothing for the current run and tells a status that holds success.
  uint64_t elapsedCounts(tStatus2* status) const;

  const iTimerTimebase* _timebase;
  const char* _source;
  uint64_t _startCount = 0;
  uint64_t _accumulated = 0;
  uint32_t _started = 0;
  uint64_t _timeout = 0;
  int32_t _timeoutUnit;
};
