// The input timing controller over the simulated AI block: the register
// image a commit leaves, the arm handshake, the symmetry of every do and
// undo, the position formulas and the first-trigger wait.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "inTimingTestSupport.h"

namespace {

using namespace nInTimingTest;
using tController = tQTM3InputTimingControllerPrimitive;

// Gives each test a fresh timing controller on a simulated register window and a virtual clock,
// then drives it and checks what it wrote, bound and returned. Settings and the controller's own
// route block go in first, commit turns them into register writes and bound interrupt callbacks,
// and arm enables those interrupts. The tests then raise interrupts and load counter values
// through the rig, and read the result back through getPosition or waitForTrigger. Errors travel
// in a status object that keeps its first failure, so a step after an expected failure needs a new
// one. The parameterized suites derive from this fixture and add only their case tables.
class Controller : public testing::Test {
 protected:
  void SetUp() override {
    // Sets how far a yield moves the virtual clock, so a polling loop reaches its timeout without
    // real waiting.
    tClock::setYieldStep(10'000'000);
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a rig that was
    // not built.
    ASSERT_EQ(buildStatus.getCode(), 0);
    // Drops the accesses made while building the rig, so the log counts only what the test causes.
    rig.aiSim.window.clearLog();
  }
  tVirtualClockScope clock;
  // Must stay declared before rig: members are initialized in declaration order, and the rig's
  // constructor takes this status.
  tStatus2 buildStatus;
  tInTimingRig rig{buildStatus};
  tController& c() { return *rig.controller; }
};

// ---------------------------------------------------------------------------
// The commit's register image

struct tWritten {
  // Relative to the AI window. In-timer registers are given as kT plus their own offset, while AI
  // block registers such as 0x2C stand alone.
  uint32_t offset;
  uint32_t width;  // 0: the soft copy of in-timer 0x04
  // Only these bits are compared, so value must have no bits outside the mask or the case can
  // never pass.
  uint32_t mask;
  uint32_t value;
};
struct tCommitCase {
  std::string name;
  // Fills the settings and writes routes straight into the controller's live route block. Routes
  // therefore need no setter call, but they must be in place before commit.
  std::function<void(tInputTimingSettingsData&, uint32_t*)> prepare;
  std::vector<tWritten> expected;
  std::vector<uint32_t> notWritten;  // offsets in the AI window
  // The status code commit must give. Any code other than 0 also makes the test require that
  // nothing stays bound.
  int32_t code = 0;
};

// The table is a function-local static, so it is built on first use, when the suite is
// instantiated, and does not depend on the order in which other globals are initialized.
const std::vector<tCommitCase>& commitCases() {
  static const std::vector<tCommitCase> cases = {
      {"DefaultsStartOnArm", [](tInputTimingSettingsData&, uint32_t*) {},
       // 0x04 bit 16 (no repeat source) and bit 17 (mode 2); 0x08 bits 17
       // and 30; the sample count 0 loads as N - 1.
       {{kT + 0x04, 4, 0x00036006u, 0x00030000u}, {kT + 0x08, 4, 0x40FE0080u, 0x40020000u},
        {kT + 0x14, 4, 0xFFFFFFFFu, 0xFFFFFFFFu}},
       {kT + 0x24, kT + 0x18}},
      {"SampleCountLoadsAsNMinusOne",
       [](tInputTimingSettingsData& s, uint32_t*) {
         s.startOnArm = 0;
         s.sampleCount = 100;
       },
       {{kT + 0x14, 4, 0xFFFFFFFFu, 99}},
       {}},
      {"SecondCountSelectsModeOne",
       [](tInputTimingSettingsData& s, uint32_t*) {
         s.startOnArm = 0;
         s.countMode = 2;
         // A second count of 5 loads as 4 in 0x18, and 0x04 must show bits 1, 2 and 13 set with
         // bit 17 clear.
         s.secondCount = 5;
       },
       {{kT + 0x04, 4, 0x00022006u, 0x00002006u}, {kT + 0x18, 4, 0xFFFFFFFFu, 4}},
       {}},
      {"FiniteWithRepeatClearsBit16",
       [](tInputTimingSettingsData& s, uint32_t*) {
         s.startOnArm = 0;
         s.countMode = 2;
         s.repeatEnable = 1;
       },
       // Bits 16 and 17 clear: the mode register then equals what the reset
       // left, so only its soft copy tells.
       {{kT + 0x04, 0, 0x00030000u, 0x00000000u}},
       {kT + 0x18}},
      {"DivideCountUsesItsLow16Bits",
       [](tInputTimingSettingsData& s, uint32_t*) {
         s.divideEnable = 1;
         // The low half of 0x70005 is 5, which loads as 5 - 1 = 4. The 7 in the upper half must
         // not reach the divider.
         s.divideCount = 0x70005;
       },
       {{kT + 0x24, 2, 0xFFFF, 4}, {kT + 0x04, 4, 0x1000, 0x1000}},
       {}},
      {"DivideCountOneWritesNoDivider",
       [](tInputTimingSettingsData& s, uint32_t*) {
         s.divideEnable = 1;
         // Dividing by 1 still sets the enable bit 0x1000 in 0x04, but the divider register 0x24
         // must see no write at all.
         s.divideCount = 1;
       },
       {{kT + 0x04, 4, 0x1000, 0x1000}},
       {kT + 0x24}},
      {"EndModeGoesTo0x08",
       [](tInputTimingSettingsData& s, uint32_t*) {
         s.startOnArm = 0;
         // The end mode sits in bits 20 and 21 of 0x08, so 2 becomes 2 << 20 = 0x00200000. The
         // value 3 would fit the field but is refused in a later case.
         s.endMode = 2;
       },
       {{kT + 0x08, 4, 0x00300000u, 0x00200000u}},
       {}},
      {"RouteSelectsReachTheAIBlock",
       [](tInputTimingSettingsData&, uint32_t* r) {
         // The full mask on 0x2C compares the whole word, here 0x0783009F, so a stray bit in a
         // field that was not asked for also fails the case.
         r[tController::kRouteTriggerA] = 3;
         r[tController::kRouteTriggerAPolarity] = 1;
         r[tController::kRouteClock1] = 5;
         r[tController::kRouteClock2] = 7;
       },
       // Trigger A in 16..21 with polarity 23, clock 2 in 24..29, the start
       // select 31 with polarity (start on arm), clock 1 in 0x30.
       {{0x2C, 4, 0xFFFFFFFFu, (7u << 24) | (1u << 23) | (3u << 16) | 0x80u | 31u},
        {0x30, 4, 0x00FF0000u, (1u << 22) | (5u << 16)}},
       {}},
      {"BoardServicesBit0", [](tInputTimingSettingsData&, uint32_t*) {}, {}, {}},
      {"BadRoute12IsRefusedAndUndone",
       [](tInputTimingSettingsData&, uint32_t* r) { r[tController::kRouteRegister08Bit27] = 2; }, {}, {},
       kErrNotAllowed},
      {"BadEndModeIsRefused",
       [](tInputTimingSettingsData& s, uint32_t*) {
         s.startOnArm = 0;
         s.endMode = 3;
       },
       {}, {}, kErrNotAllowed},
  };
  return cases;
}

class CommitImage : public Controller, public testing::WithParamInterface<tCommitCase> {};

TEST_P(CommitImage, LeavesTheRegistersTheSettingsAsk) {
  const tCommitCase& k = GetParam();
  tInputTimingSettingsData settings;
  k.prepare(settings, c().getRouteBlock());
  c().setSettings(settings);
  // Cleared again after the settings are handed over, so the write counts below belong to commit
  // alone.
  rig.aiSim.window.clearLog();
  tStatus2 status;
  c().commit(status);
  ASSERT_EQ(status.getCode(), k.code);
  for (const tWritten& w : k.expected) {
    // Width 0 checks the driver's cached register value and asks for no hardware write, for cases
    // where the cached value is the only evidence.
    if (w.width == 0) {
      EXPECT_EQ(rig.ai->inTimer.reg04.softValue() & w.mask, w.value);
      continue;
    }
    // Demands a write as well as the right value, so a register that commit never touched cannot
    // pass.
    EXPECT_GT(rig.writesAt(w.offset), 0u) << std::hex << "0x" << w.offset;
    EXPECT_EQ(rig.written(w.offset, w.width) & w.mask, w.value) << std::hex << "0x" << w.offset;
  }
  for (uint32_t offset : k.notWritten) EXPECT_EQ(rig.writesAt(offset), 0u) << std::hex << "0x" << offset;
  if (k.code == 0) {
    // BoardServicesBit0 has empty lists and depends on this check, which also runs for the other
    // successful cases.
    EXPECT_EQ(rig.brdSim.window.writtenValue(0x16, 1) & 1, 1u);
    EXPECT_TRUE(c().source9Registered());
  } else {
    EXPECT_TRUE(rig.boundSources().empty()) << "a refused commit undoes itself";
    EXPECT_FALSE(c().source9Registered());
  }
}

// gtest builds the test names from the case names, so these must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CommitImage, testing::ValuesIn(commitCases()),
                         [](const testing::TestParamInfo<tCommitCase>& info) { return info.param.name; });

// With mirroring on, commit edits the caller-visible route block itself: clock 2 takes over select
// 9 and polarity 1 from clock 1, and the bit 27 entry is forced from 1 to 0. The pointer taken
// before commit sees the change.
TEST_F(Controller, MirroredClockRouteIsKeptInTheRouteBlock) {
  uint32_t* r = c().getRouteBlock();
  r[tController::kRouteClock1] = 9;
  r[tController::kRouteClock1Polarity] = 1;
  r[tController::kRouteRegister08Bit27] = 1;
  tInputTimingSettingsData settings;
  settings.mirrorClockRoute = 1;
  c().setSettings(settings);
  tStatus2 status;
  c().commit(status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(r[tController::kRouteClock2], 9u);
  EXPECT_EQ(r[tController::kRouteClock2Polarity], 1u);
  EXPECT_EQ(r[tController::kRouteRegister08Bit27], 0u);
}

// Commits do not nest. The second one keeps the callback already installed, and a single uncommit
// removes it.
TEST_F(Controller, CommitTwiceInstallsSource9Once) {
  tStatus2 status;
  c().commit(status);
  tQTM3InterruptNotifier* n9 = rig.notifier(9);
  iQTM3InterruptCallback* first = n9->callbackA();
  c().commit(status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(n9->callbackA(), first);
  c().uncommit(status);
  EXPECT_EQ(n9->callbackA(), nullptr);
}

// ---------------------------------------------------------------------------
// Arm

struct tArmCase {
  const char* name;
  // Tells the model how late to report the timer as armed: 1 means at once, and kNever makes the
  // handshake run into its timeout.
  int32_t armAfter;
  bool lateLastRead;
  int32_t code;
};

class Arm : public Controller, public testing::WithParamInterface<tArmCase> {};

TEST_P(Arm, DecidesByBit16) {
  const tArmCase& k = GetParam();
  rig.model.setArmAfter(k.armAfter);
  // Jumps the clock far ahead during the read that reports the timer armed. Arm must accept that
  // result even though the deadline has passed by the time it looks at the clock.
  if (k.lateLastRead) rig.model.setOnArmedRead([] { tClock::advance(5'000'000'000); });
  tStatus2 status;
  c().commit(status);
  ASSERT_EQ(status.getCode(), 0);
  c().arm(status);
  EXPECT_EQ(status.getCode(), k.code);
  // Holds for the timeout case too: arm strobes once and then only polls, without strobing again.
  EXPECT_EQ(rig.model.armWrites(), 1u);
  if (k.code == 0) {
    EXPECT_TRUE(rig.model.isEnabled(9));
    EXPECT_TRUE(c().source9Enabled());
  } else {
    EXPECT_EQ(rig.model.enableMask(), 0u) << "a failed arm disarms";
    EXPECT_FALSE(c().source9Enabled());
    // More than one read shows that the failure came from polling until the timeout and not from
    // giving up after the first look.
    EXPECT_GT(rig.model.readsSinceArm(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Arm,
                         testing::Values(tArmCase{"AtOnce", 1, false, 0}, tArmCase{"AfterSomePolls", 5, false, 0},
                                         tArmCase{"OnTheLastPoll", 3, true, 0},
                                         tArmCase{"Never", nSim::tInTimerModel::kNever, false,
                                                  kErrInTimerArmTimeout}),
                         [](const testing::TestParamInfo<tArmCase>& info) { return std::string(info.param.name); });

// When the start comes from a route, arm leaves the timer alone and the strobe is held back until
// start.
TEST_F(Controller, StartFromARouteArmsAtStart) {
  tInputTimingSettingsData settings;
  settings.startOnArm = 0;
  c().setSettings(settings);
  c().getRouteBlock()[tController::kRouteStart] = 4;
  tStatus2 status;
  c().commit(status);
  c().arm(status);
  EXPECT_EQ(rig.model.armWrites(), 0u);
  c().start(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig.model.armWrites(), 1u);
}

// With neither start on arm nor a start route, arm does the handshake itself. Start then writes a
// single word holding only bit 16, and the log is cleared between the two so that arm's strobe is
// not counted.
TEST_F(Controller, SeparateStartOnlyStrobesBit16) {
  tInputTimingSettingsData settings;
  settings.startOnArm = 0;
  c().setSettings(settings);
  tStatus2 status;
  c().commit(status);
  c().arm(status);
  EXPECT_EQ(rig.model.armWrites(), 1u);
  rig.aiSim.window.clearLog();
  c().start(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig.aiSim.window.writesAt(kT + 0x00), (std::vector<uint64_t>{1u << 16}));
}

// ---------------------------------------------------------------------------
// Undo symmetry: a failure at any translator step of commit or arm leaves
// nothing bound and nothing enabled.

void observeEverything(tInTimingRig& rig, tCountingSink& sink) {
  rig.controller->setSource12Observer(&sink);
  rig.controller->setBlockSource13Observer(&sink);
  rig.controller->setSource14Observer(&sink);
  rig.controller->setBlockSource8Observer(&sink);
  rig.fifo->setObserver(&sink);
}

// Makes the translator fail at its first call, then its second, and so on, until commit gets
// through because failAt lies beyond its last call. No uncommit follows a failure, so commit
// itself must undo whatever it had done by then.
TEST_F(Controller, AFailureAtEachCommitStepLeavesNothingInstalled) {
  tCountingSink sink;
  observeEverything(rig, sink);
  tInputTimingSettingsData settings;
  settings.startOnArm = 0;
  settings.countMode = 2;
  settings.secondCount = 3;
  settings.endMode = 1;
  c().setSettings(settings);
  uint32_t step = 1;
  for (;; ++step) {
    // Restarts the call count, so failAt is a position within this one commit.
    rig.translator->calls = 0;
    rig.translator->failAt = step;
    tStatus2 status;
    c().commit(status);
    if (!failed(status)) break;
    EXPECT_EQ(status.getCode(), kErrNotAllowed) << "step " << step;
    EXPECT_TRUE(rig.boundSources().empty()) << "step " << step;
    EXPECT_FALSE(c().source9Registered()) << "step " << step;
    // The selected mode must be rolled back along with the bindings. These settings, with a second
    // count, choose mode one.
    EXPECT_FALSE(c().mode1()) << "step " << step;
  }
  EXPECT_GT(step, 5u) << "the sweep reached the translator's steps";
  EXPECT_FALSE(rig.boundSources().empty());
}

// The same sweep over arm. A failed arm must take back its enables but leaves the commit standing,
// so the loop uncommits and commits again for the next step.
TEST_F(Controller, AFailureAtEachArmStepLeavesNothingEnabled) {
  tCountingSink sink;
  observeEverything(rig, sink);
  tInputTimingSettingsData settings;
  settings.startOnArm = 0;
  settings.countMode = 2;
  settings.secondCount = 3;
  settings.endMode = 1;
  c().setSettings(settings);
  uint32_t step = 1;
  for (;; ++step) {
    tStatus2 status;
    // Switches fault injection off for the commit, so that only arm can hit the failing step.
    rig.translator->failAt = 0;
    c().commit(status);
    ASSERT_EQ(status.getCode(), 0);
    rig.translator->calls = 0;
    rig.translator->failAt = step;
    c().arm(status);
    if (!failed(status)) break;
    EXPECT_EQ(rig.model.enableMask(), 0u) << "step " << step;
    EXPECT_FALSE(c().source9Enabled()) << "step " << step;
    // The failed status would turn uncommit into a no-op, so the cleanup needs a new one.
    tStatus2 down;
    rig.translator->failAt = 0;
    c().uncommit(down);
    EXPECT_TRUE(rig.boundSources().empty());
  }
  EXPECT_GT(step, 1u);
  EXPECT_NE(rig.model.enableMask(), 0u);
  tStatus2 status;
  // failAt still holds the step that arm never reached. It is cleared so that disarm and uncommit
  // cannot run into it.
  rig.translator->failAt = 0;
  c().disarm(status);
  c().uncommit(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig.model.enableMask(), 0u);
  EXPECT_TRUE(rig.boundSources().empty());
}

// ---------------------------------------------------------------------------
// Position

TEST_F(Controller, APositionNeverMixesACountWithAnotherPeriodsRegister) {
  tStatus2 status;
  c().commit(status);
  // The count moves while 0x0C is read: the register wrapped with it.
  tQTM3InterruptNotifier* n9 = rig.notifier(9);
  int reads = 0;
  // The first read returns 0 while source 9 fires, so the period count taken before it no longer
  // matches the one after. Pairing that 0 with the new count would give 0x1FFFFFFFF, almost a full
  // period too far. The second read is stable: the inverse of 0xFFFFFFF0 is 0x0F, with 1 as the
  // high word.
  rig.aiSim.window.onRead(kT + 0x0C, [&](nSim::tSimRegisterWindow&, uint32_t, uint32_t) -> uint64_t {
    if (++reads == 1) {
      n9->notifyA();
      return 0x00000000u;
    }
    return 0xFFFFFFF0u;
  });
  uint64_t position = c().getPosition(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(position, (uint64_t{1} << 32) | 0x0000000Fu);
  // Exactly one retry: the unstable pair is dropped and the next one is accepted.
  EXPECT_EQ(reads, 2);
}

// Source 9 fires during each read, so no stable pair ever appears and the retries must be bounded.
// Zero is also a valid position, so only the status tells the caller that the read failed.
TEST_F(Controller, ACountThatNeverSettlesIsAnErrorNotAZero) {
  tStatus2 status;
  c().commit(status);
  tQTM3InterruptNotifier* n9 = rig.notifier(9);
  rig.aiSim.window.onRead(kT + 0x0C, [&](nSim::tSimRegisterWindow&, uint32_t, uint32_t) -> uint64_t {
    n9->notifyA();
    return 5;
  });
  EXPECT_EQ(c().getPosition(status), 0u);
  EXPECT_EQ(status.getCode(), kErrHardwareTimeout);
}

struct tPositionCase {
  const char* name;
  int32_t countMode;
  uint32_t sampleCount;
  uint32_t secondCount;
  uint32_t repeat;
  uint32_t fired9;
  uint32_t fired7;
  uint32_t fired11;
  // Raw value of the down-counting register. The position comes from how far it has fallen, not
  // from the value itself.
  uint32_t r0C;
  uint32_t r18;
  uint64_t expected;
};

class Position : public Controller, public testing::WithParamInterface<tPositionCase> {};

TEST_P(Position, FollowsTheFormulaOfItsMode) {
  const tPositionCase& k = GetParam();
  tInputTimingSettingsData settings;
  settings.startOnArm = 0;
  settings.countMode = k.countMode;
  settings.sampleCount = k.sampleCount;
  settings.secondCount = k.secondCount;
  settings.repeatEnable = k.repeat;
  c().setSettings(settings);
  tStatus2 status;
  c().commit(status);
  ASSERT_EQ(status.getCode(), 0);
  // Callbacks are invoked directly, without arming. This must follow commit, which installs them.
  for (uint32_t i = 0; i < k.fired9; ++i) rig.notifier(9)->notifyA();
  for (uint32_t i = 0; i < k.fired7; ++i) rig.notifier(7)->notifyA();
  for (uint32_t i = 0; i < k.fired11; ++i) rig.notifier(11)->notifyA();
  rig.model.setCount0C({k.r0C});
  rig.model.setCount18({k.r18});
  EXPECT_EQ(c().getPosition(status), k.expected);
  EXPECT_EQ(status.getCode(), 0);
}

// A count of 100 starts at 99, so a reading of 59 means 40 samples, and two finished repeats make
// it 240. Once a run without repeat is done, the reading is ignored and the result is exactly 100.
// Continuous mode joins 3 firings as the high word with the inverse of 0xFFFFFF00, 0xFF. Before
// the trigger the second count runs: 10 - 1 - 3 = 6. After it, the 40 and the 10 are added to a
// 64-bit count with source 7 as high word and 0x18, not inverted, as low word.
INSTANTIATE_TEST_SUITE_P(
    Cases, Position,
    testing::Values(tPositionCase{"Continuous", 0, 100, 0, 0, 3, 0, 0, 0xFFFFFF00u, 0, (uint64_t{3} << 32) | 0xFFu},
                    tPositionCase{"FiniteDoneIsExactlyN", 2, 100, 0, 0, 1, 0, 0, 42, 0, 100},
                    tPositionCase{"FiniteRunning", 2, 100, 0, 0, 0, 0, 0, 59, 0, 40},
                    tPositionCase{"FiniteRepeating", 2, 100, 0, 1, 2, 0, 0, 59, 0, 240},
                    tPositionCase{"PretriggerBeforeTrigger", 2, 100, 10, 0, 0, 0, 0, 3, 0, 6},
                    tPositionCase{"PretriggerAfterTrigger", 2, 100, 10, 0, 0, 1, 1, 59, 7,
                                  40 + 10 + ((uint64_t{1} << 32) | 7)}),
    [](const testing::TestParamInfo<tPositionCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The first-trigger wait

TEST_F(Controller, ATriggerWaitTimesOutQuietly) {
  tStatus2 status;
  c().commit(status);
  uint64_t position = 7;
  EXPECT_FALSE(c().waitForTrigger(10, position, status));
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(position, 7u);
}

// Returns false just as a timeout does, so the status code is what tells an error stop from a
// trigger that has not come yet.
TEST_F(Controller, ATriggerWaitAfterAnErrorStopReportsTheFIFO) {
  tStatus2 status;
  c().commit(status);
  c().setStoppedByError(1);
  uint64_t position = 0;
  EXPECT_FALSE(c().waitForTrigger(10, position, status));
  EXPECT_EQ(status.getCode(), kErrInputFIFOOverflow);
}

TEST_F(Controller, AbortEndsTheWaitWithItsCode) {
  tStatus2 status;
  c().commit(status);
  c().abort(status);
  uint64_t position = 0;
  EXPECT_FALSE(c().waitForTrigger(10, position, status));
  EXPECT_EQ(status.getCode(), kErrInputTimingAborted);
  // A new commit clears the abort.
  tStatus2 again;
  // A new status is needed here because the first one still carries the abort code and would make
  // commit do nothing.
  c().commit(again);
  rig.notifier(11)->notifyA();
  EXPECT_TRUE(c().waitForTrigger(10, position, again));
  EXPECT_EQ(again.getCode(), 0);
}

TEST_F(Controller, TheDoneEventEndsTheWaitWithThePosition) {
  tInputTimingSettingsData settings;
  settings.startOnArm = 0;
  settings.countMode = 2;
  settings.secondCount = 10;
  settings.endMode = 1;
  c().setSettings(settings);
  tStatus2 status;
  c().commit(status);
  c().arm(status);
  ASSERT_EQ(status.getCode(), 0);
  // Raised through the interrupt path and not by calling the callbacks, so the sources must have
  // been enabled by arm.
  rig.fire(1u << 7);
  rig.fire(1u << 9);
  EXPECT_EQ(c().hasSource9Fired(), 1u);
  rig.model.setCount18({0x20});
  uint64_t position = 0;
  // No time limit is given, so a done event that failed to signal would hang the test instead of
  // returning false.
  EXPECT_TRUE(c().waitForTrigger(kSyncWaitForever, position, status));
  EXPECT_EQ(status.getCode(), 0);
  // Source 7 fired once, giving the high word 1 above the 0x20 read from 0x18. The second count
  // adds 10, and the sample count was left at 0 and adds nothing.
  EXPECT_EQ(position, ((uint64_t{1} << 32) | 0x20) + 10);
}

TEST_F(Controller, CheckStatusReportsTheTimersErrorBits) {
  struct tBitCase {
    uint32_t bit;
    int32_t code;
  };
  for (tBitCase k : {tBitCase{10, kErrInputFIFOOverflow}, tBitCase{11, kErrInputTimerStatusBit11},
                     tBitCase{15, kErrInputTimerStatusBit15}}) {
    rig.model.setStatusBit(k.bit, true);
    tStatus2 status;
    c().checkStatus(status);
    EXPECT_EQ(status.getCode(), k.code) << k.bit;
    // Cleared before the next pass so that a single error bit is set at a time, which also leaves
    // the timer without errors for the final check.
    rig.model.setStatusBit(k.bit, false);
  }
  tStatus2 status;
  c().checkStatus(status);
  EXPECT_EQ(status.getCode(), 0);
}

// Callers can chain operations and test the status once at the end. This holds only if a call
// given a failed status touches no register, returns 0 or false, and leaves the first error code
// in place.
TEST_F(Controller, EveryOperationLeavesAFailedStatusAlone) {
  tStatus2 status;
  setStatus(status, kErrValueTooLarge, "test", 1);
  rig.aiSim.window.clearLog();
  uint64_t position = 0;
  c().commit(status);
  c().arm(status);
  c().start(status);
  EXPECT_EQ(c().stop(status), 0u);
  c().disarm(status);
  c().uncommit(status);
  EXPECT_EQ(c().getPosition(status), 0u);
  EXPECT_FALSE(c().waitForTrigger(10, position, status));
  c().checkStatus(status);
  EXPECT_EQ(status.getCode(), kErrValueTooLarge);
  EXPECT_EQ(rig.aiSim.window.accessCount(), 0u);
}

}  // namespace

namespace {

TEST_F(Controller, EachInterfaceAnswersItsClassToken) {
  tObject* object = static_cast<iInputTimingControllerPrimitive*>(rig.controller.get());
  EXPECT_EQ(objectCast<tQTM3InputTimingControllerPrimitive>(object), rig.controller.get());
  iInputRouteTarget* routes = objectCast<iInputRouteTarget>(object);
  ASSERT_NE(routes, nullptr);
  // Compares what the two pointers lead to, because a pointer to one of several base interfaces
  // need not equal the address of the whole object.
  EXPECT_EQ(routes->getRouteBlock(), rig.controller->getRouteBlock());
  EXPECT_NE(objectCast<iInputTimerLineConfig>(object), nullptr);
  // Asking for an interface the object does not have yields null, so callers must test the result.
  EXPECT_EQ(objectCast<iInputFIFOPrimitive>(object), nullptr);
  tObject* fifo = static_cast<iInputFIFOPrimitive*>(rig.fifo.get());
  EXPECT_EQ(objectCast<iInputFIFOPrimitive>(fifo), rig.fifo.get());
}

TEST_F(Controller, LineConfigFieldsLandInTheirBits) {
  tStatus2 status;
  c().setRegister34Fields(1, 2, 3, 1, status);
  ASSERT_EQ(status.getCode(), 0);
  // The four arguments land at bits 6, 16, 12 and 10, so 1, 2, 3, 1 give 0x23440. The whole word
  // is compared, which would expose overlapping fields.
  EXPECT_EQ(rig.written(kT + 0x34, 4), (1u << 6) | (2u << 16) | (3u << 12) | (1u << 10));
  // The first argument is out of range at 4. The status was still 0 before this call, so the error
  // comes from here.
  c().setRegister34Fields(4, 0, 0, 0, status);
  EXPECT_EQ(status.getCode(), kErrNotAllowed);
}

}  // namespace
