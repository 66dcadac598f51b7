// Control codes beyond one step: the undo of a step that something after it
// failed, the cancel unwinder, and the peers a supervisor links.
#include <gtest/gtest.h>

#include "testkit/caseNames.h"

#include <string>
#include <vector>

#include "testkit/supervisorFixture.h"

namespace nSupervisorTests {
namespace {

using tJournal = std::vector<std::string>;

const char* const kUp = "initialize fe\nlink fe\nreserve fe\nlinkResource fe\n";

// ---- undo of a half-done step

struct tUndoCase {
  const char* name;
  uint32_t enables;
  const char* before;  // after kUp
  uint32_t code;
  tJournal calls;
};

const tUndoCase kUndoCases[] = {
    {"commit undone by uncommit", kAllCodes, "", T::kCommit, {"fe.commit", "fe.uncommit"}},
    {"commit kept when uncommit is disabled", kAllCodes & ~T::kEnable4, "", T::kCommit, {"fe.commit"}},
    {"arm undone by disarm", kAllCodes, "control fe commit\n", T::kArm, {"fe.arm", "fe.disarm"}},
    {"arm kept when disarm is disabled", kAllCodes & ~T::kEnable4101, "control fe commit\n", T::kArm, {"fe.arm"}},
    {"start undone by stop", kAllCodes, "control fe commit\ncontrol fe arm\n", T::kStart, {"fe.start", "fe.stop"}},
    {"start kept when stop is disabled",
     kAllCodes & ~T::kEnable3,
     "control fe commit\ncontrol fe arm\n",
     T::kStart,
     {"fe.start"}},
    {"stop is never undone", kAllCodes, "control fe commit\ncontrol fe arm\ncontrol fe start\n", T::kStop, {"fe.stop"}},
    {"uncommit is never undone", kAllCodes, "control fe commit\n", T::kUncommit, {"fe.uncommit"}},
};

void PrintTo(const tUndoCase& c, std::ostream* os) { *os << c.name; }

class HalfDoneStep : public tTaskFixture, public testing::WithParamInterface<tUndoCase> {};

TEST_P(HalfDoneStep, IsUndoneWhenWhatFollowsItFails) {
  const tUndoCase& c = GetParam();
  ASSERT_TRUE(run(taskHead(c.enables) + kUp + c.before));
  const uint32_t stateBefore = frontEndSupervisor()->getState();
  journal.clear();
  frontEndSupervisor()->failAfter(c.code, kErrHardwareTimeout);
  tStatus2 status;
  harness.findSupervisor("fe")->control(c.code, nullptr, nullptr, status);
  EXPECT_EQ(status.getCode(), kErrHardwareTimeout);
  EXPECT_STREQ(status.getImplementation()->getFile(), "afterGenericCode");
  EXPECT_EQ(journal, c.calls);
  // A failed build-up step leaves the state; a teardown step moves it.
  if (c.code == T::kCommit || c.code == T::kArm || c.code == T::kStart) {
    EXPECT_EQ(frontEndSupervisor()->getState(), stateBefore);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HalfDoneStep, testing::ValuesIn(kUndoCases), nTestSupport::tCaseNameOf());

// The undo's own failure is dropped: the caller sees what made the undo
// necessary.
TEST_F(tTaskFixture, AFailedUndoDoesNotHideTheFailureThatCausedIt) {
  ASSERT_TRUE(run(taskHead() + kUp));
  frontEnd.failOn("uncommit", kErrNotAllowed);
  frontEndSupervisor()->failAfter(T::kCommit, kErrHardwareTimeout);
  journal.clear();
  tStatus2 status;
  harness.findSupervisor("fe")->control(T::kCommit, nullptr, nullptr, status);
  EXPECT_EQ(status.getCode(), kErrHardwareTimeout);
  EXPECT_EQ(journal, (tJournal{"fe.commit", "fe.uncommit"}));
}

// A step that failed itself was not done: nothing to undo.
TEST_F(tTaskFixture, AStepThatFailedIsNotUndone) {
  ASSERT_TRUE(run(taskHead() + kUp));
  frontEnd.failOn("commit", kErrHardwareTimeout);
  frontEndSupervisor()->failAfter(T::kCommit, kErrNotAllowed);
  journal.clear();
  tStatus2 status;
  harness.findSupervisor("fe")->control(T::kCommit, nullptr, nullptr, status);
  EXPECT_EQ(status.getCode(), kErrHardwareTimeout);
  EXPECT_EQ(journal, tJournal{"fe.commit"});
}

// The auto-controller held across later work, as a supervisor that keeps it
// alive does.
TEST(AutoController, UndoesOnlyWhenTheCallersStatusFailsWhileItLives) {
  std::vector<std::string> journal;
  tJournalingPrimitive p("p", journal);
  tSupervisorStateTracker tracker;
  tStatus2 ok;
  tracker.setEnabled1(true, ok);
  tracker.setEnabled4(true, ok);
  {
    tStatus2 status;
    tAutoController<tJournalingPrimitive> step(T::kCommit, &p, tracker, status);
    EXPECT_TRUE(step.done());
    setStatus(status, 50202, "later", 1);  // a warning is no failure
  }
  EXPECT_EQ(journal, tJournal{"p.commit"});
  journal.clear();
  {
    tStatus2 status;
    tAutoController<tJournalingPrimitive> step(T::kCommit, &p, tracker, status);
    setStatus(status, kErrHardwareTimeout, "later", 1);
  }
  EXPECT_EQ(journal, (tJournal{"p.commit", "p.uncommit"}));
}

// Teardown codes report through a scratch status: a warning of stop does not
// replace the caller's earlier warning... and an error is handed on.
TEST(AutoController, TeardownCodesMergeTheirScratchStatus) {
  std::vector<std::string> journal;
  tJournalingPrimitive p("p", journal);
  p.failOn("stop", kErrHardwareTimeout);
  tSupervisorStateTracker tracker;
  tStatus2 ok;
  tracker.setEnabled3(true, ok);
  tStatus2 status;
  setStatus(status, 50202, "earlier", 1);
  { tAutoController<tJournalingPrimitive> step(T::kStop, &p, tracker, status); }
  EXPECT_EQ(status.getCode(), kErrHardwareTimeout);
  EXPECT_EQ(journal, tJournal{"p.stop"});
}

// ---- the cancel unwinder

struct tCancelCase {
  const char* name;
  uint32_t enables;
  const char* before;  // after kUp
  const char* fails;   // an operation of the front end that fails, or ""
  tJournal calls;
  int32_t code;
  uint32_t state;
};

const tCancelCase kCancelCases[] = {
    {"running: stop, disarm, uncommit",
     kAllCodes,
     "control fe commit\ncontrol fe arm\ncontrol fe start\n",
     "",
     {"fe.stop", "fe.disarm", "fe.uncommit"},
     0,
     40},
    {"armed: disarm, uncommit",
     kAllCodes,
     "control fe commit\ncontrol fe arm\n",
     "",
     {"fe.disarm", "fe.uncommit"},
     0,
     40},
    {"committed: uncommit", kAllCodes, "control fe commit\n", "", {"fe.uncommit"}, 0, 40},
    {"idle: nothing", kAllCodes, "", "", {}, 0, 40},
    {"a failed stop does not stop the rest",
     kAllCodes,
     "control fe commit\ncontrol fe arm\ncontrol fe start\n",
     "stop",
     {"fe.stop", "fe.disarm", "fe.uncommit"},
     kErrHardwareTimeout,
     40},
    {"a failed disarm does not stop the uncommit",
     kAllCodes,
     "control fe commit\ncontrol fe arm\n",
     "disarm",
     {"fe.disarm", "fe.uncommit"},
     kErrHardwareTimeout,
     40},
    {"running without disarm enabled",
     kAllCodes & ~T::kEnable4101,
     "control fe commit\ncontrol fe arm\ncontrol fe start\n",
     "",
     {"fe.stop", "fe.uncommit"},
     0,
     40},
    {"running with only start and stop", T::kEnable2 | T::kEnable3, "control fe start\n", "", {"fe.stop"}, 0, 40},
};

void PrintTo(const tCancelCase& c, std::ostream* os) { *os << c.name; }

class CancelUnwinder : public tTaskFixture, public testing::WithParamInterface<tCancelCase> {};

TEST_P(CancelUnwinder, UnwindsThroughControlInOrder) {
  const tCancelCase& c = GetParam();
  ASSERT_TRUE(run(taskHead(c.enables) + kUp + c.before));
  journal.clear();
  if (c.fails[0] != '\0') frontEnd.failOn(c.fails, kErrHardwareTimeout);
  ASSERT_TRUE(run("requestCancel fe\ncommitCancel fe\nexpect " + std::to_string(c.code) + "\n"));
  EXPECT_EQ(journal, c.calls);
  EXPECT_EQ(frontEndSupervisor()->getState(), c.state);
}

INSTANTIATE_TEST_SUITE_P(Cases, CancelUnwinder, testing::ValuesIn(kCancelCases), nTestSupport::tCaseNameOf());

// After a cancel the task can go up again: the flags are untouched and the
// primitive is still reserved.
TEST_F(tTaskFixture, ACancelledTaskCanCommitAgain) {
  ASSERT_TRUE(run(taskHead() + kUp + "control fe commit\ncontrol fe arm\ncontrol fe start\ncommitCancel fe\n"));
  journal.clear();
  ASSERT_TRUE(run("control fe commit\nexpectState fe 50\n"));
  EXPECT_EQ(journal, tJournal{"fe.commit"});
}

// ---- peers

const char* const kBothUp =
    "initialize fe\ninitialize xfer\nlink fe\nlink xfer\nreserve fe\nreserve xfer\nlinkResource fe\nlinkResource "
    "xfer\n";

TEST_F(tTaskFixture, LinkResourceHandsThePeersPrimitiveOverAndUnlinkTakesItBack) {
  ASSERT_TRUE(run(taskHead() + kBothUp));
  EXPECT_EQ(transfer.timing, &frontEnd);
  EXPECT_EQ(transferSupervisor()->peer(), frontEndSupervisor());
  journal.clear();
  ASSERT_TRUE(run("unlinkResource xfer\nrelease xfer\nunlink xfer\nexpectState xfer 10\n"));
  EXPECT_EQ(journal, tJournal{"xfer.attachTiming null"});
  EXPECT_EQ(transfer.timing, nullptr);
  EXPECT_EQ(transferSupervisor()->peer(), nullptr);
}

TEST_F(tTaskFixture, APeerThatIsMissingOrOfAnotherClassIsMinus89000) {
  ASSERT_TRUE(run(taskHead() + "set xferSettings peer=77\ninitialize fe\ninitialize xfer\nlink xfer\nexpect -89000\n"
                               "expectState xfer 10\n"
                               "set xferSettings peer=@xfer\ndeploy xfer\nlink xfer\nexpect -89000\n"
                               "set xferSettings peer=@fe\ndeploy xfer\nlink xfer\nexpectState xfer 20\n"));
}

TEST_F(tTaskFixture, LinkResourceWithoutAPrimitiveOfItsOwnIsMinus50004AtTheLinkersPlace) {
  ASSERT_TRUE(run(taskHead() + "initialize fe\ninitialize xfer\nlink fe\nlink xfer\nreserve fe\n"));
  // The transfer supervisor has its peer but has reserved nothing.
  tStatus2 status;
  harness.findSupervisor("xfer")->linkResource(status);
  ASSERT_EQ(status.getCode(), kErrMissingObject);
  EXPECT_STREQ(status.getImplementation()->getFile(), "tSingularLinker");
  EXPECT_EQ(status.getImplementation()->getLine(), 95u);
  EXPECT_EQ(transferSupervisor()->getState(), T::kStateLinked);
}

// A failing hand-over undoes nothing it did not do, and the transfer
// supervisor stays reserved but not linked.
TEST_F(tTaskFixture, AFailedHandOverLeavesTheResourceUnlinked) {
  ASSERT_TRUE(run(taskHead() + "initialize fe\ninitialize xfer\nlink fe\nlink xfer\nreserve fe\nreserve xfer\n"));
  transfer.failOn("attachTiming", kErrNotAllowed);
  ASSERT_TRUE(run("linkResource xfer\nexpect -50150\nexpectState xfer 30\n"));
  EXPECT_EQ(transfer.timing, nullptr);
}

}  // namespace
}  // namespace nSupervisorTests
