// The configuration-port block map: its reset reads the bridge, its 64-bit
// registers have no field 0, and four ids are placeholders.
#include <gtest/gtest.h>

#include <algorithm>

#include "regmaps/qtm3/tLintelConfigPort.h"
#include "testkit/registerTable.h"

using namespace nMapTest;
using namespace nRegisterTable;

namespace {

// Builds the expected table for the whole block. Rows wrapped in notInTable describe the
// placeholders, which have an id and a dirty state but must not be found through the map. Field 0
// is listed as reserved for the 64-bit registers, since their contents do not fit the 32-bit field
// operations.
tRegisterTable configPortTable() {
  // Port status: per port p bits 8p..8p+4 as fields 6p+1..6p+5, field 6p+6
  // reserved below the last port.
  std::string portStatus;
  // Starts with 0 because the list also carries the refused whole-register field.
  std::string portGaps = "0";
  for (uint32_t p = 0; p < 8; ++p) {
    // Five one-bit fields for each port, spaced six ids and eight bits apart. For p = 1 these are
    // fields 7 to 11 on bits 8 to 12, so field 9 is bit 10. The last is field 47 on bit 60; id 48
    // lies past the end and is therefore not added as a gap.
    portStatus += (p == 0 ? "" : ", ") + fieldRun(6 * p + 1, 5, 8 * p);
    if (p < 7) portGaps += ", " + std::to_string(6 * p + 6);
  }
  tRegisterTable t = {
      notInTable({0, 0, 64, kW, "tPlaceholder0", "", "0", 0, true}),
      notInTable({1, 0, 64, kW, "tPlaceholder1", "", "0", 0, true}),
      {2, 0x10, 32, kR, "tReg10", "1: 0, 3: 16", "2", 0, false},
      {3, 0x40, 32, kStrobe, "tReg40", "1: 0, 2: 1, 3: 2, 4: 3", "", 0, false},
      {4, 0x44, 32, kRW, "tReg44", "1: 0", "", kRead, true},
      {5, 0x48, 32, kR, "tReg48", "1: 0-7, 2: 8", "", 0, false},
      {6, 0x50, 32, kRW, "tReg50", "1: 0-31", "", kRead, true},
      {7, 0x58, 32, kRW, "tReg58", "1: 0-31", "", kRead, true},
      notInTable({8, 0, 32, kStrobe, "tPlaceholder8", "", "", 0, false}),
      {9, 0x60, 32, kStrobe, "tReg60", "1: 0-31", "", 0, false},
      {10, 0x60, 8, kStrobe, "tReg60Byte", "1: 0-7", "", 0, false},
      {11, 0x100, 32, kRW, "tReg100", "1: 0-31", "", kRead, true},
      {12, 0x104, 32, kRW, "tReg104", "1: 0-31", "", kRead, true},
      {13, 0x108, 64, kR, "tReg108", portStatus, portGaps, 0, false},
      {14, 0x110, 32, kRW, "tReg110", "1: 0-2, 3: 8-10, 5: 16-18", "2, 4", kRead, true},
      {15, 0x114, 32, kRW, "tReg114", fieldRun(1, 8, 0, 4), "", kRead, true},
      notInTable({16, 0, 64, kR, "tPlaceholder16", "", "0", 0, false}),
      {17, 0x128, 32, kR, "tReg128", "1: 0", "", 0, false},
      {18, 0x130, 32, kW, "tReg130", "1: 0-7, 2: 8, 3: 9, 4: 10, 5: 11", "", 0, true},
      {19, 0x134, 32, kR, "tReg134", "1: 0-7, 2: 8, 4: 16", "3", 0, false},
      {20, 0x138, 32, kRW, "tReg138", "1: 0, 2: 1, 4: 3, 5: 4", "3", kRead, true},
      {21, 0x13C, 32, kStrobe, "tReg13C", "1: 0-7", "", 0, false},
      {22, 0x150, 64, kRW, "tReg150", "1: 0-31, 2: 32-63", "0", kRead, true},
      {23, 0x158, 64, kRW, "tReg158", "1: 0-31, 2: 32-63", "0", kRead, true},
  };
  return t;
}

// 0x10 is the offset that readBack uses on this map's bus.
TEST(ConfigPortMap, BuildingReadsTheBridgeAndTheFirstFlushWritesItBack) {
  expectFreshMapFollowsTable<tLintelConfigPort>(configPortTable(), 0x10);
}

// The ten reads match the rows whose reset value is kRead; only 0x150 and 0x158 among those are 64
// bits wide. Dirty rows without kRead, such as 0x130, must not add a read.
TEST(ConfigPortMap, TenReadsAtConstructionEightOf32AndTwoOf64Bits) {
  tFreshMap<tLintelConfigPort> fresh(configPortTable());
  tLog reads = fresh.sim.take();
  ASSERT_EQ(reads.size(), 10u);
  EXPECT_EQ(std::count_if(reads.begin(), reads.end(), [](const tAccess& a) { return !a.write; }), 10);
  // An access records its width in bytes, so 8 means 64 bits.
  EXPECT_EQ(std::count_if(reads.begin(), reads.end(), [](const tAccess& a) { return a.width == 8; }), 2);
}

TEST(ConfigPortMap, ResetReadsTheBridgeAgain) {
  expectFreshMapResetFollowsTable<tLintelConfigPort>(configPortTable(), 0x10);
}

TEST(ConfigPortMap, EveryFieldOfTheBlockTable) {
  expectFreshMapFieldsFollowTable<tLintelConfigPort>(configPortTable());
}

// What a getter answers on a failed status the table does not say: the
// values are left alone.
TEST(ConfigPortMap, AFailedStatusTouchesNothing) {
  expectFreshMapNothingOnFailedStatus<tLintelConfigPort>(configPortTable(), std::nullopt);
}

// The preset values must be in the window before the map is built, because construction loads
// them. The two halves of 0x150 differ in each byte, so swapped halves or a wrong shift would
// show.
class ConfigPort : public testing::Test {
 protected:
  ConfigPort() {
    sim.window.setReadValue(0x114, 4, 0x00000001);
    sim.window.setReadValue(0x150, 8, 0x8877665544332211ull);
    map = buildMap<tLintelConfigPort>(sim.bus, &status);
    sim.window.clearLog();
  }
  tSimulatedBus sim{0x1FF, 0x10};
  tStatus2 status;
  std::unique_ptr<tLintelConfigPort> map;
};

// What acquirePort does: the presence bit, the mode, the read-back.
TEST_F(ConfigPort, AcquiringAPortReadsItsPresenceAndWritesItsMode) {
  // Construction has loaded the 1 from the bridge and marked register 15 dirty without writing it
  // back.
  EXPECT_EQ(map->reg114.softCopy(), 0x00000001u);
  EXPECT_EQ(map->dirtyByte(15), 1);
  sim.window.setReadValue(0x108, 8, uint64_t{1} << 10);
  // Each readField fetches the full 64-bit register again, so the two calls leave two equal reads
  // in the log.
  EXPECT_EQ(map->reg108.readField(9, &status), 1u) << "field 9 is port 1's presence bit, bit 10";
  EXPECT_EQ(map->reg108.readField(3, &status), 0u);
  // Field 2 is bits 4 to 7. Writing 4 gives 0x40, and the 1 already in field 1 stays, so 0x41 goes
  // out and the dirty byte is cleared.
  map->reg114.writeField(2, 4, &status, false);
  EXPECT_EQ(map->readBack(&status), 0u);
  EXPECT_EQ(sim.take(), (tLog{rd(0x108, 8, 0x400), rd(0x108, 8, 0x400), wr(0x114, 4, 0x41), rd(0x10, 4, 0)}));
  EXPECT_EQ(map->dirtyByte(15), 0);
  EXPECT_EQ(status.getCode(), 0);
}

// Id 0 is the whole register, 6, 12 and 42 are gaps between ports, and 48 is past the last field.
// The refused answer is 32 bits of ones even though the register has 64.
TEST_F(ConfigPort, The64BitRegistersHaveNoField0) {
  for (uint32_t field : {0u, 6u, 12u, 42u, 48u}) {
    tStatus2 local;
    EXPECT_EQ(map->reg108.readField(field, &local), 0xFFFFFFFFu);
    EXPECT_EQ(local.getCode(), -50003) << "field " << field;
  }
  EXPECT_EQ(sim.take(), tLog{}) << "a refused field reads nothing";
  tStatus2 a;
  map->reg150.getField(0, &a);
  EXPECT_EQ(a.getCode(), -50003);
  EXPECT_EQ(fileOf(a), "tlintelconfigport");
  EXPECT_EQ(map->reg150.getField(2, &status), 0x88776655u);
  EXPECT_EQ(map->reg150.getField(1, &status), 0x44332211u);
  // Replaces the upper half only; the lower half, 0x44332211, goes out as it was read.
  map->reg150.setField(2, 0xFFFFFFFF, &status);
  map->reg150.flush(&status, false);
  EXPECT_EQ(sim.take(), tLog{wr(0x150, 8, 0xFFFFFFFF44332211ull)}) << "moved whole, one 64-bit write";
  tStatus2 b;
  map->reg158.setField(0, 0, &b);
  EXPECT_EQ(b.getCode(), -50003);
  // Field 47 is 6 * 7 + 5, the fifth bit of port 7, so its shift is 8 * 7 + 4 = 60.
  EXPECT_EQ(tLintelConfigPort::tReg108::fieldMask(47, &status), uint64_t{1} << 60) << "port 7, bit 4";
  EXPECT_EQ(tLintelConfigPort::tReg108::fieldShift(47, &status), 60u);
  // The static lookups refuse an unknown id as well, but record the source name in mixed case,
  // unlike the register operations above.
  tStatus2 c;
  EXPECT_EQ(tLintelConfigPort::tReg108::fieldMask(48, &c), 0xFFFFFFFFu);
  EXPECT_EQ(c.getCode(), -50003);
  EXPECT_EQ(fileOf(c), "tLintelConfigPort");
}

// 0x60 has two views, one byte wide and one 32 bits wide, and the access width follows the view
// used. The eight-bit field of 0x13C still goes out as a 32-bit write, with nothing but the field
// in it.
TEST_F(ConfigPort, StrobesWriteTheFieldAloneAtTheirWidth) {
  tStatus2 a, b;
  map->reg13C.writeField(1, 0x100, &a, false);
  EXPECT_EQ(a.getCode(), -50005);
  map->reg13C.writeField(1, 0xAB, &status, false);
  map->reg60Byte.writeField(0, 0x1FF, &b, false);
  EXPECT_EQ(b.getCode(), -50005);
  map->reg60Byte.writeField(0, 0xFF, &status, false);
  map->reg60.write(0x12345678, &status);
  map->reg40.writeBit3(1, &status);
  EXPECT_EQ(sim.take(), (tLog{wr(0x13C, 4, 0xAB), wr(0x60, 1, 0xFF), wr(0x60, 4, 0x12345678), wr(0x40, 4, 0x8)}));
  EXPECT_EQ(status.getCode(), 0);
}

// A value set in a read view stays in the soft copy and never makes it dirty, so no flush can send
// it to the bridge. The next read overwrites it.
TEST_F(ConfigPort, AReadViewPlantsAValueUntilTheNextRead) {
  map->reg108.setField(3, 1, &status);
  EXPECT_EQ(map->reg108.getField(3, &status), 1u);
  EXPECT_EQ(map->dirtyByte(13), 0);
  EXPECT_EQ(sim.take(), tLog{});
  sim.window.setReadValue(0x108, 8, 0);
  EXPECT_EQ(map->reg108.readField(3, &status), 0u);
  EXPECT_EQ(map->reg108.softCopy(), 0u) << "the read replaced the planted value";
  tStatus2 a;
  map->reg130.refresh(&a);
  EXPECT_EQ(a.getCode(), -50009) << "0x130 cannot be read";
  // Both bits read as 0 because nothing was set in the window at 0x134.
  EXPECT_EQ(map->reg134.readBit16(&status), 0u);
  EXPECT_EQ(map->reg134.readBit8(&status), 0u);
}

// The placeholders have objects and dirty bytes but no table entry: no
// operation by id or handle reaches them.
TEST_F(ConfigPort, PlaceholdersAreNotReachableById) {
  for (uint32_t id : {0u, 1u, 8u, 16u}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(map->registerById(id), nullptr);
    tStatus2 a, b, c;
    map->flush(id, &a, true);
    map->setField(makeFieldHandle(id, 0), 0, &b);
    map->writeField(makeFieldHandle(id, 0), 0, &c);
    EXPECT_EQ(a.getCode(), -50003);
    EXPECT_EQ(b.getCode(), -50003);
    EXPECT_EQ(c.getCode(), -50003);
  }
  // Even a forced flush of the whole map skips the placeholders. Their table offset is 0, so an
  // access there would mean that one had been treated as a real register.
  map->flushAll(&status, true);
  for (const tAccess& access : sim.take()) EXPECT_NE(access.offset, 0u) << "nothing is written at a placeholder";
  EXPECT_EQ(map->dirtyByte(0), 1) << "their dirty bytes are set by reset, and nothing clears them";
  EXPECT_EQ(status.getCode(), 0);
}

}  // namespace
