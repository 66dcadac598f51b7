// The restart's link check against the simulated board as its own program,
// over a socket in a fresh temporary directory: a killed program, a cut
// connection, a board whose replies run past their bound and a rebooted
// board (by the program's own fault, or asked for by the host) each read
// as a lost link, and after the port reset (which connects
// the transport anew) the link is healthy again; the rebooted board has
// its endpoints closed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "braid/client/braidCall.h"
#include "braid/client/braidClasses.h"
#include "braid/drivers/braidDriverCommands.h"
#include "braiddevice/simEndpoints.h"
#include "braiddevice/simUsbPort.h"
#include "braidtransport/socketFraming.h"
#include "braidtransport/socketPeer.h"
#include "braidtransport/transport.h"
#include "testkit/tempDir.h"

namespace {

using namespace nVQTESSL100;

// The simulator program serving one board in the directory.
class tBoardProgram {
 public:
  explicit tBoardProgram(const std::string& directory) : _directory(directory) {}
  ~tBoardProgram() { stop(SIGTERM); }
  tBoardProgram(const tBoardProgram&) = delete;
  tBoardProgram& operator=(const tBoardProgram&) = delete;

  std::string address() const { return "unix:" + _directory + "/board.sock"; }
  std::string readyFile() const { return _directory + "/ready"; }

  bool start(const std::vector<std::string>& extra) {
    // A killed program leaves its socket behind.
    unlink((_directory + "/board.sock").c_str());
    unlink(readyFile().c_str());
    std::vector<std::string> words = {VQTESS_USBSIM_PATH, "serve", "--socket", address(), "--ready-file", readyFile()};
    words.insert(words.end(), extra.begin(), extra.end());
    const std::string log = _directory + "/server.log";
    _pid = fork();
    if (_pid == 0) {
      if (freopen(log.c_str(), "a", stdout) == nullptr) _exit(2);
      std::vector<char*> argv;
      for (std::string& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(3);
    }
    return _pid > 0 && waitReady();
  }
  // The program writes its ready file each time it listens (again after a
  // reboot).
  bool waitReady() const {
    for (int i = 0; i < 1000; ++i) {
      struct stat info;
      if (stat(readyFile().c_str(), &info) == 0 && info.st_size > 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  void stop(int signal) {
    if (_pid <= 0) return;
    kill(_pid, signal);
    int ignored = 0;
    waitpid(_pid, &ignored, 0);
    _pid = -1;
  }

 private:
  std::string _directory;
  pid_t _pid = -1;
};

// The host's side: the socket peer, the transport over it and six transfer
// ids, connected anew by the port's reset.
class tSocketLink {
 public:
  explicit tSocketLink(std::string address) : _address(std::move(address)) {
    tStatus2 status;
    pool = nVQBXL100::tBTIDPoolFactory::create(status);
    const uint8_t ids[] = {1, 2, 3, 4, 5, 6};
    pool->initialize(ids, sizeof ids, -88710, status);
    connect();
  }
  ~tSocketLink() {
    disconnect();
    nVQBXL100::tBTIDPoolFactory::destroy(pool);
  }
  tSocketLink(const tSocketLink&) = delete;
  tSocketLink& operator=(const tSocketLink&) = delete;

  void connect() {
    disconnect();
    int32_t code = 0;
    _peer = nVQBXL100::tSocketBoardPeer::connect(_address, 2000, &code);
    if (_peer == nullptr) return;
    tStatus2 status;
    nVQBXL100::tTransportParameters parameters;
    parameters.replyBoundMilliseconds = 300;
    _transport = nVQBXL100::tBraidTransport::create(*_peer, parameters, status);
  }
  // Asks the program for a link fault over the socket.
  int32_t ask(nVQBXL100::nSocket::tLinkFault fault) {
    return _peer == nullptr ? -1 : _peer->askLinkFault(static_cast<uint8_t>(fault));
  }
  tBraidBoardLink link() const {
    return {_transport == nullptr ? nullptr : &_transport->messageDispatcher(), nullptr, pool, nullptr};
  }

  nVQBXL100::iBTIDPool* pool = nullptr;

 private:
  void disconnect() {
    nVQBXL100::tBraidTransport::destroy(_transport);
    nVQBXL100::tSocketBoardPeer::destroy(_peer);
    _transport = nullptr;
    _peer = nullptr;
  }

  std::string _address;
  nVQBXL100::tSocketBoardPeer* _peer = nullptr;
  nVQBXL100::tBraidTransport* _transport = nullptr;
};

int32_t openEndpoint(const tSocketLink& host) {
  tStatus2 status;
  nVQBXL100::iBTIDReserver* reserver = makeAttachedReserver(host.pool, "test", status);
  tEndpointManagerCall::open(reserver, 1, host.link().dispatcher, 1, 2, status);
  nVQBXL100::tBTIDReserverFactory::destroy(reserver);
  return status.getCode();
}

TEST(BraidLinkOverTheProgram, LostLinksComeBackThroughThePortReset) {
  enum class tHow { kKilled, kCut, kSilent, kRebooted, kAskedCut, kAskedReboot };
  struct tCase {
    const char* name;
    tHow how;
    std::vector<std::string> arguments;
  };
  // The first two requests are the healthy check and an endpoint's open.
  const tCase cases[] = {
      {"the program killed", tHow::kKilled, {}},
      {"the connection cut", tHow::kCut, {"--fault", "lost-link", "--fault-after", "2"}},
      {"replies past their bound", tHow::kSilent, {"--fault", "silent", "--fault-after", "2"}},
      {"the board rebooted", tHow::kRebooted, {"--fault", "reboot", "--fault-after", "2"}},
      {"a cut the host asked for", tHow::kAskedCut, {}},
      {"a reboot the host asked for", tHow::kAskedReboot, {}},
  };
  tBusDescriptor bus{};
  bus.kind = kBusKindUSB;
  tProductCapsRecord product{};
  product.bus = &bus;
  product.modelName = "USB-Q9";
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    nTestSupport::tTempDir directory("braidlink");
    ASSERT_TRUE(directory.made());
    tBoardProgram program(directory.path());
    ASSERT_TRUE(program.start(c.arguments));
    tSocketLink host(program.address());
    nSim::tSimUsbPort port([&] { host.connect(); });

    tStatus2 status;
    ASSERT_EQ(checkBraidLink(host.link(), &product, status), tBraidLinkHealth::kHealthy);
    ASSERT_EQ(openEndpoint(host), 0);
    if (c.how == tHow::kKilled) program.stop(SIGKILL);
    if (c.how == tHow::kAskedCut || c.how == tHow::kAskedReboot) {
      const auto fault = c.how == tHow::kAskedCut ? nVQBXL100::nSocket::tLinkFault::kCut
                                                  : nVQBXL100::nSocket::tLinkFault::kReboot;
      ASSERT_EQ(host.ask(fault), 0);
    }

    EXPECT_EQ(checkBraidLink(host.link(), &product, status), tBraidLinkHealth::kLost);
    EXPECT_EQ(status.getCode(), 0) << "a lost link is no error of the check";

    if (c.how == tHow::kKilled) {
      ASSERT_TRUE(program.start({}));
    }
    if (c.how == tHow::kRebooted || c.how == tHow::kAskedReboot) {
      ASSERT_TRUE(program.waitReady());
    }
    resetBraidPort(port.device(), product.modelName, status);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_EQ(port.resets(), 1u);
    EXPECT_EQ(checkBraidLink(host.link(), &product, status), tBraidLinkHealth::kHealthy);
    // A board that started afresh has its endpoint closed; one that only
    // lost its link still has it open.
    const bool fresh = c.how == tHow::kKilled || c.how == tHow::kRebooted || c.how == tHow::kAskedReboot;
    EXPECT_EQ(openEndpoint(host), fresh ? 0 : nSim::kSimEndpointWrongState);
  }
}

}  // namespace
