// The flash caching strategies: the worked numbers of the region layout and
// the cache size, the copy addresses taken from the node, the defaults of
// the redundant area, the region kinds each strategy answers, and the
// product profile's count of AI calibration blocks.
#include <gtest/gtest.h>

#include "caps/tCapsList.h"
#include "eepromTestSupport.h"
#include "primitives/eeprom/tEEPROMNode.h"
#include "primitives/eeprom/tFlashCachingStrategy.h"

namespace nEepromTest {
namespace {

// A node over an in-memory image with the given cells (format 4).
struct tNodeImage {
  // The accessor takes the image bytes first, and the node is then built over them at offset 32,
  // where image() placed it. A node that fails to open records an expectation failure here, ahead
  // of the checks of the test that uses it.
  explicit tNodeImage(const tEepromImageBuilder::tCells& cells) : accessor(image(cells)) {
    node.reset(new tQTM3EEPROMDeviceSpecificNode(32, &accessor, flashProfile(4096), false, status));
    EXPECT_EQ(status.getCode(), 0);
  }
  // Bytes the builder does not set stay 0xFF, so a cell left out of the list reads as erased
  // storage.
  static std::vector<uint8_t> image(const tEepromImageBuilder::tCells& cells) {
    tEepromImageBuilder builder(4096, 0xFF);
    builder.deviceNode(32, 0, 4, cells);
    return builder.bytes();
  }
  tMemoryAccessor accessor;
  tStatus2 status;
  // Declared last and so destroyed first: the node was given the address of the accessor and must
  // not outlive it.
  tModulePtr<tQTM3EEPROMDeviceSpecificNode> node;
};

// Cell pairs 64/65, 66/67 and 68/69 give copies A and B of regions 0, 1 and 2; cell 15 gives the
// only copy of region 3. Each address is distinct, so a swapped field shows up in the layout
// checks.
const tEepromImageBuilder::tCells kCells = {{64, 0x10000}, {65, 0x11000}, {66, 0x12000}, {67, 0x13000},
                                            {68, 0x14000}, {69, 0x15000}, {15, 0x16000}};

class Strategies : public tStorageFixture {};

TEST_F(Strategies, TheQuartzLayoutOfTheWorkedExample) {
  tNodeImage node(kCells);
  tQuartzFlashCachingStrategy strategy;
  tVector<tFlashCacheRegion> regions;
  tStatus2 status;
  strategy.buildRegionList(regions, *node.node, flashProfile(), status);
  ASSERT_EQ(status.getCode(), 0);
  ASSERT_EQ(regions.size(), 4u);
  // Each region starts 6 bytes past the end of the one before: 0 + 1106 + 6 = 1112, 1112 + 1106 +
  // 6 = 2224, 2224 + 30 + 6 = 2260. Region 3 has a single copy, so its copyB and its flag are 0.
  struct {
    uint32_t start, length, copyA, copyB, two;
  } expected[] = {{0, 1106, 0x10000, 0x11000, 1},
                  {1112, 1106, 0x12000, 0x13000, 1},
                  {2224, 30, 0x14000, 0x15000, 1},
                  {2260, 46, 0x16000, 0, 0}};
  for (uint32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(regions[k].cacheOffset, expected[k].start) << k;
    EXPECT_EQ(regions[k].length, expected[k].length) << k;
    EXPECT_EQ(regions[k].copyA, expected[k].copyA) << k;
    EXPECT_EQ(regions[k].copyB, expected[k].copyB) << k;
    EXPECT_EQ(regions[k].hasTwoCopies, expected[k].two) << k;
  }
  // The last region takes the same 6 bytes: 2260 + 46 + 6 = 2312.
  EXPECT_EQ(strategy.getCacheSize(flashProfile(), status), 2312u);
  // 16 bytes, 124 for each of the 8 AI calibration blocks and 98 more: 16 + 992 + 98 = 1106.
  EXPECT_EQ(tQuartzFlashCachingStrategy::calibrationAreaLength(flashProfile()), 1106u);
  for (uint32_t kind = 0; kind < 4; ++kind) EXPECT_EQ(strategy.getRegionIndex(kind, status), kind);
  EXPECT_EQ(status.getCode(), 0);
  // Kind 4 is the first one this strategy does not answer; the result is the all-ones index and
  // the error goes into the status.
  EXPECT_EQ(strategy.getRegionIndex(4, status), 0xFFFFFFFFu);
  EXPECT_EQ(status.getCode(), kErrUnsupported);
  // The status still carries the unsupported error from the line above, so this also shows that
  // clearing works on a failed status.
  strategy.clearRegionList(regions, status);
  EXPECT_TRUE(regions.empty());
}

TEST_F(Strategies, TheFirmwareUpdatableLayoutAddsTheRedundantAreaWithItsDefaults) {
  tNodeImage node(kCells);
  tFWUpdatableFlashCachingStrategy strategy;
  // The length is 0 until a list has been built; buildRegionList sets it to the calibration area's
  // 1106 bytes.
  EXPECT_EQ(strategy.builtAreaLength(), 0u);
  tVector<tFlashCacheRegion> regions;
  tStatus2 status;
  strategy.buildRegionList(regions, *node.node, flashProfile(), status);
  ASSERT_EQ(regions.size(), 5u);
  EXPECT_EQ(strategy.builtAreaLength(), 1106u);
  // The redundant area follows the four Quartz regions, starting where the Quartz cache would end.
  // With its 14 bytes and the usual 6 after it, the cache grows to 2312 + 14 + 6 = 2332.
  EXPECT_EQ(regions[4].cacheOffset, 2312u);
  EXPECT_EQ(regions[4].length, 14u);
  // The node has no cells 82 and 83, so both addresses are the strategy's defaults.
  EXPECT_EQ(regions[4].copyA, 0xE000u);
  EXPECT_EQ(regions[4].copyB, 0xF000u);
  EXPECT_EQ(regions[4].hasTwoCopies, 1u);
  EXPECT_EQ(strategy.getCacheSize(flashProfile(), status), 2332u);
  EXPECT_EQ(strategy.getRegionIndex(4, status), 4u);
  EXPECT_EQ(strategy.getRegionIndex(5, status), 0xFFFFFFFFu);
  EXPECT_EQ(status.getCode(), kErrUnsupported);

  // Same cells plus 82 and 83, which name copies A and B of the redundant area and take precedence
  // over the defaults.
  tEepromImageBuilder::tCells named = kCells;
  named.push_back({82, 0x30000});
  named.push_back({83, 0x31000});
  tNodeImage withFields(named);
  // A new status, because the first one now holds the expected unsupported error.
  tStatus2 second;
  // The list still holds the five regions of the first build; appending to it would give ten.
  strategy.buildRegionList(regions, *withFields.node, flashProfile(), second);
  ASSERT_EQ(regions.size(), 5u) << "the list is built anew";
  EXPECT_EQ(regions[4].copyA, 0x30000u);
  EXPECT_EQ(regions[4].copyB, 0x31000u);
}

TEST_F(Strategies, AbsentCopyFieldsOfTheFirstFourRegionsStayFFFF) {
  tNodeImage node({});
  tQuartzFlashCachingStrategy strategy;
  tVector<tFlashCacheRegion> regions;
  tStatus2 status;
  strategy.buildRegionList(regions, *node.node, flashProfile(), status);
  ASSERT_EQ(regions.size(), 4u);
  // A missing copy address comes back as 0xFFFF, not 0 and not 0xFFFFFFFF, so code that looks for
  // an absent copy has to compare with that value.
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(regions[k].copyA, 0xFFFFu);
  EXPECT_EQ(status.getCode(), 0) << "absent fields are not errors here";
}

TEST_F(Strategies, AListThatCannotGrowIsRefusedBeforeAnyRecord) {
  tNodeImage node(kCells);
  tQuartzFlashCachingStrategy strategy;
  tVector<tFlashCacheRegion> regions;
  regions.reserve(SIZE_MAX);  // too large: sets the failure byte
  ASSERT_TRUE(regions.failed());
  tStatus2 status;
  // The vector's failure is sticky, so the build has to report it even though the node and profile
  // are good, and leave the list without a partial layout.
  strategy.buildRegionList(regions, *node.node, flashProfile(), status);
  EXPECT_EQ(status.getCode(), kErrOutOfMemory);
  EXPECT_TRUE(regions.empty());
}

TEST_F(Strategies, AnAreaLongerThanACopysLengthWordIsRefused) {
  tNodeImage node(kCells);
  tQuartzFlashCachingStrategy strategy;
  // 16 + 124 x 600 = 74416, which does not fit in a 16-bit length.
  const tCalibrationLayout huge = {600, 0, 46};  // 16 + 124 x 600 > 65535
  tVector<tFlashCacheRegion> regions;
  tStatus2 status;
  strategy.buildRegionList(regions, *node.node, flashProfile(1024 * 1024, huge), status);
  EXPECT_EQ(status.getCode(), kErrValueTooLarge);
  // With every count at its maximum, a 32-bit sum would wrap to a plausible small size. The
  // refusal returns 0 along with the error.
  const tCalibrationLayout wraps = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  tStatus2 size;
  EXPECT_EQ(strategy.getCacheSize(flashProfile(1024 * 1024, wraps), size), 0u);
  EXPECT_EQ(size.getCode(), kErrValueTooLarge) << "computed in 64 bits, refused past 32";
}

TEST_F(Strategies, AProductWithoutAICapabilitiesHasNoAICalibrationBlocks) {
  const tProductCapsRecord* flashBoard = nullptr;
  for (const tProductCapsRecord* record : tCapsList::records()) {
    // Records without an EEPROM are skipped; if several have the 1 MiB size, the last one is used.
    if (record->eeprom != nullptr && record->eeprom->size == 1048576) flashBoard = record;
  }
  ASSERT_NE(flashBoard, nullptr);
  // A copy is changed, so the product list itself stays as it is for other tests.
  tProductCapsRecord withoutAI = *flashBoard;
  withoutAI.aiCaps = nullptr;
  const tStorageProfile with = storageProfileOf(*flashBoard, &kFlashLayout);
  const tStorageProfile without = storageProfileOf(withoutAI, &kFlashLayout);
  EXPECT_EQ(with.calibration.aiCalibrationBlocks, 8u);
  EXPECT_EQ(with.storeSize, 1048576u);
  EXPECT_TRUE(with.hasCalibration);
  EXPECT_EQ(without.calibration.aiCalibrationBlocks, 0u);
  // With no AI blocks the 124-byte term vanishes and 114 bytes remain.
  EXPECT_EQ(tQuartzFlashCachingStrategy::calibrationAreaLength(without), 16u + 98u);
  tQuartzFlashCachingStrategy strategy;
  tStatus2 status;
  // Two areas of 114, region 3's 46, and 54 made of region 2's 30 bytes plus 6 after each of the
  // four regions: 228 + 46 + 54 = 328.
  EXPECT_EQ(strategy.getCacheSize(without, status), 2 * 114u + 46u + 54u);
  // Without a flash layout the same product reports no calibration.
  EXPECT_FALSE(storageProfileOf(*flashBoard, nullptr).hasCalibration);
}

}  // namespace
}  // namespace nEepromTest
