// One finite AI acquisition on a PCIe board, as the framework runs it: the
// front end, input timing and immediate transfer supervisors created by
// name over the simulated AI block with the board's real front end, timing
// controller and transfer; the scan list reaches the configuration FIFO at
// commit, the scans are read, a channel's range changed while the task runs
// shows in the next commit's words, and the teardown gives every primitive
// back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aiSupervisorTestSupport.h"
#include "harness/faults.h"
#include "stream/scheduler.h"
#include "testkit/sweep.h"

namespace nAISupervisorTests {
namespace {

constexpr uint32_t kChannels = 3;
constexpr uint32_t kScans = 4;
constexpr uint32_t kConfigFIFO = 0x1E;
// The configuration-FIFO word of a channel against ground: the channel in
// g, the range code in d (bits 11..9; PCIe-K101: +-10 V is 0, +-1 V is 4).
constexpr uint64_t word(uint32_t channel, uint32_t rangeCode) { return (rangeCode << 9) | channel; }

const char* const kTransfer = "samplesPerScan=3 bytesPerSample=2 finite=1 limit=4 waitMode=2";

const char* const kUp =
    "initialize fe\ninitialize timing\ninitialize xfer\n"
    "deploy fe\ndeploy timing\ndeploy xfer\n"
    "link fe\nlink timing\nlink xfer\n"
    "reserve fe\nreserve timing\nreserve xfer\n"
    "linkResource fe\nlinkResource timing\nlinkResource xfer\n"
    "expectReserved 2\n";
const char* const kStart =
    "control fe commit\ncontrol timing commit\ncontrol xfer commit\n"
    "control fe arm\ncontrol timing arm\n"
    "control xfer start\n"
    "expectState fe 60\nexpectState timing 60\n";
const char* const kStop =
    "control xfer stop\ncontrol timing stop\n"
    "control fe disarm\ncontrol timing disarm\n"
    "control fe uncommit\ncontrol xfer uncommit\ncontrol timing uncommit\n"
    "expectState fe 40\n";
const char* const kDown =
    "unlinkResource xfer\nunlinkResource timing\nunlinkResource fe\n"
    "release xfer\nrelease timing\nrelease fe\n"
    "expectReserved 0\nexpectState fe 20\n"
    "unlink xfer\nunlink timing\nunlink fe\n";

// The board as its driver built it: the AI block, its timing path and its
// front end, each parked in its pool.
struct tBoard {
  explicit tBoard(tStatus2& status) : block(status), frontEnd(block, status) {}
  tSimulatedAIBlock block;
  tSimulatedAIFrontEnd frontEnd;
  nVQTESSL100::tInputTimingLeafPool timingPool{block.controller.get()};

  void park(nTaskHarness::tTaskHarness& harness, tStatus2& status) {
    harness.park(tGeneralIdentifier(kBoard, "AIScanningFrontEnd", 0), frontEnd.pool, status);
    harness.park(tGeneralIdentifier(kBoard, "AITimingController", 0), timingPool, status);
  }
  // Every reservation given back, at the pools and in the strategies.
  void expectBalanced(nTaskHarness::tTaskHarness& harness, const std::string& where) const {
    EXPECT_EQ(harness.pool().reservationCount(), 0u) << where;
    EXPECT_FALSE(frontEnd.pool.getStrategy().isReserved()) << where;
    EXPECT_FALSE(timingPool.getStrategy().isReserved()) << where;
    EXPECT_EQ(harness.facade().actions().sources(1), 0) << where;
  }
};

class AIFiniteRoad : public tAITaskTest {
 protected:
  // Reads `scans` scans through the transfer.
  std::vector<uint16_t> read(nTaskHarness::tTaskHarness& harness, uint32_t scans, tStatus2& status) {
    std::vector<uint16_t> samples(scans * kChannels);
    tStreamScheduler scheduler;
    const uint32_t got = transferOf(harness)->getPrimitive()->read(
        scans, 100, samples.data(), static_cast<uint32_t>(samples.size() * sizeof(uint16_t)), &scheduler, status);
    samples.resize(got * kChannels);
    return samples;
  }
};

TEST_F(AIFiniteRoad, ThreeSupervisorsByNameAcquireChangeARangeAndComeDownBalanced) {
  tStatus2 status;
  tBoard board(status);
  ASSERT_EQ(status.getCode(), 0);
  std::vector<std::vector<uint32_t>> rows;
  for (uint32_t k = 0; k < 2 * kScans; ++k) rows.push_back({0x100 + k, 0x200 + k, 0x300 + k});
  board.block.model.setScanTable(rows, 5'000);
  nTaskHarness::tTaskHarness harness;
  nTaskHarness::addModuleConfigurers(harness);
  board.park(harness, status);
  ASSERT_TRUE(harness.runScript(aiFrontEndHead(kChannels) + aiTaskHead(kTransfer) + kUp + kStart, status))
      << harness.why();
  for (const nTaskHarness::tStepResult& step : harness.results()) EXPECT_EQ(step.code, 0) << step.verb;
  // The list reached the front end at the reservation, and its commit put
  // one word per channel into the configuration FIFO.
  EXPECT_EQ(board.frontEnd.frontEnd.channelList().size(), kChannels);
  EXPECT_EQ(board.block.aiSim.window.writesAt(kConfigFIFO), (std::vector<uint64_t>{word(1, 0), word(2, 0), word(3, 0)}));

  tStatus2 first;
  EXPECT_EQ(read(harness, kScans, first), (std::vector<uint16_t>{0x100, 0x200, 0x300, 0x101, 0x201, 0x301, 0x102,
                                                                 0x202, 0x302, 0x103, 0x203, 0x303}));
  EXPECT_EQ(first.getCode(), 0);

  // While the task runs, the second channel goes to +-1 V; the state stays, and the
  // next commit programs the changed list.
  board.block.aiSim.window.clearLog();
  ASSERT_TRUE(harness.runScript("control fe 0x1007 in=u32:1,i32:-1,i16:0,u16:1,i32:1,i16:0,u16:1\n"
                                "expectState fe 60\n" +
                                    std::string(kStop) + kStart,
                                status))
      << harness.why();
  EXPECT_EQ(board.block.aiSim.window.writesAt(kConfigFIFO), (std::vector<uint64_t>{word(1, 0), word(2, 4), word(3, 0)}));
  tStatus2 second;
  EXPECT_EQ(read(harness, kScans, second).size(), kScans * kChannels);
  EXPECT_EQ(second.getCode(), 0);

  ASSERT_TRUE(harness.runScript(std::string(kStop) + kDown, status)) << harness.why();
  board.expectBalanced(harness, "after the task");
  EXPECT_EQ(harness.facade().actions().isDoneEvents(), 2u);
}

// Each run fails one allocation of the set-up or the teardown: it must fail
// cleanly, leaving nothing allocated (the sweep's counts), reserved or
// registered as a source. The board is built once; each run is a new task
// on it. The front end keeps the last list it was given (board state, not
// the task's), so one task runs before the sweep to give it one.
TEST_F(AIFiniteRoad, EveryFailedAllocationOfSetUpAndTeardownComesDownClean) {
  tStatus2 built;
  tBoard board(built);
  ASSERT_EQ(built.getCode(), 0);
  // True when the task came up and down without a failure; a failure must
  // show in a status.
  auto runTask = [&](const std::string& where) {
    nTaskHarness::tTaskHarness harness;
    nTaskHarness::addModuleConfigurers(harness);
    tStatus2 status;
    board.park(harness, status);
    const bool up = !failed(status) && harness.runScript(aiFrontEndHead(kChannels) + aiTaskHead(kTransfer) + kUp +
                                                             "control fe commit\ncontrol fe arm\n",
                                                         status);
    tStatus2 down;
    const bool came = harness.runScript(up ? "control fe disarm\ncontrol fe uncommit\nteardown\n" : "teardown\n", down);
    board.expectBalanced(harness, where);
    if (!up || !came) {
      EXPECT_TRUE(failed(status) || failed(down)) << where << " hid its failure: " << harness.why();
    }
    return up && came;
  };
  ASSERT_TRUE(runTask("before the sweep"));
  uint32_t cleanRuns = 0;
  const uint64_t runs = nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun& run) {
    const bool clean = runTask("run " + std::to_string(run.n));
    if (!nPlatformHarness::tAllocationFaults::fired()) {
      EXPECT_TRUE(clean) << "run " << run.n;
      ++cleanRuns;
    }
  });
  EXPECT_GT(runs, 20u);
  EXPECT_EQ(cleanRuns, 1u);
}

}  // namespace
}  // namespace nAISupervisorTests
