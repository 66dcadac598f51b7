// The configuration-port helper over the bridge model: construction and the
// port count, acquire and release, window placement with the worked values
// and first fit, unmap, the port-0 window register, and the port-0
// registers restored at destruction.
#include <gtest/gtest.h>

#include "busTestSupport.h"
#include "qtm3/bridge/tConfigPortHelper.h"
#include "regmaps/qtm3/tLintelConfigPort.h"
#include "regmaps/qtm3/tLintelConfigPortSPI.h"

namespace nBusTest {
namespace {

// The model's port-0 registers hold these four words, one per register from 0x580 upwards. The
// helper must save them at construction and write them back when it is destroyed.
constexpr uint32_t kPortRegisterReset[4] = {0x1A2B3C4D, 0x5E6F7081, 0x92A3B4C5, 0xD6E7F809};

class tConfigPorts : public tBusFixture {
 protected:
  // Can be called several times in one test. The old helper goes before the old model because its
  // destructor still writes registers through the model's window.
  void build(const tModel::tOptions& options = {}) {
    _helper.reset();
    _model.reset();
    _model = std::make_unique<tModel>(options);
    _bridge.base = static_cast<volatile uint8_t*>(_model->window().base());
    _bridge.size = 0x10000;
    tStatus2 status;
    _helper.reset(new tConfigPortHelper(_bridge.base, &_bridge, 0x20000, status));
    ASSERT_EQ(status.getCode(), 0);
  }
  // Same order as in build(): the helper's destructor needs the model alive.
  void TearDown() override {
    _helper.reset();
    _model.reset();
    tBusFixture::TearDown();
  }
  tModel& model() { return *_model; }
  tConfigPortHelper& helper() { return *_helper; }
  // Lets a test look at the destructor's register writes while the model and its log still exist.
  void destroyHelper() { _helper.reset(); }

  // Acquire and map in one go.
  iRegisterBus* mapped(uint8_t port, uint32_t size, uint32_t lowest, tStatus2& status) {
    helper().acquirePort(port, status);
    return helper().mapWindow(port, size, status, lowest);
  }
  uint32_t offsetOf(iRegisterBus* window) {
    // The window must not be null. The result is the distance from the bridge's base, so it
    // compares directly with the offsets written to the window registers.
    return static_cast<uint32_t>(static_cast<tMemoryMappedRegisterBus*>(window)->mappedBase() - _bridge.base);
  }

  tBridgeBlock _bridge;

 private:
  // Declared before _helper so that, should both still be set, the helper is destroyed first.
  std::unique_ptr<tModel> _model;
  tModulePtr<tConfigPortHelper> _helper;
};

TEST_F(tConfigPorts, ConstructionBuildsEveryReportedPort) {
  build();
  EXPECT_EQ(helper().portCount(), 2u);
  EXPECT_EQ(helper().areaStart(), 0x5000u);
  EXPECT_EQ(helper().areaEnd(), 0x20000u);
  // (0x20000 - 0x5000) / 256 = 0x1B000 / 256 = 432 pages.
  EXPECT_EQ(helper().pageCount(), 432u);
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(helper().savedPort0Registers()[k], kPortRegisterReset[k]);
  // Construction zeroes the register at 0xE0 + 4 * port once for each of the two ports. 0xE8 would
  // be a third port's and stays untouched.
  EXPECT_EQ(model().window().writesAt(0xE0), (std::vector<uint64_t>{0}));
  EXPECT_EQ(model().window().writesAt(0xE4), (std::vector<uint64_t>{0}));
  EXPECT_TRUE(model().window().writesAt(0xE8).empty());
  for (uint8_t p = 0; p < 2; ++p) {
    ASSERT_NE(helper().spi(p), nullptr);
    EXPECT_NE(helper().bitBanging(p), nullptr);
    EXPECT_NE(helper().parallel(p), nullptr);
    EXPECT_NE(helper().i2c(p), nullptr);
    EXPECT_NE(helper().fpga(p), nullptr);
    // Each port has 16 bytes of registers, so port 1 starts at 0x590.
    EXPECT_EQ(static_cast<tMemoryMappedRegisterBus*>(helper().spi(p)->bus())->mappedBase(),
              _bridge.base + 0x580 + 16 * p);
  }
  EXPECT_EQ(helper().spi(2), nullptr);
}

TEST_F(tConfigPorts, ABridgeThatReportsMorePortsThanExistGetsEight) {
  tModel::tOptions options;
  options.reportedPorts = 0xFF;
  options.presentPorts = 2;
  build(options);
  EXPECT_EQ(helper().reportedPortCount(), 0xFFu);
  EXPECT_EQ(helper().portCount(), 8u);
  // Nothing past the eight ports' registers was touched.
  for (const tAccess& a : model().window().log()) {
    // Eight four-byte registers from 0xE0 end at 0x100, and eight 16-byte port blocks from 0x580
    // end at 0x600. An access beyond either limit would mean the reported 255 had been used as a
    // loop bound.
    EXPECT_FALSE(a.offset >= 0x100 && a.offset < 0x400) << testing::PrintToString(a);
    EXPECT_FALSE(a.offset >= 0x580 + 16 * 8 && a.offset < 0x700) << testing::PrintToString(a);
  }
  tStatus2 status;
  EXPECT_EQ(helper().acquirePort(8, status), nullptr);
  EXPECT_EQ(status.getCode(), -50150);
  // Without the clear, the next expectation could pass on the code left by port 8.
  status.clear();
  EXPECT_EQ(helper().acquirePort(5, status), nullptr) << "reported, but its presence bit is clear";
  EXPECT_EQ(status.getCode(), -50150);
}

TEST_F(tConfigPorts, AcquireAndRelease) {
  build();
  tStatus2 status;
  model().window().clearLog();
  tLintelConfigPortSPI* spi = helper().acquirePort(0, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(spi, helper().spi(0));
  EXPECT_EQ(model().window().writes(), (tLog{wr(0x514, 4, 4)})) << "SPI mode in the port's mode field";
  EXPECT_EQ(model().window().readsAt(0x410), 1u) << "the read-back after the mode change";
  EXPECT_EQ(helper().acquirePort(0, status), nullptr);
  EXPECT_EQ(status.getCode(), -50150);
  status.clear();
  helper().releasePort(0, status);
  // Clearing the log here leaves the release's own writes unchecked. What matters is that the
  // second acquire finds the mode field still at 4 and writes nothing.
  model().window().clearLog();
  EXPECT_EQ(helper().acquirePort(0, status), spi);
  EXPECT_TRUE(model().window().writes().empty()) << "its field is 4 already and the register is clean";
  helper().acquirePort(1, status);
  // Port 1's mode field is the next four bits: 4 << 4 joins port 0's 4, giving 0x44 in one write
  // that keeps port 0's mode.
  EXPECT_EQ(model().window().writesAt(0x514), (std::vector<uint64_t>{0x44}));
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(tConfigPorts, PortsOutOfRangeAreRefusedEverywhere) {
  build();
  // The first index past the two ports, the last of the eight possible ones, the first past those,
  // and the largest value the type holds.
  for (uint8_t port : {uint8_t{2}, uint8_t{7}, uint8_t{8}, uint8_t{255}}) {
    SCOPED_TRACE(static_cast<int>(port));
    // One status per call, so that each refusal is the call's own and not carried over from the
    // one before.
    tStatus2 a, r, m, u;
    EXPECT_EQ(helper().acquirePort(port, a), nullptr);
    helper().releasePort(port, r);
    EXPECT_EQ(helper().mapWindow(port, 256, m), nullptr);
    helper().unmapWindow(port, u);
    for (tStatus2* s : {&a, &r, &m, &u}) EXPECT_EQ(s->getCode(), -50150);
  }
  tModel::tOptions none;
  none.reportedPorts = 0;
  build(none);
  tStatus2 status;
  // 0x100 is a multiple of 256, so alignment cannot be what is refused here.
  helper().writeWindowRegister(0x100, status);
  EXPECT_EQ(status.getCode(), -50150) << "a bridge with no port";
}

TEST_F(tConfigPorts, TheWorkedWindows) {
  build();
  tStatus2 status;
  iRegisterBus* eeprom = mapped(0, 2048, 0, status);
  ASSERT_NE(eeprom, nullptr);
  EXPECT_EQ(offsetOf(eeprom), 0x5000u);
  EXPECT_EQ(eeprom->windowSize(), 2048u);
  // The window register combines offset, size exponent and bit 7: 2048 is 2^11, which gives 0x5000
  // | 11 | 0x80 = 0x508B.
  EXPECT_EQ(model().window().writesAt(0xC0), (std::vector<uint64_t>{0x5000 | 11 | 0x80}));
  // 2048 / 256 = 8 pages, so pages 0 to 7 are taken and page 8 is the first free one.
  for (uint32_t page = 0; page < 8; ++page) EXPECT_EQ(helper().pageState(page), 1u);
  EXPECT_EQ(helper().pageState(8), 0u);

  iRegisterBus* device = mapped(1, 100, 0x11000, status);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(offsetOf(device), 0x11000u);
  EXPECT_EQ(device->windowSize(), 256u);
  // 100 bytes round up to one page of 256 = 2^8, so the value is 0x11000 | 8 | 0x80 = 0x11088.
  EXPECT_EQ(model().window().writesAt(0xC4), (std::vector<uint64_t>{0x11088}));
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(tConfigPorts, WindowSizesRoundUpToAPowerOfTwoOfAtLeastOnePage) {
  struct tCase {
    uint32_t size;
    uint32_t bytes;
    uint32_t exponent;
  };
  for (const tCase& c : {tCase{0, 256, 8}, tCase{1, 256, 8}, tCase{256, 256, 8}, tCase{257, 512, 9},
                         tCase{2048, 2048, 11}, tCase{0x10000, 0x10000, 16}}) {
    SCOPED_TRACE(c.size);
    // A new helper for each case, since port 0 can be acquired only once at a time.
    build();
    tStatus2 status;
    iRegisterBus* window = mapped(0, c.size, 0, status);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowSize(), c.bytes);
    // The low five bits hold the exponent. For 257 bytes the window becomes 512 = 2^9, so 9 is
    // expected.
    EXPECT_EQ(model().window().writesAt(0xC0).back() & 31, c.exponent);
  }
}

TEST_F(tConfigPorts, WindowsAreFirstFitAndNeverReachTheLastPage) {
  build();
  tStatus2 status;
  EXPECT_EQ(offsetOf(mapped(0, 2048, 0, status)), 0x5000u);
  // The first window covers 0x5000 to 0x57FF, so the next free page starts at 0x5800.
  EXPECT_EQ(offsetOf(mapped(1, 2048, 0, status)), 0x5800u);
  ASSERT_EQ(status.getCode(), 0);

  struct tCase {
    const char* name;
    uint32_t size;
    uint32_t lowest;
    int64_t offset;  // -1: refused
  };
  // Page 430 lies at 0x1FE00 and page 431, the last one, at 0x1FF00. A lowest offset of 0x1FD01
  // rounds up to 0x1FE00. The whole area, 0x1B000 bytes, would round up to 0x20000, which is more
  // than the area holds. Sizes above 2^31 have no next power of two that fits in 32 bits.
  const tCase cases[] = {
      {"one page at page 430", 256, 0x5000 + 430 * 256, 0x5000 + 430 * 256},
      {"never page 431", 256, 0x5000 + 431 * 256, -1},
      {"a lowest offset inside a page rounds up", 256, 0x5000 + 429 * 256 + 1, 0x5000 + 430 * 256},
      {"lowest offset beyond the area", 256, 0x20000, -1},
      {"every page of the area", 432 * 256, 0, -1},
      {"more than 2^31 bytes", 0x80000001u, 0, -1},
      {"all ones", 0xFFFFFFFFu, 0, -1},
      {"lower pages free but below the lowest offset", 256, 0x11000, 0x11000},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    build();
    tStatus2 s;
    helper().acquirePort(0, s);
    // Drops the acquire's mode write, so the empty log below speaks for mapWindow alone.
    model().window().clearLog();
    iRegisterBus* window = helper().mapWindow(0, c.size, s, c.lowest);
    if (c.offset < 0) {
      EXPECT_EQ(window, nullptr);
      EXPECT_EQ(s.getCode(), -50150);
      EXPECT_TRUE(model().window().writes().empty());
      // An assertion rather than an expectation, so a failure stops at the first marked page
      // instead of reporting up to 432 of them.
      for (uint32_t page = 0; page < helper().pageCount(); ++page) ASSERT_EQ(helper().pageState(page), 0u);
    } else {
      ASSERT_NE(window, nullptr);
      EXPECT_EQ(offsetOf(window), static_cast<uint32_t>(c.offset));
    }
  }
}

TEST_F(tConfigPorts, AWindowTheBridgeRefusesMarksNothing) {
  build();
  // The bridge does not latch bit 7 of port 1's window register.
  model().window().onWrite(0xC4, [](nSim::tSimRegisterWindow& w, uint32_t, uint32_t, uint64_t value) {
    w.setReadValue(0xC4, 4, value & ~uint64_t{0x80});
  });
  tStatus2 status;
  EXPECT_EQ(mapped(1, 256, 0, status), nullptr);
  EXPECT_EQ(status.getCode(), -50150);
  EXPECT_EQ(model().window().writesAt(0xC4).size(), 1u) << "written, then refused";
  // The refusal must leave no trace: a marked page or a kept window pointer would block later
  // mappings on behalf of a window that does not exist.
  EXPECT_EQ(helper().pageState(0), 0u);
  EXPECT_EQ(helper().window(1), nullptr);
}

TEST_F(tConfigPorts, UnmapFreesExactlyTheWindowsPages) {
  build();
  tStatus2 status;
  // 1024 bytes take pages 0 to 3, so port 1's single page becomes page 4.
  mapped(0, 1024, 0, status);
  mapped(1, 256, 0, status);
  ASSERT_EQ(status.getCode(), 0);
  model().window().clearLog();
  helper().releasePort(0, status);
  EXPECT_EQ(status.getCode(), -50150) << "a window is still mapped";
  EXPECT_TRUE(helper().isAcquired(0));
  status.clear();
  helper().unmapWindow(0, status);
  ASSERT_EQ(status.getCode(), 0);
  // Unmapping zeroes port 0's register at 0xE0 and does not write the window register at 0xC0.
  EXPECT_EQ(model().window().writes(), (tLog{wr(0xE0, 4, 0)}));
  for (uint32_t page = 0; page < 4; ++page) EXPECT_EQ(helper().pageState(page), 0u);
  EXPECT_EQ(helper().pageState(4), 1u) << "port 1's page stays";
  helper().unmapWindow(0, status);
  EXPECT_EQ(status.getCode(), -50150) << "no window";
  status.clear();
  // First fit returns to page 0, which shows that the freed pages are really available again.
  EXPECT_EQ(offsetOf(helper().mapWindow(0, 512, status)), 0x5000u) << "the pages are used again";
  helper().unmapWindow(0, status);
  helper().releasePort(0, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_FALSE(helper().isAcquired(0));
}

// Unmapping takes the pages to free from the window register as it reads at that moment. When that
// value does not describe a valid window inside the area, nothing may be freed or written.
TEST_F(tConfigPorts, AWindowRegisterThatNamesPagesOutsideTheAreaKeepsTheWindow) {
  struct tCase {
    const char* name;
    uint32_t value;
  };
  // Each value breaks one condition, except all ones, which breaks several. An exponent of 3 means
  // 8 bytes, less than a page; 0x4000 is below the area's start at 0x5000 and 0x20000 is its end.
  const tCase cases[] = {
      {"bit 7 clear", 0x5000 | 8},
      {"size field 31", 0x5000 | 31 | 0x80},
      {"size field below a page", 0x5000 | 3 | 0x80},
      {"offset below the area", 0x4000 | 8 | 0x80},
      {"offset beyond the area", 0x20000 | 8 | 0x80},
      {"all ones", 0xFFFFFFFFu},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    build();
    tStatus2 status;
    mapped(0, 256, 0, status);
    ASSERT_EQ(status.getCode(), 0);
    // The window was mapped properly. Only what the register reads as changes afterwards.
    model().window().setReadValue(0xC0, 4, c.value);
    model().window().clearLog();
    helper().unmapWindow(0, status);
    EXPECT_EQ(status.getCode(), -50150);
    EXPECT_NE(helper().window(0), nullptr);
    EXPECT_EQ(helper().pageState(0), 1u);
    EXPECT_TRUE(model().window().writes().empty());
  }
}

TEST_F(tConfigPorts, WriteWindowRegisterMovesPort0sWindow) {
  build();
  tStatus2 status;
  // 0x1000 is a multiple of 256, so the missing acquire is the only reason left for the refusal.
  helper().writeWindowRegister(0x1000, status);
  EXPECT_EQ(status.getCode(), -50150) << "port 0 not acquired";
  status.clear();
  mapped(0, 2048, 0, status);
  model().window().clearLog();
  helper().writeWindowRegister(0x1080, status);
  EXPECT_EQ(status.getCode(), -50150) << "not a multiple of 256";
  EXPECT_TRUE(model().window().writes().empty());
  status.clear();
  helper().writeWindowRegister(0x12300, status);
  EXPECT_EQ(status.getCode(), 0);
  // The offset goes unchanged into 0xE0: 0x12300 is 0x123 pages of 256 bytes.
  EXPECT_EQ(model().window().writes(), (tLog{wr(0xE0, 4, 0x12300)}));
}

TEST_F(tConfigPorts, DestructionRestoresPort0AndClearsWhatIsStillMapped) {
  build();
  tStatus2 status;
  tLintelConfigPortSPI* spi = helper().acquirePort(0, status);
  spi->flushAll(&status, true);
  // Port 0's first register must differ from its saved value, or the restore could not be told
  // from a register never changed.
  spi->registerById(0)->writeField(0, 0x11111111, &status, true);
  helper().mapWindow(0, 256, status);
  mapped(1, 256, 0, status);
  ASSERT_EQ(status.getCode(), 0);
  ASSERT_EQ(model().window().writesAt(0x580).back(), 0x11111111u);
  model().window().clearLog();
  destroyHelper();
  // The order is part of the expectation: port 1's window is cleared, then port 0's, and only then
  // do the four saved words go back to 0x580 through 0x58C.
  tLog expected = {wr(0xE4, 4, 0), wr(0xE0, 4, 0)};
  for (uint32_t k = 0; k < 4; ++k) expected.push_back(wr(0x580 + 4 * k, 4, kPortRegisterReset[k]));
  EXPECT_EQ(model().window().writes(), expected);
}

TEST_F(tConfigPorts, PageTableAllocationFailureIsReported) {
  // Uses its own model and bridge instead of build(), which asserts that construction succeeds.
  tModel model;
  tBridgeBlock bridge{static_cast<volatile uint8_t*>(model.window().base()), 0x10000};
  tStatus2 status;
  // Fails the first tagged allocation, the helper object, so its constructor never runs and status
  // stays good for the second attempt.
  tAllocationFaults::failNth(1, nPlatformHarness::kPlatformAllocatorTag);
  tModulePtr<tConfigPortHelper> helper(new tConfigPortHelper(bridge.base, &bridge, 0x20000, status));
  tAllocationFaults::disarm();
  EXPECT_EQ(helper.get(), nullptr) << "the helper itself could not be allocated";
  // The helper is allocated this time and its page table is not. The object exists, reports -50352
  // and has no pages.
  tAllocationFaults::failNth(2, nPlatformHarness::kPlatformAllocatorTag);
  helper.reset(new tConfigPortHelper(bridge.base, &bridge, 0x20000, status));
  tAllocationFaults::disarm();
  ASSERT_NE(helper.get(), nullptr);
  EXPECT_EQ(status.getCode(), -50352);
  EXPECT_EQ(helper->pageCount(), 0u);
  // Destroying a helper that has no page table must work as well.
  helper.reset();
}

}  // namespace
}  // namespace nBusTest
