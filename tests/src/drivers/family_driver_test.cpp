// The Jasper and Onyx drivers over modelled boards: each product's
// population as the difference from the Quartz list, the self-test and the
// hardware values through the driver commands, and, for each family, the
// bus kind initialize refuses, every command code on a loaded board, the
// life cycle and an allocation sweep.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "drivers/tLintelJasperDriver.h"
#include "drivers/tLintelOnyxDriver.h"
#include "src/drivers/bridgeDriverTestSupport.h"
#include "src/qtm3/bridge/busTestSupport.h"
#include "testkit/sweep.h"

namespace nBridgeDriverTest {
namespace {

using nVQTESSL100::tLintelJasperDriver;
using nVQTESSL100::tLintelOnyxDriver;

class tFamilyDriver : public tBridgeDriverTest {};

// --- Population: the Quartz list, less what the family leaves out ---------------------

// A Jasper board parks exactly what a Quartz board does, its temperature
// sensor included.
const tProductCase kJasperProducts[] = {
    {"PCIe-K114", {.aoChannels = 2}, "InternalTriggerA7"},
    {"PCIe-K116", {.aoChannels = 2}, "InternalTriggerA7"},
    {"PXIe-K116", {.aoChannels = 2}, "CIBL7"},
};
// An Onyx board parks no "TemperatureSensor": the Quartz list without it.
// Every Onyx record has the DIO hardware-timing flag.
constexpr tFacts onyx(uint32_t ao, bool trigger) {
  return {.aoChannels = ao, .temperatureSensor = false, .hardwareTiming = true, .analogTrigger = trigger};
}
const tProductCase kOnyxProducts[] = {
    {"PCIe-K101", onyx(0, false), "InternalTriggerA7"}, {"PCIe-K102", onyx(2, false), "InternalTriggerA7"},
    {"PCIe-K103", onyx(4, false), "InternalTriggerA7"}, {"PCIe-K111", onyx(2, false), "InternalTriggerA7"},
    {"PCIe-K112", onyx(4, false), "InternalTriggerA7"}, {"PCIe-K121", onyx(2, true), "InternalTriggerA7"},
    {"PCIe-K122", onyx(4, true), "InternalTriggerA7"},  {"PCIe-K131", onyx(2, true), "InternalTriggerA7"},
    {"PCIe-K132", onyx(4, true), "InternalTriggerA7"},  {"PXIe-K103", onyx(4, false), "CIBL7"},
    {"PXIe-K111", onyx(2, false), "CIBL7"},             {"PXIe-K112", onyx(4, false), "CIBL7"},
    {"PXIe-K113", onyx(2, true), "CIBL7"},              {"PXIe-K123", onyx(2, true), "CIBL7"},
    {"PXIe-K131", onyx(2, true), "CIBL7"},              {"PXIe-K132", onyx(4, true), "CIBL7"},
    {"PXIe-K133", onyx(2, true), "CIBL7"},              {"PXIe-K142", onyx(2, true), "CIBL7"},
};

TEST_F(tFamilyDriver, EachJasperProductParksTheQuartzList) {
  expectEachProductParks<tLintelJasperDriver>(kJasperProducts);
}

TEST_F(tFamilyDriver, EachOnyxProductParksTheQuartzListWithoutTemperatureSensor) {
  expectEachProductParks<tLintelOnyxDriver>(kOnyxProducts);
}

// --- Self-tests and hardware values through the driver commands -----------------------------

struct tSelfTestRun {
  int32_t code;
  bool boardRegisterTouched;
  std::vector<uint64_t> boardServicesWrites;  // offsets within board services, 0x00..0x7F
};

template <class tDriver>
tSelfTestRun runSelfTest(const char* model, uint32_t stuckScratchBits, bool dropBoardLine) {
  tBoardUnderTest<tDriver> board(model);
  auto& [product, world, status, driver] = board;
  EXPECT_EQ(load(*driver), 0);
  nSim::tDroppingLinesDevice dropping(world.logic, 0x0C, 0x80);
  if (stuckScratchBits != 0) nSim::stuckScratch(world.model.window(), stuckScratchBits, 0);
  if (dropBoardLine) world.model.attachPortDevice(1, &dropping);
  world.logic.clearLog();
  world.model.window().clearLog();
  tSelfTestRun run{command(*driver, 16), !world.logic.log().empty() || dropBoardLine, {}};
  for (const auto& access : world.model.window().log()) {
    if (!access.write || access.offset < kQTM3 || access.offset >= kQTM3 + 0x80) continue;
    run.boardServicesWrites.push_back(access.offset - kQTM3);
  }
  if (dropBoardLine) world.model.attachPortDevice(1, &world.logic);
  return run;
}

TEST_F(tFamilyDriver, SelfTestsRunThroughCommand16) {
  struct tCase {
    const char* name;
    bool jasper;  // else Onyx
    uint32_t stuckScratchBits;
    bool dropBoardLine;
    int32_t code;
    bool boardRegisterTouched;
  };
  const tCase cases[] = {
      {"Jasper healthy: both tests", true, 0, false, 0, true},
      {"Jasper stuck bit in 0x04: the board register untested", true, 0x10, false, kErrSelfTestRegisterMismatch,
       false},
      {"Jasper stuck line in board register 0x0C", true, 0, true, kErrHardwareTimeout, true},
      {"Onyx healthy: the register test alone", false, 0, false, 0, false},
      {"Onyx stuck bit in 0x04", false, 0x10, false, kErrSelfTestRegisterMismatch, false},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = c.jasper ? runSelfTest<tLintelJasperDriver>("PXIe-K116", c.stuckScratchBits, c.dropBoardLine)
                              : runSelfTest<tLintelOnyxDriver>("PXIe-K111", c.stuckScratchBits, c.dropBoardLine);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.boardRegisterTouched, c.boardRegisterTouched);
    if (!c.jasper) {
      // The Onyx test writes board services 0x04 and nothing else.
      EXPECT_FALSE(run.boardServicesWrites.empty());
      for (uint64_t offset : run.boardServicesWrites) EXPECT_EQ(offset, 0x04u);
    }
  }
}

// Driver command 61: the three hardware values, 0 on both families.
TEST_F(tFamilyDriver, HardwareValuesAreZero) {
  auto expectZeros = [](nVQTESSL100::tTesselDriver& driver) {
    tControlParameterBlock out;
    out.resize(64);
    tStatus2 status;
    driver.control(61, nullptr, &out, status);
    EXPECT_EQ(status.getCode(), 0);
    ASSERT_EQ(out.writePosition(), 12u);
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(out.getData()[i], 0u) << "byte " << i;
  };
  {
    tBoardUnderTest<tLintelJasperDriver> board("PXIe-K116");
    ASSERT_EQ(load(*board.driver), 0);
    expectZeros(*board.driver);
  }
  {
    tBoardUnderTest<tLintelOnyxDriver> board("PXIe-K111");
    ASSERT_EQ(load(*board.driver), 0);
    expectZeros(*board.driver);
  }
}

// --- One typed suite per family -----------------------------------------------------------------

struct tJasper {
  using tDriver = tLintelJasperDriver;
  static constexpr const char* kModel = "PXIe-K116";
  // The capability list holds no USB Jasper board; the remote Quartz's
  // record stands for one.
  static constexpr uint32_t kUsbProductId = 0x2073696D;
};
struct tOnyx {
  using tDriver = tLintelOnyxDriver;
  static constexpr const char* kModel = "PXIe-K111";
  static constexpr uint32_t kUsbProductId = 0x6004;  // USB-K111
};

template <class tFamily>
class tEachFamily : public tFamilyDriver {};
using tFamilies = testing::Types<tJasper, tOnyx>;
class tFamilyNames {
 public:
  template <class T>
  static std::string GetName(int) {
    return std::is_same_v<T, tJasper> ? "Jasper" : "Onyx";
  }
};
TYPED_TEST_SUITE(tEachFamily, tFamilies, tFamilyNames);

// A USB board of the family's records (the remote driver's) is refused.
TYPED_TEST(tEachFamily, InitializeRefusesTheUSBBusKind) {
  tBoardUnderTest<typename TypeParam::tDriver> board(TypeParam::kModel);
  constexpr uint32_t kUsbNode = kNode + 1;
  board.world.tree.addUsbBoard(kUsbNode, TypeParam::kUsbProductId);
  typename TypeParam::tDriver driver;
  tStatus2 status;
  driver.initialize(kGuid, kUsbNode, status);
  ASSERT_NE(driver.productRecord(), nullptr);
  EXPECT_EQ(driver.productRecord()->busKind(), kBusKindUSB);
  EXPECT_EQ(status.getCode(), kErrNotAllowed);
}

TYPED_TEST(tEachFamily, EveryCommandCodeOnALoadedBoard) {
  expectEveryCommandCode<typename TypeParam::tDriver>(TypeParam::kModel);
}

TYPED_TEST(tEachFamily, LoadStopRecreateRestartAndUnload) {
  expectLifeCycle<typename TypeParam::tDriver>(TypeParam::kModel);
}

TYPED_TEST(tEachFamily, AllocationSweepOverLoadStopAndUnload) {
  sweepLoadStopAndUnload<typename TypeParam::tDriver>(TypeParam::kModel);
}

}  // namespace
}  // namespace nBridgeDriverTest
