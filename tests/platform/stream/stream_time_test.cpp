/*
 * Checks that virtual clock time comes out as whole seconds plus a 64-bit binary fraction, and
 * that the scheduler records accepted calls in order and refuses one call when told to.
 */
#include <gtest/gtest.h>

#include "harness/clock.h"
#include "stream/scheduler.h"

namespace {

using nPlatformHarness::tClock;
using nPlatformHarness::tVirtualClockScope;

TEST(StreamTime, PlatformTimeSplitsSecondsAndBinaryFraction) {
  tVirtualClockScope virtualClock;
  struct tCase {
    const char* name;
    uint64_t nanoseconds;
    int64_t seconds;
    uint64_t fraction;
  };
  const tCase cases[] = {
      {"origin", 0, 0, 0},
      {"half a second", 1'500'000'000, 1, 0x8000'0000'0000'0000ull},
      {"a quarter", 7'250'000'000, 7, 0x4000'0000'0000'0000ull},
      // 1 ns is 2^64 / 1e9 = 18446744073.7 fraction units, rounded down.
      {"one nanosecond", 1, 0, 18'446'744'073ull},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tClock::set(c.nanoseconds);
    // For 7'250'000'000 ns, 7 whole seconds leave 250'000'000 ns, a quarter of a second, and a
    // quarter of 2^64 is 0x4000'0000'0000'0000.
    const tAbsTime128 t = tHOBSysInfo::getTime();
    EXPECT_EQ(t.seconds, c.seconds);
    EXPECT_EQ(t.fraction, c.fraction);
  }
}

TEST(StreamTime, SchedulerRecordsInOrderAndRefusesOnceWhenToldTo) {
  tStreamScheduler scheduler;
  tStatus2 status;
  scheduler.setDueTime({5, 1}, status);
  // The refusal hits the next call alone, so {7, 0} is absent from the record and {9, 0} goes
  // through.
  scheduler.failNext(-50150);
  scheduler.setInterval({7, 0}, status);
  EXPECT_EQ(status.getCode(), -50150);
  // The first status now holds -50150, so the next call needs a clean one.
  tStatus2 fresh;
  scheduler.setInterval({9, 0}, fresh);
  EXPECT_EQ(fresh.getCode(), 0);
  using tCall = tStreamScheduler::tCall;
  const std::vector<tStreamScheduler::tEntry> expected = {{tCall::kDueTime, {5, 1}}, {tCall::kInterval, {9, 0}}};
  EXPECT_EQ(scheduler.calls(), expected);
  EXPECT_EQ(scheduler.interval(), (tAbsTime128{9, 0}));
}

}  // namespace
