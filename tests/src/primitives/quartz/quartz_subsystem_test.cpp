// The Quartz and Jasper AI subsystems over the board logic: the board FIFO
// reset inside the FIFO's clear (its exact 0x1B/0x1C traffic and its two
// time limits on the virtual clock), a board that needs no reset,
// keepHardwareState, the AI interrupt handler on 0x1A bit 0, the timing
// controller's board observer by count mode, the single-point run bit, and
// the subsystem built with a failure at each step.
#include <gtest/gtest.h>

#include "familyAISubsystemSupport.h"
#include "support/tHardwarePollingTimer.h"
#include "testkit/buildOrder.h"
#include "testkit/sweep.h"

namespace nFamilyAITest {
namespace {

using nVQTESSP100::tQuartzAI_FIFOPrimitive;
using nVQTESSP100::tQuartzAIInterruptHandler;
using nVQTESSP100::tQuartzAITimingControllerPrimitive;

struct tAccess {
  bool write;
  uint32_t offset;
  uint64_t value;  // 0 for reads
  bool operator==(const tAccess&) const = default;
};
std::ostream& operator<<(std::ostream& os, const tAccess& a) {
  return os << (a.write ? "write 0x" : "read 0x") << std::hex << a.offset << " = 0x" << a.value << std::dec;
}
tAccess W(uint32_t offset, uint64_t value) { return {true, offset, value}; }
tAccess R(uint32_t offset) { return {false, offset, 0}; }

// The board FIFO's registers as the board logic saw them.
std::vector<tAccess> fifoTraffic(tBoardLogicModel& logic) {
  std::vector<tAccess> out;
  for (const auto& e : logic.log())
    if (e.offset == 0x1B || e.offset == 0x1C || e.offset == 0x14)
      out.push_back({e.write, e.offset, e.write ? e.value : 0});
  return out;
}

tBoardLogicModel::tOptions fifoBoard(bool wanted, uint32_t resetReads, bool resetNever, uint32_t flushReads,
                                     bool flushNever, uint8_t initial1C = 0) {
  tBoardLogicModel::tOptions o;
  o.fifoResetWanted = wanted;
  o.fifoResetReads = resetReads;
  o.fifoResetNever = resetNever;
  o.flushReads = flushReads;
  o.flushNever = flushNever;
  o.initial1C = initial1C;
  return o;
}

// The whole handshake, both families: the reset (armed first, since 0x1C
// bit 2 reads 0), its poll, the flush (armed first), its poll, then the
// board FIFO strobe.
TEST(tQuartzAIFIFO, ClearRunsTheBoardResetThenTheFlushThenTheStrobe) {
  for (bool jasper : {false, true}) {
    SCOPED_TRACE(jasper ? "Jasper" : "Quartz");
    nPlatformHarness::tVirtualClockScope clock;
    tQuartzRig rig(jasper, fifoBoard(true, 2, false, 1, false));
    tStatus2 status;
    rig.build(status);
    ASSERT_EQ(status.getCode(), 0);
    rig.clearLogs();
    rig.subsystem->fifo()->clear(status);
    EXPECT_EQ(status.getCode(), 0);
    const std::vector<tAccess> expected = {
        R(0x1B),          R(0x1C), R(0x1C),           // wanted, not done, not armed
        W(0x1C, 1),       W(0x1C, 2),                 // the reset
        R(0x1C),          R(0x1C), R(0x1C),           // two reads running, the third done
        R(0x1C),          R(0x1C),                    // flush not done, not armed
        W(0x1C, 0x10),    W(0x1C, 0x20),              // the flush
        R(0x1C),          R(0x1C),                    // one read running, then done
        W(0x14, 0x80),    W(0x14, 0),                 // the board FIFO strobe
    };
    EXPECT_EQ(fifoTraffic(rig.port.logic()), expected);
    EXPECT_EQ(rig.qtm3Writes(tQTM3Block::ai, 0x40 + 0x38), (tValues{16})) << "then the block's clear";
  }
}

// A board that wants no reset and still shows its flush done: two reads,
// the strobe and the block's clear, nothing else.
TEST(tQuartzAIFIFO, AReadyBoardSkipsTheHandshake) {
  nPlatformHarness::tVirtualClockScope clock;
  tQuartzRig rig(false, fifoBoard(false, 0, false, 0, false, 0x80));
  tStatus2 status;
  rig.build(status);
  ASSERT_EQ(status.getCode(), 0);
  rig.clearLogs();
  rig.subsystem->fifo()->clear(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(fifoTraffic(rig.port.logic()), (std::vector<tAccess>{R(0x1B), R(0x1C), W(0x14, 0x80), W(0x14, 0)}));
  EXPECT_EQ(rig.qtm3Writes(tQTM3Block::ai, 0x40 + 0x38), (tValues{16}));
}

// Each wait gives up after 100 ms with its own code and line; nothing
// after it is written.
struct tTimeoutCase {
  const char* name;
  tBoardLogicModel::tOptions board;
  int32_t code;
  uint32_t line;
  tValues handshakeWrites;
};
class tQuartzAIFIFOTimeout : public testing::TestWithParam<tTimeoutCase> {};
TEST_P(tQuartzAIFIFOTimeout, GivesUpAfter100ms) {
  const tTimeoutCase& c = GetParam();
  nPlatformHarness::tVirtualClockScope clock;
  tQuartzRig rig(false, c.board);
  tStatus2 status;
  rig.build(status);
  ASSERT_EQ(status.getCode(), 0);
  rig.clearLogs();
  nBoardBusTest::tSteppingVirtualClock stepping(0, 1'000'000);
  const uint64_t took = virtualNanoseconds([&] { rig.subsystem->fifo()->clear(status); });
  EXPECT_EQ(status.getCode(), c.code);
  EXPECT_EQ(lineOf(status), c.line);
  EXPECT_EQ(fileOf(status), tQuartzAI_FIFOPrimitive::kSource);
  EXPECT_GE(took, 100'000'000u);
  EXPECT_LT(took, 103'000'000u);
  EXPECT_EQ(rig.port.logic().writesAt(0x1C), c.handshakeWrites);
  EXPECT_TRUE(rig.port.logic().writesAt(0x14).empty()) << "the strobe is not reached";
  EXPECT_TRUE(rig.qtm3Writes(tQTM3Block::ai, 0x40 + 0x38).empty()) << "nor the block's clear";
}
const tTimeoutCase kTimeouts[] = {
    {"Reset", fifoBoard(true, 0, true, 0, false), -50152, tQuartzAI_FIFOPrimitive::kLineResetTimeout, {1, 2}},
    {"Flush", fifoBoard(false, 0, false, 0, true), -201015, tQuartzAI_FIFOPrimitive::kLineFlushTimeout,
     {0x10, 0x20}},
};
INSTANTIATE_TEST_SUITE_P(Table, tQuartzAIFIFOTimeout, testing::ValuesIn(kTimeouts),
                         [](const testing::TestParamInfo<tTimeoutCase>& info) { return info.param.name; });

// keepHardwareState: building the FIFO and the front end writes nothing to
// the board or to AI 0x1A and board-services 0x0E, and a clear only strobes.
TEST(tQuartzAIFIFO, KeepHardwareStateWritesNoRegister) {
  for (uint32_t keep : {0u, 1u}) {
    SCOPED_TRACE(keep != 0 ? "kept" : "not kept");
    nPlatformHarness::tVirtualClockScope clock;
    tQuartzRig rig(false, fifoBoard(true, 0, false, 0, false));
    tStatus2 status;
    rig.build(status, keep);
    ASSERT_EQ(status.getCode(), 0);
    const tValues ai1A = rig.qtm3Writes(tQTM3Block::ai, 0x1A);
    const tValues services0E = rig.qtm3Writes(tQTM3Block::brdServices, 0x0E);
    if (keep != 0) {
      EXPECT_TRUE(rig.port.writes().empty());
      EXPECT_TRUE(ai1A.empty());
      EXPECT_TRUE(services0E.empty());
    } else {
      EXPECT_FALSE(rig.port.writes().empty()) << "the front end clears its mode code";
      ASSERT_FALSE(ai1A.empty());
      EXPECT_EQ(ai1A.back() & 0x860u, 0x800u) << "bits 6..5 cleared, bit 11 set";
      ASSERT_FALSE(services0E.empty());
      EXPECT_EQ(services0E.back() & 1u, 1u);
    }
    rig.clearLogs();
    rig.subsystem->fifo()->clear(status);
    EXPECT_EQ(status.getCode(), 0);
    if (keep != 0) {
      EXPECT_EQ(fifoTraffic(rig.port.logic()), (std::vector<tAccess>{W(0x14, 0x80), W(0x14, 0)}));
    } else {
      EXPECT_GT(rig.port.logic().writesAt(0x1C).size(), 2u);
    }
  }
}

TEST(tQuartzAIFIFO, TheBoardHasNoStatusBits14And13) {
  nPlatformHarness::tVirtualClockScope clock;
  tQuartzRig rig;
  tStatus2 status;
  rig.build(status);
  ASSERT_EQ(status.getCode(), 0);
  rig.clearLogs();
  EXPECT_EQ(rig.subsystem->fifo()->readStatusBit14(status), 0u);
  EXPECT_EQ(status.getCode(), -50256);
  EXPECT_EQ(lineOf(status), tQuartzAI_FIFOPrimitive::kLineStatusBit14);
  status.clear();
  EXPECT_EQ(rig.subsystem->fifo()->readStatusBit13(status), 0u);
  EXPECT_EQ(lineOf(status), tQuartzAI_FIFOPrimitive::kLineStatusBit13);
  EXPECT_TRUE(rig.port.board.model.window().log().empty());
}

// With an observer the interrupt operations add the observer strobes, and
// the block's source 6 follows as in the QTM3 FIFO.
TEST(tQuartzAIFIFO, InterruptStrobesFollowTheObserver) {
  for (bool observed : {false, true}) {
    SCOPED_TRACE(observed ? "observed" : "no observer");
    nPlatformHarness::tVirtualClockScope clock;
    tQuartzRig rig(false, fifoBoard(false, 0, false, 0, false, 0x80));
    tStatus2 status;
    rig.build(status);
    ASSERT_EQ(status.getCode(), 0);
    tQuartzAI_FIFOPrimitive& fifo = *rig.subsystem->fifo();
    tRecordingHardwareObserver recorder;
    if (observed) fifo.setObserver(&rig.subsystem->notifier()->fifoSink());
    rig.clearLogs();
    fifo.enableInterrupt(status);
    EXPECT_EQ(rig.port.logic().writesAt(0x1A), observed ? (tValues{16, 128}) : (tValues{128}));
    rig.clearLogs();
    fifo.disableInterrupt(status);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_EQ(rig.port.logic().writesAt(0x1A), observed ? (tValues{4, 8, 64}) : (tValues{4, 64}));
    EXPECT_EQ(rig.port.logic().writesAt(0x14), (tValues{0x80, 0})) << "the disable ends with a clear";
  }
}

// The handler answers for 0x1A bit 0 alone: a pending interrupt reaches
// the notifier's FIFO side and is acknowledged; none is declined and 0x1A
// is not written.
TEST(tQuartzAIInterruptHandler, AcceptsOrDeclinesOn1ABit0) {
  for (bool jasper : {false, true}) {
    SCOPED_TRACE(jasper ? "Jasper" : "Quartz");
    nPlatformHarness::tVirtualClockScope clock;
    tQuartzRig rig(jasper);
    tStatus2 status;
    rig.build(status);
    ASSERT_EQ(status.getCode(), 0);
    tRecordingHardwareObserver recorder;
    rig.subsystem->notifier()->attachObserver(&recorder, status);
    ASSERT_EQ(rig.interruptPath.proxy->handlerCount(), 1u);
    uint8_t block[64] = {};
    rig.clearLogs();

    EXPECT_EQ(rig.interruptPath.proxy->dispatch(block), 0u);
    EXPECT_TRUE(rig.port.logic().writesAt(0x1A).empty());
    EXPECT_TRUE(recorder.codes().empty());

    rig.port.logic().raiseAIInterrupt();
    EXPECT_EQ(rig.interruptPath.proxy->dispatch(block), 1u);
    EXPECT_EQ(rig.port.logic().writesAt(0x1A), (tValues{4}));
    EXPECT_EQ(recorder.codes(), (std::vector<int32_t>{kErrInputFIFOOverflow}));

    EXPECT_EQ(rig.interruptPath.proxy->dispatch(block), 0u) << "acknowledged";
    EXPECT_EQ(rig.port.logic().writesAt(0x1A), (tValues{4}));
    rig.subsystem->notifier()->detachObserver(status);
  }
}

// A map without hardware behind it is not read at all.
TEST(tQuartzAIInterruptHandler, DeclinesWhileTheMapIsDetached) {
  tQuartz detached;
  tQuartzAIInterruptHandler handler(nullptr, &detached);
  tStatus2 status;
  EXPECT_FALSE(handler.handle(status));
  EXPECT_EQ(status.getCode(), 0);
  tQuartzAIInterruptHandler none(nullptr, nullptr);
  EXPECT_FALSE(none.handle(status));
}

// Count mode 2 installs the board observer for the commit's length; any
// other mode none. Its event writes 1 to 0x1B.
TEST(tQuartzAITimingController, CountMode2InstallsTheBoardObserver) {
  for (int32_t mode : {1, 2}) {
    SCOPED_TRACE(mode);
    nPlatformHarness::tVirtualClockScope clock;
    tQuartzRig rig(false, fifoBoard(false, 0, false, 0, false, 0x80));
    tStatus2 status;
    rig.build(status);
    ASSERT_EQ(status.getCode(), 0);
    tQuartzAITimingControllerPrimitive& controller = *rig.subsystem->timingController();
    tInputTimingSettingsData settings;
    settings.countMode = mode;
    controller.setSettings(settings);
    controller.commit(status);
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_EQ(controller.source9Observer(), mode == 2 ? &controller.boardObserver() : nullptr);
    controller.uncommit(status);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_EQ(controller.source9Observer(), nullptr);
  }
  nPlatformHarness::tVirtualClockScope clock;
  tQuartzRig rig;
  tStatus2 status;
  rig.build(status);
  ASSERT_EQ(status.getCode(), 0);
  rig.clearLogs();
  rig.subsystem->timingController()->boardObserver().onEvent();
  EXPECT_EQ(rig.port.logic().writesAt(0x1B), (tValues{1}));
  EXPECT_EQ(rig.subsystem->timingController()->boardObserver().onInterrupt(), 2u);
}

// Only in-timer status bit 11 counts, with the Quartz line; a warning
// already there is not replaced by a warning.
TEST(tQuartzAITimingController, CheckStatusLooksAtBit11Only) {
  struct tCase {
    const char* name;
    uint32_t word;
    int32_t code;
  };
  for (const tCase& c : {tCase{"bit 10", 1u << 10, 0}, tCase{"bit 15", 1u << 15, 0},
                         tCase{"bit 11", 1u << 11, kErrInputTimerStatusBit11}}) {
    SCOPED_TRACE(c.name);
    nPlatformHarness::tVirtualClockScope clock;
    tQuartzRig rig;
    tStatus2 status;
    rig.build(status);
    ASSERT_EQ(status.getCode(), 0);
    rig.port.board.model.window().setReadValue(qtm3Offset(rig.bus().qtm3(), rig.port.board, tQTM3Block::ai, 0x40), 4,
                                               c.word);
    rig.subsystem->timingController()->checkStatus(status);
    EXPECT_EQ(status.getCode(), c.code);
    if (c.code != 0) {
      EXPECT_EQ(lineOf(status), tQuartzAITimingControllerPrimitive::kStatusBit11Line);
    }
  }
}

// Without a proxy the path stops after the notifier, with the family's line.
TEST(tQuartzAISubsystem, NoProxyStopsAfterTheNotifier) {
  for (bool jasper : {false, true}) {
    SCOPED_TRACE(jasper ? "Jasper" : "Quartz");
    nPlatformHarness::tVirtualClockScope clock;
    tQuartzRig rig(jasper);
    rig.withProxy = false;
    tStatus2 status;
    rig.build(status);
    EXPECT_EQ(status.getCode(), -50004);
    EXPECT_EQ(lineOf(status), jasper ? tJasperAISubsystem::kLineNoProxy : tQuartzAISubsystem::kLineNoProxy);
    EXPECT_NE(rig.subsystem->notifier(), nullptr);
    EXPECT_EQ(rig.subsystem->interruptHandler(), nullptr);
    EXPECT_EQ(rig.subsystem->singlePointController(), nullptr);
    EXPECT_EQ(rig.subsystem->frontEnd(), nullptr);
  }
}

// The path and its wiring; the Jasper one has the Jasper front end; the
// handler leaves the proxy with the subsystem, and later entries move up.
TEST(tQuartzAISubsystem, BuildsThePathAndTakesTheHandlerOffTheProxy) {
  for (bool jasper : {false, true}) {
    SCOPED_TRACE(jasper ? "Jasper" : "Quartz");
    nPlatformHarness::tVirtualClockScope clock;
    tQuartzRig rig(jasper);
    tStatus2 status;
    tRecordingHardwareObserver later;
    rig.build(status);
    ASSERT_EQ(status.getCode(), 0);
    tQuartzAISubsystem& s = *rig.subsystem;
    EXPECT_EQ(s.timingController()->getFIFO(), s.fifo());
    EXPECT_EQ(s.timingController()->getEventNotifier(), s.notifier());
    ASSERT_NE(s.singlePointController(), nullptr);
    EXPECT_NE(s.singlePointController()->busController(), nullptr);
    EXPECT_EQ(s.singlePointController()->board(), rig.bus().quartz());
    ASSERT_NE(s.frontEnd(), nullptr);
    EXPECT_EQ(objectCast<nVQTESSP100::tJasperAIScanningFrontEndPrimitive>(s.frontEnd()) != nullptr, jasper);
    EXPECT_EQ(rig.interruptPath.proxy->handlerCount(), 1u);
    rig.subsystem.reset();
    EXPECT_EQ(rig.interruptPath.proxy->handlerCount(), 0u);
  }
}

// The single-point controller's board side: the strobes cleared and the
// run bit set at start, the run bit cleared at stop, even when the stream
// (never configured here) refuses to start and to stop.
TEST(tQuartzInputHWTSPController, RunBitAroundTheBaseStartAndStop) {
  nPlatformHarness::tVirtualClockScope clock;
  tQuartzRig rig;
  tStatus2 status;
  rig.build(status);
  ASSERT_EQ(status.getCode(), 0);
  nVQTESSP100::tQuartzInputHWTSPControllerPrimitive& sp = *rig.subsystem->singlePointController();
  rig.clearLogs();
  sp.start(status);
  const std::vector<std::pair<uint32_t, uint64_t>> started = {{0x20, 0}, {0x21, 0}, {0x22, 0}, {0x23, 0}, {0x1F, 1}};
  std::vector<std::pair<uint32_t, uint64_t>> writes = rig.port.writes();
  writes.resize(std::min(writes.size(), started.size()));
  EXPECT_EQ(writes, started);
  status.clear();
  rig.clearLogs();
  sp.stop(status);
  EXPECT_EQ(rig.port.logic().writesAt(0x1F), (tValues{0}));
}

// A failure at each allocation of the construction: the members after the
// first null one are null, nothing leaks, and the proxy is left as it was.
TEST(tQuartzAISubsystem, AFailureAtEachStep) {
  for (bool jasper : {false, true}) {
    SCOPED_TRACE(jasper ? "Jasper" : "Quartz");
    nPlatformHarness::tVirtualClockScope clock;
    tQuartzRig rig(jasper, fifoBoard(false, 0, false, 0, false, 0x80));
    nTestSupport::tSweepOptions options;
    {
      // The proxy's list grows once and keeps its storage: grown here, it
      // is no allocation of a run.
      tQuartzAIInterruptHandler grow(nullptr, nullptr);
      tStatus2 status;
      rig.interruptPath.proxy->addHandler(&grow, 0, status);
      rig.interruptPath.proxy->removeHandler(&grow, status);
    }
    options.snapshot = [&] { return std::to_string(rig.interruptPath.proxy->handlerCount()); };
    const uint64_t runs = nTestSupport::sweepAllocationFailures(
        [&](const nTestSupport::tSweepRun&) {
          tStatus2 status;
          rig.build(status);
          if (!rig.subsystem) return;
          tQuartzAISubsystem& s = *rig.subsystem;
          if (!failed(status)) {
            EXPECT_NE(s.frontEnd(), nullptr);
          } else {
            nTestSupport::expectAFailedBuildLeftAPrefix({
                s.translator() != nullptr, s.fifo() != nullptr, s.timingController() != nullptr,
                s.notifier() != nullptr, s.interruptHandler() != nullptr, s.singlePointController() != nullptr,
                s.frontEnd() != nullptr});
          }
          rig.subsystem.reset();
        },
        options);
    EXPECT_GT(runs, 9u);
  }
}

}  // namespace
}  // namespace nFamilyAITest
