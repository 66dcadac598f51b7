// The immediate input transfer supervisors through the task harness: the
// codes and the done action, the source balance, refusals before the
// transfer runs, factories; then the whole finite AI task on the simulated
// AI block and a fail-nth sweep over its set-up and teardown.
#include <gtest/gtest.h>

#include <string>

#include "aiSupervisorTestSupport.h"
#include "harness/faults.h"
#include "stream/scheduler.h"
#include "testkit/statusProbes.h"
#include "testkit/sweep.h"

namespace nAISupervisorTests {
namespace {

using T = tSupervisorStateTracker;

// The harness is given the pool, and the pool points to the reader. The harness is therefore
// declared last and destroyed first.
class TransferSupervisor : public testing::Test {
 protected:
  TransferSupervisor() {
    nTaskHarness::addModuleConfigurers(harness);
    tStatus2 status;
    harness.park(tGeneralIdentifier(kBoard, "AITimingController", 0), pool, status);
    EXPECT_EQ(status.getCode(), 0);
  }
  // Takes a fresh status for each script, so an earlier failure does not carry over. The harness
  // keeps the task between calls, which lets a test split one task over several scripts and look
  // at it in between. The code is dropped; harness.why() gives the reason.
  bool run(const std::string& script) {
    tStatus2 status;
    return harness.runScript(script, status);
  }
  nVQTESSL100::tBaseInputImmediateTransferSupervisor* xfer() { return transferOf(harness); }
  // Leaves the transfer committed and not started. Timing is committed first, so a test that
  // undoes both steps takes the transfer down first.
  const std::string kSetUp = "setup\ncontrol timing commit\ncontrol xfer commit\n";

  tJournal journal;
  tRecordingReader reader{journal};
  nVQTESSL100::tInputTimingLeafPool pool{&reader};
  tModuleClasses classes{aiTaskClasses()};
  nTaskHarness::tTaskHarness harness;
};

TEST_F(TransferSupervisor, LinksTheTransferToTheTimingControllerAndReportsDoneAtCodeThree) {
  ASSERT_TRUE(run(aiTaskHead("samplesPerScan=1 bytesPerSample=2") + kSetUp + "control xfer start\n")) << harness.why();
  ASSERT_NE(xfer()->getPrimitive(), nullptr);
  // The test gives the reader only to the pool, so the same pointer here shows that the link went
  // through the timing side.
  EXPECT_EQ(xfer()->getPrimitive()->reader(), &reader);
  EXPECT_EQ(harness.facade().actions().sources(1), 1);
  EXPECT_EQ(xfer()->getState(), T::kStateStarted);
  ASSERT_TRUE(run("control xfer stop\n"));
  // Read before the uncommit, so the one event can only come from the stop.
  EXPECT_EQ(harness.facade().actions().isDoneEvents(), 1u);
  ASSERT_TRUE(run("control xfer uncommit\ncontrol timing uncommit\nteardown\nexpectReserved 0\n")) << harness.why();
  EXPECT_EQ(harness.facade().actions().sources(1), 0);
}

TEST_F(TransferSupervisor, NoDoneActionNeitherRegistersNorWrites) {
  ASSERT_TRUE(run(aiTaskHead("samplesPerScan=1 bytesPerSample=2 noAction=1") + kSetUp +
                  "control xfer stop\ncontrol xfer uncommit\nteardown\n"))
      << harness.why();
  EXPECT_EQ(harness.facade().actions().isDoneEvents(), 0u);
  // Released without a registration: nothing withdrawn either.
  EXPECT_EQ(harness.facade().actions().sources(1), 0);
}

struct tRefusedCode {
  const char* name;
  const char* code;
};

// Arm and disarm are not enabled: refused before the transfer's own arm
// (which would answer kErrUnsupported from its own source) runs.
const tRefusedCode kRefusedCodes[] = {{"Arm", "arm"}, {"Disarm", "disarm"}, {"OwnCode", "'hhom'"}};

class RefusedCode : public TransferSupervisor, public testing::WithParamInterface<tRefusedCode> {};

TEST_P(RefusedCode, IsRefusedByTheSupervisorWithTheStateKept) {
  ASSERT_TRUE(run(aiTaskHead("samplesPerScan=1 bytesPerSample=2") + kSetUp)) << harness.why();
  tStatus2 status;
  // The expect line consumes the refusal: a status of 0 means that the code was -50256, and
  // another answer would fail the script.
  harness.runScript(std::string("control xfer ") + GetParam().code + "\nexpect -50256\n", status);
  EXPECT_EQ(status.getCode(), 0) << harness.why();
  EXPECT_NE(harness.results().back().source.find("tBaseInputImmediateTransferSupervisor"), std::string::npos)
      << harness.results().back().source;
  EXPECT_EQ(xfer()->getState(), T::kStateCommitted);
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedCode, testing::ValuesIn(kRefusedCodes),
                         [](const testing::TestParamInfo<tRefusedCode>& info) { return info.param.name; });

// Wait mode 3 makes the commit answer -50003. The script has no uncommit: a refused commit must
// leave nothing to undo, so the teardown alone has to bring the reservations to 0.
TEST_F(TransferSupervisor, ARefusedCommitLeavesTheSupervisorIdle) {
  ASSERT_TRUE(run(aiTaskHead("samplesPerScan=1 bytesPerSample=2 waitMode=3") + "setup\ncontrol xfer commit\nexpect -50003\n"))
      << harness.why();
  EXPECT_EQ(xfer()->getState(), T::kStateIdle);
  EXPECT_TRUE(run("teardown\nexpectReserved 0\n")) << harness.why();
}

struct tFactoryCase {
  const char* name;
  const char* factory;
};

const tFactoryCase kBadFactories[] = {
    {"UnknownClass", "nVQTESSL100::tNoSuchFactory"},
    {"AnOutputFactory", "nVQTESSL100::tAOImmedTransferPrimitiveFactory"},
};

class BadFactory : public TransferSupervisor, public testing::WithParamInterface<tFactoryCase> {};

TEST_P(BadFactory, ReservesNothingAndAnnouncesNoSource) {
  tStatus2 status;
  EXPECT_FALSE(harness.runScript(aiTaskHead("", GetParam().factory) + "setup\n", status));
  EXPECT_TRUE(failed(status));
  EXPECT_EQ(xfer()->getPrimitive(), nullptr);
  EXPECT_EQ(harness.facade().actions().sources(1), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, BadFactory, testing::ValuesIn(kBadFactories),
                         [](const testing::TestParamInfo<tFactoryCase>& info) { return info.param.name; });

// The timing setting of xs is pointed at the transfer supervisor itself. It exists but is of the
// wrong kind, so both initialize steps pass and the link is the step that refuses.
TEST_F(TransferSupervisor, LinkingToASupervisorThatIsNoInputTimingSupervisorIsRefused) {
  ASSERT_TRUE(run(aiTaskHead("") + "set xs timing=@xfer\ninitialize timing\ninitialize xfer\nlink xfer\nexpect -89000\n"))
      << harness.why();
}

// The request aborts the transfer, and the commit of the cancel then brings it back to idle. No
// teardown follows, so the primitive is still there and keeps its aborted mark.
TEST_F(TransferSupervisor, ACancelAbortsTheTransferAndCommitCancelUnwindsIt) {
  ASSERT_TRUE(run(aiTaskHead("samplesPerScan=1 bytesPerSample=2") + kSetUp + "control xfer start\n" +
                  "requestCancel xfer\ncommitCancel xfer\n"))
      << harness.why();
  EXPECT_EQ(xfer()->getState(), T::kStateIdle);
  EXPECT_TRUE(xfer()->getPrimitive()->aborted());
  EXPECT_EQ(harness.facade().actions().isDoneEvents(), 1u);  // the stop of the unwinding
}

// ---------------------------------------------------------------------------
// The whole finite task on the simulated AI block

const char* const kTaskTransfer = "samplesPerScan=3 bytesPerSample=2 finite=1 limit=4 waitMode=2";
// The timing controller is armed before the transfer starts, but the script does not start it: the
// transfer strobes the start itself, once for each scan it reads.
const char* const kTaskStart = "setup\ncontrol timing commit\ncontrol xfer commit\ncontrol timing arm\ncontrol xfer start\n";
// Undoes kTaskStart with the transfer stopped first, so the controller is not disarmed under a
// running transfer.
const char* const kTaskEnd =
    "control xfer stop\ncontrol timing stop\ncontrol timing disarm\ncontrol xfer uncommit\ncontrol timing uncommit\n"
    "teardown\nexpectReserved 0\n";

// Members are built in declaration order. The pool takes the controller pointer out of the block,
// so the block comes first; the harness comes last and is gone before the pool it was given.
struct tAITask {
  explicit tAITask(tStatus2& status) : block(status) {
    nTaskHarness::addModuleConfigurers(harness);
    std::vector<std::vector<uint32_t>> rows;
    // The leading digit gives the place in the scan and the last digit the scan: scan 2 is 0x102,
    // 0x202, 0x302. A swapped or shifted sample would show.
    for (uint32_t k = 0; k < 4; ++k) rows.push_back({0x100 + k, 0x200 + k, 0x300 + k});
    block.model.setScanTable(rows, 5'000);
    if (!failed(status)) harness.park(tGeneralIdentifier(kBoard, "AITimingController", 0), pool, status);
  }
  tSimulatedAIBlock block;
  nVQTESSL100::tInputTimingLeafPool pool{block.controller.get()};
  nTaskHarness::tTaskHarness harness;
};

using AIFiniteTask = tAITaskTest;

TEST_F(AIFiniteTask, ReadsTheTableScansAndComesDownClean) {
  tStatus2 status;
  tAITask task(status);
  ASSERT_EQ(status.getCode(), 0);
  ASSERT_TRUE(task.harness.runScript(aiTaskHead(kTaskTransfer) + kTaskStart, status)) << task.harness.why();
  uint16_t scans[12] = {};
  tStreamScheduler scheduler;
  tStatus2 read;
  EXPECT_EQ(transferOf(task.harness)->getPrimitive()->read(4, 100, scans, sizeof scans, &scheduler, read), 4u);
  EXPECT_EQ(read.getCode(), 0);
  const uint16_t expected[12] = {0x100, 0x200, 0x300, 0x101, 0x201, 0x301,
                                 0x102, 0x202, 0x302, 0x103, 0x203, 0x303};
  EXPECT_EQ(std::vector<uint16_t>(scans, scans + 12), std::vector<uint16_t>(expected, expected + 12));
  EXPECT_EQ(task.block.model.startStrobes(), 4u);
  tStatus2 after;
  // The limit of 4 scans is used up, so a fifth is refused even though the buffer has room for it.
  EXPECT_EQ(transferOf(task.harness)->getPrimitive()->read(1, 100, scans, sizeof scans, &scheduler, after), 0u);
  EXPECT_EQ(after.getCode(), kErrReadAfterFinished);
  EXPECT_TRUE(task.harness.runScript(kTaskEnd, status)) << task.harness.why();
  EXPECT_EQ(task.harness.facade().actions().isDoneEvents(), 1u);
  EXPECT_EQ(task.harness.facade().actions().sources(1), 0);
}

TEST_F(AIFiniteTask, AFIFOErrorOfTheBlockEndsTheReadWithTheScansRead) {
  tStatus2 status;
  tAITask task(status);
  ASSERT_TRUE(task.harness.runScript(aiTaskHead(kTaskTransfer) + kTaskStart, status)) << task.harness.why();
  task.block.model.setFIFOErrorAfterReads(4);  // the first sample of the second scan
  uint16_t scans[12] = {};
  tStatus2 read;
  // FIFO reads 1 to 3 fill the first scan and the error ends the second one at its start, so 1 is
  // returned: a begun scan is not counted.
  EXPECT_EQ(transferOf(task.harness)->getPrimitive()->read(4, 100, scans, sizeof scans, nullptr, read), 1u);
  EXPECT_EQ(read.getCode(), kErrInputFIFOOverflow);
  EXPECT_TRUE(task.harness.runScript(kTaskEnd, status)) << task.harness.why();
}

// Each run fails one allocation of the set-up or the teardown: it must fail
// cleanly, leaving nothing allocated (the sweep's counts), reserved or
// registered as a source. The board (block, controller, leaf pool) is built
// once, as a driver would have it; each run is a new task on it.
TEST_F(AIFiniteTask, EveryFailedAllocationOfSetUpAndTeardownComesDownClean) {
  tStatus2 built;
  tSimulatedAIBlock block(built);
  ASSERT_EQ(built.getCode(), 0);
  nVQTESSL100::tInputTimingLeafPool pool{block.controller.get()};
  nTestSupport::tSweepOptions options;
  uint32_t cleanRuns = 0;
  const uint64_t runs = nTestSupport::sweepAllocationFailures(
      [&](const nTestSupport::tSweepRun& run) {
        // The harness lives inside the run, so its own allocations can be the failing one and are
        // given back before the run ends.
        nTaskHarness::tTaskHarness harness;
        nTaskHarness::addModuleConfigurers(harness);
        tStatus2 status;
        harness.park(tGeneralIdentifier(kBoard, "AITimingController", 0), pool, status);
        const bool up = !failed(status) && harness.runScript(aiTaskHead(kTaskTransfer) + kTaskStart, status);
        tStatus2 down;
        // After a failed set-up the control steps of kTaskEnd may not apply, so a bare teardown is
        // run. Its separate status keeps the set-up's failure for the check below.
        const bool came = harness.runScript(up ? kTaskEnd : "teardown\n", down);
        EXPECT_EQ(harness.pool().reservationCount(), 0u) << "run " << run.n;
        EXPECT_EQ(harness.facade().actions().sources(1), 0) << "run " << run.n;
        // If no fault fired, the run got past the last allocation and everything must have worked.
        // Otherwise the failure must show in one of the two statuses.
        if (!nPlatformHarness::tAllocationFaults::fired()) {
          EXPECT_TRUE(up) << harness.why();
          EXPECT_TRUE(came) << harness.why();
          ++cleanRuns;
        } else {
          std::string steps;
          for (const auto& r : harness.results()) steps += r.verb + "=" + std::to_string(r.code) + " ";
          EXPECT_TRUE(failed(status) || failed(down)) << "run " << run.n << " hid its failure: " << steps;
        }
      },
      options);
  EXPECT_GT(runs, 5u);
  // The sweep ends with the run in which nothing failed, so there is exactly one.
  EXPECT_EQ(cleanRuns, 1u);
}

}  // namespace
}  // namespace nAISupervisorTests
