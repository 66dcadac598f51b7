// driver: the board's driver as the driver stack runs it. The module is
// loaded, the board's bridge model set up, the family's driver created by
// its registered class name and loaded (driver command 8); then what the
// load parked in the framework's resource pool (name, index, kind), the
// routing node and the terminals declared non-routable, and each command
// given with its status and out words. Stop and unload follow.
//
// A board whose hardware does not come up (--not-ready, or a board list's
// `readiness = never`) loads into the hardware-not-ready state: the load
// failure it records and what the pool then holds are shown, and after
// each command that changes them, so a late board's (`readiness = late`)
// restart shows its recovery.
//
// A USB board (the board list decides) is driven the same way by the
// module's USB board driver, over the device simulator in this process or,
// with --usbsim, the simulator program at an address; a bring-up that
// fails is held, not failed, and the held failure is shown. A USB board
// whose FPGA the host loads gets the Quartz USB driver (command 57), as
// `fpga` does. With --fault the board's link fails after the listing (cut;
// cut with a port whose resets fail; cut with a reset that brings the board
// back as it first came up) and command 1's recovery is shown: its status,
// the events it wrote, the pool and whether the link is open; after a
// failed reset a second command 1 retries once the port is back. Over the
// simulator program the host asks the program for the cut or the reboot
// (the socket's link-fault frame), and the board's port is the host's: its
// reset connects to the program anew.
//
// With --all it loads every board of the board list in turn and prints one
// line per board: its family, the entries the load parked, the routing
// topography it registered and the load's final status.
#include <cinttypes>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../command.h"
#include "../host.h"
#include "boardRig.h"
#include "boardUp.h"
#include "braid/drivers/tBraidTesselDriver.h"
#include "drivers/tBridgeBoardDriver.h"
#include "drivers/tLintelBerylDriver.h"
#include "drivers/tLintelGarnetDriver.h"
#include "drivers/tLintelJasperDriver.h"
#include "drivers/tLintelOnyxDriver.h"
#include "drivers/tLintelQuartzDriver.h"
#include "framework/parameterBlock.h"
#include "framework/tResourcePool.h"
#include "hob/module.h"
#include "loadedDriver.h"
#include "objects/tClass.h"
#include "routing/routingDeviceNode.h"
#include "routing/terminalPool.h"
#include "status/tStatus2.h"
#include "support/status.h"
#include "usbDriverBoard.h"
#include "usbDriverClass.h"

namespace nVqtess {
namespace {

constexpr const char* kSource = "driver";
// What one command may carry in, and how many out words are shown.
constexpr size_t kMaxInBytes = 256;
constexpr uint32_t kOutBytes = 64;
constexpr tGUID kBoardGuid{{0x10, 0x20, 0x30, 0x40}};

// The driver class of each bridge family that has one.
const char* driverClassOf(const std::string& family) {
  if (family == "Quartz") return nVQTESSL100::tLintelQuartzDriver::kRegisteredName;
  if (family == "Garnet") return nVQTESSL100::tLintelGarnetDriver::kRegisteredName;
  if (family == "Jasper") return nVQTESSL100::tLintelJasperDriver::kRegisteredName;
  if (family == "Onyx") return nVQTESSL100::tLintelOnyxDriver::kRegisteredName;
  if (family == "Beryl") return nVQTESSL100::tLintelBerylDriver::kRegisteredName;
  return nullptr;
}

// A board whose ready wait may run out spends the wait's whole limit on the
// virtual clock, at no real cost.
bool mayWaitLong(const tBoard& board, bool notReady) {
  return notReady || board.readiness != tBoardReadiness::ready;
}
constexpr uint64_t kWaitYieldStep = 10'000'000;

struct tStep {
  uint32_t code = 0;
  std::vector<uint8_t> in;
  bool hasIn = false;
};

// CODE or CODE:IN-HEX (an even number of hex digits, at most kMaxInBytes
// bytes); false for anything else.
bool parseStep(const std::string& text, tStep& step) {
  const size_t colon = text.find(':');
  if (!parseU32(text.substr(0, colon), step.code)) return false;
  if (colon == std::string::npos) return true;
  const std::string hex = text.substr(colon + 1);
  if (hex.size() % 2 != 0 || hex.size() / 2 > kMaxInBytes) return false;
  step.hasIn = true;
  for (size_t i = 0; i < hex.size(); i += 2) {
    uint32_t byte = 0;
    for (size_t k = 0; k < 2; ++k) {
      const char c = hex[i + k];
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                             : -1;
      if (digit < 0) return false;
      byte = byte * 16 + static_cast<uint32_t>(digit);
    }
    step.in.push_back(static_cast<uint8_t>(byte));
  }
  return true;
}

class tDriverCommand final : public tCommand {
 public:
  const char* name() const override { return "driver"; }
  const char* description() const override {
    return "load the board's driver, list what it parked and its routing, then send driver command codes";
  }
  void addOptions(CLI::App& command) override {
    command.add_option("CODE", _operands, "a driver command code, optionally :IN-HEX, its in block's bytes");
    command.add_flag("--all", _all,
                     "load every board of the board list in turn: one line each with its family, the entries "
                     "parked, the routing topography and the final status");
    command.add_flag("--not-ready", _notReady, "the board never shows ready: the ready wait runs out");
    command.add_option("--usbsim", _simulator,
                       "a USB board's device is the simulator program's at this address (vqtess-usbsim serve "
                       "--model), not the one in this process");
    command.add_option("--fault", _fault,
                       "a USB board's link fails after the listing (lost-link, reset-fails or reboot; with --usbsim "
                       "the simulator program cuts it or reboots) and command 1 recovers it");
  }

  tOutcome run(tContext& context) override {
    std::vector<tStep> steps;
    for (const std::string& operand : _operands) {
      tStep step;
      if (!parseStep(operand, step)) {
        return tOutcome::refused(
            hostError(kErrInvalidArgument, kSource, __LINE__, "driver: not CODE[:IN-HEX]: " + operand));
      }
      steps.push_back(step);
    }
    tUsbFault fault = tUsbFault::kNone;
    if (!_fault.empty() && !parseUsbFault(_fault, fault)) {
      return tOutcome::refused(hostError(kErrInvalidArgument, kSource, __LINE__,
                                         "driver: --fault is lost-link, reset-fails or reboot, not " + _fault));
    }
    if (fault != tUsbFault::kNone && _all) {
      return tOutcome::refused(
          hostError(kErrInvalidArgument, kSource, __LINE__, "driver: --fault plays on one board, not with --all"));
    }
    tModuleHost host(context.boards.boards());
    if (!NT_SUCCESS(host.load())) return tOutcome::notYet(kSource, __LINE__, "the module did not load");
    if (_all) return runAll(context, host, steps, _simulator);
    const tBoard& board = *context.board;
    if (board.product->busKind() == kBusKindUSB) {
      tLoad load;
      return driveUsb(host, board, _simulator, steps, true, load, fault);
    }
    if (fault != tUsbFault::kNone) return refuseBoard(board, name(), "--fault plays on a USB board", kSource, __LINE__);
    std::string why;
    std::optional<tBringUpClock> clock;
    if (mayWaitLong(board, _notReady)) clock.emplace(kWaitYieldStep);
    tBoardRigPtr rig = makeBoardRig(board, _notReady, why);
    if (!rig) return refuseBoard(board, name(), "the drivers run bridge boards", kSource, __LINE__);
    const char* className = driverClassOf(rigFamily(*rig));
    if (className == nullptr) {
      return tOutcome::notYet(kSource, __LINE__, std::string("no driver of the ") + rigFamily(*rig) + " family yet");
    }
    tLoad load;
    return drive(board, *rig, className, steps, true, load);
  }

 private:
  // What one board's load came to.
  struct tLoad {
    uint32_t parked = 0;
    std::string topography = "-";
    int32_t code = 0;
  };

  static tOutcome runAll(tContext& context, tModuleHost& host, const std::vector<tStep>& steps,
                         const std::string& simulator) {
    tOutcome outcome = tOutcome::done();
    for (const tBoard& board : context.boards.boards()) {
      if (board.product->busKind() == kBusKindUSB) {
        std::printf("%-12s %-7s ", board.name.c_str(), "USB");
        tLoad load;
        const tOutcome one = driveUsb(host, board, simulator, steps, false, load);
        printLoad(load);
        if (one.kind() != tOutcome::tKind::kDone && outcome.kind() == tOutcome::tKind::kDone) outcome = one;
        continue;
      }
      std::string why;
      std::optional<tBringUpClock> clock;
      if (mayWaitLong(board, false)) clock.emplace(kWaitYieldStep);
      tBoardRigPtr rig = makeBoardRig(board, false, why);
      const char* family = rig ? rigFamily(*rig) : "-";
      const char* className = rig ? driverClassOf(family) : nullptr;
      std::printf("%-12s %-7s ", board.name.c_str(), family);
      if (!rig) {
        std::printf("pools -   topography -                                    not a bridge board\n");
        continue;
      }
      if (className == nullptr) {
        std::printf("pools -   topography -                                    not yet: no driver of the %s family\n",
                    family);
        continue;
      }
      tLoad load;
      const tOutcome one = drive(board, *rig, className, steps, false, load);
      printLoad(load);
      if (one.kind() != tOutcome::tKind::kDone && outcome.kind() == tOutcome::tKind::kDone) outcome = one;
    }
    return outcome;
  }

  static void printLoad(const tLoad& load) {
    std::printf("pools %-3u topography %-36s status %" PRId32 "\n", load.parked, load.topography.c_str(), load.code);
  }

  // Creates the family's driver by class name, loads it and sends the
  // steps; `verbose` lists the load and each answer.
  static tOutcome drive(const tBoard& board, tBoardRig& rig, const char* className, const std::vector<tStep>& steps,
                        bool verbose, tLoad& load) {
    tFrameworkPools pools;
    return driveIn(board, rig, className, steps, verbose, pools.pool, pools.routing, load);
  }

  // The USB board's driver the same way, over the board's device object.
  static tOutcome driveUsb(tModuleHost& host, const tBoard& board, const std::string& simulator,
                           const std::vector<tStep>& steps, bool verbose, tLoad& load,
                           tUsbFault fault = tUsbFault::kNone) {
    tStatus2 reached;
    tUsbDriverBoard attached(board, host.tree(), simulator, reached);
    if (reached.isFatal()) {
      load.code = reached.getCode();
      return tOutcome::failed(reached, "reaching the simulator program at " + simulator);
    }
    tFrameworkPools pools;
    const char* className = usbDriverClass(board);
    tStatus2 made;
    tDriverByName byName(className, kSource, made);
    nVQTESSL100::tBraidTesselDriver* driver = objectCast<nVQTESSL100::tBraidTesselDriver>(byName.driver());
    if (driver == nullptr) {
      if (!made.isFatal()) setStatus(made, kErrWrongClass, kSource, __LINE__);
      load.code = made.getCode();
      return tOutcome::failed(made, std::string("creating ") + className);
    }
    if (verbose) std::printf("%s, driver %s:\n", boardTitle(board).c_str(), className);
    const tGUID guid = usbBoardGuid(board);
    tStatus2 status;
    driver->initialize(guid, board.node, status);
    const auto recover = [&] {
      if (fault == tUsbFault::kNone) return;
      attached.play(fault);
      std::printf("fault %s\n", faultLine(fault));
      restart(*driver, pools.pool);
      if (fault != tUsbFault::kResetFails) return;
      attached.allowResets();
      std::printf("the port is back; command 1 retries\n");
      restart(*driver, pools.pool);
    };
    const tOutcome outcome =
        loadAndSend(*driver, board, guid, steps, verbose, pools.pool, pools.routing, status, load, recover);
    byName.release();
    if (verbose) std::printf("unloaded; the pool holds %u entries\n", pools.pool.entryCount());
    return outcome;
  }

  static tOutcome driveIn(const tBoard& board, tBoardRig& rig, const char* className, const std::vector<tStep>& steps,
                          bool verbose, tResourcePool& pool, tPoolOfRoutingPools& routing, tLoad& load) {
    tStatus2 made;
    tDriverByName byName(className, kSource, made);
    nVQTESSL100::tBridgeBoardDriver* driver = byName.get();
    if (driver == nullptr) {
      load.code = made.getCode();
      return tOutcome::failed(made, std::string("creating ") + className);
    }
    if (verbose) std::printf("%s, driver %s:\n", boardTitle(board).c_str(), className);
    tStatus2 status;
    driver->initialize(kBoardGuid, rigNode(rig), status);
    driver->setPlatformDevice(rigPlatformDevice(rig));
    const tOutcome outcome =
        loadAndSend(*driver, board, kBoardGuid, steps, verbose, pool, routing, status, load, [] {});
    byName.release();
    if (verbose) std::printf("unloaded; the pool holds %u entries\n", pool.entryCount());
    return outcome;
  }

  // After initialize (its outcome in `status`): the load (command 8), the
  // listing and the steps.
  static tOutcome loadAndSend(nVQTESSL100::tTesselDriver& driver, const tBoard& board, const tGUID& guid,
                              const std::vector<tStep>& steps, bool verbose, tResourcePool& pool,
                              tPoolOfRoutingPools& routing, const tStatus2& status, tLoad& load,
                              const std::function<void()>& afterListing) {
    if (status.isFatal()) {
      load.code = status.getCode();
      return tOutcome::failed(status, "initialising the driver of board " + board.name);
    }
    tStatus2 loaded;
    runCommand(driver, tStep{8, {1, 0, 0, 0}, true}, verbose, loaded);
    load.code = loaded.getCode();
    load.parked = pool.entryCount();
    if (const tRoutingDeviceNode* node = routing.deviceNode(guid); node != nullptr)
      load.topography = node->topographyClassName();
    if (loaded.isFatal()) return tOutcome::failed(loaded, "loading the driver of board " + board.name);
    if (verbose) {
      list(driver, pool, routing, guid);
      afterListing();
    }
    for (const tStep& step : steps) {
      const tState before = stateOf(driver, pool);
      tStatus2 answered;
      runCommand(driver, step, verbose, answered);
      if (verbose && stateOf(driver, pool) != before) showState(driver, pool);
    }
    return tOutcome::done();
  }

  static const char* faultLine(tUsbFault fault) {
    switch (fault) {
      case tUsbFault::kLostLink: return "lost-link: the board's link is cut";
      case tUsbFault::kResetFails: return "reset-fails: the board's link is cut and its port's resets fail";
      case tUsbFault::kReboot: return "reboot: the board's link is cut and it comes back as it first came up";
      case tUsbFault::kNone: break;
    }
    return "";
  }

  // Command 1 on the USB board: its status, the events it wrote, then the
  // pool, the held failure and whether the board's link is open.
  static void restart(nVQTESSL100::tBraidTesselDriver& driver, const tResourcePool& pool) {
    const auto& events = nPlatformHarness::tHobModuleControl::logEntries();
    const size_t seen = events.size();
    tStatus2 status;
    runCommand(driver, tStep{1, {}, false}, true, status);
    for (size_t i = seen; i < events.size(); ++i) std::printf("  event: %s\n", events[i].message.c_str());
    std::printf("  the pool holds %u entries, held failure %" PRId32 ", link %s\n", pool.entryCount(),
                driverHeldFailure(driver), driver.link().dispatcher != nullptr ? "open" : "closed");
  }

  static void runCommand(nVQTESSL100::tTesselDriver& driver, const tStep& step, bool verbose, tStatus2& status) {
    tControlParameterBlock in, out;
    if ((step.hasIn && !in.assign(step.in.data(), static_cast<uint32_t>(step.in.size()))) || !out.resize(kOutBytes)) {
      setStatus(status, kErrOutOfMemory, kSource, __LINE__);
      return;
    }
    driver.control(step.code, step.hasIn ? &in : nullptr, &out, status);
    if (!verbose) return;
    std::printf("command %" PRIu32 ": status %" PRId32, step.code, status.getCode());
    const uint32_t words = out.writePosition() / 4;
    if (words != 0) std::printf(", out");
    for (uint32_t w = 0; w < words && w * 4 + 4 <= kOutBytes; ++w) {
      uint32_t value = 0;
      for (uint32_t b = 0; b < 4; ++b) value |= uint32_t{out.getData()[w * 4 + b]} << (8 * b);
      std::printf(" 0x%08" PRIX32, value);
    }
    std::printf("\n");
  }

  // What the board offers: the entries of the pool and the load failure on
  // record (0: none).
  struct tState {
    uint32_t entries = 0;
    int32_t loadFailure = 0;
    bool operator!=(const tState& other) const {
      return entries != other.entries || loadFailure != other.loadFailure;
    }
  };
  static tState stateOf(const nVQTESSL100::tTesselDriver& driver, const tResourcePool& pool) {
    return {pool.entryCount(), driverHeldFailure(driver)};
  }
  static void showState(nVQTESSL100::tTesselDriver& driver, const tResourcePool& pool) {
    const tState state = stateOf(driver, pool);
    if (state.loadFailure == 0) {
      std::printf("  no load failure on record; the pool holds %u entries\n", state.entries);
      return;
    }
    auto* bridge = objectCast<nVQTESSL100::tBridgeBoardDriver>(&driver);
    const char* why = bridge == nullptr                          ? " (hardware failure held)"
                      : *bridge->hardwareNotReadyFlag() != 0 ? " (hardware not ready)"
                                                               : "";
    std::printf("  load failure %" PRId32 " on record%s; the pool holds %u entries\n", state.loadFailure, why,
                state.entries);
  }

  template <class tParts>
  static void listParts(const tParts& parts) {
    for (uint32_t i = 0; i < parts.partCount(); ++i) {
      const auto& p = parts.part(i);
      if (p.name == nullptr || p.leaf == nullptr) continue;
      std::printf("  %-36s %2" PRIu32 "  %s\n", p.name, p.index, p.kind);
    }
  }

  static void list(nVQTESSL100::tTesselDriver& driver, const tResourcePool& pool, const tPoolOfRoutingPools& routing,
                   const tGUID& guid) {
    std::printf("pool (%u entries):\n", pool.entryCount());
    const void* registrar = nullptr;
    if (auto* bridge = objectCast<nVQTESSL100::tBridgeBoardDriver>(&driver); bridge != nullptr) {
      listParts(*bridge);
      registrar = bridge->registrar();
    } else if (auto* usb = objectCast<nVQTESSL100::tBraidTesselDriver>(&driver); usb != nullptr) {
      listParts(usb->hardware());
      registrar = usb->hardware().registrar();
    }
    std::printf("routing node: %" PRIu32 "%s\n", driver.deviceNodeId(),
                registrar != nullptr ? " (registered)" : " (no registrar)");
    const uint32_t count = routing.nonRoutableCount(guid);
    std::printf("non-routable terminals (%u):", count);
    for (uint32_t i = 0; i < count; ++i) std::printf(" %s", routing.nonRoutableAt(guid, i));
    std::printf("\n");
    // A board whose load failure is on record says so: what is listed above
    // is then parked nowhere.
    if (driverHeldFailure(driver) != 0) showState(driver, pool);
  }

  std::vector<std::string> _operands;
  bool _all = false;
  bool _notReady = false;
  std::string _simulator;
  std::string _fault;
};

tDriverCommand gDriverCommand;
tCommandRegistration gRegistration(gDriverCommand);

}  // namespace

const char* bridgeDriverClass(const std::string& family) { return driverClassOf(family); }
}  // namespace nVqtess
