// The Quartz driver over a modelled board: what a load builds and parks
// (a golden list per product and variant), the values it hands the QTM3
// runtime, the routing set-up, the failures of hardware creation and
// shutdown, the settling of the static outputs, the self-test, and the life
// cycle with every runtime resource destroyed exactly once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "drivers/bridgeFamilyParts.h"
#include "primitives/quartz/tLintelQuartzDevice.h"
#include "qtm3/bridge/tLintelInterruptProxy.h"
#include "regmaps/qtm3/tDO.h"
#include "regmaps/qtm3/tTriggers.h"
#include "src/drivers/bridgeDriverTestSupport.h"
#include "src/qtm3/bridge/busTestSupport.h"
#include "staticdigital/staticDigital.h"
#include "testkit/routingClasses.h"
#include "testkit/sweep.h"

namespace nBridgeDriverTest {
namespace {

using nVQQTM3R100::iKernelTransferResource;
using nVQQTM3R100::iMappedIOResource;
using nVQQTM3R100::tQTM3Resources;
using nVQQTM3R100::tQTM3ResourceKind;
using nVQTESSL100::bringUpFamilyDevice;
using nVQTESSL100::kQuartzFamily;
using nVQTESSL100::tBridgeBoardDriver;
using nVQTESSL100::tBridgeFamilyDescription;
using nVQTESSL100::tLintelQuartzDriver;

class tQuartzDriver : public tBridgeDriverTest {};

struct tVariantCase {
  const char* name;
  tVariant variant;
  tFacts facts;
};
const tVariantCase kVariants[] = {
    {"everything", {}, {}},
    {"without AO", {.ao = false}, {.aoChannels = 0}},
    // AO reads its initial codes from the EEPROM: a board without one has
    // no AO either.
    {"without EEPROM", {.ao = false, .eeprom = false}, {.aoChannels = 0, .temperatureSensor = false, .eeprom = false}},
    {"with hardware timing", {.hardwareTiming = true}, {.hardwareTiming = true}},
};

TEST_F(tQuartzDriver, VariantsParkThePopulationTable) {
  for (const tVariantCase& c : kVariants) {
    SCOPED_TRACE(c.name);
    tBoardUnderTest<> board("PXIe-K134", c.variant);
    auto& [product, world, status, driver] = board;
    ASSERT_EQ(load(*driver), 0);
    const std::vector<std::string> lines = population(*driver);
    EXPECT_EQ(lines, golden(c.facts));
    expectInvariants(lines, c.facts.aoChannels != 0);
    EXPECT_EQ(world.pool.entryCount(), lines.size());
    if (c.facts.hardwareTiming) {
      for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(countOf(lines, "ImmedDigPrim " + std::to_string(k) + " "), 1u);
    }
    // The terminal sets follow the product: no AO, no "AO".
    const auto& sets = registrarLog().terminalSets;
    EXPECT_EQ(std::find(sets.begin(), sets.end(), std::string("AO")) != sets.end(), c.facts.aoChannels != 0);
    EXPECT_TRUE(world.routing.isNonRoutable(kGuid, "CIBL7"));
  }
}

// Each Quartz product of the capability list, over its own record.
const tProductCase kProducts[] = {
    {"PCIe-K141", {.aoChannels = 2}, "InternalTriggerA7"}, {"PCIe-K143", {.aoChannels = 2}, "InternalTriggerA7"},
    {"PXIe-K115", {.aoChannels = 4}, "CIBL7"},             {"PXIe-K124", {.aoChannels = 2}, "CIBL7"},
    {"PXIe-K125", {.aoChannels = 4}, "CIBL7"},             {"PXIe-K134", {.aoChannels = 2}, "CIBL7"},
    {"PXIe-K135", {.aoChannels = 4}, "CIBL7"},             {"PXIe-K143", {.aoChannels = 2}, "CIBL7"},
    {"PXIe-K144", {.aoChannels = 4}, "CIBL7"},
};

TEST_F(tQuartzDriver, EachProductParksItsGoldenList) { expectEachProductParks<tLintelQuartzDriver>(kProducts); }

// The PCI Express boards declare the other terminal.
TEST_F(tQuartzDriver, PCIExpressBoardDeclaresItsTriggerLine) {
  tBoardUnderTest<> board("PCIe-K141");
  auto& [product, world, status, driver] = board;
  ASSERT_EQ(load(*driver), 0);
  EXPECT_TRUE(world.routing.isNonRoutable(kGuid, "InternalTriggerA7"));
  EXPECT_FALSE(world.routing.isNonRoutable(kGuid, "CIBL7"));
}

// --- What the runtime is handed -----------------------------------------------------------

struct tWindowCase {
  const char* name;
  uint32_t index;
  uint32_t offset;  // from the board window
  uint32_t a, b, c, d, e, flag;
};
const tWindowCase kWindows[] = {
    {"DMAMappedIO", 0, 0x4000, 0x1000, 0, 0, 0x1000, 0, 0},
    {"SubsystemWithStreamCircuitMappedIO", 0, 0x25000, 0x1000, 1, 0xC00, 0x90, 4, 1},
    {"SubsystemWithStreamCircuitMappedIO", 1, 0x27000, 0x1000, 1, 0xC00, 0x40, 0xC, 1},
    {"SubsystemWithStreamCircuitMappedIO", 2, 0x29000, 0x1000, 1, 0xC00, 0x40, 0xC, 1},
    {"SubsystemWithStreamCircuitMappedIO", 3, 0x2B000, 0x1000, 1, 0xC00, 0x40, 0xC, 1},
    {"SubsystemWithStreamCircuitMappedIO", 4, 0x2D000, 0x1000, 1, 0xC00, 0x40, 0xC, 1},
    {"SubsystemWithStreamCircuitMappedIO", 5, 0x2F000, 0x1000, 1, 0xC00, 0x80, 4, 0},
    {"SubsystemWithStreamCircuitMappedIO", 6, 0x31000, 0x1000, 1, 0xC70, 0x40, 0, 1},
    {"SubsystemWithStreamCircuitMappedIO", 7, 0x33000, 0x1000, 1, 0xC34, 0x80, 0, 1},
    {"AOMappedIO", 0, 0x34000, 0x1000, 0, 0x400, 0x70, 0x58, 0},
    {"DOMappedIO", 0, 0x35000, 0x1000, 0, 0x4AC, 0x32, 0, 1},
};

// stream, first byte, second word source, flags, kind.
struct tStreamCase {
  uint32_t stream;
  bool secondIsEndpoint;  // the input paths repeat the endpoint word
  uint32_t firstFlag, secondFlag;
  uint16_t kind;
  bool notifier;
};
const tStreamCase kStreams[] = {
    {0, true, 1, 0xFFFFFFFF, 0, true},  {1, false, 1, 0xFFFFFFFF, 2, false}, {2, false, 1, 0xFFFFFFFF, 2, false},
    {3, false, 1, 0xFFFFFFFF, 2, false}, {4, false, 1, 0xFFFFFFFF, 2, false}, {5, true, 1, 0xFFFFFFFF, 0, true},
    {6, false, 0, 0, 4, true},           {7, false, 0, 0, 4, false},
};

TEST_F(tQuartzDriver, HandsTheRuntimeTheBoardsValues) {
  tBoardUnderTest<> board("PXIe-K134");
  auto& [product, world, status, driver] = board;
  ASSERT_EQ(load(*driver), 0);
  for (const tWindowCase& w : kWindows) {
    SCOPED_TRACE(std::string(w.name) + " " + std::to_string(w.index));
    const tBridgeBoardDriver::tPart* part = driver->findPart(w.name, w.index);
    ASSERT_NE(part, nullptr);
    const auto* window = objectCast<iMappedIOResource>(static_cast<tObject*>(part->leaf));
    ASSERT_NE(window, nullptr);
    const nVQQTM3R100::tMappedIOParameters& p = window->parameters();
    EXPECT_EQ(p.address - driver->windowBase(), w.offset);
    EXPECT_EQ((std::vector<uint32_t>{p.a, p.b, p.c, p.d, p.e, p.flag}),
              (std::vector<uint32_t>{w.a, w.b, w.c, w.d, w.e, w.flag}));
  }
  const uint16_t endpoint = driver->device()->transferSizeB();
  for (const tStreamCase& s : kStreams) {
    SCOPED_TRACE("stream " + std::to_string(s.stream));
    const tBridgeBoardDriver::tPart* part = driver->findPart("KernelTransfer", s.stream);
    ASSERT_NE(part, nullptr);
    const auto* transfer = objectCast<iKernelTransferResource>(static_cast<tObject*>(part->leaf));
    ASSERT_NE(transfer, nullptr);
    const nVQQTM3R100::tStreamDescription& d = transfer->description();
    EXPECT_EQ(d.stream, s.stream);
    EXPECT_EQ(d.streamWide, s.stream);
    EXPECT_EQ(d.zero0 | d.zero1, 0u);
    EXPECT_EQ(d.endpointWord, endpoint);
    if (s.secondIsEndpoint) {
      EXPECT_EQ(d.secondWord, endpoint);
    }
    EXPECT_EQ(d.firstFlag, s.firstFlag);
    EXPECT_EQ(d.secondFlag, s.secondFlag);
    EXPECT_EQ(d.kind, s.kind);
    EXPECT_EQ(transfer->parameters().reservationCount, &driver->reservationCount());
    EXPECT_EQ(transfer->parameters().notifier != nullptr, s.notifier);
  }
  // The masked strategies of port 0, the PFI port and the two latched ports.
  std::vector<std::vector<uint32_t>> strategies;
  for (uint32_t i = 0; i < driver->partCount(); ++i) {
    const tBridgeBoardDriver::tPart& p = driver->part(i);
    if (std::string(p.kind) != "strategy") continue;
    const auto* s = static_cast<const nVQKAZ000::tStaticDigitalMaskedReservationStrategy*>(p.object);
    EXPECT_EQ(s->device(), kGuid);
    strategies.emplace_back(s->values(), s->values() + 5);
  }
  EXPECT_EQ(strategies, (std::vector<std::vector<uint32_t>>{
                            {0, 32, 1, 0, 0}, {1, 8, 2, 1, 0}, {0, 0, 0, 1, 1}, {1, 1, 0, 1, 1}}));
}

// --- Routing ---------------------------------------------------------------------------------------

TEST_F(tQuartzDriver, RegistersRoutingOnceAndUnregistersAtStop) {
  tBoardUnderTest<> board("PXIe-K134");
  auto& [product, world, status, driver] = board;
  ASSERT_EQ(load(*driver), 0);
  EXPECT_EQ(registrarLog().calls, (std::vector<std::string>{"register"}));
  EXPECT_EQ(registrarLog().counters, 4u);
  EXPECT_TRUE(registrarLog().routablesComplete);
  EXPECT_EQ(registrarLog().live, 1);
  EXPECT_EQ(command(*driver, 2), 0);
  EXPECT_EQ(registrarLog().calls, (std::vector<std::string>{"register", "unregister"}));
  EXPECT_EQ(registrarLog().live, 0);
  // A second release finds no registrar and removes nothing further.
  driver->releaseResources(nullptr);
  EXPECT_EQ(registrarLog().calls.size(), 2u);
}

TEST_F(tQuartzDriver, NameOfAClassThatIsNoRegistrarFailsTheLoad) {
  tBoardUnderTest<> board("PXIe-K134", {.registrar = kNotARegistrarName});
  auto& [product, world, status, driver] = board;
  EXPECT_EQ(load(*driver), kErrWrongClass);
  EXPECT_EQ(driver->registrar(), nullptr);
  EXPECT_TRUE(registrarLog().calls.empty());
  EXPECT_EQ(registrarLog().live, 0);
  // The board offers nothing but its load-failure record.
  EXPECT_EQ(world.pool.entryCount(), 1u);
  EXPECT_FALSE(world.routing.isNonRoutable(kGuid, "CIBL7"));
}

// --- Failures of hardware creation and shutdown ------------------------------------------------

// The Quartz device with two test hooks: a descriptor that names no
// counters, and a proxy that leaves the device (into the test's keeping).
struct tHooks {
  bool noCounters = false;
  tModulePtr<tLintelInterruptProxy> proxy;
};
tHooks* gHooks = nullptr;

class tHookedQuartzDevice : public tLintelQuartzDevice {
 public:
  tHookedQuartzDevice(uint32_t node, const tGUID& guid, tTesselDeviceContext* context, tStatus2& status)
      : tLintelQuartzDevice(node, guid, context, status) {}
  void dropProxy() { gHooks->proxy = std::move(_proxy); }

 protected:
  void initializeHardware(tStatus2& status) override {
    tLintelQuartzDevice::initializeHardware(status);
    if (failed(status) || !gHooks->noCounters) return;
    _noCounters = kQTM3InstanceDescriptor;
    _noCounters.blocks[static_cast<uint32_t>(tQTM3Block::counters)].count = 0;
    _descriptors[0] = &_noCounters;
  }

 private:
  tQTM3InstanceDescriptor _noCounters{};
};

const tBridgeFamilyDescription kHookedFamily = [] {
  tBridgeFamilyDescription family = kQuartzFamily;
  family.bringUpDevice = &bringUpFamilyDevice<tHookedQuartzDevice>;
  return family;
}();

class tHookedDriver final : public tBridgeBoardDriver {
 public:
  tHookedDriver() : tBridgeBoardDriver(kHookedFamily) {}
};

TEST_F(tQuartzDriver, DeviceThatFailsBringUpLeavesNothingBuilt) {
  // AO reads its initial codes from the calibration storage: without one
  // the bring-up fails.
  tBoardUnderTest<> board("PXIe-K134", {.calibration = false});
  auto& [product, world, status, driver] = board;
  EXPECT_EQ(load(*driver), kErrMissingObject);
  EXPECT_FALSE(driver->isCreated());
  EXPECT_EQ(driver->device(), nullptr);
  EXPECT_EQ(driver->partCount(), 0u);
  EXPECT_EQ(tQTM3Resources::live(tQTM3ResourceKind::mappedIO), 0u);
}

// A board with two PFI ports reads its stored power-up states at load;
// without calibration storage there are none to read: the load fails with
// the power-up primitive and its pool built and parked nowhere, and the
// stop takes the pool down before the primitive it points at.
TEST_F(tQuartzDriver, PowerupStatesThatCannotBeReadFailTheLoad) {
  tBoardUnderTest<> board("PXIe-K134", {.ao = false, .calibration = false});
  auto& [product, world, status, driver] = board;
  product.ports.pfiPortCount = 2;
  EXPECT_EQ(load(*driver), kErrMissingObject);
  EXPECT_NE(driver->findPart(nVQKAZ000::kProgPowerupPrimName, 0), nullptr);
  EXPECT_EQ(world.pool.entryCount(), 1u) << "only the load-failure record";
  EXPECT_EQ(command(*driver, 2), 0);
  EXPECT_EQ(driver->partCount(), 0u);
  EXPECT_EQ(world.pool.entryCount(), 0u);
}

TEST_F(tQuartzDriver, DescriptorWithoutCountersFailsTheCounterStage) {
  tHooks hooks;
  hooks.noCounters = true;
  gHooks = &hooks;
  tBoardUnderTest<tHookedDriver> board("PXIe-K134");
  auto& [product, world, status, driver] = board;
  EXPECT_EQ(load(*driver), kErrNoCounters);
  EXPECT_EQ(tQTM3Resources::live(tQTM3ResourceKind::counter), 0u);
  EXPECT_EQ(world.pool.entryCount(), 1u);  // the load-failure record alone
  driver.reset();
  gHooks = nullptr;
}

TEST_F(tQuartzDriver, ShutdownWithoutInterruptProxyStillReleasesEverything) {
  tHooks hooks;
  gHooks = &hooks;
  tBoardUnderTest<tHookedDriver> board("PXIe-K134");
  auto& [product, world, status, driver] = board;
  ASSERT_EQ(load(*driver), 0);
  static_cast<tHookedQuartzDevice*>(driver->device())->dropProxy();
  hooks.proxy->disconnect(status);
  world.model.window().clearLog();
  driver->releaseResources(nullptr);
  tStatus2 shutdown;
  driver->shutdownDevice(&shutdown);
  EXPECT_EQ(shutdown.getCode(), kErrMissingObject);
  EXPECT_EQ(driver->device(), nullptr);
  EXPECT_EQ(driver->partCount(), 0u);
  EXPECT_EQ(tQTM3Resources::liveTotal(), 0u);
  // No settling, no 0x64.
  EXPECT_TRUE(world.model.window().writesAt(kQTM3 + 0x64).empty());
  EXPECT_TRUE(world.model.window().writesAt(kQTM3 + 0x4AC + 0x08).empty());
  driver.reset();
  gHooks = nullptr;
}

// --- Shutdown settles the static outputs ---------------------------------------------------------

TEST_F(tQuartzDriver, ShutdownTurnsOffOutputsWhoseLinesReadLow) {
  tBoardUnderTest<> board("PXIe-K134");
  auto& [product, world, status, driver] = board;
  ASSERT_EQ(load(*driver), 0);
  tLintelQTM3Bus* bus = driver->device()->qtm3Bus();
  bus->getDO(status)->reg08.set(0x0F, &status);
  bus->getTriggers(status)->regA4.set(0x0F, &status);
  ASSERT_EQ(status.getCode(), 0);
  world.model.window().setReadValue(kQTM3 + 0x530, 4, 0x05);  // DI 0x00: the line states
  world.model.window().setReadValue(kQTM3 + 0xE0, 2, 0x05);   // trigger 0xE0: the PFI states
  world.model.window().clearLog();
  EXPECT_EQ(command(*driver, 2), 0);
  EXPECT_EQ(world.model.window().writesAt(kQTM3 + 0x4AC + 0x08), (std::vector<uint64_t>{0x05}));
  EXPECT_EQ(world.model.window().writesAt(kQTM3 + 0xA4), (std::vector<uint64_t>{0x05}));
  EXPECT_EQ(world.model.window().writesAt(kQTM3 + 0x64), (std::vector<uint64_t>{0x1}));
}

// --- Self-test ----------------------------------------------------------------------------------------

TEST_F(tQuartzDriver, SelfTestFindsStuckLines) {
  struct tCase {
    const char* name;
    uint32_t stuckScratchBits;
    bool dropBoardLine;
    int32_t code;
    bool boardRegisterTested;
  };
  const tCase cases[] = {
      {"healthy", 0, false, 0, true},
      {"stuck bit in board services 0x04", 0x10, false, kErrSelfTestRegisterMismatch, false},
      {"stuck line in board register 0x0C", 0, true, kErrHardwareTimeout, true},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tBoardUnderTest<> board("PXIe-K134");
    auto& [product, world, status, driver] = board;
    ASSERT_EQ(load(*driver), 0);
    nSim::tDroppingLinesDevice dropping(world.logic, 0x0C, 0x80);
    if (c.stuckScratchBits != 0) nSim::stuckScratch(world.model.window(), c.stuckScratchBits, 0);
    if (c.dropBoardLine) world.model.attachPortDevice(1, &dropping);
    world.logic.clearLog();
    EXPECT_EQ(command(*driver, 16), c.code);
    EXPECT_EQ(!world.logic.log().empty() || c.dropBoardLine, c.boardRegisterTested);
    if (c.dropBoardLine) world.model.attachPortDevice(1, &world.logic);
  }
}

// --- Life cycle ---------------------------------------------------------------------------------------

TEST_F(tQuartzDriver, LifeCycleDestroysEachResourceOnce) { expectLifeCycle<tLintelQuartzDriver>("PXIe-K134"); }

// A recreate that fails part-way leaves hardware behind on a stopped
// driver; unloading it still tears that down.
TEST_F(tQuartzDriver, UnloadAfterAFailedRecreateTearsDownWhatItLeft) {
  tBoardUnderTest<> board("PXIe-K134");
  auto& [product, world, status, driver] = board;
  ASSERT_EQ(load(*driver), 0);
  ASSERT_EQ(command(*driver, 2), 0);
  // The fourth runtime resource of the rebuild (the AO kernel transfer,
  // after the QTM3 window, the AI kernel transfer and the AI window) is
  // refused.
  tQTM3Resources::refuseNth(4, kErrNotAllowed);
  const uint32_t liveBefore = tQTM3Resources::liveTotal();
  EXPECT_EQ(command(*driver, 3), kErrNotAllowed);
  tQTM3Resources::refuseNth(0, 0);
  EXPECT_TRUE(driver->isStopped());
  EXPECT_NE(driver->device(), nullptr);
  EXPECT_GT(tQTM3Resources::liveTotal(), liveBefore);
  driver.reset();
  EXPECT_EQ(tQTM3Resources::liveTotal(), liveBefore);
}

// The watchdog pool counts its grants in the driver's reservation count.
TEST_F(tQuartzDriver, CountedPoolsMoveTheReservationCount) {
  tBoardUnderTest<> board("PXIe-K134");
  auto& [product, world, status, driver] = board;
  ASSERT_EQ(load(*driver), 0);
  class tOwner final : public iRuntimeFacade {
   public:
    tObject* getService(tClassToken, tStatus2&) override { return nullptr; }
  } owner;
  const uint32_t before = driver->reservationCount();
  tGeneralIdentifier watchdog(kGuid, nVQKAZ000::kWatchdogPrimName, 0);
  EXPECT_NE(world.pool.reserveResource(watchdog, &owner, status), nullptr);
  EXPECT_EQ(driver->reservationCount(), before + 1);
  world.pool.releaseResource(watchdog, &owner, status);
  EXPECT_EQ(driver->reservationCount(), before);
  EXPECT_EQ(status.getCode(), 0);
}

}  // namespace
}  // namespace nBridgeDriverTest

namespace nBridgeDriverTest {
namespace {

// Every allocation of initialize, the load, the stop and the unload fails
// once in turn: each run loads or records its failure, and every runtime
// resource, registrar and allocation comes back.
TEST(tQuartzDriverSweep, InitializeLoadStopAndUnloadEachLoadOrRecordTheirFailure) {
  sweepLoadStopAndUnload<tLintelQuartzDriver>("PXIe-K134");
}

}  // namespace
}  // namespace nBridgeDriverTest

namespace nBridgeDriverTest {
namespace {

// Every driver command code on a freshly loaded Quartz board, with the in
// block's first word 1: what each answers, and the board still unloads
// with nothing left.
TEST(tQuartzDriverCommands, EveryCodeOnALoadedBoard) { expectEveryCommandCode<tLintelQuartzDriver>("PXIe-K134"); }

}  // namespace
}  // namespace nBridgeDriverTest
