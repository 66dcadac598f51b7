// The conversion wait of the board-logic temperature sensors: starting the
// conversion is the caller's; this polls the done bit until it is set or
// the limit (on the efficient timebase, padded as a polling timer pads it)
// has passed. Nothing but the timebase is read between polls. True when
// the conversion was seen done; false with the timeout code raised when
// the time ran out, false alone when the status turned to an error.
#pragma once

#include <cstdint>

#include "hob/time.h"
#include "status/tStatus2.h"
#include "support/status.h"
#include "support/tEfficientTimer.h"

namespace nConversionWait {

template <class tDone>
bool waitForConversion(uint32_t limitMilliseconds, tStatus2& status, const char* source, uint32_t line,
                       tDone&& done) {
  tEfficientTimer limit;
  limit.setTimeout(limitMilliseconds, kTimerMilliseconds, &status);
  limit.start(&status);
  for (;;) {
    if (failed(status)) return false;
    if (done()) return !failed(status);
    // A clock that cannot be read counts as time that ran out.
    tStatus2 read;
    const uint64_t elapsed = limit.getElapsed(limit.getTimeoutUnit(), &read);
    if (failed(read) || elapsed >= limit.getTimeout()) {
      setStatus(status, kErrHardwareTimeout, source, line);
      return false;
    }
  }
}

}  // namespace nConversionWait
