#include "stream/streamTime.h"

#include "harness/clock.h"

tAbsTime128 tHOBSysInfo::getTime() {
  const uint64_t now = nPlatformHarness::tClock::nowNanoseconds();
  constexpr uint64_t kNanosPerSecond = 1'000'000'000;
  tAbsTime128 t;
  t.seconds = static_cast<int64_t>(now / kNanosPerSecond);
  // rest * 2^64 / 1e9 as two 32-bit steps of long division; rest is below
  // 2^30, so neither shift overflows.
  const uint64_t rest = now % kNanosPerSecond;
  const uint64_t high = (rest << 32) / kNanosPerSecond;
  const uint64_t carry = (rest << 32) % kNanosPerSecond;
  const uint64_t low = (carry << 32) / kNanosPerSecond;
  t.fraction = (high << 32) | low;
  return t;
}
