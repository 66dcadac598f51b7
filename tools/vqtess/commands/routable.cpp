// routable BLOCK HANDLE=VALUE...: the routing module's side of one block's
// routable. On a bridge board the board's QTM3 bus comes up over the bridge
// model, the board's twelve routables are built over it as the driver
// builds them, and the pairs go through the named block's routable one by
// one, as the routing module writes a route: each pair's register writes,
// decoded, or the status that stopped the route. On a USB board the block's
// remote routable is built over a simulated device, as the driver builds
// it, and the pairs go to it as one list: each pair's route id, then the
// requests the device's routing object received, route ids and values.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "../command.h"
#include "braiddevice/simBraidBoard.h"
#include "braiddevice/simRoutable.h"
#include "braidtransport/transport.h"
#include "drivers/remote/tBraidBrdServicesRoutable.h"
#include "drivers/remote/tBraidCounterRoutable.h"
#include "drivers/remote/tBraidInTimerRoutable.h"
#include "drivers/remote/tBraidTriggersRoutable.h"
#include "drivers/tBridgeRoutables.h"
#include "drivers/tCounterRoutable.h"
#include "drivers/tInTimerRoutable.h"
#include "hob/platformDevice.h"
#include "lintelBridgeModel.h"
#include "primitives/qtm3/dio/tQTM3WatchdogHardware.h"
#include "primitives/qtm3/dio/tQTM3WatchdogPrimitive.h"
#include "qtm3/bridge/tLintelQTM3Bus.h"
#include "regmaps/qtm3/tAI.h"
#include "regmaps/qtm3/tDO.h"
#include "statusNames.h"
#include "status/tStatus2.h"
#include "support/status.h"
#include "support/statusCodes.h"

namespace nVqtess {
namespace {

// Turns the command line into a checked list of handle and value pairs, then picks one of two
// writers by the board's bus. Both writers build their simulated stack from scratch as locals,
// print while they work and end in a tOutcome. The local writer goes pair by pair and reads the
// model's access log before and after each, so that every access can be laid to its pair. The
// remote writer hands over the whole list and prints afterwards what the simulated routing object
// recorded. One tStatus2 runs through each writer, so a single check can cover several
// construction steps.
constexpr const char* kSource = "routable";
constexpr size_t kMaxPairs = 256;
// Two 32-bit numbers in hexadecimal with their prefixes and the equals sign take 21 characters, so
// this leaves room for leading zeros.
constexpr size_t kMaxPairText = 32;

// The blocks a route can be written into, by the routable's place in the
// driver's list and the bus block it reaches.
struct tRoutableBlock {
  const char* name;
  const char* title;
  // Index into the list tBridgeRoutables builds. The remote writer also switches on it to choose
  // the routable's class, so one number has to fit both uses.
  uint32_t position;
  tQTM3Block block;
  // Picks among equal blocks on the local bus, and for a counter also gives the object id of its
  // remote routable.
  uint8_t instance;
};

// These three positions have names because the remote writer's switch tests them. The counters'
// positions, 3 to 6, appear only in the table and take the switch's default branch.
constexpr uint32_t kBrdServicesPosition = 2;
constexpr uint32_t kInTimerPosition = 9;
constexpr uint32_t kTriggersPosition = 11;

// A new row that is not a counter also needs its own case in writeRemoteRoute, or the default
// branch builds a counter routable for it from its instance number.
constexpr tRoutableBlock kBlocks[] = {
    {"brdservices", "board services", kBrdServicesPosition, tQTM3Block::brdServices, 0},
    {"counter0", "counter 0", 3, tQTM3Block::counters, 0},
    {"counter1", "counter 1", 4, tQTM3Block::counters, 1},
    {"counter2", "counter 2", 5, tQTM3Block::counters, 2},
    {"counter3", "counter 3", 6, tQTM3Block::counters, 3},
    {"intimer", "AI input timer", kInTimerPosition, tQTM3Block::ai, 0},
    {"triggers", "triggers", kTriggersPosition, tQTM3Block::triggers, 0},
};

std::string blockNames() {
  std::string names;
  for (const tRoutableBlock& block : kBlocks) names += std::string(names.empty() ? "" : ", ") + block.name;
  return names;
}

// digits is a minimum, filled with zeros: 0x2E with 4 digits gives 0x002E, and with the default 0
// gives 0x2E. The buffer holds the prefix, all 16 digits of a 64-bit value and the terminator.
std::string hex(uint64_t value, int digits = 0) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*" PRIX64, digits, value);
  return text;
}

std::string statusText(const tStatus2& status) {
  const std::string name = statusNameWithAliases(status.getCode());
  return "status " + std::to_string(status.getCode()) + " (" + (name.empty() ? "unnamed" : name) + ")";
}

// The register of the routable's map an access reached: offset and width
// within the block's view, and a register that takes the access's direction.
const tMapRegister* registerAt(const tRegisterMap& map, uint32_t offset, uint32_t width, bool write) {
  // Ids are tried in ascending order and the first match wins; an id without a register is
  // skipped.
  for (uint32_t id = 0; id < map.registerCount(); ++id) {
    const tMapRegister* reg = map.registerById(id);
    // The register's offset counts from its map, so the map's base is added to compare it within
    // the block's view. Register widths are in bits and access widths in bytes: a 32-bit register
    // matches an access of width 4.
    if (reg == nullptr || map.base() + reg->layout().offset != offset || reg->width() / 8 != width) continue;
    // Two registers can share an offset, one for reading and one for writing, so a place and width
    // that match are not enough; the search goes on until the direction fits too.
    if (write ? tMapRegister::writes(reg->kind()) : tMapRegister::reads(reg->kind())) return reg;
  }
  return nullptr;
}

class tRoutableCommand final : public tCommand {
 public:
  const char* name() const override { return "routable"; }
  const char* description() const override {
    return "write HANDLE=VALUE pairs through one block's routable: on a bridge board over its QTM3 bus, showing each "
           "register written, on a USB board to a simulated device, showing the route ids it received; or the "
           "status";
  }
  void addOptions(CLI::App& command) override {
    command.add_option("BLOCK", _block, "the routable's block: " + blockNames())->required();
    command.add_option("PAIRS", _pairs, "HANDLE=VALUE, each a number (a packed field handle and its value)")
        ->required();
  }

  // Every argument is checked before any bus or device is built, so one malformed pair at the end
  // of the list refuses the command with nothing written.
  tOutcome run(tContext& context) override {
    const tRoutableBlock* block = nullptr;
    for (const tRoutableBlock& candidate : kBlocks) {
      // The match is exact, case included. The names in the table are unique, so running on after
      // a match changes nothing.
      if (_block == candidate.name) block = &candidate;
    }
    if (block == nullptr) {
      return tOutcome::refused(hostError(kErrInvalidArgument, kSource, __LINE__,
                                         "no routable block " + quoteText(_block) + " (blocks: " + blockNames() + ")"));
    }
    if (_pairs.size() > kMaxPairs) {
      return tOutcome::refused(hostError(kErrValueTooLarge, kSource, __LINE__,
                                         std::to_string(_pairs.size()) + " pairs, at most " +
                                             std::to_string(kMaxPairs)));
    }
    std::vector<tRoutingFieldPair> pairs;
    for (const std::string& text : _pairs) {
      const size_t equals = text.find('=');
      uint64_t handle = 0;
      uint64_t value = 0;
      // The length is tested before any number is parsed.
      if (text.size() > kMaxPairText) {
        return tOutcome::refused(hostError(kErrValueTooLarge, kSource, __LINE__,
                                           "a pair of more than " + std::to_string(kMaxPairText) +
                                               " characters: " + quoteText(text)));
      }
      // The missing equals sign has to be tested first, since both substr calls count from its
      // position. For "46=5" the sign is at 2, so "46" is parsed as the handle and "5" as the
      // value.
      if (equals == std::string::npos ||
          !parseBounded(std::string_view(text).substr(0, equals), 0, 0xFFFFFFFFu, handle) ||
          !parseBounded(std::string_view(text).substr(equals + 1), 0, 0xFFFFFFFFu, value)) {
        return tOutcome::refused(hostError(kErrInvalidArgument, kSource, __LINE__,
                                           "not HANDLE=VALUE with two numbers up to 0xFFFFFFFF: " + quoteText(text)));
      }
      // The casts lose nothing, because both numbers were bounded to 32 bits above.
      pairs.push_back({static_cast<uint32_t>(handle), static_cast<uint32_t>(value)});
    }
    if (boardBus(*context.board) == tBoardBus::kUsb) return writeRemoteRoute(context, *block, pairs);
    return writeRoute(context, *block, pairs);
  }

 private:
  tOutcome writeRoute(tContext& context, const tRoutableBlock& block, const std::vector<tRoutingFieldPair>& pairs) {
    std::printf("routable: %s of %s, its QTM3 bus over the bridge model\n", block.title,
                boardTitle(*context.board).c_str());
    // The order of these locals matters: the bus keeps to the model's device, and the routables to
    // the bus and the watchdog. Destruction runs in reverse, so each goes before what it was built
    // on.
    nSim::tLintelBridgeModel model;
    const tQTM3InstanceDescriptor* descriptors[] = {&kQTM3InstanceDescriptor};
    const tGUID guid{{0x00C0FFEE, 0, 0, context.board->serial}};
    tStatus2 status;
    tModulePtr<tLintelQTM3Bus> bus(
        new tLintelQTM3Bus(0, &model.device(), tQTM3DescriptorList{descriptors, 1}, guid, status));
    if (!bus || failed(status)) return tOutcome::failed(status, "the bus of board " + context.board->name + " did not come up");

    // The watchdog the board-services routable tells, over the board's maps.
    nVQTESSP100::tQTM3WatchdogHardware hardware(bus->getBrdServices(status), bus->getDO(status),
                                                bus->getTriggers(status), 4, 6);
    nVQTESSP100::tQTM3WatchdogPrimitive watchdog(&hardware, status);
    nVQTESSL100::tBridgeRoutableSources sources;
    sources.device = guid;
    sources.watchdog = &watchdog;
    nVQTESSL100::tBridgeRoutables routables;
    routables.build(*bus, sources, status);
    // The one check for the block maps fetched above, the watchdog and the routables, which all
    // report into the same status.
    if (failed(status)) return tOutcome::failed(status, "the routables of board " + context.board->name);
    iRoutableResource* routable = routables.at(block.position);
    tMemoryMappedRegisterBus* view = bus->blockView(block.block, block.instance);
    tRegisterMap* map = bus->blockMap(block.block, block.instance);
    // The input timer's registers have a map of their own inside the AI map. Only the map used for
    // naming changes here; the view still spans the whole AI block.
    if (block.block == tQTM3Block::ai) map = &bus->getAI(status)->inTimer;
    // The log counts offsets from the start of the model's window, the maps from the start of
    // their block. With a block at 0x200, a logged 0x20C is offset 0xC in the block.
    const uint32_t viewStart = static_cast<uint32_t>(view->mappedBase() - bus->mappedWindow());

    const auto showAccess = [&](const nSim::tSimRegisterWindow::tAccess& access) {
      std::string where = "(outside the block)";
      const uint32_t offset = access.offset - viewStart;
      // The subtraction above is unsigned and wraps for an access below the block, so the first
      // test has to reject that case before the wrapped offset counts. The second rejects accesses
      // past the block's end.
      if (access.offset >= viewStart && offset < view->windowSize()) {
        const tMapRegister* reg = registerAt(*map, offset, access.width, access.write);
        if (reg != nullptr) {
          where = registerName(map->layout().name, reg->layout()) + " = " +
                  hex(access.value, static_cast<int>(access.width * 2)) + registerFieldsText(reg->layout(), access.value);
        } else if (!access.write && offset == view->readBackOffset()) {
          where = "(the block's read-back register)";
        } else {
          where = "(no register)";
        }
      }
      std::printf("      %s%-2u %s %s\n", access.write ? "W" : "R", access.width * 8, hex(access.offset, 5).c_str(),
                  where.c_str());
    };

    // With --trace: the whole traffic of the model's window, bring-up
    // included, named where it reached the routable's block.
    context.tracePrinted = context.trace;
    // Each return from here on goes through this, so a trace is printed after a failed route as
    // well as a finished one. It reads the log from its first entry, unlike the per-pair output,
    // which starts at a remembered size.
    const auto finish = [&](tOutcome outcome) {
      if (!context.trace) return outcome;
      const std::vector<nSim::tSimRegisterWindow::tAccess> all = model.window().log();
      std::printf("register traffic (%zu accesses):\n", all.size());
      for (const nSim::tSimRegisterWindow::tAccess& access : all) showAccess(access);
      return outcome;
    };

    for (size_t k = 0; k < pairs.size(); ++k) {
      const tRoutingFieldPair& pair = pairs[k];
      // Decoded for the printed line only; writeField gets the packed handle as it was given.
      const nVQTESSL100::tPackedFieldHandle field = nVQTESSL100::tPackedFieldHandle::decode(pair.handle);
      std::printf("  %s=%s  register %" PRIu32 " field %" PRIu32 "\n", hex(pair.handle, 8).c_str(),
                  hex(pair.value).c_str(), field.registerIndex, field.fieldId);
      // Marks where this pair's accesses begin. If the log holds 40 entries before the write and
      // 42 after, entries 40 and 41 belong to this pair.
      const size_t from = model.window().log().size();
      routable->writeField(pair.handle, pair.value, status);
      const std::vector<nSim::tSimRegisterWindow::tAccess> log = model.window().log();
      for (size_t a = from; a < log.size(); ++a) showAccess(log[a]);
      // Tested after the accesses are shown, so what a failing pair still did on the bus is
      // visible. The route ends here: if the second of three pairs fails, the outcome names pair 2
      // of 3 and the third is listed as not tried.
      if (failed(status)) {
        std::printf("      %s\n", statusText(status).c_str());
        for (size_t rest = k + 1; rest < pairs.size(); ++rest)
          std::printf("  %s=%s  not tried\n", hex(pairs[rest].handle, 8).c_str(), hex(pairs[rest].value).c_str());
        return finish(tOutcome::failed(status, "the route stopped at pair " + std::to_string(k + 1) + " of " +
                                                   std::to_string(pairs.size())));
      }
      // The log did not grow at all, so the pair caused neither a write nor a read.
      if (from == log.size()) std::printf("      nothing written: the register holds that value\n");
    }
    // Only the board-services routable is tied to the watchdog, so the line is shown for that
    // block alone, after all pairs have gone through.
    if (block.block == tQTM3Block::brdServices) {
      const uint32_t line = watchdog.timerParameter();
      std::printf("  watchdog line: %s\n", line == nVQTESSP100::tQTM3WatchdogPrimitive::kNoTimerParameter
                                               ? "none"
                                               : std::to_string(line).c_str());
    }
    // A fresh mark keeps the read-back's own accesses apart from those of the last pair. The value
    // is printed before the status is tested, so it appears even when the read-back fails.
    const size_t from = model.window().log().size();
    const uint32_t readBack = routable->readBack(status);
    std::printf("  read-back %s\n", hex(readBack, 8).c_str());
    const std::vector<nSim::tSimRegisterWindow::tAccess> log = model.window().log();
    for (size_t a = from; a < log.size(); ++a) showAccess(log[a]);
    if (failed(status)) return finish(tOutcome::failed(status, "the read-back of the " + std::string(block.title) + " block"));
    return finish(tOutcome::done());
  }

  // The block's remote routable as the USB driver builds it, over a
  // simulated device with its routing objects.
  tOutcome writeRemoteRoute(tContext& context, const tRoutableBlock& block,
                            const std::vector<tRoutingFieldPair>& pairs) {
    nSim::tSimBraidBoard device;
    // Records the requests and routes that reach the device. It is separate from the routable, so
    // its records can still be read once the routable is gone.
    nSim::tSimRoutable routing(device);
    tStatus2 status;
    nVQBXL100::tBraidTransport* transport = nVQBXL100::tBraidTransport::create(device, {}, status);
    nVQBXL100::iBTIDPool* pool = nVQBXL100::tBTIDPoolFactory::create(status);
    const uint8_t ids[] = {1, 2, 3, 4};
    if (pool != nullptr) pool->initialize(ids, 4, kErrBraidNoTransferId, status);
    // The transport and the pool are raw pointers from their factories, so every return has to
    // pass through here to release them. Either may be null if its creation failed. The routable
    // uses both and must already be gone when this runs.
    const auto finish = [&](tOutcome outcome) {
      if (pool != nullptr) nVQBXL100::tBTIDPoolFactory::destroy(pool);
      if (transport != nullptr) nVQBXL100::tBraidTransport::destroy(transport);
      return outcome;
    };
    // Has to come before the transport is dereferenced for its dispatcher below.
    if (failed(status)) return finish(tOutcome::failed(status, "the simulated device of board " + context.board->name));

    const tGUID guid{{0x00C0FFEE, 0, 0, context.board->serial}};
    tModulePtr<nVQTESSL100::tRoutable> routable;
    nVQBXL100::iMessageDispatcher* dispatcher = &transport->messageDispatcher();
    switch (block.position) {
      case kBrdServicesPosition:
        // The board's watchdog is remote too; without it both register-46
        // handles are plain routes.
        routable.reset(new nVQTESSL100::tBraidBrdServicesRoutable(dispatcher, pool, nullptr, status));
        break;
      case kInTimerPosition:
        routable.reset(new nVQTESSL100::tBraidInTimerRoutable(nVQTESSL100::tBraidInTimerRoutable::kObjectId,
                                                              dispatcher, pool, status));
        break;
      case kTriggersPosition:
        routable.reset(new nVQTESSL100::tBraidTriggersRoutable(dispatcher, pool, guid, status));
        break;
      default:
        // The four counters share this branch and differ only in object id: counter2, at position
        // 5, gets objectIdOf(2).
        routable.reset(new nVQTESSL100::tBraidCounterRoutable(
            nVQTESSL100::tBraidCounterRoutable::objectIdOf(block.instance), dispatcher, pool, status));
        break;
    }
    if (!routable || failed(status)) {
      // Let go by hand, because as a local it would outlive the call to finish and be destroyed
      // after its pool and transport.
      routable.reset();
      return finish(tOutcome::failed(status, "the " + std::string(block.title) + " routable"));
    }
    std::printf("routable: %s of %s, remote: tRoutable object %u of the simulated device\n", block.title,
                boardTitle(*context.board).c_str(), routable->objectId());
    for (const tRoutingFieldPair& pair : pairs) {
      const nVQTESSL100::tPackedFieldHandle field = nVQTESSL100::tPackedFieldHandle::decode(pair.handle);
      // The lookup only serves the printed line. A pair without a route id is still in the list
      // handed to writeFields, which decides what becomes of it.
      const nVQTESSL100::tFirmwareRoute* row = routable->map().find(pair.handle);
      std::printf("  %s=%s  register %" PRIu32 " field %" PRIu32 "  %s\n", hex(pair.handle, 8).c_str(),
                  hex(pair.value).c_str(), field.registerIndex, field.fieldId,
                  row == nullptr ? "no route id" : ("route " + hex(row->routeId, 8)).c_str());
    }
    // The whole list goes in one call as a half-open range, so a failure here belongs to the route
    // as a whole and not to a numbered pair, unlike on a bridge board.
    routable->writeFields(pairs.data(), pairs.data() + pairs.size(), status);
    // Destroyed before either return below, both of which release the pool and the transport.
    routable.reset();

    const std::vector<uint32_t> requests = routing.requestSizes();
    const std::vector<nSim::tSimRoute> routes = routing.routes();
    std::printf("the device received %zu request(s):\n", requests.size());
    // One cursor walks the flat route list across all requests, relying on routes being in request
    // order. With sizes 2 and 1 and routes tagged 0, 0, 1, the first request prints two and leaves
    // the cursor at 2 for the second.
    size_t next = 0;
    for (uint32_t request = 0; request < requests.size(); ++request) {
      std::printf("  request %" PRIu32 ": %" PRIu32 " route(s)\n", request + 1, requests[request]);
      for (; next < routes.size() && routes[next].request == request; ++next)
        std::printf("    %s = %s\n", hex(routes[next].routeId, 8).c_str(), hex(routes[next].value).c_str());
    }
    // Reported after the listing, so whatever reached the device before a failure is still shown.
    if (failed(status)) {
      std::printf("  %s\n", statusText(status).c_str());
      return finish(tOutcome::failed(status, "the route through the " + std::string(block.title) + " routable"));
    }
    return finish(tOutcome::done());
  }

  // Both fields are filled by the option parser before run is called, and hold the raw text that
  // run checks.
  std::string _block;
  std::vector<std::string> _pairs;
};

tRoutableCommand gRoutableCommand;
// Registration takes a reference, so the command object is defined first; within one source file,
// globals are constructed in the order they are written.
tCommandRegistration gRegistration(gRoutableCommand);

}  // namespace
}  // namespace nVqtess
