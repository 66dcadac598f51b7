// Writing with allocation N failing, for N = 1, 2, ... (once, and from N
// on): the bridge EEPROM's direct write into a region, a cached write and
// its commit, and a new image written over the whole store; the serial
// flash's commit of a cached region and an image written into the plain
// space across a sector boundary; a field set through the facade on both
// (into the cache, committed, closed) as the EEPROM commands set one. The
// store is built over a fresh device inside each run. A run either reports
// the allocator's code or has done the whole write: the device then holds
// byte for byte what a run without a failure leaves, which loads clean.
// Nothing stays allocated and the port is given back.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "eepromTestSupport.h"
#include "primitives/eeprom/tEEPROM.h"
#include "primitives/eeprom/tLintelQTM3EEPROM.h"
#include "primitives/eeprom/tOnyxEEPROMContentMap.h"
#include "primitives/eeprom/tQuartzEEPROMContentMap.h"
#include "primitives/eeprom/tSST25SeriesFlashEEPROM.h"

namespace nEepromTest {
namespace {

using namespace nSim::nSampleImages;
using nPlatformHarness::tAllocationFaults;
using nTestSupport::tSweepRun;

constexpr uint32_t kCached = tBaseQTM3FlashEEPROM::kCachedSpace;

bool isAllocationFailure(int32_t code) { return code == kErrOutOfMemory || code == kErrSupportAllocationFailed; }

// A device of either kind on the board's port 0, loaded anew with the
// case's image before each run (the board outlives the runs).
struct tDevice {
  virtual ~tDevice() = default;
  virtual nSim::iSpiDevice* spi() = 0;
  virtual void load(const std::vector<uint8_t>& image) = 0;
  virtual const std::vector<uint8_t>& memory() const = 0;
};
struct tEepromDevice final : tDevice {
  nSim::iSpiDevice* spi() override { return &model; }
  void load(const std::vector<uint8_t>& image) override { model.load(image); }
  const std::vector<uint8_t>& memory() const override { return model.memory(); }
  nSim::tSpiEepromModel model;
};
struct tFlashDevice final : tDevice {
  explicit tFlashDevice(size_t size) : model(options(size)) {}
  static nSim::tSerialFlashModel::tOptions options(size_t size) {
    nSim::tSerialFlashModel::tOptions o;
    o.size = static_cast<uint32_t>(size);
    return o;
  }
  nSim::iSpiDevice* spi() override { return &model; }
  void load(const std::vector<uint8_t>& image) override { model.load(image); }
  const std::vector<uint8_t>& memory() const override { return model.memory(); }
  nSim::tSerialFlashModel model;
};

// One write over a store built on the board: what it does to the store.
using tWrite = std::function<void(tConfigPortHelper* ports, tStatus2& status)>;

struct tWriteCase {
  const char* name;
  bool flash;
  std::vector<uint8_t> image;
  tWrite write;
};

// The device after one write from the case's image; the status it ended
// with, and whether the port was given back.
std::vector<uint8_t> runWrite(const tWriteCase& c, tDevice& device, tBoard& board, tStatus2& status,
                              bool& portFree) {
  device.load(c.image);
  c.write(board.ports(), status);
  portFree = !board.ports()->isAcquired(0) && board.ports()->window(0) == nullptr;
  return device.memory();
}

void expectWholeOrReported(const tWriteCase& c) {
  SCOPED_TRACE(c.name);
  tAllocationFaults::disarm();
  std::unique_ptr<tDevice> device;
  if (c.flash) {
    device = std::make_unique<tFlashDevice>(c.image.size());
  } else {
    device = std::make_unique<tEepromDevice>();
  }
  tBoard board(device->spi());
  tStatus2 clean;
  bool portFree = false;
  const std::vector<uint8_t> whole = runWrite(c, *device, board, clean, portFree);
  ASSERT_EQ(clean.getCode(), 0);
  ASSERT_TRUE(portFree);
  ASSERT_NE(whole, c.image) << "the write changes the device";
  auto run = [&](const tSweepRun&) {
    tStatus2 status;
    bool freed = false;
    const std::vector<uint8_t> after = runWrite(c, *device, board, status, freed);
    EXPECT_TRUE(freed) << "the port is given back";
    if (!failed(status)) {
      EXPECT_EQ(status.getCode(), 0);
      EXPECT_TRUE(after == whole) << "a write that reported success left the device unlike a whole write";
    } else {
      EXPECT_TRUE(isAllocationFailure(status.getCode())) << status.getCode();
      EXPECT_TRUE(tAllocationFaults::fired());
    }
  };
  EXPECT_GT(nTestSupport::sweepAllocationFailures(run), 2u);
  EXPECT_GT(nTestSupport::sweepStickyAllocationFailures(run), 2u);
}

template <size_t N>
void expectEachWholeOrReported(const tWriteCase (&cases)[N]) {
  for (const tWriteCase& c : cases) {
    expectWholeOrReported(c);
    if (testing::Test::HasFailure()) break;
  }
}

// The bridge EEPROM, located as a load locates it.
void withBridgeStore(tConfigPortHelper* ports, tStatus2& status,
                     const std::function<void(tLintelQTM3EEPROM&, tStatus2&)>& use) {
  tModulePtr<tLintelQTM3EEPROM> store(new tLintelQTM3EEPROM(ports, bridgeProfile(), 0, status));
  if (!store) {
    if (!failed(status)) setStatus(status, kErrOutOfMemory, "sweep", __LINE__);
    return;
  }
  store->locateContent(status);
  if (!failed(status)) use(*store, status);
  tScratchStatus closing(status);
  store->close(closing);
}

// The serial flash with the Quartz strategy, its regions loaded.
void withFlashStore(tConfigPortHelper* ports, tStatus2& status,
                    const std::function<void(tSST25SeriesFlashEEPROM&, tStatus2&)>& use) {
  tQuartzFlashCachingStrategy strategy;
  tModulePtr<tSST25SeriesFlashEEPROM> store(new tSST25SeriesFlashEEPROM(ports, flashProfile(), 0, &strategy, status));
  if (!store) {
    if (!failed(status)) setStatus(status, kErrOutOfMemory, "sweep", __LINE__);
    return;
  }
  store->loadRegions(status);
  if (!failed(status)) use(*store, status);
  tScratchStatus closing(status);
  store->close(closing);
}

// What the EEPROM commands do for a set: the field into the cache, the
// commit, the close.
void setThroughFacade(tEEPROM& facade, tStatus2& status, uint32_t id, uint32_t kind, uint32_t index, uint32_t sub,
                      const std::vector<uint8_t>& value) {
  facade.initialize(status);
  facade.openForWrite(status);
  facade.writeFieldCached(id, kind, index, nullptr, sub, value.data(), static_cast<uint32_t>(value.size()), status);
  facade.commit(status);
  facade.close(status);
}

class WriteSweep : public tStorageFixture {};

TEST_F(WriteSweep, BridgeEepromWritesAndCommitsWholeOrReportTheFailure) {
  const std::vector<uint8_t> image = bridgeEeprom().bytes();
  // A new image: region 0's data and a block past the regions changed.
  std::vector<uint8_t> next = image;
  for (uint32_t i = 0; i < 16; ++i) next[kBridgeRegion0Field + 2 + i] = static_cast<uint8_t>(0xA0 + i);
  for (uint32_t i = 0; i < 32; ++i) next[0x700 + i] = static_cast<uint8_t>(i * 5);
  const tWriteCase cases[] = {
      {"a direct write into region 0", false, image,
       [](tConfigPortHelper* ports, tStatus2& status) {
         withBridgeStore(ports, status, [](tLintelQTM3EEPROM& store, tStatus2& s) {
           const uint8_t bytes[] = {0x11, 0x22, 0x33};
           store.openForWrite(s);
           store.write(kBridgeRegion0Field + 2 + 4, 3, bytes, 1, s);
         });
       }},
      {"cached writes in two regions and past them, committed", false, image,
       [](tConfigPortHelper* ports, tStatus2& status) {
         withBridgeStore(ports, status, [](tLintelQTM3EEPROM& store, tStatus2& s) {
           const uint8_t a[] = {0x99, 0x98};
           const uint8_t b = 0x42;
           store.writeCached(kBridgeRegion1Field + 2, 2, a, 1, s);
           store.writeCached(kBridgeRegion2Field + 4, 1, &b, 1, s);
           store.writeCached(0x7F0, 1, &b, 1, s);
           store.openForWrite(s);
           store.commit(s);
         });
       }},
      {"a new image over the whole store", false, image,
       [next](tConfigPortHelper* ports, tStatus2& status) {
         withBridgeStore(ports, status, [&next](tLintelQTM3EEPROM& store, tStatus2& s) {
           store.openForWrite(s);
           store.write(0, static_cast<uint32_t>(next.size()), next.data(), 1, s);
         });
       }},
  };
  expectEachWholeOrReported(cases);
}

TEST_F(WriteSweep, SerialFlashCommitsAndImageWritesWholeOrReportTheFailure) {
  const tFlashLayout layout;
  const std::vector<uint8_t> image = serialFlash(layout).bytes();
  const tWriteCase cases[] = {
      {"cached writes in two regions, committed", true, image,
       [](tConfigPortHelper* ports, tStatus2& status) {
         withFlashStore(ports, status, [](tSST25SeriesFlashEEPROM& store, tStatus2& s) {
           const tFlashCacheRegion r0 = *store.region(0);
           const tFlashCacheRegion r2 = *store.region(2);
           const uint8_t bytes[] = {0xC3, 0xC4};
           store.writeCached(kCached | (r0.cacheOffset + 2 + 10), 2, bytes, 1, s);
           store.writeCached(kCached | (r2.cacheOffset + 2), 1, bytes, 1, s);
           store.openForWrite(s);
           store.commit(s);
         });
       }},
      {"an image into the plain space across a sector boundary", true, image,
       [](tConfigPortHelper* ports, tStatus2& status) {
         withFlashStore(ports, status, [](tSST25SeriesFlashEEPROM& store, tStatus2& s) {
           std::vector<uint8_t> block(96);
           for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 3 + 1);
           store.openForWrite(s);
           store.write(0x40FD0, static_cast<uint32_t>(block.size()), block.data(), 1, s);
         });
       }},
  };
  expectEachWholeOrReported(cases);
}

TEST_F(WriteSweep, AFieldSetThroughTheFacadeIsWholeOrReportsTheFailure) {
  const tWriteCase cases[] = {
      {"a bridge EEPROM's AI mode field", false, bridgeEeprom().bytes(),
       [](tConfigPortHelper* ports, tStatus2& status) {
         withBridgeStore(ports, status, [](tLintelQTM3EEPROM& store, tStatus2& s) {
           tOnyxEEPROMContentMap map(&store, &store, 0, bridgeProfile(), s, 0);
           tEEPROM facade(&map, &store);
           setThroughFacade(facade, s, 15, nEEPROMContent::kKindAI, 0, 1, {0x78, 0x56, 0x34, 0x12});
         });
       }},
      {"a serial flash's field 10 entry", true, serialFlash().bytes(),
       [](tConfigPortHelper* ports, tStatus2& status) {
         withFlashStore(ports, status, [](tSST25SeriesFlashEEPROM& store, tStatus2& s) {
           tQuartzEEPROMContentMap map(&store, 0, flashProfile(), s);
           tEEPROM facade(&map, &store);
           setThroughFacade(facade, s, nEEPROMContent::kField10, nEEPROMContent::kKindAO, 3, 0, {0xFE, 0xCA, 0, 0});
         });
       }},
  };
  expectEachWholeOrReported(cases);
}

}  // namespace
}  // namespace nEepromTest
