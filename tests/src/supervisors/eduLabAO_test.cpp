// The student device's AO channels: the reservation strategy's rules as one
// table, the channel-and-use masks the supervisor reserves by (one strategy
// shared by every AO leaf pool of the device, as the remote driver parks
// them), and the entries deploy refuses.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "boardServiceTestSupport.h"
#include "supervisors/tEduLAB_AO_DACSupervisor.h"

namespace nBoardServiceTests {
namespace {

using nAOSupervisorTests::tJournal;
using nAOSupervisorTests::tJournalingChannel;
using nVQTESSL100::tEduLAB_AO_DACLeafPool;
using nVQTESSL100::tEduLAB_AO_DACReservationStrategy;
using nVQTESSL100::tEduLAB_AO_DACSupervisor;

TEST(EduLabAOStrategy, ChannelAndUseRules) {
  struct tCase {
    const char* name;
    std::vector<uint32_t> before;  // granted first, in order
    uint32_t mask;
    int32_t code;
    uint32_t after;
  };
  // Bit c of a mask is channel c in mode 0 and bit c + 4 is channel c in mode 5, so 0x20 is
  // channel 1 in mode 5. Two refusals are told apart: -50103 in the rows where the wanted bit, or
  // the same channel in its other use, is held, and -209825 where channel 1 wants mode 5 while
  // channel 0 holds mode 0.
  const tCase cases[] = {
      {"channel 1 beside channel 0, both mode 0", {0x01}, 0x02, 0, 0x03},
      {"the same bit again", {0x01}, 0x01, -50103, 0x01},
      {"channel 0 in mode 5 beside mode 0", {0x01}, 0x10, -50103, 0x01},
      {"channel 1 in both uses", {0x20}, 0x02, -50103, 0x20},
      {"channel 1 in mode 5 beside channel 0 in mode 0", {0x01}, 0x20, -209825, 0x01},
      {"channel 3 in mode 5 beside channel 2 in mode 0", {0x04}, 0x80, 0, 0x84},
      {"a bit of 0xC0 beside a bit of 0x33", {0x10}, 0x40, -50103, 0x10},
      {"channels 2 and 3 in mode 5 together", {0x40}, 0x80, 0, 0xC0},
      {"channels 2 and 3 in mode 0 beside mode 5 on 0", {0x10}, 0x0C, 0, 0x1C},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tEduLAB_AO_DACReservationStrategy strategy;
    // The earlier grants are asserted, because a row's expected code means nothing unless its
    // starting mask is really held.
    for (uint32_t m : c.before) {
      tMaskedIdentifier id(m);
      tStatus2 s;
      ASSERT_EQ(strategy.reserve(&id, s), 1u);
    }
    tMaskedIdentifier id(c.mask);
    tStatus2 status;
    EXPECT_EQ(strategy.reserve(&id, status), c.code == 0 ? 1u : 0u);
    EXPECT_EQ(status.getCode(), c.code);
    // A refusal must leave the mask as it was: in the third row 0x10 is refused and 0x01 remains,
    // not 0x11.
    EXPECT_EQ(strategy.getReservedMask(), c.after);
  }
  // A mask of several bits is granted as one reservation but can be given back bit by bit: 0x03
  // less 0x01 leaves 0x02.
  tEduLAB_AO_DACReservationStrategy strategy;
  tMaskedIdentifier both(0x03), first(0x01);
  tStatus2 status;
  strategy.reserve(&both, status);
  strategy.release(&first, status);
  EXPECT_EQ(strategy.getReservedMask(), 0x02u);
  tNumberIdentifier unmasked(1);
  EXPECT_EQ(strategy.reserve(&unmasked, status), 0u);
  EXPECT_EQ(status.getCode(), -89000);
  // A fresh status is needed here, since the other one already holds -89000 and would hide what
  // the null identifier yields.
  tStatus2 none;
  EXPECT_EQ(strategy.reserve(nullptr, none), 0u);
  EXPECT_EQ(none.getCode(), -89000);
}

// The device's four channels on one shared strategy.
class EduLabAO : public testing::Test {
 protected:
  EduLabAO() {
    for (uint32_t c = 0; c < 4; ++c) {
      channels.push_back(std::make_unique<tJournalingChannel>("ch" + std::to_string(c), journal));
      // Each pool gets the same strategy object, which is why a grant through one channel's pool
      // can block another's.
      pools.push_back(std::make_unique<tEduLAB_AO_DACLeafPool>(strategy, channels.back().get()));
      h.park("AO_DAC", c, *pools.back());
    }
  }
  // A supervisor SUP with settings SET over the given (channel, mode) pairs.
  std::string task(const std::string& sup, const std::string& set,
                   const std::vector<std::pair<uint32_t, uint32_t>>& entries) {
    // For set "sb" and the pair {1, 5} the text reads channels=1, 0.index=1 and 0.s4=5; s4 carries
    // the mode.
    std::string s = "settings " + set + " nVQTESSL100::tAORefactorDACSettings\nset " + set +
                    " channels=" + std::to_string(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      const std::string k = std::to_string(i);
      s += " " + k + ".board=" + kBoardText + " " + k + ".type=AO_DAC " + k +
           ".index=" + std::to_string(entries[i].first) + " " + k + ".s4=" + std::to_string(entries[i].second);
    }
    return s + "\nsupervisor " + sup + " nVQTESSL100::tEduLAB_AO_DACSupervisor " + set + "\n";
  }
  // The text ends at reserve so that a caller can append an expect line and have it judge the
  // reservation.
  std::string up(const std::string& sup) {
    return "initialize " + sup + "\nlink " + sup + "\nreserve " + sup + "\n";
  }

  // Members are destroyed in reverse order, so the harness goes before the pools it was given, and
  // the pools before the channels and the strategy they were built on.
  tJournal journal;
  tEduLAB_AO_DACReservationStrategy strategy;
  std::vector<std::unique_ptr<tJournalingChannel>> channels;
  std::vector<std::unique_ptr<tEduLAB_AO_DACLeafPool>> pools;
  tServiceHarness h;
};

TEST_F(EduLabAO, OneStrategySharedByTwoTasks) {
  // Task a takes channels 0 and 2 in mode 0, which is 0x01 + 0x04 = 0x05.
  ASSERT_TRUE(h.run(task("a", "sa", {{0, 0}, {2, 0}}) + task("b", "sb", {{1, 5}}) + task("c", "sc", {{1, 0}}) +
                    up("a") + "linkResource a\n"));
  EXPECT_EQ(strategy.getReservedMask(), 0x05u);
  // Another task wanting channel 1 in mode 5 beside mode-0 channels.
  ASSERT_TRUE(h.run(up("b") + "expect -209825\nexpectReserved 2\n" + up("c") + "expectReserved 3\n"));
  EXPECT_EQ(strategy.getReservedMask(), 0x07u);
  auto* a = h.supervisor<tEduLAB_AO_DACSupervisor>("a");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->getChannelArray(), nullptr);
  // The array follows the order of the settings entries and not the channel numbers, so the second
  // entry, {2, 0}, sits at index 1.
  EXPECT_EQ(a->getChannelArray()->items[1], channels[2].get());
  ASSERT_TRUE(h.run("control a commit\nexpectState a 50\nrelease a\n"));
  // Releasing a clears its own bits alone: 0x07 less 0x05 leaves c's 0x02.
  EXPECT_EQ(strategy.getReservedMask(), 0x02u);
  ASSERT_TRUE(h.run("teardown\nexpectReserved 0\n"));
  EXPECT_EQ(strategy.getReservedMask(), 0u);
}

TEST_F(EduLabAO, DeployRefusesAChannelBeyondTheFourthAndAnUnknownMode) {
  // Channel 4 in mode 0 would land on bit 4, which already means channel 0 in mode 5.
  ASSERT_TRUE(h.run(task("a", "sa", {{4, 0}}) + "initialize a\nexpect -50003\n"));
  ASSERT_TRUE(h.run(task("b", "sb", {{0, 2}}) + "initialize b\nexpect -50003\n"));
  // Channel 28 in mode 5 would need bit 32, one past the end of a 32-bit mask.
  ASSERT_TRUE(h.run(task("c", "sc", {{28, 5}}) + "initialize c\nexpect -50003\nexpectReserved 0\n"));
  EXPECT_EQ(strategy.getReservedMask(), 0u);
}

TEST_F(EduLabAO, ADeployWhileReservedMayNotChangeAChannelsUse) {
  // The refused deploy must not spoil the task: with s4 back at 5 and only s1 changed, the next
  // deploy goes through on the same reservation.
  ASSERT_TRUE(h.run(task("a", "sa", {{3, 5}}) + up("a") + "set sa 0.s4=0\ndeploy a\nexpect -50150\n"
                    "set sa 0.s4=5 0.s1=9\ndeploy a\n"));
  EXPECT_EQ(strategy.getReservedMask(), 0x80u);
  // The new s1 and the kept s4 show up as the 9 and the 5 in the journaled values.
  EXPECT_EQ(journal.back(), "ch3.setSettings 0,9,1,0,5,7");
  ASSERT_TRUE(h.run("teardown\n"));
  EXPECT_EQ(strategy.getReservedMask(), 0u);
}

TEST_F(EduLabAO, TheBoardsOwnAOPoolsAreNotTheStudentDevices) {
  tJournalingChannel board("board", journal);
  nVQTESSL100::tAO_DACLeafPool boardPool(&board);
  h.park("BoardAO", 0, boardPool);
  // The student supervisor on a board's pool: granted there, refused as of
  // another type, and given back.
  ASSERT_TRUE(h.run(task("a", "sa", {{0, 0}}) + "set sa 0.type=BoardAO\n" + up("a") +
                    "expect -89000\nexpectReserved 0\n"));
  EXPECT_FALSE(boardPool.getStrategy().isReserved());
  // A board supervisor on the student pools: the strategy wants a mask.
  const std::string plain = std::string("settings sp nVQTESSL100::tAORefactorDACSettings\nset sp channels=1 0.board=") +
                            kBoardText + " 0.type=AO_DAC 0.index=0\nsupervisor p nVQTESSL100::tAO_DACSupervisor sp\n";
  // This is the code the strategy gives for an identifier that carries no mask.
  ASSERT_TRUE(h.run(plain + up("p") + "expect -89000\nexpectReserved 0\n"));
  EXPECT_EQ(strategy.getReservedMask(), 0u);
}

}  // namespace
}  // namespace nBoardServiceTests
