// A whole task's set-up and run with memory failing: every allocation the
// module and the framework stand-in make on the way (the settings and
// supervisors made by name, their copies of names and identifiers, the peer
// list, the reservation copies and records, the status details), failed
// one at a time and from one on. Whatever fails, the task either runs or
// stops with the allocator's code, the teardown leaves every primitive
// unreserved and unlinked with nothing committed, and nothing stays
// allocated.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness/faults.h"
#include "testkit/supervisorFixture.h"
#include "testkit/sweep.h"

namespace nSupervisorTests {
namespace {

using nPlatformHarness::tAllocationFaults;

const std::string kRun =
    "control fe commit\ncontrol xfer commit\ncontrol xfer arm\ncontrol xfer start\n"
    "control fe 0x1008 in=u32:1,u32:2,u32:3\ndeploy xfer\ncommitCancel xfer\n";

bool isAllocationFailure(int32_t code) { return code == kErrOutOfMemory || code == kErrSupportAllocationFailed; }

// Each commit is matched by an uncommit after it, and a timing hand-over by
// its withdrawal.
void expectBalanced(const std::vector<std::string>& journal) {
  for (const char* name : {"fe", "xfer"}) {
    const std::string commit = std::string(name) + ".commit";
    const std::string uncommit = std::string(name) + ".uncommit";
    const long commits = std::count(journal.begin(), journal.end(), commit);
    const long uncommits = std::count(journal.begin(), journal.end(), uncommit);
    EXPECT_EQ(commits, uncommits) << name;
  }
  const long attached = std::count(journal.begin(), journal.end(), "xfer.attachTiming fe");
  const long detached = std::count(journal.begin(), journal.end(), "xfer.attachTiming null");
  EXPECT_EQ(attached, detached);
}

class TaskSweep : public testing::Test {
 protected:
  void runOnce() {
    std::vector<std::string> journal;
    tJournalingPrimitive frontEnd("fe", journal);
    tJournalingPrimitive transfer("xfer", journal);
    tFrontEndPool frontEndPool(&frontEnd);
    tTransferPool transferPool(&transfer);
    {
      nTaskHarness::tTaskHarness harness;
      harness.addConfigurer(kTestSettingsClass, &configureTestSettings);
      tStatus2 status;
      harness.park(tGeneralIdentifier(kBoard, "FrontEnd", 0), frontEndPool, status);
      harness.park(tGeneralIdentifier(kBoard, "Transfer", 0), transferPool, status);
      const bool ran = harness.runScript(taskHead() + "setup\n" + kRun + "teardown\n", status);
      if (ran) {
        EXPECT_EQ(status.getCode(), 0);
        EXPECT_EQ(harness.pool().reservationCount(), 0u);
      } else {
        EXPECT_TRUE(isAllocationFailure(status.getCode())) << status.getCode() << ": " << harness.why();
        EXPECT_TRUE(tAllocationFaults::fired());
      }
    }
    EXPECT_FALSE(frontEndPool.getStrategy().isReserved());
    EXPECT_FALSE(transferPool.getStrategy().isReserved());
    EXPECT_EQ(transfer.timing, nullptr);
    expectBalanced(journal);
  }

  tTestClasses classes;
};

TEST_F(TaskSweep, EachAllocationFailingAlone) {
  const uint64_t runs = nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) { runOnce(); });
  EXPECT_GT(runs, 10u);
}

TEST_F(TaskSweep, MemoryGoneFromEachAllocationOn) {
  const uint64_t runs = nTestSupport::sweepStickyAllocationFailures([&](const nTestSupport::tSweepRun&) { runOnce(); });
  EXPECT_GT(runs, 10u);
}

}  // namespace
}  // namespace nSupervisorTests
