// The Jasper AI front end over the board logic: its input-mode codes, the
// range latch's busy bit waited out after the begin strobe and after every
// channel, the one-hot group nibble of 0x15, and the latch that never
// frees.
#include <gtest/gtest.h>

#include "src/primitives/quartz/familyAITestSupport.h"
#include "primitives/jasper/tJasperAIScanningFrontEndPrimitive.h"
#include "support/tHardwarePollingTimer.h"

namespace nFamilyAITest {
namespace {

using nVQTESSP100::tJasperAIScanningFrontEndPrimitive;
using tFE = tJasperAIScanningFrontEndPrimitive;

class tJasperFrontEnd : public testing::Test {
 protected:
  explicit tJasperFrontEnd(tBoardLogicModel::tOptions logic = {})
      : product(tProductOptions{fourCharacterCode("jspr"), 32, 0}), board(true, logic) {}

  std::unique_ptr<tFE> make(uint32_t keep = 0) {
    tStatus2 status;
    auto fe = std::make_unique<tFE>(&product.record, board.jasper(), keep, status);
    EXPECT_EQ(status.getCode(), 0);
    board.logic().clearLog();
    return fe;
  }
  void commit(tFE& fe, const tAIChannelList& list, tStatus2& status) {
    fe.setChannelList(list, status);
    fe.commit(status);
  }

  nPlatformHarness::tVirtualClockScope clock;
  tTestProduct product;
  tPortBoard board;
};

TEST_F(tJasperFrontEnd, InputModeTable) {
  struct tCase {
    int32_t first;
    int32_t second;
    int32_t code;  // -1: differential; -2: refused
    uint32_t line;
  };
  const tCase cases[] = {
      {274, 257, 0, 0},    {273, 257, 1, 0},    {261, 257, 2, 0},    {261, 274, 3, 0},    {300, 256, 4, 0},
      {301, 256, 5, 0},    {257, 257, 6, 0},    {257, 274, 7, 0},    {0, 274, 8, 0},      {8, 274, 9, 0},
      {0, 8, -1, 0},       {1, 9, -1, 0},       {23, 31, -1, 0},     {274, 274, -2, 519}, {273, 274, -2, 557},
      {261, 256, -2, 508}, {300, 257, -2, 485}, {301, 257, -2, 496}, {257, 256, -2, 474}, {0, 257, -2, 535},
      {8, 16, -2, 546},    {9, 17, -2, 576},    {302, 256, -2, 576}, {1, 274, -2, 576},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "/" + std::to_string(c.second));
    auto fe = make();
    tAIChannelList list;
    add(list, c.first, c.second, 2);
    tStatus2 status;
    commit(*fe, list, status);
    if (c.code == -2) {
      EXPECT_EQ(status.getCode(), -50003);
      EXPECT_EQ(fileOf(status), tFE::kSource);
      EXPECT_EQ(lineOf(status), c.line);
      continue;
    }
    EXPECT_EQ(status.getCode(), 0);
    if (c.code == -1) {
      EXPECT_EQ(fe->cachedModeCode(), tFE::kNoModeCode);
    } else {
      EXPECT_EQ(fe->cachedModeCode(), c.code);
      EXPECT_EQ(board.logic().registerValue(0x16) & 0x0F, static_cast<uint32_t>(c.code));
    }
  }
}

// The group is the last record's channel / 8, one-hot in 0x15 bits 7..4,
// the low nibble kept; written (with its settling time) on every
// programming of an internal source.
TEST_F(tJasperFrontEnd, GroupNibble) {
  struct tCase {
    uint32_t channel;
    uint32_t nibble;
  };
  const tCase cases[] = {{0, 0x1}, {7, 0x1}, {9, 0x2}, {16, 0x4}, {31, 0x8}};
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.channel);
    board.seed(0x15, 0x03);
    auto fe = make();
    tAIChannelList list;
    add(list, 274, 257, c.channel);
    tStatus2 status;
    commit(*fe, list, status);
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_EQ(board.logic().registerValue(0x15), (c.nibble << 4) | 0x03);
    // Recommitted unchanged, both the group's and the code's settling apply.
    commit(*fe, list, status);
    EXPECT_EQ(fe->programDelay(), kSettleDifferential);
  }
}

// Pairs: no write to 0x16, and 0x15's group bits cleared only when set.
TEST_F(tJasperFrontEnd, PairsClearTheGroupOnlyWhenSet) {
  for (uint8_t before : {uint8_t{0x00}, uint8_t{0x25}}) {
    SCOPED_TRACE(before);
    board.seed(0x15, before);
    auto fe = make();
    tAIChannelList list;
    for (int32_t c = 0; c < 4; ++c) add(list, c, c + 8, static_cast<uint32_t>(c));
    tStatus2 status;
    commit(*fe, list, status);
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_TRUE(board.logic().writesAt(0x16).empty());
    if (before == 0) {
      EXPECT_TRUE(board.logic().writesAt(0x15).empty());
    } else {
      EXPECT_EQ(board.logic().writesAt(0x15), (tValues{0x05}));
    }
  }
}

class tBusyLatch : public tJasperFrontEnd {
 protected:
  static tBoardLogicModel::tOptions busy(uint32_t reads, bool forever) {
    tBoardLogicModel::tOptions o;
    o.latchBusyReads = reads;
    o.latchBusyForever = forever;
    return o;
  }
  tBusyLatch() : tJasperFrontEnd(busy(2, false)) {}
};

// The latch is waited out after the begin strobe and after every channel
// (not after the appended one): each wait reads busy twice, then free.
TEST_F(tBusyLatch, WaitsAfterBeginAndEveryChannel) {
  auto fe = make();
  tAIChannelList list;
  for (int32_t c = 0; c < 4; ++c) add(list, c, c + 8, static_cast<uint32_t>(c));
  list.appendUnusedChannel = 1;
  tStatus2 status;
  commit(*fe, list, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(board.logic().readsAt(0x0E), 5u * 3u);
  // Each channel's select follows the wait for the one before.
  std::vector<uint32_t> order;
  for (const auto& e : board.logic().log())
    if (e.offset == 0x0D || e.offset == 0x0E || e.offset == 0x0F) order.push_back(e.write ? e.offset : 0);
  const std::vector<uint32_t> expected = {0x0F, 0, 0, 0, 0x0D, 0x0E, 0, 0, 0, 0x0D, 0x0E, 0, 0, 0,
                                          0x0D, 0x0E, 0, 0, 0, 0x0D, 0x0E, 0, 0, 0, 0x0D, 0x0E};
  EXPECT_EQ(order, expected);
}

class tStuckLatch : public tJasperFrontEnd {
 protected:
  tStuckLatch() : tJasperFrontEnd(stuck()) {}
  static tBoardLogicModel::tOptions stuck() {
    tBoardLogicModel::tOptions o;
    o.latchBusyForever = true;
    return o;
  }
};

// A latch that never frees ends the programming after the begin strobe
// with -200621 at the polling timer's place, after about a second.
TEST_F(tStuckLatch, TimesOutAfterTheBeginStrobe) {
  auto fe = make(1);
  nBoardBusTest::tSteppingVirtualClock stepping(0);
  tAIChannelList list;
  add(list, 274, 257, 1);
  tStatus2 status;
  fe->setChannelList(list, status);
  const uint64_t took = virtualNanoseconds([&] { fe->programScanList(status); });
  EXPECT_EQ(status.getCode(), -200621);
  EXPECT_EQ(fileOf(status), tHardwarePollingTimer::kTimeoutSource);
  EXPECT_EQ(lineOf(status), tHardwarePollingTimer::kTimeoutLine);
  EXPECT_GE(took, 1'000'000'000u);
  EXPECT_LT(took, 1'100'000'000u);
  EXPECT_TRUE(board.logic().writesAt(0x0D).empty());
  EXPECT_EQ(fe->cachedRangeCode(1), tFE::kNoRangeCode);
}

// A channel beyond the board: refused before the begin strobe. Group 4
// would need channel 32, which five select bits cannot name.
TEST_F(tJasperFrontEnd, ChannelBeyondTheBoardTouchesNothing) {
  auto fe = make();
  tAIChannelList list;
  add(list, 274, 257, 32);
  tStatus2 status;
  commit(*fe, list, status);
  EXPECT_EQ(status.getCode(), -50003);
  EXPECT_EQ(lineOf(status), tFE::kLineChannelBeyondBoard);
  EXPECT_TRUE(board.logic().writesAt(0x0F).size() <= 1) << "at most the undo's begin strobe";
  EXPECT_TRUE(board.logic().writesAt(0x0D).empty());
  EXPECT_TRUE(board.logic().writesAt(0x15).empty());
}

// Construction and uncommit: 0x16 to idle code 6 and a begin strobe, not
// with keepHardwareState.
TEST_F(tJasperFrontEnd, ConstructionAndUncommit) {
  tStatus2 status;
  board.seed(0x16, 0xF9);
  tFE kept(&product.record, board.jasper(), 1, status);
  EXPECT_TRUE(board.logic().log().empty());
  tFE fe(&product.record, board.jasper(), 0, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(board.logic().writesAt(0x0F), (tValues{1}));
  EXPECT_EQ(board.logic().registerValue(0x16) & 0x0F, 6u);
  board.logic().clearLog();
  fe.uncommit(status);
  EXPECT_EQ(board.logic().writesAt(0x0F), (tValues{1}));
  EXPECT_EQ(fe.cachedModeCode(), 0);
  EXPECT_EQ(fe.state(), 1u);
  tStatus2 slot;
  fe.writeConfigFIFOEntry(false, false, false, 0, 0, 0, 0, slot);
  EXPECT_EQ(lineOf(slot), tFE::kLineWriteConfigFIFOEntry);
}

}  // namespace
}  // namespace nFamilyAITest
