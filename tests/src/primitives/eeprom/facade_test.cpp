// The facade's exact call sequences over a recording accessor: the size
// rule, strings in words, close on an error status, the calibration copy.
#include <gtest/gtest.h>

#include "facadeTestSupport.h"
#include "primitives/eeprom/tEEPROM.h"

namespace {

using namespace nEEPROMContent;
using nFacadeTest::tRecordingAccessor;
using tLog = std::vector<std::string>;

// Fixture with one facade over a real calibration map and the recording store, so a test compares
// whole call logs. Area 14693 starts at 0x100, area 14694 at 0x600, and the strings at 0x40;
// expected addresses are one of these bases plus the map's offset.
class tFacade : public testing::Test {
 protected:
  void SetUp() override {
    tStatus2 status;
    // The calibration layout takes the facade's eight zeros as its layout;
    // the test's layout comes after.
    facade.initialize(status);
    // Must follow initialize, which has the map locate itself with zeros and would wipe this
    // layout. With 1106 bytes each, the areas cover 0x100 to 0x551 and 0x600 to 0xA51, clear of
    // each other and inside the 0x1000-byte store.
    nFacadeTest::locateKcal(map, place, status);
    ASSERT_EQ(status.getCode(), 0);
    // Each test then sees just its own calls in the log, whatever the set-up did to the store.
    store.log.clear();
  }
  // Declaration order matters: the map's constructor takes this status, and the facade takes the
  // addresses of map and store, so all three are built before the facade and outlive it.
  tStatus2 setUpStatus;
  tKcalEEPROMContentMap map{nFacadeTest::profileWithBlocks(8), setUpStatus};
  nFacadeTest::tKcalPlace place{0x100, 0x600, 1106, 0x40};
  tRecordingAccessor store{0x1000};
  tEEPROM facade{&map, &store};
};

TEST_F(tFacade, InitializeTakesTheMapsByteOrder) {
  EXPECT_TRUE(facade.initialized());
  EXPECT_EQ(facade.byteOrderMode(), 1u);
}

// The caller's size has to equal the size the map gives for the field. Field 19 here is one byte,
// so a size of 4 is refused before the accessor is called, while a size of 1 passes.
TEST_F(tFacade, AFieldMovesExactlyTheMapsSize) {
  tStatus2 status;
  uint8_t four[4] = {1, 2, 3, 4};
  facade.readField(19, 1, 2, nullptr, 2, four, 4, status);
  EXPECT_EQ(status.getCode(), kErrValueTooLarge);
  EXPECT_EQ(store.log, tLog{}) << "a failed size check moves nothing";

  // A fresh status is needed, since the first one now holds an error and the facade would skip
  // both calls.
  tStatus2 ok;
  facade.writeFieldCached(19, 1, 2, nullptr, 2, four, 1, ok);
  facade.readFieldCached(19, 1, 2, nullptr, 2, four + 1, 1, ok);
  EXPECT_EQ(ok.getCode(), 0);
  EXPECT_EQ(store.log, (tLog{"writeCached 0x219 1 01", "readCached 0x219 1"}));  // 0x100 + 281
  EXPECT_EQ(four[1], 1);
}

// Array 14687 is the first 8 bytes of the active area and 14688 follows it at 0x108. The refused
// write and the refused indexed read leave the log at its two entries.
TEST_F(tFacade, ArraysAndIndexedFollowTheSizeRule) {
  tStatus2 status;
  uint8_t bytes[8] = {};
  facade.readArray(kArray14687, bytes, 8, status);
  facade.readArrayCached(kArray14688, bytes, 4, status);
  EXPECT_EQ(store.log, (tLog{"read 0x100 8", "readCached 0x108 4"}));
  facade.writeArray(kArray14689, bytes, 8, status);
  EXPECT_EQ(status.getCode(), kErrValueTooLarge);
  tStatus2 indexed;
  facade.readIndexedCached(0, 0, bytes, 4, indexed);
  EXPECT_EQ(indexed.getCode(), kErrIndexOutOfRange) << "the calibration layout has no indexed locations";
  EXPECT_EQ(store.log.size(), 2u);
}

// The field is 10 bytes, so the clear pass is five words: the marker ff ff, then four zero words.
// That state is committed before the first text word is cached. Six characters then need three
// words, and the last two words keep the zeros of the clear pass.
TEST_F(tFacade, WriteStringCommittedClearsCommitsWritesCommits) {
  tStatus2 status;
  const uint8_t text[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
  facade.writeStringCommitted(kString14692, text, 6, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(store.log, (tLog{"writeCached 0x40 2 ff ff", "writeCached 0x42 2 00 00", "writeCached 0x44 2 00 00",
                             "writeCached 0x46 2 00 00", "writeCached 0x48 2 00 00", "commit",
                             "writeCached 0x40 2 61 62", "writeCached 0x42 2 63 64", "writeCached 0x44 2 65 66",
                             "commit"}));
}

// String 14691 lies 10 bytes after string 14692, at 0x4a. Four characters fill two words and the
// other three are written as zeros, so no tail of a longer old string remains. Committing is left
// to the caller.
TEST_F(tFacade, WriteStringCachedFillsWithZeroWordsAndDoesNotCommit) {
  tStatus2 status;
  const uint8_t text[4] = {'w', 'x', 'y', 'z'};
  facade.writeStringCached(kString14691, text, 4, status);
  EXPECT_EQ(store.log, (tLog{"writeCached 0x4a 2 77 78", "writeCached 0x4c 2 79 7a", "writeCached 0x4e 2 00 00",
                             "writeCached 0x50 2 00 00", "writeCached 0x52 2 00 00"}));
}

// An odd length touches no byte past the caller's buffer: its last byte is
// read alone and written with a zero byte beside it.
TEST_F(tFacade, AnOddStringLengthStaysInsideTheBuffer) {
  tStatus2 status;
  const uint8_t text[3] = {'x', 'y', 'z'};
  facade.writeStringCached(kString14692, text, 3, status);
  EXPECT_EQ(store.log, (tLog{"writeCached 0x40 2 78 79", "writeCached 0x42 2 7a 00", "writeCached 0x44 2 00 00",
                             "writeCached 0x46 2 00 00", "writeCached 0x48 2 00 00"}));
  // Reading three bytes back takes one word and then a single byte at 0x42. The 0xA5 fill shows
  // whether a fourth byte was written into the caller's buffer.
  store.log.clear();
  uint8_t back[4] = {0xA5, 0xA5, 0xA5, 0xA5};
  facade.readString(kString14692, back, 3, status);
  EXPECT_EQ(store.log, (tLog{"read 0x40 2", "read 0x42 1"}));
  EXPECT_EQ(back[2], 'z');
  EXPECT_EQ(back[3], 0xA5) << "the byte after the caller's length";

  store.log.clear();
  facade.writeStringCommitted(kString14692, text, 1, status);
  // Entries 0 to 4 are the clear pass and entry 5 is its commit, so entry 6 is the first text
  // word.
  EXPECT_EQ(store.log[6], "writeCached 0x40 2 78 00") << "the cleared 0xFFFF marker does not survive";
  EXPECT_EQ(status.getCode(), 0);
}

// Three outcomes are kept apart: length 0 succeeds without a store call, a length beyond the field
// is too large, and an unknown string id is an index error.
TEST_F(tFacade, StringLengthsAgainstTheField) {
  tStatus2 status;
  uint8_t buffer[12] = {};
  facade.readStringCached(kString14690, buffer, 0, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(store.log, tLog{}) << "length 0 moves nothing";
  facade.readStringCached(kString14690, buffer, 12, status);
  EXPECT_EQ(status.getCode(), kErrValueTooLarge);
  EXPECT_EQ(store.log, tLog{});
  tStatus2 unknown;
  facade.readString(4711, buffer, 2, unknown);
  EXPECT_EQ(unknown.getCode(), kErrIndexOutOfRange);
}

// The accessor compares the whole operation name, so "write" fails the plain write but not
// openForWrite. The failed call is still in the log, because the accessor logs before it fails.
TEST_F(tFacade, CloseRunsAfterAFailedWriteAndKeepsTheFirstError) {
  tStatus2 status;
  const uint8_t word[4] = {};
  store.failOn = "write";
  facade.openForWrite(status);
  facade.writeField(15, 1, 0, nullptr, 1, word, 4, status);
  EXPECT_EQ(status.getCode(), kErrHardwareTimeout);
  store.failOn = "close";
  // A second code, different from the write's, is what lets the next checks tell which of the two
  // errors was kept.
  store.failCode = kErrStorageInvalid;
  facade.close(status);
  EXPECT_EQ(store.log, (tLog{"openForWrite", "write 0x11d 4 00 00 00 00", "close"}));
  EXPECT_EQ(status.getCode(), kErrHardwareTimeout) << "a close error does not replace the earlier one";

  tStatus2 clean;
  facade.close(clean);
  EXPECT_EQ(clean.getCode(), kErrStorageInvalid) << "over a clean status the close error is reported";
}

// Every other operation does nothing on a status that already holds an
// error.
TEST_F(tFacade, NothingButCloseRunsOnAFailedStatus) {
  // The error is set before the first call, so an entry in the log means some method missed its
  // status check. The active area and the 7 in value serve the same purpose for calls that change
  // the map or an output argument.
  tStatus2 status;
  setStatus(status, kErrNotAllowed, "test", 1);
  uint8_t b[32] = {};
  uint32_t value = 7;
  facade.openForRead(status);
  facade.openForWrite(status);
  facade.commit(status);
  facade.reload(status);
  facade.read(0, b, 4, status);
  facade.readCached(0, b, 4, status);
  facade.write(0, b, 4, status);
  facade.writeCached(0, b, 4, status);
  facade.readCachedArray(0, b, 4, 2, status);
  facade.readField(15, 1, 0, nullptr, 1, b, 4, status);
  facade.writeFieldCached(15, 1, 0, nullptr, 1, b, 4, status);
  facade.readArray(kArray14687, b, 8, status);
  facade.writeArrayCached(kArray14687, b, 8, status);
  facade.readString(kString14692, b, 10, status);
  facade.writeStringCommitted(kString14692, b, 10, status);
  facade.copyCalibrationArea(status);
  facade.setActiveArea(kArea14694, status);
  facade.readAuxiliaryValue(value, status);
  EXPECT_EQ(store.log, tLog{});
  EXPECT_EQ(map.getActiveArea(), kArea14693);
  EXPECT_EQ(value, 7u);
  facade.close(status);
  EXPECT_EQ(store.log, tLog{"close"});
  EXPECT_EQ(status.getCode(), kErrNotAllowed);
}

// Elements are read at 0x20, 0x24 and 0x28, and a count of 0 makes no call.
TEST_F(tFacade, ReadCachedArrayReadsOneElementPerCall) {
  tStatus2 status;
  uint8_t b[12] = {};
  facade.readCachedArray(0x20, b, 4, 3, status);
  facade.readCachedArray(0x20, b, 4, 0, status);
  EXPECT_EQ(store.log, (tLog{"readCached 0x20 4", "readCached 0x24 4", "readCached 0x28 4"}));
  // 0x10000 times 0x10000 is 2 to the 32nd, which becomes 0 in 32 bits. The request has to be
  // refused as too large and not pass as an empty one.
  facade.readCachedArray(0, b, 0x10000, 0x10000, status);
  EXPECT_EQ(status.getCode(), kErrValueTooLarge);
  EXPECT_EQ(store.log.size(), 3u);
}

// With both pointers null each call reports the missing object through the status, and a value
// getter returns 0. Even close follows the first-error rule: over a status that already failed,
// the earlier code stays.
TEST(Facade, MissingMapOrAccessor) {
  tStatus2 status;
  tEEPROM none(nullptr, nullptr);
  none.initialize(status);
  EXPECT_EQ(status.getCode(), kErrMissingObject);
  EXPECT_FALSE(none.initialized());
  tStatus2 value;
  EXPECT_EQ(none.getContentValueA(0, value), 0u);
  EXPECT_EQ(value.getCode(), kErrMissingObject);
  tStatus2 closing;
  none.close(closing);
  EXPECT_EQ(closing.getCode(), kErrMissingObject);
  tStatus2 already;
  setStatus(already, kErrNotAllowed, "test", 1);
  none.close(already);
  EXPECT_EQ(already.getCode(), kErrNotAllowed);
}

// One copy run: the area selected beforehand, the accessor operation made to fail (empty for
// none), the size of the target area 14693, the expected code, and the expected beginnings of the
// log lines.
struct tCopyCase {
  const char* name;
  uint32_t activeBefore;
  const char* failOn;
  uint32_t targetSize;
  int32_t code;
  tLog log;
};

class tCopy : public testing::TestWithParam<tCopyCase> {};

// Area 14694 (at 0x600) over area 14693 (at 0x100), 16 bytes each unless
// the case shrinks the target.
TEST_P(tCopy, CopiesAndAlwaysReselectsThePreviousArea) {
  const tCopyCase& c = GetParam();
  tStatus2 status;
  // The case builds its own map because the area sizes vary. As in the fixture, locate comes after
  // initialize, which would otherwise replace the layout with zeros.
  tKcalEEPROMContentMap map(nFacadeTest::profileWithBlocks(8), status);
  const uint32_t layout[8] = {0x100, c.targetSize, 0x600, 16, 0x40, 0x54, 20, 10};
  tRecordingAccessor store(0x1000);
  tEEPROM facade(&map, &store);
  facade.initialize(status);
  map.tKcalEEPROMContentMap::locate(layout, status);
  facade.setActiveArea(c.activeBefore, status);
  store.failOn = c.failOn;
  // The source is area 14694 whichever area was active, so the method has to switch areas while it
  // works. The checks below demand the earlier selection back on the failing paths too.
  facade.copyCalibrationArea(status);
  EXPECT_EQ(status.getCode(), c.code);
  EXPECT_EQ(map.getActiveArea(), c.activeBefore);
  // A fatal check, because the loop below indexes the store's log by the length of the expected
  // one.
  ASSERT_EQ(store.log.size(), c.log.size());
  // A write line goes on with its data bytes after the size, so just the beginning is compared.
  for (size_t i = 0; i < c.log.size(); ++i) EXPECT_TRUE(store.log[i].starts_with(c.log[i])) << store.log[i];
  // Stays 0 if the copy stops at its first error: after a failed read, neither the write nor the
  // commit may reach the accessor.
  EXPECT_EQ(store.callsOnFailedStatus, 0u);
}

// The size compared is the source's: a 20-byte target takes the 16 source bytes and no more, while
// a 15-byte target is refused before anything is read. The first two cases differ just in the area
// active beforehand and must give the same log.
INSTANTIATE_TEST_SUITE_P(
    Cases, tCopy,
    testing::Values(tCopyCase{"From14693", kArea14693, "", 16, 0, {"read 0x600 16", "writeCached 0x100 16", "commit"}},
                    tCopyCase{"From14694", kArea14694, "", 16, 0, {"read 0x600 16", "writeCached 0x100 16", "commit"}},
                    tCopyCase{"IntoALargerTarget", kArea14694, "", 20, 0,
                              {"read 0x600 16", "writeCached 0x100 16", "commit"}},
                    tCopyCase{"ReadFails", kArea14694, "read", 16, kErrHardwareTimeout, {"read 0x600 16"}},
                    tCopyCase{"CommitFails", kArea14694, "commit", 16, kErrHardwareTimeout,
                              {"read 0x600 16", "writeCached 0x100 16", "commit"}},
                    tCopyCase{"TargetTooSmall", kArea14694, "", 15, kErrValueTooLarge, {}}),
    [](const testing::TestParamInfo<tCopyCase>& info) { return info.param.name; });

}  // namespace
