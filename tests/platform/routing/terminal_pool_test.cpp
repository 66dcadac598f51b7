// The routing module's terminal pool: a terminal is taken once per board,
// a taken one is refused, a release of one nobody took is an error, and
// nothing works while no pool runs.
#include <gtest/gtest.h>

#include <string>

#include "routing/terminalPool.h"

namespace {

using namespace nVQTOV210;

const tGUID kBoard{{1, 2, 3, 4}};
const tGUID kOther{{5, 6, 7, 8}};

// The pool's static functions work on whichever pool is installed, so SetUp installs this one and
// TearDown takes it out before the member is destroyed, leaving no dangling pointer.
class TerminalPool : public testing::Test {
 protected:
  void SetUp() override { nPlatformHarness::setRoutingPool(&pool); }
  void TearDown() override { nPlatformHarness::setRoutingPool(nullptr); }
  tPoolOfRoutingPools pool;
};

TEST_F(TerminalPool, ATerminalIsTakenOncePerBoard) {
  tStatus2 status;
  tPoolOfRoutingPools::reserveTerminal(kBoard, "PFI2", status);
  // The same name on another board does not collide, because a taken terminal is known by board
  // and name together.
  tPoolOfRoutingPools::reserveTerminal(kOther, "PFI2", status);
  EXPECT_EQ(status.getCode(), 0);
  // The refusal gets a status of its own, so that the release below still starts from 0.
  tStatus2 again;
  tPoolOfRoutingPools::reserveTerminal(kBoard, "PFI2", again);
  EXPECT_EQ(again.getCode(), kRoutingTerminalTaken);
  EXPECT_EQ(pool.takenCount(), 2u);
  tPoolOfRoutingPools::releaseTerminal(kBoard, "PFI2", status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_FALSE(pool.isTaken(kBoard, "PFI2"));
  EXPECT_TRUE(pool.isTaken(kOther, "PFI2"));
}

TEST_F(TerminalPool, RefusalsChangeNothing) {
  struct tCase {
    const char* name;
    bool reserve;
    int32_t code;
  };
  const std::string tooLong(40, 'P');
  const tCase cases[] = {
      {"PFI7", false, kRoutingTerminalNotTaken},
      {nullptr, true, kRoutingMissingObject},
      {tooLong.c_str(), true, kRoutingNameTooLong},
  };
  for (const tCase& c : cases) {
    // A fresh status for each case keeps one case's code from reaching the next.
    tStatus2 status;
    if (c.reserve) {
      tPoolOfRoutingPools::reserveTerminal(kBoard, c.name, status);
    } else {
      tPoolOfRoutingPools::releaseTerminal(kBoard, c.name, status);
    }
    // Streaming a null char pointer is undefined, so the null name is printed as text.
    EXPECT_EQ(status.getCode(), c.code) << (c.name == nullptr ? "(null)" : c.name);
  }
  EXPECT_EQ(pool.takenCount(), 0u);
}

// Uses no fixture, so no pool is installed. This relies on TearDown having cleared the pointer
// after the tests before it.
TEST(TerminalPoolNotRunning, ReportsItAndTakesNothing) {
  tStatus2 status;
  tPoolOfRoutingPools::reserveTerminal(kBoard, "PFI0", status);
  EXPECT_EQ(status.getCode(), kRoutingNotRunning);
}

}  // namespace

namespace {

TEST_F(TerminalPool, NonRoutableTerminalsAreKeptPerBoardOnceEachUntilForgotten) {
  tStatus2 status;
  tPoolOfRoutingPools::makeTerminalNonRoutable(kBoard, "CIBL7", 0, L"", status);
  tPoolOfRoutingPools::makeTerminalNonRoutable(kBoard, "CIBL0", 0, L"", status);
  // Declaring CIBL7 again is no error and adds nothing: the board keeps two names, in the order
  // they were first declared.
  tPoolOfRoutingPools::makeTerminalNonRoutable(kBoard, "CIBL7", 0, L"", status);
  tPoolOfRoutingPools::makeTerminalNonRoutable(kOther, "InternalTriggerA7", 0, L"", status);
  ASSERT_EQ(status.getCode(), 0);
  ASSERT_EQ(pool.nonRoutableCount(kBoard), 2u);
  EXPECT_STREQ(pool.nonRoutableAt(kBoard, 0), "CIBL7");
  EXPECT_STREQ(pool.nonRoutableAt(kBoard, 1), "CIBL0");
  // Two names occupy indexes 0 and 1, so index 2 is the first one past the end and gives null.
  EXPECT_EQ(pool.nonRoutableAt(kBoard, 2), nullptr);
  EXPECT_FALSE(pool.isNonRoutable(kBoard, "InternalTriggerA7"));
  // Declaring a terminal non-routable does not take it.
  EXPECT_FALSE(pool.isTaken(kBoard, "CIBL7"));
  pool.forgetNonRoutable(kBoard);
  EXPECT_EQ(pool.nonRoutableCount(kBoard), 0u);
  EXPECT_TRUE(pool.isNonRoutable(kOther, "InternalTriggerA7"));

  // Stops the pool while it still holds data. TearDown sets null a second time, which does no
  // harm.
  nPlatformHarness::setRoutingPool(nullptr);
  tStatus2 stopped;
  tPoolOfRoutingPools::makeTerminalNonRoutable(kBoard, "CIBL7", 0, L"", stopped);
  EXPECT_EQ(stopped.getCode(), kRoutingNotRunning);
}

}  // namespace
