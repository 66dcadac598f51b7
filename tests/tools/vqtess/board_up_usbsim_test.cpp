// board-up against the simulator program: the program serves the model's
// device on a socket in a fresh directory, `board-up --usbsim` brings the
// board up over that socket, and what it prints of the device is what the
// in-process simulator gives; `driver --usbsim` loads the board's driver
// over it the same way, and brings it back through the link faults the
// program plays; `fpga --usbsim` downloads an image to the program's FPGA
// loader, again after a reboot; `task --usbsim` runs a script over the
// board's driver whose device is the program's, its faults played by the
// program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hostTestSupport.h"

using nHostTest::runVqtess;

namespace {

// The simulator program serving one board until its host hangs up
// (--once, unless other arguments are given), started as a child of the
// test and ended by its id.
class tSimulatorProgram {
 public:
  tSimulatorProgram(const nHostTest::tTempDir& dir, const std::string& model, const std::string& serial,
                    std::vector<std::string> extra = {"--once"})
      : address("unix:" + dir.path() + "/board.sock"), log(dir.path() + "/server.log") {
    const std::string ready = dir.path() + "/ready";
    std::vector<std::string> words = {VQTESS_USBSIM_PATH, "serve",  "--socket",     address, "--model",
                                      model,              "--serial", serial, "--ready-file", ready};
    words.insert(words.end(), extra.begin(), extra.end());
    _child = fork();
    if (_child == 0) {
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
      }
      std::vector<char*> argv;
      for (std::string& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    // The server writes the ready file once it listens; a bounded wait for
    // it keeps a server that never comes up from hanging the test.
    for (int i = 0; i < 1000 && _child > 0 && !up; ++i) {
      struct stat info;
      up = stat(ready.c_str(), &info) == 0 && info.st_size > 0;
      if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~tSimulatorProgram() {
    if (_child <= 0) return;
    int status = 0;
    if (waitpid(_child, &status, WNOHANG) == 0) {
      kill(_child, SIGTERM);
      waitpid(_child, &status, 0);
    }
  }
  tSimulatorProgram(const tSimulatorProgram&) = delete;
  tSimulatorProgram& operator=(const tSimulatorProgram&) = delete;

  // What the program printed so far.
  std::string printed() const {
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  const std::string address;
  const std::string log;
  bool up = false;

 private:
  pid_t _child = -1;
};

// The output without the lines that begin with `start`.
std::string withoutLines(const std::string& text, const std::string& start) {
  std::istringstream in(text);
  std::string line, kept;
  while (std::getline(in, line))
    if (line.rfind(start, 0) != 0) kept += line + "\n";
  return kept;
}
// The output without the line that names the simulator program.
std::string withoutSimulatorLine(const std::string& text) { return withoutLines(text, "simulator program: "); }

TEST(BoardUpOverTheSimulatorProgram, ReportsWhatTheInProcessSimulatorReports) {
  struct tCase {
    const char* name;
    const char* model;
  };
  // A board that asks its serial number and update check, one whose
  // bring-up builds PLL, correlated DIO and analog trigger, the simulated
  // board (its own event dispatcher), and the student device.
  const tCase cases[] = {
      {"an Onyx USB board", "USB-K111"},
      {"a Jasper USB board", "USB-K116"},
      {"the simulated USB board", "VQ Simulated DAQ Device"},
      {"the student device", "eduLAB"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    nHostTest::tTempDir dir("boardupsim");
    ASSERT_TRUE(dir.made());
    const std::string list =
        dir.write("boards.txt", std::string("[Usb1]\nmodel = ") + c.model + "\nserial = 0x00C0FFEE\n");
    const nHostTest::tRun inProcess = runVqtess({"--boards", list, "board-up"});
    ASSERT_EQ(inProcess.exitCode, 0) << inProcess.out << inProcess.err;
    ASSERT_NE(inProcess.out.find("USB device: status 0"), std::string::npos) << inProcess.out;

    tSimulatorProgram simulator(dir, c.model, "00C0FFEE");
    ASSERT_TRUE(simulator.up);
    const nHostTest::tRun served = runVqtess({"--boards", list, "board-up", "--usbsim", simulator.address});
    EXPECT_EQ(served.exitCode, 0) << served.out << served.err;
    EXPECT_NE(served.out.find("simulator program: " + simulator.address + "\n"), std::string::npos) << served.out;
    EXPECT_EQ(withoutSimulatorLine(served.out), inProcess.out);
  }
}

TEST(BoardUpOverTheSimulatorProgram, AnAddressNobodyServesEndsWithTheFailureLine) {
  nHostTest::tTempDir dir("boardupsim");
  ASSERT_TRUE(dir.made());
  const std::string list = dir.write("boards.txt", "[Usb1]\nmodel = USB-K111\n");
  const nHostTest::tRun run =
      runVqtess({"--boards", list, "board-up", "--usbsim", "unix:" + dir.path() + "/nobody.sock"});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.out.find("cannot be reached"), std::string::npos) << run.out;
  EXPECT_NE(nHostTest::lastLine(run.err).find("board Usb1"), std::string::npos) << run.err;
}

TEST(DriverOverTheSimulatorProgram, LoadsWhatTheInProcessSimulatorLoads) {
  const char* const models[] = {"USB-K111", "VQ Simulated DAQ Device", "eduLAB"};
  for (const char* model : models) {
    SCOPED_TRACE(model);
    nHostTest::tTempDir dir("driversim");
    ASSERT_TRUE(dir.made());
    const std::string list = dir.write("boards.txt", std::string("[Usb1]\nmodel = ") + model + "\nserial = 0x00C0FFEE\n");
    const nHostTest::tRun inProcess = runVqtess({"--boards", list, "driver"});
    ASSERT_EQ(inProcess.exitCode, 0) << inProcess.out << inProcess.err;
    ASSERT_NE(inProcess.out.find("command 8: status 0\n"), std::string::npos) << inProcess.out;

    tSimulatorProgram simulator(dir, model, "00C0FFEE");
    ASSERT_TRUE(simulator.up);
    const nHostTest::tRun served = runVqtess({"--boards", list, "driver", "--usbsim", simulator.address});
    EXPECT_EQ(served.exitCode, 0) << served.out << served.err;
    EXPECT_EQ(served.out, inProcess.out);
  }
}

TEST(DriverOverTheSimulatorProgram, AnAddressNobodyServesEndsWithTheFailureLine) {
  nHostTest::tTempDir dir("driversim");
  ASSERT_TRUE(dir.made());
  const std::string list = dir.write("boards.txt", "[Usb1]\nmodel = USB-K111\n");
  const nHostTest::tRun run = runVqtess({"--boards", list, "driver", "--usbsim", "unix:" + dir.path() + "/nobody.sock"});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(nHostTest::lastLine(run.err).find("reaching the simulator program at unix:"), std::string::npos) << run.err;
}

// Where each of the lines is found in the text, in this order; npos for the
// first that is not.
size_t findInOrder(const std::string& text, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    at = text.find(line, at);
    if (at == std::string::npos) return at;
    at += line.size();
  }
  return at;
}

size_t countOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The link fails after the listing, played by the program when the host
// asks: command 1 brings the board back just as over the in-process device
// (the same lines, the pool refilled, a clean held status), and a board
// that rebooted is a fresh program.
TEST(DriverOverTheSimulatorProgram, CommandOneBringsTheBoardBackFromEachLinkFault) {
  struct tCase {
    const char* model;
    const char* fault;
    const char* programSays;
    size_t listens;  // how often the program started listening
  };
  const tCase cases[] = {
      {"USB-K111", "lost-link", "[link cut asked by the host]", 1},
      {"USB-K111", "reset-fails", "[link cut asked by the host]", 1},
      {"USB-K111", "reboot", "[reboot asked by the host]", 2},
      {"VQ Simulated DAQ Device", "reboot", "[reboot asked by the host]", 2},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(std::string(c.model) + ", " + c.fault);
    nHostTest::tTempDir dir("driverfault");
    ASSERT_TRUE(dir.made());
    const std::string list =
        dir.write("boards.txt", std::string("[Usb1]\nmodel = ") + c.model + "\nserial = 0x00C0FFEE\n");
    const nHostTest::tRun inProcess = runVqtess({"--boards", list, "driver", "--fault", c.fault, "37", "32"});
    ASSERT_EQ(inProcess.exitCode, 0) << inProcess.out << inProcess.err;
    ASSERT_NE(inProcess.out.find("command 37: status 0\ncommand 32: status 0, out 0x00000000\n"), std::string::npos)
        << inProcess.out;

    // --once: a link the board cut is no host hanging up.
    tSimulatorProgram simulator(dir, c.model, "00C0FFEE");
    ASSERT_TRUE(simulator.up);
    const nHostTest::tRun served =
        runVqtess({"--boards", list, "driver", "--usbsim", simulator.address, "--fault", c.fault, "37", "32"});
    EXPECT_EQ(served.exitCode, 0) << served.out << served.err;
    EXPECT_EQ(served.out, inProcess.out);
    const std::string printed = simulator.printed();
    EXPECT_NE(printed.find(c.programSays), std::string::npos) << printed;
    EXPECT_EQ(countOf(printed, "listening on "), c.listens) << printed;
  }
}

std::string hexOf(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : bytes) {
    text += kDigits[static_cast<uint8_t>(c) >> 4];
    text += kDigits[static_cast<uint8_t>(c) & 15];
  }
  return text;
}

// The program's FPGA loader takes the image over the socket in transfers of
// its buffer size (0: none get through, and the download ends with
// -50150); what it saw is in the program's own log.
TEST(FpgaOverTheSimulatorProgram, TheImageReachesTheProgramsLoaderInTransfersOfItsBufferSize) {
  struct tCase {
    const char* buffer;
    const char* status;
    const char* loaderSays;
  };
  const tCase cases[] = {
      {"64", "command 57: status 0, 100 bytes\n",
       "[fpga loader: declared length 100, 100 bytes received in 2 chunks of at most 64, loaded]"},
      {"100", "command 57: status 0, 100 bytes\n",
       "[fpga loader: declared length 100, 100 bytes received in 1 chunks of at most 100, loaded]"},
      {"0", "command 57: status -50150, 100 bytes\n",
       "[fpga loader: declared length 100, 0 bytes received in 0 chunks of at most 0, not loaded]"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.buffer);
    nHostTest::tTempDir dir("fpgasim");
    ASSERT_TRUE(dir.made());
    const std::string list = dir.write("boards.txt", "[Usb1]\nmodel = USB-K114\nserial = 0x00C0FFEE\n");
    std::string image(100, '\0');
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 + 1);
    const std::string file = dir.write("image.bin", image);
    tSimulatorProgram simulator(dir, "USB-K114", "00C0FFEE", {"--once", "--fpga-buffer", c.buffer});
    ASSERT_TRUE(simulator.up);
    const nHostTest::tRun run = runVqtess({"--boards", list, "fpga", file, "--usbsim", simulator.address});
    EXPECT_NE(run.out.find(c.status), std::string::npos) << run.out << run.err;
    EXPECT_NE(run.out.find("device: the simulator program's log shows"), std::string::npos) << run.out;
    const std::string printed = simulator.printed();
    EXPECT_NE(printed.find(c.loaderSays), std::string::npos) << printed;
  }
}

TEST(FpgaOverTheSimulatorProgram, AnAddressNobodyServesEndsWithTheFailureLine) {
  nHostTest::tTempDir dir("fpgasim");
  ASSERT_TRUE(dir.made());
  const std::string list = dir.write("boards.txt", "[Usb1]\nmodel = USB-K114\n");
  const nHostTest::tRun run = runVqtess(
      {"--boards", list, "fpga", dir.write("image.bin", "abc"), "--usbsim", "unix:" + dir.path() + "/nobody.sock"});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(nHostTest::lastLine(run.err).find("reaching the simulator program at unix:"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("command 57"), std::string::npos) << run.out;
}

// The program's log: the image loaded, the reboot the host asked for, the
// fresh program's loader empty, listening again, and the image loaded again.
void expectLoadedAgainAfterReboot(const std::string& printed, const std::string& loaded) {
  EXPECT_NE(findInOrder(printed, {loaded, "[reboot asked by the host]",
                                  "[fpga loader: declared length 0, 0 bytes received in 0 chunks of at most 64, "
                                  "not loaded]",
                                  "listening on ", loaded}),
            std::string::npos)
      << printed;
}

// A rebooted program has its FPGA unloaded; command 57 loads it again.
TEST(FpgaOverTheSimulatorProgram, AfterARebootCommand57DownloadsTheImageAgain) {
  nHostTest::tTempDir dir("fpgareboot");
  ASSERT_TRUE(dir.made());
  const std::string list = dir.write("boards.txt", "[Usb1]\nmodel = USB-K114\nserial = 0x00C0FFEE\n");
  std::string image(100, '\0');
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 13 + 5);
  tSimulatorProgram simulator(dir, "USB-K114", "00C0FFEE", {});
  ASSERT_TRUE(simulator.up);
  const nHostTest::tRun first = runVqtess({"--boards", list, "fpga", dir.write("image.bin", image), "--usbsim",
                                           simulator.address});
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;

  const std::string in = hexOf(std::string("\x64\0\0\0", 4) + image);
  const nHostTest::tRun again =
      runVqtess({"--boards", list, "driver", "--usbsim", simulator.address, "--fault", "reboot", "57:" + in});
  EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
  EXPECT_NE(findInOrder(again.out, {"driver nVQTESSL100::tBraidQuartzDriver:\n", "fault reboot: ",
                                    "command 1: status 0\n", "held failure 0, link open\n", "command 57: status 0\n",
                                    "unloaded; the pool holds 0 entries\n"}),
            std::string::npos)
      << again.out;
  expectLoadedAgainAfterReboot(simulator.printed(),
                               "[fpga loader: declared length 100, 100 bytes received in 2 chunks of at most 64, "
                               "loaded]");
}

// An AO task over the two channels the driver parked, in full: reserved,
// written, torn down, nothing left reserved.
const std::string kAOTask =
    "setup\ncontrol dac commit\nwrite xfer 1 values=2048,-2048\ncontrol xfer stop\ncontrol dac uncommit\n"
    "teardown\nexpectReserved 0\n";
const std::string kAOSupervisors =
    "settings ds nVQTESSL100::tAORefactorDACSettings\n"
    "set ds channels=2 0.board=00000001000000020000000300000004 0.type=AO_DAC 0.index=0 "
    "1.board=00000001000000020000000300000004 1.type=AO_DAC 1.index=1\n"
    "settings ts nVQTESSL100::tAOImmedTransferSettings\n"
    "supervisor dac nVQTESSL100::tAO_DACSupervisor ds\n"
    "supervisor xfer nVQTESSL100::tAOImmedTransferSupervisor ts\n"
    "set ts stride=2 dac=@dac factory=nVQTESSL100::tPolyWriteAOImmedTransferPrimitiveFactory\n";

// A script over the program: the task runs, the link fails, command 1
// brings the board back and the same task reserves and runs again; it
// prints exactly what it prints over the in-process device, and the
// program saw the fault (a rebooted program listens anew).
TEST(TaskOverTheSimulatorProgram, CommandOneBringsTheBoardBackAndTheTaskRunsAgain) {
  struct tCase {
    const char* fault;
    const char* between;  // the steps between the fault and the command 1 that brings the board back
    const char* programSays;
    size_t listens;
  };
  const tCase cases[] = {
      {"lost-link", "", "[link cut asked by the host]", 1},
      {"reset-fails", "driver 1\nexpect -50150\nmendPort\n", "[link cut asked by the host]", 1},
      {"reboot", "", "[reboot asked by the host]", 2},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.fault);
    nHostTest::tTempDir dir("taskfault");
    ASSERT_TRUE(dir.made());
    const std::string list = dir.write("boards.txt", "[Usb1]\nmodel = VQ Simulated DAQ Device\nserial = 0x00C0FFEE\n");
    const std::string script = dir.write(
        "recover.task", kAOSupervisors + kAOTask + "fault " + c.fault + "\n" + c.between + "driver 1\n" + kAOTask);
    const nHostTest::tRun inProcess = runVqtess({"--boards", list, "task", script});
    ASSERT_EQ(inProcess.exitCode, 0) << inProcess.out << inProcess.err;

    tSimulatorProgram simulator(dir, "VQ Simulated DAQ Device", "00C0FFEE");
    ASSERT_TRUE(simulator.up);
    const nHostTest::tRun served = runVqtess({"--boards", list, "task", script, "--usbsim", simulator.address});
    EXPECT_EQ(served.exitCode, 0) << served.out << served.err;
    // The summary's board time is the real clock's over the program.
    EXPECT_EQ(withoutLines(served.out, "summary: "), withoutLines(inProcess.out, "summary: "));
    EXPECT_NE(findInOrder(served.out,
                          {"write xfer 1 values=2048,-2048", "ok\n", "expectReserved 0", "ok\n",
                           std::string("fault ") + c.fault, "driver 1", "ok\n", "link open, held failure none\n",
                           "setup ", "ok\n", "write xfer 1 values=2048,-2048", "ok\n", "expectReserved 0", "ok\n",
                           "  driver unloaded: the pool holds 0 entries\n",
                           "  teardown: ok; the pool holds 0 reservation(s)"}),
              std::string::npos)
        << served.out;
    const std::string printed = simulator.printed();
    EXPECT_NE(printed.find(c.programSays), std::string::npos) << printed;
    EXPECT_EQ(countOf(printed, "listening on "), c.listens) << printed;
  }
}

// A board whose FPGA the host loads runs over the Quartz USB driver: a
// `driver 57` step downloads the image, and after the program's reboot and
// command 1 the same step downloads it again, as the program's loader says.
TEST(TaskOverTheSimulatorProgram, AfterARebootADriverStepDownloadsTheImageAgain) {
  nHostTest::tTempDir dir("taskfpga");
  ASSERT_TRUE(dir.made());
  const std::string list = dir.write("boards.txt", "[Usb1]\nmodel = USB-K114\nserial = 0x00C0FFEE\n");
  const std::string download = "driver 57 in=u32:16,u64:0x0706050403020100,u64:0x0F0E0D0C0B0A0908\n";
  const std::string script = dir.write("fpga.task", download + "fault reboot\ndriver 1\n" + download);
  tSimulatorProgram simulator(dir, "USB-K114", "00C0FFEE");
  ASSERT_TRUE(simulator.up);
  const nHostTest::tRun run = runVqtess({"--boards", list, "task", script, "--usbsim", simulator.address});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(findInOrder(run.out, {"  driver nVQTESSL100::tBraidQuartzDriver loaded", "driver 57 in=u32:16", "ok\n",
                                  "fault reboot", "ok\n", "driver 1", "ok\n", "link open, held failure none\n",
                                  "driver 57 in=u32:16", "ok\n", "  driver unloaded: the pool holds 0 entries\n"}),
            std::string::npos)
      << run.out;
  expectLoadedAgainAfterReboot(simulator.printed(),
                               "[fpga loader: declared length 16, 16 bytes received in 1 chunks of at most 64, "
                               "loaded]");
}

// What cannot run over the program ends before any step: a rig step (its
// model sits in this process's device), a board that is no USB board, an
// address nobody serves.
TEST(TaskOverTheSimulatorProgram, WhatCannotRunThereEndsBeforeAnyStep) {
  nHostTest::tTempDir dir("taskrefused");
  ASSERT_TRUE(dir.made());
  const std::string nobody = "unix:" + dir.path() + "/nobody.sock";
  const std::string rigScript = dir.write("rig.task", "driver 37\nrig ao-dac\n");
  const std::string plain = dir.write("plain.task", "driver 37\n");
  struct tCase {
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    std::string why;
  } cases[] = {
      {"a rig step",
       {"task", rigScript, "--usbsim", nobody},
       2,
       "rig ao-dac: its model sits in the device in this process, not in the simulator program's (run it without "
       "--usbsim) (line 2)"},
      {"a bridge board",
       {"--boards", VQ_SOURCE_DIR "/tools/vqtess/bridgeBoards.txt", "--board", "Quartz1", "task", plain, "--usbsim",
        nobody},
       2,
       "--usbsim: it is no USB board"},
      {"with the rigs", {"task", plain, "--rigs", "--usbsim", nobody}, 2, "--rigs excludes --usbsim"},
      {"nobody serving", {"task", plain, "--usbsim", nobody}, 1, "reaching the simulator program at unix:"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    const nHostTest::tRun run = runVqtess(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("driver 37"), std::string::npos) << run.out;
  }
}

}  // namespace
