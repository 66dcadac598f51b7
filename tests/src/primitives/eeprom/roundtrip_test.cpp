// A calibration field written through the facade, committed to the
// simulated store, and read back by a fresh store, map and facade over the
// same device: the serial flash of a Quartz board and the bridge EEPROM of
// an Onyx board.
#include <gtest/gtest.h>

#include "primitives/eeprom/tEEPROM.h"
#include "primitives/eeprom/tLintelQTM3EEPROM.h"
#include "primitives/eeprom/tOnyxEEPROMContentMap.h"
#include "primitives/eeprom/tQuartzEEPROMContentMap.h"
#include "primitives/eeprom/tSST25SeriesFlashEEPROM.h"
#include "src/primitives/eeprom/eepromTestSupport.h"

namespace {

using namespace nEEPROMContent;
using nEepromTest::tBoard;

// Four different bytes, so a swapped or shifted copy does not compare equal.
const uint8_t kValue[4] = {0x11, 0x22, 0x33, 0x44};

class tRoundTrip : public nEepromTest::tStorageFixture {};

TEST_F(tRoundTrip, FlashFieldSurvivesAReload) {
  nSim::tSerialFlashModel::tOptions options;
  options.size = 1024 * 1024;
  nSim::tSerialFlashModel flash(options);
  flash.load(nSim::nSampleImages::serialFlash().bytes());
  const tStorageProfile profile = nEepromTest::flashProfile();
  // Pass 0 writes and pass 1 reads. Board, store, map and facade are rebuilt in each pass; only
  // the flash model outside the loop carries the bytes across.
  for (int pass = 0; pass < 2; ++pass) {
    tBoard board(&flash);
    tQuartzFlashCachingStrategy strategy;
    tStatus2 status;
    // The store is given the strategy's address, and the map and facade take the store's raw
    // pointer. Declaring them in this order destroys the users before what they point to.
    tModulePtr<tSST25SeriesFlashEEPROM> store(
        new tSST25SeriesFlashEEPROM(board.ports(), profile, 0, &strategy, status));
    store->loadRegions(status);
    tQuartzEEPROMContentMap map(store.get(), 0, profile, status);
    tEEPROM facade(&map, store.get());
    facade.initialize(status);
    ASSERT_EQ(status.getCode(), 0);
    uint32_t address = 0, size = 0;
    map.lookupField(kField10, kKindAO, 3, nullptr, 0, address, size, 0, status);
    EXPECT_EQ(address, map.tableAddress() + 26);
    map.lookupIndexed(kIndexedKind2, 3, address, size, status);
    // Rows count from 0, so index 3 is the first one past the end.
    EXPECT_EQ(status.getCode(), kErrIndexOutOfRange) << "the table has three rows";
    // The error was expected; left in place it would spoil the checks on the write or read that
    // follows.
    status.clear();
    uint8_t back[4] = {};
    if (pass == 0) {
      facade.openForWrite(status);
      facade.writeFieldCached(kField15, kKindAI, 2, nullptr, 1, kValue, 4, status);
      // Without the commit the value would stay in this pass's store and the next pass would not
      // find it.
      facade.commit(status);
      facade.close(status);
      ASSERT_EQ(status.getCode(), 0);
    } else {
      facade.openForRead(status);
      // A cached read suffices as proof: this pass's store is new, so its cache can have got the
      // value only from the flash model.
      facade.readFieldCached(kField15, kKindAI, 2, nullptr, 1, back, 4, status);
      facade.close(status);
      EXPECT_EQ(status.getCode(), 0);
      EXPECT_EQ(std::vector<uint8_t>(back, back + 4), std::vector<uint8_t>(kValue, kValue + 4));
    }
  }
}

// Same two passes as the flash test, but the store finds its content with locateContent and pass 1
// uses the uncached reads.
TEST_F(tRoundTrip, BridgeEepromFieldAndStringSurviveAReload) {
  nSim::tSpiEepromModel eeprom;
  eeprom.load(nSim::nSampleImages::bridgeEeprom().bytes());
  const tStorageProfile profile = nEepromTest::bridgeProfile();
  for (int pass = 0; pass < 2; ++pass) {
    tBoard board(&eeprom);
    tStatus2 status;
    tModulePtr<tLintelQTM3EEPROM> store(new tLintelQTM3EEPROM(board.ports(), profile, 0, status));
    store->locateContent(status);
    tOnyxEEPROMContentMap map(store.get(), store.get(), 0, profile, status, 0);
    tEEPROM facade(&map, store.get());
    facade.initialize(status);
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_EQ(map.getAreaSize(kArea14693, status), nSim::nSampleImages::kBridgeRegion0Length);
    uint32_t address = 0, size = 0;
    map.lookupField(kField10, kKindAO, 0, nullptr, 0, address, size, 0, status);
    EXPECT_EQ(address, 0x480u) << "node field 48";
    map.lookupIndexed(kIndexedKind0, 2, address, size, status);
    // Node field 17 therefore holds 0x440, and index 2 lies three bytes further on.
    EXPECT_EQ(address, 0x443u) << "node field 17 + 3";
    // Index 0 used node field 48 and index 1 needs field 49, so a missing field shows up as
    // unsupported, not as an address.
    map.lookupField(kField10, kKindAO, 1, nullptr, 0, address, size, 0, status);
    EXPECT_EQ(status.getCode(), kErrUnsupported) << "the image has no field 49";
    status.clear();
    if (pass == 0) {
      facade.openForWrite(status);
      facade.writeFieldCached(kField15, kKindAI, 0, nullptr, 1, kValue, 4, status);
      // Only the four characters are passed, with no terminator; pass 1 reads all ten bytes to see
      // that the rest comes back as zeros.
      facade.writeStringCached(kString14692, reinterpret_cast<const uint8_t*>("K101"), 4, status);
      facade.commit(status);
      facade.close(status);
      ASSERT_EQ(status.getCode(), 0);
    } else {
      uint8_t back[4] = {};
      uint8_t text[10] = {};
      facade.openForRead(status);
      facade.readField(kField15, kKindAI, 0, nullptr, 1, back, 4, status);
      facade.readString(kString14692, text, 10, status);
      facade.close(status);
      EXPECT_EQ(status.getCode(), 0) << "the region CRCs were refreshed by the commit";
      EXPECT_EQ(std::vector<uint8_t>(back, back + 4), std::vector<uint8_t>(kValue, kValue + 4));
      // Both strings are built with an explicit length of 10, since construction from a plain C
      // string would stop at the first zero and leave the padding uncompared.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), 10), std::string("K101\0\0\0\0\0\0", 10));
    }
  }
}

}  // namespace
