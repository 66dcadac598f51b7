/*
 * Checks unit conversion, the polling timer and the efficient timer, mostly under a virtual clock.
 * While a tVirtualClockScope lives, time moves through the test's own calls and through yields,
 * sleeps and spins, so limits of a second are exact and cost no real time. A polling timer merges
 * its timeout code into the caller's status at the latest when it is destroyed, which is why the
 * tests put it in an inner block and read the status afterwards. Several expected limits are 100
 * ns longer than asked for, one count of the timebase.
 */
#include <gtest/gtest.h>

#include "harness/clock.h"
#include "hob/time.h"
#include "status/tStatus2.h"
#include "support/status.h"
#include "support/tEfficientTimer.h"
#include "support/tHardwarePollingTimer.h"

namespace {

using nPlatformHarness::tClock;
using nPlatformHarness::tVirtualClockScope;

constexpr uint64_t kMs = 1'000'000;
constexpr uint64_t kS = 1'000'000'000;

TEST(TimeUnits, ConversionTable) {
  // Units 2, 3 and 4 are microseconds, milliseconds and seconds.
  EXPECT_EQ(tTimerUtility::conversionTable[kTimerMicroseconds][kTimerMilliseconds], 1000u);
  EXPECT_EQ(tTimerUtility::conversionTable[kTimerSeconds][kTimerMilliseconds], 1000u);
  EXPECT_EQ(tTimerUtility::conversionTable[kTimerNanoseconds][kTimerSeconds], 1'000'000'000u);
  EXPECT_EQ(tTimerUtility::conversionTable[kTimerSeconds][kTimerMinutes], 60u);
  EXPECT_EQ(tTimerUtility::conversionTable[kTimerHours][kTimerPicoseconds], 3'600'000'000'000'000u);
  // Each entry is the factor between two units, whichever is finer. The table is therefore
  // symmetric with 1 on the diagonal, and convert has to choose between multiplying and dividing.
  for (int a = 0; a < kTimerTimeUnitCount; ++a) {
    EXPECT_EQ(tTimerUtility::conversionTable[a][a], 1u);
    for (int b = 0; b < kTimerTimeUnitCount; ++b)
      EXPECT_EQ(tTimerUtility::conversionTable[a][b], tTimerUtility::conversionTable[b][a]);
  }

  struct tCase {
    uint64_t value;
    int32_t from, to;
    uint64_t expected;
  };
  // A result too large for 64 bits stops at UINT64_MAX. A unit outside the table, such as -1 or 7,
  // gives 0.
  const tCase cases[] = {
      {1, kTimerSeconds, kTimerMilliseconds, 1000},   // finer: multiplied
      {1999, kTimerMilliseconds, kTimerSeconds, 1},   // coarser: divided, rounding down
      {7, kTimerMinutes, kTimerMinutes, 7},
      {UINT64_MAX / 2, kTimerHours, kTimerPicoseconds, UINT64_MAX},  // held, not wrapped
      {5, -1, kTimerSeconds, 0},
      {5, kTimerSeconds, 7, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " from " << c.from << " to " << c.to);
    EXPECT_EQ(tTimerUtility::convert(c.value, c.from, c.to), c.expected);
  }
}

TEST(TimeUnits, YieldAndSleepMoveTheVirtualClock) {
  tVirtualClockScope virtualClock;
  uint64_t start = tClock::nowNanoseconds();
  tThreadUtility::yield();
  EXPECT_EQ(tClock::nowNanoseconds() - start, tClock::yieldStep());
  tClock::setYieldStep(250);
  tThreadUtility::yield();
  // The first yield took the default step of 1000 ns and the second the 250 set here.
  EXPECT_EQ(tClock::nowNanoseconds() - start, 1250u);
  tThreadUtility::sleep(3);
  EXPECT_EQ(tClock::nowNanoseconds() - start, 1250u + 3 * kMs);
  tThreadUtility::sleep(2, kTimerSeconds);
  EXPECT_EQ(tClock::nowNanoseconds() - start, 1250u + 3 * kMs + 2 * kS);
  tTimerTimeWasterSpin::instance().wait(40);
  EXPECT_EQ(tClock::nowNanoseconds() - start, 1290u + 3 * kMs + 2 * kS);

  // The efficient counter is the clock in whole counts of 100 ns; the precise one is the clock
  // itself.
  EXPECT_EQ(tTimerTimebaseEfficient::instance().getCounter(), tClock::nowNanoseconds() / 100);
  EXPECT_EQ(tTimerTimebasePrecise::instance().getCounter(), tClock::nowNanoseconds());
}

// The efficient timebase counts 100 ns in nanoseconds: a duration is padded
// by one count, by two when it came in a finer unit and lands on a count.
TEST(PollingTimer, TimeoutConversion) {
  struct tCase {
    uint64_t duration;
    int32_t unit;
    uint64_t timeout;  // ns
  };
  // 250 ns becomes 350. 200'000 ps is 200 ns, which lies on a count and came from a finer unit, so
  // it becomes 400; 0 ps also lies on a count and becomes 200. UINT64_MAX ns has no room for the
  // extra 100 and stays as it is.
  const tCase cases[] = {
      {1, kTimerSeconds, 1 * kS + 100},
      {20, kTimerSeconds, 20 * kS + 100},
      {100, kTimerMilliseconds, 100 * kMs + 100},
      {250, kTimerNanoseconds, 350},
      {250'000, kTimerPicoseconds, 350},   // finer, 250 ns: not on a count
      {200'000, kTimerPicoseconds, 400},   // finer, 200 ns: on a count, padded twice
      {0, kTimerPicoseconds, 200},
      {UINT64_MAX, kTimerNanoseconds, UINT64_MAX},  // sum overflowed: the converted duration
      {UINT64_MAX, kTimerHours, UINT64_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.duration << " in unit " << c.unit);
    tStatus2 status;
    tHardwarePollingTimer timer(c.duration, c.unit, &status);
    EXPECT_EQ(timer.getTimeout(), c.timeout);
    EXPECT_EQ(timer.getTimeoutUnit(), kTimerNanoseconds);
    EXPECT_TRUE(timer.isValid());
    // The condition is never marked as met here. With a timeout code of 0 the status stays at 0
    // however the timer ends.
    timer.setTimeoutCode(0);
  }
}

struct tPollOutcome {
  bool met;
  bool timedOut;
  int32_t code;
  // How often the condition was evaluated, which shows the number of yields between the tests.
  uint64_t tests;
};

// Polls a condition that turns true after `trueAfterNs` of virtual time, with
// a 1 s limit and a 1 ms yield step.
tPollOutcome poll(uint64_t trueAfterNs, int32_t held = 0, int32_t timeoutCode = -50152) {
  tVirtualClockScope virtualClock;
  tClock::setYieldStep(kMs);
  tStatus2 status;
  // The status has to be filled before the timer is built, because the timer looks at it on
  // construction: a held error gives a zero timeout.
  if (held != 0) status._allocateImplementationObject(held, "x", "y", 1, nullptr);
  uint64_t start = tClock::nowNanoseconds();
  tPollOutcome outcome{};
  {
    tHardwarePollingTimer timer(1, kTimerSeconds, &status, timeoutCode);
    outcome.met = timer.waitUntil([&] {
      ++outcome.tests;
      return tClock::nowNanoseconds() - start >= trueAfterNs;
    });
    // endWait tells whether the time ran out before the condition was met.
    outcome.timedOut = timer.endWait();
  }
  outcome.code = status.getCode();
  // No caller passes -50152 as the held code, so here it can only come from the timer, and its
  // origin must be the timer's own.
  if (outcome.code == -50152) {
    EXPECT_STREQ(status.getImplementation()->getFile(), "tHardwarePollingTimer");
    EXPECT_EQ(status.getImplementation()->getLine(), 62u);
    EXPECT_STREQ(status.getImplementation()->getComponent(), "vqtesslk");
  }
  return outcome;
}

TEST(PollingTimer, TimeoutUnderTheVirtualClock) {
  // In time: no code.
  tPollOutcome early = poll(5 * kMs);
  EXPECT_TRUE(early.met);
  EXPECT_FALSE(early.timedOut);
  EXPECT_EQ(early.code, 0);
  // The condition is tested at 0, 1, 2, 3, 4 and 5 ms, with one yield between tests.
  EXPECT_EQ(early.tests, 6u);

  // Never: the limit (1 s + 100 ns) is passed after 1001 yields of 1 ms.
  tPollOutcome never = poll(UINT64_MAX);
  EXPECT_FALSE(never.met);
  EXPECT_TRUE(never.timedOut);
  EXPECT_EQ(never.code, -50152);
  // After 1000 yields exactly 1 s has passed, still below 1 s + 100 ns. Yield 1001 passes the
  // limit, and the test before the first yield makes 1002.
  EXPECT_EQ(never.tests, 1002u);

  // The condition comes at the very test at which the time is up: that is a
  // success, not a timeout.
  tPollOutcome lastTest = poll(1001 * kMs);
  EXPECT_TRUE(lastTest.met);
  EXPECT_FALSE(lastTest.timedOut);
  EXPECT_EQ(lastTest.code, 0);
  EXPECT_EQ(lastTest.tests, 1002u);
}

TEST(PollingTimer, TimeoutCodeFollowsTheMergeRule) {
  struct tCase {
    int32_t held;
    int32_t timeoutCode;
    int32_t expected;
  };
  // A positive timeout code is only a warning: 209800 fills a clear status but does not replace
  // 50202. A held -50400 outlasts the timeout error, and a code of 0 reports nothing.
  const tCase cases[] = {
      {0, -50152, -50152},  {50202, -50152, -50152}, {-50400, -50152, -50400},
      {50202, 209800, 50202}, {0, 209800, 209800},     {0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.held << " <- " << c.timeoutCode);
    EXPECT_EQ(poll(UINT64_MAX, c.held, c.timeoutCode).code, c.expected);
  }
}

// A routine with a loop of its own says when its condition held.
TEST(PollingTimer, OwnLoopMarksTheConditionMet) {
  tVirtualClockScope virtualClock;
  tStatus2 status;
  {
    tHardwarePollingTimer timer(1, kTimerMilliseconds, &status);
    bool ready = false;
    while (!ready) {
      tClock::advance(2 * kMs);  // the check itself takes longer than the limit
      ready = true;
      // Without this call the timer would report a timeout on destruction, since 2 ms are past its
      // 1 ms limit; the next block shows that.
      if (ready) timer.conditionMet();
    }
  }
  EXPECT_EQ(status.getCode(), 0);

  {
    tHardwarePollingTimer timer(1, kTimerMilliseconds, &status);
    tClock::advance(2 * kMs);
  }
  EXPECT_EQ(status.getCode(), -50152);
}

TEST(PollingTimer, ErrorStatusGivesZeroTimeoutAndNoCode) {
  tVirtualClockScope virtualClock;
  // An error on entry ends the wait at once: the timeout is 0 and endWait says the time is up, but
  // the status keeps its first error.
  tStatus2 status(-50400);
  tHardwarePollingTimer timer(1, kTimerSeconds, &status);
  EXPECT_EQ(timer.getTimeout(), 0u);
  EXPECT_FALSE(timer.isValid());
  EXPECT_TRUE(timer.hasExpired());
  EXPECT_TRUE(timer.endWait());
  EXPECT_EQ(status.getCode(), -50400);
}

TEST(EfficientTimer, StartWhileRunningAndSetTimeout) {
  tVirtualClockScope virtualClock;
  tEfficientTimer timer;
  tStatus2 status;
  timer.setTimeout(1, kTimerMilliseconds, &status);
  EXPECT_EQ(timer.getTimeout(), kMs + 100);
  timer.start(&status);
  EXPECT_TRUE(timer.isRunning());
  EXPECT_EQ(status.getCode(), 0);
  // A second start is refused with -50006, and so is a new limit while the timer runs; the old
  // limit stays.
  timer.start(&status);
  EXPECT_EQ(status.getCode(), -50006);
  EXPECT_STREQ(status.getImplementation()->getFile(), "tEfficientTimer");
  // Both refusals give the same code, so the first must be cleared to see the second.
  status.clear();
  timer.setTimeout(5, kTimerMilliseconds, &status);
  EXPECT_EQ(status.getCode(), -50006);
  EXPECT_EQ(timer.getTimeout(), kMs + 100);
  status.clear();
  // A null status must be accepted even when the call fails.
  timer.setTimeout(5, 9, nullptr);
  // Stops the run, so the next refusal is about unit 9 and not about a running timer.
  timer.reset();
  timer.setTimeout(5, 9, &status);
  EXPECT_EQ(status.getCode(), -50003);
}

TEST(EfficientTimer, ElapsedRemainingAndExpiry) {
  tVirtualClockScope virtualClock;
  tEfficientTimer timer;
  EXPECT_EQ(timer.getElapsed(kTimerNanoseconds, nullptr), 0u);
  timer.initializeAndStart(10);
  // initializeAndStart keeps the limit as given, in milliseconds, without the padding setTimeout
  // adds.
  EXPECT_EQ(timer.getTimeout(), 10u);
  EXPECT_EQ(timer.getTimeoutUnit(), kTimerMilliseconds);
  EXPECT_EQ(timer.getRemaining(), 10u);
  tClock::advance(3 * kMs + 450);
  // 450 ns are four whole counts, so 50 ns drop out.
  EXPECT_EQ(timer.getElapsed(kTimerNanoseconds, nullptr), 3 * kMs + 400);  // 100 ns counts
  EXPECT_EQ(timer.getElapsed(kTimerMicroseconds, nullptr), 3000u);
  // Slightly less than 7 ms are left, but the elapsed time is rounded down before it is
  // subtracted: 10 - 3 = 7.
  EXPECT_EQ(timer.getRemaining(), 7u);
  EXPECT_EQ(timer.getRemaining(kTimerMicroseconds, nullptr), 7'000u);
  EXPECT_FALSE(timer.hasExpired());
  tClock::advance(7 * kMs);
  EXPECT_TRUE(timer.hasExpired());
  EXPECT_EQ(timer.getRemaining(), 0u);

  // A second initialise-and-start begins a fresh run.
  timer.initializeAndStart(2);
  EXPECT_EQ(timer.getRemaining(), 2u);

  // Stopping carries the time over; a fresh start adds to it.
  tClock::advance(1 * kMs);
  timer.stop(nullptr);
  // Time that passes while the timer is stopped does not count.
  tClock::advance(50 * kMs);
  EXPECT_EQ(timer.getElapsed(kTimerMilliseconds, nullptr), 1u);
  timer.start(nullptr);
  tClock::advance(1 * kMs);
  EXPECT_EQ(timer.getElapsed(kTimerMilliseconds, nullptr), 2u);

  // With an error on entry nothing is measured: the result is 0 although 2 ms have run.
  tStatus2 bad(-1);
  EXPECT_EQ(timer.getElapsed(kTimerNanoseconds, &bad), 0u);
  tStatus2 status;
  EXPECT_EQ(timer.getElapsed(12, &status), 0u);
  EXPECT_EQ(status.getCode(), -50003);
}

TEST(EfficientTimer, CounterGoingBackwardsWarnsAClearStatusOnly) {
  tVirtualClockScope virtualClock;
  // The start must lie well above 0 so that the clock can be set back behind it.
  tClock::set(10 * kS);
  tEfficientTimer timer;
  timer.initializeAndStart(100);
  tClock::set(5 * kS);

  tStatus2 clean;
  // A counter below its start gives 0 instead of a huge wrapped difference, and a clear status
  // gets the warning 50202.
  EXPECT_EQ(timer.getElapsed(kTimerMilliseconds, &clean), 0u);
  EXPECT_EQ(clean.getCode(), 50202);
  EXPECT_STREQ(clean.getImplementation()->getFile(), "tEfficientTimer");

  tStatus2 warned(50150);
  timer.getElapsed(kTimerMilliseconds, &warned);
  // The held warning stays, as a warning replaces only 0.
  EXPECT_EQ(warned.getCode(), 50150);

  EXPECT_EQ(timer.getElapsed(kTimerMilliseconds, nullptr), 0u);
  EXPECT_FALSE(timer.hasExpired());
  // The start point survived the jump back: exactly 100 ms after it the timer has expired, so
  // reaching the limit is enough.
  tClock::set(10 * kS + 100 * kMs);
  EXPECT_TRUE(timer.hasExpired());
}

}  // namespace
