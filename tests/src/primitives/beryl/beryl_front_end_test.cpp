// The Beryl AI front end over the board block: its input-mode codes, the
// channel and range written on every channel, the mode switch judged by
// 0x20's read view, the settling wait, and channels the board lacks.
#include <gtest/gtest.h>

#include "src/primitives/quartz/familyAITestSupport.h"
#include "primitives/beryl/tBerylAIScanningFrontEndPrimitive.h"

namespace nFamilyAITest {
namespace {

using nVQTESSP100::tBerylAIScanningFrontEndPrimitive;
using tFE = tBerylAIScanningFrontEndPrimitive;

class tBerylFrontEnd : public testing::Test {
 protected:
  // The default view of 0 does not count as internal mode: the empty-list test still sees a switch
  // being written from it.
  explicit tBerylFrontEnd(uint32_t modeView = 0)
      : product(tProductOptions{fourCharacterCode("bryl"), 8, 0}), board(options(modeView)) {}
  // Static because it runs in the constructor's initializer list, before the board member exists.
  static tBerylBoardModel::tOptions options(uint32_t modeView) {
    tBerylBoardModel::tOptions o;
    o.modeView = modeView;
    return o;
  }
  // Clears the log after construction, so the tests see only the writes of their own calls. The
  // front end holds pointers into the fixture's product and board, so it must not outlive the
  // test.
  std::unique_ptr<tFE> make(uint32_t keep = 0) {
    tStatus2 status;
    auto fe = std::make_unique<tFE>(&product.record, board.syeo(), keep, status);
    EXPECT_EQ(status.getCode(), 0);
    board.board.model.window().clearLog();
    return fe;
  }
  void commit(tFE& fe, const tAIChannelList& list, tStatus2& status) {
    fe.setChannelList(list, status);
    fe.commit(status);
  }

  // Declared first, so the virtual clock is in place before the board is built and is removed
  // after it. The settling waits then pass in virtual time.
  nPlatformHarness::tVirtualClockScope clock;
  tTestProduct product;
  tBerylBoard board;
};

TEST_F(tBerylFrontEnd, InputModeTable) {
  struct tCase {
    int32_t first;
    int32_t second;
    int32_t code;  // -1: differential; -2: refused
    uint32_t line;
  };
  // Where a first input has a code, a second input of 274 gives that code plus 8: 261/257 is 1 and
  // 261/274 is 9. The differential rows pair an input with the one 8 above it, such as 5/13, but
  // 8/16 and 9/17 are refused.
  const tCase cases[] = {
      {257, 257, 0, 0},    {257, 274, 8, 0},    {261, 257, 1, 0},    {261, 274, 9, 0},    {274, 257, 2, 0},
      {274, 274, 10, 0},   {273, 257, 3, 0},    {273, 274, 11, 0},   {300, 256, 4, 0},    {300, 274, 12, 0},
      {301, 256, 5, 0},    {301, 274, 13, 0},   {8, 257, 6, 0},      {8, 274, 14, 0},     {0, 257, 7, 0},
      {0, 274, 15, 0},     {0, 8, -1, 0},       {5, 13, -1, 0},      {48, 56, -1, 0},     {257, 256, -2, 423},
      {261, 256, -2, 435}, {274, 0, -2, 447},   {273, 256, -2, 459}, {300, 257, -2, 471}, {301, 257, -2, 483},
      {8, 16, -2, 495},    {0, 9, -2, 508},     {9, 17, -2, 528},    {302, 256, -2, 528},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "/" + std::to_string(c.second));
    // A new front end for each row, so that no cached code is left over from the row before. The
    // board is shared, but make() clears its log.
    auto fe = make();
    tAIChannelList list;
    add(list, c.first, c.second, 2);
    tStatus2 status;
    commit(*fe, list, status);
    if (c.code == -2) {
      EXPECT_EQ(status.getCode(), -50003);
      EXPECT_EQ(fileOf(status), tFE::kSource);
      EXPECT_EQ(lineOf(status), c.line);
      EXPECT_TRUE(board.writesAt(0x20).empty()) << "no mode switched";
      continue;
    }
    EXPECT_EQ(status.getCode(), 0);
    if (c.code == -1) {
      EXPECT_EQ(fe->cachedModeCode(), tFE::kNoModeCode);
    } else {
      EXPECT_EQ(fe->cachedModeCode(), c.code);
      // The codes run from 0 to 15 and fill the low four bits. The mask leaves the register's
      // other bits out of the comparison.
      EXPECT_EQ(board.syeo()->reg24.softCopy() & 0xF, static_cast<uint32_t>(c.code));
    }
  }
}

class tBerylInInternalMode : public tBerylFrontEnd {
 protected:
  // Starting in internal mode gives the first differential commit a mode to switch away from.
  tBerylInInternalMode() : tBerylFrontEnd(tBerylBoardModel::kInternalModeView) {}
};

// Each channel writes 0x00 and 0x04 whether they changed or not; the mode
// switch writes 10 or 5 only when the read view shows the other mode.
TEST_F(tBerylInInternalMode, DifferentialTwiceWaitsNothingTheSecondTime) {
  tBerylBoard& b = board;
  auto fe = make();
  tAIChannelList list;
  add(list, 0, 8, 0, k2V);
  add(list, 1, 9, 1, k2V);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // Without this the second round would still see the 10 written to 0x20 in the first.
    b.board.model.window().clearLog();
    tStatus2 status;
    fe->setChannelList(list, status);
    const uint64_t took = virtualNanoseconds([&] { fe->commit(status); });
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_EQ(b.writesAt(0x00), (tValues{0, 1}));
    EXPECT_EQ(b.writesAt(0x04), (tValues{2, 2}));
    EXPECT_EQ(b.writesAt(0x08), (tValues{1}));
    EXPECT_EQ(b.writesAt(0x20), round == 0 ? tValues{10} : tValues{});
    const uint32_t delay = round == 0 ? kSettleDifferential : 0;
    EXPECT_EQ(fe->programDelay(), delay);
    // The delay is in microseconds and the measured time in nanoseconds, hence the factor of 1000.
    // The upper bound leaves less than one microsecond spare, so with a delay of 0 the commit must
    // end within 1000 ns.
    EXPECT_GE(took, uint64_t{delay} * 1000);
    EXPECT_LT(took, uint64_t{delay} * 1000 + 1000);
  }
}

// An empty list switches the board to internal-source mode with code 0.
TEST_F(tBerylFrontEnd, EmptyListIsInternalModeZero) {
  auto fe = make();
  tAIChannelList empty;
  tStatus2 status;
  commit(*fe, empty, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(fe->cachedModeCode(), 0);
  EXPECT_EQ(board.writesAt(0x20), (tValues{5}));
  EXPECT_EQ(board.block.modeView(), tBerylBoardModel::kInternalModeView);
  EXPECT_EQ(fe->programDelay(), kSettleInternal);
  // Now the board shows the mode: the same commit switches nothing.
  board.board.model.window().clearLog();
  commit(*fe, empty, status);
  EXPECT_TRUE(board.writesAt(0x20).empty());
  EXPECT_EQ(fe->programDelay(), 0u);
}

// A range change or a new code alone raises its own settling time.
TEST_F(tBerylFrontEnd, SettlingTimes) {
  auto fe = make();
  struct tStep {
    const char* name;
    int32_t first, second;
    const tPhysicalValueRange* range;
    uint32_t delay;
  };
  // The order matters, because each delay follows from what changed since the step before. The
  // third step changes only the range, from k10V to k1V. The fourth keeps k1V and moves from code
  // 1 (261/257) to code 4 (300/256). The first step also switches the mode and reports
  // kSettleInternal alone, not a sum.
  const tStep steps[] = {
      {"first commit", 261, 257, &k10V, kSettleInternal},
      {"same again", 261, 257, &k10V, 0},
      {"range only", 261, 257, &k1V, kSettleRange},
      {"code only", 300, 256, &k1V, kSettleModeCode},
  };
  for (const tStep& s : steps) {
    SCOPED_TRACE(s.name);
    tAIChannelList list;
    // The channel stays 3 throughout, so that the range is compared with the one last set on the
    // same channel.
    add(list, s.first, s.second, 3, *s.range);
    tStatus2 status;
    fe->setChannelList(list, status);
    const uint64_t took = virtualNanoseconds([&] { fe->commit(status); });
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_EQ(fe->programDelay(), s.delay);
    EXPECT_GE(took, uint64_t{s.delay} * 1000);
    EXPECT_LT(took, uint64_t{s.delay} * 1000 + 1000);
  }
}

// Channels the board lacks, and errors in the middle of a list: nothing
// after the error, no mode switch, no wait.
TEST_F(tBerylFrontEnd, Refusals) {
  auto fe = make();
  tAIChannelList beyond;
  add(beyond, 257, 257, 0);
  // The first channel is valid and comes first, yet nothing is written for it. The channel numbers
  // are therefore checked before the first register write.
  add(beyond, 257, 257, 8);
  tStatus2 status;
  commit(*fe, beyond, status);
  EXPECT_EQ(status.getCode(), -50003);
  EXPECT_EQ(lineOf(status), tFE::kLineChannelBeyondBoard);
  EXPECT_TRUE(board.writesAt(0x00).empty());
  EXPECT_TRUE(board.writesAt(0x08).empty());
  EXPECT_EQ(fe->cachedRangeCode(0), tFE::kNoRangeCode);

  tAIChannelList badRange;
  add(badRange, 257, 257, 0, k5V);
  // k3V has no range code, and that is found only while the channels are being written. Channel 0
  // has therefore already reached 0x00 when the commit stops, unlike in the case above.
  add(badRange, 257, 257, 1, k3V);
  board.board.model.window().clearLog();
  tStatus2 second;
  const uint64_t took = virtualNanoseconds([&] { commit(*fe, badRange, second); });
  EXPECT_EQ(second.getCode(), -50150);
  EXPECT_EQ(took, 0u) << "no settling wait";
  EXPECT_EQ(board.writesAt(0x00), (tValues{0}));
  EXPECT_TRUE(board.writesAt(0x20).empty());
  EXPECT_EQ(fe->state(), 1u);

  tStatus2 failedBefore;
  fail(failedBefore);
  board.board.model.window().clearLog();
  // With an error already in the status, neither call may touch the board block.
  fe->commit(failedBefore);
  fe->uncommit(failedBefore);
  EXPECT_EQ(board.blockAccesses(), 0u);

  tStatus2 s;
  // Without a board pointer the front end is not ready, and commit reports -50004 and does not use
  // the pointer.
  tFE unattached(&product.record, nullptr, 0, s);
  EXPECT_FALSE(unattached.isReady());
  unattached.commit(s);
  EXPECT_EQ(s.getCode(), -50004);
}

TEST_F(tBerylFrontEnd, KeepHardwareStateWritesNothing) {
  tStatus2 status;
  board.board.model.window().clearLog();
  // Built directly, because make() clears the log after construction and would hide what is being
  // tested here. The third argument of 1 asks for the hardware state to be kept.
  tFE kept(&product.record, board.syeo(), 1, status);
  EXPECT_EQ(board.blockAccesses(), 0u);
  EXPECT_TRUE(kept.isReady());
}

}  // namespace
}  // namespace nFamilyAITest
