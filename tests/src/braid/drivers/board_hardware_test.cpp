// The USB board's hardware over the simulated board, through a minimal
// driver: the population per product kind as golden lists, the terminals
// no route may use, the port and line strategies, a bring-up or a digital
// stage that fails being held (and what is still built), a shutdown handed
// an error and one whose destroy fails still giving everything back, and
// every failed allocation over load, release and shutdown.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "boardHardwareTestSupport.h"
#include "braid/client/braidClasses.h"
#include "drivers/bridgeDriverPools.h"
#include "supervisors/tInputTimingControllerSupervisor.h"
#include "supervisors/tInterchangeableResourcePool.h"
#include "harness/faults.h"
#include "primitives/onyx/tOnyxProgPowerupPrimitive.h"
#include "qtm3runtime/ctrBulkTransferManager.h"
#include "testkit/sweep.h"

namespace {

using namespace nBraidHardwareTest;
using nVQQTM3R100::tQTM3Resources;

class BraidBoardHardware : public tBraidBoardTest {};

// What a board has, as the population table tells the additions apart.
struct tFacts {
  bool student = false;
  bool analogTrigger = false;
  bool sensor = true;  // the calibration storage's temperature sensor
  bool pll = true;
  uint32_t aoChannels = 2;
  uint32_t counters = 4;
  bool filterLines = true;
  bool cdio = false;
  bool changeDetection = true;
  bool commRouting = false;
  bool eeprom = true;
};

// The population table, row by row, for a board of those facts.
std::vector<std::string> golden(const tFacts& f) {
  std::vector<std::string> g;
  auto add = [&](const std::string& line) { g.push_back(line); };
  if (f.analogTrigger) add("AnalogTrigger 0 counted exclusive");
  if (f.sensor) add("TemperatureSensor 0 counted exclusive");
  if (f.pll) add("PLLResource 0 unrestricted");
  for (const char* line : {"AIScanningFrontEnd 0 counted exclusive", "AITimingController 0 counted exclusive",
                           "AIImmediateTransfer 0 counted exclusive"})
    add(line);
  for (uint32_t c = 0; c < f.aoChannels; ++c)
    add("AO_DAC " + std::to_string(c) + (f.student ? " counted shared strategy" : " counted exclusive"));
  if (f.aoChannels != 0) add("AOTiming 0 counted exclusive");
  for (uint32_t c = 0; c < f.counters; ++c) add("CounterResource " + std::to_string(c) + " counter");
  add("FREQOUTResource 0 FREQ OUT");
  if (f.filterLines) {
    add("DigitalInputFilterLineResource 0 filter line");
    add("TriggerFilterLineResource 0 filter line");
  }
  if (f.cdio) add("ImmedDigWriteRedirector 0 counted unrestricted");
  if (f.changeDetection) add("ChangeDetectionPrim 0 counted exclusive");
  if (f.student) {
    add("ImmedDigPrim 0 counted shared port");
  } else {
    for (const char* line : {"QTM3ImmedDigPrim 0 counted masked", "ImmedDigPrim 0 counted shared port",
                             "ImmedDigPrim 1 counted shared port", "ImmedDigLatchedPrim 0 counted shared port",
                             "ImmedDigLatchedPrim 1 counted shared port", "WatchdogInterruptHandler 0 counted exclusive",
                             "WatchdogPrim 0 counted exclusive"})
      add(line);
  }
  if (f.cdio) {
    add("CDITiming 0 counted exclusive");
    add("CDOTiming 0 counted exclusive");
  }
  if (f.commRouting) {
    for (const char* line : {"HWTimingController 2 counted exclusive", "SWTimingController 2 counted exclusive",
                             "ImmedDigPrim 2 counted port", "XQSGCommRoutingPrim 2 counted exclusive"})
      add(line);
  }
  if (f.eeprom) {
    add("tEEPROM 0 counted EEPROM");
    if (!f.student) add("CalibrationPWM 0 counted exclusive");
  }
  add("BraidEndpointManager 0 interchangeable");
  if (f.student) add("tDMM 0 counted exclusive");
  return g;
}

std::string whereListsPart(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
  std::string tail;
  size_t i = 0;
  while (i < lines.size() && i < expected.size() && lines[i] == expected[i]) ++i;
  for (size_t k = i; k < lines.size(); ++k) tail += "\n  parked:   " + lines[k];
  for (size_t k = i; k < expected.size(); ++k) tail += "\n  expected: " + expected[k];
  return tail;
}

struct tKindCase {
  const char* name;
  uint32_t productId;
  tVariant variant;
  bool noPLL;
  bool noCounters;
  tFacts facts;
};

TEST_F(BraidBoardHardware, EachProductKindParksItsGoldenListAndRegistersItsRouting) {
  const tKindCase cases[] = {
      {"ordinary", kJasper, {}, false, false, {.analogTrigger = true, .cdio = true}},
      {"ordinary, with comm routing", kOnyx, {.hardwareTiming = true}, false, false,
       {.sensor = false, .cdio = true, .commRouting = true}},
      {"eduLAB", kStudent, {}, false, false,
       {.student = true, .sensor = false, .pll = false, .filterLines = false, .changeDetection = false}},
      {"no PLL", kJasper, {}, true, false, {.analogTrigger = true, .pll = false, .cdio = true}},
      {"no counters", kJasper, {}, false, true, {.analogTrigger = true, .counters = 0, .cdio = true}},
      {"simulated device", kSimulated, {}, false, false, {.analogTrigger = true, .cdio = true}},
  };
  for (const tKindCase& c : cases) {
    SCOPED_TRACE(c.name);
    registrarLog().calls.clear();
    tBoard board(c.productId, c.variant);
    ASSERT_TRUE(board.product.found);
    if (c.noPLL) board.product.board.pllFlag = 0;
    if (c.noCounters) board.product.board.counters = nullptr;
    board.makeDriver();
    ASSERT_EQ(board.status.getCode(), 0);
    ASSERT_EQ(load(*board.driver), 0);
    tBraidBoardHardware& hw = board.hardware();
    ASSERT_FALSE(hw.hardwareFailed()) << board.driver->heldCode;
    EXPECT_TRUE(board.driver->isCreated());
    const std::vector<std::string> lines = population(hw);
    const std::vector<std::string> expected = golden(c.facts);
    EXPECT_EQ(lines, expected) << whereListsPart(lines, expected);
    EXPECT_EQ(board.pool.entryCount(), lines.size());
    EXPECT_EQ(registrarLog().calls, std::vector<std::string>{"register"});
    // One counter routable per counter; a simulated device's are null.
    EXPECT_EQ(registrarLog().counters, c.facts.counters);
    EXPECT_EQ(hw.counterRoutables().size(), c.facts.counters);
    for (iRoutableResource* counter : hw.counterRoutables()) EXPECT_EQ(counter == nullptr, board.simulated);
    EXPECT_EQ(hw.counterCount(), c.facts.counters);

    // Stop gives everything back and leaves no routing behind.
    EXPECT_EQ(nBridgeDriverTest::command(*board.driver, 2), 0);
    EXPECT_EQ(board.pool.entryCount(), 0u);
    EXPECT_EQ(hw.device(), nullptr);
    EXPECT_EQ(hw.partCount(), 0u);
    EXPECT_EQ(registrarLog().calls, (std::vector<std::string>{"register", "unregister"}));
  }
}

TEST_F(BraidBoardHardware, TheTerminalsNoRouteMayUseDependOnTheStudentDevice) {
  struct tCase {
    const char* name;
    uint32_t productId;
    bool others;  // CIBL5, CIBL6 and TIBL7 too
  };
  const tCase cases[] = {{"ordinary", kJasper, true}, {"eduLAB", kStudent, false}};
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tBoard board(c.productId);
    board.makeDriver();
    ASSERT_EQ(load(*board.driver), 0);
    EXPECT_TRUE(board.routing.isNonRoutable(kGuid, "CIBL7"));
    for (const char* terminal : {"CIBL5", "CIBL6", "TIBL7"})
      EXPECT_EQ(board.routing.isNonRoutable(kGuid, terminal), c.others) << terminal;
    EXPECT_FALSE(board.routing.isNonRoutable(kGuid, "PFI0"));
  }
}

TEST_F(BraidBoardHardware, PortsAndLinesGetTheirStrategyValues) {
  struct tCase {
    const char* name;
    uint32_t productId;
    std::vector<std::vector<uint32_t>> strategies;  // in build order
  };
  const tCase cases[] = {
      {"ordinary: port 0, the PFI port, two lines", kJasper,
       {{0, 32, 1, 0, 0}, {1, 8, 2, 1, 0}, {0, 0, 0, 1, 1}, {1, 1, 0, 1, 1}}},
      {"eduLAB: its one port", kStudent, {{0, 8, 1, 1, 0}}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tBoard board(c.productId);
    board.makeDriver();
    ASSERT_EQ(load(*board.driver), 0);
    std::vector<std::vector<uint32_t>> seen;
    const tBraidBoardHardware& hw = board.hardware();
    for (uint32_t i = 0; i < hw.partCount(); ++i) {
      const tBraidBoardHardware::tPart& p = hw.part(i);
      if (std::strcmp(p.kind, "strategy") != 0) continue;
      const auto* strategy = static_cast<const nVQTESSL100::tPortStrategy*>(p.object);
      EXPECT_EQ(strategy->device(), kGuid);
      seen.emplace_back(strategy->values(), strategy->values() + 5);
    }
    EXPECT_EQ(seen, c.strategies);
  }
}

// A reservation through the board's pools counts in the driver's count,
// and a release takes it down again: the unrestricted redirector, a
// shared port, a masked port pool and the student device's AO channels too.
TEST_F(BraidBoardHardware, EveryPoolKindCountsItsReservations) {
  class tOwner final : public iRuntimeFacade {
   public:
    tObject* getService(tClassToken, tStatus2&) override { return nullptr; }
  };
  struct tCase {
    const char* name;
    uint32_t productId;
    const char* type;
    uint32_t index;
    uint32_t lines;  // a masked selector; 0: none
  };
  const tCase cases[] = {
      {"counted exclusive", kJasper, "AITimingController", 0, 0},
      {"counted unrestricted", kJasper, "ImmedDigWriteRedirector", 0, 0},
      {"masked port pool", kJasper, "QTM3ImmedDigPrim", 0, 0x3},
      {"shared port resource", kJasper, "ImmedDigPrim", 1, 0x1},
      {"EEPROM", kJasper, "tEEPROM", 0, 0},
      {"eduLAB AO channel", kStudent, "AO_DAC", 1, 0x2},
      {"eduLAB multimeter", kStudent, "tDMM", 0, 0},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tBoard board(c.productId);
    board.makeDriver();
    ASSERT_EQ(load(*board.driver), 0);
    tOwner owner;
    tMaskedIdentifier lines(c.lines);
    tGeneralIdentifier id(kGuid, c.type, c.index);
    if (c.lines != 0) id.setNextIdentifier(&lines);
    tStatus2 status;
    ASSERT_NE(board.pool.reserveResource(id, &owner, status), nullptr) << status.getCode();
    EXPECT_EQ(board.driver->reservationCount().get(), 1u);
    board.pool.releaseResource(id, &owner, status);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_EQ(board.driver->reservationCount().get(), 0u);
    id.setNextIdentifier(nullptr);
  }
}

// What the runtime's counters and FREQ OUT are made with, and the endpoint
// pool a counter's bulk-transfer manager reserves from.
TEST_F(BraidBoardHardware, CountersAreMadeOverTheLinkAndReachTheEndpointPool) {
  tBoard board(kJasper);
  board.makeDriver();
  ASSERT_EQ(load(*board.driver), 0);
  tBraidBoardHardware& hw = board.hardware();
  tBraidTesselDevice* device = hw.device();
  ASSERT_NE(device, nullptr);
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const tBraidBoardHardware::tPart* part = hw.findPart("CounterResource", i);
    ASSERT_NE(part, nullptr);
    const auto& p = static_cast<const nVQQTM3R100::iBraidCounterResource*>(part->leaf)->parameters();
    EXPECT_EQ(p.reservationCount, &board.driver->reservationCount());
    EXPECT_EQ(p.counterIndex, i);
    EXPECT_EQ(p.transport, board.driver->link.dispatcher);
    EXPECT_EQ(p.eventDispatcher, device->eventDispatcher());
    EXPECT_EQ(p.btidPool, board.btids);
    EXPECT_NE(p.bulkTransferManager, nullptr);
    EXPECT_EQ(p.one, 1u);
    EXPECT_EQ(p.pll, device->pll());
    EXPECT_EQ(p.streamValues[0], device->maxRequestPayload());
    EXPECT_EQ(p.streamValues[1], device->maxReplyPayload());
  }
  const tBraidBoardHardware::tPart* freqOut = hw.findPart("FREQOUTResource", 0);
  ASSERT_NE(freqOut, nullptr);
  const auto& f = static_cast<const nVQQTM3R100::iBraidFREQOUTResource*>(freqOut->leaf)->parameters();
  EXPECT_EQ(f.reservationCount, &board.driver->reservationCount());
  EXPECT_EQ(f.transport, board.driver->link.dispatcher);
  EXPECT_EQ(f.btidPool, board.btids);
  EXPECT_EQ(f.pll, device->pll());

  // One endpoint manager per endpoint record; the counters' managers take
  // them in turn, the third finds none free.
  const tBraidBoardHardware::tPart* endpoints = hw.findPart("BraidEndpointManager", 0);
  ASSERT_NE(endpoints, nullptr);
  const auto* pool = static_cast<const nVQTESSL100::tInterchangeableResourcePool*>(endpoints->leaf);
  ASSERT_EQ(pool->memberCount(), board.endpoints->records().size());
  class tOwner final : public iRuntimeFacade {
   public:
    tObject* getService(tClassToken, tStatus2&) override { return nullptr; }
  } owner;
  auto managerOf = [&](uint32_t counter) {
    const auto* c =
        static_cast<const nVQQTM3R100::iBraidCounterResource*>(hw.findPart("CounterResource", counter)->leaf);
    const void* manager = c->parameters().bulkTransferManager;
    return static_cast<nVQQTM3R100::iCtrBulkTransferManager*>(const_cast<void*>(manager));
  };
  std::vector<uint32_t> ids;
  for (uint32_t counter = 0; counter < pool->memberCount(); ++counter) {
    tStatus2 status;
    managerOf(counter)->reserveEndpoint(&owner, status);
    EXPECT_EQ(status.getCode(), 0);
    ids.push_back(managerOf(counter)->getEndpointId());
  }
  EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(board.driver->reservationCount().get(), 2u);
  tStatus2 busy;
  managerOf(2)->reserveEndpoint(&owner, busy);
  EXPECT_EQ(busy.getCode(), kErrResourceBusy);
  for (uint32_t counter = 0; counter < pool->memberCount(); ++counter) {
    tStatus2 status;
    managerOf(counter)->releaseEndpoint(status);
  }
  EXPECT_EQ(board.driver->reservationCount().get(), 0u);
}

// An addition the resource pool refuses ends the population there: no
// registrar, no routing; the release by the board's GUID takes back what
// was added.
TEST_F(BraidBoardHardware, AFailedPopulationMakesNoRegistrarAndItsReleaseTakesBackWhatWasAdded) {
  tBoard board(kJasper);
  board.makeDriver();
  nVQTESSL100::tTesselDriver& driver = *board.driver;
  tStatus2 status;
  driver.createHardware(status);
  ASSERT_EQ(status.getCode(), 0);
  // Someone else's pool under the board's AI timing name.
  nVQTESSL100::tInputTimingLeafPool squatter;
  tGeneralIdentifier taken(kGuid, "AITimingController", 0);
  board.pool.addResource(taken, &squatter, status);
  ASSERT_EQ(status.getCode(), 0);
  driver.populateResources(status);
  EXPECT_EQ(status.getCode(), kErrResourceAlreadyAdded);
  EXPECT_EQ(board.hardware().registrar(), nullptr);
  EXPECT_EQ(registrarLog().calls, std::vector<std::string>{});
  EXPECT_GT(board.pool.entryCount(), 1u);
  driver.releaseResources(nullptr);
  EXPECT_EQ(board.pool.entryCount(), 0u);
  driver.shutdownDevice(nullptr);
}

// A board with two PFI ports reads its stored power-up states and applies
// them: port 0 from the first record, the PFI port from the second on.
TEST_F(BraidBoardHardware, TwoPFIPortsApplyTheStoredPowerupStatesToBothPorts) {
  tBoard board(kJasper);
  board.product.ports.pfiPortCount = 2;
  board.makeDriver();
  board.sim.clearLog();
  ASSERT_EQ(load(*board.driver), 0);
  const tBraidBoardHardware& hw = board.hardware();
  EXPECT_FALSE(hw.hardwareFailed()) << board.driver->heldCode;
  ASSERT_NE(hw.findPart("ProgPowerupPrim", 0), nullptr);
  EXPECT_STREQ(hw.findPart("ProgPowerupPrim", 0)->kind, "counted power-up");
  const nVQTESSP100::tOnyxProgPowerupPrimitive* powerup = nullptr;
  for (uint32_t i = 0; i < hw.partCount(); ++i)
    if (std::strcmp(hw.part(i).kind, "power-up primitive") == 0)
      powerup = static_cast<const nVQTESSP100::tOnyxProgPowerupPrimitive*>(hw.part(i).object);
  ASSERT_NE(powerup, nullptr);
  // The digital controller's calls: inputs first, values, then the drivers.
  std::vector<std::string> calls;
  uint32_t firstMask = 0;
  for (const nSim::tSimExchange& e : board.sim.exchanges()) {
    const std::vector<uint8_t>& r = e.request;
    if (r.size() < 12 || (r[4] << 8 | r[5]) != nBraidClass::kDigController) continue;
    if (calls.empty()) firstMask = uint32_t{r[8]} << 24 | uint32_t{r[9]} << 16 | uint32_t{r[10]} << 8 | r[11];
    calls.push_back(std::to_string(r[3]) + "@" + std::to_string(r[6] << 8 | r[7]));
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"10@0", "9@0", "10@0", "10@1", "9@1", "10@1"}));
  EXPECT_EQ(firstMask, powerup->record(0).undrivenLines);
}

TEST_F(BraidBoardHardware, ABringUpFailingOnARemoteStatusIsHeldAndBuildsNoPool) {
  constexpr int32_t kRefusal = -225111;
  tBoard board(kJasper);
  board.makeDriver();
  board.sim.script(nSim::tSimScript::boardStatus(nBraidClass::kHardwareVerification, kRefusal)
                       .onMethod(nBraidMethod::kHardwareVerificationVerify));
  ASSERT_EQ(load(*board.driver), 0);
  tBraidBoardHardware& hw = board.hardware();
  EXPECT_TRUE(hw.hardwareFailed());
  EXPECT_EQ(board.driver->heldCode, kRefusal);
  EXPECT_EQ(board.driver->holds, 1u);
  EXPECT_EQ(hw.partCount(), 0u);
  EXPECT_EQ(registrarLog().calls, std::vector<std::string>{});
  // The board offers only the held record, which every reservation hears.
  EXPECT_EQ(board.pool.entryCount(), 1u);
  class tOwner final : public iRuntimeFacade {
   public:
    tObject* getService(tClassToken, tStatus2&) override { return nullptr; }
  } owner;
  tGeneralIdentifier timing(kGuid, "AITimingController", 0);
  tStatus2 status;
  EXPECT_EQ(board.pool.reserveResource(timing, &owner, status), nullptr);
  EXPECT_EQ(status.getCode(), kRefusal);
}

// The power-up states of a board with two PFI ports live in the EEPROM; a
// board without its calibration storage cannot read them, which fails the
// digital stage.
TEST_F(BraidBoardHardware, ADigitalStageThatFailsIsHeldAndTheLaterStagesAreStillBuilt) {
  tBoard board(kJasper);
  board.product.ports.pfiPortCount = 2;
  board.makeDriver(false);
  ASSERT_EQ(load(*board.driver), 0);
  tBraidBoardHardware& hw = board.hardware();
  EXPECT_TRUE(hw.hardwareFailed());
  EXPECT_EQ(board.driver->heldCode, kErrMissingObject);
  EXPECT_NE(hw.findPart("tEEPROM", 0), nullptr);
  EXPECT_NE(hw.findPart("BraidEndpointManager", 0), nullptr);
  EXPECT_NE(hw.triggersRoutable(), nullptr);
  EXPECT_NE(hw.inTimerRoutable(), nullptr);
  // Nothing is parked but the held record, and no routing is registered.
  EXPECT_EQ(board.pool.entryCount(), 1u);
  EXPECT_EQ(registrarLog().calls, std::vector<std::string>{});
}

TEST_F(BraidBoardHardware, AShutdownHandedAnErrorStillTearsEverythingDown) {
  tBoard board(kJasper);
  board.makeDriver();
  ASSERT_EQ(load(*board.driver), 0);
  tBraidBoardHardware& hw = board.hardware();
  board.driver->releaseResources(nullptr);
  tStatus2 status;
  status.setCode(kErrNotAllowed, "test", "board_hardware_test", __LINE__);
  board.driver->shutdownDevice(&status);
  EXPECT_EQ(status.getCode(), kErrNotAllowed);
  EXPECT_EQ(hw.device(), nullptr);
  EXPECT_EQ(hw.partCount(), 0u);
  EXPECT_EQ(runtimeLive(), 0u);
}

// A runtime resource whose destroy reports an error: the error reaches the
// caller, and the AO and AI pools go all the same (the fixture's live
// counts show any left).
TEST_F(BraidBoardHardware, AFailedDestroyIsReportedAndEveryPoolStillGoes) {
  constexpr int32_t kDestroyFailure = -50004;
  tBoard board(kJasper);
  board.makeDriver();
  ASSERT_EQ(load(*board.driver), 0);
  board.driver->releaseResources(nullptr);
  tQTM3Resources::failNextDestroy(kDestroyFailure);
  tStatus2 status;
  board.driver->shutdownDevice(&status);
  tQTM3Resources::failNextDestroy(0);
  EXPECT_EQ(status.getCode(), kDestroyFailure);
  EXPECT_EQ(board.hardware().partCount(), 0u);
  EXPECT_EQ(board.hardware().device(), nullptr);
}

// Every allocation of load, release and shutdown fails once: the load
// either works or ends with its code (held or reported), and everything
// comes back.
TEST_F(BraidBoardHardware, EveryFailedAllocationOfLoadReleaseAndShutdownGivesEverythingBack) {
  struct tCase {
    const char* name;
    uint32_t productId;
    bool commRouting;
    uint32_t pfiPorts;
  };
  const tCase cases[] = {
      {"ordinary", kJasper, false, 1},
      {"comm routing", kOnyx, true, 1},
      {"power-up states", kJasper, false, 2},
      {"eduLAB", kStudent, false, 1},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tBoard board(c.productId, {.hardwareTiming = c.commRouting});
    board.product.ports.pfiPortCount = c.pfiPorts;
    board.makeDriver();
    ASSERT_EQ(board.status.getCode(), 0);
    auto cycle = [&] {
      tStatus2 status;
      board.driver->createHardware(status);
      board.driver->populateResources(status);
      board.driver->releaseResources(nullptr);
      board.driver->shutdownDevice(nullptr);
      board.driver->dropHeld();
      EXPECT_EQ(board.pool.entryCount(), 0u);
      EXPECT_EQ(runtimeLive(), 0u);
      EXPECT_EQ(registrarLog().live, 0);
    };
    // The lists of the pools and the transport keep what they grew to.
    cycle();
    nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) { cycle(); }, nPlatformHarness::kAnyTag,
                                          4000);
  }
}

}  // namespace

