// The bus-interface map: eleven 16-bit status registers read with 16-bit
// reads, and the 32-bit interrupt strobe at 0x78.
#include <gtest/gtest.h>

#include "bridgeMapTestSupport.h"
#include "regmaps/qtm3/tBusInterface.h"

using namespace nBridgeMapTest;

namespace {

constexpr tRegisterKind kR = tRegisterKind::readOnly;

tTable busInterfaceTable() {
  const std::vector<tField> k82 = std::vector<tField>{kReserved, bit(6), bit(7), kReserved} + oneBitEach(9, 12) +
                                  std::vector<tField>{kReserved, bit(14)};
  tTable t = {
      {0, 0x70, 16, kR, tReset::clean, oneBitEach(0, 10)},
      {1, 0x72, 16, kR, tReset::clean, std::vector<tField>{kReserved} + oneBitEach(6, 15)},
      {2, 0x74, 16, kR, tReset::clean, std::vector<tField>{kReserved} + oneBitEach(9, 15)},
  };
  addArray(t, 3, 4, 0x76, 2, {0, 0, 16, kR, tReset::clean, oneBitEach(0, 12)});
  t.push_back({7, 0x78, 32, tRegisterKind::strobe, tReset::none,
               oneBitEach(0, 10) + std::vector<tField>{kReserved} + oneBitEach(16, 26)});
  t.push_back({8, 0x7E, 16, kR, tReset::clean, std::vector<tField>{bit(0), bit(1), kReserved} + oneBitEach(6, 15)});
  t.push_back({9, 0x80, 16, kR, tReset::clean, std::vector<tField>{kReserved} + oneBitEach(9, 15)});
  t.push_back({10, 0x82, 16, kR, tReset::clean, k82});
  t.push_back({11, 0x84, 16, kR, tReset::clean, k82});
  t.push_back({12, 0x86, 16, kR, tReset::clean, {bit(0), bit(1)}});
  return t;
}

TEST(BusInterfaceMap, ResetStateFollowsTheBlockTableAndNothingIsDirty) {
  expectResetAndFirstFlush<tBusInterface>(busInterfaceTable(), 0x70);
}

TEST(BusInterfaceMap, EveryFieldOfTheBlockTable) { expectEveryField<tBusInterface>(busInterfaceTable()); }

TEST(BusInterfaceMap, AFailedStatusTouchesNothing) {
  expectFailedStatusTouchesNothing<tBusInterface>(busInterfaceTable());
}

class BusInterface : public testing::Test {
 protected:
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
  tStatus2 a;
  EXPECT_EQ(map->reg72.readField(1, &a), 0xFFFFu);
  EXPECT_EQ(a.getCode(), -50003);
  EXPECT_EQ(fileOf(a), "tbusinterface");
  EXPECT_EQ(sim.take(), tLog{});
}

TEST_F(BusInterface, TheInterruptStrobe) {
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
  EXPECT_EQ(map->readBack(&status), 0u);
  EXPECT_EQ(sim.take(), tLog{rd(0x70, 4, 0)}) << "the read-back is one 32-bit read of 0x70";
  EXPECT_EQ(map->group(0)->number, 1u);
  EXPECT_EQ(map->group(0)->firstElement(), &map->regArray76[0]);
  EXPECT_EQ(map->regArray76[3].getArray(), map->group(0));
}

}  // namespace
