// The board self-tests over the bridge model: walking bits through board
// services 0x04 with a stuck data bit caught on the first value that shows
// it, the data-line patterns through the board logic's 0x0C (a dropped bit
// 7 fails at 0xAA), the neutral pass of a simulated board, the Beryl
// common-block walk and its skip after a post-load, and a second run that
// writes every value again.
#include <gtest/gtest.h>

#include "boardBusTestSupport.h"
#include "harness/faults.h"
#include "primitives/beryl/berylSelfTests.h"
#include "primitives/quartz/quartzSelfTests.h"
#include "support/statusCodes.h"
#include "testkit/sweep.h"

namespace nBoardBusTest {
namespace {

using nBoardSelfTests::kDataLinePatterns;
using nSim::iSimConfigPortDevice;
using nSim::tSimRegisterWindow;

using tSelfTests = tBusFixture;

constexpr uint32_t kScratch = kQTM3 + 0x04;
constexpr uint32_t kBerylCommonScratch = 0x40000 + 0x0C;

// The values of one walk: ones from bit 0 up, then zeros.
std::vector<uint64_t> walkValues(size_t count = 64) {
  std::vector<uint64_t> values;
  for (uint32_t i = 0; i < 32; ++i) values.push_back(uint32_t{1} << i);
  for (uint32_t i = 0; i < 32; ++i) values.push_back(~(uint32_t{1} << i));
  values.resize(count);
  return values;
}

// A 32-bit register that reads back what was written, with data lines
// stuck at 0 or 1.
void stuckRegister(tSimRegisterWindow& window, uint32_t offset, uint32_t stuckAt0, uint32_t stuckAt1) {
  window.onWrite(offset, [=](tSimRegisterWindow& w, uint32_t at, uint32_t width, uint64_t value) {
    w.setReadValue(at, width, (value | stuckAt1) & ~uint64_t{stuckAt0});
  });
}

TEST_F(tSelfTests, WalkingBitsStopAtTheFirstValueThatShowsAStuckLine) {
  struct tCase {
    const char* name;
    uint32_t stuckAt0;
    uint32_t stuckAt1;
    int32_t code;
    size_t writes;  // values written before the test stopped
  };
  const tCase cases[] = {
      {"a sound register", 0, 0, 0, 64},
      {"bit 5 stuck at 0: the walking one that sets it", 1u << 5, 0, kErrSelfTestRegisterMismatch, 6},
      // A line stuck at 1 shows on the first value that leaves it clear:
      // 1 << 0 reads 0x201.
      {"bit 9 stuck at 1: the first walking one", 0, 1u << 9, kErrSelfTestRegisterMismatch, 1},
      {"bit 31 stuck at 0", 1u << 31, 0, kErrSelfTestRegisterMismatch, 32},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tBoardModel board;
    stuckRegister(board.model.window(), kScratch, c.stuckAt0, c.stuckAt1);
    tStatus2 setup;
    tModulePtr<tLintelQTM3Bus> bus = bringUp(0, board.model.device(), quartzDescriptors(), setup);
    ASSERT_EQ(setup.getCode(), 0);
    tStatus2 status;
    nBoardSelfTests::selfTestRegisters(bus.get(), status);
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_EQ(board.model.window().writesAt(kScratch), walkValues(c.writes));
  }
}

// Each read-back leaves the soft copy at the value read, so a second run
// differs from it at every step and writes all 64 values again.
TEST_F(tSelfTests, ASecondRunWritesEveryValueAgain) {
  tBoardModel board;
  stuckRegister(board.model.window(), kScratch, 0, 0);
  tStatus2 setup;
  tModulePtr<tLintelQTM3Bus> bus = bringUp(0, board.model.device(), quartzDescriptors(), setup);
  ASSERT_EQ(setup.getCode(), 0);
  tStatus2 status;
  nBoardSelfTests::selfTestRegisters(bus.get(), status);
  nBoardSelfTests::selfTestRegisters(bus.get(), status);
  EXPECT_EQ(status.getCode(), 0);
  std::vector<uint64_t> twice = walkValues();
  const std::vector<uint64_t> once = walkValues();
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(board.model.window().writesAt(kScratch), twice) << "every read-back leaves the soft copy at the value";
}

TEST_F(tSelfTests, RegisterTestOnAFailedStatusOrWithoutBusTouchesNothing) {
  tStatus2 held;
  held.setCode(-1, "test", __FILE__, __LINE__);
  nBoardSelfTests::selfTestRegisters(nullptr, held);
  EXPECT_EQ(held.getCode(), -1);
  tStatus2 status;
  nBoardSelfTests::selfTestRegisters(nullptr, status);
  EXPECT_EQ(status.getCode(), kErrMissingObject);
  tStatus2 board;
  nBoardSelfTests::selfTestBoardRegister(nullptr, board);
  EXPECT_EQ(board.getCode(), kErrMissingObject);
  tStatus2 beryl;
  nBoardSelfTests::selfTestBoardScratchRegister(nullptr, 0, beryl);
  EXPECT_EQ(beryl.getCode(), kErrMissingObject);
}

// The board logic with one data line of register 0x0C that never reads 1.
class tDroppingLogic final : public iSimConfigPortDevice {
 public:
  explicit tDroppingLogic(tBoardLogicModel& logic, uint8_t dropped) : _logic(logic), _dropped(dropped) {}
  uint64_t transfer(const tTransfer& transfer) override {
    const uint64_t value = _logic.transfer(transfer);
    return !transfer.write && transfer.offset == 0x0C ? value & ~uint64_t{_dropped} : value;
  }

 private:
  tBoardLogicModel& _logic;
  uint8_t _dropped;
};

TEST_F(tSelfTests, DataLinePatternsThroughTheBoardLogic) {
  struct tCase {
    const char* name;
    bool jasper;
    uint8_t dropped;
    int32_t code;
    size_t patterns;
  };
  const tCase cases[] = {
      {"Quartz, sound", false, 0, 0, 12},
      {"Jasper, sound", true, 0, 0, 12},
      {"Quartz, bit 7 dropped: fails at 0xAA", false, 0x80, kErrHardwareTimeout, 2},
      {"Jasper, bit 0 dropped: fails at 0x55", true, 0x01, kErrHardwareTimeout, 1},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tBoardModel board;
    tDroppingLogic logic(board.logic, c.dropped);
    board.model.attachPortDevice(1, &logic);
    tStatus2 status;
    tModulePtr<tLintelQuartzQTM3Bus> bus;
    if (c.jasper) {
      bus.reset(tLintelJasperQTM3Bus::create(0, &board.model.device(), quartzDescriptors().list(), kGuid, status)
                    .release());
    } else {
      bus = tLintelQuartzQTM3Bus::create(0, &board.model.device(), quartzDescriptors().list(), kGuid, status);
    }
    ASSERT_EQ(status.getCode(), 0);
    nBoardSelfTests::selfTestBoardRegister(bus.get(), status);
    EXPECT_EQ(status.getCode(), c.code);
    const std::vector<uint64_t> expected(kDataLinePatterns, kDataLinePatterns + c.patterns);
    EXPECT_EQ(board.logic.writesAt(0x0C), expected);
    board.model.attachPortDevice(1, &board.logic);
  }
}

TEST_F(tSelfTests, ASimulatedPortBoardPassesTheDataLineTestWithoutAnAccess) {
  nPlatformHarness::tPlatformDeviceStandIn device;
  tStatus2 status;
  auto bus = tLintelQuartzQTM3Bus::create(1, &device, quartzDescriptors().list(), kGuid, status);
  ASSERT_EQ(status.getCode(), 0);
  nBoardSelfTests::selfTestBoardRegister(bus.get(), status);
  EXPECT_EQ(status.getCode(), 0) << "the window reads 0xCC whatever is written: nothing to test";
}

struct tBerylBoard {
  tBoardModel board{true};
  nSim::tBoardReadinessModel readiness{board.model, {}};
  nSim::tBerylBoardModel boardBlock{board.model};
};

TEST_F(tSelfTests, BerylWalksTheCommonBlockScratchUnlessAfterAPostLoad) {
  struct tCase {
    const char* name;
    uint32_t postLoadFlag;
    uint32_t stuckAt0;
    int32_t code;
    size_t writes;
  };
  const tCase cases[] = {
      {"sound", 0, 0, 0, 64},
      {"bit 3 stuck at 0", 0, 1u << 3, kErrSelfTestRegisterMismatch, 4},
      {"after a post-load the board registers are not mapped: skipped", 1, 1u << 3, 0, 0},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tBerylBoard beryl;
    stuckRegister(beryl.board.model.window(), kBerylCommonScratch, c.stuckAt0, 0);
    uint32_t flag = 0;
    tStatus2 status;
    auto bus = tLintelBerylQTM3Bus::create(0, &beryl.board.model.device(), berylDescriptors().list(), kGuid, flag,
                                           status);
    ASSERT_EQ(status.getCode(), 0);
    stuckRegister(beryl.board.model.window(), kScratch, 0, 0);
    nBoardSelfTests::selfTestRegisters(&bus->qtm3(), status);
    nBoardSelfTests::selfTestBoardScratchRegister(bus.get(), c.postLoadFlag, status);
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_EQ(beryl.board.model.window().writesAt(kBerylCommonScratch), walkValues(c.writes));
    EXPECT_EQ(beryl.board.model.window().writesAt(kScratch), walkValues()) << "board services first, always";
  }
}

// Each register access of a self-test fails once (a read gives all ones, a
// write is lost): a self-test exists to notice exactly that, so every run
// reports it, unless the failed read was of a register that read all ones
// anyway (a busy flag's clear state), which nothing could notice.
TEST_F(tSelfTests, EveryFailedRegisterAccessFailsTheSelfTest) {
  using nPlatformHarness::tRegisterFaults;
  struct tCase {
    const char* name;
    std::function<void(tStatus2&)> selfTest;
  };
  tBoardModel quartzBoard;
  stuckRegister(quartzBoard.model.window(), kScratch, 0, 0);  // sound: reads back what was written
  tStatus2 setup;
  tModulePtr<tLintelQuartzQTM3Bus> quartz =
      tLintelQuartzQTM3Bus::create(0, &quartzBoard.model.device(), quartzDescriptors().list(), kGuid, setup);
  tBerylBoard beryl;
  stuckRegister(beryl.board.model.window(), kBerylCommonScratch, 0, 0);
  uint32_t flag = 0;
  auto berylBus = tLintelBerylQTM3Bus::create(0, &beryl.board.model.device(), berylDescriptors().list(), kGuid, flag,
                                              setup);
  ASSERT_EQ(setup.getCode(), 0);
  const tCase cases[] = {
      {"walking bits through board services 0x04",
       [&](tStatus2& s) { nBoardSelfTests::selfTestRegisters(&quartz->qtm3(), s); }},
      {"data-line patterns through the board logic",
       [&](tStatus2& s) { nBoardSelfTests::selfTestBoardRegister(quartz.get(), s); }},
      {"the Beryl common-block scratch",
       [&](tStatus2& s) { nBoardSelfTests::selfTestBoardScratchRegister(berylBus.get(), 0, s); }},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tRegisterFaults::disarm();
    tStatus2 clean;
    c.selfTest(clean);
    ASSERT_EQ(clean.getCode(), 0);
    const uint64_t accesses = tRegisterFaults::accesses();
    ASSERT_GT(accesses, 10u);
    nTestSupport::sweepRegisterFaults(
        [&](const nTestSupport::tSweepRun&) {
          tStatus2 status;
          c.selfTest(status);
          ASSERT_TRUE(tRegisterFaults::fired());
          if (tRegisterFaults::unnoticeable()) return;
          EXPECT_LT(status.getCode(), 0) << "a self-test passed a board that failed an access";
        },
        accesses, nTestSupport::tFailureMode::kOnlyTheNth, accesses);
  }
}

}  // namespace
}  // namespace nBoardBusTest
