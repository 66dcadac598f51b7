// Fixtures of the board-bus tests: the one helper that builds and attaches
// a map, the board buses over the bridge model (with the board logic on
// port 1, the readiness handshake and the Beryl board block as a family
// needs them) or in the module's simulated mode, product records with an
// analog trigger, and the places of the registers the tests watch.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "berylBoardModel.h"
#include "boardLogicModel.h"
#include "boardReadinessModel.h"
#include "caps/tProductCapsRecord.h"
#include "harness/clock.h"
#include "primitives/beryl/tLintelBerylQTM3Bus.h"
#include "primitives/jasper/tLintelJasperQTM3Bus.h"
#include "primitives/quartz/tLintelQuartzQTM3Bus.h"
#include "src/qtm3/bridge/busTestSupport.h"

namespace nBoardBusTest {

using namespace nBusTest;
using nRegmapTest::tRecordingBus;
using nRegmapTest::tSimulatedBus;
using nSim::tBerylBoardModel;
using nSim::tBoardLogicModel;
using nSim::tBoardReadinessModel;

// Every test builds and attaches its maps here and nowhere else: the map,
// attached to its bus (or bus holder) at `base`, then initialised.
template <class tMap, class tBusLike>
std::unique_ptr<tMap> buildMap(tBusLike& bus, tStatus2* status, uint32_t base = 0) {
  std::unique_ptr<tMap> map(new tMap());
  map->attach(bus, base, status);
  map->init(status);
  return map;
}

inline const tGUID kGuid{{0x11, 0x22, 0x33, 0x44}};

// Where the tests look in the bridge model's window.
inline constexpr uint32_t kQTM3 = 0x20000;
inline constexpr uint32_t kSourceRegister1 = kQTM3 + 0x26;  // board services, source adaptor 1
inline constexpr uint32_t kSourceRegister0 = kQTM3 + 0x24;  // board services, source adaptor 0
inline constexpr uint32_t kBrdServicesReadBack = kQTM3 + 0x60;
inline constexpr uint32_t kTriggerA0 = kQTM3 + 0xA0;
inline constexpr uint32_t kTriggersReadBack = kQTM3 + 0xDC;
inline constexpr uint32_t kPort1Registers = 0x590;
inline constexpr uint32_t kPort1WindowRegister = 0xC4;
inline constexpr uint32_t kPort1DeviceOffset = 0xE4;

// A bridge model with the window a family needs (Beryl: the board block
// behind the QTM3 region) and the board logic on port 1.
struct tBoardModel {
  explicit tBoardModel(bool beryl = false, const tBoardLogicModel::tOptions& logicOptions = {})
      : model(options(beryl)), logic(logicOptions) {
    model.attachPortDevice(1, &logic);
  }
  static tModel::tOptions options(bool beryl) {
    tModel::tOptions o;
    if (beryl) o.windowSize = 0x60000;
    // Boards that live at once need places of their own in physical memory.
    static uint32_t next = 0;
    o.physicalAddress += uint64_t{next++ % 16} * 0x100000;
    return o;
  }
  tModel model;
  tBoardLogicModel logic;
};

inline tDescriptors quartzDescriptors() { return oneInstance(); }
inline tDescriptors berylDescriptors() { return oneInstance(kQTM3InstanceDescriptorBeryl); }

// A product record of a family with an analog trigger; the AI front end
// may say how many channels the board has.
struct tTriggerProduct {
  explicit tTriggerProduct(uint32_t aiChannels = 0, uint32_t settlingMicroseconds = 250000,
                           uint32_t busKind = kBusKindPXIe) {
    frontEnd.words[7] = aiChannels;
    trigger.settlingMicroseconds = settlingMicroseconds;
    bus.kind = busKind;
    link();
  }
  // A copy points at its own tables.
  tTriggerProduct(const tTriggerProduct& other)
      : frontEnd(other.frontEnd), trigger(other.trigger), bus(other.bus) {
    link();
  }
  tTriggerProduct& operator=(const tTriggerProduct&) = delete;

  void link() {
    subsystem.frontEnd = &frontEnd;
    ai.subsystem = &subsystem;
    ai.analogTrigger = &trigger;
    record.aiCaps = &ai;
    record.bus = &bus;
  }
  tAIFrontEndCaps frontEnd{};
  tAISubsystemCaps subsystem{};
  tAnalogTriggerCaps trigger{};
  tAICaps ai{};
  tBusDescriptor bus{};
  tProductCapsRecord record{};
};

// Moves the virtual clock on by a step on every read of it, so that a poll
// that reads nothing but a timebase still reaches its limit; the yield step
// is made coarse as well.
class tSteppingVirtualClock {
 public:
  explicit tSteppingVirtualClock(uint64_t readNanoseconds, uint64_t yieldNanoseconds = 10'000'000) {
    nPlatformHarness::tClock::setVirtual(true);
    nPlatformHarness::tClock::setYieldStep(yieldNanoseconds);
    nPlatformHarness::tClock::setReadStep(readNanoseconds);
  }
  ~tSteppingVirtualClock() { nPlatformHarness::tClock::setVirtual(false); }
  tSteppingVirtualClock(const tSteppingVirtualClock&) = delete;
  tSteppingVirtualClock& operator=(const tSteppingVirtualClock&) = delete;

  // The clock without moving it.
  static uint64_t now() {
    const uint64_t step = nPlatformHarness::tClock::readStep();
    nPlatformHarness::tClock::setReadStep(0);
    const uint64_t t = nPlatformHarness::tClock::nowNanoseconds();
    nPlatformHarness::tClock::setReadStep(step);
    return t;
  }
};

// The accesses of a log that fall in [begin, end).
inline tLog accessesIn(const tLog& log, uint32_t begin, uint32_t end) {
  tLog out;
  for (const tAccess& a : log)
    if (a.offset >= begin && a.offset < end) out.push_back(a);
  return out;
}

inline size_t readsIn(const tLog& log, uint32_t offset) {
  size_t n = 0;
  for (const tAccess& a : log)
    if (!a.write && a.offset == offset) ++n;
  return n;
}

}  // namespace nBoardBusTest
