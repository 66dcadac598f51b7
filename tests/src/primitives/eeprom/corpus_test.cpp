// The eepromImage fuzz target's seed corpus is made by the image builder:
// each seed here is a named image (valid boards of each store, and the
// malformed cases the node format and the flash regions must refuse). The
// files in fuzz/corpus/eepromImage/ must be exactly these; to make them
// anew, run this test with VQ_WRITE_EEPROM_CORPUS set to that folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../../../../fuzz/eepromImageInput.h"
#include "eepromTestSupport.h"
#include "primitives/eeprom/tEEPROMNode.h"
#include "testkit/seedCorpus.h"

namespace nEepromTest {
namespace {

using namespace nSim::nSampleImages;
using namespace nEepromImageInput;

// Trailing erased bytes are left out: the target pads the image with 0xFF.
std::vector<uint8_t> trimmed(std::vector<uint8_t> image) {
  while (!image.empty() && image.back() == 0xFF) image.pop_back();
  return image;
}

// A small flash for the seeds: no AI blocks, 98 calibration bytes and a
// table of 46, each copy in a sector of its own.
tFlashLayout seedLayout() {
  tFlashLayout layout;
  layout.flashSize = 0xA000;
  layout.areaLength = 16 + 98;
  layout.tableLength = 46;
  layout.copyBase = 0x1000;
  layout.stride = 0x1000;
  layout.redundantA = 0x8000;
  layout.redundantB = 0x9000;
  return layout;
}

std::vector<uint8_t> flashSeed(uint8_t store, uint8_t flags, const tEepromImageBuilder& image) {
  return encode(store, flags, 0, 98, 46, trimmed(image.bytes()));
}

std::vector<uint8_t> bridgeSeed(uint8_t flags, const tEepromImageBuilder& image) {
  return encode(kBridge, flags, 8, 98, 46, image.bytes());
}

using nTestSupport::tSeed;

std::vector<tSeed> seeds() {
  std::vector<tSeed> out;
  out.push_back({"bridge_sample", bridgeSeed(kCalibration, bridgeEeprom())});
  out.push_back({"bridge_cached", bridgeSeed(kCalibration | kCached, bridgeEeprom())});
  out.push_back({"bridge_no_calibration", bridgeSeed(0, bridgeEeprom())});
  {
    tEepromImageBuilder image = bridgeEeprom();
    image.node(32, tEepromImageBuilder::relativeLink(0), 2);
    out.push_back({"bridge_relative_link_zero", bridgeSeed(kCalibration, image)});
  }
  {
    tEepromImageBuilder image = bridgeEeprom();
    image.put32(52, 7);
    out.push_back({"bridge_node_size_seven", bridgeSeed(kCalibration, image)});
  }
  {
    tEepromImageBuilder image = bridgeEeprom();
    image.deviceNode(48, 0, 2, {{64, 0x100}});
    out.push_back({"bridge_format_two", bridgeSeed(kCalibration, image)});
  }
  {
    tEepromImageBuilder image = bridgeEeprom();
    image.put16(kBridgeRegion2Field, 0xFFF0);
    out.push_back({"bridge_region_past_store", bridgeSeed(kCalibration, image)});
  }
  {
    tEepromImageBuilder image = bridgeEeprom();
    image.put16(kBridgeRegion1Field, 0xFFFF);
    out.push_back({"bridge_erased", bridgeSeed(kCalibration, image)});
  }
  {
    tEepromImageBuilder image(512, 0xFF);
    image.deviceNode(4, 0, 4, {{64, 0x100}, {66, 0x140}, {68, 0x180}});
    image.region(0x100, tEepromImageBuilder::pattern(40, 1));
    image.region(0x140, tEepromImageBuilder::pattern(40, 2));
    image.region(0x180, tEepromImageBuilder::pattern(30, 'a'));
    out.push_back({"remote_node", encode(kRemote, kCalibration, 0, 0, 0, image.bytes())});
  }
  const tFlashLayout layout = seedLayout();
  out.push_back({"flash_quartz", flashSeed(kQuartzFlash, kCalibration, serialFlash(layout))});
  out.push_back({"flash_quartz_commit", flashSeed(kQuartzFlash, kCalibration | kCommit, serialFlash(layout))});
  out.push_back({"flash_updatable_commit", flashSeed(kUpdatableFlash, kCalibration | kCommit, serialFlash(layout))});
  {
    tEepromImageBuilder image = serialFlash(layout);
    for (uint32_t i = 0; i < 0x2000; ++i) image.put8(layout.redundantA + i, 0xFF);
    out.push_back({"flash_redundant_blank", flashSeed(kUpdatableFlash, kCalibration, image)});
  }
  {
    tEepromImageBuilder image = serialFlash(layout);
    image.copy(flashCopyB(layout, 0), flashRegionData(layout, 0, true), 7, false);
    out.push_back({"flash_copy_b_bad", flashSeed(kQuartzFlash, kCalibration | kCommit, image)});
  }
  {
    tEepromImageBuilder image = serialFlash(layout);
    image.copy(flashTableCopy(layout), flashRegionData(layout, 3, false), 1, false);
    out.push_back({"flash_table_bad", flashSeed(kQuartzFlash, kCalibration | kCommit, image)});
  }
  {
    tFlashLayout shared = layout;
    shared.stride = 0x800;  // both copies of a region in one sector
    out.push_back({"flash_shared_sector", flashSeed(kQuartzFlash, kCalibration | kCommit, serialFlash(shared))});
  }
  {
    tEepromImageBuilder image = serialFlash(layout);
    image.header(24, 0, 0x200, 0);
    image.node(0x200, tEepromImageBuilder::absoluteLink(0x204), 2);
    image.node(0x204, tEepromImageBuilder::absoluteLink(0x200), 2);
    out.push_back({"flash_link_loop", flashSeed(kQuartzFlash, kCalibration, image)});
  }
  return out;
}

std::string corpusDir() { return std::string(VQ_SOURCE_DIR) + "/fuzz/corpus/eepromImage"; }

TEST(EepromImageCorpus, TheSeedsAreTheImageBuildersOwn) {
  nTestSupport::expectCorpusHoldsTheSeeds(seeds(), corpusDir(), "VQ_WRITE_EEPROM_CORPUS");
}

TEST(EepromImageCorpus, TheSeedImagesLoadAsTheirNamesSay) {
  // The valid seeds are boards: the bridge sample checks clean, the flash
  // sample loads every region from its newer copy. (Their refusals are the
  // node and flash tests' cases.)
  tMemoryAccessor bridge(bridgeEeprom().bytes());
  tStatus2 status;
  EXPECT_EQ(locateDeviceSpecificNodeAddress(bridge, bridgeProfile(), false, status), 48u);
  tMemoryAccessor flash(serialFlash(seedLayout()).bytes());
  EXPECT_EQ(locateDeviceSpecificNodeAddress(flash, flashProfile(0xA000), false, status), 32u);
  EXPECT_EQ(status.getCode(), 0);
}

}  // namespace
}  // namespace nEepromTest
