// The task harness: its line parser (outside input, with caps), its
// argument parsers, and how it runs, expects and tears down a task.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boundedNumber.h"
#include "stepScript.h"
#include "testkit/supervisorFixture.h"

namespace nSupervisorTests {
namespace {

using nTaskHarness::parseTaskScript;
using nTaskHarness::tScriptError;
using nTaskHarness::tScriptLimits;
using nTaskHarness::tStep;
using tJournal = std::vector<std::string>;

TEST(TaskScript, StepsAreWordsOfALineWithoutCommentsOrBlankLines) {
  std::vector<tStep> steps;
  tScriptError error;
  ASSERT_EQ(parseTaskScript("# a task\n\nsettings s  cls\r\n\tcontrol fe 1   # commit\nsetup", steps, error), 0);
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].verb, "settings");
  EXPECT_EQ(steps[0].arguments, (std::vector<std::string>{"s", "cls"}));
  EXPECT_EQ(steps[0].line, 3u);
  EXPECT_EQ(steps[1].arguments, (std::vector<std::string>{"fe", "1"}));
  EXPECT_EQ(steps[2].verb, "setup");
  EXPECT_EQ(steps[2].line, 5u);
}

struct tRefusal {
  const char* name;
  // Held as std::string and not as a char pointer, so that the NUL case keeps the bytes after its
  // NUL.
  std::string text;
  int32_t code;
  // Counted from 1; 0 means the script as a whole was refused and no single line is to blame.
  uint32_t line;
};

// In order: bytes in the script, bytes in a line, steps, words in a line, bytes in a word. The
// table below leans on this order: four one-word lines break the cap of 3 steps, and five words
// break the cap of 4.
const tScriptLimits kSmall{64, 16, 3, 4, 8};

const std::vector<tRefusal> kRefusals = {
    {"a script over its cap", std::string(65, 'a'), kErrValueTooLarge, 0},
    {"a line over its cap", "ok\n" + std::string(17, 'b') + "\n", kErrValueTooLarge, 2},
    {"a word over its cap", "abcdefghi\n", kErrValueTooLarge, 1},
    {"too many words", "a b c d e\n", kErrValueTooLarge, 1},
    {"too many steps", "a\nb\nc\nd\n", kErrValueTooLarge, 4},
    {"a control character", "a b\x01\n", kErrInvalidArgument, 1},
    {"a byte that is not text", "a \xC3\xA9\n", kErrInvalidArgument, 1},
    {"a NUL", std::string("a\0b\n", 4), kErrInvalidArgument, 1},
};

TEST(TaskScript, RefusesWhatBreaksACapOrIsNotText) {
  for (const tRefusal& r : kRefusals) {
    SCOPED_TRACE(r.name);
    // A step is already in the vector, so the size check below shows that a refusal neither adds
    // to it nor clears it. It matters most for "too many steps", where three good lines come
    // before the refused one.
    std::vector<tStep> steps = {{"kept", {}, 0}};
    tScriptError error;
    EXPECT_EQ(parseTaskScript(r.text, steps, error, kSmall), r.code);
    EXPECT_EQ(error.line, r.line);
    // A message has a bound of 144 characters, whatever the length of the text that was refused.
    EXPECT_LE(error.message.size(), 64u + 80u);
    EXPECT_EQ(steps.size(), 1u) << "nothing is appended on a refusal";
  }
}

TEST(TaskScript, TheDefaultCapsHoldAScriptAtEachLimit) {
  std::string script;
  for (int i = 0; i < 512; ++i) script += "a\n";
  std::vector<tStep> steps;
  tScriptError error;
  EXPECT_EQ(parseTaskScript(script, steps, error), 0);
  EXPECT_EQ(parseTaskScript(script + "a\n", steps, error), kErrValueTooLarge);
  steps.clear();
  // The verb, fourteen single letters and one word of 64 characters make 16 words, so this line
  // sits at the word count and the word length limits together. One more word, or a word of 65,
  // tips it over.
  const std::string sixteen = "v a b c d e f g h i j k l m n " + std::string(64, 'w');
  EXPECT_EQ(parseTaskScript(sixteen, steps, error), 0);
  EXPECT_EQ(parseTaskScript(sixteen + " x", steps, error), kErrValueTooLarge);
  EXPECT_EQ(parseTaskScript(std::string(65, 'w'), steps, error), kErrValueTooLarge);
}

TEST(HarnessArguments, NumbersAreCheckedAgainstTheirType) {
  uint64_t u = 0;
  EXPECT_TRUE(nTaskHarness::parseNumber("0xFFFFFFFF", UINT32_MAX, u));
  EXPECT_FALSE(nTaskHarness::parseNumber("0x100000000", UINT32_MAX, u));
  EXPECT_FALSE(nTaskHarness::parseNumber("4294967296", UINT32_MAX, u));
  EXPECT_TRUE(nTaskHarness::parseNumber("18446744073709551615", UINT64_MAX, u));
  // This is 2 to the power 64, which would wrap to 0 in a uint64_t, so the overflow has to be
  // noticed while the digits are gathered and not by comparing the result with the limit.
  EXPECT_FALSE(nTaskHarness::parseNumber("18446744073709551616", UINT64_MAX, u));
  EXPECT_FALSE(nTaskHarness::parseNumber("", UINT32_MAX, u));
  EXPECT_FALSE(nTaskHarness::parseNumber("0x", UINT32_MAX, u));
  EXPECT_FALSE(nTaskHarness::parseNumber("12a", UINT32_MAX, u));
  // The one bounded parser's reading: no sign, space, suffix or second prefix.
  for (const char* refused : {"+1", "-1", " 1", "1 ", "0x0x1", "1e3", "0x-1"}) {
    EXPECT_FALSE(nTaskHarness::parseNumber(refused, UINT32_MAX, u)) << refused;
  }
  EXPECT_TRUE(nTaskHarness::parseNumber("010", UINT32_MAX, u));
  EXPECT_EQ(u, 10u) << "leading zeros are decimal";
  int64_t i = 0;
  // The negative side reaches one further than the positive: 2147483648 is accepted with a minus
  // sign and refused without one.
  EXPECT_TRUE(nTaskHarness::parseSigned("-2147483648", INT32_MIN, INT32_MAX, i));
  EXPECT_EQ(i, INT32_MIN);
  EXPECT_FALSE(nTaskHarness::parseSigned("-2147483649", INT32_MIN, INT32_MAX, i));
  EXPECT_FALSE(nTaskHarness::parseSigned("2147483648", INT32_MIN, INT32_MAX, i));
  EXPECT_FALSE(nTaskHarness::parseSigned("-", INT32_MIN, INT32_MAX, i));
}

TEST(HarnessArguments, ControlCodesByNumberNameOrFourCharacters) {
  uint32_t code = 0;
  ASSERT_TRUE(nTaskHarness::parseControlCode("'hhom'", code));
  // The first character lands in the highest byte: h, h, o, m are 0x68, 0x68, 0x6F, 0x6D. A quoted
  // code needs exactly four characters to fill the word, which is why 'hho' is refused below.
  EXPECT_EQ(code, 0x68686F6Du);
  ASSERT_TRUE(nTaskHarness::parseControlCode("disarm", code));
  EXPECT_EQ(code, 4101u);
  ASSERT_TRUE(nTaskHarness::parseControlCode("0x1007", code));
  EXPECT_EQ(code, 0x1007u);
  EXPECT_FALSE(nTaskHarness::parseControlCode("'hho'", code));
  EXPECT_FALSE(nTaskHarness::parseControlCode("launch", code));
}

TEST(HarnessArguments, BlockValuesAreTypedAndBounded) {
  std::vector<uint8_t> bytes;
  std::string why;
  ASSERT_TRUE(nTaskHarness::parseBlockValues("u8:255,i16:-1,u32:0x01020304,u64:1", bytes, why));
  // Values are laid down little-endian with no padding between them: 1 byte for the u8, 2 for the
  // i16, 4 for the u32 and 8 for the u64, 15 in all. A block that should match a padded structure
  // must spell out its padding.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 4, 3, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(nTaskHarness::parseBlockValues("u8:256", bytes, why));
  EXPECT_FALSE(nTaskHarness::parseBlockValues("i16:-32769", bytes, why));
  EXPECT_FALSE(nTaskHarness::parseBlockValues("u32", bytes, why));
  EXPECT_FALSE(nTaskHarness::parseBlockValues("f32:1", bytes, why));
  EXPECT_FALSE(nTaskHarness::parseBlockValues("u8:1,", bytes, why));
  std::string many;
  // Each of the 65 values is fine by itself, so only their number can cause the refusal.
  for (int i = 0; i < 65; ++i) many += (i == 0 ? "" : ",") + std::string("u8:1");
  EXPECT_FALSE(nTaskHarness::parseBlockValues(many, bytes, why));
  tGUID guid;
  ASSERT_TRUE(nTaskHarness::parseGUID("{11111111-2222-2222-3333-333344444444}", guid));
  EXPECT_EQ(guid, kBoard);
  EXPECT_FALSE(nTaskHarness::parseGUID("1111", guid));
}

// ---- running

TEST_F(tTaskFixture, RuntimeIdsAreGivenInOrderOrAsAsked) {
  ASSERT_TRUE(run(taskHead() +
                  "settings s3 nVQTESTS::tTestSettings\nsupervisor fixed nVQTESTS::tFrontEndSupervisor s3 id=9\n"));
  EXPECT_EQ(harness.runtimeIDOf("fe"), 1u);
  EXPECT_EQ(harness.runtimeIDOf("xfer"), 2u);
  EXPECT_EQ(harness.runtimeIDOf("fixed"), 9u);
  // In turn: an id already in use, the reserved-looking top id, a name already in use, a settings
  // class where a supervisor is needed, an unknown class and unknown settings. The top id is
  // refused even though it lies inside the range that a refused number quotes. Each `expect` takes
  // up the failure before it, so the run goes on to the next try.
  ASSERT_TRUE(
      run("supervisor twice nVQTESTS::tFrontEndSupervisor s3 id=9\nexpect -50000\n"
          "supervisor none nVQTESTS::tFrontEndSupervisor s3 id=0xFFFFFFFF\nexpect -50000\n"
          "supervisor fe nVQTESTS::tFrontEndSupervisor s3\nexpect -50000\n"
          "supervisor x nVQTESTS::tTestSettings s3\nexpect -89000\n"
          "supervisor y nVQTESTS::tNoSuchSupervisor s3\nexpect -88300\n"
          "supervisor z nVQTESTS::tFrontEndSupervisor noSettings\nexpect -50004\n"));
  ASSERT_TRUE(run("initialize fixed\n"));
  // The refused tries above named the same settings, so finding 9 here also shows that none of
  // them left another id behind.
  EXPECT_EQ(harness.findSettings("s3")->getRuntimePrimitiveID(), 9u);
}

TEST_F(tTaskFixture, AFailedStepStopsTheRunUnlessItIsExpected) {
  tStatus2 status;
  EXPECT_FALSE(harness.runScript(taskHead() + "initialize fe\ncontrol fe commit\ninitialize xfer\n", status));
  EXPECT_EQ(status.getCode(), kErrMissingObject);
  EXPECT_NE(harness.why().find("line 8: control failed"), std::string::npos) << harness.why();
  EXPECT_EQ(transferSupervisor()->getState(), 0u) << "the step after the failure ran";
}

TEST_F(tTaskFixture, AnExpectationThatDoesNotHoldStopsTheRun) {
  tStatus2 status;
  EXPECT_FALSE(harness.runScript(taskHead() + "initialize fe\nexpect -50004\ninitialize xfer\n", status));
  // The step itself ended with 0 and has no failure code to pass on, so the unmet expectation
  // supplies one.
  EXPECT_EQ(status.getCode(), kErrInvalidArgument);
  EXPECT_NE(harness.why().find("ended with 0, not -50004"), std::string::npos) << harness.why();
  // A new status is used because the first still holds the earlier failure. The harness keeps its
  // task between runs: fe is in state 10 from the `initialize` of the script before.
  tStatus2 second;
  EXPECT_FALSE(harness.runScript("expectState fe 40\n", second));
  EXPECT_NE(harness.why().find("fe is in state 10, not 40"), std::string::npos) << harness.why();
}

// After a failed step, an expectation other than `expect CODE` does not
// look: the run ends with the step's own failure, not with a mismatch of
// its own.
TEST_F(tTaskFixture, AFailedStepIsNotHiddenByTheExpectationAfterIt) {
  ASSERT_TRUE(run(taskHead()));
  for (const char* after : {"expectReserved 1\n", "expectState fe 40\n", "expectOut u8:1\n"}) {
    SCOPED_TRACE(after);
    tStatus2 status;
    EXPECT_FALSE(harness.runScript(std::string("control fe 0x2000\n") + after + "initialize fe\n", status));
    EXPECT_EQ(status.getCode(), kErrMissingObject);
    EXPECT_NE(harness.why().find("line 1: control failed"), std::string::npos) << harness.why();
  }
}

TEST_F(tTaskFixture, WhatTheHarnessRefusesItselfNamesTheLine) {
  struct tCase {
    const char* script;
    int32_t code;
  };
  // Malformed steps give an invalid argument, names that nothing carries give a missing object,
  // and out=65537 is too large because the cap is 65536.
  const tCase cases[] = {
      {"launch fe\n", kErrInvalidArgument},
      {"link nobody\n", kErrMissingObject},
      {"link\n", kErrInvalidArgument},
      {"control fe\n", kErrInvalidArgument},
      {"control fe 1 in=u32:1 in=u32:2\n", kErrInvalidArgument},
      {"control fe 1 out=65537\n", kErrValueTooLarge},
      {"control fe 1 sideways=1\n", kErrInvalidArgument},
      {"set feSettings colour\n", kErrInvalidArgument},
      {"set feSettings peer=@nobody\n", kErrMissingObject},
      {"settings c nVQTESSL100::tRemotingCalibrationManagerSettings\nset c value=1\n", kErrUnsupported},
  };
  ASSERT_TRUE(run(taskHead()));
  // All cases share one harness, so a refused step must leave it able to take the next script.
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.script);
    tStatus2 status;
    EXPECT_FALSE(harness.runScript(c.script, status));
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_NE(harness.why().find("line "), std::string::npos) << harness.why();
  }
}

// A number the harness refuses is refused in the host's one format.
TEST_F(tTaskFixture, ARefusedNumberSaysItsRange) {
  ASSERT_TRUE(run(taskHead()));
  // The first value is 65537, one past the range. The second is refused for its plus sign, though
  // 3 itself would fit, and the message still quotes the range. Both texts stop at the colon,
  // after which the refused word follows.
  const std::pair<const char*, const char*> cases[] = {
      {"control fe 1 out=0x10001\n", "not a number from 0 to 65536: "},
      {"supervisor z nVQTESTS::tFrontEndSupervisor feSettings id=+3\n", "not a number from 1 to 4294967295: "},
  };
  for (const auto& [script, why] : cases) {
    SCOPED_TRACE(script);
    tStatus2 status;
    EXPECT_FALSE(harness.runScript(script, status));
    EXPECT_NE(harness.why().find(why), std::string::npos) << harness.why();
  }
  EXPECT_EQ(nTaskHarness::numberRefusal(1, 64, "'x'"), "not a number from 1 to 64: 'x'");
}

TEST_F(tTaskFixture, AControlCallsOutBlockCanBeExpected) {
  // The call answers with a u32 and a u16, 6 bytes. Room for 5 is refused with one code and no out
  // block at all with another, so the size asked for must fit the answer.
  ASSERT_TRUE(run(taskHead() + "setup\ncontrol fe 0x2000 out=6\nexpectOut u32:7,u16:0xBEEF\n"
                               "control fe 0x2000 out=5\nexpect -50150\n"
                               "control fe 0x2000\nexpect -50004\n"));
}

TEST_F(tTaskFixture, SetupBringsEverySupervisorUpPhaseByPhase) {
  // Supervisor states in these tests: 0 before `initialize`, 10 after it, 40 once `setup` is
  // through, and 10 again after `teardown`.
  ASSERT_TRUE(run(taskHead() + "setup\nexpectState fe 40\nexpectState xfer 40\nexpectReserved 2\n"));
  EXPECT_EQ(journal, (tJournal{"fe.configure 7", "xfer.configure 9", "xfer.attachTiming fe"}));
}

// The framework's end of a task: cancel, then down, newest first, each
// supervisor only as far as it came up.
TEST_F(tTaskFixture, TeardownCancelsAndTakesDownNewestFirst) {
  // The two are left at different heights on purpose: fe is only committed, while xfer is
  // committed, armed and started.
  ASSERT_TRUE(
      run(taskHead() + "setup\ncontrol fe commit\ncontrol xfer commit\ncontrol xfer arm\ncontrol xfer start\n"));
  journal.clear();
  ASSERT_TRUE(run("teardown\nexpectState fe 10\nexpectState xfer 10\nexpectReserved 0\n"));
  // Each supervisor undoes just the steps it took, so fe has no stop or disarm. The timing is
  // detached only after both are uncommitted, which shows that cancelling goes over the whole task
  // before taking down begins.
  EXPECT_EQ(journal, (tJournal{"xfer.stop", "xfer.disarm", "xfer.uncommit", "fe.uncommit", "xfer.attachTiming null"}));
  EXPECT_FALSE(frontEndPool.getStrategy().isReserved());
  EXPECT_FALSE(transferPool.getStrategy().isReserved());
}

TEST_F(tTaskFixture, TeardownAfterAFailedSetupTakesDownOnlyWhatCameUp) {
  // fe is configured before xfer, so the failure strikes with the task half up. One reservation is
  // still held after it, and `teardown` has to give that back and return both supervisors to state
  // 10.
  transfer.failOn("configure", kErrHardwareTimeout);
  ASSERT_TRUE(run(taskHead() + "setup\nexpect -50152\nexpectReserved 1\nteardown\nexpectReserved 0\n"
                               "expectState fe 10\nexpectState xfer 10\n"));
}

// A harness that goes with a task still running leaves the primitives and
// their pools as a board driver parked them.
TEST(TaskHarness, GoingAwayTearsTheTaskDown) {
  std::vector<std::string> journal;
  tJournalingPrimitive frontEnd("fe", journal);
  tJournalingPrimitive transfer("xfer", journal);
  tFrontEndPool frontEndPool(&frontEnd);
  tTransferPool transferPool(&transfer);
  tTestClasses classes;
  {
    // The inner block makes the harness go first, while the pools and primitives declared outside
    // it still exist. Its destructor reaches into them, so they must outlive it. The script has no
    // `teardown` step; what is checked after the block is the destructor's work.
    nTaskHarness::tTaskHarness harness;
    harness.addConfigurer(kTestSettingsClass, &configureTestSettings);
    tStatus2 status;
    harness.park(tGeneralIdentifier(kBoard, "FrontEnd", 0), frontEndPool, status);
    harness.park(tGeneralIdentifier(kBoard, "Transfer", 0), transferPool, status);
    ASSERT_TRUE(harness.runScript(taskHead() + "setup\ncontrol fe commit\ncontrol fe arm\ncontrol fe start\n", status))
        << harness.why();
  }
  EXPECT_FALSE(frontEndPool.getStrategy().isReserved());
  EXPECT_FALSE(transferPool.getStrategy().isReserved());
  EXPECT_EQ(transfer.timing, nullptr);
  EXPECT_EQ(journal.back(), "xfer.attachTiming null");
  tStatus2 status;
  EXPECT_EQ(tResourcePool::instance(status), nullptr) << "the harness's pool stays installed";
}

}  // namespace
}  // namespace nSupervisorTests
