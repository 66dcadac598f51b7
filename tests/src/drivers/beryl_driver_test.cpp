// The Beryl driver over a modelled board: what differs from the Quartz
// flow (no AI single-point pool, the AI transfer on the board's own stream
// circuit with its FIFO window at 0x45000, "CIBL0" and the chassis trigger,
// the common-block hardware values, the two self-tests) and the
// hardware-not-ready state across load, recreate and restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "boardReadinessModel.h"
#include "drivers/tLintelBerylDriver.h"
#include "primitives/beryl/tLintelBerylDevice.h"
#include "qtm3/bridge/tLintelInterruptProxy.h"
#include "regmaps/qtm3/tTriggers.h"
#include "src/drivers/bridgeDriverTestSupport.h"
#include "src/qtm3/bridge/busTestSupport.h"

namespace nBridgeDriverTest {
namespace {

using nVQQTM3R100::iKernelTransferResource;
using nVQQTM3R100::iMappedIOResource;
using nVQTESSL100::tBridgeBoardDriver;
using nVQTESSL100::tLintelBerylDriver;

constexpr const char* kFailingRegistrarName = "nBridgeDriverTest::tFailingRegistrar";
constexpr uint32_t kSelect0 = kQTM3 + 0xCF;
constexpr uint32_t kFlags = kQTM3 + 0xCE;

// A registrar whose registration the routing module refuses.
class tFailingRegistrar final : public nVQTESSL100::iTesselRoutableRegistrar {
 public:
  tFailingRegistrar() { ++registrarLog().live; }
  ~tFailingRegistrar() override { --registrarLog().live; }
  void unregisterRouting(const tGUID&, tStatus2&) override {}
  void reserveAll(const tGUID&, tStatus2&) override {}
  void releaseAll(const tGUID&, tStatus2&) override {}
  void registerRouting(const tGUID&, iDevice&, const nVQTESSL100::tRegistrarRoutables&, const char* const*,
                       tStatus2& status) override {
    setStatus(status, kErrNotAllowed, "tFailingRegistrar", __LINE__);
  }
  VQ_OBJECT_CASTS(tFailingRegistrar, iTesselRoutableRegistrar)
};

nSim::tLintelBridgeModel::tOptions berylOptions() {
  nSim::tLintelBridgeModel::tOptions o = fastPolls();
  o.windowSize = 0x60000;
  return o;
}

// A Beryl board whose hardware is ready at once unless the test says
// otherwise; common 0x04 and 0x08 hold preset values and 0x0C reads back.
struct tBerylBoard {
  explicit tBerylBoard(const tVariant& variant = {}, const nSim::tBoardReadinessModel::tOptions& readiness = {},
                       const char* model = "PXIe-K151")
      : product(model, variant), world(product.record, berylOptions()), ready(world.model, readiness) {
    nSim::berylCommonScratch(world.model.window());
    nSim::berylCommonValues(world.model.window());
    driver = makeDriver<tLintelBerylDriver>(world, &product.record, status);
  }
  uint32_t writes(uint32_t offset) {
    return static_cast<uint32_t>(world.model.window().writesAt(offset).size());
  }
  tProduct product;
  tWorld world;
  nSim::tBoardReadinessModel ready;
  tTestClass<tFailingRegistrar> failing{kFailingRegistrarName};
  tStatus2 status;
  std::unique_ptr<tLintelBerylDriver> driver;
};

class tBerylDriver : public tBridgeDriverTest {
 protected:
  nBusTest::tFastVirtualClock clock;
};

std::vector<std::string> parked(const tBridgeBoardDriver& driver) {
  std::vector<std::string> lines;
  for (uint32_t i = 0; i < driver.partCount(); ++i) {
    const tBridgeBoardDriver::tPart& p = driver.part(i);
    if (p.name != nullptr && p.leaf != nullptr) lines.push_back(std::string(p.name) + " " + std::to_string(p.index));
  }
  return lines;
}
bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The out words of a command, its status first.
std::vector<int64_t> answer(tLintelBerylDriver& driver, uint32_t code, std::vector<uint32_t> in = {}) {
  tControlParameterBlock inBlock, out;
  int32_t scratch = 0;
  inBlock.resize(static_cast<uint32_t>(4 * in.size()));
  for (uint32_t w : in) inBlock.setU32(w, scratch);
  out.resize(64);
  tStatus2 status;
  driver.control(code, in.empty() ? nullptr : &inBlock, &out, status);
  std::vector<int64_t> words{status.getCode()};
  for (uint32_t i = 0; i + 4 <= out.writePosition(); i += 4) {
    uint32_t v = 0;
    for (uint32_t b = 0; b < 4; ++b) v |= uint32_t{out.getData()[i + b]} << (8 * b);
    words.push_back(v);
  }
  return words;
}

TEST_F(tBerylDriver, RefusesABoardOnUSB) {
  nPlatformHarness::tDeviceTreeStandIn tree;
  tResourcePool pool;
  nPlatformHarness::setFrameworkResourcePool(&pool);
  const tProductCapsRecord* usb = nullptr;
  for (const tProductCapsRecord* r : tCapsList::records())
    if (usb == nullptr && r->busKind() == kBusKindUSB) usb = r;
  ASSERT_NE(usb, nullptr);
  auto& node = tree.addUsbBoard(kNode + 1, usb->productId);
  uint8_t bytes[16];
  std::memcpy(bytes, &kGuid, sizeof bytes);
  node.setIdentifier(bytes);
  tLintelBerylDriver driver;
  tStatus2 status;
  driver.initialize(kGuid, kNode + 1, status);
  nPlatformHarness::setFrameworkResourcePool(nullptr);
  EXPECT_EQ(status.getCode(), kErrNotAllowed);
}

// Beryl parks the Quartz flow's parts less the AI single-point pool; its AI
// transfer runs on the board's own stream circuit and its FIFO window sits
// 0x40000 + 0x5000 into the board window.
TEST_F(tBerylDriver, PopulatesTheQuartzListWithoutTheAISinglePoint) {
  tBerylBoard board;
  auto& driver = *board.driver;
  ASSERT_EQ(load(driver), 0);
  const std::vector<std::string> lines = parked(driver);
  for (const char* line : {"AIScanningFrontEnd 0", "AITimingController 0", "KernelTransfer 0",
                           "SubsystemWithStreamCircuitMappedIO 0", "InputHWTSPControllerPrimitive 1",
                           "OutputHWTSPControllerPrimitive 1", "DMAMappedIO 0", "tEEPROM 0", "CalibrationPWM 0"})
    EXPECT_TRUE(has(lines, line)) << line;
  EXPECT_FALSE(has(lines, "InputHWTSPControllerPrimitive 0"));
  for (uint32_t stream = 0; stream < 8; ++stream)
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "KernelTransfer " + std::to_string(stream)),
              stream == 6 && board.product.record.aoCaps == nullptr ? 0 : 1)
        << stream;
  EXPECT_EQ(board.world.pool.entryCount(), lines.size());

  const auto* fifo = objectCast<iMappedIOResource>(
      static_cast<tObject*>(driver.findPart("SubsystemWithStreamCircuitMappedIO", 0)->leaf));
  ASSERT_NE(fifo, nullptr);
  EXPECT_EQ(fifo->parameters().address - driver.windowBase(), 0x45000u);
  EXPECT_EQ(fifo->parameters().a, 0x1000u);
  const auto* counterWindow = objectCast<iMappedIOResource>(
      static_cast<tObject*>(driver.findPart("SubsystemWithStreamCircuitMappedIO", 1)->leaf));
  EXPECT_EQ(counterWindow->parameters().address - driver.windowBase(), 0x27000u) << "the others stay the Quartz ones";

  auto* beryl = static_cast<tLintelBerylDevice*>(driver.device());
  const auto* ai = objectCast<iKernelTransferResource>(static_cast<tObject*>(driver.findPart("KernelTransfer", 0)->leaf));
  ASSERT_NE(ai, nullptr);
  EXPECT_EQ(ai->parameters().streamCircuit, beryl->boardBus()->boardStreamCircuit());
  tStatus2 probe;
  EXPECT_EQ(ai->parameters().dmaChannel, beryl->qtm3Bus()->getDMAChannel(0, probe));
  const auto* counter =
      objectCast<iKernelTransferResource>(static_cast<tObject*>(driver.findPart("KernelTransfer", 1)->leaf));
  EXPECT_EQ(counter->parameters().streamCircuit, beryl->qtm3Bus()->getStreamCircuit(1, probe));
  EXPECT_EQ(command(driver, 2), 0);
}

// After registration: "CIBL7" then "CIBL0", select 0 bits 0..6 = 40 with
// bit 7 kept, 0xCE bit 0 set; a refused registration writes neither.
TEST_F(tBerylDriver, DeclaresCIBL0AndProgramsTheChassisTrigger) {
  {
    tBerylBoard board;
    auto& driver = *board.driver;
    ASSERT_EQ(load(driver), 0);
    EXPECT_EQ(board.world.routing.nonRoutableCount(kGuid), 2u);
    EXPECT_STREQ(board.world.routing.nonRoutableAt(kGuid, 0), "CIBL7");
    EXPECT_STREQ(board.world.routing.nonRoutableAt(kGuid, 1), "CIBL0");
    EXPECT_EQ(board.world.model.window().writesAt(kSelect0), (std::vector<uint64_t>{40}));
    EXPECT_EQ(board.world.model.window().writesAt(kFlags).back() & 1, 1u);
    // Bit 7 of the select is kept.
    tStatus2 status;
    tTriggers* triggers = driver.device()->qtm3Bus()->getTriggers(status);
    triggers->arrayCF[0].set(0x80 | 3, &status);
    driver.setupRouting(status);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_EQ(board.world.model.window().writesAt(kSelect0).back(), 0x80u | 40);
    EXPECT_EQ(command(driver, 2), 0);
  }
  {
    tVariant variant;
    variant.registrar = kFailingRegistrarName;
    tBerylBoard board(variant);
    EXPECT_EQ(load(*board.driver), kErrNotAllowed);
    EXPECT_EQ(board.writes(kSelect0), 0u);
    EXPECT_EQ(board.writes(kFlags), 0u);
    command(*board.driver, 2);
  }
}

TEST_F(tBerylDriver, ReportsTheCommonRegistersAndRunsBothSelfTests) {
  tBerylBoard board;
  auto& driver = *board.driver;
  ASSERT_EQ(load(driver), 0);
  EXPECT_EQ(answer(driver, 61), (std::vector<int64_t>{0, nSim::kBerylCommon04, nSim::kBerylCommon08, 0}));
  EXPECT_EQ(command(driver, 16), 0);
  EXPECT_GT(board.writes(0x40000 + 0x0C), 0u) << "the composite map's scratch was walked";
  nSim::berylCommonScratch(board.world.model.window(), 1u << 3, 0);
  EXPECT_EQ(command(driver, 16), -200020);
  EXPECT_EQ(command(driver, 2), 0);
}

// The matrix of a board whose hardware never comes up.
TEST_F(tBerylDriver, AHardwareNotReadyBoardKeepsOnlyItsEEPROM) {
  tBerylBoard board({}, nSim::tBoardReadinessModel::neverReady());
  auto& driver = *board.driver;
  EXPECT_EQ(load(driver), 0);
  EXPECT_EQ(*driver.hardwareNotReadyFlag(), 1u);
  EXPECT_EQ(command(driver, 63), -201166) << "the load failure";
  EXPECT_EQ(board.world.pool.entryCount(), 1u) << "only the load-failure record";
  EXPECT_EQ(parked(driver), (std::vector<std::string>{"tEEPROM 0", "CalibrationPWM 0"}));
  EXPECT_EQ(driver.device()->interruptProxy(), nullptr);
  EXPECT_EQ(std::count(registrarLog().calls.begin(), registrarLog().calls.end(), "register"), 0) << "nothing registered";
  EXPECT_EQ(board.world.routing.nonRoutableCount(kGuid), 0u);
  EXPECT_EQ(board.writes(kSelect0), 0u);
  EXPECT_EQ(answer(driver, 61), (std::vector<int64_t>{0, 0, 0, 0}));
  EXPECT_EQ(answer(driver, 64, {0})[0], 0);
  EXPECT_EQ(answer(driver, 65, {0, 4}).size(), 2u) << "the EEPROM answers";
  EXPECT_EQ(answer(driver, 65, {0, 4})[0], 0);
  // The self-test: command 16 answers the load failure; the test itself
  // walks board services alone.
  EXPECT_EQ(command(driver, 16), -201166);
  board.world.model.window().clearLog();
  tStatus2 selfTest;
  driver.reinitializeDevice(selfTest);
  EXPECT_EQ(selfTest.getCode(), 0);
  EXPECT_EQ(board.writes(0x40000 + 0x0C), 0u) << "the board test is skipped";
  EXPECT_EQ(board.writes(kQTM3 + 0x04), 64u);

  EXPECT_EQ(command(driver, 2), 0);
  EXPECT_EQ(command(driver, 3), -201377) << "recreate, still not ready";
  EXPECT_EQ(command(driver, 63), -201166);
  EXPECT_EQ(parked(driver), (std::vector<std::string>{"tEEPROM 0", "CalibrationPWM 0"}));

  // The board comes up; the stopped driver is recreated whole.
  board.ready.comeUp();
  EXPECT_EQ(command(driver, 3), 0) << "recreate once the board is up";
  EXPECT_EQ(*driver.hardwareNotReadyFlag(), 0u);
  EXPECT_NE(driver.device()->interruptProxy(), nullptr);
  EXPECT_TRUE(has(parked(driver), "AIScanningFrontEnd 0"));
  EXPECT_EQ(board.world.routing.nonRoutableCount(kGuid), 2u);
  EXPECT_EQ(answer(driver, 61)[1], nSim::kBerylCommon04);
  EXPECT_EQ(command(driver, 2), 0);
}

// A board that misses its first bring-up and is there at the next: the
// load records it not ready, the restart's bring-up finds it and builds
// it whole.
TEST_F(tBerylDriver, ALateBoardComesUpWholeAtTheRestart) {
  tBerylBoard board({}, nSim::tBoardReadinessModel::lateBy(1));
  auto& driver = *board.driver;
  EXPECT_EQ(load(driver), 0);
  EXPECT_EQ(command(driver, 63), -201166);
  EXPECT_EQ(parked(driver), (std::vector<std::string>{"tEEPROM 0", "CalibrationPWM 0"}));
  EXPECT_EQ(command(driver, 1), 0);  // restart
  EXPECT_EQ(command(driver, 63), 0);
  EXPECT_EQ(*driver.hardwareNotReadyFlag(), 0u);
  EXPECT_EQ(board.ready.commandWrites(), 2u) << "one wait per bring-up";
  EXPECT_TRUE(has(parked(driver), "AIScanningFrontEnd 0"));
  EXPECT_EQ(board.world.routing.nonRoutableCount(kGuid), 2u);
  EXPECT_EQ(command(driver, 2), 0);
}

TEST_F(tBerylDriver, LifeCycleDestroysEachResourceOnce) {
  tBerylBoard board;
  auto& driver = *board.driver;
  ASSERT_EQ(load(driver), 0);
  const uint32_t parked = board.world.pool.entryCount();
  EXPECT_EQ(command(driver, 2), 0);  // stop
  EXPECT_EQ(board.world.pool.entryCount(), 0u);
  EXPECT_EQ(nVQQTM3R100::tQTM3Resources::liveTotal(), 0u);
  EXPECT_FALSE(driver.isCreated());
  EXPECT_EQ(command(driver, 3), 0);  // recreate
  EXPECT_EQ(board.world.pool.entryCount(), parked);
  EXPECT_EQ(command(driver, 1), 0);  // restart
  EXPECT_EQ(board.world.pool.entryCount(), parked);
  EXPECT_EQ(board.world.routing.nonRoutableCount(kGuid), 2u);
  EXPECT_EQ(registrarLog().live, 1);
  board.driver.reset();  // unload
  EXPECT_EQ(board.world.pool.entryCount(), 0u);
}

// Every allocation of initialize, the load (ready and not ready), the stop
// and the unload fails once in turn: each run loads or records its failure,
// and everything comes back.
TEST_F(tBerylDriver, EveryFailedAllocationLoadsOrRecordsItsFailure) {
  for (bool notReady : {false, true}) {
    SCOPED_TRACE(notReady ? "not ready" : "ready");
    tBerylBoard board({}, notReady ? nSim::tBoardReadinessModel::neverReady() : nSim::tBoardReadinessModel::tOptions{});
    {
      // What the first load sets up once for the process is not the
      // driver's to give back.
      ASSERT_EQ(load(*board.driver), 0);
      board.driver.reset();
    }
    const uint32_t live = runtimeLive();
    const uint64_t runs = sweepLoadStopAndUnload<tLintelBerylDriver>(board.world, board.product.record, live);
    EXPECT_GT(runs, notReady ? 10u : 100u);
  }
}

// Every driver command code on a freshly loaded Beryl board, with the in
// block's first word 1.
TEST_F(tBerylDriver, EveryCodeOnALoadedBoard) {
  // The board's readiness handshake takes the registers the bridge's own
  // restart polls, so a restart with reboot runs out here (-50152).
  const tExpectedCode kServed[] = {
      {1, 0},  {2, 0},  {3, 0},  {5, 0},  {6, 0},  {8, kErrNotAllowed}, {11, 0}, {12, 0}, {13, 0},
      {16, 0}, {19, 0}, {60, -50152}, {61, 0}, {62, 0}, {63, 0}, {64, kErrNotAllowed},
      {65, kErrNotAllowed}, {66, kErrNotAllowed}, {67, 0}, {74, 0}, {75, 0},
  };
  expectEveryCode([] { return std::make_unique<tBerylBoard>(); }, kServed);
}

}  // namespace
}  // namespace nBridgeDriverTest
