// The bus-interface map: eleven 16-bit status registers read with 16-bit
// reads, and the 32-bit interrupt strobe at 0x78.
#include <gtest/gtest.h>

#include "regmaps/qtm3/tBusInterface.h"
#include "testkit/registerTable.h"

using namespace nMapTest;
using namespace nRegisterTable;

namespace {

// Each row gives id, offset, width in bits, access kind, class name, fields with their bits,
// reserved ids, reset value and whether reset leaves the register dirty. fieldRun takes the first
// id, the number of one-bit fields and the lowest bit, so fieldRun(2, 10, 6) puts fields 2 to 11
// on bits 6 to 15.
tRegisterTable busInterfaceTable() {
  const std::string k82 = "2: 6, 3: 7, 5: 9, 6: 10, 7: 11, 8: 12, 10: 14";
  tRegisterTable t = {
      {0, 0x70, 16, kR, "tReg70", fieldRun(1, 11, 0), "", 0, false},
      {1, 0x72, 16, kR, "tReg72", fieldRun(2, 10, 6), "1", 0, false},
      {2, 0x74, 16, kR, "tReg74", fieldRun(2, 7, 9), "1", 0, false},
  };
  // The trailing 1, 4, 2 make this row group 1 with four elements two bytes apart. They take ids 3
  // to 6 at 0x76 to 0x7C, which is why the next row starts at id 7.
  t.push_back({3, 0x76, 16, kR, "tRegArray76", fieldRun(1, 13, 0), "", 0, false, 0, 1, 4, 2});
  t.push_back({7, 0x78, 32, kStrobe, "tReg78W", fieldRun(1, 11, 0) + ", " + fieldRun(13, 11, 16), "12", 0, false});
  t.push_back({8, 0x7E, 16, kR, "tReg7E", "1: 0, 2: 1, " + fieldRun(4, 10, 6), "3", 0, false});
  t.push_back({9, 0x80, 16, kR, "tReg80", fieldRun(2, 7, 9), "1", 0, false});
  t.push_back({10, 0x82, 16, kR, "tReg82", k82, "1, 4, 9", 0, false});
  t.push_back({11, 0x84, 16, kR, "tReg84", k82, "1, 4, 9", 0, false});
  t.push_back({12, 0x86, 16, kR, "tReg86", "1: 0, 2: 1", "", 0, false});
  return t;
}

TEST(BusInterfaceMap, ResetStateFollowsTheBlockTableAndNothingIsDirty) {
  expectFreshMapFollowsTable<tBusInterface>(busInterfaceTable(), 0x70);
}

TEST(BusInterfaceMap, ResetFollowsTheBlockTable) {
  expectFreshMapResetFollowsTable<tBusInterface>(busInterfaceTable(), 0x70);
}

TEST(BusInterfaceMap, EveryFieldOfTheBlockTable) {
  expectFreshMapFieldsFollowTable<tBusInterface>(busInterfaceTable());
}

// A getter on a failed status answers all ones of the register's width.
TEST(BusInterfaceMap, AFailedStatusTouchesNothing) {
  expectFreshMapNothingOnFailedStatus<tBusInterface>(busInterfaceTable(), tFailedGetter::width);
}

class BusInterface : public testing::Test {
 protected:
  // The window ends right after the last register, 0x86 plus two bytes, and 0x70 is where readBack
  // reads. Members initialise in declaration order, so sim and status must stay above map, which
  // is built from both.
  tSimulatedBus sim{0x88, 0x70};
  tStatus2 status;
  std::unique_ptr<tBusInterface> map = buildMap<tBusInterface>(sim.bus, &status);
};

TEST_F(BusInterface, AFreshMapTouchesNothingUntilReadOrStrobed) {
  map->flushAll(&status, true);
  EXPECT_EQ(sim.take(), tLog{}) << "no writable soft copy: even a forced flush writes nothing";
  sim.window.setReadValue(0x72, 2, 0x0080);
  EXPECT_EQ(map->reg72.readField(3, &status), 1u) << "field 3 of 0x72 is bit 7";
  EXPECT_EQ(sim.take(), tLog{rd(0x72, 2, 0x0080)});
  // Field 1 is reserved, so it is refused before the bus is touched. The refusal gets its own
  // status because a failed one would stop later calls.
  tStatus2 a;
  EXPECT_EQ(map->reg72.readField(1, &a), 0xFFFFu);
  EXPECT_EQ(a.getCode(), -50003);
  EXPECT_EQ(fileOf(a), "tbusinterface");
  EXPECT_EQ(sim.take(), tLog{});
}

TEST_F(BusInterface, TheInterruptStrobe) {
  // A strobe keeps no bits between writes: the 0x7FF below goes out without the 0x10000 stored
  // just before it.
  map->reg78W.writeField(13, 1, &status, false);
  map->reg78W.writeField(0, 0x7FF, &status, false);  // the board devices' last step of interrupt set-up
  map->reg78W.writeBit1(1, &status);
  map->reg78W.writeBit17(1, &status);
  EXPECT_EQ(map->regArray76[1].readField(0, &status), 0u);
  EXPECT_EQ(sim.take(), (tLog{wr(0x78, 4, 0x10000), wr(0x78, 4, 0x7FF), wr(0x78, 4, 0x2), wr(0x78, 4, 0x20000),
                              rd(0x78, 2, 0)}))
      << "element 1 of the array is the 16-bit read view of 0x78";
  tStatus2 a, b;
  map->reg78W.writeField(13, 2, &a, false);
  map->reg78W.writeField(12, 1, &b, false);
  EXPECT_EQ(a.getCode(), -50005);
  EXPECT_EQ(b.getCode(), -50003);
  EXPECT_EQ(sim.take(), tLog{});
}

TEST_F(BusInterface, StatusRegistersPlantValuesWithoutMarkingDirty) {
  tStatus2 wide;
  map->reg70.setField(0, 0x10000, &wide);
  EXPECT_EQ(wide.getCode(), -50005);
  map->reg70.setField(0, 0x1234, &status);
  EXPECT_EQ(map->reg70.getField(0, &status), 0x1234u);
  EXPECT_EQ(map->dirtyByte(0), 0);
  tStatus2 held;
  fail(held);
  EXPECT_EQ(map->reg70.getField(0, &held), 0xFFFFu) << "all ones of a 16-bit register";
  // The answer is 0 although reg70 still holds the planted 0x1234, because the read-back goes to
  // the bus and not to the soft copy.
  EXPECT_EQ(map->readBack(&status), 0u);
  EXPECT_EQ(sim.take(), tLog{rd(0x70, 4, 0)}) << "the read-back is one 32-bit read of 0x70";
  // Groups are looked up by a zero-based index, while their number is the 1 from the table row.
  EXPECT_EQ(map->group(0)->number, 1u);
  EXPECT_EQ(map->group(0)->firstElement(), &map->regArray76[0]);
  EXPECT_EQ(map->regArray76[3].getArray(), map->group(0));
}

}  // namespace
