// The driver verb on the sample Quartz and Garnet boards: the load's pool
// listing, the routing node and the non-routable terminal, then each
// command's status and out words, and an unload that leaves the pool empty.
// The route verb on the same loaded board: the routing pool plans the
// route, the board's routables write it, and its disconnect writes it back
// to 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The reboot restart waits for the bridge to come back: the board rig leaves
// the ready handshake, which would hide the bridge's reboot answers, to the
// families that have one.
TEST(VqtessDriver, RestartsTheQuartzBoardWithAReboot) {
  const nHostTest::tRun run = nHostTest::runVqtess(
      {"--boards", VQ_SOURCE_DIR "/tools/vqtess/bridgeBoards.txt", "--board", "Quartz1", "driver", "60", "16"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(has(run.out, "command 60: status 0\n")) << run.out;
  EXPECT_TRUE(has(run.out, "command 16: status 0\n")) << run.out;
}

// With --driver the supervisors reserve what the loaded driver parked under
// the scripts' board GUID; the driver goes after the teardown, and takes
// everything it parked with it.
TEST(VqtessDriver, RunsATaskOverTheLoadedQuartzDriver) {
  const nHostTest::tRun run = nHostTest::runVqtess({"--boards", VQ_SOURCE_DIR "/tools/vqtess/bridgeBoards.txt",
                                                    "--board", "Quartz1", "task", "--driver", "ao-write"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(has(run.out, "  driver nVQTESSL100::tLintelQuartzDriver loaded: the pool holds 51 entries\n")) << run.out;
  EXPECT_TRUE(has(run.out, "wrote 3 of 3 sets")) << run.out;
  EXPECT_TRUE(has(run.out, "  driver unloaded: the pool holds 0 entries\n")) << run.out;

  // The default list's USB board has no driver here yet.
  const nHostTest::tRun usb = nHostTest::runVqtess({"task", "--driver", "ao-write"});
  EXPECT_EQ(usb.exitCode, 2) << usb.out << usb.err;
  EXPECT_TRUE(has(usb.err, "--driver: it has no driver of its family")) << usb.err;
}

struct tRouteCase {
  const char* name;
  const char* source;
  const char* destination;
  int exitCode;
  std::vector<std::string> shown;  // each in the output, in this order
  const char* absent;              // never in the output ("" for none)
};

class VqtessRoute : public ::testing::TestWithParam<tRouteCase> {};

TEST_P(VqtessRoute, RoutesOnTheLoadedQuartzBoard) {
  const tRouteCase& c = GetParam();
  const nHostTest::tRun run = nHostTest::runVqtess(
      {"--boards", VQ_SOURCE_DIR "/tools/vqtess/bridgeBoards.txt", "--board", "Quartz1", "route", c.source,
       c.destination});
  EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
  size_t at = 0;
  for (const std::string& line : c.shown) {
    const size_t found = run.out.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\n" << run.out;
    at = found + line.size();
  }
  if (*c.absent != 0) {
    EXPECT_FALSE(has(run.out, c.absent)) << run.out;
  }
  EXPECT_TRUE(has(run.out, "unloaded; the pool holds 0 entries\n")) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VqtessRoute,
    ::testing::Values(
        tRouteCase{"ACounterGate",
                   "PFI0",
                   "ctr0/Gate",
                   0,
                   {"driver nVQTESSL100::tLintelQuartzDriver loaded\n", "connect PFI0 -> ctr0/Gate: status 0\n",
                    "  register writes (1):\n    connect: write 0x2031C 16 tCounter.tReg1C = 0x0001 (field 1=0x1)\n",
                    "disconnect PFI0 -> ctr0/Gate: status 0\n",
                    "  register writes (1):\n    disconnect: write 0x2031C 16 tCounter.tReg1C = 0x0000\n"},
                   ""},
        // Two hops: the line reaches the trigger bus through the AI start
        // trigger, whose routable keeps the route without a register.
        tRouteCase{"TwoHopsToATriggerLine",
                   "PFI0",
                   "PXI_Trig0",
                   0,
                   {"connect PFI0 -> PXI_Trig0: status 0\n",
                    "    connect: write 0x20088  8 tTriggers.tArray88[0] = 0x01 (field 1=0x1)\n",
                    "disconnect PFI0 -> PXI_Trig0: status 0\n",
                    "    disconnect: write 0x20088  8 tTriggers.tArray88[0] = 0x00\n"},
                   ""},
        tRouteCase{"AnUnknownTerminal",
                   "PFI0",
                   "NoSuchTerminal",
                   1,
                   {"connect PFI0 -> NoSuchTerminal: status -88706\n", "  register writes (0):\n"},
                   "disconnect"},
        tRouteCase{"NoPath",
                   "PFI15",
                   "ctr0/Gate",
                   1,
                   {"connect PFI15 -> ctr0/Gate: status -88707\n", "  register writes (0):\n"},
                   "disconnect"}),
    [](const ::testing::TestParamInfo<tRouteCase>& info) { return std::string(info.param.name); });

}  // namespace
