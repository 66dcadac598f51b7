// Where the content maps put fields, arrays, strings and indexed locations,
// and which keys they refuse.
#include <gtest/gtest.h>

#include "facadeTestSupport.h"
#include "primitives/eeprom/tES51981DMM_EEPROMContentMap.h"
#include "primitives/eeprom/tOnyxEEPROMContentMap.h"
#include "primitives/eeprom/tQuartzEEPROMContentMap.h"
#include "primitives/eeprom/tUSBJasperEEPROMContentMap.h"

namespace {

using namespace nEEPROMContent;
using nFacadeTest::symmetric;

// One row is a field lookup and the answer it must give. Kind 1 addresses the AI blocks and kind 2
// the AO blocks, with index choosing the block. A range selects a range record, while sub, counted
// from 1, selects a mode record, so the rows set one or the other.
struct tFieldCase {
  const char* name;
  uint32_t id, kind, index;
  // When false, the lookup gets a null range and the range member is ignored. AONullRangeRefused
  // relies on this to ask for a range record without naming one.
  bool hasRange;
  tPhysicalValueRange range;
  uint32_t sub;
  // Expected status. For a nonzero code the row's offset and size are not compared, because both
  // outputs must then be 0.
  int32_t code;
  uint32_t offset;  // from the active area's start
  uint32_t size;
};

// The mantissa and exponent give each bound, so symmetric(500, -3) is -0.5 to +0.5. k5V and
// k5VMilli are the same range written with different exponents and must select the same range
// record.
const tPhysicalValueRange k5V = symmetric(5, 0);
const tPhysicalValueRange k10V = symmetric(10, 0);
const tPhysicalValueRange kHalfV = symmetric(500, -3);
const tPhysicalValueRange kTenthV = symmetric(100, -3);
const tPhysicalValueRange k5VMilli = symmetric(5000, -3);

// N = 8.
const tFieldCase kKcalCases[] = {
    {"AIRangeRecord", 17, 1, 2, true, k5V, 0, 0, 16 + 248 + 68 + 8, 4},
    {"AIRangeRecordGivenInMillivolts", 18, 1, 2, true, k5VMilli, 0, 0, 16 + 248 + 68 + 8 + 4, 4},
    {"AIModeRecordByte", 19, 1, 2, false, {}, 2, 0, 16 + 248 + 17, 1},
    {"AIHalfVoltIsCategory4", 17, 1, 0, true, kHalfV, 0, 0, 16 + 68 + 32, 4},
    {"AOModeRecord", 15, 2, 1, false, {}, 1, 0, 16 + 992 + 49 + 13, 4},
    {"AORangeRecord", 18, 2, 0, true, k10V, 0, 0, 16 + 992 + 17 + 4, 4},
    {"AOHalfVoltRefused", 17, 2, 1, true, kHalfV, 0, kErrIndexOutOfRange, 0, 0},
    {"AONullRangeRefused", 17, 2, 1, false, {}, 0, kErrIndexOutOfRange, 0, 0},
    {"AOSub2Refused", 15, 2, 0, false, {}, 2, kErrIndexOutOfRange, 0, 0},
    {"RangeRecordHasNoField19", 19, 1, 0, true, k5V, 0, kErrIndexOutOfRange, 0, 0},
    {"ModeRecordHasNoField20", 20, 1, 0, false, {}, 1, kErrIndexOutOfRange, 0, 0},
    {"Sub5Refused", 15, 1, 0, false, {}, 5, kErrIndexOutOfRange, 0, 0},
    {"Kind3Refused", 15, 3, 0, false, {}, 1, kErrIndexOutOfRange, 0, 0},
    {"LastAIBlock", 15, 1, 7, false, {}, 4, 0, 16 + 7 * 124 + 51 + 13, 4},
    {"AIIndexPastTheBlocks", 15, 1, 8, false, {}, 1, kErrIndexOutOfRange, 0, 0},
    {"AIIndexThatWouldWrap", 15, 1, 0x02108422, false, {}, 1, kErrIndexOutOfRange, 0, 0},
    {"AOIndexPastTheArea", 15, 2, 2, false, {}, 1, kErrIndexOutOfRange, 0, 0},
    {"AOIndexThatWouldWrap", 15, 2, 0x05397829, false, {}, 1, kErrIndexOutOfRange, 0, 0},
};

class tKcalFields : public testing::TestWithParam<tFieldCase> {};

// The offsets add up from the area's start: 16 bytes, then eight AI blocks of 124 bytes, then AO
// blocks of 49. An AI block holds four mode records of 17 bytes, with its range records of 8 bytes
// starting at 68; an AO block has one mode record, with range records from 17. LastAIBlock is
// therefore 16 + 7 * 124 + 3 * 17 + 13 = 948.
TEST_P(tKcalFields, ResolveRelativeToTheActiveArea) {
  const tFieldCase& c = GetParam();
  tStatus2 status;
  tKcalEEPROMContentMap map(nFacadeTest::profileWithBlocks(8), status);
  nFacadeTest::tKcalPlace place;
  nFacadeTest::locateKcal(map, place, status);
  // Both outputs start as nonzero markers, so a refusal passes only if the lookup itself writes 0
  // to them.
  uint32_t address = 0xAAAA;
  uint32_t size = 0xBBBB;
  // The wrapping indexes need a check made before multiplying: 0x02108422 * 124 is 2^32 + 120,
  // which in 32 bits would look like an offset inside the first AI block. Likewise 0x05397829 * 49
  // is 39 short of 2^32, and adding 16 + 992 + 13 would bring it back to 982.
  map.lookupField(c.id, c.kind, c.index, c.hasRange ? &c.range : nullptr, c.sub, address, size, 0, status);
  EXPECT_EQ(status.getCode(), c.code);
  if (c.code == 0) {
    EXPECT_EQ(address, place.a14693 + c.offset);
    EXPECT_EQ(size, c.size);
  } else {
    EXPECT_EQ(address, 0u);
    EXPECT_EQ(size, 0u);
  }
}

// The row's name becomes part of the test's name, so it must be unique and made of letters and
// digits, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(N8, tKcalFields, testing::ValuesIn(kKcalCases),
                         [](const testing::TestParamInfo<tFieldCase>& info) { return info.param.name; });

// Repeats three table rows with plain totals, to catch a mistake shared by the table's sums: 340 =
// 16 + 2 * 124 + 68 + 8, 281 = 16 + 2 * 124 + 17, and 1070 = 16 + 8 * 124 + 49 + 13.
TEST(KcalMap, TheWorkedAddressesOfAnArea) {
  tStatus2 status;
  tKcalEEPROMContentMap map(nFacadeTest::profileWithBlocks(8), status);
  nFacadeTest::locateKcal(map, {}, status);
  const uint32_t a = 0x1000;
  uint32_t address = 0, size = 0;
  map.lookupField(17, 1, 2, &k5V, 0, address, size, 0, status);
  EXPECT_EQ(address, a + 340);
  map.lookupField(19, 1, 2, nullptr, 2, address, size, 0, status);
  EXPECT_EQ(address, a + 281);
  EXPECT_EQ(size, 1u);
  map.lookupField(15, 2, 1, nullptr, 1, address, size, 0, status);
  EXPECT_EQ(address, a + 1070);
  EXPECT_EQ(status.getCode(), 0);
}

// The layout's words come from the image: an area or a string base so near
// the end of the address space that a field's address would wrap names no
// place, and is refused rather than answered as a low address.
TEST(ContentMaps, AnAddressThatWouldWrapIsRefused) {
  tStatus2 status;
  tKcalEEPROMContentMap kcal(nFacadeTest::profileWithBlocks(8), status);
  // The area begins 256 bytes below 2^32, so offset 340 would wrap to address 84. The string base
  // is 16 bytes below 2^32: the string at +10 starts in range at 0xFFFFFFFA, but its ten bytes run
  // past the end.
  nFacadeTest::locateKcal(kcal, {0xFFFFFF00u, 0x2000, 1106, 0xFFFFFFF0u}, status);
  kcal.setAddressingMode(kRelativeToArea, status);
  kcal.setActiveArea(kArea14693, status);
  ASSERT_EQ(status.getCode(), 0);
  uint32_t address = 0, size = 0;
  kcal.lookupField(17, 1, 2, &k5V, 0, address, size, 0, status);
  EXPECT_EQ(status.getCode(), kErrIndexOutOfRange) << "0xFFFFFF00 + 340";
  // The status is cleared between lookups so that each assertion sees the code of its own lookup
  // and not the refusal before it.
  status.clear();
  kcal.lookupString(kString14691, address, size, status);
  EXPECT_EQ(status.getCode(), kErrIndexOutOfRange) << "0xFFFFFFF0 + 10, ten bytes";
  status.clear();
  kcal.lookupString(kString14692, address, size, status);
  EXPECT_EQ(status.getCode(), 0) << "the base itself, as the image gives it";

  tES51981DMM_EEPROMContentMap dmm(0);
  const uint32_t layout[8] = {0xFFFFFFF0u, 0x100, 0, 0x100, 0, 0, 0, 0};
  dmm.locate(layout, status);
  dmm.setAddressingMode(kRelativeToArea, status);
  dmm.setActiveArea(kArea14693, status);
  // Field 18 lies 4 bytes into the slot, which gives offset 12. The four bytes from 0xFFFFFFFC
  // would reach exactly 2^32, so the start and last byte still fit in 32 bits but the end address
  // wraps to 0. That boundary counts as a refusal.
  const tPhysicalValueRange volts20 = {{-20, 0, 1}, {20, 0, 1}};  // slot 1: offset 8
  dmm.lookupField(kField18, tES51981DMM_EEPROMContentMap::kKindMultimeter, 0, &volts20, 0, address, size, 0, status);
  EXPECT_EQ(status.getCode(), kErrIndexOutOfRange) << "0xFFFFFFF0 + 12, four bytes";
}

TEST(KcalMap, SwitchingTheAreaMovesFieldsAndArraysOnly) {
  tStatus2 status;
  tKcalEEPROMContentMap map(nFacadeTest::profileWithBlocks(8), status);
  nFacadeTest::tKcalPlace place;
  nFacadeTest::locateKcal(map, place, status);
  // Only the active area changes here, with no new locate. Fields and arrays must follow it to
  // a14694, while the strings keep their own base.
  map.setActiveArea(kArea14694, status);
  uint32_t address = 0, size = 0;
  map.lookupField(17, 1, 2, &k5V, 0, address, size, 0, status);
  EXPECT_EQ(address, place.a14694 + 340);
  map.lookupArray(kArray15914, address, size, status);
  EXPECT_EQ(address, place.a14694 + 16 + 992);
  EXPECT_EQ(size, 32u);
  map.lookupArray(kArray14688, address, size, status);
  EXPECT_EQ(address, place.a14694 + 8);
  map.lookupString(kString14691, address, size, status);
  EXPECT_EQ(address, place.strings + 10);
  EXPECT_EQ(size, 10u);
  map.lookupString(kString14690, address, size, status);
  EXPECT_EQ(address, place.strings + 20);
  EXPECT_EQ(status.getCode(), 0);

  // The active area is still 14694, yet array 14689 now resolves to its bare offset 12: the mode
  // decides whether the area's address is added.
  map.setAddressingMode(0, status);
  map.lookupArray(kArray14689, address, size, status);
  EXPECT_EQ(address, 12u) << "mode 0 takes offsets as they are";
  EXPECT_EQ(map.getAreaAddress(0, status), place.a14694) << "any id but 14693 names area 14694";
  EXPECT_EQ(map.getAreaAddress(kArea14693, status), place.a14693);
  // An unknown array key is refused. This step comes last because it leaves the status failed,
  // which the getAreaSize call below depends on to return 0.
  map.lookupArray(4711, address, size, status);
  EXPECT_EQ(status.getCode(), kErrIndexOutOfRange);
  EXPECT_EQ(map.getAreaSize(kArea14693, status), 0u) << "0 on a failed status";
}

// A product without AI has no AI calibration blocks: no AI field resolves,
// and array 15914 is empty.
TEST(KcalMap, AProductWithoutAIHasNoAIBlocks) {
  tStatus2 status;
  tKcalEEPROMContentMap map(nFacadeTest::profileWithBlocks(0), status);
  nFacadeTest::locateKcal(map, {}, status);
  uint32_t address = 0, size = 0;
  map.lookupArray(kArray15914, address, size, status);
  EXPECT_EQ(size, 0u);
  // With zero AI blocks the AO blocks move up to offset 16, so a stored image can only be read
  // with the block count it was laid out for. The AI lookup follows at the end because its refusal
  // fails the shared status.
  map.lookupField(15, 2, 0, nullptr, 1, address, size, 0, status);
  EXPECT_EQ(address, 0x1000u + 16 + 13);
  map.lookupField(15, 1, 0, nullptr, 1, address, size, 0, status);
  EXPECT_EQ(status.getCode(), kErrIndexOutOfRange);
}

// The map is never located here, so neither answer depends on an area. The byte order mode takes
// no status and is still given after the refusal.
TEST(KcalMap, ContentValuesAreNotProvided) {
  tStatus2 status;
  tKcalEEPROMContentMap map(nFacadeTest::profileWithBlocks(8), status);
  EXPECT_EQ(map.getContentValueA(0, status), kNoValue);
  EXPECT_EQ(status.getCode(), kErrUnsupported);
  EXPECT_EQ(map.getByteOrderMode(), 1u);
}

TEST(USBJasperMap, OneModeRecordAndFourRangeRecordsPerAIBlock) {
  tStatus2 status;
  tUSBJasperEEPROMContentMap map(nullptr, nullptr, 1, nFacadeTest::profileWithBlocks(8, 4), status);
  nFacadeTest::locateKcal(map, {}, status);
  EXPECT_TRUE(map.cached());
  uint32_t address = 0, size = 0;
  // An AI block here is 17 + 4 * 8 = 49 bytes. With a single mode record, sub 3 adds nothing,
  // where the 124-byte block would add 2 * 17.
  map.lookupField(15, 1, 1, nullptr, 3, address, size, 0, status);
  EXPECT_EQ(address, 0x1000u + 16 + 49 + 13) << "sub 3 uses mode record 0";
  map.lookupField(17, 1, 1, &kTenthV, 0, address, size, 0, status);
  EXPECT_EQ(address, 0x1000u + 16 + 49 + 17) << "-0.1 to +0.1 uses range record 0";
  // The range -10 to +10 also lands in range record 0, at 17, so two different ranges share that
  // record; field 18 adds 4.
  map.lookupField(18, 1, 0, &k10V, 0, address, size, 0, status);
  EXPECT_EQ(address, 0x1000u + 16 + 17 + 4);
  map.lookupField(15, 2, 0, nullptr, 1, address, size, 0, status);
  EXPECT_EQ(address, 0x1000u + 16 + 8 * 49 + 13) << "the AO blocks follow the smaller AI blocks";
  EXPECT_EQ(status.getCode(), 0);
  // A range of -3 to +3 matches no category. It is tried after the status check above because it
  // fails the status.
  const tPhysicalValueRange odd = symmetric(3, 0);
  EXPECT_EQ(map.getRangeCategory(&odd, status), kNoValue);
  EXPECT_EQ(status.getCode(), kErrIndexOutOfRange);
}

TEST(OnyxMap, SimulatedLocateKeepsTheInitialLayout) {
  tStatus2 status;
  tOnyxEEPROMContentMap map(nullptr, nullptr, 1, nFacadeTest::profileWithBlocks(8), status, 0);
  const uint32_t zeros[8] = {};
  // The third constructor argument is 1 for the simulated map and 0 for the real one below. The
  // simulated map must ignore the words given to locate: had it taken them, the area address would
  // be 0 and not kNotLocated. The real map needs the objects passed as null, and reports that
  // through the status.
  map.locate(zeros, status);
  EXPECT_EQ(status.getCode(), 0) << "a simulated device needs no store";
  EXPECT_EQ(map.getAreaAddress(kArea14693, status), kNotLocated);
  EXPECT_EQ(map.getAreaSize(kArea14693, status), 0u);

  tOnyxEEPROMContentMap real(nullptr, nullptr, 0, nFacadeTest::profileWithBlocks(8), status, 0);
  real.locate(zeros, status);
  EXPECT_EQ(status.getCode(), kErrMissingObject);
}

// A simulated flash board never locates its per-board table: field 10 and
// the indexed locations keep the table's marker plus their offset, taken
// modulo 2^32 (the simulated store reads zeros wherever they point).
TEST(QuartzMap, ASimulatedBoardKeepsTheTablesMarkerPlusTheOffset) {
  tStatus2 status;
  tQuartzEEPROMContentMap map(nullptr, 1, nFacadeTest::profileWithBlocks(8), status);
  const uint32_t zeros[8] = {};
  map.locate(zeros, status);
  ASSERT_EQ(status.getCode(), 0) << "a simulated device needs no flash";
  ASSERT_EQ(map.tableAddress(), kNotLocated);
  // Field 10 lies at 14 + 4 * channel, so channel 3 is at 26. For channel 0x3FFFFFFB the offset is
  // 0xFFFFFFEC + 14 = 0xFFFFFFFA, whose four bytes still end below 2^32. The expected sums wrap in
  // uint32_t just as the map's do.
  struct {
    const char* name;
    bool field10;
    uint32_t key;  // the channel index, or the indexed row (kind 2)
    uint32_t address, size;
  } const cases[] = {
      {"field 10, channel 0", true, 0, kNotLocated + 14u, 4},
      {"field 10, channel 3", true, 3, kNotLocated + 26u, 4},
      {"field 10, the last channel that has an address", true, 0x3FFFFFFB, kNotLocated + 0xFFFFFFFAu, 4},
      {"row 0", false, 0, kNotLocated + 2u, 4},
      {"row 2", false, 2, kNotLocated + 11u, 1},
  };
  for (const auto& c : cases) {
    uint32_t address = 0, size = 0;
    if (c.field10)
      map.lookupField(kField10, kKindAO, c.key, nullptr, 0, address, size, 0, status);
    else
      map.lookupIndexed(kIndexedKind2, c.key, address, size, status);
    EXPECT_EQ(status.getCode(), 0) << c.name;
    EXPECT_EQ(address, c.address) << c.name;
    EXPECT_EQ(size, c.size) << c.name;
  }
  uint32_t address = 0, size = 0;
  // One channel further the offset is 0xFFFFFFFE, and four bytes from there pass 2^32. The offset
  // itself must fit in 32 bits, even though adding the marker may wrap.
  map.lookupField(kField10, kKindAO, 0x3FFFFFFC, nullptr, 0, address, size, 0, status);
  EXPECT_EQ(status.getCode(), kErrIndexOutOfRange) << "an entry past 32 bits of offset";
}

}  // namespace
