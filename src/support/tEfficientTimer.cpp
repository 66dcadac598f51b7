/*
 * Adapts the timebase timer to plain milliseconds with a 32-bit remaining time.
 */
#include "support/tEfficientTimer.h"

tEfficientTimer::tEfficientTimer() : tTimebaseTimer(tTimerTimebaseEfficient::instance(), "tEfficientTimer") {}

void tEfficientTimer::initializeAndStart(uint64_t timeoutMilliseconds) {
  reset();
  setTimeoutExact(timeoutMilliseconds, kTimerMilliseconds);
  start(nullptr);
}

uint32_t tEfficientTimer::getRemaining() const {
  uint64_t remaining = getRemaining(kTimerMilliseconds, nullptr);
  // Without the clamp, 0x100000000 would be cut to 0 and read as expired.
  return remaining > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(remaining);
}
