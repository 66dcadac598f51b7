// The world of the bridge-board driver tests (testkit/quartzDriverWorld.h).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "src/qtm3/bridge/busTestSupport.h"
#include "testkit/quartzDriverWorld.h"
#include "testkit/routingClasses.h"
#include "testkit/sweep.h"

namespace nBridgeDriverTest {

using nVQQTM3R100::tQTM3ResourceKind;
using nVQQTM3R100::tQTM3Resources;
using nVQTESSL100::tBridgeBoardDriver;

// A fresh registrar log; every runtime resource and registrar given back
// by the end of the test.
class tBridgeDriverTest : public testing::Test {
 protected:
  void SetUp() override {
    registrarLog() = {};
    _live = runtimeLive();
  }
  void TearDown() override {
    EXPECT_EQ(runtimeLive(), _live) << "runtime resources left alive";
    EXPECT_EQ(registrarLog().live, 0) << "registrar objects left alive";
  }

 private:
  uint32_t _live = 0;
};

// "name index kind", one line per parked part, in population order.
inline std::vector<std::string> population(const tBridgeBoardDriver& driver) {
  std::vector<std::string> lines;
  for (uint32_t i = 0; i < driver.partCount(); ++i) {
    const tBridgeBoardDriver::tPart& p = driver.part(i);
    if (p.name == nullptr || p.leaf == nullptr) continue;
    lines.push_back(std::string(p.name) + " " + std::to_string(p.index) + " " + p.kind);
  }
  return lines;
}

// --- Golden population lists ------------------------------------------------------

// What a board has, as the population table tells the additions apart.
struct tFacts {
  uint32_t aoChannels = 2;  // 0: no AO
  bool temperatureSensor = true;  // the calibration storage's
  bool eeprom = true;
  bool hardwareTiming = false;
  bool analogTrigger = true;
};

// The population table, row by row, for a Quartz board with an analog
// trigger, a temperature sensor, correlated DIO, four counters and the two
// port records (port 0 and the PFI port).
inline std::vector<std::string> golden(const tFacts& f) {
  std::vector<std::string> g = {
      "DMAMappedIO 0 window",
      "AIScanningFrontEnd 0 exclusive",
      "AITimingController 0 exclusive",
      "KernelTransfer 0 kernel transfer",
      "InputHWTSPControllerPrimitive 0 exclusive",
      "SubsystemWithStreamCircuitMappedIO 0 window",
  };
  if (f.temperatureSensor) g.insert(g.begin() + 1, "TemperatureSensor 0 exclusive");
  if (f.analogTrigger) g.insert(g.begin(), "AnalogTrigger 0 exclusive");
  if (f.aoChannels != 0) {
    for (uint32_t c = 0; c < f.aoChannels; ++c) g.push_back("AO_DAC " + std::to_string(c) + " exclusive");
    for (const char* line : {"AOTiming 0 exclusive", "KernelTransfer 6 kernel transfer",
                             "OutputHWTSPControllerPrimitive 0 exclusive", "AOMappedIO 0 window",
                             "SubsystemWithStreamCircuitMappedIO 6 window"})
      g.push_back(line);
  }
  for (uint32_t i = 0; i < 4; ++i) {
    g.push_back("CounterResource " + std::to_string(i) + " counter");
    g.push_back("KernelTransfer " + std::to_string(i + 1) + " kernel transfer");
    g.push_back("SubsystemWithStreamCircuitMappedIO " + std::to_string(i + 1) + " window");
  }
  for (const char* line :
       {"FREQOUTResource 0 FREQ OUT", "PLLResource 0 unrestricted", "DigitalInputFilterLineResource 0 filter line",
        "TriggerFilterLineResource 0 filter line", "ImmedDigWriteRedirector 0 unrestricted",
        "ChangeDetectionPrim 0 exclusive", "QTM3ImmedDigPrim 0 counted masked", "ImmedDigPrim 0 shared port",
        "ImmedDigPrim 1 shared port", "ImmedDigLatchedPrim 0 shared port", "ImmedDigLatchedPrim 1 shared port"})
    g.push_back(line);
  if (f.hardwareTiming) {
    for (const char* line : {"HWTimingController 2 exclusive", "SWTimingController 2 exclusive", "ImmedDigPrim 2 port",
                             "XQSGCommRoutingPrim 2 exclusive"})
      g.push_back(line);
  }
  for (const char* line :
       {"WatchdogInterruptHandler 0 counted exclusive", "WatchdogPrim 0 counted exclusive", "CDITiming 0 exclusive",
        "KernelTransfer 5 kernel transfer", "InputHWTSPControllerPrimitive 1 exclusive", "CDOTiming 0 exclusive",
        "KernelTransfer 7 kernel transfer", "OutputHWTSPControllerPrimitive 1 exclusive",
        "SubsystemWithStreamCircuitMappedIO 5 window", "DOMappedIO 0 window",
        "SubsystemWithStreamCircuitMappedIO 7 window"})
    g.push_back(line);
  if (f.eeprom) {
    g.push_back("tEEPROM 0 EEPROM");
    g.push_back("CalibrationPWM 0 exclusive");
  }
  return g;
}

inline uint32_t countOf(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<uint32_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// What every golden list must show: each DMA stream once (AO's only with
// AO), both single-point kinds at 0 (AO's only with AO) and at 1.
inline void expectInvariants(const std::vector<std::string>& lines, bool ao) {
  for (uint32_t stream = 0; stream < 8; ++stream) {
    const uint32_t expected = stream == 6 && !ao ? 0 : 1;
    EXPECT_EQ(countOf(lines, "KernelTransfer " + std::to_string(stream) + " "), expected) << "stream " << stream;
  }
  EXPECT_EQ(countOf(lines, "InputHWTSPControllerPrimitive 0 "), 1u);
  EXPECT_EQ(countOf(lines, "OutputHWTSPControllerPrimitive 0 "), ao ? 1u : 0u);
  EXPECT_EQ(countOf(lines, "InputHWTSPControllerPrimitive 1 "), 1u);
  EXPECT_EQ(countOf(lines, "OutputHWTSPControllerPrimitive 1 "), 1u);
}

// A real product, what it parks and the terminal its bus declares
// non-routable.
struct tProductCase {
  const char* model;
  tFacts facts;  // as a Quartz board with the same capabilities parks
  const char* nonRoutable;
};

// Each product over its own record, with the module's registrars and
// topographies: its golden list, parked, and its routing registered.
template <class tDriver, size_t N>
void expectEachProductParks(const tProductCase (&cases)[N]) {
  for (const tProductCase& c : cases) {
    SCOPED_TRACE(c.model);
    const tProductCapsRecord* real = realRecord(c.model);
    ASSERT_NE(real, nullptr);
    // The registrars and topographies as the module's load registers them.
    const nTestKit::tRoutingClasses routingClasses;
    tWorld world(*real);
    tStatus2 status;
    auto driver = makeDriver<tDriver>(world, nullptr, status);
    ASSERT_EQ(load(*driver), 0);
    const std::vector<std::string> lines = population(*driver);
    const std::vector<std::string> expected = golden(c.facts);
    EXPECT_EQ(lines, expected) << [&] {
      std::string tail;  // where the lists part
      size_t i = 0;
      while (i < lines.size() && i < expected.size() && lines[i] == expected[i]) ++i;
      for (size_t k = i; k < lines.size(); ++k) tail += "\n  parked:   " + lines[k];
      for (size_t k = i; k < expected.size(); ++k) tail += "\n  expected: " + expected[k];
      return tail;
    }();
    expectInvariants(lines, c.facts.aoChannels != 0);
    EXPECT_EQ(world.pool.entryCount(), lines.size());
    EXPECT_TRUE(world.routing.isNonRoutable(kGuid, c.nonRoutable));
    EXPECT_NE(world.routing.deviceNode(kGuid), nullptr);
  }
}

// Load, a reservation by name, stop, recreate, restart without and with
// reboot and unload: every runtime window destroyed once per build.
template <class tDriver>
void expectLifeCycle(const char* model) {
  tBoardUnderTest<tDriver> board(model);
  auto& [product, world, status, driver] = board;
  const uint32_t windowsBefore = tQTM3Resources::destroyed(tQTM3ResourceKind::mappedIO);
  ASSERT_EQ(load(*driver), 0);
  const uint32_t parked = world.pool.entryCount();
  EXPECT_GT(parked, 0u);
  const uint32_t windows = tQTM3Resources::live(tQTM3ResourceKind::mappedIO);

  // A task reserves by name and gives back.
  class tOwner final : public iRuntimeFacade {
   public:
    tObject* getService(tClassToken, tStatus2&) override { return nullptr; }
  } owner;
  tGeneralIdentifier timing(kGuid, "AITimingController", 0);
  EXPECT_NE(world.pool.reserveResource(timing, &owner, status), nullptr);
  world.pool.releaseResource(timing, &owner, status);
  EXPECT_EQ(status.getCode(), 0);

  EXPECT_EQ(command(*driver, 2), 0);  // stop
  EXPECT_EQ(world.pool.entryCount(), 0u);
  EXPECT_EQ(tQTM3Resources::liveTotal(), 0u);
  EXPECT_EQ(tQTM3Resources::destroyed(tQTM3ResourceKind::mappedIO) - windowsBefore, windows);
  EXPECT_FALSE(driver->isCreated());

  EXPECT_EQ(command(*driver, 3), 0);  // recreate
  EXPECT_EQ(world.pool.entryCount(), parked);
  EXPECT_EQ(command(*driver, 1), 0);  // restart
  EXPECT_EQ(world.pool.entryCount(), parked);
  {
    // The bridge's restart, its waits under the virtual clock.
    nBusTest::tFastVirtualClock clock;
    EXPECT_EQ(command(*driver, 60), 0);  // restart with reboot
  }
  EXPECT_TRUE(world.model.restarted());
  EXPECT_EQ(world.pool.entryCount(), parked);
  EXPECT_TRUE(driver->isCreated());
  EXPECT_EQ(registrarLog().live, 1);
  EXPECT_EQ(registrarLog().calls, (std::vector<std::string>{"register", "unregister", "register", "unregister",
                                                            "register", "unregister", "register"}));

  driver.reset();  // unload
  EXPECT_EQ(world.pool.entryCount(), 0u);
  EXPECT_EQ(tQTM3Resources::destroyed(tQTM3ResourceKind::mappedIO) - windowsBefore, 4 * windows);
}

// Every allocation of initialize, the load, the stop and the unload of a
// driver of the family fails once in turn: each run loads or records its
// failure, and every runtime resource, registrar and pool entry comes back
// to `live`. The number of runs.
template <class tDriver>
uint64_t sweepLoadStopAndUnload(tWorld& world, const tProductCapsRecord& record, uint32_t live) {
  {
    // What the first load sets up once for the process (caches) is not the
    // driver's to give back.
    tStatus2 status;
    auto warm = makeDriver<tDriver>(world, &record, status);
    const int32_t warmed = load(*warm);
    EXPECT_EQ(warmed, 0);
    if (warmed != 0) return 0;
  }
  return nTestSupport::sweepAllocationFailures(
      [&](const nTestSupport::tSweepRun&) {
        auto* driver = new tDriver();
        if (driver == nullptr) return;
        tStatus2 status;
        driver->initialize(kGuid, kNode, status);
        driver->useProductRecord(&record);
        driver->setPlatformDevice(&world.model.device());
        if (!failed(status)) {
          const int32_t code = load(*driver);
          // The command's own in block may find no memory: refused, nothing built.
          if (code == kErrNotAllowed && !driver->isBuilt()) {
          } else if (code != 0) {
            EXPECT_TRUE(driver->loadFailurePool() != nullptr || code == kErrOutOfMemory) << code;
          } else {
            EXPECT_TRUE(driver->isCreated());
          }
          command(*driver, 2);
          EXPECT_FALSE(driver->isBuilt());
          EXPECT_EQ(world.pool.entryCount(), 0u);
        }
        delete driver;
        EXPECT_EQ(world.pool.entryCount(), 0u);
        EXPECT_EQ(runtimeLive(), live);
        EXPECT_EQ(registrarLog().live, 0);
      },
      {});
}

struct tExpectedCode {
  uint32_t code;
  int32_t status;
};

// Every driver command code on a freshly loaded board (a new one from
// `makeBoard` each time, with `driver` and `world`), with the in block's
// first word 1: each answers as `served` says, every other code is
// unsupported, and the board still unloads with nothing left.
template <class tMake>
void expectEveryCode(tMake makeBoard, std::span<const tExpectedCode> served) {
  registrarLog() = {};
  const uint32_t live = runtimeLive();
  for (uint32_t code = 1; code <= nVQTESSL100::tTesselDriver::kLastCommand; ++code) {
    SCOPED_TRACE("code " + std::to_string(code));
    auto board = makeBoard();
    ASSERT_EQ(load(*board->driver), 0);
    int32_t expected = kErrUnsupported;
    for (const tExpectedCode& e : served)
      if (e.code == code) expected = e.status;
    EXPECT_EQ(command(*board->driver, code, 1), expected);
    board->driver.reset();
    EXPECT_EQ(board->world.pool.entryCount(), 0u);
    EXPECT_EQ(runtimeLive(), live);
    EXPECT_EQ(registrarLog().live, 0);
  }
}

// The codes a loaded bridge board serves and what they answer with the in
// block's first word 1; every other code of 1 to 75 is unsupported.
inline constexpr tExpectedCode kServedCommands[] = {
    {1, 0},  {2, 0},  {3, 0},  {5, 0},  {6, 0},  {8, kErrNotAllowed}, {11, 0}, {12, 0}, {13, 0},
    {16, 0}, {19, 0}, {60, 0}, {61, 0}, {62, 0}, {63, 0}, {64, kErrNotAllowed}, {65, kErrNotAllowed},
    {66, kErrNotAllowed}, {67, 0}, {74, 0}, {75, 0},
};

// Every driver command code on a freshly loaded board of the model, with
// the in block's first word 1: what each answers, and the board still
// unloads with nothing left.
template <class tDriver>
void expectEveryCommandCode(const char* model) {
  nBusTest::tFastVirtualClock clock;  // the reboot's waits
  expectEveryCode([&] { return std::make_unique<tBoardUnderTest<tDriver>>(model); }, kServedCommands);
}

// The sweep over a fresh world of the model.
template <class tDriver>
void sweepLoadStopAndUnload(const char* model) {
  tProduct product(model, {});
  tWorld world(product.record);
  registrarLog() = {};
  EXPECT_GT(sweepLoadStopAndUnload<tDriver>(world, product.record, runtimeLive()), 100u);
}

}  // namespace nBridgeDriverTest
