// Task scripts over the default USB board's loaded driver (`vqtess task
// NAME` on Dev1, the simulated USB device): the AI, AO and bulk scripts
// reserve by name what the driver parked and show what the device's
// objects got; a fault played on the board's link inside a script, command
// 1 bringing the board back, and the same task reserving again; and the
// fault steps refused on any other board.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostTestSupport.h"

namespace {

using nHostTest::runVqtess;

// Each line in the text in this order; the message names the first missing.
void expectInOrder(const std::string& text, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    const size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\n" << text;
    at = found + line.size();
  }
}

const std::string kLoaded = "  driver nVQTESSL100::tBraidTesselDriver loaded: the pool holds 30 entries\n";
// The driver goes after the teardown, with everything it parked.
const std::vector<std::string> kUnloaded = {"  driver unloaded: the pool holds 0 entries\n",
                                            "  teardown: ok; the pool holds 0 reservation(s); done sources 0"};

struct tScriptCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> shown;  // each in the output, in this order, after the load
  std::string loaded = kLoaded;
};

class UsbDriverTask : public testing::TestWithParam<tScriptCase> {};

TEST_P(UsbDriverTask, RunsOverTheLoadedDriverAndUnloadsClean) {
  const tScriptCase& c = GetParam();
  const nHostTest::tRun run = runVqtess(c.arguments, 60);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  std::vector<std::string> lines = {c.loaded};
  lines.insert(lines.end(), c.shown.begin(), c.shown.end());
  expectInOrder(run.out, lines);
  expectInOrder(run.out, kUnloaded);
}

const std::vector<std::string> kAIShown = {
    "supervisor xfer tBraidInputImmediateTransferSupervis ok",
    // Channel i of the settings at the channel byte of entry i.
    "control fe commit                                    ok\n       channel table: 0x0001 0x0101 0x0201\n",
    "read 4 of 4 scans\n",
    "          0  0x0000  0x0001  0x0002\n",
    "          3  0x0009  0x000A  0x000B\n",
    "       tap read: 12 sample(s) asked, 12 sent\n",
    "-200278",
    "the tap: opened 1 time(s), 3 samples per scan, 2 bytes per sample, 12 samples sent\n",
    "summary: 4 scans (of 5), first 0x0000 0x0001 0x0002, last 0x0009 0x000A 0x000B, 0 late, 1 missed"};

INSTANTIATE_TEST_SUITE_P(
    Scripts, UsbDriverTask,
    testing::Values(
        tScriptCase{"AI", {"task", "driver-ai"}, kAIShown},
        // A Quartz USB board's front end takes the same channel table; its
        // record names an FPGA image, so it runs over the Quartz USB driver,
        // as `driver` and `fpga` choose.
        tScriptCase{"AIOnAQuartzUsbBoard",
                    {"--boards", VQ_SOURCE_DIR "/tools/vqtess/usbProductBoards.txt", "--board", "USB-K134 (32 MS)",
                     "task", "driver-ai"},
                    kAIShown,
                    "  driver nVQTESSL100::tBraidQuartzDriver loaded: the pool holds 30 entries\n"},
        tScriptCase{"AO",
                    {"task", "driver-ao"},
                    {"wrote 3 of 3 sets\n       DAC sample set: 0x0800 to DAC 0, 0x0800 to DAC 1\n"
                     "       DAC sample set: 0x1000 to DAC 0, 0xF000 to DAC 1\n"
                     "       DAC sample set: 0x7FFF to DAC 0, 0x0000 to DAC 1\n",
                     "control dac uncommit                                 ok\n",
                     "  AO DAC[0]: disabled, configured 1 time(s), 3 value(s), the last 0x7FFF\n",
                     "  AO DAC[1]: disabled, configured 1 time(s), 3 value(s), the last 0x0000\n"}},
        tScriptCase{"Bulk",
                    {"task", "driver-bulk"},
                    {"cue endpoint bulk                                    ok\n"
                     "       endpoint number 1, context 0x0, direction 1, width 16 bits, streaming linked 1\n",
                     "the timing object's trigger (source 9) fired\n",
                     "  the device's endpoint managers: 1 opened 1, closed 1 (closed); 2 opened 0, closed 0 (closed);",
                     "  coordinator calls: setEndpointStream set; setEndpointNumber 1; setEndpointContext 0; "
                     "transferComplete 200010; setEndpointStream null;\n",
                     "  completions told: 1\n"}},
        // Out of the host: the coordinator's data-moved report lets start
        // through, and the stop before the segment event is told once.
        tScriptCase{"BulkOut",
                    {"task", "driver-bulk-out"},
                    {"cue endpoint bulk                                    ok\n"
                     "       endpoint number 1, context 0x0, direction 0, width 16 bits, streaming linked 0\n",
                     "cue dataMoved                                        ok\n"
                     "       the coordinator reported the first data moved\n",
                     "control bulk start                                   ok\n",
                     "  the device's endpoint managers: 1 opened 1, closed 1 (closed); 2 opened 0, closed 0 (closed);",
                     "  coordinator calls: setEndpointStream set; setEndpointNumber 1; setEndpointContext 0; "
                     "setDataMovementCompleteObserver set; transferComplete 200010; setDataMovementCompleteObserver "
                     "null; setEndpointStream null;\n",
                     "  completions told: 1\n"}},
        tScriptCase{"Recover",
                    {"task", "driver-recover"},
                    {"wrote 1 of 1 sets\n       DAC sample set: 0x0800 to DAC 0, 0xF800 to DAC 1\n",
                     "fault lost-link                                      ok\n       the board's link is cut\n",
                     "driver 1                                             ok\n",
                     "       the pool holds 30 entries; runtime resources 7 live, 7 destroyed since the load\n"
                     "       link open, held failure none\n",
                     "setup                                                ok\n",
                     "wrote 1 of 1 sets\n       DAC sample set: 0x1000 to DAC 0, 0xF000 to DAC 1\n",
                     "  AO DAC[0]: disabled, configured 2 time(s), 2 value(s), the last 0x1000\n"}}),
    [](const testing::TestParamInfo<tScriptCase>& info) { return std::string(info.param.name); });

// Each fault inside a script: command 1 finds the link gone and brings the
// board back, and a task reserves a channel again. A port whose resets fail
// leaves the board without its link (command 1's code, one event naming the
// model and the code, an empty pool) until the port is mended.
struct tFaultCase {
  const char* name;
  std::string steps;               // between the fault and the task after it
  std::vector<std::string> shown;  // in this order, after the fault's line
};

class UsbDriverFault : public testing::TestWithParam<tFaultCase> {};

const std::string kReserve =
    "settings ds nVQTESSL100::tAORefactorDACSettings\n"
    "set ds channels=1 0.board=00000001000000020000000300000004 0.type=AO_DAC 0.index=0\n"
    "supervisor dac nVQTESSL100::tAO_DACSupervisor ds\n";
const std::string kTask = "setup\ncontrol dac commit\ncontrol dac uncommit\nteardown\nexpectReserved 0\n";
const std::string kBack =
    "       the pool holds 30 entries; runtime resources 7 live, 7 destroyed since the load\n"
    "       link open, held failure none\n";

TEST_P(UsbDriverFault, CommandOneBringsTheBoardBackAndATaskReservesAgain) {
  const tFaultCase& c = GetParam();
  nHostTest::tTempDir dir;
  const std::string script =
      kReserve + kTask + "fault " + c.name + "\n" + c.steps + "driver 1\n" + kTask;
  const nHostTest::tRun run = runVqtess({"task", dir.write("fault.task", script)}, 60);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  std::vector<std::string> lines = {"control dac commit                                   ok\n"};
  lines.insert(lines.end(), c.shown.begin(), c.shown.end());
  for (const std::string& line :
       {std::string("driver 1                                             ok\n") + kBack,
        std::string("setup                                                ok\n"),
        std::string("control dac commit                                   ok\n"), kUnloaded[0], kUnloaded[1]})
    lines.push_back(line);
  expectInOrder(run.out, lines);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UsbDriverFault,
    testing::Values(tFaultCase{"lost-link", "", {"the board's link is cut\n"}},
                    tFaultCase{"reboot", "", {"a reset brings it back as it first came up\n"}},
                    tFaultCase{"reset-fails",
                               "driver 1\nexpect -50150\nmendPort\n",
                               {"the board's link is cut, and its port's resets fail\n",
                                "driver 1                                             -50150 (kErrNotAllowed)\n"
                                "       event: USB port reset for VQ Simulated DAQ Device failed with error -50150\n"
                                "       the pool holds 0 entries; runtime resources 0 live, 7 destroyed since the "
                                "load\n       link closed, held failure none\n",
                                "mendPort                                             ok\n"
                                "       the port's resets work again\n"}}),
    [](const testing::TestParamInfo<tFaultCase>& info) {
      std::string name = info.param.name;
      for (char& ch : name)
        if (ch == '-') ch = '_';
      return name;
    });

// The fault steps play on a USB board's link under its driver: a bridge
// board, or the rigs, refuse the script before a step runs, naming the
// line; so does a fault of no known name.
TEST(UsbDriverFaultSteps, AreRefusedWhereNoUsbBoardsDriverRuns) {
  nHostTest::tTempDir dir;
  const std::string script = dir.write("f.task", "wait 1\nfault lost-link\nmendPort\n");
  struct tCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string why;
  } cases[] = {
      {"a bridge board",
       {"--boards", VQ_SOURCE_DIR "/tools/vqtess/bridgeBoards.txt", "--board", "Quartz1", "task", script},
       "fault: it plays on a USB board's link, under its loaded driver (line 2)"},
      {"the rigs", {"task", "--rigs", script}, "fault: it plays on a USB board's link, under its loaded driver (line 2)"},
      {"no such fault",
       {"task", dir.write("g.task", "fault sparks\n")},
       "line 1: a fault is lost-link, reset-fails or reboot, not \"sparks\""},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    const nHostTest::tRun run = runVqtess(c.arguments, 60);
    EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
    EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << "nothing ran";
  }
}

// A script that stops over the driver says where it ran; a second bulk rig
// is refused and leaves the first one's endpoint managers behind the device.
TEST(UsbDriverTaskSteps, AStoppedScriptSaysItRanOverTheDriver) {
  nHostTest::tTempDir dir;
  const nHostTest::tRun rigScript = runVqtess({"task", "ao-write"}, 60);
  EXPECT_EQ(rigScript.exitCode, 1) << rigScript.out << rigScript.err;
  EXPECT_NE(rigScript.err.find("line 15: write failed (over the board's loaded driver; task --rigs builds"),
            std::string::npos)
      << rigScript.err;
  const nHostTest::tRun twice =
      runVqtess({"task", dir.write("b.task", "rig usb-bulk-in\nrig usb-bulk-in\nexpect -50150\ncue source9\n")}, 60);
  EXPECT_EQ(twice.exitCode, 0) << twice.out << twice.err;
  expectInOrder(twice.out, {"the timing object's trigger (source 9) fired\n", kUnloaded[0],
                            "  the device's endpoint managers: 1 opened 0, closed 0 (closed);"});
}

// A driver step's in block is the script's, outside input: a value its type
// cannot hold or one without a type stops the script before the command is
// sent; a block too short for the command is the driver's to refuse. The
// driver is unloaded clean each time.
TEST(UsbDriverTaskSteps, ADriverStepsInBlockIsCheckedBeforeItIsSent) {
  struct tCase {
    const char* name;
    const char* step;
    const char* why;
  } cases[] = {
      {"a value too large for its type", "driver 26 in=u8:256\n", "line 1: driver: not a u8 value: \"256\""},
      {"a value without its type", "driver 26 in=7\n", "line 1: driver: a value without its type: \"7\""},
      {"a block too short for command 26", "driver 26 in=u8:1\n", "-50150 (kErrNotAllowed)"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    nHostTest::tTempDir dir;
    const nHostTest::tRun run = runVqtess({"task", dir.write("in.task", c.step)}, 60);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
    expectInOrder(run.out, kUnloaded);
  }
}

}  // namespace
