// The driver verb on the sample bridge boards: the load's pool listing, the
// routing node and the non-routable terminal, then each command's status
// and out words, and an unload that leaves the pool empty; and on every
// product of the capability list at once. The route verb on a loaded
// board: the routing pool plans the route, the board's routables write
// it, and its disconnect writes it back to 0.
#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "hostTestSupport.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The words of each line of the text that has any.
std::vector<std::vector<std::string>> wordsOfLines(const std::string& out) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream text(out);
  for (std::string line; std::getline(text, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (!w.empty()) lines.push_back(w);
  }
  return lines;
}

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

  // The default list's USB board loads its own driver.
  const nHostTest::tRun usb = nHostTest::runVqtess({"task", "--driver", "driver-ao"});
  EXPECT_EQ(usb.exitCode, 0) << usb.out << usb.err;
  EXPECT_TRUE(has(usb.out, "  driver nVQTESSL100::tBraidTesselDriver loaded: the pool holds 30 entries\n")) << usb.out;
}

// A bridge board runs a script over its loaded driver without asking: the
// AI, AO and DIO tasks reserve by name what the Quartz driver parked, their
// rig steps put the parts' models behind the board's registers, and each
// ends balanced with the driver and every runtime resource gone.
struct tLoadedTaskCase {
  const char* name;
  const char* script;
  std::vector<std::string> shown;  // each in the output, in this order
};

class VqtessLoadedTask : public ::testing::TestWithParam<tLoadedTaskCase> {};

TEST_P(VqtessLoadedTask, RunsOverTheLoadedQuartzDriver) {
  const tLoadedTaskCase& c = GetParam();
  const nHostTest::tRun run = nHostTest::runVqtess(
      {"--boards", VQ_SOURCE_DIR "/tools/vqtess/bridgeBoards.txt", "--board", "Quartz1", "task", c.script});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  std::vector<std::string> shown = {"  driver nVQTESSL100::tLintelQuartzDriver loaded: the pool holds 51 entries\n"};
  shown.insert(shown.end(), c.shown.begin(), c.shown.end());
  size_t at = 0;
  for (const std::string& line : shown) {
    const size_t found = run.out.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\n" << run.out;
    at = found + line.size();
  }
  // The driver goes after the teardown, with everything it made.
  for (const char* end : {"  driver unloaded: the pool holds 0 entries\n", "  runtime resources live after the unload: 0\n",
                          "  teardown: ok; the pool holds 0 reservation(s)"})
    EXPECT_TRUE(has(run.out, end)) << end << "\n" << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, VqtessLoadedTask,
    ::testing::Values(
        tLoadedTaskCase{"AOWrite", "ao-write", {"wrote 3 of 3 sets", "  AO DAC[1] <- 0x00000800\n"}},
        // The FIFO's eight samples put out by the out-timer's updates.
        tLoadedTaskCase{"AOWaveform",
                        "ao",
                        {"control timing start                                 ok", "wrote 8 of 8 sets",
                         "-200288 (kErrOutputGenerationDone)",
                         "the updates put out 24 samples, 0 still in the FIFO",
                         "0 4096 8191 4096 0 -4096 -8192 -4096\n"}},
        // The Quartz front end's scan list in the board logic; the range
        // changed while the task ran reaches the next commit only.
        tLoadedTaskCase{"QuartzAI",
                        "quartz-ai",
                        {"scan list: channel 0, range code 1\n", "scan list: channel 1, range code 1\n",
                         "          3  0x1003  0x2003  0x3003\n", "scan list: channel 1, range code 3\n",
                         "          0  0x1010  0x2010  0x3010\n",
                         "summary: 8 scans (of 8), first 0x1000 0x2000 0x3000, last 0x1013 0x2013 0x3013, 0 late, 0 missed"}},
        // Port 0 and the PFI port shared by lines; the change's interrupt
        // through the bridge's status push.
        tLoadedTaskCase{"DigitalSideBySide",
                        "dio",
                        {"setup", "terminals taken from routing: PFI0 PFI2\n", "control pfi commit",
                         "port 0 0x00000003, PFI 0x0000: a change, overflowed\n", "read 1 of 1 samples\n",
                         "out block: 01 00 00 00", "out block: 00 00 00 00", "terminals given back: PFI0 PFI2\n"}},
        tLoadedTaskCase{"StaticWrite", "dio-write", {"out block: 0A 00 00 00", "expectOut u32:0xA"}},
        // Each update paced by the board's acknowledge in the status-push
        // slot; a second process is refused the mapping.
        tLoadedTaskCase{"SinglePointOutput",
                        "quartz-ao-hwtsp",
                        {"status-push area mapped for process 0x4D2", "-50150 (kErrNotAllowed)",
                         "write sp 1 values=1024,-1024 timeout=50              ok", "wrote 1 of 1 sets",
                         "the board acknowledged 3 single-point update(s)\n", "  AO DAC[1] <- 0xFFFFFC00\n",
                         "summary: 3 sets (of 3), first 256,-256, last 1024,-1024, 0 late, 0 missed"}}),
    [](const ::testing::TestParamInfo<tLoadedTaskCase>& info) { return std::string(info.param.name); });

// A rig whose part has no model on a driver-loaded board refuses the script
// there before a step runs; --rigs keeps the simulated parts, and cannot go
// with --driver.
TEST(VqtessDriver, ARigWithoutAModelRefusesTheLoadedBoard) {
  const std::string boards = VQ_SOURCE_DIR "/tools/vqtess/bridgeBoards.txt";
  const nHostTest::tRun refused = nHostTest::runVqtess({"--boards", boards, "--board", "Quartz1", "task", "ao-hwtsp"});
  EXPECT_EQ(refused.exitCode, 2) << refused.out << refused.err;
  EXPECT_TRUE(has(refused.err, "rig garnet: it has no model on a driver-loaded board (see task --rigs) (line "))
      << refused.err;
  EXPECT_EQ(refused.out, "");
  const nHostTest::tRun rigs = nHostTest::runVqtess({"--boards", boards, "--board", "Quartz1", "task", "--rigs", "ao"});
  EXPECT_EQ(rigs.exitCode, 0) << rigs.out << rigs.err;
  EXPECT_FALSE(has(rigs.out, "driver")) << rigs.out;
  const nHostTest::tRun both =
      nHostTest::runVqtess({"--boards", boards, "--board", "Quartz1", "task", "--rigs", "--driver", "ao"});
  EXPECT_NE(both.exitCode, 0) << both.out;
  EXPECT_FALSE(has(both.out, "loaded")) << both.out;
}

// A task over the loaded driver reserves by name and routes a signal; its
// teardown undoes the route; stop empties the pool and destroys each
// runtime resource once; recreate and both restarts bring it back; the
// unload leaves nothing.
TEST(VqtessDriver, TaskRoutesThenStopsRecreatesAndRestartsTheQuartzDriver) {
  const nHostTest::tRun run = nHostTest::runVqtess({"--boards", VQ_SOURCE_DIR "/tools/vqtess/bridgeBoards.txt",
                                                    "--board", "Quartz1", "task", "--driver", "quartz-route"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::vector<std::string> shown = {
      "driver nVQTESSL100::tLintelQuartzDriver loaded: the pool holds 51 entries\n",
      "route PFI0 ctr0/Gate",
      "routed PFI0 -> ctr0/Gate\n",
      "wrote 3 of 3 sets",
      "route PFI0 -> ctr0/Gate undone: ok",
      "driver 2",
      "the pool holds 0 entries; runtime resources 0 live, ",
      "driver 3",
      "the pool holds 51 entries",
      "driver 1",
      "the pool holds 51 entries",
      "driver 60",
      "the pool holds 51 entries",
      "driver unloaded: the pool holds 0 entries\n",
      "runtime resources live after the unload: 0\n",
  };
  size_t at = 0;
  for (const std::string& line : shown) {
    const size_t found = run.out.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\n" << run.out;
    at = found + line.size();
  }
  const size_t undone = run.out.find("undone");
  EXPECT_EQ(run.out.find("undone", undone + 1), std::string::npos) << "the route undone twice\n" << run.out;

  // Each runtime resource the load made went once, at the stop.
  auto numberAfter = [&](const std::string& label, size_t from) {
    const size_t start = run.out.find(label, from) + label.size();
    return run.out.substr(start, run.out.find_first_not_of("0123456789", start) - start);
  };
  const std::string made = numberAfter("runtime resources live after the load: ", 0);
  EXPECT_NE(made, "0") << run.out;
  EXPECT_EQ(numberAfter("0 live, ", run.out.find("driver 2")), made) << run.out;
}

// Over the rigs there is no loaded driver: both steps are refused.
TEST(VqtessDriver, RouteAndDriverStepsNeedALoadedBoard) {
  nHostTest::tTempDir dir;
  for (const char* step : {"route PFI0 ctr0/Gate\n", "driver 2\n"}) {
    const nHostTest::tRun run = nHostTest::runVqtess({"task", "--rigs", dir.write("bare.task", step)});
    EXPECT_EQ(run.exitCode, 1) << step << run.out << run.err;
    EXPECT_TRUE(has(run.out + run.err, "runs on a driver-loaded board (a bridge or USB board's task without --rigs)"))
        << run.out << run.err;
  }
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

// The sample list's boards whose hardware does not come up after the
// bridge: the load reports no error and records -201166, the EEPROM
// answers commands 64 to 66 (a write reads back) and command 61 gives
// 0, 0, 0; the late board's restart finds it ready and builds it whole.
TEST(VqtessDriver, BoardsOfTheListThatComeUpLateOrNever) {
  struct tCase {
    const char* board;
    std::vector<std::string> codes;
    std::vector<std::string> shown;  // each in the output, in this order
  };
  const std::vector<std::string> eeprom = {"63", "64:00000000", "66:00010000" "04000000" "DEADBEEF",
                                           "65:00010000" "04000000", "61"};
  const std::vector<std::string> notReady = {
      "command 8: status 0\n",
      "load failure -201166 on record (hardware not ready); the pool holds 1 entries\n",
      "command 63: status -201166\n",
      "command 64: status 0, out ",
      "command 66: status 0\n",
      "command 65: status 0, out 0xEFBEADDE\n",
      "command 61: status 0, out 0x00000000 0x00000000 0x00000000\n",
      "unloaded; the pool holds 0 entries\n",
  };
  const tCase cases[] = {
      {"GarnetNever", eeprom, notReady},
      {"BerylNever", eeprom, notReady},
      {"GarnetLate",
       {"63", "61", "1", "63", "61"},
       {"command 8: status 0\n", "load failure -201166 on record (hardware not ready); the pool holds 1 entries\n",
        "command 63: status -201166\n", "command 61: status 0, out 0x00000000 0x00000000 0x00000000\n",
        "command 1: status 0\n", "  no load failure on record; the pool holds ", "command 63: status 0\n",
        "command 61: status 0, out 0x01710004 0x01710008 0x00000000\n", "unloaded; the pool holds 0 entries\n"}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.board);
    std::vector<std::string> args = {"--boards", VQ_SOURCE_DIR "/tools/vqtess/bridgeBoards.txt", "--board", c.board,
                                     "driver"};
    args.insert(args.end(), c.codes.begin(), c.codes.end());
    const nHostTest::tRun run = nHostTest::runVqtess(args);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    size_t at = 0;
    for (const std::string& line : c.shown) {
      const size_t found = run.out.find(line, at);
      ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\n" << run.out;
      at = found + line.size();
    }
  }
}

}  // namespace

namespace {

// The Jasper and Onyx boards of the sample list, one per bus: their driver,
// what the load parks and the terminal their bus declares non-routable.
TEST(VqtessDriver, LoadsTheJasperAndOnyxBoardsOnEachBus) {
  struct tCase {
    const char* board;
    const char* driver;
    const char* pool;
    const char* nonRoutable;
  };
  const tCase cases[] = {
      {"Jasper1", "nVQTESSL100::tLintelJasperDriver", "pool (51 entries):\n", "CIBL7"},
      {"Jasper2", "nVQTESSL100::tLintelJasperDriver", "pool (51 entries):\n", "InternalTriggerA7"},
      {"Onyx1", "nVQTESSL100::tLintelOnyxDriver", "pool (53 entries):\n", "InternalTriggerA7"},
      {"Onyx2", "nVQTESSL100::tLintelOnyxDriver", "pool (53 entries):\n", "CIBL7"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.board);
    const nHostTest::tRun run = nHostTest::runVqtess(
        {"--boards", VQ_SOURCE_DIR "/tools/vqtess/bridgeBoards.txt", "--board", c.board, "driver", "16", "61"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(has(run.out, std::string("driver ") + c.driver + ":\n")) << run.out;
    EXPECT_TRUE(has(run.out, "command 8: status 0\n")) << run.out;
    EXPECT_TRUE(has(run.out, c.pool)) << run.out;
    EXPECT_EQ(has(run.out, "TemperatureSensor"), std::string(c.board).rfind("Jasper", 0) == 0) << run.out;
    EXPECT_TRUE(has(run.out, std::string("non-routable terminals (1): ") + c.nonRoutable + "\n")) << run.out;
    EXPECT_TRUE(has(run.out, "command 16: status 0\n")) << run.out;
    EXPECT_TRUE(has(run.out, "command 61: status 0, out 0x00000000 0x00000000 0x00000000\n")) << run.out;
    EXPECT_TRUE(has(run.out, "unloaded; the pool holds 0 entries\n")) << run.out;
  }
}

// Every PCI Express and PXI Express product of the capability list, loaded
// in turn: one line each with its family, the entries parked, the
// topography and the status.
TEST(VqtessDriver, AllLoadsEveryProductOfTheList) {
  struct tExpected {
    const char* model;
    const char* family;
    int pools;
    const char* topography;
  };
  constexpr const char* kTIBLQuartz = "nTIBLQuartz::tTopography";
  constexpr const char* kPXIQuartz = "nPXIQuartz::tTopography";
  constexpr const char* kTIBLOnyx = "nTIBLOnyx::tTopography";
  constexpr const char* kPXIOnyx = "nPXIOnyx::tTopography";
  constexpr const char* kTIBLGarnet = "nTIBLGarnetSinglePFIPort::tTopography";
  constexpr const char* kPXIGarnet1 = "nPXIGarnetSinglePFIPort::tTopography";
  constexpr const char* kPXIGarnet2 = "nPXIGarnetTwoPFIPort::tTopography";
  constexpr const char* kPXIBeryl = "nPXIBeryl::tTopography";
  const tExpected expected[] = {
      {"PCIe-K101", "Onyx", 46, kTIBLOnyx},     {"PCIe-K102", "Onyx", 53, kTIBLOnyx},
      {"PCIe-K103", "Onyx", 55, kTIBLOnyx},     {"PCIe-K111", "Onyx", 53, kTIBLOnyx},
      {"PCIe-K112", "Onyx", 55, kTIBLOnyx},     {"PCIe-K114", "Jasper", 51, kTIBLQuartz},
      {"PCIe-K116", "Jasper", 51, kTIBLQuartz}, {"PCIe-K121", "Onyx", 54, kTIBLOnyx},
      {"PCIe-K122", "Onyx", 56, kTIBLOnyx},     {"PCIe-K131", "Onyx", 54, kTIBLOnyx},
      {"PCIe-K132", "Onyx", 56, kTIBLOnyx},     {"PCIe-K141", "Quartz", 51, kTIBLQuartz},
      {"PCIe-K143", "Quartz", 51, kTIBLQuartz}, {"PCIe-K171", "Garnet", 88, kTIBLGarnet},
      {"PXIe-K103", "Onyx", 55, kPXIOnyx},      {"PXIe-K111", "Onyx", 53, kPXIOnyx},
      {"PXIe-K112", "Onyx", 55, kPXIOnyx},      {"PXIe-K113", "Onyx", 54, kPXIOnyx},
      {"PXIe-K115", "Quartz", 53, kPXIQuartz},  {"PXIe-K116", "Jasper", 51, kPXIQuartz},
      {"PXIe-K123", "Onyx", 54, kPXIOnyx},      {"PXIe-K124", "Quartz", 51, kPXIQuartz},
      {"PXIe-K125", "Quartz", 53, kPXIQuartz},  {"PXIe-K131", "Onyx", 54, kPXIOnyx},
      {"PXIe-K132", "Onyx", 56, kPXIOnyx},      {"PXIe-K133", "Onyx", 54, kPXIOnyx},
      {"PXIe-K134", "Quartz", 51, kPXIQuartz},  {"PXIe-K135", "Quartz", 53, kPXIQuartz},
      {"PXIe-K142", "Onyx", 54, kPXIOnyx},      {"PXIe-K143", "Quartz", 51, kPXIQuartz},
      {"PXIe-K144", "Quartz", 53, kPXIQuartz},  {"PXIe-K151", "Beryl", 50, kPXIBeryl},
      {"PXIe-K161", "Beryl", 50, kPXIBeryl},      {"PXIe-K171", "Garnet", 88, kPXIGarnet1},
      {"PXIe-K172", "Garnet", 128, kPXIGarnet2},
  };
  const nHostTest::tRun run =
      nHostTest::runVqtess({"--boards", VQ_SOURCE_DIR "/tools/vqtess/productBoards.txt", "driver", "--all"});
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  const std::vector<std::vector<std::string>> lines = wordsOfLines(run.out);
  ASSERT_EQ(lines.size(), std::size(expected)) << run.out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const tExpected& e = expected[i];
    SCOPED_TRACE(e.model);
    const std::vector<std::string>& w = lines[i];
    ASSERT_GE(w.size(), 6u);
    EXPECT_EQ(w[0], e.model);
    EXPECT_EQ(w[1], e.family);
    ASSERT_EQ(w.size(), 8u);
    EXPECT_EQ(w[3], std::to_string(e.pools));
    EXPECT_EQ(w[5], e.topography);
    EXPECT_EQ(w[7], "0");
  }
}

// The USB boards come up through the module's USB driver over the device
// simulator: what the load parked, the routing node and the terminals no
// route may use (the student device keeps only the first), and an unload
// that leaves the pool empty.
TEST(VqtessDriver, LoadsTheUsbBoardsThroughTheirDriver) {
  struct tCase {
    const char* board;
    const char* pool;
    const char* nonRoutable;
  };
  const tCase cases[] = {
      {"VQ Simulated DAQ Device", "pool (30 entries):\n", "non-routable terminals (4): CIBL7 CIBL5 CIBL6 TIBL7\n"},
      {"USB-K111", "pool (32 entries):\n", "non-routable terminals (4): CIBL7 CIBL5 CIBL6 TIBL7\n"},
      {"eduLAB", "pool (15 entries):\n", "non-routable terminals (1): CIBL7\n"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.board);
    const nHostTest::tRun run = nHostTest::runVqtess(
        {"--boards", VQ_SOURCE_DIR "/tools/vqtess/usbProductBoards.txt", "--board", c.board, "driver", "16"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(has(run.out, "driver nVQTESSL100::tBraidTesselDriver:\ncommand 8: status 0\n")) << run.out;
    EXPECT_TRUE(has(run.out, c.pool)) << run.out;
    EXPECT_TRUE(has(run.out, "(registered)\n")) << run.out;
    EXPECT_TRUE(has(run.out, c.nonRoutable)) << run.out;
    EXPECT_TRUE(has(run.out, "\ncommand 16: status ")) << run.out;
    EXPECT_FALSE(has(run.out, "load failure")) << run.out;
    EXPECT_TRUE(has(run.out, "unloaded; the pool holds 0 entries\n")) << run.out;
  }
  // The default board is the simulated USB device, with its endpoint
  // manager among the parts.
  const nHostTest::tRun run = nHostTest::runVqtess({"driver"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(has(run.out, "Dev1 (VQ Simulated DAQ Device), driver nVQTESSL100::tBraidTesselDriver:\n")) << run.out;
  EXPECT_TRUE(has(run.out, "BraidEndpointManager")) << run.out;
}

// The link of a loaded USB board fails after the listing; command 1 brings
// it back (or, with a port that cannot reset, holds no pool and no link
// until a second command 1 finds the port back), then the
// given codes run and the unload leaves nothing.
TEST(VqtessDriver, CommandOneRecoversTheUsbBoardFromItsLinkFaults) {
  constexpr const char* kRebuilt = "  the pool holds 32 entries, held failure 0, link open\n";
  struct tCase {
    const char* fault;
    size_t events;                   // a failed reset writes one
    std::vector<std::string> lines;  // in this order
  };
  const tCase cases[] = {
      {"lost-link",
       0,
       {"pool (32 entries):\n", "fault lost-link: the board's link is cut\n", "command 1: status 0\n", kRebuilt,
        "command 16: status 0\n"}},
      {"reboot",
       0,
       {"pool (32 entries):\n", "fault reboot: ", "command 1: status 0\n", kRebuilt, "command 16: status 0\n"}},
      {"reset-fails",
       1,
       {"pool (32 entries):\n", "fault reset-fails: ", "command 1: status -",
        "  event: USB port reset for USB-K111 failed with error ",
        "  the pool holds 0 entries, held failure 0, link closed\n", "command 1 retries\n", "command 1: status 0\n",
        kRebuilt, "command 16: status 0\n"}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.fault);
    const nHostTest::tRun run = nHostTest::runVqtess({"--boards", VQ_SOURCE_DIR "/tools/vqtess/usbProductBoards.txt",
                                                      "--board", "USB-K111", "driver", "--fault", c.fault, "16"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    size_t at = 0;
    for (const std::string& line : c.lines) {
      at = run.out.find(line, at);
      ASSERT_NE(at, std::string::npos) << line << "\n" << run.out;
    }
    size_t events = 0;
    for (size_t i = run.out.find("  event: "); i != std::string::npos; i = run.out.find("  event: ", i + 1)) ++events;
    EXPECT_EQ(events, c.events) << run.out;
    EXPECT_TRUE(has(run.out, "unloaded; the pool holds 0 entries\n")) << run.out;
  }
  // A bridge board has no USB link to fail.
  const nHostTest::tRun bridge = nHostTest::runVqtess(
      {"--boards", VQ_SOURCE_DIR "/tools/vqtess/bridgeBoards.txt", "--board", "Quartz1", "driver", "--fault", "reboot"});
  EXPECT_NE(bridge.exitCode, 0);
  EXPECT_TRUE(has(bridge.err, "--fault plays on a USB board")) << bridge.err;
}

TEST(VqtessDriver, AllLoadsEveryUsbProductOfTheList) {
  struct tExpected {
    const char* model;
    int pools;
    const char* topography;
  };
  constexpr const char* kEduLab = "nEduLab::tTopography";
  constexpr const char* kUsbQuartz = "nusbnoTIBLQuartz::tTopography";
  constexpr const char* kUsbTIBLQuartz = "nusbTIBLQuartz::tTopography";
  constexpr const char* kOnyx = "nnotiblOnyx::tTopography";
  constexpr const char* kTIBLOnyx = "nTIBLOnyx::tTopography";
  const tExpected expected[] = {
      {"eduLAB", 15, kEduLab},
      {"VQ Simulated DAQ Device", 30, kUsbQuartz},
      {"USB-K111 (BNC)", 32, kOnyx},
      {"USB-K111 (OEM)", 32, kOnyx},
      {"USB-K111", 32, kOnyx},
      {"USB-K112 (BNC)", 34, kOnyx},
      {"USB-K112 (OEM)", 34, kOnyx},
      {"USB-K112", 34, kOnyx},
      {"USB-K112 (TIBL) (OEM)", 34, kTIBLOnyx},
      {"USB-K112 (TIBL)", 34, kTIBLOnyx},
      {"USB-K114 (BNC)", 30, kUsbQuartz},
      {"USB-K114", 30, kUsbQuartz},
      {"USB-K116", 30, kUsbQuartz},
      {"USB-K121", 33, kOnyx},
      {"USB-K122", 35, kOnyx},
      {"USB-K122 (TIBL)", 35, kTIBLOnyx},
      {"USB-K124 (128 MS)", 30, kUsbQuartz},
      {"USB-K124 (128 MS) (TIBL)", 30, kUsbTIBLQuartz},
      {"USB-K124 (32 MS) (BNC)", 30, kUsbQuartz},
      {"USB-K124 (32 MS) (OEM)", 30, kUsbQuartz},
      {"USB-K124 (32 MS)", 30, kUsbQuartz},
      {"USB-K124 (32 MS) (TIBL) (OEM)", 30, kUsbTIBLQuartz},
      {"USB-K124 (32 MS) (TIBL)", 30, kUsbTIBLQuartz},
      {"USB-K124 (64 MS)", 30, kUsbQuartz},
      {"USB-K124 (64 MS) (TIBL)", 30, kUsbTIBLQuartz},
      {"USB-K131 (BNC)", 33, kOnyx},
      {"USB-K131 (Mass Termination)", 33, kOnyx},
      {"USB-K131 (OEM)", 33, kOnyx},
      {"USB-K131", 33, kOnyx},
      {"USB-K132 (BNC)", 35, kOnyx},
      {"USB-K132 (Mass Termination)", 35, kOnyx},
      {"USB-K132 (OEM)", 35, kOnyx},
      {"USB-K132", 35, kOnyx},
      {"USB-K132 (TIBL) (MT)", 35, kTIBLOnyx},
      {"USB-K132 (TIBL)", 35, kTIBLOnyx},
      {"USB-K134 (128 MS)", 30, kUsbQuartz},
      {"USB-K134 (128 MS) (TIBL)", 30, kUsbTIBLQuartz},
      {"USB-K134 (32 MS)", 30, kUsbQuartz},
      {"USB-K134 (32 MS) (TIBL)", 30, kUsbTIBLQuartz},
      {"USB-K134 (64 MS) (BNC)", 30, kUsbQuartz},
      {"USB-K134 (64 MS) (Mass Termination)", 30, kUsbQuartz},
      {"USB-K134 (64 MS) (OEM)", 30, kUsbQuartz},
      {"USB-K134 (64 MS)", 30, kUsbQuartz},
      {"USB-K134 (64 MS) (TIBL) (MT)", 30, kUsbTIBLQuartz},
      {"USB-K134 (64 MS) (TIBL)", 30, kUsbTIBLQuartz},
  };
  const nHostTest::tRun run =
      nHostTest::runVqtess({"--boards", VQ_SOURCE_DIR "/tools/vqtess/usbProductBoards.txt", "driver", "--all"});
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  // NAME USB pools N topography T status S, the model's name of several
  // words.
  const std::vector<std::vector<std::string>> lines = wordsOfLines(run.out);
  ASSERT_EQ(lines.size(), std::size(expected)) << run.out;
  ASSERT_EQ(lines.size(), 45u);
  for (size_t i = 0; i < lines.size(); ++i) {
    const tExpected& e = expected[i];
    SCOPED_TRACE(e.model);
    const std::vector<std::string>& w = lines[i];
    ASSERT_GE(w.size(), 8u);
    std::string model = w[0];
    for (size_t k = 1; k + 7 < w.size(); ++k) model += " " + w[k];
    EXPECT_EQ(model, e.model);
    const size_t n = w.size();
    EXPECT_EQ(w[n - 7], "USB");
    EXPECT_EQ(w[n - 5], std::to_string(e.pools));
    EXPECT_EQ(w[n - 3], e.topography);
    EXPECT_EQ(w[n - 1], "0");
  }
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
