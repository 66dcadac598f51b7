// The switched bridge's Bim block: field tables only, in the order of its
// own table.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "regmaps/qtm3/tSwitchedLintelBimRegMap.h"
#include "testkit/registerTable.h"

using namespace nMapTest;
using namespace nRegisterTable;

namespace {

using tBim = tSwitchedLintelBimRegMap;

// One register's two static lookups with the layout they must agree with. A field is written as
// "id: low-high", or "id: bit" when it has one bit, and reserved holds ids that have a number but
// no bits. In register 2, "3: 11-13" stands for mask 0x3800 and shift 11.
struct tTableCase {
  const char* name;
  uint32_t (*mask)(uint32_t, tStatus2*);
  uint32_t (*shift)(uint32_t, tStatus2*);
  unsigned width;
  std::string fields;
  std::string reserved;
};

TEST(SwitchedBridgeFieldTables, MasksAndShiftsOfTheFourteenRegisters) {
  // Ids are those of the map's table, so they skip where one is reserved: register 9 has fields 2,
  // 4 and 5 with 1 and 3 reserved. Register 10 is the only one 16 bits wide, and the width has to
  // be right for the lookups to be judged correctly.
  const tTableCase kCases[] = {
      {"1", tBim::tRegister01::fieldMask, tBim::tRegister01::fieldShift, 32, "1: 0-11, 3: 16", "2"},
      {"2", tBim::tRegister02::fieldMask, tBim::tRegister02::fieldShift, 32,
       "2: 8-10, 3: 11-13, 4: 14-16, 5: 17-19, 6: 20-23", "1"},
      {"3", tBim::tRegister03::fieldMask, tBim::tRegister03::fieldShift, 32,
       "1: 0, 2: 1, 3: 2, 5: 8-10, 6: 11-13, 7: 14-16, 8: 17-19, 9: 20-23, 10: 24-31", "4"},
      {"4", tBim::tRegister04::fieldMask, tBim::tRegister04::fieldShift, 32, "1: 0-31", ""},
      {"5", tBim::tRegister05::fieldMask, tBim::tRegister05::fieldShift, 32, "1: 0-31", ""},
      {"6", tBim::tRegister06::fieldMask, tBim::tRegister06::fieldShift, 32, "1: 0-31", ""},
      {"7", tBim::tRegister07::fieldMask, tBim::tRegister07::fieldShift, 32, "1: 0-31", ""},
      {"8", tBim::tRegister08::fieldMask, tBim::tRegister08::fieldShift, 32, "1: 0-7, 2: 8-15, 3: 16-23", ""},
      {"9", tBim::tRegister09::fieldMask, tBim::tRegister09::fieldShift, 32, "2: 1, 4: 4-7, 5: 8-12", "1, 3"},
      {"10", tBim::tRegister10::fieldMask, tBim::tRegister10::fieldShift, 16, "1: 0-3, 2: 4-7", ""},
      {"11", tBim::tRegister11::fieldMask, tBim::tRegister11::fieldShift, 32, "1: 0-2", ""},
      {"12", tBim::tRegister12::fieldMask, tBim::tRegister12::fieldShift, 32, "1: 0, 2: 1", ""},
      {"13", tBim::tRegister13::fieldMask, tBim::tRegister13::fieldShift, 32, "1: 0-27, 2: 28-31", ""},
      {"14", tBim::tRegister14::fieldMask, tBim::tRegister14::fieldShift, 32, "1: 0-31", ""},
  };
  // This ties the list to the map: a register added to the map without a row here fails the test
  // instead of going unchecked.
  EXPECT_EQ(tBim::kRegisterCount, std::size(kCases));
  for (const tTableCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << "register " << c.name);
    expectFieldLookups(fieldsOf(c.width, c.fields, c.reserved), c.mask, c.shift, "tSwitchedLintelBimRegMap");
  }
}

}  // namespace
