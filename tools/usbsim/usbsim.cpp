// vqtess-usbsim: a simulated USB board of the Braid family as a program of
// its own. `serve` listens on a local socket (a Unix socket path, or a port
// on 127.0.0.1) and answers Braid requests, vendor control transfers and
// descriptor requests, printing every exchange; `probe` is the host side,
// which connects and asks the board what the module asks at bring-up;
// `selfcheck` runs both, the server as a child process; `seeds` writes the
// board's replies and events as fuzzing seeds. `serve --model` serves the
// board of that model as `vqtess board-up` has it in process (its
// calibration store and analog objects too), for `board-up --usbsim`.
//
// While it serves, signals play the faults of a USB link: SIGUSR1 cuts the
// present connection (a pulled cable: the host's calls end with -50405);
// SIGUSR2 makes the board stop answering version queries until the next
// host connects (the host's keep-alive runs past its bound: -50808); SIGHUP
// reboots the board: the program starts itself again, fresh, on the same
// address (endpoints closed, FPGA not loaded), and writes the ready file
// again once it listens. `--fault KIND --fault-after N` plays one of them
// from the command line after the first N Braid requests; a host may ask
// for a cut or a reboot itself with the socket's link-fault frame.
//
// The board's FPGA loader (class 763) takes a bitstream on its bulk pipe
// out of the host (endpoint 0x04, `--fpga-buffer` bytes a transfer); the
// program prints what it holds before it listens and after each download.
#include <CLI/CLI.hpp>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "boardList.h"
#include "boardUpUsbDevice.h"
#include "fpgaLoaderLine.h"
#include "braid/client/braidCall.h"
#include "braid/client/braidClasses.h"
#include "braid/client/usbControlMessage.h"
#include "braiddevice/simBoardSocketServer.h"
#include "braiddevice/simBraidBoard.h"
#include "braiddevice/simDigitalClasses.h"
#include "braiddevice/simEndpoints.h"
#include "braiddevice/simFPGALoader.h"
#include "braidtransport/socketFraming.h"
#include "braidtransport/socketPeer.h"
#include "braidtransport/transport.h"
#include "numbers.h"
#include "hob/deviceTree.h"
#include "usb/usbDevice.h"

namespace {

std::string hexOf(const std::vector<uint8_t>& bytes) {
  std::string text;
  char two[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(two, sizeof two, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += two;
  }
  return text;
}

struct tBoardOptions {
  std::string serial = "01A2B3C4";
  uint32_t current = 0x1901C005;
  uint32_t oldest = 0x1901C005;
  // The product board-up brings up against this board; null: none.
  const tProductCapsRecord* product = nullptr;
  // The most bytes one transfer to the FPGA loader carries.
  uint32_t fpgaBuffer = 64;
};

void configure(nSim::tSimBraidBoard& board, const tBoardOptions& options) {
  board.setSerialNumber(options.serial);
  board.global().current = options.current;
  board.global().oldestCompatible = options.oldest;
}

// The program's own arguments, for the restart of a reboot, and what the
// restarted program finds in its environment.
char** gArguments = nullptr;
constexpr const char* kRebootedVariable = "VQTESS_USBSIM_REBOOTED";

// The faults a host test asks for on the command line.
enum class tFault { kNone, kLostLink, kSilent, kReboot };

bool parseFault(const std::string& text, tFault& fault) {
  static const std::pair<const char*, tFault> kFaults[] = {
      {"", tFault::kNone}, {"lost-link", tFault::kLostLink}, {"silent", tFault::kSilent}, {"reboot", tFault::kReboot}};
  for (const auto& [name, value] : kFaults) {
    if (text == name) {
      fault = value;
      return true;
    }
  }
  return false;
}

int serve(const std::string& address, const tBoardOptions& options, bool once, const std::string& readyFile,
          tFault fault, uint32_t faultAfter) {
  // The signals that end the server, and those that play the link's
  // faults, are taken by sigwait below, never by a handler on another
  // thread.
  sigset_t stopping;
  sigemptyset(&stopping);
  sigaddset(&stopping, SIGINT);
  sigaddset(&stopping, SIGTERM);
  sigaddset(&stopping, SIGUSR1);
  sigaddset(&stopping, SIGUSR2);
  sigaddset(&stopping, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopping, nullptr);

  nSim::tSimBraidBoard board;
  // The static digital objects: ports, watchdog and change detection.
  nSim::tSimDigitalDevice digital(board);
  configure(board, options);
  // The data endpoints the board describes (tControl method 19).
  nSim::tSimEndpoints endpoints(board, {1, 2});
  std::unique_ptr<nVqtess::tBoardUpServedDevice> served;
  if (options.product != nullptr) served = std::make_unique<nVqtess::tBoardUpServedDevice>(board, *options.product);
  // The bulk FPGA loader: a fresh board has no FPGA loaded.
  nSim::tSimFPGALoader loader(board);
  loader.bufferSize = options.fpgaBuffer;
  uint32_t downloadsShown = 0;
  nSim::tSimBoardSocketServer server(board);
  std::atomic<bool> finished{false};
  std::atomic<bool> rebooting{false};
  // The command line's fault: the first `faultAfter` requests are answered,
  // the fault hits the next (a silent board goes silent right after them).
  std::atomic<uint32_t> requests{0};
  std::atomic<bool> faultPlayed{false};
  // The link goes; a rebooting board takes no host before it is back, so a
  // host that saw the link go finds it only once it listens (and the ready
  // file is there) again.
  // A link the board cut is no host hanging up: --once serves the host
  // that connects again.
  std::atomic<bool> cutByBoard{false};
  auto goDown = [&](bool reboot) {
    if (!reboot) cutByBoard = true;
    if (reboot) {
      rebooting = true;
      if (!readyFile.empty()) unlink(readyFile.c_str());
      server.stopAccepting();
    }
    server.dropConnection();
    if (reboot) kill(getpid(), SIGHUP);
  };
  auto play = [&] {
    if (fault == tFault::kNone || faultPlayed.exchange(true)) return;
    if (fault == tFault::kSilent) return board.script(nSim::tSimScript::drop(0).repeat(0));
    goDown(fault == tFault::kReboot);
  };
  server.setFaultHandler([&](uint8_t asked) {
    goDown(asked == static_cast<uint8_t>(nVQBXL100::nSocket::tLinkFault::kReboot));
  });
  board.setObserver([&](const nSim::tSimExchange& e) {
    if (!e.request.empty()) std::printf("-> %s\n", hexOf(e.request).c_str());
    std::printf("   %s\n", e.note.c_str());
    if (!e.reply.empty()) std::printf("<- %s\n", hexOf(e.reply).c_str());
    if (loader.ends != downloadsShown) {
      downloadsShown = loader.ends;
      std::printf("   [fpga loader: %s]\n", nVqtess::fpgaLoaderLine(loader).c_str());
    }
    std::fflush(stdout);
    if (e.request.empty()) return;
    const uint32_t seen = ++requests;
    if (seen == (fault == tFault::kSilent ? faultAfter : faultAfter + 1)) play();
  });
  server.setLog([&](const std::string& line) {
    std::printf("   [%s]\n", line.c_str());
    std::fflush(stdout);
    if (line == "host connected") {
      // A host that connects anew finds the board answering again.
      board.clearScripts();
      if (fault == tFault::kSilent && faultAfter == 0) play();
    }
    if (line == "host disconnected" && !cutByBoard.exchange(false) && once && !rebooting) {
      finished = true;
      kill(getpid(), SIGTERM);
    }
  });
  // Before the server runs: from then on the loader is its thread's.
  std::printf("   [fpga loader: %s]\n", nVqtess::fpgaLoaderLine(loader).c_str());
  std::string error;
  if (!server.start(address, error)) {
    std::fprintf(stderr, "vqtess-usbsim: %s\n", error.c_str());
    return 1;
  }
  std::printf("listening on %s\n", server.address().c_str());
  std::fflush(stdout);
  if (!readyFile.empty()) std::ofstream(readyFile) << server.address() << "\n";
  for (;;) {
    int signal = 0;
    sigwait(&stopping, &signal);
    if (signal == SIGUSR1) {
      std::printf("   [link cut]\n");
      std::fflush(stdout);
      goDown(false);
      continue;
    }
    if (signal == SIGUSR2) {
      std::printf("   [board silent until the next host]\n");
      std::fflush(stdout);
      board.script(nSim::tSimScript::drop(0).repeat(0));
      continue;
    }
    if (signal == SIGHUP) {
      rebooting = true;
      std::printf("   [reboot]\n");
      std::fflush(stdout);
      server.stop();
      if (!readyFile.empty()) unlink(readyFile.c_str());
      // The board comes back as a fresh program (which keeps the signal
      // mask; its serve sets it again all the same) and plays no
      // command-line fault again.
      setenv(kRebootedVariable, "1", 1);
      execv("/proc/self/exe", gArguments);
      std::perror("vqtess-usbsim: reboot");
      return 1;
    }
    break;
  }
  server.stop();
  std::printf("stopped\n");
  return 0;
}

// What the module asks of a board at bring-up, over the socket.
int probe(const std::string& address, bool quiet, uint32_t* serialOut, uint32_t* versionOut) {
  int32_t code = 0;
  nVQBXL100::tSocketBoardPeer* peer = nVQBXL100::tSocketBoardPeer::connect(address, 2000, &code);
  if (peer == nullptr) {
    std::fprintf(stderr, "vqtess-usbsim: cannot reach %s (%d)\n", address.c_str(), static_cast<int>(code));
    return 1;
  }
  tStatus2 status;
  nVQBXL100::tBraidTransport* transport =
      nVQBXL100::tBraidTransport::create(*peer, nVQBXL100::tTransportParameters{}, status);
  tBraidVersionRecord record;
  Global_Class::getVersionRecord(tRemoteObjectProxy{kVersionQueryBTID, 0, transport}, record, status);
  bool update = Global_Class::isUpdateRequired(transport, 0x1901C005, status);

  nPlatformHarness::tDeviceTreeStandIn tree;
  tree.addUsbBoard(1, 0x7272);
  nPlatformHarness::tUSBDeviceStandIn usb(tree, 1, *peer);
  tUSBControlMessage message(1, status);
  uint32_t serial = tUSBSerialNumberPublisher::publish(message, status);

  char text[160];
  status.toString(text, sizeof text);
  if (!quiet) {
    std::printf("version 0x%08X, oldest compatible 0x%08X, update %s\n", record.current, record.oldestCompatible,
                update ? "required" : "not required");
    std::printf("serial number 0x%08X\n", serial);
    std::printf("status %s\n", text);
  }
  if (serialOut != nullptr) *serialOut = serial;
  if (versionOut != nullptr) *versionOut = record.current;
  nVQBXL100::tBraidTransport::destroy(transport);
  nVQBXL100::tSocketBoardPeer::destroy(peer);
  return status.isFatal() ? 1 : 0;
}

int selfcheck() {
  // The server is this same program, started as a child.
  char self[4096];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    std::perror("readlink");
    return 1;
  }
  self[length] = '\0';
  std::error_code noTemp;
  const std::filesystem::path base = std::filesystem::temp_directory_path(noTemp);
  if (noTemp) {
    std::fprintf(stderr, "selfcheck: no temporary directory: %s\n", noTemp.message().c_str());
    return 1;
  }
  std::string pattern = (base / "usbsim-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  std::string directory = buffer.data();
  std::string address = "unix:" + directory + "/board.sock";
  std::string ready = directory + "/ready";

  pid_t child = fork();
  if (child == 0) {
    std::string out = directory + "/server.log";
    if (freopen(out.c_str(), "w", stdout) == nullptr) _exit(2);
    execl(self, self, "serve", "--socket", address.c_str(), "--serial", "00C0FFEE", "--version", "0x1901C006",
          "--once", "--ready-file", ready.c_str(), static_cast<char*>(nullptr));
    _exit(3);
  }
  bool up = false;
  for (int i = 0; i < 500 && !up; ++i) {
    struct stat info;
    up = stat(ready.c_str(), &info) == 0 && info.st_size > 0;
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  uint32_t serial = 0, version = 0;
  int result = up ? probe(address, false, &serial, &version) : 1;
  int childStatus = 0;
  if (up) {
    // --once: the server ends when the probe hangs up.
    for (int i = 0; i < 500 && waitpid(child, &childStatus, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (waitpid(child, &childStatus, WNOHANG) == 0) {
    kill(child, SIGTERM);
    waitpid(child, &childStatus, 0);
  }
  std::ifstream log(directory + "/server.log");
  std::string line;
  size_t exchanges = 0;
  while (std::getline(log, line)) exchanges += line.rfind("-> ", 0) == 0 ? 1 : 0;
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);

  bool ok = up && result == 0 && serial == 0x00C0FFEE && version == 0x1901C006 && exchanges == 2 &&
            WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 0;
  std::printf("server %s, %zu Braid exchanges seen by the server\n", up ? "up" : "never came up", exchanges);
  std::printf("selfcheck: %s\n", ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}

// Seeds for the reply fuzzer: one file per reply or event, its first byte
// naming the reader it is meant for, the rest the board's bytes.
int seeds(const std::string& directory) {
  nSim::tSimBraidBoard board;
  board.addClass(1312, "tAO_DAC").method(9, [](nSim::tSimCall& call) {
    call.in.u32Array();
    call.in.u16Array();
    return 0;
  });
  auto request = [](uint8_t method, uint16_t classId, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> r{1, 0, 1, method, static_cast<uint8_t>(classId >> 8), static_cast<uint8_t>(classId), 0, 0};
    r.insert(r.end(), payload.begin(), payload.end());
    size_t pad = (4 - r.size() % 4) % 4;
    r[1] = static_cast<uint8_t>(pad);
    r.resize(r.size() + pad, 0);
    return r;
  };
  struct tSeed {
    const char* name;
    uint8_t reader;
    std::vector<uint8_t> bytes;
  };
  std::vector<tSeed> list;
  list.push_back({"status_only", 0, board.answer(request(9, 766, {}))});
  list.push_back({"version_record", 4, board.answer(request(0, 0, {}))});
  list.push_back({"endpoint_description", 5, board.answer(request(19, 766, {0, 0, 0, 0}))});
  list.push_back({"malformed_payload", 0, board.answer(request(19, 766, {0}))});
  list.push_back({"unknown_class", 2, board.answer(request(8, 999, {}))});
  board.script(nSim::tSimScript::boardStatus(766, 1000, {0xAA, 0xBB}));
  list.push_back({"warning_long_block", 1, board.answer(request(9, 766, {}))});
  board.script(nSim::tSimScript::rawReply(766, {0x00, 0x02, 0x00, 0x04, 'a', 'b'}));
  list.push_back({"byte_block", 3, board.answer(request(9, 766, {}))});
  board.script(nSim::tSimScript::rawReply(766, {0x00, 0x02, 0x12, 0x34, 0x56}));
  list.push_back({"raw_result", 6, board.answer(request(9, 766, {}))});
  board.clearLog();
  board.fireEvent(1282, 0, 5, -7, {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x04, 0x01, 0x02, 0x00, 0x04, 0x00, 0x09, 0x00, 0x00,
                                   0x00, 0x06, 0x00, 0x00, 0x00, 0x01});
  board.fireEvent(1329, 0, 1, 0, {});
  for (const nSim::tSimExchange& e : board.exchanges())
    list.push_back({e.note.find("1329") != std::string::npos ? "event_empty" : "event_payload", 7, e.reply});

  std::filesystem::create_directories(directory);
  for (const tSeed& seed : list) {
    std::ofstream out(directory + "/" + seed.name, std::ios::binary);
    out.put(static_cast<char>(seed.reader));
    out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
    std::printf("%s: reader %u, %s\n", seed.name, seed.reader, hexOf(seed.bytes).c_str());
  }
  return 0;
}

// A firmware version as the host reads one: its text ("25.0.1f5") or its
// 32-bit value (0x1901C005), by the host's one parser.
bool parseFirmwareVersion(const std::string& text, uint32_t& value) {
  tSSVersion version;
  if (!nVqtess::parseVersion(text, version)) return false;
  value = version.getValue();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  gArguments = argv;
  CLI::App app{"vqtess-usbsim: a simulated Braid USB board on a local socket"};
  app.name("vqtess-usbsim");
  app.require_subcommand(1);

  tBoardOptions board;
  std::string address;
  std::string version;
  std::string oldest;
  std::string readyFile;
  bool once = false;
  CLI::App* serveCommand = app.add_subcommand("serve", "serve the board until interrupted, printing every exchange");
  serveCommand->add_option("-s,--socket", address, "unix:PATH or tcp:127.0.0.1:PORT (0 picks a port)")->required();
  serveCommand->add_option("--serial", board.serial, "the board's serial-number string");
  serveCommand->add_option("--version", version, "the board's current firmware version");
  serveCommand->add_option("--oldest", oldest, "the oldest version the firmware is compatible with");
  serveCommand->add_flag("--once", once,
                         "stop when the first host disconnects (a link the board cut is none: the host may connect "
                         "again)");
  serveCommand->add_option("--ready-file", readyFile, "write the address here once listening");
  std::string model;
  serveCommand->add_option("--model", model,
                           "hold the device of this model of the capability list as vqtess board-up does in "
                           "process (calibration store, analog objects)");
  std::string faultText;
  serveCommand->add_option("--fault", faultText,
                           "once the first host connected: lost-link (cut it), silent (stop answering version "
                           "queries until the next host) or reboot (start again fresh)");
  uint32_t faultAfter = 0;
  serveCommand->add_option("--fault-after", faultAfter, "Braid requests answered before the fault hits");
  serveCommand->add_option("--fpga-buffer", board.fpgaBuffer,
                           "the most bytes one transfer to the FPGA loader carries (0: none get through)");

  CLI::App* probeCommand = app.add_subcommand("probe", "connect as the host and ask what bring-up asks");
  probeCommand->add_option("-s,--socket", address, "the server's address")->required();

  app.add_subcommand("selfcheck", "run a server and a probe against it");

  std::string seedDirectory;
  CLI::App* seedsCommand = app.add_subcommand("seeds", "write the board's replies and events as fuzzing seeds");
  seedsCommand->add_option("directory", seedDirectory, "where to write them")->required();

  CLI11_PARSE(app, argc, argv);
  if ((!version.empty() && !parseFirmwareVersion(version, board.current)) ||
      (!oldest.empty() && !parseFirmwareVersion(oldest, board.oldest))) {
    std::fprintf(stderr, "vqtess-usbsim: a version is its text (25.0.1f5) or its value (0x1901C005)\n");
    return 2;
  }
  if (oldest.empty()) board.oldest = board.current;
  if (!model.empty()) {
    board.product = nVqtess::findProductByModel(model);
    if (board.product == nullptr) {
      std::fprintf(stderr, "vqtess-usbsim: no model of that name in the capability list\n");
      return 2;
    }
  }
  tFault fault = tFault::kNone;
  if (!parseFault(faultText, fault)) {
    std::fprintf(stderr, "vqtess-usbsim: --fault is lost-link, silent or reboot\n");
    return 2;
  }
  if (std::getenv(kRebootedVariable) != nullptr) fault = tFault::kNone;
  if (serveCommand->parsed()) return serve(address, board, once, readyFile, fault, faultAfter);
  if (probeCommand->parsed()) return probe(address, false, nullptr, nullptr);
  if (seedsCommand->parsed()) return seeds(seedDirectory);
  return selfcheck();
}
