// The precise timer on the virtual clock: its timeout, its two waits and
// the codes they raise.
#include <gtest/gtest.h>

#include <string>

#include "harness/clock.h"
#include "hob/time.h"
#include "kernel/spinlock.h"
#include "src/primitives/qtm3/ai/aiFrontTestSupport.h"
#include "status/tStatus2.h"
#include "support/status.h"
#include "support/tHardwarePollingTimer.h"
#include "support/tPreciseTimer.h"

namespace {

using nAIFrontTest::fail;
using nAIFrontTest::whereOf;
using nPlatformHarness::tClock;
using nPlatformHarness::tVirtualClockScope;

// The precise timebase counts nanoseconds: a duration is padded by one
// count, by two when it came in a finer unit and lands on a count.
TEST(PreciseTimer, Timeouts) {
  struct tCase {
    uint64_t duration;
    int32_t unit;
    uint64_t timeout;  // ns
  };
  const tCase cases[] = {
      {0, kTimerNanoseconds, 1},      // still one tick
      {0, kTimerPicoseconds, 2},
      {5000, kTimerNanoseconds, 5001},
      // From a finer unit: with a resolution of 1 ns every converted value
      // lies on a count, so it is padded twice (2.5 ns is 2 ns converted).
      {2500, kTimerPicoseconds, 4},
      {3000, kTimerPicoseconds, 5},
      {20000, kTimerMicroseconds, 20'000'001},
      {1, kTimerSeconds, 1'000'000'001},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.duration << " in unit " << c.unit);
    tPreciseTimer timer;
    EXPECT_FALSE(timer.isTimeoutSet());
    tStatus2 status;
    timer.setTimeout(c.duration, c.unit, &status);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_TRUE(timer.isTimeoutSet());
    EXPECT_EQ(timer.getTimeout(), c.timeout);
    EXPECT_EQ(timer.getTimeoutUnit(), kTimerNanoseconds);
  }
}

TEST(PreciseTimer, StartingTwiceAndSettingTheTimeoutWhileRunning) {
  tVirtualClockScope virtualClock;
  tPreciseTimer timer;
  tStatus2 status;
  timer.setTimeout(100, kTimerNanoseconds, &status);
  timer.start(&status);
  ASSERT_EQ(status.getCode(), 0);

  tStatus2 again;
  timer.start(&again);
  EXPECT_EQ(again.getCode(), -50006);
  EXPECT_EQ(whereOf(again), "tPreciseTimer:63");

  tStatus2 reset;
  timer.setTimeout(7, kTimerSeconds, &reset);
  EXPECT_EQ(reset.getCode(), -50006);
  EXPECT_EQ(whereOf(reset), "tPreciseTimer:41");
  EXPECT_EQ(timer.getTimeout(), 101u) << "the timeout stays";

  // An error already held stays.
  tStatus2 held;
  fail(held);
  timer.start(&held);
  EXPECT_EQ(held.getCode(), -50400);

  // Null statuses take nothing.
  timer.start(nullptr);
  timer.setTimeout(1, kTimerSeconds, nullptr);
  EXPECT_EQ(timer.getTimeout(), 101u);
}

TEST(PreciseTimer, WaitingOnATimerNeverStarted) {
  tVirtualClockScope virtualClock;
  tPreciseTimer timer;
  tStatus2 status;
  timer.setTimeout(10, kTimerNanoseconds, &status);
  const uint64_t start = tClock::nowNanoseconds();
  EXPECT_FALSE(timer.waitSpinning(&status));
  EXPECT_EQ(status.getCode(), -50104);
  EXPECT_EQ(whereOf(status), "tPreciseTimer:61");
  tStatus2 sleeping;
  EXPECT_FALSE(timer.waitSleeping(&sleeping));
  EXPECT_EQ(sleeping.getCode(), -50104);
  EXPECT_EQ(tClock::nowNanoseconds(), start);
}

TEST(PreciseTimer, WaitsEndWhenTheTimeoutHasPassed) {
  tVirtualClockScope virtualClock;
  struct tCase {
    const char* name;
    bool sleeping;
    uint64_t timeoutNs;
    uint64_t alreadyPassed;
    uint64_t waited;  // virtual time the wait took
  };
  const tCase cases[] = {
      {"spinning, all of it", false, 5000, 0, 5001},
      {"spinning, the rest", false, 5000, 3000, 2001},
      {"spinning, already past", false, 5000, 9000, 0},
      {"sleeping in whole microseconds", true, 5000, 0, 6000},
      // A remainder below one microsecond still sleeps one.
      {"sleeping, less than a microsecond left", true, 5000, 4500, 1000},
      {"sleeping, already past", true, 5000, 5001, 0},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tPreciseTimer timer;
    tStatus2 status;
    timer.setTimeout(c.timeoutNs, kTimerNanoseconds, &status);
    timer.start(&status);
    tClock::advance(c.alreadyPassed);
    const uint64_t start = tClock::nowNanoseconds();
    EXPECT_TRUE(c.sleeping ? timer.waitSleeping(&status) : timer.waitSpinning(&status));
    EXPECT_EQ(tClock::nowNanoseconds() - start, c.waited);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_TRUE(timer.hasExpired(&status));
  }
}

// The sleeping wait cannot wait above APC level: kErrAlreadyRunning and nothing waited;
// the spinning one can.
TEST(PreciseTimer, SleepingNotAtDispatchLevel) {
  tVirtualClockScope virtualClock;
  tPreciseTimer timer;
  tStatus2 status;
  timer.setTimeout(1, kTimerMicroseconds, &status);
  timer.start(&status);
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  const uint64_t start = tClock::nowNanoseconds();
  tStatus2 sleeping;
  EXPECT_FALSE(timer.waitSleeping(&sleeping));
  EXPECT_EQ(tClock::nowNanoseconds(), start);
  tStatus2 spinning;
  EXPECT_TRUE(timer.waitSpinning(&spinning));
  KeLowerIrql(old);
  EXPECT_EQ(sleeping.getCode(), -50006);
  EXPECT_EQ(whereOf(sleeping), "tPreciseTimer:74");
  EXPECT_EQ(spinning.getCode(), 0);
}

// A counter that ran backwards adds nothing and warns a clean status only.
TEST(PreciseTimer, ACounterThatRanBackwards) {
  tVirtualClockScope virtualClock;
  tClock::set(1'000'000);
  tPreciseTimer timer;
  tStatus2 status;
  timer.setTimeout(10, kTimerMicroseconds, &status);
  timer.start(&status);
  tClock::advance(400);
  EXPECT_EQ(timer.getElapsed(kTimerNanoseconds, &status), 400u);
  tClock::set(999'000);

  tStatus2 clean;
  EXPECT_EQ(timer.getElapsed(kTimerNanoseconds, &clean), 0u);
  EXPECT_EQ(clean.getCode(), 50202);
  EXPECT_EQ(whereOf(clean), "tPreciseTimer:118");

  tStatus2 warned;
  warned.setCode(50002, "vqtesslk", "earlier", 1);
  timer.getElapsed(kTimerNanoseconds, &warned);
  EXPECT_EQ(warned.getCode(), 50002) << "a warning only replaces success";

  // The wait reads the elapsed time the same way: the warning reaches its
  // status, and the wait still ends once the counter has come past the
  // timeout again.
  tStatus2 wait;
  EXPECT_TRUE(timer.waitSpinning(&wait));
  EXPECT_EQ(wait.getCode(), 50202);
  EXPECT_GE(tClock::nowNanoseconds(), 1'000'000u + 10'001);
}

TEST(PreciseTimer, NothingOnAFailedStatus) {
  tVirtualClockScope virtualClock;
  tPreciseTimer timer;
  tStatus2 held;
  fail(held);
  timer.setTimeout(5, kTimerSeconds, &held);
  EXPECT_FALSE(timer.isTimeoutSet());
  timer.start(&held);
  EXPECT_FALSE(timer.isRunning());
  EXPECT_FALSE(timer.waitSpinning(&held));
  EXPECT_TRUE(timer.hasExpired(&held)) << "a status that holds an error counts as expired";
  EXPECT_EQ(held.getCode(), -50400);
  EXPECT_EQ(whereOf(held), "earlier:1");
}

// A hardware poll in the shape the front ends use it (a range latch: one
// second, a code of its own): the code comes only when the time ran out.
TEST(PollingTimer, RaisesItsCodeOnlyWhenTheTimeRanOut) {
  tVirtualClockScope virtualClock;
  tClock::setYieldStep(1'000'000);
  struct tCase {
    const char* name;
    uint64_t latchAfterNs;
    int32_t code;
  };
  const tCase cases[] = {
      {"latched at the first test", 0, 0},
      {"latched in time", 20'000'000, 0},
      {"never latched", UINT64_MAX, -200621},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tStatus2 status;
    const uint64_t start = tClock::nowNanoseconds();
    {
      tHardwarePollingTimer timer(1, kTimerSeconds, &status, kErrOutTimerStartTimeout);
      timer.waitUntil([&] { return tClock::nowNanoseconds() - start >= c.latchAfterNs; });
    }
    EXPECT_EQ(status.getCode(), c.code);
    if (c.code != 0) {
      EXPECT_EQ(whereOf(status), "tHardwarePollingTimer:62");
    }
  }
}

}  // namespace
