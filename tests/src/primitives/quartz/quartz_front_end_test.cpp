// The Quartz AI front end over the board logic: the input-mode table, the
// latch writes, the settling wait on the virtual clock, channel groups,
// channels the board does not have, and what a failed commit leaves.
#include <gtest/gtest.h>

#include "familyAITestSupport.h"
#include "primitives/quartz/tQuartzAIScanningFrontEndPrimitive.h"

namespace nFamilyAITest {
namespace {

using nVQTESSP100::tQuartzAIScanningFrontEndPrimitive;
using tFE = tQuartzAIScanningFrontEndPrimitive;

class tQuartzFrontEnd : public testing::Test {
 protected:
  explicit tQuartzFrontEnd(const tProductOptions& options = {}) : product(options), board(false) {}

  std::unique_ptr<tFE> make(uint32_t keep = 0) {
    tStatus2 status;
    auto fe = std::make_unique<tFE>(&product.record, board.quartz(), keep, status);
    EXPECT_EQ(status.getCode(), 0);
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

// Each selector pair of the table, one record on a board left in the other
// mode: internal sources land in 0x16 with their code and switch 0x15 to
// 5; pairs switch 0x15 to 10; every other pair is refused at its line.
TEST_F(tQuartzFrontEnd, InputModeTable) {
  struct tCase {
    int32_t first;
    int32_t second;
    int32_t code;  // -1: differential; -2: refused
    uint32_t line;
  };
  const tCase cases[] = {
      {257, 257, 0, 0},    {257, 274, 16, 0},   {261, 257, 1, 0},    {261, 274, 17, 0},  {273, 257, 3, 0},
      {274, 0, 10, 0},     {274, 8, 26, 0},     {274, 257, 2, 0},    {300, 256, 4, 0},   {301, 256, 5, 0},
      {302, 256, 6, 0},    {303, 256, 7, 0},    {0, 8, -1, 0},       {7, 15, -1, 0},     {16, 24, -1, 0},
      {48, 56, -1, 0},     {55, 63, -1, 0},     {257, 256, -2, 449}, {261, 256, -2, 505}, {273, 274, -2, 529},
      {274, 9, -2, 518},   {300, 257, -2, 460}, {301, 274, -2, 471}, {302, 0, -2, 482},  {303, 257, -2, 493},
      {8, 16, -2, 548},    {3, 12, -2, 548},    {3, 274, -2, 548},   {64, 72, -2, 548},  {-8, 0, -2, 548},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "/" + std::to_string(c.second));
    tPortBoard& fresh = board;
    fresh.seed(0x15, c.code == -1 ? 5 : 10);
    tStatus2 status;
    tFE fe(&product.record, fresh.quartz(), 0, status);
    fresh.logic().clearLog();
    tAIChannelList list;
    add(list, c.first, c.second, 2);
    commit(fe, list, status);
    if (c.code == -2) {
      EXPECT_EQ(status.getCode(), -50003);
      EXPECT_EQ(fileOf(status), tFE::kSource);
      EXPECT_EQ(lineOf(status), c.line);
      EXPECT_TRUE(fresh.logic().writesAt(0x15).empty()) << "no mode switched";
      continue;
    }
    EXPECT_EQ(status.getCode(), 0);
    if (c.code == -1) {
      EXPECT_EQ(fe.cachedModeCode(), tFE::kNoModeCode);
      EXPECT_EQ(fresh.logic().writesAt(0x15), (tValues{10}));
    } else {
      EXPECT_EQ(fe.cachedModeCode(), c.code);
      EXPECT_EQ(fresh.logic().registerValue(0x16) & 0x1F, static_cast<uint32_t>(c.code));
      EXPECT_EQ(fresh.logic().writesAt(0x15), (tValues{5}));
    }
  }
}

// Begin strobe, then per record the channel and its range code; the last
// record decides the mode; the appended unused channel is the first one no
// record named, with its cached code.
TEST_F(tQuartzFrontEnd, LatchesEveryChannelInListOrder) {
  auto fe = make();
  board.logic().clearLog();
  tAIChannelList list;
  add(list, 0, 8, 6, k2V);
  add(list, 257, 257, 2, k5V);
  tStatus2 status;
  commit(*fe, list, status);
  ASSERT_EQ(status.getCode(), 0);
  using tWrites = std::vector<std::pair<uint32_t, uint64_t>>;
  const tWrites latches = {{0x0F, 1}, {0x0D, 6}, {0x0E, 2}, {0x0D, 2}, {0x0E, 0}};
  auto writes = board.writes();
  ASSERT_GE(writes.size(), latches.size());
  writes.resize(latches.size());
  EXPECT_EQ(writes, latches);
  EXPECT_EQ(fe->cachedModeCode(), 0) << "the internal source of the last record decides";
  EXPECT_EQ(fe->cachedRangeCode(6), 2);
  EXPECT_EQ(fe->cachedRangeCode(2), 0);
  EXPECT_EQ(fe->cachedRangeCode(0), tFE::kNoRangeCode);
  EXPECT_EQ(fe->state(), 2u);

  tAIChannelList four;
  for (uint32_t c = 0; c < 4; ++c) add(four, 257, 257, c, k1V);
  four.appendUnusedChannel = 1;
  board.logic().clearLog();
  commit(*fe, four, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(board.logic().writesAt(0x0D), (tValues{0, 1, 2, 3, 4}));
  EXPECT_EQ(board.logic().writesAt(0x0E), (tValues{3, 3, 3, 3, 3})) << "channel 4 has no code yet: 0xFFFF & 3";
}

// The commit waits exactly the largest settling time its changes raised.
TEST_F(tQuartzFrontEnd, SettlingWaitIsTheLargestDelayRaised) {
  auto fe = make();
  board.seed(0x15, 10);  // the board starts in differential mode
  struct tStep {
    const char* name;
    int32_t first, second;
    const tPhysicalValueRange* range;
    uint32_t delay;
  };
  const tStep steps[] = {
      {"everything changes: the mode switch's time", 257, 257, &k10V, kSettleInternal},
      {"the same list again: nothing to wait for", 257, 257, &k10V, 0},
      {"another range only", 257, 257, &k5V, kSettleRange},
      {"another mode code only", 261, 257, &k5V, kSettleModeCode},
      {"to differential pairs", 0, 8, &k5V, kSettleDifferential},
      {"pairs again, same ranges", 0, 8, &k5V, 0},
  };
  for (const tStep& s : steps) {
    SCOPED_TRACE(s.name);
    tAIChannelList list;
    add(list, s.first, s.second, 0, *s.range);
    tStatus2 status;
    fe->setChannelList(list, status);
    const uint64_t took = virtualNanoseconds([&] { fe->commit(status); });
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_EQ(fe->programDelay(), s.delay);
    EXPECT_GE(took, uint64_t{s.delay} * 1000);
    EXPECT_LT(took, uint64_t{s.delay} * 1000 + 1000) << "no more than the delay (and its padding)";
  }
}

// After uncommit the range cache stays: the recommit waits only for the
// mode code, which uncommit reset.
TEST_F(tQuartzFrontEnd, RecommitAfterUncommitKeepsTheRangeCache) {
  auto fe = make();
  board.seed(0x15, 5);
  tAIChannelList list;
  add(list, 261, 257, 1, k2V);
  tStatus2 status;
  commit(*fe, list, status);
  fe->uncommit(status);
  EXPECT_EQ(board.logic().registerValue(0x16) & 0x1F, 0u);
  EXPECT_EQ(fe->state(), 1u);
  commit(*fe, list, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(fe->programDelay(), kSettleModeCode);
}

class tQuartzGroups : public tQuartzFrontEnd {
 protected:
  tQuartzGroups() : tQuartzFrontEnd(tProductOptions{fourCharacterCode("qrtz"), 32, 8}) {}
};

// One group used: 16 into 0x15 and the group into 0x16 bits 6..5; several
// groups (or none): 32. Pairs select no group.
TEST_F(tQuartzGroups, OneGroupOrSeveral) {
  struct tCase {
    const char* name;
    std::vector<uint32_t> channels;
    uint64_t command;
    uint32_t group;
  };
  const tCase cases[] = {
      {"3 and 5", {3, 5}, 16, 0}, {"3 and 11", {3, 11}, 32, 0}, {"17 and 20", {17, 20}, 16, 2},
      {"31", {31}, 16, 3},        {"no records", {}, 32, 0},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tPortBoard& fresh = board;
    tStatus2 status;
    tFE fe(&product.record, fresh.quartz(), 0, status);
    fresh.logic().clearLog();
    tAIChannelList list;
    for (uint32_t ch : c.channels) add(list, 257, 257, ch);
    commit(fe, list, status);
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_EQ(fresh.logic().writesAt(0x15), (tValues{c.command}));
    if (c.command == tFE::kOneGroup) {
      EXPECT_EQ((fresh.logic().registerValue(0x16) >> 5) & 3, c.group);
    }
  }
  tAIChannelList pairs;
  add(pairs, 0, 8, 3);
  tStatus2 status;
  auto fe = make();
  board.logic().clearLog();
  commit(*fe, pairs, status);
  EXPECT_TRUE(board.logic().writesAt(0x15).empty());
}

// A channel the board does not have (or that five bits cannot name) is
// refused before the begin strobe and before the cache.
TEST_F(tQuartzFrontEnd, ChannelBeyondTheBoardTouchesNothing) {
  struct tCase {
    uint32_t boardChannels;
    uint32_t channel;
    bool refused;
  };
  const tCase cases[] = {{8, 7, false}, {8, 8, true},    {8, 0xFFFFFFFF, true}, {0, 31, false},
                         {0, 32, true}, {64, 32, true},  {64, 40, true}};
  for (const tCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.boardChannels) + " channels, channel " + std::to_string(c.channel));
    tTestProduct p(tProductOptions{fourCharacterCode("qrtz"), c.boardChannels, 0});
    tPortBoard& fresh = board;
    tStatus2 status;
    tFE fe(&p.record, fresh.quartz(), 0, status);
    fresh.logic().clearLog();
    tAIChannelList list;
    add(list, 257, 257, 0);
    add(list, 257, 257, c.channel, k2V);
    commit(fe, list, status);
    if (!c.refused) {
      EXPECT_EQ(status.getCode(), 0);
      EXPECT_EQ(fe.cachedRangeCode(c.channel), 2);
      continue;
    }
    EXPECT_EQ(status.getCode(), -50003);
    EXPECT_EQ(lineOf(status), tFE::kLineChannelBeyondBoard);
    EXPECT_EQ(fe.cachedRangeCode(0), tFE::kNoRangeCode) << "not even the good record was latched";
    auto writes = fresh.writes();
    for (const auto& w : writes) EXPECT_NE(w.first, 0x0Du) << "nothing selected";
    EXPECT_TRUE(fresh.logic().writesAt(0x0F).empty());
    EXPECT_EQ(fe.state(), 1u);
  }
}

// A range the table lacks fails the commit: the channels before it stay
// latched, the undo returns the mode code to 0 and the state to 1.
TEST_F(tQuartzFrontEnd, FailedCommitUncommits) {
  auto fe = make();
  tAIChannelList good;
  add(good, 300, 256, 1);
  tStatus2 status;
  commit(*fe, good, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(board.logic().registerValue(0x16) & 0x1F, 4u);

  tAIChannelList bad;
  add(bad, 257, 257, 2, k5V);
  add(bad, 257, 257, 3, k3V);
  board.logic().clearLog();
  commit(*fe, bad, status);
  EXPECT_EQ(status.getCode(), -50150);
  EXPECT_EQ(fe->state(), 1u);
  EXPECT_EQ(fe->cachedRangeCode(2), 0) << "the channel before the failure keeps its new code";
  EXPECT_EQ(fe->cachedModeCode(), 0);
  EXPECT_EQ(board.logic().registerValue(0x16) & 0x1F, 0u);
  EXPECT_EQ(board.logic().writesAt(0x0D), (tValues{2}));
}

// keepHardwareState keeps the constructor off the board; without it the
// mode code is cleared. Every operation on a failed status does nothing.
TEST_F(tQuartzFrontEnd, ConstructionAndFailedStatus) {
  make(1);
  EXPECT_TRUE(board.logic().log().empty());
  auto fe = make(0);
  EXPECT_EQ(board.logic().writesAt(0x16), (tValues{0}));
  EXPECT_TRUE(fe->isReady());
  board.logic().clearLog();

  tAIChannelList list;
  add(list, 257, 257, 1);
  tStatus2 ok;
  fe->setChannelList(list, ok);
  for (int op = 0; op < 4; ++op) {
    tStatus2 status;
    fail(status);
    switch (op) {
      case 0: fe->commit(status); break;
      case 1: fe->uncommit(status); break;
      case 2: fe->programScanList(status); break;
      case 3: fe->beginProgramming(status); break;
    }
    EXPECT_EQ(status.getCode(), -50150);
  }
  EXPECT_TRUE(board.logic().log().empty());
  EXPECT_EQ(fe->state(), 1u);

  tStatus2 status;
  tFE unattached(&product.record, nullptr, 0, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_FALSE(unattached.isReady());
  unattached.commit(status);
  EXPECT_EQ(status.getCode(), -50004);

  tStatus2 slots;
  fe->endProgramming(slots);
  EXPECT_EQ(slots.getCode(), -50256);
  EXPECT_EQ(lineOf(slots), tFE::kLineEndProgramming);
}

}  // namespace
}  // namespace nFamilyAITest
