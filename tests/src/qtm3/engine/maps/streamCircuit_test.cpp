// The stream-circuit map: the block's table, its two kinds without soft copy
// and the two views of 0x904.
#include <gtest/gtest.h>

#include "harness/faults.h"
#include "regmaps/qtm3/tStreamCircuitRegMap.h"
#include "testkit/registerTable.h"
#include "testkit/sweep.h"

using namespace nMapTest;
using namespace nRegisterTable;

namespace {

// Expected layout of the block, one row per register id. In 0x828, for example, fields 1, 3, 5 and
// 7 hold bits, while 2, 4 and 6 are listed apart as reserved. The closing flag is true just for
// the kRW rows, the ones that start out dirty. Ids must match the map's own numbering, because the
// tests below use them directly in registerById and dirtyByte.
tRegisterTable streamCircuitTable() {
  tRegisterTable t = {
      {0, 0x800, 32, kDirectRW, "tReg800", "1: 0, 2: 1, 3: 2, 4: 3, 6: 8, 7: 9, 8: 10, 9: 11, " + fieldRun(11, 6, 13),
       "5, 10", 0, false},
      {1, 0x808, 32, kDirectRW, "tReg808", "1: 0-7, 2: 8-15, 3: 16-23", "", 0, false},
      {2, 0x810, 32, kStrobe, "tReg810W", "1: 0-31", "", 0, false},
      {3, 0x810, 32, kDirectR, "tReg810R", "1: 0-31", "", 0, false},
      {4, 0x814, 32, kR, "tReg814", "1: 0-31", "", 0, false},
      {5, 0x818, 32, kRW, "tReg818", "1: 0-31", "", 0, true},
      {6, 0x81C, 32, kRW, "tReg81C", "1: 0-15, 2: 16-31", "", 0, true},
      {7, 0x820, 32, kRW, "tReg820", "1: 0-24, 2: 25-29, 3: 30, 4: 31", "", 0, true},
      {8, 0x824, 32, kRW, "tReg824", "1: 0-7, 2: 8-15", "", 0, true},
      {9, 0x828, 32, kRW, "tReg828", "1: 0-1, 3: 8, 5: 28-29, 7: 31", "2, 4, 6", 0, true},
      {10, 0x82C, 32, kRW, "tReg82C", "1: 0-31", "", 0, true},
      {11, 0x830, 32, kRW, "tReg830", "1: 0-15", "", 0, true},
      {12, 0x834, 32, kDirectRW, "tReg834", "1: 0-23, 2: 24-30, 3: 31", "", 0, false},
      {13, 0x838, 32, kDirectRW, "tReg838", "1: 0-15, 3: 31", "2", 0, false},
      {14, 0x840, 32, kRW, "tReg840", "1: 0-1, 2: 2, 3: 3", "", 0, true},
      {15, 0x844, 32, kRW, "tReg844", "1: 0-31", "", 0, true},
      {16, 0x848, 32, kRW, "tReg848", "1: 0-31", "", 0, true},
      {17, 0x880, 32, kDirectR, "tReg880", "1: 0-3, 2: 4-7, 3: 8, 4: 9, 5: 10, 6: 11, 8: 16-31", "7", 0, false},
      {18, 0x884, 32, kDirectR, "tReg884", "2: 8-11, 3: 12-15, 4: 16-31", "1", 0, false},
      {19, 0x888, 32, kDirectR, "tReg888", "1: 0, 2: 1, 3: 2, 4: 3, 5: 4-7, 7: 16-31", "6", 0, false},
      {20, 0x88C, 32, kDirectR, "tReg88C", "1: 0-15, 2: 16-31", "", 0, false},
      {21, 0x890, 32, kDirectR, "tReg890", "1: 0-15, 2: 16-31", "", 0, false},
      {22, 0x894, 32, kDirectR, "tReg894", "1: 0-15, 2: 16-31", "", 0, false},
      {23, 0x8A0, 32, kDirectR, "tReg8A0", "1: 0-3, 2: 4-7, 3: 8, 4: 9, 5: 10, 6: 11, 7: 12-15, 8: 16-31", "", 0,
       false},
      {24, 0x8A4, 32, kDirectR, "tReg8A4", "2: 1, 3: 2, 4: 3, 5: 4-7, 7: 11, 9: 16-31", "1, 6, 8", 0, false},
      {25, 0x8A8, 32, kDirectR, "tReg8A8", "1: 0-15, 2: 16-31", "", 0, false},
      {26, 0x8AC, 32, kDirectR, "tReg8AC", "1: 0-15, 2: 16-31", "", 0, false},
      {27, 0x8B0, 32, kDirectR, "tReg8B0", "1: 0-15", "", 0, false},
  };
  // An array row stands for four registers 0x10 apart, so its ids advance by four: 28 to 31, 32 to
  // 35 and 36 to 39. The number before the element count is the descriptor number, which falls as
  // the ids rise.
  t.push_back({28, 0x900, 32, kRW, "tRegArray900", "1: 0", "", 0, true, 0, 3, 4, 0x10});
  t.push_back({32, 0x904, 32, kRW, "tRegArray904A", "1: 0-27, 2: 28-31", "", 0, true, 0, 2, 4, 0x10});
  // Same addresses as the row above under different ids: 34 and 38 both mean 0x924, yet each has
  // its own soft copy and dirty byte.
  t.push_back({36, 0x904, 32, kRW, "tRegArray904B", "2: 12-21, 4: 28-31", "1, 3", 0, true, 0, 1, 4, 0x10});
  return t;
}

// This test and the next three take their expectations from the one table, so a register change is
// entered there once.
TEST(StreamCircuitMap, ResetStateAndFirstFlushFollowTheBlockTable) {
  expectFreshMapFollowsTable<tStreamCircuitRegMap>(streamCircuitTable(), 0x800);
}

TEST(StreamCircuitMap, ResetFollowsTheBlockTable) {
  expectFreshMapResetFollowsTable<tStreamCircuitRegMap>(streamCircuitTable(), 0x800);
}

TEST(StreamCircuitMap, EveryFieldOfTheBlockTable) {
  expectFreshMapFieldsFollowTable<tStreamCircuitRegMap>(streamCircuitTable());
}

// A getter on a failed status answers all ones of the field asked for.
TEST(StreamCircuitMap, AFailedStatusTouchesNothing) {
  expectFreshMapNothingOnFailedStatus<tStreamCircuitRegMap>(streamCircuitTable(), tFailedGetter::field);
}

TEST(StreamCircuitMap, ArraysAndTheirDescriptorsInDescriptorOrder) {
  tSimulatedBus sim(0x1000, 0x800);
  tStatus2 status;
  auto map = buildMap<tStreamCircuitRegMap>(sim.bus, &status);
  // Descriptor 1 is the second view of 0x904, 2 the first, 3 the 0x900 array.
  const struct {
    uint32_t number;
    uint32_t firstId;
  } kDescriptors[] = {{1, 36}, {2, 32}, {3, 28}};
  // Groups are indexed from 0 while their numbers start at 1, so group(0) is descriptor 1, whose
  // first element is id 36.
  for (uint32_t d = 0; d < 3; ++d) {
    SCOPED_TRACE(d);
    tRegisterGroup* group = map->group(d);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->number, kDescriptors[d].number);
    EXPECT_EQ(group->firstElement(), map->registerById(kDescriptors[d].firstId));
    EXPECT_NE(group->sync, nullptr);
    // The link must hold in both directions: every element of the three arrays, ids 28 to 39,
    // names the group that owns it.
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(map->registerById(kDescriptors[d].firstId + k)->getArray(), group);
  }
  // Index 3 is past the last group, and id 27 is the last register outside an array; both answer
  // null instead of failing.
  EXPECT_EQ(map->group(3), nullptr);
  EXPECT_EQ(map->registerById(27)->getArray(), nullptr);
  // The array members and the ids reach the same objects: id 31 is 28 + 3, the last element of the
  // 0x900 array.
  EXPECT_EQ(&map->regArray904B[0], map->registerById(36));
  EXPECT_EQ(&map->regArray900[3], map->registerById(31));
}

TEST(StreamCircuitMap, AllocationFailuresLeaveNothingBehind) {
  tSimulatedBus sim(0x1000, 0x800);
  nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
    tStatus2 status;
    auto map = buildMap<tStreamCircuitRegMap>(sim.bus, &status);
    // With no map there is nothing further to check in this run. When a map does come back, its
    // status must tell whether an allocation failed on the way.
    if (map == nullptr) return;
    EXPECT_EQ(status.getCode(), nPlatformHarness::tAllocationFaults::fired() ? kErrOutOfMemory : 0)
        << "a sync object that cannot be opened fails the map";
  });
}

// Declaration order matters: map is built from sim and status, so both must come before it.
// Destruction runs in reverse, so the map goes while its bus still exists.
class StreamCircuit : public testing::Test {
 protected:
  tSimulatedBus sim{0x1000, 0x800};
  tStatus2 status;
  std::unique_ptr<tStreamCircuitRegMap> map = buildMap<tStreamCircuitRegMap>(sim.bus, &status);
  // Hands over the accesses since the previous call and empties the log, so each expectation
  // covers only the steps just before it.
  tLog take() { return sim.take(); }
};

// What the input controller and the FIFO primitive do with 0x800.
TEST_F(StreamCircuit, CommandBitsAreWrittenStraightAndStatusBitsRead) {
  // This register has no soft copy to merge with, so bit 2 followed by bit 0 sends 0x4 and then
  // 0x1, never 0x5.
  map->reg800.writeBit2(1, &status);
  map->reg800.writeBit0(1, &status);
  map->reg800.writeBit8(3, &status);  // only bit 0 of the value counts
  map->reg800.writeBit11(1, &status);
  map->reg800.writeBit0(0, &status);  // a 0 is still one write
  // Bits 10 and 18 make 0x40400. Each getter does its own bus read, hence three reads in the log.
  sim.window.setReadValue(0x800, 4, 1u << 10 | 1u << 18);
  EXPECT_EQ(map->reg800.readBit10(&status), 1u);
  EXPECT_EQ(map->reg800.readBit18(&status), 1u);
  EXPECT_EQ(map->reg800.read(&status), 1u << 10 | 1u << 18);
  EXPECT_EQ(take(), (tLog{wr(0x800, 4, 0x4), wr(0x800, 4, 0x1), wr(0x800, 4, 0x100), wr(0x800, 4, 0x800),
                          wr(0x800, 4, 0), rd(0x800, 4, 0x40400), rd(0x800, 4, 0x40400), rd(0x800, 4, 0x40400)}));
  EXPECT_EQ(map->readBack(&status), 0x40400u) << "the read-back register is 0x800";
  EXPECT_EQ(take(), tLog{rd(0x800, 4, 0x40400)});
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(StreamCircuit, TheCommandRegisterRefusesReservedAndWideValues) {
  // Fields 5 and 10 are reserved and 17 is past the last one. The value 0 would fit anywhere, so
  // the refusal can only come from the field number.
  for (uint32_t field : {5u, 10u, 17u}) {
    tStatus2 local;
    map->reg800.writeField(field, 0, &local, false);
    EXPECT_EQ(local.getCode(), -50003) << "field " << field;
  }
  // These fields are one bit wide and 2 needs two. Unlike writeBit8 above, which drops the extra
  // bits, writeField refuses the value.
  for (uint32_t field : {1u, 6u, 9u, 16u}) {
    tStatus2 local;
    map->reg800.writeField(field, 2, &local, false);
    EXPECT_EQ(local.getCode(), -50005) << "field " << field;
    // Refusals from register access give the file name in lower case, while those in the last test
    // use mixed case; the tests pin both spellings.
    EXPECT_EQ(fileOf(local), "tstreamcircuitregmap");
  }
  EXPECT_EQ(take(), tLog{});
  map->reg800.writeField(0, 0xFFFF0F0Fu, &status, false);
  EXPECT_EQ(take(), tLog{wr(0x800, 4, 0xFFFF0F0F)}) << "field 0 writes the whole value, whatever its bits";
}

// A direct read on a failed status: all ones of the field, nothing read.
TEST_F(StreamCircuit, DirectReadsOnAFailedStatusAnswerAllOnesOfTheField) {
  // The status fails before any read, and its -50150 must still be there at the end. Answers are
  // sized to the field but not shifted: field 8 of 0x880 covers bits 16-31 and gives 0xFFFF.
  tStatus2 held;
  fail(held);
  EXPECT_EQ(map->reg800.readField(16, &held), 1u);
  EXPECT_EQ(map->reg800.readBit18(&held), 1u);
  EXPECT_EQ(map->reg800.read(&held), 0xFFFFFFFFu);
  EXPECT_EQ(map->reg880.readField(1, &held), 0xFu);
  EXPECT_EQ(map->reg880.readField(8, &held), 0xFFFFu);
  EXPECT_EQ(map->reg880.readField(7, &held), 0xFFFFFFFFu) << "a reserved id has no field to answer from";
  EXPECT_EQ(map->reg810R.readField(0, &held), 0xFFFFFFFFu);
  EXPECT_EQ(held.getCode(), -50150);
  EXPECT_EQ(take(), tLog{});
}

TEST_F(StreamCircuit, TheTwoViewsOf0x810) {
  // The write view cannot be read and answers with a fixed marker value. The refusal goes to a
  // separate status so that the accesses below still run.
  tStatus2 refused;
  EXPECT_EQ(map->reg810W.readField(1, &refused), 0xDEADBEEFu);
  EXPECT_EQ(refused.getCode(), -50009);
  EXPECT_EQ(fileOf(refused), "tstreamcircuitregmap");
  map->reg810W.write(0x10000, &status);  // the ring size at start
  sim.window.setReadValue(0x810, 4, 0x1234);
  EXPECT_EQ(map->reg810R.readField(1, &status), 0x1234u);
  EXPECT_EQ(take(), (tLog{wr(0x810, 4, 0x10000), rd(0x810, 4, 0x1234)}));
  // A direct register has no earlier value to compare with, so writing 0 still goes out.
  map->reg838.write(0, &status);
  EXPECT_EQ(take(), tLog{wr(0x838, 4, 0)});
}

TEST_F(StreamCircuit, TheMinimumRingSizeIsAReadView) {
  // Setting a field here changes the soft copy alone, without a bus access or a dirty mark.
  map->reg814.setField(1, 0x4000, &status);
  EXPECT_EQ(map->reg814.getField(0, &status), 0x4000u);
  EXPECT_EQ(map->dirtyByte(4), 0) << "a read view is never dirty";
  tStatus2 refused;
  // Even with true as its last argument, the flush is refused, because this kind can only be read.
  map->reg814.flush(&refused, true);
  EXPECT_EQ(refused.getCode(), -50012);
  EXPECT_EQ(take(), tLog{});
  // A real read replaces the 0x4000 set above with what the hardware answers.
  sim.window.setReadValue(0x814, 4, 0x2000);
  EXPECT_EQ(map->reg814.read(&status), 0x2000u);
  EXPECT_EQ(map->reg814.softCopy(), 0x2000u);
  EXPECT_EQ(take(), tLog{rd(0x814, 4, 0x2000)});
}

// The input controller's configure: save, set, flush, restore.
TEST_F(StreamCircuit, ConfigureSetsFlushesAndRestores) {
  // The kRW registers start dirty, so they are flushed and the log dropped first; otherwise those
  // writes would mix with the ones under test.
  map->flushAll(&status);
  take();
  sim.window.setReadValue(0x81C, 4, 0xABCD0040);
  // The read also refreshes the soft copy. That is why changing the low half afterwards sends
  // 0xABCD0100, with the upper half as the hardware had it.
  uint32_t saved = map->reg81C.read(&status);
  map->reg81C.writeBits0to15(0x100, &status);
  map->reg820.writeBit31(1, &status);
  map->reg828.writeBits0to1(0, &status);  // 0 already: nothing to write
  // Register 0x838 is direct, so this 0 is written, while the equal 0 for 0x828 just above is
  // skipped.
  map->reg838.write(0, &status);
  // The saved value goes back whole, so both halves of the register return to what was read.
  map->reg81C.write(saved, &status);
  map->reg820.writeBit31(0, &status);
  EXPECT_EQ(take(), (tLog{rd(0x81C, 4, 0xABCD0040), wr(0x81C, 4, 0xABCD0100), wr(0x820, 4, 0x80000000),
                          wr(0x838, 4, 0), wr(0x81C, 4, 0xABCD0040), wr(0x820, 4, 0)}));
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(StreamCircuit, TheLastFlushedViewOf0x904Wins) {
  // The setters fill two separate soft copies without touching the bus, so the order of the
  // flushes decides, not that of the setters. Element 2 lies at 0x904 + 2 * 0x10 = 0x924, and
  // 0x3FF moved up by 12 bits is 0x3FF000.
  map->regArray904B[2].setBits12to21(0x3FF, &status);  // the serving DMA channel's field
  map->regArray904A[2].setBits0to27(0x5, &status);
  map->regArray904B[2].flush(&status, false);
  map->regArray904A[2].flush(&status, false);
  EXPECT_EQ(take(), (tLog{wr(0x924, 4, 0x3FF000), wr(0x924, 4, 0x5)}));
  EXPECT_EQ(sim.window.writtenValue(0x924, 4), 0x5u) << "the register ends with the first view's soft copy";
  // Ids 38 and 34 are element 2 of each view. Clean means that a view's own flush went through,
  // not that the register still holds its value.
  EXPECT_EQ(map->dirtyByte(38), 0);
  EXPECT_EQ(map->dirtyByte(34), 0);
  // The DMA channel index of attachDMAChannel: element 0 of the second view.
  map->regArray904B[0].writeBits12to21(7, &status);
  EXPECT_EQ(take(), tLog{wr(0x904, 4, 7u << 12)});
  map->regArray904B[0].writeBits12to21(7, &status);
  EXPECT_EQ(take(), tLog{}) << "unchanged and clean: nothing to write";
}

TEST_F(StreamCircuit, MapOperationsByIdAndHandle) {
  tStatus2 a, b, c;
  // The last id is 39, so 40 is the first one refused. Three statuses are used so that each call
  // is judged on its own error.
  EXPECT_EQ(map->isDirty(40, &a), 0);
  map->markDirty(40, &b);
  map->clearDirty(0x1FFFFFF, &c);
  for (tStatus2* s : {&a, &b, &c}) {
    EXPECT_EQ(s->getCode(), -50003);
    EXPECT_EQ(fileOf(*s), "tStreamCircuitRegMap");
  }
  // Field 2 of id 39 is turned into the register alone, so clearing through the handle also clears
  // what isDirty(39) reports.
  EXPECT_EQ(map->isDirty(makeFieldHandle(39, 2), &status), 1) << "a field handle names its register";
  map->clearDirty(makeFieldHandle(39, 2), &status);
  EXPECT_EQ(map->isDirty(39, &status), 0);
  tStatus2 d;
  // Field 5 covers bits 28-29, giving the mask 3 << 28, and field 7 sits at bit 31. The register
  // has seven fields, so 8 is refused with all ones.
  EXPECT_EQ(tStreamCircuitRegMap::tReg828::fieldMask(5, &status), 0x30000000u);
  EXPECT_EQ(tStreamCircuitRegMap::tReg828::fieldShift(7, &status), 31u);
  EXPECT_EQ(tStreamCircuitRegMap::tReg828::fieldMask(8, &d), 0xFFFFFFFFu);
  EXPECT_EQ(d.getCode(), -50003);
  EXPECT_EQ(fileOf(d), "tStreamCircuitRegMap");
  EXPECT_EQ(status.getCode(), 0);
}

}  // namespace
