// The Garnet driver over a modelled board: the population as the Quartz
// list's difference (banks, DACs, one AO data window under two names), the
// AO path on the board's own stream circuit, the hardware-not-ready state
// through load, recreate and a restart once the board is ready, the
// hardware values, the self-test and the power-up records by PFI ports.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "boardReadinessModel.h"
#include "drivers/tDriverLoadFailureResourcePool.h"
#include "drivers/tLintelGarnetDriver.h"
#include "primitives/garnet/ao/tGarnetMultiAO_DACPrimitive.h"
#include "primitives/garnet/tLintelGarnetDevice.h"
#include "primitives/qtm3/ai/tOnyxAIScanningFrontEndPrimitive.h"
#include "qtm3/bridge/tLintelInterruptProxy.h"
#include "regmaps/qtm3/tDO.h"
#include "regmaps/qtm3/tTriggers.h"
#include "staticdigital/staticDigital.h"
#include "src/drivers/bridgeDriverTestSupport.h"
#include "src/qtm3/bridge/busTestSupport.h"
#include "supervisors/tAOBankSupervisor.h"
#include "supervisors/tAO_DACSupervisor.h"

namespace nBridgeDriverTest {
namespace {

using nVQQTM3R100::iKernelTransferResource;
using nVQQTM3R100::iMappedIOResource;
using nVQTESSL100::tBridgeBoardDriver;
using nVQTESSL100::tLintelGarnetDriver;

// Two different non-zero words, so a swapped pair shows up and neither can pass for the zeros that
// a board which did not come up reports.
constexpr uint32_t kReg04 = 0x11112222;
constexpr uint32_t kReg08 = 0x33334444;

// A Garnet board: the Quartz world with the board's own endpoint, its
// common registers and the readiness handshake.
struct tGarnetBoard {
  // Building the board prepares the product, the world and the registers but no driver. A test can
  // still change the product record, the ports or the capabilities before it calls make().
  explicit tGarnetBoard(const char* model, const nSim::tBoardReadinessModel::tOptions& readiness = {},
                        const tVariant& variant = {})
      : product(model, variant), world(product.record), ready(world.model, readiness) {
    nSim::garnetBoardEndpoint(world.model.window());
    nSim::garnetCommonRegisters(world.model.window(), kReg04, kReg08);
  }
  // The driver gets the address of the record inside this struct, so the board has to stay where
  // it is for as long as the driver lives.
  void make() { driver = makeDriver<tLintelGarnetDriver>(world, &product.record, status); }
  // A readiness wait that runs out ends after a few thousand polls.
  nBusTest::tFastVirtualClock clock;
  // The AI subsystem makes its front end by class name.
  tTestClass<nVQTESSP100::tGarnetAIScanningFrontEndPrimitive> frontEnd{
      "nVQTESSP100::tGarnetAIScanningFrontEndPrimitive"};
  // Declaration order matters from here on: the world is built from the product's record and the
  // readiness model from the world's model. Destruction runs the other way, so the driver unloads
  // while the model, the world, the front-end class and the clock still exist.
  tProduct product;
  tWorld world;
  nSim::tBoardReadinessModel ready;
  tStatus2 status;
  std::unique_ptr<tLintelGarnetDriver> driver;
};

class tGarnetDriver : public tBridgeDriverTest {};

// Counts the parts that carry this name and also have a leaf pool; a part built without a leaf
// does not count as parked. The null test on the name comes first because a std::string must not
// be made from a null pointer.
uint32_t countParked(const tBridgeBoardDriver& driver, const char* name) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < driver.partCount(); ++i) {
    const tBridgeBoardDriver::tPart& p = driver.part(i);
    if (p.name != nullptr && p.leaf != nullptr && std::string(p.name) == name) ++n;
  }
  return n;
}

// Reads the three 32-bit words that control code 61 writes into a 12-byte block. A board that came
// up gives {kReg04, kReg08, 0}, one that did not gives {0, 0, 0}. A failing status is reported but
// does not end the calling test.
std::vector<uint32_t> hardwareValues(tLintelGarnetDriver& driver) {
  tControlParameterBlock out;
  out.resize(12);
  tStatus2 status;
  driver.control(61, nullptr, &out, status);
  EXPECT_EQ(status.getCode(), 0);
  std::vector<uint32_t> values(3);
  std::memcpy(values.data(), out.getData(), 12);
  return values;
}

// --- Population ----------------------------------------------------------------------------

struct tPopulationCase {
  const char* model;
  uint32_t banks;
  uint32_t dacs;
  uint32_t powerupRecords;  // the power-up primitive's row; 0: none
};
// The rows keep four DACs to a bank: 32 / 8 and 64 / 16. The record count is one for port 0 plus
// one for each PFI port, so 2 means one PFI port and 3 means two.
const tPopulationCase kPopulations[] = {
    {"PCIe-K171", 8, 32, 2},
    {"PXIe-K171", 8, 32, 2},
    {"PXIe-K172", 16, 64, 3},
};

// For the power-up primitive the part's index holds its number of records, not a position. The
// result 0 therefore stands for a board without the primitive.
uint32_t powerupRecordsOf(const tBridgeBoardDriver& driver) {
  for (uint32_t i = 0; i < driver.partCount(); ++i)
    if (std::string(driver.part(i).kind) == "power-up primitive") return driver.part(i).index;
  return 0;
}

TEST_F(tGarnetDriver, ParksBanksDACsAndOneAODataWindowUnderBothNames) {
  for (const tPopulationCase& c : kPopulations) {
    SCOPED_TRACE(c.model);
    // The log is shared by all boards of the loop, and the stop of the previous board adds an
    // "unregister" to it. Without this reset the check for a single "register" would fail from the
    // second model on.
    registrarLog() = {};
    tGarnetBoard board(c.model);
    board.make();
    ASSERT_EQ(load(*board.driver), 0);
    tLintelGarnetDriver& driver = *board.driver;
    EXPECT_EQ(driver.loadFailurePool(), nullptr);
    EXPECT_EQ(countParked(driver, "AOBank"), c.banks);
    EXPECT_EQ(countParked(driver, "AO_DAC"), c.dacs);
    EXPECT_EQ(countParked(driver, "TemperatureSensor"), 0u);
    EXPECT_EQ(powerupRecordsOf(driver), c.powerupRecords);
    ASSERT_NE(driver.findPart("AOMappedIO", 0), nullptr);
    ASSERT_NE(driver.findPart("SubsystemWithStreamCircuitMappedIO", 6), nullptr);
    // Comparing the leaf pointers proves that both names lead to one pool; two equal windows
    // parked separately would not pass.
    EXPECT_EQ(driver.findPart("AOMappedIO", 0)->leaf, driver.findPart("SubsystemWithStreamCircuitMappedIO", 6)->leaf);
    EXPECT_EQ(registrarLog().calls, (std::vector<std::string>{"register"}));
    // Bank pool j holds bank primitive j; a DAC pool is no bank pool.
    auto* bundle = static_cast<tLintelGarnetDevice*>(driver.device())->garnetAO();
    ASSERT_NE(bundle, nullptr);
    const tBridgeBoardDriver::tPart* bank5 = driver.findPart("AOBank", 5);
    ASSERT_NE(bank5, nullptr);
    // objectCast checks the class at run time and gives null for a different one. The AO_DAC check
    // below relies on that to show that the two kinds of pool are distinct.
    auto* pool = objectCast<nVQTESSL100::tAOBankLeafPool>(static_cast<tObject*>(bank5->leaf));
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->getResource(), bundle->bank(5));
    EXPECT_EQ(objectCast<nVQTESSL100::tAOBankLeafPool>(static_cast<tObject*>(driver.findPart("AO_DAC", 5)->leaf)),
              nullptr);
    command(driver, 2);
  }
}

TEST_F(tGarnetDriver, RunsItsAOOnTheBoardsOwnStreamCircuitAndDataWindow) {
  tGarnetBoard board("PXIe-K172");
  board.make();
  ASSERT_EQ(load(*board.driver), 0);
  tLintelGarnetDriver& driver = *board.driver;
  const auto* window =
      objectCast<iMappedIOResource>(static_cast<tObject*>(driver.findPart("AOMappedIO", 0)->leaf));
  ASSERT_NE(window, nullptr);
  const nVQQTM3R100::tMappedIOParameters& p = window->parameters();
  // Taken relative to the window base, so the check holds wherever the board is mapped. The Quartz
  // test expects 0x34000 under the same name, which makes this offset proof that the Garnet window
  // replaced the Quartz one.
  EXPECT_EQ(p.address - driver.windowBase(), 0x3D000u);
  EXPECT_EQ((std::vector<uint32_t>{p.a, p.b, p.c, p.d, p.e, p.flag}),
            (std::vector<uint32_t>{0x1000, 1, 0xC00, 0x200, 0x1C, 0}));
  const auto* transfer =
      objectCast<iKernelTransferResource>(static_cast<tObject*>(driver.findPart("KernelTransfer", 6)->leaf));
  ASSERT_NE(transfer, nullptr);
  // The two stream fields differ here, while on a Quartz board both hold the stream's own number.
  // The transfer is parked under index 6 and keeps 6 in the wide field, but its narrow field is 0.
  EXPECT_EQ(transfer->description().stream, 0);
  EXPECT_EQ(transfer->description().streamWide, 6u);
  EXPECT_EQ(transfer->parameters().streamCircuit,
            static_cast<tLintelGarnetDevice*>(driver.device())->boardStreamCircuit());
  // The comparison above would also pass if both pointers were null, so this check is needed
  // beside it.
  EXPECT_NE(transfer->parameters().streamCircuit, nullptr);
  EXPECT_EQ(hardwareValues(driver), (std::vector<uint32_t>{kReg04, kReg08, 0}));
  EXPECT_EQ(command(driver, 16), 0);
  command(driver, 2);
}

// --- Life cycle ---------------------------------------------------------------------------------

TEST_F(tGarnetDriver, LifeCycleHandsOutBankFiveAndRebuildsTheBanks) {
  tGarnetBoard board("PXIe-K172");
  board.make();
  tLintelGarnetDriver& driver = *board.driver;
  tResourcePool& pool = board.world.pool;
  ASSERT_EQ(load(driver), 0);
  // The count after the load is the baseline for the recreate and the restart, which must both
  // park the same number of entries again.
  const uint32_t parked = pool.entryCount();

  // A task reserves bank 5 by name and gets bank primitive 5.
  class tOwner final : public iRuntimeFacade {
   public:
    // The owner serves as an identity for the reservation and offers no services.
    tObject* getService(tClassToken, tStatus2&) override { return nullptr; }
  } owner;
  tStatus2 status;
  tGeneralIdentifier bank(kGuid, "AOBank", 5);
  iLeafResourcePool* leaf = pool.reserveResource(bank, &owner, status);
  ASSERT_NE(leaf, nullptr);
  auto* bankPool = objectCast<nVQTESSL100::tAOBankLeafPool>(static_cast<tObject*>(leaf));
  ASSERT_NE(bankPool, nullptr);
  EXPECT_EQ(bankPool->getResource(), static_cast<tLintelGarnetDevice*>(driver.device())->garnetAO()->bank(5));
  EXPECT_EQ(pool.reserveResource(bank, &owner, status), nullptr) << "one owner at a time";
  // The refused second reservation may have left an error in the first status, so the release is
  // judged on a fresh one.
  tStatus2 released;
  pool.releaseResource(bank, &owner, released);
  EXPECT_EQ(released.getCode(), 0);

  EXPECT_EQ(command(driver, 2), 0);  // stop
  EXPECT_EQ(pool.entryCount(), 0u);
  // A recreate follows a stop and builds on the emptied pool. The restart after it starts from a
  // running board, so it has to take down the old entries itself; leftovers would raise the count
  // above the baseline.
  EXPECT_EQ(command(driver, 3), 0);  // recreate
  EXPECT_EQ(pool.entryCount(), parked);
  EXPECT_EQ(command(driver, 1), 0);  // restart
  EXPECT_EQ(pool.entryCount(), parked);
  EXPECT_EQ(countParked(driver, "AOBank"), 16u);
  // No stop comes before this unload, so destroying the driver has to empty the pool by itself.
  // The pool belongs to the world and can still be read afterwards.
  board.driver.reset();  // unload
  EXPECT_EQ(pool.entryCount(), 0u);
}

// --- Hardware not ready ---------------------------------------------------------------------

TEST_F(tGarnetDriver, ABoardThatNeverComesUpIsRecordedNotReadyWithItsEEPROMReachable) {
  tGarnetBoard board("PXIe-K172", nSim::tBoardReadinessModel::neverReady());
  board.make();
  tLintelGarnetDriver& driver = *board.driver;
  // The load reports no error; the record does.
  EXPECT_EQ(load(driver), 0);
  ASSERT_NE(driver.loadFailurePool(), nullptr);
  EXPECT_EQ(driver.loadFailurePool()->code(), -201166);
  // The device survives the failed wait but has no AO bundle, so code that reaches for garnetAO()
  // on such a board must expect null. Banks and DACs are absent, while the AI front end is still
  // parked.
  ASSERT_NE(driver.device(), nullptr);
  EXPECT_EQ(static_cast<tLintelGarnetDevice*>(driver.device())->garnetAO(), nullptr);
  EXPECT_EQ(driver.findPart("AOBank", 0), nullptr);
  EXPECT_EQ(driver.findPart("AO_DAC", 0), nullptr);
  EXPECT_NE(driver.findPart("AIScanningFrontEnd", 0), nullptr);
  EXPECT_TRUE(driver.device()->interruptProxy()->isConnected());
  // Both calls happen within the load: routing is registered and then withdrawn again, before any
  // stop.
  EXPECT_EQ(registrarLog().calls, (std::vector<std::string>{"register", "unregister"}));
  // The model's registers do hold kReg04 and kReg08 here, so the zeros show that the driver does
  // not report them for a board that is not ready.
  EXPECT_EQ(hardwareValues(driver), (std::vector<uint32_t>{0, 0, 0}));
  EXPECT_NE(driver.getEEPROM(board.status), nullptr);
  {
    tControlParameterBlock in, out;
    in.resize(4);
    out.resize(8);
    tStatus2 status;
    driver.control(64, &in, &out, status);
    EXPECT_EQ(status.getCode(), 0) << "the EEPROM answers on a board that did not come up";
  }
  // A recreate in the same state reports it.
  EXPECT_EQ(command(driver, 2), 0);
  // The load returned 0 for the same condition, but a recreate returns an error, and a different
  // one from the recorded code: -201377 from the command, -201166 in the record.
  EXPECT_EQ(command(driver, 3), -201377);
  EXPECT_EQ(driver.loadFailurePool()->code(), -201166);
  command(driver, 2);
}

TEST_F(tGarnetDriver, ASimulatedBoardNeverWaitsAndIsBuiltWhole) {
  tGarnetBoard board("PXIe-K171", nSim::tBoardReadinessModel::neverReady());
  board.make();
  // Has to be set before the load, which is where the readiness wait would take place.
  board.driver->deviceContext().simulated = 1;
  EXPECT_EQ(load(*board.driver), 0);
  EXPECT_EQ(board.driver->loadFailurePool(), nullptr);
  // Zero reads of 0x58 prove that the wait was skipped altogether, not merely that its timeout was
  // ignored.
  EXPECT_EQ(board.ready.reads(0x58), 0u);
  EXPECT_EQ(countParked(*board.driver, "AOBank"), 8u);
  command(*board.driver, 2);
}

TEST_F(tGarnetDriver, ComesUpWholeOnARestartOnceTheBoardIsReady) {
  // Ready only after more polls than one wait makes (about 1500).
  nSim::tBoardReadinessModel::tOptions late;
  // With 2000 polls needed and about 1500 spent by the load, some 500 remain, which the wait of
  // the restart can cover. A value above about 3000 would make the restart fail too.
  late.control58.pollsBeforeReady = 2000;
  tGarnetBoard board("PCIe-K171", late);
  board.make();
  tLintelGarnetDriver& driver = *board.driver;
  EXPECT_EQ(load(driver), 0);
  ASSERT_NE(driver.loadFailurePool(), nullptr);
  EXPECT_EQ(command(driver, 1), 0);
  // A successful restart also has to remove the failure record left by the load.
  EXPECT_EQ(driver.loadFailurePool(), nullptr);
  EXPECT_EQ(countParked(driver, "AOBank"), 8u);
  EXPECT_EQ(hardwareValues(driver), (std::vector<uint32_t>{kReg04, kReg08, 0}));
  command(driver, 2);
}

// --- Records the load refuses -----------------------------------------------------------------

TEST_F(tGarnetDriver, RecordsWithoutBanksOrOffTheBridgeFailTheLoad) {
  struct tCase {
    const char* name;
    // Each case receives all three objects and alters one. The lambdas capture nothing, which is
    // what lets them convert to this plain function pointer.
    void (*change)(tProduct& p, tAOCaps& ao, tBusDescriptor& bus);
  };
  const tCase cases[] = {
      {"no channels per bank", [](tProduct&, tAOCaps& ao, tBusDescriptor&) { ao.channelsPerBank = 0; }},
      {"no AO", [](tProduct& p, tAOCaps&, tBusDescriptor&) { p.record.aoCaps = nullptr; }},
      {"USB bus", [](tProduct&, tAOCaps&, tBusDescriptor& bus) { bus.kind = 4; }},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tGarnetBoard board("PXIe-K171");
    // The cases edit local copies, so the structures the record pointed at stay unchanged for the
    // next case.
    tAOCaps ao = *board.product.record.aoCaps;
    tBusDescriptor bus = *board.product.record.bus;
    board.product.record.aoCaps = &ao;
    board.product.record.bus = &bus;
    // Runs after the record has been pointed at the copies. In the other order the "no AO" case
    // would have its null pointer overwritten and would test an ordinary board.
    c.change(board.product, ao, bus);
    board.make();
    // The return value is left unchecked; the case is decided by the failure record and by the
    // absence of banks.
    load(*board.driver);
    ASSERT_NE(board.driver->loadFailurePool(), nullptr);
    EXPECT_EQ(board.driver->loadFailurePool()->code(), -50150);
    EXPECT_EQ(board.driver->findPart("AOBank", 0), nullptr);
    command(*board.driver, 2);
  }
}

TEST_F(tGarnetDriver, ThreePFIPortsGetNoPowerupPrimitive) {
  tGarnetBoard board("PXIe-K172");
  board.product.ports.pfiPortCount = 3;
  board.make();
  ASSERT_EQ(load(*board.driver), 0);
  EXPECT_EQ(powerupRecordsOf(*board.driver), 0u);
  // The lookup by name confirms that the primitive is absent, since a part with zero records would
  // also have given 0 above.
  EXPECT_EQ(board.driver->findPart("ProgPowerupPrim", 0), nullptr);
  command(*board.driver, 2);
}

// States stored through the power-up primitive reach the lines at the next
// load: record 0 the port-0 lines (DO 0x08 drive enables, 0x04 values),
// the records after it the PFI lines (0xA4 directions, 0xE0 values), one
// byte of PFI lines each; a board with one PFI port keeps its upper PFI
// lines inputs whatever record 2 holds.
TEST_F(tGarnetDriver, StoredPowerupStatesReachThePortsAtTheNextLoad) {
  struct tCase {
    const char* model;
    uint32_t pfiDriven;
    uint32_t pfiLevels;
  };
  const tCase cases[] = {
      {"PCIe-K171", 0x000F, 0x0005},
      {"PXIe-K172", 0xF00F, 0xA005},
  };
  // The clear bits of the second value are the driven lines, and the third value holds their
  // levels. Record 0 gives drive 0x0F and levels 0x0A on port 0. Record 1 gives 0x0F and 0x05 for
  // the low PFI byte. Record 2 gives 0xF0 and 0xA0 for the high byte, so two PFI ports read 0xF00F
  // and 0xA005, and one port 0x000F and 0x0005.
  const nVQKAZ000::tProgPowerupRecord stored[3] = {{1, 0xF0, 0x0A}, {1, 0xF0, 0x05}, {1, 0x0F, 0xA0}};
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.model);
    tGarnetBoard board(c.model);
    board.make();
    tLintelGarnetDriver& driver = *board.driver;
    ASSERT_EQ(load(driver), 0);
    const tBridgeBoardDriver::tPart* part = driver.findPart(nVQKAZ000::kProgPowerupPrimName, 0);
    ASSERT_NE(part, nullptr);
    auto* pool = objectCast<nVQKAZ000::tProgPowerupResource>(static_cast<tObject*>(part->leaf));
    ASSERT_NE(pool, nullptr);
    tStatus2 status;
    // All three records are passed even to the board whose primitive has two, and the call still
    // has to succeed.
    pool->getResource()->setPowerupStates(stored, 3, status);
    ASSERT_EQ(status.getCode(), 0);
    // The stop takes down the parts, so part and pool must not be used after it. The bus and its
    // register maps are fetched anew from the rebuilt device.
    EXPECT_EQ(command(driver, 2), 0);
    EXPECT_EQ(command(driver, 3), 0);

    tLintelQTM3Bus& bus = *driver.device()->qtm3Bus();
    tDO* outputs = bus.getDO(status);
    tTriggers* triggers = bus.getTriggers(status);
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_EQ(outputs->reg08.softCopy(), 0x0Fu) << "port 0 drives the lines its record drives, no others";
    // Levels are compared on the driven lines alone, whereas the drive enables above must match
    // exactly.
    EXPECT_EQ(outputs->reg04.softCopy() & 0x0Fu, 0x0Au);
    EXPECT_EQ(triggers->regA4.softCopy() & 0xFFFFu, c.pfiDriven);
    EXPECT_EQ(triggers->regE0W.softCopy() & c.pfiDriven, c.pfiLevels);
    command(driver, 2);
  }
}

TEST_F(tGarnetDriver, WithoutADeviceSelfTestFailsAndNothingIsParked) {
  tGarnetBoard board("PXIe-K171");
  board.make();
  tStatus2 status;
  // There has been no load, so the driver has no device to test.
  board.driver->reinitializeDevice(status);
  EXPECT_EQ(status.getCode(), -50150);
  // A fresh status keeps the self-test's error out of this result: populating without a device is
  // no error, it just builds nothing.
  tStatus2 clean;
  board.driver->populateResources(clean);
  EXPECT_EQ(clean.getCode(), 0);
  EXPECT_EQ(registrarLog().live, 0);
  EXPECT_EQ(board.driver->partCount(), 0u);
}

TEST(tGarnetDriverCommands, EveryCodeOnALoadedBoard) {
  // The readiness model stands in for the bridge registers a reboot polls,
  // so the reboot of command 60 times out on this board model.
  const tExpectedCode kServed[] = {
      {1, 0},  {2, 0},  {3, 0},  {5, 0},  {6, 0},  {8, kErrNotAllowed}, {11, 0}, {12, 0}, {13, 0},
      {16, 0}, {19, 0}, {60, kErrHardwareTimeout}, {61, 0}, {62, 0}, {63, 0}, {64, kErrNotAllowed}, {65, kErrNotAllowed},
      {66, kErrNotAllowed}, {67, 0}, {74, 0}, {75, 0},
  };
  expectEveryCode(
      [] {
        // The helper gets a factory and so makes its own boards. They live on the heap because the
        // driver keeps to the address of the record inside the board, which a move would change.
        auto board = std::make_unique<tGarnetBoard>("PXIe-K171");
        board->make();
        return board;
      },
      kServed);
}

TEST(tGarnetDriverSweep, InitializeLoadStopAndUnloadEachLoadOrRecordTheirFailure) {
  tGarnetBoard board("PXIe-K171");
  registrarLog() = {};
  // Taken once the board exists, so its own allocations belong to the baseline and are not counted
  // as leaks of the sweep.
  const uint32_t live = runtimeLive();
  // The sweep makes its own drivers, so make() is not called here. The lower bound of 100 catches
  // a sweep that ends after a handful of steps and would otherwise pass without testing much.
  EXPECT_GT(sweepLoadStopAndUnload<tLintelGarnetDriver>(board.world, board.product.record, live), 100u);
}

}  // namespace
}  // namespace nBridgeDriverTest
