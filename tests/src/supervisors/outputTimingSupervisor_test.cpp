// The output timing controller supervisor over a recording controller: the
// update interval only while running and not fixed, the count with the
// status, a refused commit undone, the FIFO start, and what a failed
// reservation and a release without a controller leave behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aoSupervisorTestSupport.h"
#include "moduleConfigurers.h"
#include "outputSupervisorTestSupport.h"
#include "supervisors/tOutputTimingControllerSupervisor.h"
#include "taskHarness.h"

namespace nOutputTimingSupervisorTests {
namespace {

using nAOSupervisorTests::kBoard;
using nAOSupervisorTests::kBoardText;
using nAOSupervisorTests::tModuleClasses;
using nOutputSupervisorTests::tJournal;
using nOutputSupervisorTests::tRecordingTimingController;

// Both names are script words for head() and entries of classes, so a renamed class has to change
// here for the two to stay in step.
inline const char* const kSettings = "nVQTESSL100::tOutputTimingControllerSettings";
inline const char* const kSupervisor = "nVQTESSL100::tOutputTimingControllerSupervisor";

// Member order matters here: controller keeps a reference to journal and pool is given
// controller's address, so each is declared after what it uses. harness comes last and so is
// destroyed first, while the pool parked in it still exists.
class OutputTimingSupervisor : public testing::Test {
 protected:
  OutputTimingSupervisor() { prepare(harness); }
  // Takes the harness as an argument so that a test can park the same pool in a second, local
  // harness. The identifier has to match the board, type and index that head() writes, or a
  // reserve would not find the pool.
  void prepare(nTaskHarness::tTaskHarness& h) {
    nTaskHarness::addModuleConfigurers(h);
    tStatus2 status;
    h.park(tGeneralIdentifier(kBoard, "AOTiming", 0), pool, status);
    EXPECT_EQ(status.getCode(), 0);
  }
  // extra lands at the end of the `set` line, so "refuseCommit=1" gives "... type=AOTiming index=0
  // refuseCommit=1". The settings are complete before the supervisor t is made from them.
  static std::string head(const std::string& extra = "") {
    return std::string("settings s ") + kSettings + "\nset s board=" + kBoardText + " type=AOTiming index=0" +
           (extra.empty() ? "" : " " + extra) + "\nsupervisor t " + kSupervisor + " s\n";
  }
  // Each call goes on with the same harness, so t keeps its state from one script to the next. The
  // failure added here is not fatal; callers wrap the call in ASSERT_TRUE to stop the test.
  bool run(const std::string& script) {
    tStatus2 status;
    const bool ran = harness.runScript(script, status);
    if (!ran) ADD_FAILURE() << "stopped: " << harness.why() << " (" << status.getCode() << ")";
    return ran;
  }
  // mark is a journal size taken earlier in the same test; a journal that has not grown since
  // gives an empty result.
  tJournal since(size_t mark) const { return tJournal(journal.begin() + static_cast<long>(mark), journal.end()); }

  tJournal journal;
  tRecordingTimingController controller{journal};
  nVQTESSL100::tOutputTimingLeafPool pool{&controller};
  tModuleClasses classes{{kSettings, kSupervisor}};
  nTaskHarness::tTaskHarness harness;
};

struct tIntervalCase {
  const char* name;
  std::string extra;
  bool started;
  uint32_t answer;
};

TEST_F(OutputTimingSupervisor, TheUpdateIntervalChangesOnlyWhileRunningAndNotFixed) {
  const tIntervalCase cases[] = {
      {"committed and armed, not started", "", false, 0},
      {"running", "", true, 1},
      {"running with a fixed interval", "fixedUpdateInterval=1", true, 0},
  };
  for (const tIntervalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row declares s and t again, so each gets a harness of its own. The journal is shared
    // by the rows, hence the mark.
    nTaskHarness::tTaskHarness local;
    prepare(local);
    std::string script = head(c.extra) + "setup\ncontrol t commit\ncontrol t arm\n";
    if (c.started) script += "control t start\n";
    // The script is only being put together at this point, so the calls after the mark include
    // those of the set-up. That is why the entry is searched for below and the journal not
    // compared whole.
    const size_t mark = journal.size();
    // A refused change is no error: code 257 succeeds and answers 0 in its four-byte out block,
    // where a change that was made answers 1.
    script += "control t 257 in=u32:40 out=4\nexpectOut u32:" + std::to_string(c.answer) + "\n";
    tStatus2 status;
    ASSERT_TRUE(local.runScript(script, status)) << local.why();
    const tJournal calls = since(mark);
    const bool changed = std::find(calls.begin(), calls.end(), "setUpdateInterval 40") != calls.end();
    EXPECT_EQ(changed, c.answer == 1);
  }
}

TEST_F(OutputTimingSupervisor, TheUpdateIntervalNeedsBothBlocksAndAWholeValue) {
  // t is set up but not started, so the block checks answer even when the interval could not
  // change. A missing block gives -50004, a two-byte value where four are needed -50150.
  ASSERT_TRUE(run(head() + "setup\ncontrol t 257 out=4\nexpect -50004\ncontrol t 257 in=u32:1\nexpect -50004\n"
                  "control t 257 in=u16:1 out=4\nexpect -50150\n"));
}

TEST_F(OutputTimingSupervisor, TheCountIsZeroUntilTheStartAndComesWithTheStatus) {
  // The value needs 33 bits, so a count cut to 32 would read 0x23456789 and fail. Code 258 fills
  // twelve bytes, eight of count and four of status, which is why eight are refused.
  controller.generated = 0x123456789;
  ASSERT_TRUE(run(head() + "setup\ncontrol t commit\ncontrol t arm\n"
                  "control t 258 out=12\nexpectOut u64:0,u32:0\n"
                  "control t start\ncontrol t 258 out=12\nexpectOut u64:0x123456789,u32:0\n"
                  "control t 'hhom' out=8\nexpectOut u64:0x123456789\n"
                  "control t stop\ncontrol t 258 out=12\nexpectOut u64:0x123456789,u32:0\n"
                  "control t 258 out=8\nexpect -50150\ncontrol t 258\nexpect -50004\n"));
}

TEST_F(OutputTimingSupervisor, ARefusedCommitIsUndone) {
  ASSERT_TRUE(run(head("refuseCommit=1") + "setup\n"));
  const size_t mark = journal.size();
  ASSERT_TRUE(run("control t commit\nexpect -201025\nexpectState t 40\n"));
  // The refusal comes after the controller has taken the commit, so the supervisor has to send
  // uncommit itself.
  EXPECT_EQ(since(mark), (tJournal{"commit", "uncommit"}));
}

TEST_F(OutputTimingSupervisor, TheFIFOStartsOnlyWhereThereIsOne) {
  ASSERT_TRUE(run(head() + "setup\n"));
  const size_t mark = journal.size();
  ASSERT_TRUE(run("control t 'hhoz'\n"));
  EXPECT_EQ(since(mark), (tJournal{"fifo.start"}));
  controller.withFIFO = false;
  ASSERT_TRUE(run("control t 'hhoz'\nexpect -50150\n"));
}

TEST_F(OutputTimingSupervisor, AFailedSetSettingsLeavesNothingReservedAndNoObserver) {
  controller.failOn("setSettings", -50005);
  ASSERT_TRUE(run(head() + "initialize t\nlink t\nreserve t\nexpect -50005\nexpectReserved 0\n"));
  // The settings go to the controller before the observer does, so a failure there ends the
  // reservation with a single entry in the journal.
  EXPECT_EQ(journal, (tJournal{"setSettings"})) << "no observer was set";
  controller.failOn("setSettings", 0);
  ASSERT_TRUE(run("reserve t\nexpectReserved 1\n"));
  EXPECT_EQ(journal.back(), "setSampleCountObserver null") << "no scheduler: no observer";
}

TEST_F(OutputTimingSupervisor, ReleaseWithoutAControllerTouchesNothing) {
  // There is no `expect` after the release, so it has to succeed, and t stays in state 20. Not
  // even the clearing of the observer, which a teardown journals, may appear.
  ASSERT_TRUE(run(head() + "initialize t\nlink t\nrelease t\nexpectState t 20\n"));
  EXPECT_TRUE(journal.empty());
}

TEST_F(OutputTimingSupervisor, EveryGenericCodeReachesTheControllerAndASchedulerOfNoSupervisorFailsTheLink) {
  ASSERT_TRUE(run(head() + "setup\ncontrol t commit\ncontrol t arm\ncontrol t start\ncontrol t stop\n"
                  "control t disarm\ncontrol t uncommit\nteardown\n"));
  // The observer entry stands twice: once when the reservation has passed the settings on, once
  // when the teardown lets the controller go.
  EXPECT_EQ(journal, (tJournal{"setSettings", "setSampleCountObserver null", "commit", "arm", "start", "stop",
                               "disarm", "uncommit", "setSampleCountObserver null"}));
  nTaskHarness::tTaskHarness local;
  prepare(local);
  tStatus2 status;
  EXPECT_TRUE(local.runScript(head("scheduler=7") + "initialize t\nlink t\nexpect -89000\n", status)) << local.why();
}

}  // namespace
}  // namespace nOutputTimingSupervisorTests
