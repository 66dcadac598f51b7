// The bridge EEPROM over the bridge model's SPI engine and the SPI EEPROM
// model: opening takes port 0 and its window, reading fills the cache from
// the EEPROM, writing sends write enable and write per changed byte and
// reads each back, the region CRCs are checked and refreshed, the busy wait
// gives up after 51 sleeps, and a simulated store touches nothing.
#include <gtest/gtest.h>

#include "eepromTestSupport.h"
#include "primitives/eeprom/tLintelQTM3EEPROM.h"

namespace nEepromTest {
namespace {

using namespace nSim::nSampleImages;
using nSim::tSpiEepromModel;

// A store is driven against a simulated SPI EEPROM behind a simulated bridge, and the results are
// checked on both sides: what the store returns and what the EEPROM model logged as written. An
// image builder makes the content, build() loads it and connects the objects, and a test then
// locates the content or opens the store, works on it and closes it. Bytes pass through a cache
// with dirty bits on their way in and out. CRC refreshes depend on an earlier location having
// checked the regions, so many write tests call locateContent first.
constexpr uint32_t kPort0Registers = 0x580;
// Counting the writes at this offset tells how often the port's window was mapped.
constexpr uint32_t kWindowRegister0 = 0xC0;

// Holds the EEPROM, the board and the store. The board keeps a plain pointer to the EEPROM, and
// the store works through the board's ports, so they are created in that order and released in
// reverse.
class BridgeEeprom : public tStorageFixture {
 protected:
  // Can be called again within a test to start over with another image or other EEPROM options.
  // The 0 passed to the store asks for a real one; tests of a simulated store pass 1 and build the
  // objects themselves.
  void build(const tEepromImageBuilder& image, tSpiEepromModel::tOptions options = {},
             const tStorageProfile& p = bridgeProfile()) {
    // The old store goes before the board, since an open store gives its port back when destroyed.
    // The board goes before the next line replaces the EEPROM it points to.
    store.reset();
    board.reset();
    eeprom = std::make_unique<tSpiEepromModel>(options);
    eeprom->load(image.bytes());
    board = std::make_unique<tBoard>(eeprom.get());
    tStatus2 status;
    store.reset(new tLintelQTM3EEPROM(board->ports(), p, 0, status));
    // A fatal assertion in a helper leaves the helper alone; the calling test goes on unless it
    // checks for the failure.
    ASSERT_EQ(status.getCode(), 0);
  }
  // The store is destroyed before the EEPROM's error list is read, so traffic from closing counts
  // too. The check applies to all tests of this fixture, whatever they look at themselves.
  void TearDown() override {
    store.reset();
    if (eeprom) {
      EXPECT_EQ(eeprom->errors(), std::vector<std::string>{}) << "the store talked to the EEPROM wrongly";
    }
    board.reset();
    eeprom.reset();
    tStorageFixture::TearDown();
  }
  nSim::tSimRegisterWindow& window() { return board->model().window(); }
  // Reads the cache and needs no open store. Byte order 1 returns the bytes as they are stored, so
  // the result can be compared directly with the EEPROM's memory.
  std::vector<uint8_t> cacheBytes(uint32_t address, uint32_t size) {
    std::vector<uint8_t> out(size);
    tStatus2 status;
    store->readCached(address, size, out.data(), 1, status);
    EXPECT_EQ(status.getCode(), 0);
    return out;
  }

  std::unique_ptr<tSpiEepromModel> eeprom;
  std::unique_ptr<tBoard> board;
  tModulePtr<tLintelQTM3EEPROM> store;
};

// A region is a 2-byte length field, the data and a 2-byte CRC. Its start is therefore the field's
// address plus 2, while the protected area already begins at region 1's length field.
// locateContent opens and closes the store by itself.
TEST_F(BridgeEeprom, LocateContentReadsTheImageFindsTheNodeAndChecksTheRegions) {
  build(bridgeEeprom());
  tStatus2 status;
  store->locateContent(status);
  EXPECT_EQ(status.getCode(), 0);
  ASSERT_NE(store->getDeviceSpecificNode(status), nullptr);
  EXPECT_EQ(store->getDeviceSpecificNode(status)->address(), 48u);
  EXPECT_EQ(store->getRegion1Start(status), kBridgeRegion1Field + 2);
  EXPECT_EQ(store->getRegion1Length(status), kBridgeRegion1Length);
  EXPECT_EQ(store->getRegion0Start(status), kBridgeRegion0Field + 2);
  EXPECT_EQ(store->getRegion0Length(status), kBridgeRegion0Length);
  EXPECT_EQ(store->getRegion2Start(status), kBridgeRegion2Field + 2);
  EXPECT_EQ(store->getRegion2Length(status), kBridgeRegion2Length);
  EXPECT_EQ(store->protectedStart(), kBridgeRegion1Field);
  EXPECT_TRUE(store->regionsChecked());
  EXPECT_EQ(cacheBytes(0, 2048), eeprom->memory()) << "the cache mirrors the EEPROM";
  EXPECT_EQ(store->openMode(), nEEPROMOpenMode::kClosed);
  EXPECT_FALSE(board->ports()->isAcquired(0)) << "closing gives the port back";
  EXPECT_EQ(eeprom->bytesWritten(), 0u) << "a valid image is only read";
  // On a failed status the getters return 0 or null, although the values were found before.
  tStatus2 failedStatus(kErrNotAllowed);
  EXPECT_EQ(store->getRegion1Start(failedStatus), 0u);
  EXPECT_EQ(store->getDeviceSpecificNode(failedStatus), nullptr);
}

// Two opens in a row must give one write of register 0, so an open in the current mode does not
// repeat the set-up. The change to write mode below happens without a close in between.
TEST_F(BridgeEeprom, TheSetUpProgramsTheSpiRegistersOnceAndSwitchingModesKeepsThePort) {
  build(bridgeEeprom());
  tStatus2 status;
  window().clearLog();
  store->openForRead(status);
  store->openForRead(status);
  EXPECT_EQ(window().writesAt(kPort0Registers), (std::vector<uint64_t>{0x0507440D}))
      << "register 0: 13 command bits, 4, bit 14, 7 address bits, 5";
  const uint64_t readFormat = window().readValue(kPort0Registers + 4, 4);
  EXPECT_EQ(readFormat >> 31, 1u);
  EXPECT_EQ((readFormat >> 16) & 0x3F, 16u);
  // 0x03 is the read command of SPI EEPROMs and 0x05 reads the status register. The same window
  // thus returns memory in read mode and the busy status in write mode, so data must not be taken
  // from it without switching back.
  EXPECT_EQ((window().readValue(kPort0Registers + 12, 4) >> 16) & 0xFF, 0x03u);
  store->openForWrite(status);
  EXPECT_EQ(window().writesAt(kWindowRegister0).size(), 1u) << "the window is mapped once";
  EXPECT_EQ((window().readValue(kPort0Registers + 12, 4) >> 16) & 0xFF, 0x05u) << "reads now read the status";
  EXPECT_EQ((window().readValue(kPort0Registers + 4, 4) >> 16) & 0x3F, 0u);
  store->close(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_FALSE(board->ports()->isAcquired(0));
  // After the close the port has no window left, so a pointer kept from before must not be used.
  EXPECT_EQ(board->ports()->window(0), nullptr);
}

// Order 0 reverses the four bytes and order 2 leaves them as stored: 1, 0x22, 3, 4 comes out as 4,
// 3, 0x22, 1 and then unchanged.
TEST_F(BridgeEeprom, ReadRefillsTheRangeAndAppliesTheByteOrder) {
  tEepromImageBuilder image = bridgeEeprom();
  image.putBytes(0x600, {1, 2, 3, 4});
  build(image);
  tStatus2 status;
  store->openForRead(status);
  // The model is edited directly and the store does not know of it. Getting 0x22 proves that read
  // goes to the EEPROM and does not answer from the cache.
  eeprom->memory()[0x601] = 0x22;  // changed behind the cache
  std::vector<uint8_t> out(4);
  store->read(0x600, 4, out.data(), 0, status);
  EXPECT_EQ(out, (std::vector<uint8_t>{4, 3, 0x22, 1}));
  store->read(0x600, 4, out.data(), 2, status);
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 0x22, 3, 4}));
  EXPECT_EQ(status.getCode(), 0);
  // 2046 + 4 = 2050 is past the 2048 bytes, so the whole read is refused and not shortened.
  store->read(2046, 4, out.data(), 1, status);
  EXPECT_EQ(status.getCode(), kErrRangeOutsideStorage) << "nothing past the EEPROM is read through the window";
}

// The table gives the expected code for each operation when the store is closed, open for reading
// and open for writing; 0 means allowed. read and fillCache also work in write mode and must leave
// that mode in place.
TEST_F(BridgeEeprom, OpenModesGuardEveryOperation) {
  build(bridgeEeprom());
  uint8_t byte = 0;
  struct {
    const char* name;
    std::function<void(tStatus2&)> run;
    int32_t closed;
    int32_t reading;
    int32_t writing;
  } cases[] = {
      {"read", [&](tStatus2& s) { store->read(0, 1, &byte, 1, s); }, kErrRegisterNotReadable, 0, 0},
      {"write", [&](tStatus2& s) { store->write(0x700, 1, &byte, 1, s); }, kErrRegisterNotReadable,
       kErrRegisterNotReadable, 0},
      {"reload", [&](tStatus2& s) { store->reload(s); }, kErrRegisterNotReadable, 0, kErrRegisterNotReadable},
      {"commit", [&](tStatus2& s) { store->commit(s); }, kErrRegisterNotWritable, kErrRegisterNotWritable, 0},
      {"fillCache", [&](tStatus2& s) { store->fillCache(0, 4, s); }, kErrRegisterNotReadable, 0, 0},
  };
  for (const auto& c : cases) {
    for (uint32_t mode : {nEEPROMOpenMode::kClosed, nEEPROMOpenMode::kRead, nEEPROMOpenMode::kWrite}) {
      // Opening, running and closing have a status each. With a shared one, an expected refusal
      // would also block the close and spoil the next round.
      tStatus2 open;
      if (mode == nEEPROMOpenMode::kRead) store->openForRead(open);
      if (mode == nEEPROMOpenMode::kWrite) store->openForWrite(open);
      ASSERT_EQ(open.getCode(), 0);
      tStatus2 status;
      c.run(status);
      const int32_t expected = mode == nEEPROMOpenMode::kClosed ? c.closed
                               : mode == nEEPROMOpenMode::kRead ? c.reading
                                                                : c.writing;
      EXPECT_EQ(status.getCode(), expected) << c.name << " in mode " << mode;
      EXPECT_EQ(store->openMode(), mode) << c.name << " leaves the mode as it was";
      tStatus2 close;
      store->close(close);
      // Runs the operation again on the closed store with an error already held. That error must
      // come out unchanged, not replaced by the code for the wrong mode.
      tStatus2 failedStatus(kErrNotAllowed);
      c.run(failedStatus);
      EXPECT_EQ(failedStatus.getCode(), kErrNotAllowed);
    }
  }
}

// The new bytes are compared with the cached ones, and those that are equal are not sent. Of 7,
// 0x80, 9 over 7, 8, 9 just the middle one goes out, to 0x701.
TEST_F(BridgeEeprom, AWriteOfThreeBytesWritesAndVerifiesOnlyTheOneThatChanges) {
  tEepromImageBuilder image = bridgeEeprom();
  image.putBytes(0x700, {7, 8, 9});
  build(image);
  tStatus2 status;
  // Fills the cache from the image, so the write compares with what the EEPROM really holds.
  store->locateContent(status);
  store->openForWrite(status);
  // Cache and EEPROM now differ just below the range. A store that wrote more than the requested
  // range would put the old byte back, and the log would show 0x6FF.
  eeprom->memory()[0x6FF] = 0x55;  // not in the range: not written back
  const uint8_t bytes[] = {7, 0x80, 9};
  store->write(0x700, 3, bytes, 1, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(eeprom->writeLog(), (std::vector<uint32_t>{0x701})) << "past the regions: no CRC refresh";
  EXPECT_EQ(eeprom->memory()[0x701], 0x80);
  EXPECT_EQ(store->openMode(), nEEPROMOpenMode::kWrite) << "a write leaves the store in write mode";
  EXPECT_FALSE(store->cache().isDirty(0x701));
}

TEST_F(BridgeEeprom, AWriteInARegionRefreshesItsCrcOnceTheRegionsWereChecked) {
  build(bridgeEeprom());
  tStatus2 status;
  store->locateContent(status);
  ASSERT_TRUE(store->regionsChecked());
  store->openForWrite(status);
  // The sixth data byte of region 0: the length field takes 2 bytes, and 5 more are skipped.
  const uint32_t at = kBridgeRegion0Field + 2 + 5;
  const uint8_t byte = 0xEE;
  store->write(at, 1, &byte, 1, status);
  EXPECT_EQ(status.getCode(), 0);
  const uint32_t crcAt = kBridgeRegion0Field + 2 + kBridgeRegion0Length;
  // The data byte goes out first and the CRC after it, low byte first. Regions 1 and 2 are not
  // touched.
  EXPECT_EQ(eeprom->writeLog(), (std::vector<uint32_t>{at, crcAt, crcAt + 1}));
  // The CRC is recomputed from the EEPROM's own memory between the length field and the CRC, not
  // from the cache, so both the data and the CRC must have arrived.
  std::vector<uint8_t> data(eeprom->memory().begin() + kBridgeRegion0Field + 2,
                            eeprom->memory().begin() + crcAt);
  const uint16_t crc = tEepromImageBuilder::crc16(data);
  EXPECT_EQ(eeprom->memory()[crcAt] | (eeprom->memory()[crcAt + 1] << 8), crc);
  store->close(status);
  tStatus2 again;
  // Reads the EEPROM again and checks the regions from scratch; a wrong CRC would come back as a
  // warning.
  store->locateContent(again);
  EXPECT_EQ(again.getCode(), 0) << "the refreshed image checks clean";
}

// One changed byte lies in region 1 and one past the regions. The log shows them in address order,
// then region 1's CRC; the CRCs come last because they have to cover the final data.
TEST_F(BridgeEeprom, CommitWritesEveryDirtyByteThenTheThreeRegionCrcs) {
  build(bridgeEeprom());
  tStatus2 status;
  store->locateContent(status);
  const uint8_t a = 0x99;
  const uint8_t b = 0x98;
  // Changes the cache and marks the byte dirty. This works on a closed store; nothing is sent
  // until commit.
  store->writeCached(kBridgeRegion1Field + 2, 1, &a, 1, status);
  store->writeCached(0x7F0, 1, &b, 1, status);
  store->openForWrite(status);
  store->commit(status);
  EXPECT_EQ(status.getCode(), 0);
  const uint32_t crc1 = kBridgeRegion1Field + 2 + kBridgeRegion1Length;
  EXPECT_EQ(eeprom->writeLog(), (std::vector<uint32_t>{kBridgeRegion1Field + 2, 0x7F0, crc1, crc1 + 1}))
      << "regions 0 and 2 keep their CRCs, which did not change";
  store->close(status);
  store->locateContent(status);
  EXPECT_EQ(status.getCode(), 0);
}

// The status is read, then 1 ms is slept while it is busy. With 51 busy polls the read after the
// last sleep finds the EEPROM ready. With 52 that read is still busy and the wait ends in a
// timeout, after the same 51 ms.
TEST_F(BridgeEeprom, TheBusyWaitSleepsUpTo51TimesThenGivesUp) {
  nPlatformHarness::tVirtualClockScope clock;
  struct {
    uint32_t busyPolls;
    int32_t code;
  } cases[] = {{0, 0}, {1, 0}, {51, 0}, {52, kErrTimeout}};
  for (const auto& c : cases) {
    tSpiEepromModel::tOptions options;
    options.busyPolls = c.busyPolls;
    // A new EEPROM and store for each case, so a byte left dirty by a timeout does not reach the
    // next one. The clock runs on across the cases, which is why time is taken as a difference.
    build(bridgeEeprom(), options);
    tStatus2 status;
    store->openForWrite(status);
    const uint64_t before = nPlatformHarness::tClock::nowNanoseconds();
    const uint8_t byte = 0x5A;
    store->write(0x7C0, 1, &byte, 1, status);
    EXPECT_EQ(status.getCode(), c.code) << c.busyPolls << " busy polls";
    const uint64_t slept = (nPlatformHarness::tClock::nowNanoseconds() - before) / 1000000;
    EXPECT_EQ(slept, c.busyPolls < 51 ? c.busyPolls : 51u) << "one 1 ms sleep per busy read";
    if (c.code != 0) {
      EXPECT_TRUE(store->cache().isDirty(0x7C0)) << "a byte that did not go out stays dirty";
    }
  }
}

// The EEPROM model has one cell that does not take the written value. Reading back finds this, and
// the byte keeps its dirty bit, so the cache does not claim that it was stored.
TEST_F(BridgeEeprom, AByteThatReadsBackWrongFailsTheCommitAndStaysDirty) {
  tSpiEepromModel::tOptions options;
  options.wornCell = 0x710;
  build(bridgeEeprom(), options);
  tStatus2 status;
  store->openForWrite(status);
  const uint8_t bytes[] = {1, 2};
  // Two bytes, so that one is still waiting when the first fails. 0x711 is never sent and stays
  // dirty with it.
  store->writeCached(0x710, 2, bytes, 1, status);
  store->commit(status);
  EXPECT_EQ(status.getCode(), kErrStorageInvalid);
  EXPECT_EQ(eeprom->writeLog(), (std::vector<uint32_t>{0x710})) << "the commit stops at the bad byte";
  EXPECT_TRUE(store->cache().isDirty(0x711));
  EXPECT_TRUE(store->cache().isDirty(0x710));
  EXPECT_EQ(store->openMode(), nEEPROMOpenMode::kWrite);
}

// A CRC of 0xFFFF counts as blank. When all three are blank the store is taken as fresh and the
// CRCs are written, not reported as mismatches.
TEST_F(BridgeEeprom, AFreshEepromGetsAllThreeRegionCrcsWithoutAWarning) {
  tEepromImageBuilder image = bridgeEeprom();
  for (uint32_t field : {kBridgeRegion1Field, kBridgeRegion0Field, kBridgeRegion2Field}) {
    // The CRC sits behind the data, so its address comes from the length in the image: field + 2 +
    // length.
    image.put16(field + 2 + image.get16(field), 0xFFFF);
  }
  build(image);
  tStatus2 status;
  store->locateContent(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(eeprom->writeLog().size(), 6u) << "two CRC bytes for each region";
  // Writing the CRCs does not count as checking them. The next location reads them back and checks
  // them.
  EXPECT_FALSE(store->regionsChecked()) << "until the next location";
  tStatus2 again;
  store->locateContent(again);
  EXPECT_EQ(again.getCode(), 0);
  EXPECT_TRUE(store->regionsChecked());
  // The image had its correct CRCs before they were blanked, so the repaired EEPROM must equal a
  // newly built image byte for byte.
  EXPECT_EQ(bridgeEeprom().bytes(), eeprom->memory()) << "the CRCs written are the image's own";
}

TEST_F(BridgeEeprom, OnlyRegionOnesCrcBlankReportsTheRegionsAndWritesNothing) {
  // Region 1's CRC reads blank, region 0's data is corrupt. Writing fresh
  // CRCs would bless the corrupt data; the load reports instead.
  tEepromImageBuilder image = bridgeEeprom();
  image.put16(kBridgeRegion1Field + 2 + kBridgeRegion1Length, 0xFFFF);
  image.put8(kBridgeRegion0Field + 10, 0x00);
  build(image);
  tStatus2 status;
  // The regions are checked in the order 1, 0, 2, and the first warning is kept, so region 0's
  // fault stays hidden in this status.
  store->locateContent(status);
  EXPECT_EQ(status.getCode(), kWarnRegion1CrcMismatch) << "the first mismatch stands";
  EXPECT_EQ(eeprom->bytesWritten(), 0u) << "a read path writes nothing";
  EXPECT_TRUE(store->regionsChecked());
  tStatus2 region0;
  // Asks for region 0 alone with a new status, which brings out the mismatch that region 1's
  // warning covered.
  store->checkRegion(0, region0);
  EXPECT_EQ(region0.getCode(), kWarnRegion0CrcMismatch);
}

// One way to damage an otherwise valid image, with the code that locateContent must then report.
// The edit runs before the image is loaded into the EEPROM.
struct tRegionCase {
  // Also becomes part of the test's name, where googletest does not accept spaces; hence the words
  // are run together.
  const char* name;
  std::function<void(tEepromImageBuilder&)> edit;
  int32_t code;
};

class BridgeEepromRegions : public BridgeEeprom, public testing::WithParamInterface<tRegionCase> {};

// None of these images has all three CRCs blank, so loading must report or accept them and write
// nothing, whatever the damage.
TEST_P(BridgeEepromRegions, LoadReportsTheFirstMismatch) {
  tEepromImageBuilder image = bridgeEeprom();
  GetParam().edit(image);
  build(image);
  tStatus2 status;
  store->locateContent(status);
  EXPECT_EQ(status.getCode(), GetParam().code);
  EXPECT_EQ(eeprom->bytesWritten(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Images, BridgeEepromRegions,
    testing::Values(
        tRegionCase{"Clean", [](tEepromImageBuilder&) {}, 0},
        tRegionCase{"Region0Corrupt", [](tEepromImageBuilder& i) { i.put8(kBridgeRegion0Field + 2, 0); },
                    kWarnRegion0CrcMismatch},
        tRegionCase{"Region2Corrupt", [](tEepromImageBuilder& i) { i.put8(kBridgeRegion2Field + 3, 0); },
                    kWarnRegion2CrcMismatch},
        tRegionCase{"Regions0And2CorruptTheFirstStands",
                    [](tEepromImageBuilder& i) {
                      // Both regions are damaged. Region 0 is checked before region 2, so its
                      // warning is the one that remains.
                      i.put8(kBridgeRegion0Field + 2, 0);
                      i.put8(kBridgeRegion2Field + 3, 0);
                    },
                    kWarnRegion0CrcMismatch},
        tRegionCase{"ErasedStoreChecksNothing",
                    [](tEepromImageBuilder& i) {
                      // A length of 0xFFFF in region 1 marks the store as erased, and the checks
                      // stop there. Region 0 is damaged as well to show that it is not looked at.
                      i.put16(kBridgeRegion1Field, 0xFFFF);
                      i.put8(kBridgeRegion0Field + 2, 0);
                    },
                    0},
        tRegionCase{"ALengthWhoseCrcLiesPastTheStoreIsABadRegion",
                    [](tEepromImageBuilder& i) { i.put16(kBridgeRegion2Field, 2048 - kBridgeRegion2Field - 3); },
                    kWarnRegion2CrcMismatch},
        tRegionCase{"ALengthThatEndsExactlyAtTheStoreEnd",
                    [](tEepromImageBuilder& i) {
                      // The largest length that fits: 2 bytes of length field and 2 of CRC around
                      // the data end exactly at 2048. One byte more, as in the case above, moves
                      // the end of the CRC to 2049 and makes the region bad.
                      const uint32_t length = 2048 - kBridgeRegion2Field - 4;
                      i.region(kBridgeRegion2Field, tEepromImageBuilder::pattern(length, 3));
                    },
                    0}),
    [](const testing::TestParamInfo<tRegionCase>& info) { return std::string(info.param.name); });

// A read checks the regions from the protected start up to the range it touches. A fault further
// on does not disturb it, and a read below the protected start checks none.
TEST_F(BridgeEeprom, ReadsCheckTheRegionsTheyTouchAndNothingBelowTheProtectedStart) {
  build(bridgeEeprom());
  tStatus2 status;
  store->locateContent(status);
  ASSERT_EQ(status.getCode(), 0);
  store->openForRead(status);
  // Flipping all the bits is sure to change the byte, whatever the image holds there.
  eeprom->memory()[kBridgeRegion0Field + 2] ^= 0xFF;  // corrupt behind the cache
  uint8_t out[4];
  tStatus2 below;
  store->read(0x20, 4, out, 1, below);
  EXPECT_EQ(below.getCode(), 0) << "below the protected start nothing is checked";
  tStatus2 inRegion1;
  store->read(kBridgeRegion1Field + 4, 4, out, 1, inRegion1);
  EXPECT_EQ(inRegion1.getCode(), 0)
      << "region 1 reads clean, and the walk stops before region 0";
  tStatus2 inRegion0;
  store->read(kBridgeRegion0Field + 2, 4, out, 1, inRegion0);
  EXPECT_EQ(inRegion0.getCode(), kWarnRegion0CrcMismatch);
  // A warning is not an error, so the read still runs. It finds region 0 corrupt again but leaves
  // the warning already in the status.
  tStatus2 heldWarning(kWarnRegion2CrcMismatch);
  store->read(kBridgeRegion0Field + 2, 4, out, 1, heldWarning);
  EXPECT_EQ(heldWarning.getCode(), kWarnRegion2CrcMismatch) << "an earlier warning is never replaced";
}

TEST_F(BridgeEeprom, ABadRegionIsNeverRefreshedPastTheStore) {
  tEepromImageBuilder image = bridgeEeprom();
  // 0xFF00 is 65280, far past the store, and it is not the erased mark 0xFFFF, so the region
  // counts as bad and not as empty.
  image.put16(kBridgeRegion2Field, 0xFF00);
  build(image);
  tStatus2 status;
  store->locateContent(status);
  EXPECT_EQ(status.getCode(), kWarnRegion2CrcMismatch);
  EXPECT_TRUE(store->regionIsBad(2));
  store->openForWrite(status);
  // A refresh would place region 2's CRC behind its data, outside the EEPROM. The commit leaves
  // that region out, and the warning held since the location does not stop it from running.
  store->commit(status);
  EXPECT_EQ(status.getCode(), kWarnRegion2CrcMismatch);
  EXPECT_EQ(eeprom->bytesWritten(), 0u) << "regions 1 and 0 have their CRCs, region 2 has no place for one";
}

TEST_F(BridgeEeprom, ASimulatedStoreTouchesNothing) {
  eeprom = std::make_unique<tSpiEepromModel>();
  eeprom->load(bridgeEeprom().bytes());
  board = std::make_unique<tBoard>(eeprom.get());
  tStatus2 status;
  // The 1 makes the store a simulated one. Ports and EEPROM are real models all the same, so an
  // access by mistake would be counted.
  store.reset(new tLintelQTM3EEPROM(board->ports(), bridgeProfile(), 1, status));
  window().clearLog();
  store->locateContent(status);
  store->openForRead(status);
  // Filled with 0xAA first, so the zeros must have been written by read and are not left from the
  // vector.
  std::vector<uint8_t> out(16, 0xAA);
  store->read(0, 16, out.data(), 1, status);
  EXPECT_EQ(out, std::vector<uint8_t>(16, 0)) << "a simulated store reads zeros";
  store->close(status);
  store->openForWrite(status);
  const uint8_t bytes[] = {1, 2, 3};
  store->write(0x700, 3, bytes, 1, status);
  store->writeCached(0x700, 3, bytes, 1, status);
  EXPECT_TRUE(store->cache().isDirty(0x700)) << "writeCached changes the cache";
  // The open modes are still kept in a simulated store, so commit needs the openForWrite above. It
  // clears the dirty bits without sending the bytes.
  store->commit(status);
  EXPECT_FALSE(store->cache().isDirty(0x700)) << "commit only clears the dirty bits";
  store->close(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(window().accessCount(), 0u) << "nothing reaches the bridge";
  EXPECT_EQ(eeprom->bytesWritten(), 0u);
  // locateContent succeeds on a simulated store but finds no node, so a caller has to expect null
  // even with a good status.
  EXPECT_EQ(store->getDeviceSpecificNode(status), nullptr);
}

// writeBytes takes the data as a begin and an end pointer, followed by address and size. A
// simulated store must return before it reads back, because it has no mapped window.
TEST_F(BridgeEeprom, ASimulatedStoresWriterHasNoWindowToReadBackFrom) {
  eeprom = std::make_unique<tSpiEepromModel>();
  board = std::make_unique<tBoard>(eeprom.get());
  tStatus2 status;
  store.reset(new tLintelQTM3EEPROM(board->ports(), bridgeProfile(), 1, status));
  store->openForWrite(status);
  const uint8_t bytes[] = {1, 2};
  store->writeBytes(bytes, bytes + 2, 0x100, 2, tStatusRef::of(status));
  EXPECT_EQ(status.getCode(), 0) << "nothing is written, nothing read back";
  EXPECT_EQ(eeprom->bytesWritten(), 0u);
  // 2047 + 2 = 2049 is one byte past the end. The range is checked for a simulated store as well,
  // so a wrong address is found without hardware.
  store->writeBytes(bytes, bytes + 2, 2047, 2, tStatusRef::of(status));
  EXPECT_EQ(status.getCode(), kErrValueTooLarge) << "a range past the EEPROM";
}

TEST_F(BridgeEeprom, DestroyingAnOpenStoreGivesThePortBack) {
  build(bridgeEeprom());
  tStatus2 status;
  store->openForWrite(status);
  ASSERT_TRUE(board->ports()->isAcquired(0));
  // Destroyed without a close while still in write mode. The board outlives the store, so it can
  // be asked afterwards whether the port and its window were released.
  store.reset();
  EXPECT_FALSE(board->ports()->isAcquired(0));
  EXPECT_EQ(board->ports()->window(0), nullptr);
}

TEST_F(BridgeEeprom, APortThatIsHeldElsewhereFailsTheOpen) {
  build(bridgeEeprom());
  tStatus2 other;
  // The test takes port 0 itself, so the store's open finds it in use. The open must fail and
  // leave the store closed, not half open.
  board->ports()->acquirePort(0, other);
  tStatus2 status;
  store->openForRead(status);
  EXPECT_EQ(status.getCode(), kErrNotAllowed);
  EXPECT_EQ(store->openMode(), nEEPROMOpenMode::kClosed);
  board->ports()->releasePort(0, other);
  tStatus2 withoutHelper;
  // A store without a port helper can be constructed and destroyed. It is not simulated, so
  // opening it ends in the missing-object error and no null pointer is followed.
  tModulePtr<tLintelQTM3EEPROM> orphan(new tLintelQTM3EEPROM(nullptr, bridgeProfile(), 0, withoutHelper));
  orphan->openForRead(withoutHelper);
  EXPECT_EQ(withoutHelper.getCode(), kErrMissingObject);
}

}  // namespace
}  // namespace nEepromTest
