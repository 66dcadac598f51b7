// route SRC DST: a route on the loaded board, as the routing module plans
// it. The board's driver is loaded as `driver` loads it, so its registrar
// has registered the board's routables with the running routing pool; the
// pool plans the route between the two terminals and the routables write
// it. Shown: the register writes the route made, decoded by the board's
// block maps, then those of its disconnect, which undoes it.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "../command.h"
#include "lintelBridgeModel.h"
#include "loadedDriver.h"
#include "qtm3/bridge/tLintelQTM3Bus.h"
#include "registerTraffic.h"
#include "statusNames.h"
#include "status/tStatus2.h"
#include "support/status.h"

namespace nVqtess {
namespace {

constexpr const char* kSource = "route";

// Every block the bus built, named where it sits in the board's window.
tRegisterNames blockNames(tLintelQTM3Bus& bus) {
  tRegisterNames names;
  for (uint32_t kind = 0; kind < kQTM3BlockKinds; ++kind) {
    const auto block = static_cast<tQTM3Block>(kind);
    for (uint32_t i = 0; i < bus.blockCount(block); ++i) {
      const tMemoryMappedRegisterBus* view = bus.blockView(block, i);
      const tRegisterMap* map = bus.blockMap(block, i);
      if (view == nullptr || map == nullptr) continue;
      names.describe(*map, static_cast<uint32_t>(view->mappedBase() - bus.mappedWindow()));
    }
  }
  return names;
}

std::string statusText(const tStatus2& status) {
  const std::string name = statusNameWithAliases(status.getCode());
  return "status " + std::to_string(status.getCode()) + (name.empty() ? "" : " (" + name + ")");
}

class tRouteCommand final : public tCommand {
 public:
  const char* name() const override { return "route"; }
  const char* description() const override {
    return "route a signal between two terminals on the loaded board and show the registers it programs, then "
           "its disconnect";
  }
  void addOptions(CLI::App& command) override {
    command.add_option("SRC", _source, "the terminal the signal comes from (PFI0, say)")->required();
    command.add_option("DST", _destination, "the terminal it goes to (ai/StartTrigger, say)")->required();
  }

  tOutcome run(tContext& context) override {
    return runOnLoadedDriver(context, name(), kSource, [this](tLoadedBoard& loaded) { return route(loaded); });
  }

 private:
  tOutcome route(tLoadedBoard& loaded) {
    tLintelBridgeDevice* device = loaded.driver.device();
    tLintelQTM3Bus* bus = device != nullptr ? device->qtm3Bus() : nullptr;
    if (bus == nullptr) {
      tStatus2 status;
      setStatus(status, kErrMissingObject, kSource, __LINE__);
      return tOutcome::failed(status, "the loaded board has no QTM3 bus");
    }
    const tRegisterNames names = blockNames(*bus);
    const nSim::tSimRegisterWindow& window = rigModel(loaded.rig).window();
    const tGUID& guid = loaded.driver.identifier();

    tStatus2 connected;
    size_t from = window.log().size();
    tPoolOfRoutingPools::connect(guid, _source.c_str(), _destination.c_str(), connected);
    std::printf("connect %s -> %s: %s\n", _source.c_str(), _destination.c_str(), statusText(connected).c_str());
    showWrites(names, window, from, "connect");
    if (connected.isFatal()) return tOutcome::failed(connected, "routing " + _source + " to " + _destination);

    tStatus2 disconnected;
    from = window.log().size();
    tPoolOfRoutingPools::disconnect(guid, _source.c_str(), _destination.c_str(), disconnected);
    std::printf("disconnect %s -> %s: %s\n", _source.c_str(), _destination.c_str(),
                statusText(disconnected).c_str());
    showWrites(names, window, from, "disconnect");
    if (disconnected.isFatal()) return tOutcome::failed(disconnected, "disconnecting " + _source + " from " + _destination);
    return tOutcome::done();
  }

  static void showWrites(const tRegisterNames& names, const nSim::tSimRegisterWindow& window, size_t from,
                         const char* label) {
    const std::vector<nSim::tSimRegisterWindow::tAccess> log = window.log();
    size_t writes = 0;
    for (size_t a = from; a < log.size(); ++a) writes += log[a].write ? 1 : 0;
    std::printf("  register writes (%zu):\n", writes);
    for (size_t a = from; a < log.size(); ++a) {
      if (log[a].write) std::printf("    %s\n", names.decode(label, log[a]).c_str());
    }
  }

  std::string _source;
  std::string _destination;
};

tRouteCommand gRouteCommand;
tCommandRegistration gRegistration(gRouteCommand);

}  // namespace
}  // namespace nVqtess
