// Parameter blocks are outside input: reads past the end, values that
// straddle it, writes that do not fit, and the two checks every supervisor
// runs on its blocks.
#include <gtest/gtest.h>

#include "testkit/caseNames.h"

#include <string>
#include <vector>

#include "framework/parameterBlock.h"
#include "supervisors/tParameterBlockValidateHelper.h"
#include "testkit/supervisorFixture.h"

namespace nSupervisorTests {
namespace {

using nVQTESSL100::tParameterBlockValidateHelper;
using tBytes = std::vector<uint8_t>;

// The low byte comes first: 01 02 03 04 gives 0x04030201, FE FF is 0xFFFE or -2 as a signed value,
// and 80 7F gives 0x7F80. The position advances by the size of each value, 4 + 2 + 2 = 8.
TEST(ParameterBlock, ReadsLittleEndianValuesInOrder) {
  tControlParameterBlock block;
  // The vector is a temporary that is gone after this line, so assign has to copy the bytes.
  ASSERT_TRUE(block.assign(tBytes{0x01, 0x02, 0x03, 0x04, 0xFE, 0xFF, 0x80, 0x7F}.data(), 8));
  int32_t status = 0;
  EXPECT_EQ(block.getU32(status), 0x04030201u);
  EXPECT_EQ(block.getI16(status), -2);
  EXPECT_EQ(block.getU16(status), 0x7F80u);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(block.readPosition(), 8u);
}

// Over-run: a value that does not fit what is left reads 0, moves nothing,
// and leaves kWarnParameterBlockShort; every later read of the block does the same, so a
// smaller value cannot pick up the bytes of the one that did not fit.
TEST(ParameterBlock, AReadPastTheEndStopsTheBlock) {
  tControlParameterBlock block;
  const tBytes bytes = {1, 0, 0, 0, 9, 9};
  ASSERT_TRUE(block.assign(bytes.data(), 6));
  int32_t status = 0;
  EXPECT_EQ(block.getU32(status), 1u);
  EXPECT_EQ(block.getU32(status), 0u);  // two bytes left
  EXPECT_EQ(status, kWarnParameterBlockShort);
  EXPECT_EQ(block.readPosition(), 4u);
  EXPECT_EQ(block.getU16(status), 0u);  // they would fit, but the block has ended
  EXPECT_EQ(block.getU8(status), 0u);
  EXPECT_EQ(block.readPosition(), 4u);
  // The overrun is a state of the block itself, so it can be asked for without looking at the
  // status.
  EXPECT_TRUE(block.readOverran());
}

TEST(ParameterBlock, AnEmptyBlockAndAnExactFit) {
  tControlParameterBlock empty;
  int32_t status = 0;
  EXPECT_EQ(empty.getU8(status), 0u);
  EXPECT_EQ(status, kWarnParameterBlockShort);
  tControlParameterBlock exact;
  // The parentheses matter: this makes eight bytes of 0xAB, where braces would make two bytes, 8
  // and 0xAB.
  ASSERT_TRUE(exact.assign(tBytes(8, 0xAB).data(), 8));
  // The warning from the empty block is cleared, so that a status of 0 after the next read proves
  // an exact fit raises none.
  status = 0;
  EXPECT_EQ(exact.getU64(status), 0xABABABABABABABABull);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(exact.getU8(status), 0u);
  EXPECT_EQ(status, kWarnParameterBlockShort);
}

// Under-run: a block longer than what a code reads is read from its start
// and the rest stays unread (the framework may hand over padded blocks).
TEST(ParameterBlock, BytesBeyondTheValuesStayUnread) {
  tControlParameterBlock block;
  ASSERT_TRUE(block.assign(tBytes{7, 0, 0, 0, 1, 2, 3}.data(), 7));
  int32_t status = 0;
  EXPECT_EQ(block.getU32(status), 7u);
  EXPECT_EQ(status, 0);
  // 7 bytes less the 4 read leaves 3. They raise no warning, so a caller that has to detect them
  // must compare the size itself.
  EXPECT_EQ(block.getSize() - block.readPosition(), 3u);
}

TEST(ParameterBlock, AnErrorStatusReadsAndWritesNothing) {
  tControlParameterBlock block;
  ASSERT_TRUE(block.assign(tBytes{5, 0, 0, 0}.data(), 4));
  // Any error already in the status turns each call into a no-op. Neither position moves and the
  // first byte keeps its 5, so a caller can run a series of calls and check once at the end.
  int32_t status = kErrCancelled;
  EXPECT_EQ(block.getU32(status), 0u);
  block.setU32(1, status);
  EXPECT_EQ(status, kErrCancelled);
  EXPECT_EQ(block.readPosition(), 0u);
  EXPECT_EQ(block.writePosition(), 0u);
  EXPECT_EQ(block.getData()[0], 5u);
}

TEST(ParameterBlock, AWriteThatDoesNotFitWritesNothing) {
  tControlParameterBlock out;
  ASSERT_TRUE(out.resize(6));
  int32_t status = 0;
  out.setU32(0x11223344, status);
  // The first value took four of the six bytes, so this one finds only two. It must not write half
  // of itself, which is why the last two bytes are still 0 at the end.
  out.setU32(0x55667788, status);
  EXPECT_EQ(status, kWarnParameterBlockShort);
  out.setU16(0xAAAA, status);  // the block has ended
  EXPECT_EQ(out.writePosition(), 4u);
  EXPECT_EQ((tBytes(out.getData(), out.getData() + 6)), (tBytes{0x44, 0x33, 0x22, 0x11, 0, 0}));
}

TEST(ParameterBlock, SizesAboveTheCapAreRefused) {
  tControlParameterBlock block;
  // The limit itself is allowed and one byte more is not. The refused resize leaves the size at 0,
  // and a null source with a length of 4 is refused without being read.
  EXPECT_FALSE(block.resize(tControlParameterBlock::kMaxSize + 1));
  EXPECT_EQ(block.getSize(), 0u);
  EXPECT_FALSE(block.assign(nullptr, 4));
  EXPECT_TRUE(block.resize(tControlParameterBlock::kMaxSize));
}

// ---- the two checks

struct tReadsCase {
  // scratch is the status the block was read with, kept apart from the caller's. after is what the
  // caller's status must hold once the two are merged.
  const char* name;
  int32_t caller;  // the caller's status before
  int32_t scratch;
  int32_t after;
};

// Running short is only a warning while reading, but checkReads turns it into the error
// kErrNotAllowed. That error replaces a caller's warning such as 50202, while an error the caller
// already had stays whatever the block reports. Other warnings of the block are dropped, and its
// errors pass through unchanged.
const tReadsCase kReadsCases[] = {
    {"every value was there", 0, 0, 0},
    {"the block was short", 0, kWarnParameterBlockShort, kErrNotAllowed},
    {"another warning changes nothing", 0, 1, 0},
    {"an error of the block is handed on", 0, kErrHardwareTimeout, kErrHardwareTimeout},
    {"a short block after a caller's warning", 50202, kWarnParameterBlockShort, kErrNotAllowed},
    {"a caller's error stays", kErrCancelled, kWarnParameterBlockShort, kErrCancelled},
    {"a caller's error stays over another error", kErrCancelled, kErrHardwareTimeout, kErrCancelled},
};

TEST(ParameterBlockValidateHelper, CheckReads) {
  for (const tReadsCase& c : kReadsCases) {
    SCOPED_TRACE(c.name);
    tStatus2 status;
    if (c.caller != 0) setStatus(status, c.caller, "caller", 1);
    // checkReads accepts a bare code or a whole status. Each row goes through both forms, with
    // separate caller statuses, so the two cannot drift apart.
    tParameterBlockValidateHelper::checkReads(c.scratch, status);
    EXPECT_EQ(status.getCode(), c.after);
    tStatus2 fromStatus;
    if (c.caller != 0) setStatus(fromStatus, c.caller, "caller", 1);
    tStatus2 scratch;
    if (c.scratch != 0) setStatus(scratch, c.scratch, "block", 2);
    tParameterBlockValidateHelper::checkReads(scratch, fromStatus);
    EXPECT_EQ(fromStatus.getCode(), c.after);
  }
}

TEST(ParameterBlockValidateHelper, CheckBlock) {
  tControlParameterBlock block;
  tStatus2 status;
  tParameterBlockValidateHelper::checkBlock(&block, status);
  // An empty block passes: this check only asks whether there is a block, and a missing value
  // comes to light in checkReads.
  EXPECT_EQ(status.getCode(), 0);
  tParameterBlockValidateHelper::checkBlock(nullptr, status);
  EXPECT_EQ(status.getCode(), kErrMissingObject);
  tStatus2 failedBefore;
  setStatus(failedBefore, kErrCancelled, "caller", 1);
  // The null block would be an error of its own, but the earlier one must stay.
  tParameterBlockValidateHelper::checkBlock(nullptr, failedBefore);
  EXPECT_EQ(failedBefore.getCode(), kErrCancelled);
}

// ---- a supervisor's own codes with their blocks

struct tOwnCodeCase {
  // The journal entries in calls are the whole of what the primitive may see. An empty list means
  // the command was refused before anything reached it.
  const char* name;
  const char* step;
  int32_t code;
  std::vector<std::string> calls;
};

// The range code takes 4 + 4 + 2 + 2 = 12 bytes. With u8 in place of the last u16 there are 11,
// and the command is refused as a whole. The inputs code takes three 32-bit values, also 12 bytes,
// and is refused at 10. Extra bytes do no harm, as the row with a fifth value shows.
const tOwnCodeCase kOwnCodeCases[] = {
    {"range with every value", "control fe 0x1007 in=u32:3,i32:5000,i16:-3,u16:1", 0, {"fe.setRange 3 5000e-3 u1"}},
    {"range without a block", "control fe 0x1007", kErrMissingObject, {}},
    {"range ending after the index", "control fe 0x1007 in=u32:3", kErrNotAllowed, {}},
    {"range one byte short", "control fe 0x1007 in=u32:3,i32:5,i16:0,u8:1", kErrNotAllowed, {}},
    {"range with an empty block", "control fe 0x1007 in=", kErrNotAllowed, {}},
    {"range with bytes to spare", "control fe 0x1007 in=u32:3,i32:5,i16:0,u16:1,u32:99", 0, {"fe.setRange 3 5e0 u1"}},
    {"inputs", "control fe 0x1008 in=u32:1,u32:2,u32:3", 0, {"fe.setInputs 1 2 3"}},
    {"inputs two values short", "control fe 0x1008 in=u32:1", kErrNotAllowed, {}},
    {"inputs with the third value cut", "control fe 0x1008 in=u32:1,u32:2,u16:3", kErrNotAllowed, {}},
    {"an out block alone is no in block", "control fe 0x1008 out=12", kErrMissingObject, {}},
};

// Lets the test framework print a case by its name.
void PrintTo(const tOwnCodeCase& c, std::ostream* os) { *os << c.name; }

// The base is already a test fixture, so only the parameter interface is added. TestWithParam
// would bring in a second testing::Test.
class OwnCodeBlocks : public tTaskFixture, public testing::WithParamInterface<tOwnCodeCase> {};

TEST_P(OwnCodeBlocks, AreCheckedBeforeThePrimitiveIsTouched) {
  const tOwnCodeCase& c = GetParam();
  ASSERT_TRUE(run(taskHead() + "initialize fe\nlink fe\nreserve fe\nlinkResource fe\n"));
  // The set-up steps write to the same journal. It is cleared so that the comparison sees only
  // what the one command did.
  journal.clear();
  // The state must be 40 after a refusal as well as after a success: a bad block fails the command
  // but does not move the supervisor.
  ASSERT_TRUE(run(std::string(c.step) + "\nexpect " + std::to_string(c.code) + "\nexpectState fe 40\n"));
  EXPECT_EQ(journal, c.calls);
}

INSTANTIATE_TEST_SUITE_P(Cases, OwnCodeBlocks, testing::ValuesIn(kOwnCodeCases), nTestSupport::tCaseNameOf());

}  // namespace
}  // namespace nSupervisorTests
