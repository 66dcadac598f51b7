// The Beryl AI subsystem over the Beryl board block: the converter-timing
// mode and the trigger select that commit programs, its busy wait on the
// virtual clock, the arm delay that the first start after an arm sleeps,
// the FIFO's board registers, the AI interrupt handler on the pushed status
// byte, and the subsystem built with a failure at each step.
#include <gtest/gtest.h>

#include "inTimerModel.h"
#include "src/primitives/quartz/familyAISubsystemSupport.h"
#include "support/tHardwarePollingTimer.h"
#include "testkit/buildOrder.h"
#include "testkit/sweep.h"

namespace nFamilyAITest {
namespace {

using nVQTESSP100::tBerylAI_FIFOPrimitive;
using nVQTESSP100::tBerylAIInterruptHandler;
using nVQTESSP100::tBerylAITimingControllerPrimitive;
using nVQTESSP100::tInputTimingProgram;
using tController = tBerylAITimingControllerPrimitive;

// A Beryl board whose AI in-timer arms, with the subsystem built.
struct tBerylTiming {
  explicit tBerylTiming(const tBerylBoardModel::tOptions& options = {}) : rig(options) {
    tStatus2 status;
    rig.build(status);
    EXPECT_EQ(status.getCode(), 0);
    timer = std::make_unique<nSim::tInTimerModel>(
        rig.board.board.model.window(), qtm3Offset(rig.board.bus->qtm3(), rig.board.board, tQTM3Block::ai, 0));
    timer->setArmAfter(1);
    rig.board.board.model.window().clearLog();
  }
  tController& controller() { return *rig.subsystem->timingController(); }
  tValues timingWrites() { return rig.board.writesAt(0x10); }
  tValues selectWrites() { return rig.qtm3Writes(tQTM3Block::triggers, 0xCF); }

  tBerylRig rig;
  std::unique_ptr<nSim::tInTimerModel> timer;
};

// The mode of 0x10 bits 10..9: the first rule that applies.
struct tModeCase {
  const char* name;
  uint32_t startOnArm;
  uint32_t word33;
  uint32_t clock2Route;
  uint32_t inTimerSelect;  // the program's register04Bits22to26
  uint32_t mode;
};
const tModeCase kModes[] = {
    {"StartOnArmBeatsEverything", 1, 1, 5, 3, 2},
    {"Word33", 0, 1, 5, 3, 3},
    {"ExternalClock2", 0, 0, 5, 0, 1},
    {"InTimerSelect", 0, 0, 0, 3, 1},
    {"Internal", 0, 0, 0, 0, 0},
};
class tBerylTimingMode : public testing::TestWithParam<tModeCase> {};
TEST_P(tBerylTimingMode, Table) {
  const tModeCase& c = GetParam();
  tInputTimingSettingsData s;
  s.startOnArm = c.startOnArm;
  s.lastWord = c.word33;
  uint32_t routes[tController::kRouteEntries] = {};
  routes[tController::kRouteClock2] = c.clock2Route;
  tInputTimingProgram p;
  p.register04Bits22to26 = c.inTimerSelect;
  EXPECT_EQ(tController::timingMode(s, routes, p), c.mode);
}
INSTANTIATE_TEST_SUITE_P(Table, tBerylTimingMode, testing::ValuesIn(kModes),
                         [](const testing::TestParamInfo<tModeCase>& info) { return info.param.name; });

// Committed, the mode lands in 0x10 with bits 8 and 24 in the same write;
// the trigger select gets bits 3 and 5.
TEST(tBerylTimingCommit, WritesTheModeAndTheSelect) {
  for (uint32_t startOnArm : {0u, 1u}) {
    SCOPED_TRACE(startOnArm);
    nPlatformHarness::tVirtualClockScope clock;
    tBerylTiming t;
    tInputTimingSettingsData s;
    s.startOnArm = startOnArm;
    t.controller().setSettings(s);
    tStatus2 status;
    t.controller().commit(status);
    ASSERT_EQ(status.getCode(), 0);
    // Without the start on arm, the in-timer select the commit translated
    // decides between 1 and 0.
    const uint32_t mode = startOnArm != 0 ? 2 : t.controller().program().register04Bits22to26 != 0 ? 1 : 0;
    EXPECT_EQ(t.timingWrites(), (tValues{(mode << 9) | (1u << 8) | (1u << 24)}));
    EXPECT_EQ(t.selectWrites(), (tValues{0x28}));
    t.controller().uncommit(status);
  }
}

// The start sources that have a trigger-select code, and some that have none.
TEST(tBerylTimingCommit, StartSelectCodeMap) {
  const std::pair<uint32_t, uint32_t> mapped[] = {{11, 16}, {12, 17}, {13, 18}, {14, 19},
                                                  {15, 20}, {16, 21}, {17, 22}, {27, 23}};
  for (const auto& [route, expected] : mapped) {
    uint32_t code = 0;
    EXPECT_TRUE(tController::startSelectCode(route, code)) << route;
    EXPECT_EQ(code, expected) << route;
  }
  for (uint32_t route : {0u, 10u, 18u, 20u, 26u, 28u}) {
    uint32_t code = 0x55;
    EXPECT_FALSE(tController::startSelectCode(route, code)) << route;
    EXPECT_EQ(code, 0x55u) << route;
  }
}

// Following the PLL with end mode 1: bit 25, the follow change (the board
// does not follow yet), and the start source's code in 0xCF bits 6..0 when
// it has one.
struct tFollowCase {
  const char* name;
  int32_t endMode;
  uint32_t route8;
  tValues select;
};
const tFollowCase kFollow[] = {
    {"Route13", 1, 13, {0x28, 18}},  // bits 6..0 are the code, bit 7 kept
    {"RouteWithoutCode", 1, 20, {0x28}},
    {"EndMode2", 2, 13, {0x28}},
};
class tBerylFollow : public testing::TestWithParam<tFollowCase> {};
TEST_P(tBerylFollow, SelectAndTiming) {
  const tFollowCase& c = GetParam();
  nPlatformHarness::tVirtualClockScope clock;
  tBerylTiming t;
  tInputTimingSettingsData s;
  s.startOnArm = 1;
  s.followPLL = 1;
  s.endMode = c.endMode;
  t.controller().setSettings(s);
  t.controller().getRouteBlock()[tController::kRouteStart] = c.route8;
  tStatus2 status;
  t.controller().commit(status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(t.selectWrites(), c.select);
  const uint32_t expected = (2u << 9) | (1u << 8) | (1u << 24) | (1u << 25) | (1u << 5) | (1u << 4);
  EXPECT_EQ(t.timingWrites(), (tValues{expected}));
  EXPECT_TRUE(t.rig.board.block.following());
  t.controller().uncommit(status);
}
INSTANTIATE_TEST_SUITE_P(Table, tBerylFollow, testing::ValuesIn(kFollow),
                         [](const testing::TestParamInfo<tFollowCase>& info) { return info.param.name; });

// A board already following is not asked to change.
TEST(tBerylTimingCommit, NoFollowChangeWhenTheBoardAlreadyFollows) {
  nPlatformHarness::tVirtualClockScope clock;
  tBerylBoardModel::tOptions o;
  o.following = true;
  tBerylTiming t(o);
  tInputTimingSettingsData s;
  s.followPLL = 1;
  t.controller().setSettings(s);
  tStatus2 status;
  t.controller().commit(status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(t.timingWrites(), (tValues{(2u << 9) | (1u << 8) | (1u << 24)}));
  t.controller().uncommit(status);
}

// The busy bit is waited for after the write, and past one second it is
// kErrHardwareTimeout from the polling timer.
TEST(tBerylTimingCommit, BusyPastOneSecond) {
  for (bool never : {false, true}) {
    SCOPED_TRACE(never ? "never ready" : "ready after three reads");
    nPlatformHarness::tVirtualClockScope clock;
    tBerylBoardModel::tOptions o;
    o.timingBusyReads = 3;
    o.timingBusyNever = never;
    tBerylTiming t(o);
    nBoardBusTest::tSteppingVirtualClock stepping(0, 10'000'000);
    const uint32_t readsBefore = t.rig.board.block.timingReads();
    tStatus2 status;
    const uint64_t took = virtualNanoseconds([&] { t.controller().commit(status); });
    if (never) {
      EXPECT_EQ(status.getCode(), -50152);
      EXPECT_EQ(fileOf(status), tHardwarePollingTimer::kTimeoutSource);
      EXPECT_EQ(lineOf(status), tHardwarePollingTimer::kTimeoutLine);
      EXPECT_GE(took, 1'000'000'000u);
      EXPECT_LT(took, 1'030'000'000u);
    } else {
      EXPECT_EQ(status.getCode(), 0);
      // One read for the follow state, then the poll: three busy, one ready.
      EXPECT_EQ(t.rig.board.block.timingReads() - readsBefore, 1u + 4u);
    }
    tStatus2 undo;
    t.controller().uncommit(undo);
  }
}

// The first start after an arm sleeps out the arm delay; a second start
// without a new arm does not wait. The counts go to 0x70 and 0x74.
TEST(tBerylTimingArm, StartSleepsTheArmDelayOnce) {
  nPlatformHarness::tVirtualClockScope clock;
  tBerylTiming t;
  tInputTimingSettingsData s;
  s.clockAFirstCount = 7;
  s.clockAReloadCount = 9;
  t.controller().setSettings(s);
  tStatus2 status;
  t.controller().commit(status);
  t.controller().arm(status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(t.rig.board.writesAt(0x70), (tValues{7}));
  EXPECT_EQ(t.rig.board.writesAt(0x74), (tValues{9}));
  EXPECT_TRUE(t.controller().armDelay().isRunning());
  const uint64_t first = virtualNanoseconds([&] { t.controller().start(status); });
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_GE(first, 1000u) << "the arm delay: 1 us";
  EXPECT_FALSE(t.controller().armDelay().isRunning());
  const uint64_t second = virtualNanoseconds([&] { t.controller().start(status); });
  EXPECT_EQ(second, 0u);
  (void)t.controller().stop(status);
  t.controller().disarm(status);
  t.controller().uncommit(status);
  EXPECT_EQ(status.getCode(), 0);
}

// Count mode 2 installs the board observer, whose event pulses 0x10 bit 0.
TEST(tBerylTimingCommit, CountMode2InstallsTheBoardObserver) {
  for (int32_t mode : {1, 2}) {
    SCOPED_TRACE(mode);
    nPlatformHarness::tVirtualClockScope clock;
    tBerylTiming t;
    tInputTimingSettingsData s;
    s.countMode = mode;
    t.controller().setSettings(s);
    tStatus2 status;
    t.controller().commit(status);
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_EQ(t.controller().source9Observer(), mode == 2 ? &t.controller().boardObserver() : nullptr);
    t.controller().uncommit(status);
    EXPECT_EQ(t.controller().source9Observer(), nullptr);
  }
  nPlatformHarness::tVirtualClockScope clock;
  tBerylTiming t;
  t.controller().boardObserver().onEvent();
  t.controller().boardObserver().onEvent();
  EXPECT_EQ(t.timingWrites(), (tValues{1, 1})) << "a pulse each time: bit 0 is cleared in the soft copy";
}

TEST(tBerylTimingCommit, CheckStatusLooksAtBit11Only) {
  nPlatformHarness::tVirtualClockScope clock;
  tBerylTiming t;
  tStatus2 status;
  t.timer->setStatusBit(10, true);
  t.controller().checkStatus(status);
  EXPECT_EQ(status.getCode(), 0);
  t.timer->setStatusBit(10, false);
  t.timer->setStatusBit(11, true);
  t.controller().checkStatus(status);
  EXPECT_EQ(status.getCode(), kErrInputTimerStatusBit11);
  EXPECT_EQ(lineOf(status), tController::kStatusBit11Line);
}

// The FIFO: empty from the board's stream circuit, samples from offset 0
// of the data window, the interrupt as two pulses each way.
TEST(tBerylAIFIFO, BoardRegisters) {
  nPlatformHarness::tVirtualClockScope clock;
  tBerylRig rig;
  tStatus2 status;
  rig.build(status);
  ASSERT_EQ(status.getCode(), 0);
  tBerylAI_FIFOPrimitive& fifo = *rig.subsystem->fifo();
  nSim::tSimRegisterWindow& window = rig.board.board.model.window();
  window.setReadValue(nBerylBoard::kStreamOffset + 0x800, 4, 1u << 18);
  EXPECT_EQ(fifo.isEmpty(status), 1u);
  window.setReadValue(nBerylBoard::kStreamOffset + 0x800, 4, 0);
  EXPECT_EQ(fifo.isEmpty(status), 0u);
  window.setReadValue(nBerylBoard::kCompositeOffset, 4, 0x12345678u);
  EXPECT_EQ(fifo.readSample32(status), 0x12345678u);
  EXPECT_EQ(fifo.readSample16(status), 0x5678u);
  window.clearLog();
  fifo.enableInterrupt(status);
  EXPECT_EQ(rig.board.writesAt(0x14), (tValues{1u << 9}));
  EXPECT_EQ(rig.board.writesAt(0x18), (tValues{1}));
  window.clearLog();
  fifo.disableInterrupt(status);
  EXPECT_EQ(rig.board.writesAt(0x14), (tValues{1u << 8, 1u << 10}));
  EXPECT_EQ(status.getCode(), 0);
  window.clearLog();
  EXPECT_EQ(fifo.clear(status), 0u);
  fifo.program(status);
  EXPECT_TRUE(window.log().empty());

  struct tCase {
    const char* name;
    uint32_t (tBerylAI_FIFOPrimitive::*read)(tStatus2&);
    uint32_t line;
  };
  for (const tCase& c : {tCase{"bit 14", &tBerylAI_FIFOPrimitive::readStatusBit14, 67},
                         tCase{"bit 13", &tBerylAI_FIFOPrimitive::readStatusBit13, 76},
                         tCase{"bit 1", &tBerylAI_FIFOPrimitive::readStatusBit1, 85}}) {
    SCOPED_TRACE(c.name);
    tStatus2 refused;
    EXPECT_EQ((fifo.*c.read)(refused), 0u);
    EXPECT_EQ(refused.getCode(), -50256);
    EXPECT_EQ(lineOf(refused), c.line);
  }
  tStatus2 earlier;
  fail(earlier);
  EXPECT_EQ(fifo.isEmpty(earlier), 1u) << "an error: nothing to read";
}

// The pushed status byte at offset 24, through the connected proxy: bit 3
// is the board's AI interrupt, reported on the FIFO side and acknowledged
// with a pulse of 0x14 bit 8; without bit 3 it is declined and 0x14 is not
// written.
TEST(tBerylAIInterruptHandler, PushedStatusByte) {
  nPlatformHarness::tVirtualClockScope clock;
  tBerylRig rig;
  tStatus2 status;
  rig.build(status);
  ASSERT_EQ(status.getCode(), 0);
  tRecordingHardwareObserver recorder;
  rig.subsystem->notifier()->attachObserver(&recorder, status);
  rig.interruptPath.proxy->connect(status);
  ASSERT_EQ(status.getCode(), 0);
  rig.board.board.model.window().clearLog();

  rig.board.block.pushAIStatus(0xF7);
  EXPECT_TRUE(rig.board.writesAt(0x14).empty());
  EXPECT_TRUE(recorder.codes().empty());

  rig.board.block.pushAIStatus(0x08);
  EXPECT_EQ(rig.board.writesAt(0x14), (tValues{1u << 8}));
  EXPECT_EQ(recorder.codes(), (std::vector<int32_t>{kErrInputFIFOOverflow}));

  rig.interruptPath.proxy->disconnect(status);
  rig.subsystem->notifier()->detachObserver(status);
  EXPECT_EQ(status.getCode(), 0);

  tBerylAIInterruptHandler handler(nullptr, nullptr);
  tStatus2 earlier;
  fail(earlier);
  EXPECT_FALSE(handler.handle(0x08, earlier)) << "a failed status declines";
}

TEST(tBerylAISubsystem, NoProxyStopsAfterTheNotifier) {
  nPlatformHarness::tVirtualClockScope clock;
  tBerylRig rig;
  rig.withProxy = false;
  tStatus2 status;
  rig.build(status);
  EXPECT_EQ(status.getCode(), -50004);
  EXPECT_EQ(lineOf(status), tBerylAISubsystem::kLineNoProxy);
  EXPECT_NE(rig.subsystem->notifier(), nullptr);
  EXPECT_EQ(rig.subsystem->interruptHandler(), nullptr);
  EXPECT_EQ(rig.subsystem->frontEnd(), nullptr);
}

TEST(tBerylAISubsystem, BuildsThePathAndTakesTheHandlerOffTheProxy) {
  nPlatformHarness::tVirtualClockScope clock;
  tBerylRig rig;
  tStatus2 status;
  rig.build(status);
  ASSERT_EQ(status.getCode(), 0);
  tBerylAISubsystem& s = *rig.subsystem;
  EXPECT_EQ(s.timingController()->getFIFO(), s.fifo());
  EXPECT_EQ(s.timingController()->getEventNotifier(), s.notifier());
  ASSERT_NE(s.frontEnd(), nullptr);
  EXPECT_EQ(rig.interruptPath.proxy->handlerCount(), 1u);
  rig.subsystem.reset();
  EXPECT_EQ(rig.interruptPath.proxy->handlerCount(), 0u);
}

TEST(tBerylAISubsystem, AFailureAtEachStep) {
  nPlatformHarness::tVirtualClockScope clock;
  tBerylRig rig;
  {
    // The proxy's list grows once and keeps its storage: grown here, it is
    // no allocation of a run.
    tBerylAIInterruptHandler grow(nullptr, nullptr);
    tStatus2 status;
    rig.interruptPath.proxy->addHandler(&grow, 0, status);
    rig.interruptPath.proxy->removeHandler(&grow, status);
  }
  nTestSupport::tSweepOptions options;
  options.snapshot = [&] { return std::to_string(rig.interruptPath.proxy->handlerCount()); };
  const uint64_t runs = nTestSupport::sweepAllocationFailures(
      [&](const nTestSupport::tSweepRun&) {
        tStatus2 status;
        rig.build(status);
        if (!rig.subsystem) return;
        tBerylAISubsystem& s = *rig.subsystem;
        if (!failed(status)) {
          EXPECT_NE(s.frontEnd(), nullptr);
        } else {
          nTestSupport::expectAFailedBuildLeftAPrefix({
              s.translator() != nullptr, s.fifo() != nullptr, s.timingController() != nullptr, s.notifier() != nullptr,
              s.interruptHandler() != nullptr, s.frontEnd() != nullptr});
        }
        rig.subsystem.reset();
      },
      options);
  EXPECT_GT(runs, 7u);
}

}  // namespace
}  // namespace nFamilyAITest
