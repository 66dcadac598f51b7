// The supervisor frame's lifecycle through a two-supervisor task run by the
// harness: which state each operation and control code leaves, with a good
// and with a failed status, what reached the primitive, and the codes the
// frame itself raises.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testkit/supervisorFixture.h"

namespace nSupervisorTests {
namespace {

using tJournal = std::vector<std::string>;

// Runs harness scripts against the front end's supervisor and compares the status code, the state
// number and the journal of calls the primitive received. The table rows share one path: a prefix
// script climbs to a starting state, the journal is cleared, a failure may be arranged, and a
// single step follows. The other tests hand in an already failed status, check where a missing
// primitive is reported, and deploy changed settings. A prefix may use only control codes that the
// row's enable mask allows, since a disabled code is refused and leaves the state where it was.
constexpr uint32_t kNoArm = T::kEnable1 | T::kEnable2 | T::kEnable3 | T::kEnable4;
// With commit and arm both off, start is taken straight from 40, and stop finds no enabled level
// in between, so it returns to 40.
constexpr uint32_t kStartStopOnly = T::kEnable2 | T::kEnable3;

// Up to a state, the front end alone or both supervisors.
const char* const kTo10 = "initialize fe\n";
// Linked but with nothing reserved: at 20 a control code gives kErrMissingObject even when its
// enable flag is set.
const char* const kTo20 = "initialize fe\nlink fe\n";
const char* const kTo30 = "initialize fe\nlink fe\nreserve fe\n";
const char* const kTo40 = "initialize fe\nlink fe\nreserve fe\nlinkResource fe\n";
const char* const kTo50 = "initialize fe\nlink fe\nreserve fe\nlinkResource fe\ncontrol fe commit\n";
const char* const kTo60 = "initialize fe\nlink fe\nreserve fe\nlinkResource fe\ncontrol fe commit\ncontrol fe arm\n";
const char* const kTo70 =
    "initialize fe\nlink fe\nreserve fe\nlinkResource fe\ncontrol fe commit\ncontrol fe arm\ncontrol fe start\n";
// Start goes from 50 to 70 without passing 60. Under kNoArm the matching stop lands on 50 for the
// same reason.
const char* const kTo70NoArm =
    "initialize fe\nlink fe\nreserve fe\nlinkResource fe\ncontrol fe commit\ncontrol fe start\n";
const char* const kTo70StartOnly = "initialize fe\nlink fe\nreserve fe\nlinkResource fe\ncontrol fe start\n";

struct tCase {
  const char* name;
  uint32_t enables;
  const char* before;
  // May be null, which means no failure is arranged. It runs after the prefix, so a failure
  // planted on one operation cannot break a prefix that uses the same operation.
  std::function<void(tJournalingPrimitive&)> arrange;  // what the front end is told to fail
  const char* step;
  // A warning is expected back unchanged but does not hold the step up: commit with 50202 still
  // goes from 40 to 50.
  int32_t code;
  uint32_t state;
  // A call is journalled even when it fails, so a failed commit still lists "fe.commit". An empty
  // list claims that the step was refused or needed no call.
  tJournal calls;  // what reached the primitives during the step
};

// Rows are best read in pairs: a failed start stays at 60, while a failed stop still moves 70 to
// 60, and a disabled stop keeps 70 because the primitive was not asked. Names must differ in more
// than punctuation, since they become test names.
const tCase kCases[] = {
    // Build-up steps: forward on success, stay on failure.
    {"initialize", kAllCodes, "", nullptr, "initialize fe", 0, 10, {}},
    {"initialize with settings of another class",
     kAllCodes,
     "settings other nVQTESTS::tOtherSettings\n",
     nullptr,
     "initialize fe other",
     kErrWrongClass,
     0,
     {}},
    {"link", kAllCodes, kTo10, nullptr, "link fe", 0, 20, {}},
    {"reserve hands the settings to the primitive", kAllCodes, kTo20, nullptr, "reserve fe", 0, 30, {"fe.configure 7"}},
    {"reserve whose hand-over fails gives the primitive back",
     kAllCodes,
     kTo20,
     [](tJournalingPrimitive& p) { p.failOn("configure", kErrNotAllowed); },
     "reserve fe",
     kErrNotAllowed,
     20,
     {"fe.configure 7"}},
    {"linkResource", kAllCodes, kTo30, nullptr, "linkResource fe", 0, 40, {}},
    {"commit", kAllCodes, kTo40, nullptr, "control fe commit", 0, 50, {"fe.commit"}},
    {"commit that fails",
     kAllCodes,
     kTo40,
     [](tJournalingPrimitive& p) { p.failOn("commit", kErrHardwareTimeout); },
     "control fe commit",
     kErrHardwareTimeout,
     40,
     {"fe.commit"}},
    {"commit with a warning",
     kAllCodes,
     kTo40,
     [](tJournalingPrimitive& p) { p.failOn("commit", 50202); },
     "control fe commit",
     50202,
     50,
     {"fe.commit"}},
    {"arm", kAllCodes, kTo50, nullptr, "control fe arm", 0, 60, {"fe.arm"}},
    {"arm that fails",
     kAllCodes,
     kTo50,
     [](tJournalingPrimitive& p) { p.failOn("arm", kErrInTimerArmTimeout); },
     "control fe arm",
     kErrInTimerArmTimeout,
     50,
     {"fe.arm"}},
    {"start", kAllCodes, kTo60, nullptr, "control fe start", 0, 70, {"fe.start"}},
    {"start that fails",
     kAllCodes,
     kTo60,
     [](tJournalingPrimitive& p) { p.failOn("start", kErrHardwareTimeout); },
     "control fe start",
     kErrHardwareTimeout,
     60,
     {"fe.start"}},
    // Teardown codes move whatever the primitive reported, to the next level
    // whose pair is enabled.
    {"stop back to armed", kAllCodes, kTo70, nullptr, "control fe stop", 0, 60, {"fe.stop"}},
    {"stop that fails still leaves running",
     kAllCodes,
     kTo70,
     [](tJournalingPrimitive& p) { p.failOn("stop", kErrHardwareTimeout); },
     "control fe stop",
     kErrHardwareTimeout,
     60,
     {"fe.stop"}},
    {"stop without arm goes back to committed", kNoArm, kTo70NoArm, nullptr, "control fe stop", 0, 50, {"fe.stop"}},
    {"stop with only start and stop goes back to idle",
     kStartStopOnly,
     kTo70StartOnly,
     nullptr,
     "control fe stop",
     0,
     40,
     {"fe.stop"}},
    {"disarm", kAllCodes, kTo60, nullptr, "control fe disarm", 0, 50, {"fe.disarm"}},
    {"disarm that fails",
     kAllCodes,
     kTo60,
     [](tJournalingPrimitive& p) { p.failOn("disarm", kErrHardwareTimeout); },
     "control fe disarm",
     kErrHardwareTimeout,
     50,
     {"fe.disarm"}},
    {"uncommit", kAllCodes, kTo50, nullptr, "control fe uncommit", 0, 40, {"fe.uncommit"}},
    {"uncommit that fails",
     kAllCodes,
     kTo50,
     [](tJournalingPrimitive& p) { p.failOn("uncommit", kErrHardwareTimeout); },
     "control fe uncommit",
     kErrHardwareTimeout,
     40,
     {"fe.uncommit"}},
    {"unlinkResource", kAllCodes, kTo40, nullptr, "unlinkResource fe", 0, 30, {}},
    {"release", kAllCodes, kTo30, nullptr, "release fe", 0, 20, {}},
    {"release without a reservation", kAllCodes, kTo20, nullptr, "release fe", 0, 20, {}},
    {"unlink", kAllCodes, kTo20, nullptr, "unlink fe", 0, 10, {}},
    {"commitCancel when idle", kAllCodes, kTo40, nullptr, "commitCancel fe", 0, 40, {}},
    {"requestCancel does nothing", kAllCodes, kTo70, nullptr, "requestCancel fe", 0, 70, {}},
    // Refusals: nothing reaches the primitive and the state stays.
    {"a disabled commit", 0, kTo40, nullptr, "control fe commit", kErrUnsupported, 40, {}},
    {"a disabled stop while running",
     kAllCodes & ~T::kEnable3,
     kTo70,
     nullptr,
     "control fe stop",
     kErrUnsupported,
     70,
     {}},
    {"a disabled uncommit", kAllCodes & ~T::kEnable4, kTo50, nullptr, "control fe uncommit", kErrUnsupported, 50, {}},
    {"a code that is no code of the supervisor", kAllCodes, kTo40, nullptr, "control fe 4200", kErrUnsupported, 40, {}},
    {"the unlinkResource pseudo-code as a control code",
     kAllCodes,
     kTo50,
     nullptr,
     "control fe 4102",
     kErrUnsupported,
     50,
     {}},
    {"the initialize pseudo-code as a control code",
     kAllCodes,
     kTo50,
     nullptr,
     "control fe 4096",
     kErrUnsupported,
     50,
     {}},
    {"the cancel pseudo-code as a control code", kAllCodes, kTo70, nullptr, "control fe 4105", kErrUnsupported, 70, {}},
    {"a control code before anything is reserved",
     kAllCodes,
     kTo20,
     nullptr,
     "control fe commit",
     kErrMissingObject,
     20,
     {}},
    {"an own code before anything is reserved",
     kAllCodes,
     kTo20,
     nullptr,
     "control fe 0x1008 in=u32:1,u32:2,u32:3",
     kErrMissingObject,
     20,
     {}},
    // The supervisor's own codes never reach the tracker (they equal its
    // release and unlink pseudo-codes).
    {"own code 0x1007 leaves the state",
     kAllCodes,
     kTo50,
     nullptr,
     "control fe 0x1007 in=u32:2,i32:-10,i16:0,u16:3",
     0,
     50,
     {"fe.setRange 2 -10e0 u3"}},
    {"own code 0x1008 leaves the state",
     kAllCodes,
     kTo70,
     nullptr,
     "control fe 0x1008 in=u32:1,u32:2,u32:3",
     0,
     70,
     {"fe.setInputs 1 2 3"}},
    {"own code 0x1008 works with every generic code disabled",
     0,
     kTo40,
     nullptr,
     "control fe 0x1008 in=u32:1,u32:2,u32:3",
     0,
     40,
     {"fe.setInputs 1 2 3"}},
};

// Google Test finds this overload through the namespace of tCase and prints the row's name instead
// of its raw bytes.
void PrintTo(const tCase& c, std::ostream* os) { *os << c.name; }

class FrameLifecycle : public tTaskFixture, public testing::WithParamInterface<tCase> {};

TEST_P(FrameLifecycle, MovesTheStateAndReachesThePrimitive) {
  const tCase& c = GetParam();
  ASSERT_TRUE(run(taskHead(c.enables) + c.before));
  journal.clear();
  if (c.arrange) c.arrange(frontEnd);
  tStatus2 status;
  // The script itself checks the code: the warning row runs "control fe commit" followed by
  // "expect 50202". The step text carries no line end because it is added here.
  ASSERT_TRUE(run(std::string(c.step) + "\nexpect " + std::to_string(c.code) + "\n", status));
  EXPECT_EQ(frontEndSupervisor()->getState(), c.state);
  EXPECT_EQ(journal, c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameLifecycle, testing::ValuesIn(kCases), [](const testing::TestParamInfo<tCase>& info) {
      // Google Test accepts only letters, digits and underscores in a parameter name, so
      // everything else becomes an underscore: "stop back to armed" turns into
      // "stop_back_to_armed".
      std::string name;
      for (const char* c = info.param.name; *c != '\0'; ++c)
        name.push_back((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ? *c : '_');
      return name;
    });

// Every operation handed a status that already holds an error does nothing:
// no state change, nothing reaches the primitive or the pool, and the
// status keeps its error.
TEST_F(tTaskFixture, EveryOperationOnAFailedStatusDoesNothing) {
  // Starting from 70 makes the check strict: a primitive is reserved and a good stop would move
  // the state, so an operation that ran by mistake has something to disturb.
  ASSERT_TRUE(run(taskHead() + kTo70));
  journal.clear();
  iPrimitiveSupervisor& fe = *harness.findSupervisor("fe");
  const iPrimitiveSettings& settings = *harness.findSettings("feSettings");
  tControlParameterBlock in;
  // The own code gets a sized input block, so that a missing block cannot be what keeps it from
  // the primitive.
  ASSERT_TRUE(in.resize(16));
  using tOperation = std::function<void(tStatus2&)>;
  // The lambdas refer to locals of this test, so they must be called before it ends. Their order
  // is free, since each has to leave the supervisor at 70 for the next.
  const std::vector<std::pair<const char*, tOperation>> operations = {
      {"initialize", [&](tStatus2& s) { fe.initialize(settings, &harness.facade(), s); }},
      {"deploy", [&](tStatus2& s) { fe.deploy(settings, s); }},
      {"link", [&](tStatus2& s) { fe.link(harness.supervisorMap(), s); }},
      {"reserveResource", [&](tStatus2& s) { fe.reserveResource(s); }},
      {"linkResource", [&](tStatus2& s) { fe.linkResource(s); }},
      {"unlinkResource", [&](tStatus2& s) { fe.unlinkResource(s); }},
      {"releaseResource", [&](tStatus2& s) { fe.releaseResource(s); }},
      {"unlink", [&](tStatus2& s) { fe.unlink(s); }},
      {"control stop", [&](tStatus2& s) { fe.control(T::kStop, nullptr, nullptr, s); }},
      {"control own code", [&](tStatus2& s) { fe.control(kSetInputs, &in, nullptr, s); }},
      {"requestCancel", [&](tStatus2& s) { fe.requestCancel(s); }},
      {"commitCancel", [&](tStatus2& s) { fe.commitCancel(s); }},
  };
  for (const auto& [name, operation] : operations) {
    SCOPED_TRACE(name);
    tStatus2 status;
    // The place "caller" is part of the check: an operation that raised the same code anew would
    // keep the code but show another file name.
    setStatus(status, kErrCancelled, "caller", 7);
    operation(status);
    EXPECT_EQ(status.getCode(), kErrCancelled);
    EXPECT_STREQ(status.getImplementation()->getFile(), "caller");
    EXPECT_EQ(frontEndSupervisor()->getState(), T::kStateStarted);
    // The one reservation is the front end's, made by the prefix. releaseResource must not drop it
    // and reserveResource must not add to it.
    EXPECT_EQ(harness.pool().reservationCount(), 1u);
  }
  EXPECT_EQ(journal, tJournal{});
}

// The frame's own reports carry the places the framework's peers keep.
TEST_F(tTaskFixture, AMissingPrimitiveIsReportedAtTheAutoControllersPlace) {
  ASSERT_TRUE(run(taskHead() + kTo20));
  tStatus2 status;
  harness.findSupervisor("fe")->control(T::kCommit, nullptr, nullptr, status);
  // Asserted rather than expected, so that the place is read only from a status that holds this
  // error.
  ASSERT_EQ(status.getCode(), kErrMissingObject);
  EXPECT_STREQ(status.getImplementation()->getComponent(), "vqtesslk");
  EXPECT_STREQ(status.getImplementation()->getFile(), "tAutoController");
  EXPECT_EQ(status.getImplementation()->getLine(), 30u);
}

// Deploy copies: the supervisor keeps its own record, so the framework's
// record may change or go; a deploy while reserved hands the new values on.
TEST_F(tTaskFixture, DeployKeepsACopyAndHandsItToAReservedPrimitive) {
  ASSERT_TRUE(run(taskHead() + "initialize fe\n"));
  auto* record = objectCast<tTestSettings>(static_cast<tObject*>(harness.findSettings("feSettings")));
  // Changes the harness's record without a deploy, so the supervisor must still answer 7 from its
  // own copy.
  record->configuration = 99;
  EXPECT_EQ(frontEndSupervisor()->getSettings().configuration, 7u);
  // This reserve hands over 7, not the 99 written above, since 99 was not deployed. The later
  // deploy passes 12 to the primitive at once, with no second reserve.
  ASSERT_TRUE(run("link fe\nreserve fe\nset feSettings configuration=12 enables=0\ndeploy fe\n"));
  EXPECT_EQ(journal, (tJournal{"fe.configure 7", "fe.configure 12"}));
  // Deploy renews the tracker's flags too: enables=0 leaves none set.
  EXPECT_EQ(frontEndSupervisor()->getTracker().getFlags(), 0u);
}

// With no primitive reserved, deploy can only replace the supervisor's copy, and the later reserve
// hands that copy over. The 7 the task began with does not reach the primitive, so the journal
// holds a single configure with 5.
TEST_F(tTaskFixture, DeployBeforeReserveOnlyCopies) {
  ASSERT_TRUE(run(taskHead() + "initialize fe\nset feSettings configuration=5\ndeploy fe\n"));
  EXPECT_EQ(journal, tJournal{});
  EXPECT_EQ(frontEndSupervisor()->getSettings().configuration, 5u);
  ASSERT_TRUE(run("link fe\nreserve fe\n"));
  EXPECT_EQ(journal, tJournal{"fe.configure 5"});
}

}  // namespace
}  // namespace nSupervisorTests
