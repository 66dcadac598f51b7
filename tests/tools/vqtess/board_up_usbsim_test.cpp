// board-up against the simulator program: the program serves the model's
// device on a socket in a fresh directory, `board-up --usbsim` brings the
// board up over that socket, and what it prints of the device is what the
// in-process simulator gives; `driver --usbsim` loads the board's driver
// over it the same way.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "hostTestSupport.h"

using nHostTest::runVqtess;

namespace {

// The simulator program serving one board until its host hangs up
// (--once), started as a child of the test and ended by its id.
class tSimulatorProgram {
 public:
  tSimulatorProgram(const nHostTest::tTempDir& dir, const std::string& model, const std::string& serial)
      : address("unix:" + dir.path() + "/board.sock") {
    const std::string ready = dir.path() + "/ready";
    const std::string log = dir.path() + "/server.log";
    _child = fork();
    if (_child == 0) {
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
      }
      execl(VQTESS_USBSIM_PATH, VQTESS_USBSIM_PATH, "serve", "--socket", address.c_str(), "--model", model.c_str(),
            "--serial", serial.c_str(), "--once", "--ready-file", ready.c_str(), static_cast<char*>(nullptr));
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

  const std::string address;
  bool up = false;

 private:
  pid_t _child = -1;
};

// The output without the line that names the simulator program.
std::string withoutSimulatorLine(const std::string& text) {
  std::istringstream in(text);
  std::string line, kept;
  while (std::getline(in, line))
    if (line.rfind("simulator program: ", 0) != 0) kept += line + "\n";
  return kept;
}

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

}  // namespace
