// The switched bridge's Bim block: field tables only, in the order of its
// own table.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "bridgeMapTestSupport.h"
#include "regmaps/qtm3/tSwitchedLintelBimRegMap.h"

using namespace nBridgeMapTest;

namespace {

using tBim = tSwitchedLintelBimRegMap;

struct tTableCase {
  const char* name;
  uint32_t (*mask)(uint32_t, tStatus2*);
  uint32_t (*shift)(uint32_t, tStatus2*);
  unsigned width;
  std::vector<tField> fields;
};

TEST(SwitchedBridgeFieldTables, MasksAndShiftsOfTheFourteenRegisters) {
  const std::vector<tField> kWhole = {bits(0, 31)};
  const tTableCase kCases[] = {
      {"1", tBim::tRegister01::fieldMask, tBim::tRegister01::fieldShift, 32, {bits(0, 11), kReserved, bit(16)}},
      {"2", tBim::tRegister02::fieldMask, tBim::tRegister02::fieldShift, 32,
       {kReserved, bits(8, 10), bits(11, 13), bits(14, 16), bits(17, 19), bits(20, 23)}},
      {"3", tBim::tRegister03::fieldMask, tBim::tRegister03::fieldShift, 32,
       {bit(0), bit(1), bit(2), kReserved, bits(8, 10), bits(11, 13), bits(14, 16), bits(17, 19), bits(20, 23),
        bits(24, 31)}},
      {"4", tBim::tRegister04::fieldMask, tBim::tRegister04::fieldShift, 32, kWhole},
      {"5", tBim::tRegister05::fieldMask, tBim::tRegister05::fieldShift, 32, kWhole},
      {"6", tBim::tRegister06::fieldMask, tBim::tRegister06::fieldShift, 32, kWhole},
      {"7", tBim::tRegister07::fieldMask, tBim::tRegister07::fieldShift, 32, kWhole},
      {"8", tBim::tRegister08::fieldMask, tBim::tRegister08::fieldShift, 32, {bits(0, 7), bits(8, 15), bits(16, 23)}},
      {"9", tBim::tRegister09::fieldMask, tBim::tRegister09::fieldShift, 32,
       {kReserved, bit(1), kReserved, bits(4, 7), bits(8, 12)}},
      {"10", tBim::tRegister10::fieldMask, tBim::tRegister10::fieldShift, 16, {bits(0, 3), bits(4, 7)}},
      {"11", tBim::tRegister11::fieldMask, tBim::tRegister11::fieldShift, 32, {bits(0, 2)}},
      {"12", tBim::tRegister12::fieldMask, tBim::tRegister12::fieldShift, 32, {bit(0), bit(1)}},
      {"13", tBim::tRegister13::fieldMask, tBim::tRegister13::fieldShift, 32, {bits(0, 27), bits(28, 31)}},
      {"14", tBim::tRegister14::fieldMask, tBim::tRegister14::fieldShift, 32, kWhole},
  };
  EXPECT_EQ(tBim::kRegisterCount, std::size(kCases));
  for (const tTableCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << "register " << c.name);
    tStatus2 status;
    std::vector<tField> fields = std::vector<tField>{bits(0, static_cast<int>(c.width) - 1)} + c.fields;
    for (uint32_t f = 0; f < fields.size(); ++f) {
      EXPECT_EQ(c.mask(f, &status), fields[f].mask()) << "field " << f << " (a reserved id has mask 0)";
      EXPECT_EQ(c.shift(f, &status), fields[f].reserved() ? 0u : static_cast<uint32_t>(fields[f].lo)) << "field " << f;
    }
    EXPECT_EQ(status.getCode(), 0);
    tStatus2 a, b;
    EXPECT_EQ(c.mask(static_cast<uint32_t>(fields.size()), &a), 0xFFFFFFFFu);
    EXPECT_EQ(c.shift(static_cast<uint32_t>(fields.size()), &b), 0xFFFFFFFFu);
    EXPECT_EQ(a.getCode(), -50003);
    EXPECT_EQ(b.getCode(), -50003);
    EXPECT_EQ(fileOf(a), "tSwitchedLintelBimRegMap");
    tStatus2 held;
    fail(held);
    EXPECT_EQ(c.mask(1, &held), 0xFFFFFFFFu) << "a failed status answers all ones";
    EXPECT_EQ(held.getCode(), -50150);
  }
}

}  // namespace
