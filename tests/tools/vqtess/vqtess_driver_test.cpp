// The driver verb on the sample Quartz and Garnet boards: the load's pool listing, the
// routing node and the non-routable terminal, then each command's status
// and out words, and an unload that leaves the pool empty.
#include <gtest/gtest.h>

#include <string>

#include "hostTestSupport.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(VqtessDriver, LoadsTheQuartzBoardListsItsPoolAndAnswersCommands) {
  const nHostTest::tRun run = nHostTest::runVqtess(
      {"--boards", VQ_SOURCE_DIR "/tools/vqtess/bridgeBoards.txt", "--board", "Quartz1", "driver", "16", "11"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(has(run.out, "driver nVQTESSL100::tLintelQuartzDriver:\n")) << run.out;
  EXPECT_TRUE(has(run.out, "command 8: status 0\n")) << run.out;
  EXPECT_TRUE(has(run.out, "pool (51 entries):\n")) << run.out;
  EXPECT_TRUE(has(run.out, "KernelTransfer")) << run.out;
  EXPECT_TRUE(has(run.out, "(registered)\n")) << run.out;
  EXPECT_TRUE(has(run.out, "non-routable terminals (1): CIBL7\n")) << run.out;
  EXPECT_TRUE(has(run.out, "command 16: status 0\n")) << run.out;
  EXPECT_TRUE(has(run.out, "command 11: status 0, out 0x8134C4C4\n")) << run.out;
  EXPECT_TRUE(has(run.out, "unloaded; the pool holds 0 entries\n")) << run.out;
}

TEST(VqtessDriver, LoadsTheGarnetBoardWithItsBanksAndHardwareValues) {
  const nHostTest::tRun run = nHostTest::runVqtess(
      {"--boards", VQ_SOURCE_DIR "/tools/vqtess/bridgeBoards.txt", "--board", "Garnet1", "driver", "16", "61"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(has(run.out, "driver nVQTESSL100::tLintelGarnetDriver:\n")) << run.out;
  EXPECT_TRUE(has(run.out, "command 8: status 0\n")) << run.out;
  EXPECT_TRUE(has(run.out, "pool (88 entries):\n")) << run.out;
  EXPECT_TRUE(has(run.out, "AOBank")) << run.out;
  EXPECT_FALSE(has(run.out, "TemperatureSensor")) << run.out;
  EXPECT_TRUE(has(run.out, "non-routable terminals (1): CIBL7\n")) << run.out;
  EXPECT_TRUE(has(run.out, "command 16: status 0\n")) << run.out;
  EXPECT_TRUE(has(run.out, "command 61: status 0, out 0x01710004 0x01710008 0x00000000\n")) << run.out;
  EXPECT_TRUE(has(run.out, "unloaded; the pool holds 0 entries\n")) << run.out;
}

}  // namespace
