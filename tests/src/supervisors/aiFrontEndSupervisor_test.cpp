// The AI scanning front end's supervisor over a front end that journals
// what it is asked: when the channel list reaches the front end, which
// generic codes the settings let through, and the two channel-editing codes
// with their in blocks (outside input).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aiSupervisorTestSupport.h"
#include "harness/faults.h"
#include "supervisors/tAIScanningFrontEndSettings.h"
#include "supervisors/tBaseAIScanningFrontEndSupervisor.h"

namespace nAISupervisorTests {
namespace {

using nPlatformHarness::tAllocationFaults;
using nVQTESSL100::tAIScanningFrontEndSettings;
using nVQTESSL100::tBaseAIScanningFrontEndSupervisor;
using nVQTESSP100::tBaseAIScanningFrontEndPrimitive;
using T = tSupervisorStateTracker;

class tRecordingFrontEnd final : public tBaseAIScanningFrontEndPrimitive {
 public:
  explicit tRecordingFrontEnd(tJournal& j) : tBaseAIScanningFrontEndPrimitive(nullptr), _j(j) {}

  // The entry is written before the base call, so it shows that the list was handed over, not that
  // the base accepted it. Forwarding is needed because the tests read the stored list back through
  // channelList().
  void setChannelList(const nVQTESSP100::tAIChannelList& list, tStatus2& s) override {
    log("setChannelList " + std::to_string(list.size()), s);
    tBaseAIScanningFrontEndPrimitive::setChannelList(list, s);
  }
  void reservedControlStep1(tStatus2& s) override { log("reserved1", s); }
  void commit(tStatus2& s) override { log("commit", s); }
  void reservedControlStep2(tStatus2& s) override { log("reserved2", s); }
  void onControl4100(tStatus2& s) override { log("4100", s); }
  void onControl2(tStatus2& s) override {
    log("2", s);
    tBaseAIScanningFrontEndPrimitive::onControl2(s);
  }
  void onControl3(tStatus2& s) override {
    log("3", s);
    tBaseAIScanningFrontEndPrimitive::onControl3(s);
  }
  void onControl4101(tStatus2& s) override { log("4101", s); }
  void reservedControlStep3(tStatus2& s) override { log("reserved3", s); }
  void uncommit(tStatus2& s) override { log("uncommit", s); }
  void reservedControlStep4(tStatus2& s) override { log("reserved4", s); }

 private:
  // A call that arrives with an already failed status leaves no entry, so the journal lists the
  // steps reached while the status was still good.
  void log(const std::string& what, tStatus2& s) {
    if (!failed(s)) _j.push_back(what);
  }
  // Held by reference: the journal must be constructed before this object and outlive it.
  tJournal& _j;
};

// A symmetric range of whole volts.
bool isVolts(const tPhysicalValueRange& r, int32_t volts) {
  // Compares the written form, not the value: 10 V stored as mantissa 1 with exponent 1 would not
  // match volts = 10.
  return r.low.mantissa == -volts && r.high.mantissa == volts && r.low.exponent == 0 && r.high.exponent == 0 &&
         r.low.unit == 1 && r.high.unit == 1;
}

const char* const kRange = "0x1007";
// The in block for this code is three u32 values: channel index, first selector, second selector.
const char* const kInputs = "0x1008";
// Channel 1 to +-1 V: index, low (mantissa, exponent, unit), high.
const char* const kOneVolt = "in=u32:1,i32:-1,i16:0,u16:1,i32:1,i16:0,u16:1";

class AIFrontEndSupervisor : public testing::Test {
 protected:
  // The pool is parked under the same board, type and index 0 that head() writes into the
  // settings. Change one without the other and the identifiers no longer match.
  AIFrontEndSupervisor() {
    nTaskHarness::addModuleConfigurers(harness);
    tStatus2 status;
    harness.park(tGeneralIdentifier(kBoard, "AIScanningFrontEnd", 0), pool, status);
    EXPECT_EQ(status.getCode(), 0);
  }

  // Settings s (two channels, board front end 0) and supervisor fe, or
  // with a suffix to both names.
  static std::string head(uint32_t controlEnabled = 1, const std::string& suffix = "") {
    // Suffix "7" gives settings s7 and supervisor fe7, so several pairs can live in one harness.
    // The script stops once the supervisor is created; each test appends the lifecycle steps it
    // needs. Channel 1 gets first selector 1 and keeps its defaults otherwise.
    const std::string s = "s" + suffix;
    return "settings " + s + " " + tAIScanningFrontEndSettings::kRegisteredName + "\nset " + s + " board=" +
           kBoardText + " type=AIScanningFrontEnd index=0 channels=2 1.first=1 controlEnabled=" +
           std::to_string(controlEnabled) + "\nsupervisor fe" + suffix + " " +
           tBaseAIScanningFrontEndSupervisor::kRegisteredName + " " + s + "\n";
  }
  // ADD_FAILURE is used because a fatal assertion cannot return a value. It records the harness's
  // reason, and callers wrap the call in ASSERT_TRUE to stop the test.
  bool run(const std::string& script) {
    tStatus2 status;
    const bool ran = harness.runScript(script, status);
    if (!ran) ADD_FAILURE() << harness.why();
    return ran;
  }
  tBaseAIScanningFrontEndSupervisor* supervisor(const std::string& name = "fe") {
    return objectCast<tBaseAIScanningFrontEndSupervisor>(static_cast<tObject*>(harness.findSupervisor(name)));
  }
  tAIScanningFrontEndSettings* settings(const std::string& name = "s") {
    return objectCast<tAIScanningFrontEndSettings>(static_cast<tObject*>(harness.findSettings(name)));
  }
  // Reads the front end's own copy of the list, not the settings, so a check on it shows what
  // actually arrived there.
  const tPhysicalValueRange& rangeOf(size_t channel) const { return frontEnd.channelList()[channel].range; }

  // Member order matters from here down: each member is built before those that refer to it, and
  // the harness, declared last, is destroyed first, while the pool, front end, journal and
  // registered classes still exist.
  tModuleClasses classes{{tAIScanningFrontEndSettings::kRegisteredName,
                          tBaseAIScanningFrontEndSupervisor::kRegisteredName,
                          "nVQTESSL100::tInputTimingControllerSettings"}};
  tJournal journal;
  tRecordingFrontEnd frontEnd{journal};
  nVQTESSL100::tAIFrontEndLeafPool pool{&frontEnd};
  nTaskHarness::tTaskHarness harness;
};

TEST_F(AIFrontEndSupervisor, TheListReachesTheFrontEndOnlyOnceItIsReserved) {
  ASSERT_TRUE(run(head() + "initialize fe\nlink fe\n"));
  // Initialize and link must leave the front end untouched, since the supervisor has not reserved
  // one yet.
  EXPECT_EQ(journal, tJournal{});
  ASSERT_TRUE(run("reserve fe\n"));
  EXPECT_EQ(journal, tJournal{"setChannelList 2"});
  EXPECT_EQ(frontEnd.channelList()[1].firstInput, 1);
  EXPECT_EQ(supervisor()->getFrontEnd(), &frontEnd);
  // A later deploy hands the changed list on at once.
  ASSERT_TRUE(run("set s channels=3\ndeploy fe\n"));
  // The journal accumulates over the whole test. The second entry comes from the deploy itself,
  // with no new reserve in between.
  EXPECT_EQ(journal, (tJournal{"setChannelList 2", "setChannelList 3"}));
  EXPECT_EQ(frontEnd.channelList().size(), 3u);
  // State 20 is where a linked but unreserved supervisor stands, so release goes back one step and
  // also drops the front end pointer.
  ASSERT_TRUE(run("release fe\nexpectState fe 20\nexpectReserved 0\n"));
  EXPECT_EQ(supervisor()->getFrontEnd(), nullptr);
}

TEST_F(AIFrontEndSupervisor, DeployRefusesAnotherClassAndAFailedList) {
  ASSERT_TRUE(run(head() + "settings other nVQTESSL100::tInputTimingControllerSettings\nsetup\n"
                           "deploy fe other\nexpect -89000\n"));
  // A list that lost a record to memory: refused, the front end keeps its own.
  ASSERT_TRUE(run("settings broken " + std::string(tAIScanningFrontEndSettings::kRegisteredName) + "\n"));
  // Makes the next allocation fail, so the append below loses its record and marks the list as
  // failed. Disarming before the next script keeps the harness's own allocations out of it.
  tAllocationFaults::failNth(1);
  EXPECT_FALSE(settings("broken")->channelList.append(nVQTESSP100::tAIChannelRecord()));
  tAllocationFaults::disarm();
  ASSERT_TRUE(run("deploy fe broken\nexpect -50352\n"));
  // Still the single entry from setup: neither refused deploy got as far as setChannelList.
  EXPECT_EQ(journal, tJournal{"setChannelList 2"});
  EXPECT_EQ(frontEnd.channelList().size(), 2u);
}

TEST_F(AIFrontEndSupervisor, ControlEnabledSetsTheFourFlagsAndNeverStartOrStop) {
  struct tCase {
    // The value 7 shows that nonzero counts as enabled, not just 1.
    uint32_t controlEnabled;
    bool enabled;
  } const cases[] = {{0, false}, {1, true}, {7, true}};
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.controlEnabled);
    const std::string suffix = std::to_string(c.controlEnabled);
    // Initialize alone is enough to set the flags; no front end is linked or reserved here.
    ASSERT_TRUE(run(head(c.controlEnabled, suffix) + "initialize fe" + suffix + "\n"));
    const tSupervisorStateTracker& tracker = supervisor("fe" + suffix)->getTracker();
    EXPECT_EQ(tracker.isEnabled1(), c.enabled);
    EXPECT_EQ(tracker.isEnabled4100(), c.enabled);
    EXPECT_EQ(tracker.isEnabled4101(), c.enabled);
    EXPECT_EQ(tracker.isEnabled4(), c.enabled);
    EXPECT_FALSE(tracker.isEnabled2());
    EXPECT_FALSE(tracker.isEnabled3());
  }
}

TEST_F(AIFrontEndSupervisor, TheEnabledCodesRunTheFrontEndAndCodes2And3AreRefused) {
  // The state climbs 40, 50, 60 with commit and arm, and steps back with disarm and uncommit.
  // Start and stop are refused at 60, where arming is already done, so the refusal comes from the
  // flags and not from a wrong state. The unknown code 77 gets the same error.
  ASSERT_TRUE(run(head() + "setup\ncontrol fe commit\nexpectState fe 50\ncontrol fe arm\nexpectState fe 60\n"
                           "control fe start\nexpect -50256\ncontrol fe stop\nexpect -50256\nexpectState fe 60\n"
                           "control fe disarm\nexpectState fe 50\ncontrol fe uncommit\nexpectState fe 40\n"
                           "control fe 77\nexpect -50256\nteardown\nexpectReserved 0\n"));
  // No "2" or "3" appears: start and stop were refused before the front end was called.
  EXPECT_EQ(journal, (tJournal{"setChannelList 2", "commit", "4100", "4101", "uncommit"}));
}

// With the generic codes off, only the channel codes run: a generic code is
// refused before the front end acts, and the state stays.
TEST_F(AIFrontEndSupervisor, WithControlDisabledOnlyTheChannelCodesRun) {
  ASSERT_TRUE(run(head(0) + "setup\n"));
  // Setup leaves the state at 40, and it must still be 40 after each refused code.
  for (const char* code : {"commit", "arm", "start", "stop", "disarm", "uncommit"})
    ASSERT_TRUE(run(std::string("control fe ") + code + "\nexpect -50256\nexpectState fe 40\n")) << code;
  ASSERT_TRUE(run(std::string("control fe ") + kRange + " " + kOneVolt + "\ncontrol fe " + kInputs +
                  " in=u32:0,u32:3,u32:257\n"));
  // The channel codes change the front end's list without a second setChannelList, so the edits
  // below are made on the list it already holds.
  EXPECT_EQ(journal, tJournal{"setChannelList 2"});
  EXPECT_TRUE(isVolts(rangeOf(1), 1));
  EXPECT_EQ(frontEnd.channelList()[0].firstInput, 3);
  EXPECT_EQ(frontEnd.channelList()[0].secondInput, 257);
}

// 0x1007 and 0x1008 equal the tracker's pseudo-codes of releaseResource and
// unlink (4103, 4104): the state must not follow them.
TEST_F(AIFrontEndSupervisor, TheChannelCodesLeaveTheStateWhereItWas) {
  ASSERT_TRUE(run(head() + "setup\ncontrol fe commit\ncontrol fe arm\n"));
  ASSERT_TRUE(run(std::string("control fe ") + kRange + " " + kOneVolt + "\nexpectState fe 60\n"));
  ASSERT_TRUE(run(std::string("control fe ") + kInputs + " in=u32:1,u32:5,u32:274\nexpectState fe 60\n"));
  // Unwinding from 60 has to run both disarm and uncommit. Had a channel code moved the tracked
  // state, these steps would not match the journal below.
  ASSERT_TRUE(run("commitCancel fe\nexpectState fe 40\n"));
  EXPECT_EQ(journal, (tJournal{"setChannelList 2", "commit", "4100", "4101", "uncommit"}));
  // The edited selector outlives the cancel; the settings' value of 1 is not put back.
  EXPECT_EQ(frontEnd.channelList()[1].firstInput, 5);
}

TEST_F(AIFrontEndSupervisor, TheChannelCodesCheckTheirInBlocks) {
  // A complete range block is an index and two limits of mantissa, exponent and unit; an inputs
  // block is an index and two selectors. No block at all gives kErrMissingObject, while a short
  // block or a bad index gives kErrNotAllowed. With two channels, index 2 is the first one the
  // list lacks.
  struct tCase {
    const char* name;
    const char* code;
    const char* in;
    int32_t expected;
  } const cases[] = {
      {"range without a block", kRange, "", kErrMissingObject},
      {"range ending after the index", kRange, "in=u32:1", kErrNotAllowed},
      {"range ending after the low limit", kRange, "in=u32:1,i32:-1,i16:0,u16:1", kErrNotAllowed},
      {"range ending inside the high limit", kRange, "in=u32:1,i32:-1,i16:0,u16:1,i32:1,i16:0", kErrNotAllowed},
      {"range of a channel the list lacks", kRange, "in=u32:2,i32:-1,i16:0,u16:1,i32:1,i16:0,u16:1",
       kErrNotAllowed},
      {"inputs without a block", kInputs, "", kErrMissingObject},
      {"inputs ending after the index", kInputs, "in=u32:1", kErrNotAllowed},
      {"inputs ending after the first selector", kInputs, "in=u32:1,u32:4", kErrNotAllowed},
      {"inputs of a channel the list lacks", kInputs, "in=u32:2,u32:4,u32:274", kErrNotAllowed},
  };
  ASSERT_TRUE(run(head() + "setup\n"));
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(run(std::string("control fe ") + c.code + " " + c.in + "\nexpect " + std::to_string(c.expected) +
                    "\nexpectState fe 40\n"));
    // Channel 1 must keep its default +-10 V and selectors 1 and 0 after each case. A block
    // applied piece by piece would show here, for example as a first selector of 4 from the block
    // that ends after it.
    EXPECT_TRUE(isVolts(rangeOf(1), 10));
    EXPECT_EQ(frontEnd.channelList()[1].firstInput, 1);
    EXPECT_EQ(frontEnd.channelList()[1].secondInput, 0);
  }
  // The index beyond the list is the front end's own refusal.
  ASSERT_TRUE(run(std::string("control fe ") + kInputs + " in=u32:2,u32:4,u32:274\nexpect -50150\n"));
  // The last result belongs to the expect line, so the control's own result is the one before it.
  EXPECT_NE(harness.results()[harness.results().size() - 2].source.find(tBaseAIScanningFrontEndPrimitive::kSource),
            std::string::npos);
}

TEST_F(AIFrontEndSupervisor, EveryCodeWithoutAReservedFrontEndIsMissingObject) {
  ASSERT_TRUE(run(head() + "initialize fe\nlink fe\n"));
  // Code 77 is unknown, yet it also reports the missing object here, where a reserved front end
  // gives -50256: the front end is checked before the code.
  const std::vector<std::string> codes = {"commit", "77", "0x1007 " + std::string(kOneVolt),
                                          "0x1008 in=u32:0,u32:1,u32:274"};
  for (const std::string& code : codes)
    ASSERT_TRUE(run("control fe " + code + "\nexpect -50004\nexpectState fe 20\n")) << code;
  EXPECT_EQ(journal, tJournal{});
}

// What a script sets on the settings is outside input.
TEST_F(AIFrontEndSupervisor, TheSettingsConfigurerRefusesWhatItDoesNotKnow) {
  // The list has channels 0 and 1, so "2.first" is out of range. An exponent of 40000 does not fit
  // a signed 16-bit value, whose maximum is 32767. 257 channels is one more than the 256 accepted
  // below.
  struct tCase {
    const char* set;
    int32_t expected;
  } const cases[] = {
      {"colour=1", kErrInvalidArgument},    {"2.first=1", kErrIndexOutOfRange}, {"1.colour=1", kErrInvalidArgument},
      {"channels=257", kErrValueTooLarge}, {"1.exponent=40000", kErrInvalidArgument},
      {"controlEnabled=x", kErrInvalidArgument},
  };
  ASSERT_TRUE(run(head()));
  for (const tCase& c : cases)
    ASSERT_TRUE(run(std::string("set s ") + c.set + "\nexpect " + std::to_string(c.expected) + "\n")) << c.set;
  // channels=256 stands first because channel 255 does not exist until the list has grown.
  ASSERT_TRUE(run("set s channels=256 255.low=-5 255.high=5 255.unit=1 delay=7\n"));
  const tAIScanningFrontEndSettings& read = *settings();
  EXPECT_EQ(read.channelList.size(), 256u);
  EXPECT_TRUE(isVolts(read.channelList[255].range, 5));
  EXPECT_EQ(read.channelList.postProgramDelay, 7u);
}

}  // namespace
}  // namespace nAISupervisorTests
