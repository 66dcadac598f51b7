// endpoints: a USB board's link as its driver opens it, against the
// simulator program: the program is started as a server on a local socket
// in a fresh temporary directory, the board's driver is initialised over
// it, and the streams it opened, the endpoint records and one endpoint
// cycle are printed, with the endpoint requests as the simulator saw them.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../command.h"
#include "braid/client/braidClasses.h"
#include "braid/drivers/tBraidTesselDriver.h"
#include "braid/transport/tBraidEndpointManager.h"
#include "braidtransport/dispatcherFactory.h"
#include "braidtransport/socketPeer.h"
#include "framework/runtime.h"
#include "framework/tResourcePool.h"
#include "hob/deviceTree.h"
#include "support/status.h"
#include "usb/usbDevice.h"
#include "usbDriverBoard.h"

namespace nVqtess {
namespace {

constexpr const char* kSource = "endpoints";
// Given both to the device tree node and to the driver's initialize, so the two carry the same
// identity. Its four 32-bit words fill the 16 bytes copied in run.
constexpr tGUID kBoardGuid{{0x5EB0A4D1, 0x00000001, 0x00000002, 0x00000003}};

// The simulator program as a child serving on a socket in its own
// temporary directory; stopped and the directory removed when it goes.
class tSimulatorProgram {
 public:
  // Returns true once the server is ready, otherwise false with the reason in error. A child that
  // was forked but never became ready is left for the destructor to stop.
  bool start(std::string& error) {
    std::error_code noTemp;
    const std::filesystem::path base = std::filesystem::temp_directory_path(noTemp);
    if (noTemp) return error = "no temporary directory", false;
    std::string pattern = (base / "vqtess-endpoints-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated copy
    // of the pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) return error = "no temporary directory", false;
    _directory = buffer.data();
    address = "unix:" + _directory + "/board.sock";
    const std::string ready = _directory + "/ready";
    const std::string log = logPath();
    _child = fork();
    // Only the child enters this branch. Its stdout goes to the log before exec, so the lines the
    // program prints can be read back by stop.
    if (_child == 0) {
      if (freopen(log.c_str(), "w", stdout) == nullptr) _exit(2);
      execl(VQTESS_USBSIM_PATH, VQTESS_USBSIM_PATH, "serve", "--socket", address.c_str(), "--ready-file",
            ready.c_str(), static_cast<char*>(nullptr));
      // Reached only if exec failed. The child must end here, or it would carry on as a second
      // copy of this command.
      _exit(3);
    }
    if (_child < 0) return error = "the simulator program could not be started", false;
    // Polls up to 500 times with 10 ms between tries, so about five seconds at most. A ready file
    // that exists but is still empty does not count as ready.
    for (int i = 0; i < 500; ++i) {
      struct stat info;
      if (stat(ready.c_str(), &info) == 0 && info.st_size > 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return error = "the simulator program did not come up", false;
  }
  // Ends the program; the lines it printed.
  std::vector<std::string> stop() {
    std::vector<std::string> lines;
    // The guard makes a second call harmless: it returns no lines. It also keeps -1 away from
    // kill, which would signal every process the user may signal.
    if (_child > 0) {
      kill(_child, SIGTERM);
      int ignored = 0;
      // Waiting for the exit before opening the log means that everything the program wrote is
      // there to read.
      waitpid(_child, &ignored, 0);
      _child = -1;
      std::ifstream in(logPath());
      for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    return lines;
  }
  ~tSimulatorProgram() {
    stop();
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!_directory.empty()) std::filesystem::remove_all(_directory, ignored);
  }

  std::string address;

 private:
  std::string logPath() const { return _directory + "/server.log"; }
  std::string _directory;
  // Positive while a child is running; -1 before the start, after a failed fork and after stop.
  pid_t _child = -1;
};

class tEndpointsCommand final : public tCommand {
 public:
  const char* name() const override { return "endpoints"; }
  const char* description() const override {
    return "start the simulator program, initialise the USB board's driver over it and print its streams, endpoint "
           "records and one endpoint cycle as the simulator saw it";
  }

  tOutcome run(tContext& context) override {
    const tBoard& board = *context.board;
    // Checked before anything is started, so a refused board costs no process and no directory.
    if (board.product->busKind() != kBusKindUSB)
      return tOutcome::refused(hostError(kErrNotAllowed, kSource, __LINE__, board.name + " is no USB board"));
    tSimulatorProgram program;
    std::string error;
    if (!program.start(error)) return tOutcome::failed(hostError(kErrMissingObject, kSource, __LINE__, error));
    int32_t code = 0;
    nVQBXL100::tSocketBoardPeer* peer = nVQBXL100::tSocketBoardPeer::connect(program.address, kSimulatorConnectMilliseconds, &code);
    if (peer == nullptr)
      return tOutcome::failed(hostError(code, kSource, __LINE__, "the simulator program cannot be reached"));
    tStatus2 status;
    {
      const bool simulated = board.product->productId == kSimulatedDeviceId;
      nPlatformHarness::tDeviceTreeStandIn tree;
      auto& node = simulated ? tree.addSimulatedBoard(board.node) : tree.addUsbBoard(board.node, board.product->productId);
      uint8_t guid[16];
      std::memcpy(guid, &kBoardGuid, sizeof guid);
      node.setIdentifier(guid);
      tResourcePool pool;
      // The framework holds a plain pointer to this local pool, so it is set before the driver
      // exists and cleared before the pool goes out of scope.
      nPlatformHarness::setFrameworkResourcePool(&pool);
      std::unique_ptr<nPlatformHarness::tSimulatedBoardStandIn> attached;
      std::unique_ptr<nPlatformHarness::tUSBDeviceStandIn> usb;
      if (simulated) {
        attached = std::make_unique<nPlatformHarness::tSimulatedBoardStandIn>(board.node, *peer);
      } else {
        usb = std::make_unique<nPlatformHarness::tUSBDeviceStandIn>(tree, board.node, *peer);
      }
      {
        nVQTESSL100::tBraidTesselDriver driver;
        driver.initialize(kBoardGuid, board.node, status);
        std::printf("board %s (%s): driver %s\n", board.name.c_str(), board.product->modelName,
                    failed(status) ? "not initialised" : "initialised");
        std::printf("streams:\n");
        if (usb) {
          for (const std::string& line : usb->streamLog()) std::printf("  %s\n", line.c_str());
        } else {
          std::printf("  none: the dispatchers of a simulated board are made for its node\n");
        }
        const nVQTESSL100::tBraidBoardLink link = driver.link();
        // After a failed initialisation the records and the cycle are skipped, but the simulator's
        // log is still printed.
        if (!failed(status) && link.endpoints != nullptr) {
          const auto& records = link.endpoints->records();
          std::printf("endpoint records (%zu):\n", records.size());
          for (size_t i = 0; i < records.size(); ++i)
            std::printf("  endpoint %u: interface %u, setting %u (mode 0: %u), value 0x%08X\n",
                        records[i].endpointId, records[i].interfaceNumber, records[i].nonZeroModeSetting,
                        records[i].modeZeroSetting, records[i].value);
          // cycle takes the first record without checking, so an empty list must not reach it.
          if (records.size() != 0) cycle(driver, link, status);
        }
      }
      nPlatformHarness::setFrameworkResourcePool(nullptr);
    }
    nVQBXL100::tSocketBoardPeer::destroy(peer);
    std::printf("the simulator saw:\n");
    // The trailing space ends the number: a prefix for class 7 would match "class 7 open" but not
    // "class 70 open".
    const std::string manager = "class " + std::to_string(nBraidClass::kEndpointManager) + " ";
    const std::string streaming = "class " + std::to_string(nBraidClass::kSignalStreaming) + " ";
    for (const std::string& line : program.stop()) {
      // Indentation is skipped before matching and printing, and blank lines are dropped.
      const size_t text = line.find_first_not_of(' ');
      if (text == std::string::npos) continue;
      if (line.compare(text, manager.size(), manager) == 0 || line.compare(text, streaming.size(), streaming) == 0)
        std::printf("  %s\n", line.c_str() + text);
    }
    return failed(status) ? tOutcome::failed(status, "the endpoint cycle") : tOutcome::done();
  }

 private:
  // One cycle of the first endpoint: open, start, one count, stop, close.
  static void cycle(const nVQTESSL100::tBraidTesselDriver& driver, const nVQTESSL100::tBraidBoardLink& link,
                    tStatus2& status) {
    // A reference into the driver's own records, so the driver must outlive this call.
    const nVQTESSP100::tUSBEndpointRecord& record = link.endpoints->records()[0];
    nVQTESSP100::tBraidEndpointManager endpoint(link.dispatcher, link.pool, driver.productRecord(), driver.deviceNode(),
                                                record, status);
    // All the steps share one status and are called without a check between them, so deactivate
    // and close are called even when an earlier step has failed.
    endpoint.open(status);
    endpoint.activate(status);
    // Without a streaming strategy no count is reported and the line says "not sent"; that alone
    // does not make the cycle print "failed".
    const bool counted = endpoint.streamingStrategy() != nullptr && endpoint.streamingStrategy()->reportCount(64, status);
    endpoint.deactivate(status);
    endpoint.close(status);
    std::printf("endpoint %u cycle: open, start, count 64 (%s), stop, close: %s\n", record.endpointId,
                counted ? "sent" : "not sent", failed(status) ? "failed" : "done");
  }
};

// Defined before the registration that refers to it, since globals in one source file are
// constructed in order of definition.
tEndpointsCommand gEndpointsCommand;
tCommandRegistration gRegistration(gEndpointsCommand);

}  // namespace
}  // namespace nVqtess
