// Fixtures of the board-map tests: the one helper that builds and attaches a
// map, and a configuration-port window to hold a map's bus.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "qtm3/engine/registerMap.h"
#include "src/qtm3/engine/regmapTestSupport.h"

namespace nBoardMapTest {

using namespace nRegmapTest;

// Every test builds its maps here and nowhere else: the map, attached to its
// bus (or bus holder) at `base`, then initialised, as a board device does.
template <class tMap, class tBusLike>
std::unique_ptr<tMap> buildMap(tBusLike& bus, tStatus2* status, uint32_t base = 0) {
  std::unique_ptr<tMap> map(new tMap());
  map->attach(bus, base, status);
  map->init(status);
  return map;
}

// The configuration-port register window as the Quartz and Jasper maps see
// it: a register bus (or none yet) and the simulated-device flag.
class tPortWindow final : public iRegisterBusHolder {
 public:
  iRegisterBus* bus = nullptr;
  bool simulated = false;
  iRegisterBus* holderBus() override { return bus; }
  bool holderIsSimulated() override { return simulated; }
};

// A port window over a simulated register window of 256 bytes, with hardware
// behind it.
struct tSimulatedPort {
  tSimulatedBus sim{0x100};
  tPortWindow window;
  tSimulatedPort() { window.bus = &sim.bus; }
  tLog take() { return sim.take(); }
};

}  // namespace nBoardMapTest
