// The board buses: the Quartz and Jasper buses with the port-1 register
// window over the bridge model (the SPI transfer formats the board logic
// answers to, the maps reaching it) and in the module's simulated mode (no
// port, 0xCC, writes dropped); the Beryl bus after the ready wait, with and
// without its board members; teardown orders from the access log; and an
// allocation sweep over each bus.
#include <gtest/gtest.h>

#include "primitives/device/boardReadyWait.h"
#include "qtm3/bridge/tConfigPortHelper.h"
#include "regmaps/qtm3/tLintelConfigPortSPI.h"
#include "src/primitives/device/boardBusTestSupport.h"
#include "testkit/sweep.h"

namespace nBoardBusTest {
namespace {

using nTestSupport::sweepAllocationFailures;
using nTestSupport::tSweepRun;

using tBoardBuses = tBusFixture;

// The port-1 SPI registers as the board logic needs them, field by field as
// the set-up lists them (bits the set-up does not name keep what the bridge
// held: 0 here).
constexpr uint32_t field(uint32_t value, unsigned lo) { return value << lo; }
// Put together, the four words are 0x0404440C, 0x08060102, 0x08060002 and 0x00000003. The second
// and third differ only in bit 8.
constexpr uint32_t kPort1Image[4] = {
    field(0x0C, 0) | field(4, 8) | field(1, 14) | field(4, 16) | field(4, 24),
    field(2, 0) | field(1, 8) | field(6, 16) | field(8, 24),
    field(2, 0) | field(6, 16) | field(8, 24),
    field(3, 0),
};

// ---------------------------------------------------------------------------
// Quartz and Jasper over the bridge model

struct tPortFamily {
  const char* name;
  bool jasper;
};
const tPortFamily kPortFamilies[] = {{"Quartz", false}, {"Jasper", true}};

// Either bus, as a Quartz bus (the Jasper one is one).
tModulePtr<tLintelQuartzQTM3Bus> createPortBus(bool jasper, uint32_t simulated, iPlatformDevice& device,
                                               tStatus2& status) {
  // The two create functions return different handle types. release gives up ownership and the new
  // handle takes it over as the base class; a failed create gives an empty handle, which stays
  // empty on the way.
  if (jasper) {
    tModulePtr<tLintelJasperQTM3Bus> bus =
        tLintelJasperQTM3Bus::create(simulated, &device, quartzDescriptors().list(), kGuid, status);
    return tModulePtr<tLintelQuartzQTM3Bus>(bus.release());
  }
  return tLintelQuartzQTM3Bus::create(simulated, &device, quartzDescriptors().list(), kGuid, status);
}

TEST_F(tBoardBuses, PortBusesOverTheModelReachTheBoardLogicThroughPort1) {
  for (const tPortFamily& family : kPortFamilies) {
    SCOPED_TRACE(family.name);
    // Declared before the bus and so destroyed after it: the bus still accesses the model's
    // registers while it is taken down.
    tBoardModel board;
    tStatus2 status;
    auto bus = createPortBus(family.jasper, 0, board.model.device(), status);
    ASSERT_EQ(status.getCode(), 0);
    ASSERT_TRUE(bus);

    tConfigPortHelper* ports = bus->qtm3().configPortHelper();
    EXPECT_TRUE(ports->isAcquired(1));
    EXPECT_FALSE(ports->isAcquired(0)) << "port 0 is the EEPROM's";
    tConfigPortRegisterWindow* window = bus->configPortWindow();
    ASSERT_NE(window, nullptr);
    // The register window works through the helper's own port 1 window and SPI object, so the
    // helper has to outlive it. The teardown test below checks that order.
    EXPECT_EQ(window->windowBus(), ports->window(1));
    EXPECT_EQ(window->spi(), ports->spi(1));
    EXPECT_FALSE(window->holderIsSimulated());
    // 100 bytes make one 256-byte page, the first free one from 0x11000.
    EXPECT_EQ(board.model.window().readValue(kPort1WindowRegister, 4), 0x11000u | 8u | 0x80u);

    // The log holds each write, so a register set up field by field with a flush after each would
    // show several values here, not one finished word.
    for (uint32_t k = 0; k < 4; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(board.model.window().writesAt(kPort1Registers + 4 * k), (std::vector<uint64_t>{kPort1Image[k]}))
          << "one flush per register";
    }

    // The board map reaches the logic with the commands the port was given.
    tQuartz& quartz = *bus->quartz();
    // The write alone already sets the soft copy. The refresh then reads the board logic again, so
    // the 0xA5 afterwards has made the trip in both directions.
    quartz.reg0C.write(0xA5, &status);
    quartz.reg0C.refresh(&status);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_EQ(quartz.reg0C.softCopy(), 0xA5);
    EXPECT_EQ(board.logic.writesAt(0x0C), (std::vector<uint64_t>{0xA5}));
    // The board logic model marks each access it does not accept, so a wrong transfer format shows
    // here even where the value happens to come out right.
    for (const tBoardLogicModel::tEntry& e : board.logic.log()) EXPECT_FALSE(e.refused) << e.offset;

    if (family.jasper) {
      // The downcast is valid only because createPortBus built a Jasper bus for this family; a
      // Quartz bus must not reach it.
      auto& jasperBus = static_cast<tLintelJasperQTM3Bus&>(*bus);
      ASSERT_NE(jasperBus.jasper(), nullptr);
      EXPECT_EQ(jasperBus.jasper()->busHolder(), window) << "both maps over the one window";
      jasperBus.jasper()->reg11.write(0x3C, &status);
      EXPECT_EQ(board.logic.writesAt(0x11), (std::vector<uint64_t>{0x3C}));
    }
  }
}

TEST_F(tBoardBuses, SimulatedPortBusesTakeNoPortReadCCAndDropWrites) {
  for (const tPortFamily& family : kPortFamilies) {
    SCOPED_TRACE(family.name);
    // This device stands in without the bridge model, because a simulated bus is expected to work
    // with no port and no window behind it.
    nPlatformHarness::tPlatformDeviceStandIn device;
    tStatus2 status;
    auto bus = createPortBus(family.jasper, 1, device, status);
    ASSERT_EQ(status.getCode(), 0);
    tConfigPortHelper* ports = bus->qtm3().configPortHelper();
    EXPECT_FALSE(ports->isAcquired(1));
    EXPECT_EQ(ports->window(1), nullptr);
    tConfigPortRegisterWindow* window = bus->configPortWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowBus(), nullptr);
    EXPECT_EQ(window->spi(), nullptr);
    EXPECT_TRUE(window->holderIsSimulated());

    tQuartz& quartz = *bus->quartz();
    quartz.reg0C.write(0x5A, &status, true);
    EXPECT_EQ(status.getCode(), 0) << "a dropped write is no error";
    // The register is no longer dirty although the value went nowhere, so a later flush has
    // nothing left to write.
    EXPECT_EQ(quartz.isDirty(tQuartz::tReg0C::kId, &status), 0) << "and counts as done";
    // Reading gives 0xCC and not the 0x5A just written, so read goes to the simulated bus and does
    // not answer from the soft copy.
    EXPECT_EQ(quartz.reg0C.read(&status), 0xCC);
    EXPECT_EQ(quartz.reg17.read(&status), 0xCC);
    if (family.jasper) {
      EXPECT_EQ(static_cast<tLintelJasperQTM3Bus&>(*bus).jasper()->reg19.read(&status), 0xCC);
    }
    EXPECT_EQ(status.getCode(), 0);
  }
}

// A port that is somebody else's: the window fails and gives back nothing
// it did not take.
TEST_F(tBoardBuses, AWindowThatCouldNotTakeItsPortLeavesTheHolderAlone) {
  tBoardModel board;
  // Two statuses keep the sides apart: setup belongs to the port's holder and must stay at 0,
  // while status takes the refused window's error.
  tStatus2 setup;
  tModulePtr<tLintelQTM3Bus> qtm3 = bringUp(0, board.model.device(), quartzDescriptors(), setup);
  ASSERT_EQ(setup.getCode(), 0);
  tConfigPortHelper* ports = qtm3->configPortHelper();
  // The holder takes port 1 and maps it before the window object comes along, which makes the
  // window's own attempt on the port fail.
  ASSERT_NE(ports->acquirePort(1, setup), nullptr);
  ASSERT_NE(ports->mapWindow(1, 256, setup, 0x11000), nullptr);

  tStatus2 status;
  {
    // The inner scope makes the destructor run before the holder is checked. It must undo only
    // what this object obtained, which here is nothing.
    tConfigPortRegisterWindow window(ports, 0, status);
    EXPECT_EQ(status.getCode(), -50150);
    EXPECT_EQ(window.windowBus(), nullptr);
  }
  EXPECT_TRUE(ports->isAcquired(1)) << "the holder keeps its port";
  EXPECT_NE(ports->window(1), nullptr) << "and its window";
  // The window is unmapped before the port is released, the same order in which a bus gives up
  // port 1.
  ports->unmapWindow(1, setup);
  ports->releasePort(1, setup);
  EXPECT_EQ(setup.getCode(), 0);
}

TEST_F(tBoardBuses, AWindowWithoutManagerOnARealBoardIsRefused) {
  tStatus2 status;
  tConfigPortRegisterWindow window(nullptr, 0, status);
  EXPECT_EQ(status.getCode(), -50004);
  tStatus2 simulated;
  // The same null manager, but with the simulated argument at 1: no port is wanted, so there is
  // nothing to refuse.
  tConfigPortRegisterWindow quiet(nullptr, 1, simulated);
  EXPECT_EQ(simulated.getCode(), 0) << "a simulated board needs no manager";
}

// The maps go first (reset without a hardware access), then the window
// (reading its window register, unmapping, giving port 1 back), and only
// then the QTM3 bus (whose port helper restores port 0's registers).
TEST_F(tBoardBuses, PortBusTeardownOrderShowsInTheAccessLog) {
  for (const tPortFamily& family : kPortFamilies) {
    SCOPED_TRACE(family.name);
    tBoardModel board;
    tStatus2 status;
    auto bus = createPortBus(family.jasper, 0, board.model.device(), status);
    ASSERT_EQ(status.getCode(), 0);
    bus->quartz()->reg0C.write(0x11, &status);  // a dirty map would not be written at teardown
    // Both logs are emptied after the set-up, so what they hold after reset comes from teardown
    // alone.
    board.model.window().clearLog();
    board.logic.clearLog();
    bus.reset();

    const tLog log = board.model.window().log();
    ASSERT_GE(log.size(), 2u);
    // The mapped value is 0x11088, as it was set up: teardown reads it first, then writes 0 to
    // unmap the page.
    EXPECT_EQ(log[0], rd(kPort1WindowRegister, 4, 0x11000u | 8u | 0x80u)) << "the window goes first";
    EXPECT_EQ(log[1], wr(kPort1DeviceOffset, 4, 0));
    EXPECT_TRUE(board.logic.log().empty()) << "nothing reaches the board logic at teardown";
    // log.size() stands for not found, so the check after the loop fails if no write to 0x580
    // turns up. That write serves as the sign that port 0 is being restored.
    size_t firstRestore = log.size();
    for (size_t i = 0; i < log.size(); ++i) {
      if (log[i].write && log[i].offset == 0x580) {
        firstRestore = i;
        break;
      }
    }
    EXPECT_LT(firstRestore, log.size()) << "the QTM3 bus restores port 0";
    // The window's own unmapping is this one write. A second would mean that the helper found port
    // 1 still mapped when its turn came.
    EXPECT_EQ(writesAt(log, kPort1DeviceOffset).size(), 1u) << "the port helper found no window left to undo";
    EXPECT_EQ(board.model.device().barResourcesHeld(), 0);
  }
}

TEST_F(tBoardBuses, AJasperBusWhoseJasperMapFailsIsDeletedWhole) {
  // How many allocations a whole Jasper bus takes: the Jasper map is the
  // last of them.
  uint64_t total = 0;
  {
    tBoardModel board;
    tStatus2 status;
    // A failure set for an attempt that is never reached lets every allocation succeed while they
    // are still counted.
    tAllocationFaults::failNth(UINT64_MAX);
    auto bus = tLintelJasperQTM3Bus::create(0, &board.model.device(), quartzDescriptors().list(), kGuid, status);
    // The count is read before disarm and before the bus goes, so it covers the construction only.
    total = tAllocationFaults::attempts();
    tAllocationFaults::disarm();
    ASSERT_EQ(status.getCode(), 0);
  }
  tBoardModel board;
  tStatus2 status;
  // The second run takes the same steps, so its attempt number total is the last one of the first
  // run. If the whole bus took 120 allocations, the 120th would fail, with everything but the
  // Jasper map already standing. A later allocation added to the bus would move the failure away
  // from the map.
  tAllocationFaults::failNth(total);
  auto bus = tLintelJasperQTM3Bus::create(0, &board.model.device(), quartzDescriptors().list(), kGuid, status);
  EXPECT_TRUE(tAllocationFaults::fired());
  // Disarmed before the remaining checks, so that allocations made by the test itself do not meet
  // an armed fault.
  tAllocationFaults::disarm();
  EXPECT_EQ(status.getCode(), -50352);
  EXPECT_EQ(fileOf(status), "tLintelJasperQTM3Bus");
  EXPECT_FALSE(bus) << "no half a bus";
  // Each resource taken for the partial bus must be returned, even though the caller never gets a
  // bus to destroy.
  EXPECT_EQ(board.model.device().barResourcesHeld(), 0) << "the QTM3 part went with it";
  EXPECT_EQ(writesAt(board.model.window().log(), kPort1DeviceOffset).size(), 2u)
      << "port 1's window was mapped and unmapped";
}

// ---------------------------------------------------------------------------
// Beryl

struct tBeryl {
  // Members are built in the order of their declaration, not of this initializer. The board has to
  // stay first, because the readiness model and the board block both attach to its model.
  explicit tBeryl(const tBoardReadinessModel::tOptions& readiness = {}) : readinessModel(board.model, readiness) {}
  tBoardModel board{true};
  tBoardReadinessModel readinessModel;
  tBerylBoardModel boardBlock{board.model};
};

// The six members stand or fall together: a bus has the whole board part or none of it. The checks
// are EXPECTs, so one run names each member that is out of line.
void expectBoardMembers(tLintelBerylQTM3Bus& bus, bool present) {
  EXPECT_EQ(bus.boardMap() != nullptr, present);
  EXPECT_EQ(bus.compositeView() != nullptr, present);
  EXPECT_EQ(bus.boardStreamCircuit() != nullptr, present);
  EXPECT_EQ(bus.streamView() != nullptr, present);
  EXPECT_EQ(bus.boardEndpoint() != nullptr, present);
  EXPECT_EQ(bus.endpointView() != nullptr, present);
}

TEST_F(tBoardBuses, BerylBusOverTheModelPlacesItsBoardViewsBehindTheQTM3Region) {
  tBeryl beryl;
  // Starts at a value the wait would not leave behind, so the 0 below proves that it was written.
  uint32_t flag = 7;
  tStatus2 status;
  auto bus = tLintelBerylQTM3Bus::create(0, &beryl.board.model.device(), berylDescriptors().list(), kGuid, flag,
                                         status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(flag, 0u) << "the board came up at once";
  // 0x40000 bytes of QTM3 region and 0x20000 of board block behind it.
  EXPECT_EQ(bus->qtm3().windowSize(), 0x60000u);
  expectBoardMembers(*bus, true);
  volatile uint8_t* window = bus->qtm3().mappedWindow();
  struct tView {
    const char* name;
    tMemoryMappedRegisterBus* view;
    uint32_t offset;
    uint64_t size;
    uint32_t readBack;
  };
  // The views overlap. The composite covers 0x40000 to 0x60000; the stream circuit's 0x44000 to
  // 0x45000 and the endpoint's 0x40000 to 0x42838 both lie inside it. The read-back offsets are
  // below the sizes of their own views, 0x800 under 0x1000 and 0x2200 under 0x2838.
  const tView views[] = {
      {"composite", bus->compositeView(), 0x40000, 0x20000, 0},
      {"stream circuit", bus->streamView(), 0x44000, 0x1000, 0x800},
      {"endpoint", bus->endpointView(), 0x40000, 0x2838, 0x2200},
  };
  for (const tView& v : views) {
    SCOPED_TRACE(v.name);
    EXPECT_EQ(v.view->mappedBase(), window + v.offset);
    EXPECT_EQ(v.view->windowSize(), v.size);
    EXPECT_EQ(v.view->readBackOffset(), v.readBack);
  }
  // The composite map reads the board block where the model keeps it.
  beryl.boardBlock.setTemperatureWord(0x2A5);
  // A value planted in the model and read through the map shows that the composite view's base and
  // the map's offsets add up to the right address.
  EXPECT_EQ(bus->boardMap()->tempSensorInterfaceRegMap.regArray00R[0].read(&status), 0x2A5u);
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(tBoardBuses, BerylReadyWaitByHowTheBoardComesUp) {
  struct tCase {
    const char* name;
    tBoardReadinessModel::tOptions readiness;
    uint32_t flag;
    uint32_t reads58, reads448, reads68C;
    uint64_t seconds;  // virtual time the wait takes, at 10 ms a poll
  };
  tBoardReadinessModel::tOptions late58;
  late58.control58.never = true;
  tBoardReadinessModel::tOptions late68C;
  late68C.status68C.never = true;
  // The wait has three stages, each with its own register. Ready after three polls means three
  // looks in vain and a fourth that succeeds, in each stage. Once a stage has run out of time the
  // later ones do not wait again, so a board that is never ready costs 15 seconds, not 45.
  const tCase cases[] = {
      {"ready at once", {}, 0, 1, 1, 1, 0},
      {"ready after three polls", tBoardReadinessModel::readyAfter(3), 0, 4, 4, 4, 0},
      // The whole limit (15 s and one step of the timebase) in the stage
      // that never sees its condition; the stages after it read once each.
      {"0x58 never ready", late58, 1, 1502, 1, 1, 15},
      {"0x68C never ready", late68C, 1, 1, 1, 1502, 15},
      {"never ready", tBoardReadinessModel::neverReady(), 1, 1502, 1, 1, 15},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new clock for each case keeps 15 seconds of waiting virtual; spent is measured on that
    // clock and not in real time.
    tFastVirtualClock clock;
    tBeryl beryl(c.readiness);
    uint32_t flag = 0;
    tStatus2 status;
    const uint64_t before = nPlatformHarness::tClock::nowNanoseconds();
    auto bus = tLintelBerylQTM3Bus::create(0, &beryl.board.model.device(), berylDescriptors().list(), kGuid, flag,
                                           status);
    const uint64_t spent = nPlatformHarness::tClock::nowNanoseconds() - before;
    EXPECT_EQ(status.getCode(), 0) << "a board that does not come up is no error";
    ASSERT_TRUE(bus);
    EXPECT_EQ(flag, c.flag);
    // The bus keeps the same answer it hands back through the flag, so later code can ask it why
    // the board members are missing.
    EXPECT_EQ(bus->postLoadFlag(), c.flag);
    expectBoardMembers(*bus, c.flag == 0);
    EXPECT_EQ(beryl.readinessModel.reads(0x58), c.reads58);
    EXPECT_EQ(beryl.readinessModel.reads(0x448), c.reads448);
    EXPECT_EQ(beryl.readinessModel.reads(0x68C), c.reads68C);
    EXPECT_EQ(beryl.board.model.window().writesAt(0x688), (std::vector<uint64_t>{0x202}))
        << "the last stage is started even after a stage ran out of time";
    // Every poll that did not see its condition gave the processor up once.
    const uint64_t polls = (c.reads58 - 1) + (c.reads448 - 1) + (c.reads68C - 1);
    // A stage that times out makes 1502 reads and so 1501 pauses of 10 ms, 15.01 s in all: 1501
    // here and 15 in the next line. Three polls in three stages make 9 pauses, 90 ms, which the
    // division turns into 0 seconds.
    EXPECT_EQ(spent / 10'000'000, polls);
    EXPECT_EQ(spent / 1'000'000'000, c.seconds);
  }
}

TEST_F(tBoardBuses, SimulatedBerylSkipsTheWaitAndFollowsTheDriversFlag) {
  // On a simulated board the flag is an input. With 0 the board members are built; with 1 they are
  // left out, as they are for a real board that did not come up.
  for (uint32_t driverFlag : {0u, 1u}) {
    SCOPED_TRACE(driverFlag);
    nPlatformHarness::tPlatformDeviceStandIn device;
    uint32_t flag = driverFlag;
    tStatus2 status;
    auto bus = tLintelBerylQTM3Bus::create(1, &device, berylDescriptors().list(), kGuid, flag, status);
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_EQ(flag, driverFlag) << "nobody waited, nobody wrote it";
    expectBoardMembers(*bus, driverFlag == 0);
  }
}

TEST_F(tBoardBuses, ABerylBusOverAWindowTooSmallForItsBoardBlockHasNoBoardMembers) {
  tBeryl beryl;
  uint32_t flag = 0;
  tStatus2 status;
  // Built through the constructor and not through create, so that the object can be looked at
  // although its status has failed. The board block would begin at 0x40000, which is just where
  // this descriptor's window ends.
  tLintelBerylQTM3Bus bus(0, &beryl.board.model.device(), quartzDescriptors().list(), kGuid, flag, status);
  EXPECT_EQ(status.getCode(), -50005) << "the default descriptor maps 0x40000 bytes";
  expectBoardMembers(bus, false);
}

TEST_F(tBoardBuses, BerylTeardownTouchesNoBoardRegister) {
  tBeryl beryl;
  uint32_t flag = 0;
  tStatus2 status;
  auto bus = tLintelBerylQTM3Bus::create(0, &beryl.board.model.device(), berylDescriptors().list(), kGuid, flag,
                                         status);
  ASSERT_EQ(status.getCode(), 0);
  beryl.board.model.window().clearLog();
  bus.reset();
  const tLog log = beryl.board.model.window().log();
  EXPECT_FALSE(log.empty()) << "the QTM3 bus tears its part down";
  // The range is the board block behind the QTM3 region. Accesses below it are expected, since the
  // QTM3 bus still has registers of its own to put back.
  EXPECT_TRUE(accessesIn(log, 0x40000, 0x60000).empty()) << "the board maps go without an access";
  EXPECT_EQ(beryl.board.model.device().barResourcesHeld(), 0);
}

TEST_F(tBoardBuses, TheReadyWaitDoesNothingOnAFailedStatus) {
  tBeryl beryl;
  tStatus2 setup;
  // The bus is brought up on a status of its own, so the failure planted below concerns only the
  // wait.
  tModulePtr<tLintelQTM3Bus> qtm3 = bringUp(0, beryl.board.model.device(), berylDescriptors(), setup);
  ASSERT_EQ(setup.getCode(), 0);
  beryl.board.model.window().clearLog();
  // The wait reports through this flag, so a 5 that survives means that it was not written,
  // neither as ready nor as late.
  uint32_t flag = 5;
  tStatus2 status;
  fail(status);
  waitForBoardReady(*qtm3, flag, status);
  EXPECT_EQ(flag, 5u);
  EXPECT_TRUE(beryl.board.model.window().log().empty());
}

// ---------------------------------------------------------------------------
// Allocation sweeps: every partial bus is taken down without a leak, and a
// bus that reports success is whole.

struct tSweepCase {
  const char* name;
  uint32_t family;  // 0 Quartz, 1 Jasper, 2 Beryl
  uint32_t simulated;
};

void buildAndDestroy(const tSweepCase& c) {
  // Both devices exist in every case, also the one the bus does not use, so the resource counts at
  // the end can be checked without asking which was in play.
  tBoardModel board(c.family == 2);
  tBoardReadinessModel readiness(board.model);
  nPlatformHarness::tPlatformDeviceStandIn simulatedDevice;
  // The two branches have different types, and the cast gives the conditional their common
  // interface.
  iPlatformDevice& device =
      c.simulated != 0 ? static_cast<iPlatformDevice&>(simulatedDevice) : board.model.device();
  tStatus2 status;
  // The bus lives only inside this lambda. Whether it is whole is decided while it exists, and it
  // is gone by the time the resource counts are read.
  const bool whole = [&] {
    switch (c.family) {
      case 0: {
        auto bus = tLintelQuartzQTM3Bus::create(c.simulated, &device, quartzDescriptors().list(), kGuid, status);
        return bus && bus->quartz() != nullptr && bus->configPortWindow() != nullptr;
      }
      case 1: {
        auto bus = tLintelJasperQTM3Bus::create(c.simulated, &device, quartzDescriptors().list(), kGuid, status);
        return bus && bus->jasper() != nullptr && bus->quartz() != nullptr;
      }
      default: {
        uint32_t flag = 0;
        auto bus = tLintelBerylQTM3Bus::create(c.simulated, &device, berylDescriptors().list(), kGuid, flag, status);
        return bus && bus->boardMap() != nullptr && bus->boardEndpoint() != nullptr;
      }
    }
  }();
  // A fault may fire without failing the bus, but then the bus must still be whole. If the status
  // did fail, a fault must have fired; otherwise the bus broke for some other reason, and the
  // sweep would hide it.
  if (!failed(status)) {
    EXPECT_TRUE(whole) << "a bus that reports success is whole";
  } else {
    EXPECT_TRUE(tAllocationFaults::fired()) << status.getCode();
  }
  EXPECT_EQ(board.model.device().barResourcesHeld(), 0);
  EXPECT_EQ(simulatedDevice.barResourcesHeld(), 0);
}

TEST_F(tBoardBuses, EveryBusSurvivesEveryFailedAllocation) {
  const tSweepCase cases[] = {
      {"Quartz over the model", 0, 0}, {"Quartz simulated", 0, 1}, {"Jasper over the model", 1, 0},
      {"Jasper simulated", 1, 1},      {"Beryl over the model", 2, 0}, {"Beryl simulated", 2, 1},
  };
  for (const tSweepCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The case is built and destroyed again in each run of the sweep, so it must leave nothing
    // behind that could change the next one.
    uint64_t runs = sweepAllocationFailures([&](const tSweepRun&) { buildAndDestroy(c); });
    // A sweep that ended after a few runs would have tested next to nothing, so a minimum is asked
    // for.
    EXPECT_GT(runs, 100u);
  }
}

}  // namespace
}  // namespace nBoardBusTest
