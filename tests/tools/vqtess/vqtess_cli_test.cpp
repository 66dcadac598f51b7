// The program as a user runs it: exit codes, the one failure line, and the
// refusals of outside input that must end quickly with a clear message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eepromImageBuilder.h"
#include "hostTestSupport.h"

using nHostTest::lastLine;
using nHostTest::runVqtess;

namespace {

// Must match the model text in the device list of the program's default run. The list test below
// repeats it 4096 times, so its length counts toward that file's size.
constexpr const char* kSimulatedModel = "VQ Simulated DAQ Device";

// With no arguments the program goes through two stages: it loads and unloads the module over the
// default board list, then brings Dev1 up through its driver. The positions found in the output
// prove that order, and standard error must stay empty.
TEST(VqtessRun, TheDefaultRunLoadsAndUnloads) {
  const nHostTest::tRun run = runVqtess({});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("* Dev1     node 1   VQ Simulated DAQ Device"), std::string::npos) << run.out;
  // Kept as a position, not just a yes or no, because the driver stage is compared with it below.
  const size_t unloaded = run.out.find("unloaded; undone in this order");
  EXPECT_NE(unloaded, std::string::npos);
  // Then the default board comes up through its driver, and goes again.
  const size_t driver =
      run.out.find("Dev1 (VQ Simulated DAQ Device), driver nVQTESSL100::tBraidTesselDriver:\ncommand 8: status 0\n");
  // ASSERT, not EXPECT: `driver` is used as an offset from here on. With npos, the largest size_t,
  // the order check below would hold for an absent line.
  ASSERT_NE(driver, std::string::npos) << run.out;
  EXPECT_GT(driver, unloaded);
  // Searching from `driver` makes this count only when it is printed after the driver came up, so
  // the same text in the earlier stage could not satisfy it.
  EXPECT_NE(run.out.find("non-routable terminals (4): CIBL7 CIBL5 CIBL6 TIBL7\n", driver), std::string::npos);
  // The unload has to be the very last output, with no pool entry left behind.
  EXPECT_TRUE(run.out.ends_with("unloaded; the pool holds 0 entries\n")) << run.out;
  EXPECT_EQ(run.err, "");
}

// /dev/zero never reports an end of file, so a reader waiting for one would not return. The
// refusal has to come from counting bytes, and the cap is 1048576, that is 1024 * 1024.
TEST(VqtessRun, DevZeroAsBoardListEndsAtTheCap) {
  const nHostTest::tRun run = runVqtess({"--boards", "/dev/zero"}, 30);
  EXPECT_EQ(run.exitCode, 2);
  const std::string line = lastLine(run.err);
  // The front and the end of the line are checked separately, which leaves the text between
  // "boundedRead:" and the path free to change.
  EXPECT_TRUE(line.starts_with("vqtess: load: status -50005 (kErrValueTooLarge) from vqtess:boundedRead:")) << line;
  EXPECT_TRUE(line.ends_with(": /dev/zero: the board list is larger than 1048576 bytes")) << line;
  EXPECT_EQ(run.out, "") << "nothing runs on a refused list";
}

// The name alone is 10 * 1024 * 1024 = 10485760 bytes, ten times the cap on a board list. The file
// is therefore refused for its size, and the 512-byte limit on a line is not what gets reported.
TEST(VqtessRun, AHugeModelNameIsRefusedWithoutBeingEchoed) {
  nHostTest::tTempDir dir;
  const std::string name(10 * 1024 * 1024, 'M');
  const std::string list = dir.write("huge.txt", "[Dev1]\nmodel = " + name + "\n");
  const nHostTest::tRun run = runVqtess({"--boards", list}, 30);
  EXPECT_EQ(run.exitCode, 2);
  // Room for the status, the place and a temporary path, but not for a name of ten million
  // characters. A message that quoted even the first 400 of them would fail here.
  EXPECT_LT(run.err.size(), 400u) << "the message must not carry the name";
  EXPECT_NE(run.err.find("status -50005 (kErrValueTooLarge)"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("the board list is larger than 1048576 bytes"), std::string::npos) << run.err;
}

// The counterpart of the test above: the file stays far below 1048576 bytes, so the line limit has
// to catch it. The model line is 8 + 100000 = 100008 bytes against the 512 allowed.
TEST(VqtessRun, ALongLineWithinTheFileCapIsRefusedByItsLine) {
  nHostTest::tTempDir dir;
  const std::string list = dir.write("long.txt", "[Dev1]\nmodel = " + std::string(100000, 'M') + "\n");
  const nHostTest::tRun run = runVqtess({"--boards", list}, 30);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_TRUE(lastLine(run.err).ends_with(": " + list + ":2: line longer than 512 bytes")) << run.err;
}

// Checks both sides of the board cap: 4096 boards load and one more is refused.
TEST(VqtessRun, AListAtTheBoardCapLoads) {
  nHostTest::tTempDir dir;
  std::string text;
  // Two lines for each board. An entry takes at most 40 bytes, so the whole list is at most 163840
  // bytes. That keeps it under the 1048576-byte file cap, and the refusal further down can come
  // from the board count.
  for (int i = 0; i < 4096; ++i) text += "[D" + std::to_string(i) + "]\nmodel = " + kSimulatedModel + "\n";
  const std::string list = dir.write("many.txt", text);
  // Selects the last board, which shows that the far end of a full list can still be reached by
  // name.
  const nHostTest::tRun run = runVqtess({"--boards", list, "--board", "D4095"}, 120);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("boards in the device tree (4096):"), std::string::npos);
  // Sections count from 0 and nodes from 1, so D4095 sits at node 4096, as Dev1 of the default
  // list sits at node 1.
  EXPECT_NE(run.out.find("* D4095    node 4096"), std::string::npos) << "the board --board selects is marked";
  EXPECT_EQ(run.out.find("not found by the module"), std::string::npos);
  const nHostTest::tRun over = runVqtess({"--boards", dir.write("more.txt", text + "[D4096]\nmodel = x\n")}, 60);
  EXPECT_EQ(over.exitCode, 2);
  EXPECT_NE(over.err.find(":8193: more than 4096 boards"), std::string::npos) << over.err;
}

// One command line and how it must end. In the table below, 0 is a run that succeeded, 1 a run
// that started and then failed, and 2 a request that was refused. The name becomes part of the
// test's name, so it may hold only letters, digits and underscores and must be unique in the
// table.
struct tVerbCase {
  const char* name;
  std::vector<std::string> arguments;
  int exitCode;
  std::string failure;  // the start of the failure line; empty: none
};

class VqtessVerb : public testing::TestWithParam<tVerbCase> {};

// Runs one row. A row without a failure text also demands that standard error is empty, so a stray
// warning fails a successful case. A row that expects a failure must therefore give at least
// "vqtess: ".
TEST_P(VqtessVerb, EndsWithItsExitCodeAndFailureLine) {
  const tVerbCase& c = GetParam();
  const nHostTest::tRun run = runVqtess(c.arguments);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
  if (c.failure.empty()) {
    EXPECT_EQ(run.err, "");
  } else {
    // Compares the start of the last line only. A row can stop after the status or after the
    // place, and its text need not follow changes in the wording or in line numbers.
    EXPECT_TRUE(lastLine(run.err).starts_with(c.failure)) << run.err;
  }
}

// Rows without --boards run over the default list, whose board is the simulated USB device.
// Several rows come in pairs around a limit: `dio read` takes 0xFF and refuses 0x100, and `ao
// bank-update` takes 0x3 and refuses 0x10000. A number that does not parse gives -50000, while one
// that parses but is too wide gives -50005. When adding a row, choose the exit code by whether the
// verb began its work.
INSTANTIATE_TEST_SUITE_P(
    Cases, VqtessVerb,
    testing::Values(
        tVerbCase{"Products", {"products"}, 0, ""},
        tVerbCase{"RegsWithTrace", {"regs", "ai", "--trace"}, 0, ""},
        tVerbCase{"TraceBeforeTheVerb", {"--trace", "regs", "ao"}, 0, ""},
        tVerbCase{"VersionServed", {"version-check", "2.0.0a0", "0x1901C005"}, 0, ""},
        tVerbCase{"VersionRefused",
                  {"version-check", "25.0.1f6", "26.0.0f0"},
                  1,
                  "vqtess: version-check: status -50252 (kErrVersionTooNew) from vqtesslk:version:117: "},
        tVerbCase{"VersionNotAVersion", {"version-check", "25.x", "26.0.0f0"}, 2, "vqtess: "},
        tVerbCase{"UnknownBlock", {"regs", "nope"}, 2, "vqtess: regs: status -50003 (kErrIndexOutOfRange) from vqtess:regs:"},
        tVerbCase{"UnknownBoard", {"--board", "Dev9"}, 2,
                  "vqtess: load: status -50301 (kErrNoSuchDevice) from vqtess:main:"},
        tVerbCase{"BoardAfterTheVerb", {"products", "--board", "Dev9"}, 2, "vqtess: products: status -50301"},
        tVerbCase{"UnknownVerb", {"frobnicate"}, 2, "vqtess: "},
        tVerbCase{"BusUp", {"bus-up"}, 0, ""},
        tVerbCase{"BusUpOverTheBridgeModel", {"bus-up", "--model", "--trace"}, 0, ""},
        tVerbCase{"DioRead", {"dio", "read", "0xFF"}, 0, ""},
        tVerbCase{"DioWritePfi", {"dio", "--port", "1", "write", "0x0F", "0x05"}, 0, ""},
        tVerbCase{"DioPortAfterTheOperation", {"dio", "dir", "0xF0", "out", "--port", "1", "--trace"}, 0, ""},
        tVerbCase{"DioWatchdog", {"dio", "watchdog", "100", "--trace"}, 0, ""},
        tVerbCase{"DioMaskBeyondThePort", {"dio", "read", "0x100"}, 2,
                  "vqtess: dio: status -50005 (kErrValueTooLarge) from vqtess:dio:"},
        tVerbCase{"DioValueBeyondThePfiLines", {"dio", "--port", "1", "write", "1", "0x10000"}, 2,
                  "vqtess: dio: status -50005 (kErrValueTooLarge) from vqtess:dio:"},
        tVerbCase{"DioMaskNotANumber", {"dio", "read", "ff"}, 2,
                  "vqtess: dio: status -50000 (kErrInvalidArgument) from vqtess:dio:"},
        tVerbCase{"DioTimeoutNotANumber", {"dio", "watchdog", "-1"}, 2, "vqtess: "},
        tVerbCase{"DioNoSuchPort", {"dio", "--port", "2", "read", "1"}, 2, "vqtess: "},
        tVerbCase{"DioNoSuchDirection", {"dio", "dir", "1", "sideways"}, 2, "vqtess: "},
        tVerbCase{"DioNeedsAnOperation", {"dio"}, 2, "vqtess: "},
        // The simulated USB board comes up through the device simulator,
        // named or as the whole list.
        tVerbCase{"BoardUpOfTheSimulatedUsbBoard", {"board-up", "--board", "Dev1"}, 0, ""},
        tVerbCase{"BoardUpOverTheDefaultList", {"board-up"}, 0, ""},
        // A board the verb cannot serve is refused, saying why.
        tVerbCase{"SelftestOfAUsbBoard", {"selftest"}, 2, "vqtess: selftest: status -50256"},
        tVerbCase{"Temperature", {"temperature"}, 0, ""},
        tVerbCase{"AiProgramGarnet", {"ai-program", "--front-end", "garnet", "5,274,10"}, 0, ""},
        tVerbCase{"AiProgramManyChannel", {"ai-program", "--front-end", "many", "3,11,0.1"}, 0, ""},
        tVerbCase{"AiProgramNoSuchFrontEnd", {"ai-program", "--front-end", "nope", "1,2,3"}, 2, "vqtess: "},
        tVerbCase{"AoHwtspWithLateUpdates", {"ao", "hwtsp", "--channels", "0,1", "--updates", "3", "--late", "2"}, 0, ""},
        tVerbCase{"AoHwtspOnGarnet", {"ao", "hwtsp", "--family", "garnet", "--channels", "0,1", "--updates", "2"}, 0, ""},
        tVerbCase{"AoBankUpdate", {"ao", "bank-update", "0x3"}, 0, ""},
        tVerbCase{"AoBankUpdateBeyondTheMask", {"ao", "bank-update", "0x10000"}, 2,
                  "vqtess: ao: status -50005 (kErrValueTooLarge) from vqtess:ao:"},
        tVerbCase{"AoHwtspChannelBeyondTheBoard", {"ao", "hwtsp", "--channels", "0,17", "--updates", "2"}, 2,
                  "vqtess: ao: status -50003 (kErrIndexOutOfRange) from vqtess:ao:"},
        // Every rising edge of line 0 raises the DI interrupt the read waits for.
        tVerbCase{"DioChangesOnInterrupts", {"dio", "changes", "--rising", "0x01", "--count", "4"}, 0, ""},
        tVerbCase{"DioChangesSleepingPoll",
                  {"dio", "changes", "--rising", "0x05", "--falling", "0x05", "--mode", "3", "--count", "4"}, 0, ""},
        // Line 1 never moves: the read runs out of time.
        tVerbCase{"DioChangesOnAQuietLine", {"dio", "changes", "--rising", "0x02", "--count", "1"}, 1,
                  "vqtess: dio: status -200474"},
        tVerbCase{"TaskAoWrite", {"task", "--rigs", "ao-write"}, 0, ""},
        tVerbCase{"BoardUpOverTheSampleBridgeList",
                  {"--boards", VQ_SOURCE_DIR "/tools/vqtess/bridgeBoards.txt", "board-up"}, 0, ""},
        tVerbCase{"SelftestOfTheSampleJasper",
                  {"--boards", VQ_SOURCE_DIR "/tools/vqtess/bridgeBoards.txt", "--board", "Jasper1", "selftest"}, 0, ""},
        tVerbCase{"EepromNeedsAnAction", {"eeprom"}, 2, "vqtess: "},
        tVerbCase{"EepromOfAUsbBoard", {"eeprom", "dump"}, 0, ""},
        // The default list's board is a USB board, loaded through its driver.
        tVerbCase{"Driver", {"driver", "0x10", "0x20"}, 0, ""},
        tVerbCase{"DriverWithoutCodes", {"driver"}, 0, ""},
        tVerbCase{"DriverAnInBlockOfHalfABytes",
                  {"--boards", VQ_SOURCE_DIR "/tools/vqtess/bridgeBoards.txt", "--board", "Quartz1", "driver", "16:0"}, 2,
                  "vqtess: driver: status -50000 (kErrInvalidArgument) from vqtess:driver:"},
        tVerbCase{"Topo", {"topo"}, 0, ""},
        tVerbCase{"TopoListAndDump", {"topo", "nEduLab", "--dump"}, 0, ""},
        tVerbCase{"TopoOfNoTopography", {"topo", "nNoSuch"}, 2, "vqtess: topo: status -50000 (kErrInvalidArgument)"},
        tVerbCase{"RouteOnABoardWithoutADriver", {"route", "PFI0", "ai/StartTrigger"}, 2, "vqtess: route: status -50256"},
        tVerbCase{"TaskAnUnknownShippedScript", {"task", "no-such"}, 2,
                  "vqtess: task: status -50202 (kErrSystemError) from vqtess:boundedRead:"},
        tVerbCase{"TaskANameThatIsNoScriptName", {"task", "Bad_Name"}, 2,
                  "vqtess: task: status -50000 (kErrInvalidArgument) from vqtess:task:"},
        tVerbCase{"TaskScriptMissing", {"task", "/nonexistent/x.task"}, 2,
                  "vqtess: task: status -50202 (kErrSystemError) from vqtess:boundedRead:"},
        tVerbCase{"TaskScriptDevZero", {"task", "/dev/zero"}, 2, "vqtess: task: status -50005 (kErrValueTooLarge)"}),
    [](const testing::TestParamInfo<tVerbCase>& info) { return std::string(info.param.name); });

TEST(VqtessRun, ATaskStepThatFailsUnexpectedlyStopsTheScriptWithItsLine) {
  nHostTest::tTempDir dir;
  const nHostTest::tRun run = runVqtess({"task", "--rigs", dir.write("t.task", "rig ao-dac\nrig no-such-rig\nwait 1\n")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(lastLine(run.err).find("line 2"), std::string::npos) << run.err;
  // What the first step built still has to be torn down after the failure, leaving no reservation
  // in the pool.
  EXPECT_NE(run.out.find("teardown: ok; the pool holds 0 reservation(s)"), std::string::npos) << run.out;
}

// eeprom on the two kinds of bridge-board store: the sample images list
// clean; an image file with a corrupt region fails verify with the region's
// warning and the place the module raised it; a file larger than the
// store is refused before anything runs.
TEST(VqtessRun, EepromDumpsAndVerifiesTheStoresOfBridgeBoards) {
  nHostTest::tTempDir dir;
  // The order matters: a command without --board acts on the first section, here Onyx. The second
  // kind of store is reached with --board Quartz.
  const std::string list = dir.write("boards.txt", "[Onyx]\nmodel = PCIe-K101\n[Quartz]\nmodel = PCIe-K141\n");
  const nHostTest::tRun bridge = runVqtess({"--boards", list, "eeprom", "dump"});
  EXPECT_EQ(bridge.exitCode, 0) << bridge.err;
  // A link of 0x0000 marks the end of the node chain, so finding this node shows that the walk
  // reached the last one.
  EXPECT_NE(bridge.out.find("node 48     link 0x0000 (end), type 1, device-specific"), std::string::npos) << bridge.out;
  // Region 0 of the sample image is intact: the stored and the computed CRC are both 0x1A94. The
  // corrupt image below keeps the stored value and changes the computed one.
  EXPECT_NE(bridge.out.find("region 0  data at 514, 192 bytes, CRC stored 0x1A94 computed 0x1A94: ok"),
            std::string::npos)
      << bridge.out;
  // The cache is held in two copies. Both are valid, with generations 5 and 7, and the listing
  // must choose B, the one with the higher generation.
  const nHostTest::tRun flash = runVqtess({"--boards", list, "--board", "Quartz", "eeprom", "verify"});
  EXPECT_EQ(flash.exitCode, 0) << flash.err;
  EXPECT_NE(flash.out.find("kind 1  cache  1112,  1106 bytes, copy A 0x012000 valid gen 5, copy B 0x013000 valid "
                           "gen 7 -> B"),
            std::string::npos)
      << flash.out;

  std::vector<uint8_t> image = nSim::nSampleImages::bridgeEeprom().bytes();
  // XOR with 0x40 flips exactly one bit whatever the byte held, so the data is sure to differ. A
  // CRC detects any single-bit change, and the stored CRC is left alone, hence stored 0x1A94 with
  // a different computed value.
  image[nSim::nSampleImages::kBridgeRegion0Field + 7] ^= 0x40;
  // Built from iterators so that zero bytes are kept; construction from a C string would end at
  // the first one.
  const std::string file = dir.write("corrupt.bin", std::string(image.begin(), image.end()));
  const nHostTest::tRun corrupt = runVqtess({"--boards", list, "eeprom", "verify", "--image", file});
  // The status is a warning, a positive number, yet verify ends with 1 on it. The dump of the same
  // file below ends with 0.
  EXPECT_EQ(corrupt.exitCode, 1);
  EXPECT_NE(corrupt.out.find("CRC stored 0x1A94 computed"), std::string::npos) << corrupt.out;
  EXPECT_NE(corrupt.out.find(": mismatch"), std::string::npos) << corrupt.out;
  EXPECT_TRUE(lastLine(corrupt.err).starts_with(
      "vqtess: eeprom: status 200047 (kWarnRegion0CrcMismatch) from vqtesslk:tBaseQTM3EEPROM:"))
      << corrupt.err;
  const nHostTest::tRun dumped = runVqtess({"--boards", list, "eeprom", "dump", "--image", file});
  EXPECT_EQ(dumped.exitCode, 0) << "a dump shows a warning and does not fail on it";

  // One byte more than the 2048 allowed, the smallest file that has to be refused.
  const std::string big = dir.write("big.bin", std::string(2049, '\0'));
  const nHostTest::tRun refused = runVqtess({"--boards", list, "eeprom", "dump", "--image", big});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_TRUE(lastLine(refused.err).ends_with("the EEPROM image is larger than 2048 bytes")) << refused.err;
  // Empty output shows that the size was checked before the dump printed anything.
  EXPECT_EQ(refused.out, "");
}

// eeprom get|set: a named calibration field through the module's facade on
// both kinds of store, shown again after a reload; names and values are
// checked before anything runs.
TEST(VqtessRun, EepromGetAndSetNamedCalibrationFields) {
  nHostTest::tTempDir dir;
  const std::string list = dir.write("boards.txt", "[Onyx]\nmodel = PCIe-K101\n[Quartz]\nmodel = PCIe-K141\n");
  // The exit code decides where `expect` is looked for: anywhere in standard output for 0,
  // otherwise at the end of the last line of standard error.
  struct tCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* expect;  // in standard output, or the end of the failure line
  };
  // Values are stored low byte first: 0x12345678 shows as 78563412, and 0xCAFE in a four-byte
  // field as FECA0000, padded with zeros. The refusals sit just past a limit: 300 does not fit one
  // byte, whose largest value is 255, and ABCDEFGHIJK has 11 characters for 10 bytes. Index 8 ends
  // with 1, not 2, because the name is well formed and the failure comes from the read itself.
  const tCase cases[] = {
      {"BridgeField", {"eeprom", "set", "ai.0.mode.1.15", "0x12345678"}, 0, "  after reload  78563412"},
      {"BridgeString", {"eeprom", "set", "string.14692", "K101"}, 0, "  after reload  \"K101\""},
      {"FlashField10", {"--board", "Quartz", "eeprom", "set", "field10.3", "0xCAFE"}, 0, "  after reload  FECA0000"},
      {"FlashGet", {"--board", "Quartz", "eeprom", "get", "array.14688"}, 0, "get: status 0, 0 bytes written"},
      {"UnknownName", {"eeprom", "get", "bogus"}, 2, "no calibration field is named \"bogus\""},
      {"ValueTooWide", {"eeprom", "set", "ai.0.mode.1.19", "300"}, 2, "the value does not fit the field's 1 bytes"},
      {"TextTooLong", {"eeprom", "set", "string.14692", "ABCDEFGHIJK"}, 2, "longer than the field's 10 bytes"},
      {"IndexPastTheBlocks", {"eeprom", "get", "ai.8.mode.1.15"}, 1, "the field ai.8.mode.1.15 of board Onyx could not be read"},
      {"SetWithoutValue", {"eeprom", "set", "ai.0.mode.1.15"}, 2, "set takes FIELD and VALUE"},
  };
  for (const tCase& c : cases) {
    // The list comes first and the row's arguments follow, so a row can add its own --board before
    // the verb.
    std::vector<std::string> args = {"--boards", list};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const nHostTest::tRun run = runVqtess(args);
    // The loop sets no trace scope, so each message carries the row's name; without it a failure
    // would not say which case it was.
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err;
    if (c.exitCode == 0) {
      EXPECT_NE(run.out.find(c.expect), std::string::npos) << c.name << ": " << run.out;
    } else {
      EXPECT_TRUE(lastLine(run.err).ends_with(c.expect)) << c.name << ": " << run.err;
    }
  }
}

// The run has to end with 0 although a write is refused in it: that refusal is part of what the
// verb shows, not a failure of the verb.
TEST(VqtessRun, DioWatchdogShowsTheLinesAtExpiryAndARefusedWrite) {
  const nHostTest::tRun run = runVqtess({"dio", "watchdog", "100"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("ran out        after 100 us: state 3, 1 interrupt(s), expired 1"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("at expiry      port 0 levels 0x00000055 driven 0x000000FC; PFI levels 0x5AAF driven 0x000E"),
            std::string::npos)
      << run.out;
  // Stops inside the device identifier; the rest of it is not checked.
  EXPECT_NE(run.out.find("refused: status -200678 (kErrWatchdogExpiredLines), device {00C0FFEE-"), std::string::npos)
      << run.out;
  // The two masks complement each other over eight lines: 0xFC are outputs and the remaining 0x03
  // are the locked ones.
  EXPECT_NE(run.out.find("outputs 0x000000FC, locked 0x00000003"), std::string::npos) << run.out;
}

// In the write, mask 0x0F lets only the low four bits of 0xFA through, so those lines are driven
// to 0xA. The upper 0xA in 0xAA is what the undriven lines read. Had the mask been ignored, driven
// would be 0xFF and the levels 0xFA.
TEST(VqtessRun, DioReadsWhatTheOutsideDrivesAndWritesTheMaskedValue) {
  const nHostTest::tRun read = runVqtess({"dio", "read", "0x0F"});
  EXPECT_NE(read.out.find("read           0x0000000F -> 0x00000005"), std::string::npos) << read.out;
  const nHostTest::tRun write = runVqtess({"dio", "write", "0x0F", "0xFA"});
  EXPECT_NE(write.out.find("lines now      levels 0x000000AA, driven 0x0000000F"), std::string::npos) << write.out;
}

// 100000 digits fit no integer type, so this counts as an argument that is not a number, -50000,
// and not as a mask too wide for the port, -50005. The size bound shows that the digits are not
// quoted back.
TEST(VqtessRun, DioRefusesAHugeNumberWithoutEchoingIt) {
  const nHostTest::tRun run = runVqtess({"dio", "read", std::string(100000, '9')});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_LT(run.err.size(), 400u);
  EXPECT_NE(lastLine(run.err).find("status -50000 (kErrInvalidArgument)"), std::string::npos) << run.err;
}

// `products` touches no registers. The trace must still end with a line saying so, because silence
// could be taken for --trace being ignored.
TEST(VqtessRun, TraceWithoutTrafficSaysSo) {
  const nHostTest::tRun run = runVqtess({"--trace", "products"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(lastLine(run.out), "register traffic: none");
}

}  // namespace

// board-up over every bridge family: each device comes up, lists what it
// built and the order it went down in; the USB board comes up through the
// device simulator. With
// --not-ready the Garnet board comes up without board maps or AO and the
// Beryl board stops after its calibration storage.
TEST(VqtessRun, BoardUpBringsUpEveryBridgeFamily) {
  nHostTest::tTempDir dir;
  // The mix of families matters: the lines expected below come from different boards, so dropping
  // a section removes some of them.
  const std::string list = dir.write("boards.txt",
                                     "[Q]\nmodel = PXIe-K134\n[O]\nmodel = PCIe-K102\n[G]\nmodel = PXIe-K171\n"
                                     "[B]\nmodel = PXIe-K151\n[U]\nmodel = USB-K111\n");
  const nHostTest::tRun run = runVqtess({"--boards", list, "board-up"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Each text is searched for from the start of the output, so neither their order nor, for the
  // last three, the board that printed them is checked.
  for (const char* line : {"Q (PXIe-K134), Quartz device: status 0", "O (PCIe-K102), Onyx device: status 0",
                           "G (PXIe-K171), Garnet device: status 0", "B (PXIe-K151), Beryl device: status 0",
                           "U (USB-K111), USB device: status 0", "transfer sizes: A 512, B 256",
                           "dispatcher entries: 0 1 2 3 4 5 6 7 10", "board endpoint stop; top dispatcher leaves"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  }
  // Boards that stop early under --not-ready still count as a success, hence exit code 0 again.
  const nHostTest::tRun late = runVqtess({"--boards", list, "board-up", "--not-ready"});
  EXPECT_EQ(late.exitCode, 0) << late.err;
  // The line break inside the text ties the two lines together: the bus line must directly follow
  // the last step of the same board.
  EXPECT_NE(late.out.find("last step: post-load flag\n  bus: yes"), std::string::npos) << late.out;
  EXPECT_NE(late.out.find("post-load flag: 1"), std::string::npos) << late.out;
}

// The tests differ by family, so each board is asked for the line of its own: the data lines test
// for Quartz, the scratch register for Beryl.
TEST(VqtessRun, SelftestRunsTheFamilysTests) {
  nHostTest::tTempDir dir;
  const std::string list = dir.write("boards.txt", "[Q]\nmodel = PXIe-K134\n[B]\nmodel = PXIe-K151\n[O]\nmodel = PCIe-K102\n");
  const nHostTest::tRun quartz = runVqtess({"--boards", list, "--board", "Q", "selftest"});
  EXPECT_EQ(quartz.exitCode, 0) << quartz.err;
  EXPECT_NE(quartz.out.find("board register data lines (0x0C): passed"), std::string::npos) << quartz.out;
  const nHostTest::tRun beryl = runVqtess({"--boards", list, "--board", "B", "selftest"});
  EXPECT_NE(beryl.out.find("board scratch register (common block 0x0C): passed"), std::string::npos) << beryl.out;
  // Checked by absence: "data lines" is part of the line the Quartz run above must print, so
  // finding it here would mean that the Quartz test ran on an Onyx board.
  const nHostTest::tRun onyx = runVqtess({"--boards", list, "--board", "O", "selftest"});
  EXPECT_EQ(onyx.out.find("data lines"), std::string::npos) << "an Onyx board has no board-register test";
}
