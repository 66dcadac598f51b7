// The driver verb on the sample Quartz board: the load's pool listing, the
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

// A Beryl board declares "CIBL0" too and reports its common registers; one
// whose hardware never comes up keeps only its EEPROM, which commands 64
// and 65 still reach.
TEST(VqtessDriver, LoadsTheBerylBoardReadyAndNotReady) {
  const std::string boards = VQ_SOURCE_DIR "/tools/vqtess/bridgeBoards.txt";
  const nHostTest::tRun ready = nHostTest::runVqtess({"--boards", boards, "--board", "Beryl1", "driver", "16", "61"});
  ASSERT_EQ(ready.exitCode, 0) << ready.err;
  EXPECT_TRUE(has(ready.out, "driver nVQTESSL100::tLintelBerylDriver:\n")) << ready.out;
  EXPECT_TRUE(has(ready.out, "pool (50 entries):\n")) << ready.out;
  EXPECT_FALSE(has(ready.out, "InputHWTSPControllerPrimitive         0")) << ready.out;
  EXPECT_TRUE(has(ready.out, "non-routable terminals (2): CIBL7 CIBL0\n")) << ready.out;
  EXPECT_TRUE(has(ready.out, "command 16: status 0\n")) << ready.out;
  EXPECT_TRUE(has(ready.out, "command 61: status 0, out 0x15101234 0x00C0FFEE 0x00000000\n")) << ready.out;

  const nHostTest::tRun late = nHostTest::runVqtess(
      {"--boards", boards, "--board", "Beryl1", "driver", "--not-ready", "63", "61", "65:0000000004000000"});
  ASSERT_EQ(late.exitCode, 0) << late.err;
  EXPECT_TRUE(has(late.out, "command 8: status 0\n")) << late.out;
  EXPECT_TRUE(has(late.out, "pool (1 entries):\n")) << late.out;
  EXPECT_TRUE(has(late.out, "non-routable terminals (0):\n")) << late.out;
  EXPECT_TRUE(has(late.out, "command 63: status -201166\n")) << late.out;
  EXPECT_TRUE(has(late.out, "command 61: status 0, out 0x00000000 0x00000000 0x00000000\n")) << late.out;
  EXPECT_TRUE(has(late.out, "command 65: status 0, out ")) << late.out;
  EXPECT_TRUE(has(late.out, "unloaded; the pool holds 0 entries\n")) << late.out;
}

}  // namespace
