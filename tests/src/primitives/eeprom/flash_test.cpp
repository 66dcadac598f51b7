// The flash store over the bridge model's SPI engine and the serial-flash
// model: loading the cached regions from their chosen copies, the copy
// choice by validity and generation, commits that overwrite the older copy
// and carry the generation on, plain-space writes by sector
// read-modify-write, the redundant calibration area, the SST25 command
// sequences, and a simulated store that touches nothing.
#include <gtest/gtest.h>

#include "eepromTestSupport.h"
#include "primitives/eeprom/tSST25SeriesFlashEEPROM.h"

namespace nEepromTest {
namespace {

using namespace nSim::nSampleImages;
using nSim::tSerialFlashModel;

// Address bit 31, which selects the cached space. With it set, the low bits are an offset into the
// cache; without it, the address is a plain flash address.
constexpr uint32_t kCached = tBaseQTM3FlashEEPROM::kCachedSpace;

// One stored copy of a region as it lies in the flash, with its checksum already checked.
struct tCopy {
  uint32_t length;
  std::vector<uint8_t> data;
  uint32_t generation;
  bool valid;
};

// Decodes a copy straight from the flash bytes, independently of the store under test. With L the
// length word, data starts at +2, the generation at +2+L and the checksum at +6+L. For L = 1106
// that is +1108 for the generation and +1112 for the checksum. Call it where a whole copy lies in
// the image, since the length word sets the later offsets.
tCopy copyAt(const std::vector<uint8_t>& flash, uint32_t address) {
  tEepromImageBuilder view(0);
  view.bytes() = flash;
  tCopy copy;
  copy.length = view.get16(address);
  copy.data.assign(flash.begin() + address + 2, flash.begin() + address + 2 + copy.length);
  copy.generation = view.get32(address + 2 + copy.length);
  // The checksum covers the data and the four generation bytes, but not the length word.
  const std::vector<uint8_t> payload(flash.begin() + address + 2, flash.begin() + address + 6 + copy.length);
  copy.valid = view.get16(address + 6 + copy.length) == tEepromImageBuilder::crc16(payload);
  return copy;
}

// Fixture that stacks a store on a board on a flash model. The board holds a raw pointer to the
// flash and the store one to the board's port helper, so teardown runs from the store down. A test
// builds an image, calls load if it needs the cached regions, and then looks at the flash model's
// memory and logs.
class Flash : public tStorageFixture {
 protected:
  // Makes a fresh flash, board and store, with the flash as large as the image. The regions are
  // not loaded here, so a test can use the plain space alone or prepare the flash first. The
  // firmware-updatable strategy adds a fifth region to the four of the Quartz one.
  void build(const tEepromImageBuilder& image, bool firmwareUpdatable = false,
             tSerialFlashModel::tOptions options = {}) {
    // The old store goes first, because its destructor still closes the flash through the old
    // board.
    store.reset();
    board.reset();
    options.size = image.size();
    flash = std::make_unique<tSerialFlashModel>(options);
    flash->load(image.bytes());
    board = std::make_unique<tBoard>(flash.get());
    strategy = firmwareUpdatable ? static_cast<iFlashCachingStrategy*>(&fwStrategy) : &quartzStrategy;
    tStatus2 status;
    store.reset(new tSST25SeriesFlashEEPROM(board->ports(), flashProfile(image.size()), 0, strategy, status));
    ASSERT_EQ(status.getCode(), 0);
  }
  // The expected code may also be a warning, in which case the regions are loaded and usable.
  void load(int32_t expected = 0) {
    tStatus2 status;
    store->loadRegions(status);
    ASSERT_EQ(status.getCode(), expected);
  }
  // The store is destroyed before the model's errors are read, so that commands sent by its
  // closing are checked as well. Board and flash go before the base class runs, because it
  // compares allocation counts and the board owns the port helper.
  void TearDown() override {
    store.reset();
    if (flash) {
      EXPECT_EQ(flash->errors(), std::vector<std::string>{}) << "the store talked to the flash wrongly";
    }
    board.reset();
    flash.reset();
    tStorageFixture::TearDown();
  }
  // Reads from the cache without going to the flash, so pending changes show up in the result.
  std::vector<uint8_t> cached(uint32_t offset, uint32_t size) {
    std::vector<uint8_t> out(size);
    tStatus2 status;
    store->readCached(kCached | offset, size, out.data(), 1, status);
    EXPECT_EQ(status.getCode(), 0);
    return out;
  }
  // The full sequence of a commit: open for writing, commit, close. The close follows even when
  // the commit failed, over a scratch status, so the code compared at the end is that of the
  // opening or the commit.
  void commit(int32_t expected = 0) {
    tStatus2 status;
    store->openForWrite(status);
    store->commit(status);
    tScratchStatus scratch(status);
    store->close(scratch);
    EXPECT_EQ(status.getCode(), expected);
  }

  // Members are destroyed in reverse order, so the store would go before the strategies, the board
  // and the flash it uses even without the resets in TearDown.
  std::unique_ptr<tSerialFlashModel> flash;
  std::unique_ptr<tBoard> board;
  tQuartzFlashCachingStrategy quartzStrategy;
  tFWUpdatableFlashCachingStrategy fwStrategy;
  iFlashCachingStrategy* strategy = nullptr;
  tModulePtr<tSST25SeriesFlashEEPROM> store;
};

TEST_F(Flash, LoadTakesEachRegionFromItsNewerCopy) {
  const tFlashLayout layout;
  build(serialFlash(layout));
  load();
  ASSERT_EQ(store->regionCount(), 4u);
  // Each region takes its data length plus 6 bytes in the cache: a 2-byte length word and a 4-byte
  // generation. The table region starts at 2260 and holds 46 data bytes, so the cache ends at 2260
  // + 46 + 6 = 2312.
  EXPECT_EQ(store->cacheSize(), 2312u);
  for (uint32_t kind = 0; kind < 3; ++kind) {
    const tFlashCacheRegion& r = *store->region(kind);
    EXPECT_EQ(r.copyA, flashCopyA(layout, kind));
    EXPECT_EQ(r.copyB, flashCopyB(layout, kind));
    EXPECT_EQ(store->loadedCopy(kind), r.copyB) << "generation 7 beats 5";
    // The length word is stored low byte first: 1106 is 0x0452 and gives 52 04. The generation 7
    // follows the data in the same order, and the copy's checksum is not part of the cache.
    std::vector<uint8_t> expected = {static_cast<uint8_t>(r.length), static_cast<uint8_t>(r.length >> 8)};
    const std::vector<uint8_t> data = flashRegionData(layout, kind, true);
    expected.insert(expected.end(), data.begin(), data.end());
    for (uint8_t b : {7, 0, 0, 0}) expected.push_back(b);
    EXPECT_EQ(cached(r.cacheOffset, r.length + 6), expected) << "length word, data, generation of kind " << kind;
  }
  // Kind 3 has a single copy, so there is no choice by generation.
  EXPECT_EQ(store->loadedCopy(3), flashTableCopy(layout));
  EXPECT_EQ(store->changedCount(), 0u);
  tStatus2 status;
  EXPECT_EQ(store->getField80(status), 0x8080u);
  EXPECT_EQ(store->getField81(status), 0x8181u);
  EXPECT_EQ(store->field84(), 0x8484u);
  // Region 0 takes 1106 + 6 = 1112 bytes, so the data of region 1 starts behind its length word at
  // 1114, which is 0x45A, with the cached-space bit set.
  EXPECT_EQ(store->getRegionDataAddress(1, status), 0x8000045Au);
  EXPECT_EQ(store->getRegionLength(0, status), 1106u);
  EXPECT_EQ(store->getRegionDataAddress(3, status), kCached | 2262u);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(store->getRegionDataAddress(4, status), 0u) << "the Quartz strategy has no kind 4";
  EXPECT_EQ(status.getCode(), kErrUnsupported);
  EXPECT_EQ(store->openMode(), nEEPROMOpenMode::kClosed);
  EXPECT_TRUE(flash->statusWrites().empty()) << "loading never unprotects the flash";
}

// Generation and validity of the two copies of region 1, with the load's expected code and choice.
struct tChoiceCase {
  const char* name;
  uint32_t generationA;
  uint32_t generationB;
  bool validA;
  bool validB;
  int32_t code;
  int chosen;  // 0 copy A, 1 copy B, -1 none
};

// Flash is a plain fixture, so the parameter comes in through the second base class.
class FlashCopyChoice : public Flash, public testing::WithParamInterface<tChoiceCase> {};

TEST_P(FlashCopyChoice, TakesTheValidAndNewerCopy) {
  const tChoiceCase& c = GetParam();
  tFlashLayout layout;
  tEepromImageBuilder image = serialFlash(layout);
  // Both copies are rewritten with different data, so the cached bytes themselves show which copy
  // was loaded, besides the address the store reports.
  image.copy(flashCopyA(layout, 1), flashRegionData(layout, 1, false), c.generationA, c.validA);
  image.copy(flashCopyB(layout, 1), flashRegionData(layout, 1, true), c.generationB, c.validB);
  build(image);
  load(c.code);
  // Without a valid copy the load has already failed with the expected code, and there is no
  // loaded copy to compare.
  if (c.chosen < 0) return;
  const tFlashCacheRegion& r = *store->region(1);
  EXPECT_EQ(store->loadedCopy(1), c.chosen == 0 ? r.copyA : r.copyB);
  const std::vector<uint8_t> data = flashRegionData(layout, 1, c.chosen == 1);
  EXPECT_EQ(cached(r.cacheOffset + 2, r.length), data);
}

// Validity is decided before age: in OnlyCopyAValid, generation 1 wins over 9 because copy B fails
// its checksum. A tie goes to copy B, on which the choice of the copy to overwrite depends.
INSTANTIATE_TEST_SUITE_P(Copies, FlashCopyChoice,
                         testing::Values(tChoiceCase{"Generations5And7", 5, 7, true, true, 0, 1},
                                         tChoiceCase{"Generations7And5", 7, 5, true, true, 0, 0},
                                         tChoiceCase{"EqualGenerationsTakeCopyB", 6, 6, true, true, 0, 1},
                                         tChoiceCase{"OnlyCopyAValid", 1, 9, true, false, 0, 0},
                                         tChoiceCase{"OnlyCopyBValid", 9, 1, false, true, 0, 1},
                                         tChoiceCase{"NeitherValid", 1, 2, false, false, kErrStorageInvalid, -1}),
                         [](const testing::TestParamInfo<tChoiceCase>& info) { return std::string(info.param.name); });

TEST_F(Flash, CommitOverwritesTheOlderCopyWithTheNextGeneration) {
  const tFlashLayout layout;
  build(serialFlash(layout));
  load();
  const tFlashCacheRegion r = *store->region(0);
  const uint8_t byte = 0xC3;
  tStatus2 status;
  // Offset 2 skips the length word, so this is data byte 10. The write changes the cache alone and
  // works on a closed store.
  store->writeCached(kCached | (r.cacheOffset + 2 + 10), 1, &byte, 1, status);
  flash->clearLogs();
  commit();
  const tCopy a = copyAt(flash->memory(), r.copyA);
  EXPECT_TRUE(a.valid);
  // Copy B was loaded with generation 7, so the new copy gets 7 + 1 = 8 and replaces the 5 in copy
  // A. Copy B stays whole during the write, so a valid copy exists at each moment.
  EXPECT_EQ(a.generation, 8u);
  EXPECT_EQ(a.data[10], 0xC3);
  EXPECT_EQ(copyAt(flash->memory(), r.copyB).generation, 7u) << "the newer copy is kept";
  EXPECT_EQ(flash->eraseLog(), (std::vector<uint32_t>{r.copyA}));
  EXPECT_EQ(flash->statusWrites(), (std::vector<uint8_t>{0x00, 0x1C})) << "unprotected for the write, then again protected";
  EXPECT_EQ(store->changedCount(), 0u);
}

TEST_F(Flash, TheNextLoadTakesTheCopyJustWritten) {
  const tFlashLayout layout;
  build(serialFlash(layout));
  load();
  // Taken by value, because the store that owns the region is destroyed before the addresses are
  // used again.
  const tFlashCacheRegion r = *store->region(0);
  const uint8_t byte = 0xC3;
  tStatus2 status;
  store->writeCached(kCached | (r.cacheOffset + 2), 1, &byte, 1, status);
  commit();
  // The old store has to go before the new one is built, since both work on port 0 of the same
  // board. The flash keeps its content, and generation 8 in copy A now beats 7 in copy B.
  store.reset();
  tStatus2 again;
  store.reset(new tSST25SeriesFlashEEPROM(board->ports(), flashProfile(), 0, strategy, again));
  store->loadRegions(again);
  EXPECT_EQ(again.getCode(), 0);
  EXPECT_EQ(store->loadedCopy(0), r.copyA);
  EXPECT_EQ(cached(r.cacheOffset + 2, 1), std::vector<uint8_t>{0xC3});
}

// On a tie the load takes copy B, so copy A counts as the older one. It is overwritten with
// generation 4, which settles the choice for the next load.
TEST_F(Flash, EqualGenerationsCommitOverCopyA) {
  tFlashLayout layout;
  layout.generationA = layout.generationB = 3;
  build(serialFlash(layout));
  load();
  const tFlashCacheRegion r = *store->region(2);
  const uint8_t byte = 'Z';
  tStatus2 status;
  store->writeCached(kCached | (r.cacheOffset + 2), 1, &byte, 1, status);
  commit();
  EXPECT_EQ(copyAt(flash->memory(), r.copyA).generation, 4u);
  EXPECT_EQ(copyAt(flash->memory(), r.copyA).data[0], 'Z');
  EXPECT_EQ(copyAt(flash->memory(), r.copyB).generation, 3u);
}

TEST_F(Flash, ABadCopyAIsRewrittenWithCopyBsGenerationPlusOne) {
  tFlashLayout layout;
  tEepromImageBuilder image = serialFlash(layout);
  // The generation 40 lies in a copy with a wrong checksum and must not count. The next number
  // comes from the loaded copy B, 7 + 1 = 8 and not 41.
  image.copy(flashCopyA(layout, 0), flashRegionData(layout, 0, false), 40, false);
  build(image);
  load();
  const tFlashCacheRegion r = *store->region(0);
  const uint8_t byte = 1;
  tStatus2 status;
  store->writeCached(kCached | (r.cacheOffset + 3), 1, &byte, 1, status);
  commit();
  const tCopy a = copyAt(flash->memory(), r.copyA);
  EXPECT_TRUE(a.valid);
  EXPECT_EQ(a.generation, 8u);
}

// A plain write to the cached space compares the bytes with the cache first, and equal bytes leave
// no change to commit. The following test shows that writeCached makes no such comparison.
TEST_F(Flash, ACachedWriteThatChangesNothingWritesNothing) {
  const tFlashLayout layout;
  build(serialFlash(layout));
  load();
  const tFlashCacheRegion r = *store->region(1);
  const std::vector<uint8_t> same = cached(r.cacheOffset + 2, 8);
  flash->clearLogs();
  tStatus2 status;
  store->openForWrite(status);
  store->write(kCached | (r.cacheOffset + 2), 8, same.data(), 1, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(store->changedCount(), 0u);
  EXPECT_TRUE(flash->programLog().empty());
  EXPECT_TRUE(flash->eraseLog().empty());
}

// writeCached marks the bytes as changed without comparing them, so the commit erases and rewrites
// the whole region and uses up a generation, 7 to 8, for identical data.
TEST_F(Flash, AnUnchangedValueWrittenIntoTheCacheStillRewritesItsRegion) {
  const tFlashLayout layout;
  build(serialFlash(layout));
  load();
  const tFlashCacheRegion r = *store->region(1);
  const std::vector<uint8_t> same = cached(r.cacheOffset + 2, 1);
  tStatus2 status;
  store->writeCached(kCached | (r.cacheOffset + 2), 1, same.data(), 1, status);
  EXPECT_TRUE(store->isChanged(r.cacheOffset + 2));
  flash->clearLogs();
  commit();
  EXPECT_EQ(flash->eraseLog(), (std::vector<uint32_t>{r.copyA}));
  EXPECT_EQ(copyAt(flash->memory(), r.copyA).generation, 8u);
}

TEST_F(Flash, ACachedSpaceWriteCommitsTheRegionsItTouches) {
  const tFlashLayout layout;
  build(serialFlash(layout));
  load();
  const tFlashCacheRegion r1 = *store->region(1);
  const tFlashCacheRegion r2 = *store->region(2);
  tStatus2 status;
  // The last data byte of region 1 up to the first of region 2.
  const uint32_t from = r1.cacheOffset + 2 + r1.length - 1;
  // Eight bytes in all: the last data byte of region 1, its four generation bytes, the two length
  // bytes of region 2 and the first data byte of region 2.
  std::vector<uint8_t> bytes(r2.cacheOffset + 3 - from, 0x11);
  store->openForWrite(status);
  flash->clearLogs();
  store->write(kCached | from, static_cast<uint32_t>(bytes.size()), bytes.data(), 1, status);
  EXPECT_EQ(status.getCode(), 0);
  // One write call commits both regions by itself, in region order, each into its older copy.
  EXPECT_EQ(flash->eraseLog(), (std::vector<uint32_t>{r1.copyA, r2.copyA}));
  const tCopy a1 = copyAt(flash->memory(), r1.copyA);
  EXPECT_TRUE(a1.valid);
  EXPECT_EQ(a1.data.back(), 0x11);
  EXPECT_EQ(a1.generation, 8u) << "the generation words of the range are the commit's own";
  EXPECT_EQ(copyAt(flash->memory(), r2.copyA).data[0], 0x11);
}

// The two reads differ in the cached space: readCached returns what the cache holds, while read
// first loads the region again from its copy and so loses an uncommitted change. reload does the
// same. Cache offset 4 is data byte 2, behind the length word, and offset 5 is data byte 3.
TEST_F(Flash, ReadInTheCachedSpaceDropsPendingChanges) {
  const tFlashLayout layout;
  build(serialFlash(layout));
  load();
  const tFlashCacheRegion r = *store->region(0);
  const uint8_t byte = 0xEE;
  tStatus2 status;
  store->writeCached(kCached | (r.cacheOffset + 4), 1, &byte, 1, status);
  std::vector<uint8_t> out(1);
  store->readCached(kCached | (r.cacheOffset + 4), 1, out.data(), 1, status);
  EXPECT_EQ(out[0], 0xEE) << "the cache holds the change";
  store->read(kCached | (r.cacheOffset + 4), 1, out.data(), 1, status);
  EXPECT_EQ(out[0], flashRegionData(layout, 0, true)[2]) << "read goes back to the copy";
  EXPECT_EQ(store->changedCount(), 0u);
  store->writeCached(kCached | (r.cacheOffset + 5), 1, &byte, 1, status);
  store->reload(status);
  EXPECT_EQ(cached(r.cacheOffset + 5, 1)[0], flashRegionData(layout, 0, true)[3]);
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(Flash, RangesPastEitherSpaceAreRefused) {
  build(serialFlash());
  load();
  uint8_t out[4];
  struct {
    uint32_t address;
    uint32_t size;
  } cases[] = {{kCached | 2310, 4}, {kCached | 0x7FFFFFFF, 2}, {1024 * 1024 - 2, 4}, {0x7FFFFFFF, 2}};
  for (const auto& c : cases) {
    tStatus2 read;
    store->read(c.address, c.size, out, 1, read);
    EXPECT_EQ(read.getCode(), kErrHardwareTimeout) << std::hex << c.address;
    tStatus2 write;
    // The store was not opened for writing, yet the range error is the code that comes back.
    store->write(c.address, c.size, out, 1, write);
    EXPECT_EQ(write.getCode(), kErrHardwareTimeout);
  }
  tStatus2 cachedRead;
  store->readCached(kCached | 2310, 4, out, 1, cachedRead);
  EXPECT_EQ(cachedRead.getCode(), kErrHardwareTimeout);
  tStatus2 cachedWrite;
  store->writeCached(2310, 4, out, 1, cachedWrite);
  EXPECT_EQ(cachedWrite.getCode(), kErrHardwareTimeout) << "bit 31 is ignored there";
}

TEST_F(Flash, APlainWriteAcrossASectorBoundaryKeepsTheRestOfBothSectors) {
  tEepromImageBuilder image = serialFlash();
  // A varying pattern in both sectors makes a lost or shifted byte visible when the whole memory
  // is compared at the end.
  for (uint32_t i = 0; i < 8192; ++i) image.put8(0x40000 + i, static_cast<uint8_t>(i * 7));
  build(image);
  const std::vector<uint8_t> before = flash->memory();
  tStatus2 status;
  store->openForWrite(status);
  const uint8_t bytes[] = {0xA1, 0xA2, 0xA3};
  // The first byte is the last one of sector 0x40000 and the other two open sector 0x41000. Both
  // sectors must be read, erased and programmed again with their old content around the new bytes.
  store->write(0x40FFF, 3, bytes, 1, status);
  tScratchStatus scratch(status);
  store->close(scratch);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(flash->eraseLog(), (std::vector<uint32_t>{0x40000, 0x41000}));
  std::vector<uint8_t> expected = before;
  expected[0x40FFF] = 0xA1;
  expected[0x41000] = 0xA2;
  expected[0x41001] = 0xA3;
  EXPECT_EQ(flash->memory(), expected);
}

// After the erase each byte reads 0xFF, so bytes that should be 0xFF need no program command. The
// old values at 0x50000 and 0x50002 are put back, the new one goes to 0x50004, and the rest of the
// sector is skipped.
TEST_F(Flash, PlainProgrammingSkipsTheBytesThatStayErased) {
  tEepromImageBuilder image = serialFlash();
  image.putBytes(0x50000, {0x00, 0xFF, 0x12, 0xFF});
  build(image);
  tStatus2 status;
  store->openForWrite(status);
  const uint8_t byte = 0x34;
  store->write(0x50004, 1, &byte, 1, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(flash->programLog(), (std::vector<uint32_t>{0x50000, 0x50002, 0x50004}));
}

// A region with one copy has nothing to fall back on, so a bad checksum gives a warning and the
// data is used as found. The length word is not taken from the copy: 0x1234 is replaced by the
// region's own 46, so later offsets still fit the cache.
TEST_F(Flash, ASingleBadTableCopyLeavesTheTableWarningAndItsOwnLength) {
  tFlashLayout layout;
  tEepromImageBuilder image = serialFlash(layout);
  image.copy(flashTableCopy(layout), flashRegionData(layout, 3, false), 9, false);
  image.put16(flashTableCopy(layout), 0x1234);  // a length word that is not the region's
  build(image);
  load(kWarnFlashTableCopyInvalid);
  const tFlashCacheRegion& r = *store->region(3);
  EXPECT_EQ(r.loadedFromBadCopy, 1u);
  EXPECT_EQ(cached(r.cacheOffset, 2), (std::vector<uint8_t>{46, 0})) << "the length word is set to L";
  EXPECT_EQ(cached(r.cacheOffset + 2, r.length), flashRegionData(layout, 3, false)) << "the data as the copy has it";
}

TEST_F(Flash, AnotherRegionsBadCopyDoesNotRestartThisRegionsGeneration) {
  tFlashLayout layout;
  tEepromImageBuilder image = serialFlash(layout);
  image.copy(flashTableCopy(layout), flashRegionData(layout, 3, false), 9, false);
  build(image);
  load(kWarnFlashTableCopyInvalid);
  // The writes and the commit run with the warning still in the status. They must not take it for
  // an error, and must not take it as a sign that the region at hand was bad.
  tStatus2 status(kWarnFlashTableCopyInvalid);  // the load's warning, as the caller keeps it
  const tFlashCacheRegion r0 = *store->region(0);
  const tFlashCacheRegion r3 = *store->region(3);
  const uint8_t byte = 0x42;
  store->writeCached(kCached | (r0.cacheOffset + 2), 1, &byte, 1, status);
  store->writeCached(kCached | (r3.cacheOffset + 2), 1, &byte, 1, status);
  store->openForWrite(status);
  store->commit(status);
  tScratchStatus scratch(status);
  store->close(scratch);
  EXPECT_EQ(status.getCode(), kWarnFlashTableCopyInvalid);
  EXPECT_EQ(copyAt(flash->memory(), r0.copyA).generation, 8u)
      << "a two-copy region carries its generation on, or the older copy would win the next load";
  // Whether the generation restarts is decided for each region: region 0 goes from 7 to 8, while
  // region 3, whose stored generation 9 cannot be relied on, starts at 0.
  const tCopy table = copyAt(flash->memory(), r3.copyA);
  EXPECT_TRUE(table.valid);
  EXPECT_EQ(table.generation, 0u) << "the region whose own copy was bad starts again at 0";
}

TEST_F(Flash, ACopyAcrossASectorBoundaryHasEverySectorItTouchesErased) {
  tFlashLayout layout;
  tEepromImageBuilder image = serialFlash(layout);
  // Copy A of kind 0 starts 100 bytes before a sector's end; the sector
  // after it holds nothing live.
  const uint32_t copyA = 0x30000 - 100;
  image.copy(copyA, flashRegionData(layout, 0, false), 2);
  // The node is written again with cell 64 pointing at the moved copy. The other cells repeat the
  // addresses of the standard layout, because the new node replaces the whole list.
  tEepromImageBuilder::tCells cells = {{64, copyA}, {65, flashCopyB(layout, 0)}, {66, flashCopyA(layout, 1)},
                                       {67, flashCopyB(layout, 1)}, {68, flashCopyA(layout, 2)},
                                       {69, flashCopyB(layout, 2)}, {15, flashTableCopy(layout)}};
  image.deviceNode(32, 0, 4, cells);
  build(image);
  load();
  const uint8_t byte = 0x77;
  tStatus2 status;
  store->writeCached(kCached | 2, 1, &byte, 1, status);
  flash->clearLogs();
  commit();
  // The copy is 2 + 1106 + 4 + 2 = 1114 bytes long. With 100 of them before 0x30000, the other
  // 1014 lie in the next sector, so one region needs two erases.
  EXPECT_EQ(flash->eraseLog(), (std::vector<uint32_t>{0x2F000, 0x30000}));
  const tCopy a = copyAt(flash->memory(), copyA);
  EXPECT_TRUE(a.valid) << "the copy's tail in the next sector was erased before it was programmed";
  EXPECT_EQ(a.generation, 8u);
}

TEST_F(Flash, ACopyThatSharesASectorWithLiveDataIsRefused) {
  tFlashLayout layout;
  tEepromImageBuilder image = serialFlash(layout);
  // Both copies of kind 2 in one sector: erasing for copy A would take the
  // newer copy B with it.
  const uint32_t copyA = 0x20000;
  const uint32_t copyB = 0x20800;
  image.copy(copyA, flashRegionData(layout, 2, false), 1);
  image.copy(copyB, flashRegionData(layout, 2, true), 2);
  tEepromImageBuilder::tCells cells = {{64, flashCopyA(layout, 0)}, {65, flashCopyB(layout, 0)},
                                       {66, flashCopyA(layout, 1)}, {67, flashCopyB(layout, 1)},
                                       {68, copyA}, {69, copyB}, {15, flashTableCopy(layout)}};
  image.deviceNode(32, 0, 4, cells);
  build(image);
  load();
  const std::vector<uint8_t> before = flash->memory();
  const tFlashCacheRegion r = *store->region(2);
  const uint8_t byte = 'q';
  tStatus2 status;
  store->writeCached(kCached | (r.cacheOffset + 2), 1, &byte, 1, status);
  flash->clearLogs();
  // The conflict has to be found before the first erase, which is why the whole memory must equal
  // its earlier state and not merely the live copy.
  commit(kErrStorageInvalid);
  EXPECT_TRUE(flash->eraseLog().empty());
  EXPECT_EQ(flash->memory(), before);
}

// The same rule applied to the directory: erasing sector 0 for the table copy would destroy the
// header and the node through which the copies are found. The region loads normally from there,
// and just its commit is refused.
TEST_F(Flash, ACopyInTheDirectorysSectorIsRefused) {
  tFlashLayout layout;
  tEepromImageBuilder image = serialFlash(layout);
  const uint32_t copyA = 0x800;  // sector 0 holds the header and the node
  image.copy(copyA, flashRegionData(layout, 3, false), 1);
  tEepromImageBuilder::tCells cells = {{64, flashCopyA(layout, 0)}, {65, flashCopyB(layout, 0)},
                                       {66, flashCopyA(layout, 1)}, {67, flashCopyB(layout, 1)},
                                       {68, flashCopyA(layout, 2)}, {69, flashCopyB(layout, 2)}, {15, copyA}};
  image.deviceNode(32, 0, 4, cells);
  build(image);
  load();
  const tFlashCacheRegion r = *store->region(3);
  const uint8_t byte = 'q';
  tStatus2 status;
  store->writeCached(kCached | (r.cacheOffset + 2), 1, &byte, 1, status);
  flash->clearLogs();
  commit(kErrStorageInvalid);
  EXPECT_TRUE(flash->eraseLog().empty());
}

TEST_F(Flash, ASingleCopyPastTheFlashLoadsAsBadWithoutReading) {
  tFlashLayout layout;
  tEepromImageBuilder image = serialFlash(layout);
  // Cell 15 points far beyond the 1 MiB flash. The load treats this as a bad copy: it gives the
  // warning, sets the length word to 46 and leaves the data zero.
  tEepromImageBuilder::tCells cells = {{64, flashCopyA(layout, 0)}, {65, flashCopyB(layout, 0)},
                                       {66, flashCopyA(layout, 1)}, {67, flashCopyB(layout, 1)},
                                       {68, flashCopyA(layout, 2)}, {69, flashCopyB(layout, 2)},
                                       {15, 0x7FFFFFF0}};
  image.deviceNode(32, 0, 4, cells);
  build(image);
  load(kWarnFlashTableCopyInvalid);
  const tFlashCacheRegion r = *store->region(3);
  EXPECT_EQ(cached(r.cacheOffset, 4), (std::vector<uint8_t>{46, 0, 0, 0}));
  const uint8_t byte = 1;
  tStatus2 status;
  store->writeCached(kCached | (r.cacheOffset + 2), 1, &byte, 1, status);
  // The change has nowhere to go, so the commit fails with the code for a range past the flash.
  commit(kErrHardwareTimeout);
}

TEST_F(Flash, RedundantAreaBlankGetsTheDefaultRecordInBothCopies) {
  tFlashLayout layout;
  tEepromImageBuilder image = serialFlash(layout);
  // Both sectors of the redundant area, 0xE000 and 0xF000, are made blank, so neither copy is
  // valid.
  for (uint32_t i = 0; i < 0x2000; ++i) image.put8(0xE000 + i, 0xFF);
  build(image, true);
  tStatus2 status;
  // Runs before loadRegions, since the fifth region can load only once a valid copy exists. It
  // opens and closes the store itself, as the checks of the mode and the status register show.
  tBaseQTM3FlashEEPROM::ensureCalibrationCopies(*store, flashProfile(), 0, status);
  EXPECT_EQ(status.getCode(), 0);
  const std::vector<uint8_t> record = {0x0E, 0x00, 0x41, 0x55, 0x02, 0x00, 0x01, 0x00, 0x56, 0x53, 0x04,
                                       0x00, 0x00, 0xC0, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00};
  for (uint32_t at : {0xE000u, 0xF000u}) {
    std::vector<uint8_t> stored(flash->memory().begin() + at, flash->memory().begin() + at + 22);
    std::vector<uint8_t> expected = record;
    // The record is a 2-byte length word of 14, 14 data bytes and a 4-byte generation. The
    // checksum covers the 18 bytes after the length word and is stored low byte first, which makes
    // 22 bytes per copy.
    const uint16_t crc = tEepromImageBuilder::crc16(record.data() + 2, 18);
    expected.push_back(static_cast<uint8_t>(crc));
    expected.push_back(static_cast<uint8_t>(crc >> 8));
    EXPECT_EQ(stored, expected) << std::hex << at;
    EXPECT_TRUE(copyAt(flash->memory(), at).valid);
  }
  EXPECT_EQ(store->openMode(), nEEPROMOpenMode::kClosed);
  EXPECT_EQ(flash->statusRegister(), 0x1C);
  load();
  EXPECT_EQ(store->regionCount(), 5u);
  // The fifth region follows the table region directly and takes 14 + 6 = 20 bytes, so the cache
  // grows from 2312 to 2332.
  EXPECT_EQ(store->region(4)->cacheOffset, 2312u);
  EXPECT_EQ(store->cacheSize(), 2332u);
}

TEST_F(Flash, RedundantAreaWithOneValidCopyIsLeftAlone) {
  tFlashLayout layout;
  tEepromImageBuilder image = serialFlash(layout);
  // Just the second copy is blanked. One valid copy is enough for a load, so the default record
  // must not be written over or beside it.
  for (uint32_t i = 0; i < 0x1000; ++i) image.put8(0xF000 + i, 0xFF);
  build(image, true);
  flash->clearLogs();
  tStatus2 status;
  tBaseQTM3FlashEEPROM::ensureCalibrationCopies(*store, flashProfile(), 0, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_TRUE(flash->programLog().empty());
  EXPECT_TRUE(flash->statusWrites().empty());
  const size_t before = board->engine().transactions().size();
  tStatus2 simulated;
  // The argument 1 marks the board as simulated; the unchanged transaction count shows that not
  // even a read is sent.
  tBaseQTM3FlashEEPROM::ensureCalibrationCopies(*store, flashProfile(), 1, simulated);
  EXPECT_EQ(board->engine().transactions().size(), before) << "a simulated board is not looked at";
}

// --- the SST25 command sequences ---------------------------------------------

TEST_F(Flash, TwoProgramsInOneSectorWriteTheWindowRegisterOnce) {
  build(serialFlash());
  tStatus2 status;
  store->openForWrite(status);
  nSim::tSimRegisterWindow& window = board->model().window();
  // Opening the store has already sent commands of its own, so both logs are cleared to leave just
  // the two programs.
  window.clearLog();
  board->engine().clearTransactions();
  store->programFlashByte(0x60010, 0x12, status);
  store->programFlashByte(0x60011, 0x34, status);
  EXPECT_EQ(status.getCode(), 0);
  // The register holds the base of the sector, 0x60000 for both addresses, so the second program
  // can reuse it. A byte in another sector would need a new write.
  EXPECT_EQ(window.writesAt(0xE0), (std::vector<uint64_t>{0x60000}));
  std::vector<uint8_t> commands;
  for (const nSim::tSpiTransaction& t : board->engine().transactions()) commands.push_back(t.command);
  EXPECT_EQ(commands, (std::vector<uint8_t>{0x06, 0x02, 0x05, 0x05, 0x03, 0x06, 0x02, 0x05, 0x05, 0x03}))
      << "write enable, program, status until idle (busy for one read), read back; the same again";
  EXPECT_EQ(flash->memory()[0x60010], 0x12);
  EXPECT_EQ(flash->memory()[0x60011], 0x34);
}

TEST_F(Flash, TheFirstAccessWritesTheWindowRegisterWhateverItHeld) {
  tEepromImageBuilder image = serialFlash();
  image.put8(5, 0x5A);
  image.put8(0x3005, 0xA5);
  build(image);
  // Someone left the serial device's offset at another sector.
  nBridgeRegisters::write32(static_cast<volatile uint8_t*>(board->model().window().base()), 0xE0, 0x3000);
  tStatus2 status;
  EXPECT_EQ(store->readFlashByte(5, status), 0x5A);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(store->windowSector(), 0u);
}

TEST_F(Flash, ProgramAndEraseNeedTheStoreOpenForWriting) {
  build(serialFlash());
  // The closed mode has to come first, because the second pass opens the store for reading and it
  // stays open.
  for (uint32_t mode : {nEEPROMOpenMode::kClosed, nEEPROMOpenMode::kRead}) {
    tStatus2 open;
    if (mode == nEEPROMOpenMode::kRead) store->openForRead(open);
    tStatus2 program;
    store->programFlashByte(0x60000, 0, program);
    EXPECT_EQ(program.getCode(), kErrNotAllowed);
    tStatus2 erase;
    store->eraseFlashSector(0x60000, erase);
    EXPECT_EQ(erase.getCode(), kErrNotAllowed);
  }
  EXPECT_TRUE(flash->programLog().empty());
  // A count of 0 means that the store itself refused the calls; had the commands gone out, the
  // flash's block protection would have counted them.
  EXPECT_EQ(flash->refusedByProtection(), 0u);
}

// Opening for writing clears the protection and closing sets it again. The two status writes at
// the end stand for the whole sequence, so neither openForRead nor the close after it adds one.
TEST_F(Flash, OpenModesAndTheBlockProtection) {
  build(serialFlash());
  tStatus2 status;
  store->openForWrite(status);
  EXPECT_EQ(flash->statusRegister(), 0x00);
  store->openForRead(status);
  EXPECT_EQ(store->openMode(), nEEPROMOpenMode::kWrite) << "a store open for writing stays so";
  store->close(status);
  EXPECT_EQ(flash->statusRegister(), 0x1C);
  store->openForRead(status);
  const size_t before = board->engine().transactions().size();
  store->close(status);
  EXPECT_EQ(board->engine().transactions().size(), before) << "closing a store open for reading touches nothing";
  EXPECT_EQ(flash->statusWrites(), (std::vector<uint8_t>{0x00, 0x1C}));
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(Flash, AFlashThatStaysBusyTimesOut) {
  tSerialFlashModel::tOptions options;
  options.busyForEver = true;
  build(serialFlash(), false, options);
  nPlatformHarness::tVirtualClockScope clock;
  // With a large step per yield the virtual clock reaches the timeout after few polls, so the test
  // does not wait in real time. The smaller step is set again once the erase has returned.
  nPlatformHarness::tClock::setYieldStep(1'000'000);
  tStatus2 status;
  store->openForWrite(status);
  store->eraseFlashSector(0x60000, status);
  nPlatformHarness::tClock::setYieldStep(1000);
  EXPECT_EQ(status.getCode(), kErrHardwareTimeout);
  // The store is still open for writing, and its destruction in TearDown closes it and talks to
  // the flash again, so the flash must be able to become idle.
  flash->options().busyForEver = false;
}

TEST_F(Flash, AProgrammedByteThatReadsBackWrongIsRefused) {
  tEepromImageBuilder image = serialFlash();
  image.put8(0x60000, 0x0F);  // not erased: programming can only clear bits
  build(image);
  tStatus2 status;
  store->openForWrite(status);
  // Programming can clear bits but not set them: 0x0F with 0xF0 programmed over it leaves 0x00.
  // The read-back after each program finds that this is not 0xF0.
  store->programFlashByte(0x60000, 0xF0, status);
  EXPECT_EQ(status.getCode(), kErrStorageInvalid);
}

TEST_F(Flash, ASimulatedStoreTouchesNothingAndHasAZeroCacheOfTheStrategysSize) {
  flash = std::make_unique<tSerialFlashModel>();
  board = std::make_unique<tBoard>(flash.get());
  tStatus2 status;
  // Built by hand because build makes a store that is not simulated; the 1 is the simulation
  // argument. The firmware-updatable strategy gives the cache five regions, hence 2332 bytes.
  store.reset(new tSST25SeriesFlashEEPROM(board->ports(), flashProfile(), 1, &fwStrategy, status));
  nSim::tSimRegisterWindow& window = board->model().window();
  window.clearLog();
  store->loadRegions(status);
  EXPECT_EQ(store->cacheSize(), 2332u);
  EXPECT_EQ(std::vector<uint8_t>(store->cacheBytes(), store->cacheBytes() + 2332), std::vector<uint8_t>(2332, 0));
  store->openForWrite(status);
  store->eraseFlashSector(0, status);
  store->programFlashByte(0, 0, status);
  // Filled with ones, so that zeros in it must come from the store and not from the initial
  // values.
  uint8_t out[4] = {1, 1, 1, 1};
  store->read(0x1000, 4, out, 1, status);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(4, 0)) << "a simulated store reads zeros";
  store->close(status);
  EXPECT_EQ(store->getRegionDataAddress(1, status), 0u);
  EXPECT_EQ(store->getRegionLength(1, status), 0u);
  EXPECT_EQ(store->getField80(status), 0u);
  // The one status has passed through each call, so a simulated store reports success even for
  // erasing and programming.
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(window.accessCount(), 0u);
  EXPECT_FALSE(board->ports()->isAcquired(0));
}

TEST_F(Flash, LayoutFieldsTheNodeLacksAreRefusedWhenAsked) {
  tFlashLayout layout;
  tEepromImageBuilder image = serialFlash(layout);
  // The new node lists the copy addresses and leaves out the cells behind the extra layout fields.
  // The load does not need them, so it succeeds, and the error appears when the field is asked
  // for.
  image.deviceNode(32, 0, 4, {{64, flashCopyA(layout, 0)}, {65, flashCopyB(layout, 0)}, {66, flashCopyA(layout, 1)},
                              {67, flashCopyB(layout, 1)}, {68, flashCopyA(layout, 2)}, {69, flashCopyB(layout, 2)},
                              {15, flashTableCopy(layout)}});
  build(image);
  load();
  tStatus2 status;
  EXPECT_EQ(store->getField80(status), 0u);
  EXPECT_EQ(status.getCode(), kErrUnsupported);
}

TEST_F(Flash, DestructionGivesThePortAndTheWindowBack) {
  build(serialFlash());
  tStatus2 status;
  store->openForWrite(status);
  ASSERT_TRUE(board->ports()->isAcquired(0));
  // Destroyed while open for writing: the destructor has to close the flash while it still holds
  // the port, and then release the port and its window.
  store.reset();
  EXPECT_FALSE(board->ports()->isAcquired(0));
  EXPECT_EQ(board->ports()->window(0), nullptr);
  EXPECT_EQ(flash->statusRegister(), 0x1C) << "closed, and so protected again";
}

}  // namespace
}  // namespace nEepromTest
