// The Garnet map: 166 ids of its own with four arrays in three register
// groups, over the common block and the DAC sample strobe at base 0, on a
// 32 KB bus view whose offsets are the registers' own.
#include <gtest/gtest.h>

#include "blockTables.h"
#include "boardmaps/boardRegister.h"
#include "harness/faults.h"
#include "regmaps/boardmaps/tGarnet.h"

using namespace nBoardMapTest;

namespace {

// Offsets are bus offsets; the table's arrays are {first id, first offset,
// ..., group, elements, stride}.
const tRegisterTable kGarnetTable = {
    {0, 0x10, 32, kDirectRW, "tReg10", "1: 0-17, 3: 20, 4: 21, 5: 22, 6: 23, 7: 24", "2", 0, false},
    {1, 0x14, 32, kStrobe, "tReg14", "2: 1, 3: 2, 4: 3, 6: 5, 7: 6, 8: 7", "1, 5", 0, false},
    {2, 0x18, 32, kW, "tReg18", "1: 0-5", "", kKept, true},
    {3, 0x1C, 32, kR, "tReg1C", "1: 0-17", "", 0, false},
    {4, 0x20, 32, kW, "tReg20", "1: 0-5", "", kKept, true},
    {5, 0x30, 32, kR, "tRegArray30R", "1: 0-15", "", 0, false, 0, 1, 64, 4},
    {69, 0x30, 32, kStrobe, "tRegArray30W", "1: 0-15", "", 0, false, 0, 1, 64, 4},
    {133, 0x130, 32, kR, "tReg130R", "1: 0-15", "", 0, false},
    {134, 0x130, 32, kStrobe, "tRegArray130W", "1: 0-15", "", 0, false, 0, 3, 16, 4},
    {150, 0x170, 32, kRW, "tRegArray170", "1: 0", "", kKept, true, 0, 2, 16, 4},
};

// The members depend on their order: the map's initialiser uses sim and status, so both come
// before it, and destruction in reverse order ends the map while its bus still exists.
class Garnet : public testing::Test {
 protected:
  // The view of 0x8000 bytes reaches past the last register of the table, 0x1AC, because the
  // sample strobe is written at 0x4000.
  tSimulatedBus sim{0x8000, 0x1C};
  tStatus2 status;
  std::unique_ptr<tGarnet> map = buildMap<tGarnet>(sim.bus, &status);
  // Taking the log also empties it, so a test can compare one step at a time and then expect an
  // empty log for a step that must not reach the bus.
  tLog take() { return sim.take(); }
};

TEST_F(Garnet, FollowsItsRegisterTable) {
  // A map that was not built cleanly would fail row after row below, so the test stops here
  // instead.
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(tGarnet::kRegisterCount, 166u);
  expectMapFollowsTable(*map, kGarnetTable, sim);
}

TEST_F(Garnet, EveryFieldBehavesAsTheTableSays) { expectFieldsFollowTable(*map, kGarnetTable, sim); }

TEST_F(Garnet, ResetFollowsTheTable) { expectResetFollowsTable(*map, kGarnetTable, sim); }

TEST_F(Garnet, AFailedStatusTouchesNothing) {
  // The last argument states what the getters answer on a status that has already failed: the full
  // word, not a value cut to the field.
  expectNothingOnFailedStatus(*map, kGarnetTable, sim, tFailedGetter::word);
}

// The dirty set as the block's documentation states it, apart from its table.
TEST_F(Garnet, OnlyTheChannelRegistersAndTheEnableBitsAreDirtyAfterConstruction) {
  // Ids 2 and 4 are the registers at 0x18 and 0x20; with the sixteen elements from 150 to 165 that
  // makes 18 dirty ids out of 166.
  std::vector<uint32_t> dirty = {2, 4};
  for (uint32_t id = 150; id <= 165; ++id) dirty.push_back(id);
  for (uint32_t id = 0; id < 166; ++id) {
    bool expected = std::find(dirty.begin(), dirty.end(), id) != dirty.end();
    EXPECT_EQ(map->isDirty(id, &status), expected ? 1 : 0) << "id " << id;
  }
  EXPECT_EQ(status.getCode(), 0);
  // Asking whether a register is dirty is bookkeeping in the map and must not show up as a bus
  // access.
  EXPECT_TRUE(take().empty());
}

// An element's offset is the array's base plus 4 per index, and its id is the array's first id
// plus the index. Callers that work by id rely on both staying consecutive.
TEST_F(Garnet, ArrayElementsHaveTheirOwnOffsetsAndIds) {
  for (uint32_t i = 0; i < 64; ++i) {
    EXPECT_EQ(map->regArray30R[i].offset(), 0x30 + 4 * i);
    EXPECT_EQ(map->regArray30R[i].id(), 5 + i);
    // The write view repeats the offsets of the read view but has ids of its own: offset 0x3C is
    // id 8 when read and id 72 when written.
    EXPECT_EQ(map->regArray30W[i].offset(), 0x30 + 4 * i);
    EXPECT_EQ(map->regArray30W[i].id(), 69 + i);
  }
  for (uint32_t i = 0; i < 16; ++i) {
    EXPECT_EQ(map->regArray130W[i].offset(), 0x130 + 4 * i);
    EXPECT_EQ(map->regArray130W[i].id(), 134 + i);
    EXPECT_EQ(map->regArray170[i].offset(), 0x170 + 4 * i);
    EXPECT_EQ(map->regArray170[i].id(), 150 + i);
  }
  // The ends are spelled out as literals so that an error in the loop's formula cannot hide: 0x30
  // + 4 * 63 is 0x12C, right below the single register at 0x130, and 0x170 + 4 * 15 is 0x1AC.
  EXPECT_EQ(map->regArray30R[63].offset(), 0x12Cu);
  EXPECT_EQ(map->reg130R.offset(), 0x130u);
  EXPECT_EQ(map->regArray170[15].offset(), 0x1ACu);
}

// A group's number counts from 1 while group() takes an index from 0, so group(0) carries number
// 1.
TEST_F(Garnet, ThreeGroupsEachWithItsOwnLock) {
  struct tExpected {
    uint32_t number;
    tMapRegister* first0;
    tMapRegister* first1;
  };
  // The first group joins the read and the write array of the same offsets under one lock; a group
  // with a single array leaves its second entry null.
  const tExpected groups[] = {{1, &map->regArray30R[0], &map->regArray30W[0]},
                              {2, &map->regArray170[0], nullptr},
                              {3, &map->regArray130W[0], nullptr}};
  std::vector<iSync*> locks;
  for (uint32_t g = 0; g < 3; ++g) {
    SCOPED_TRACE(testing::Message() << "group " << g + 1);
    tBoardRegisterGroup* group = map->group(g);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->number, groups[g].number);
    EXPECT_EQ(group->first[0], groups[g].first0);
    EXPECT_EQ(group->first[1], groups[g].first1);
    ASSERT_NE(group->sync, nullptr);
    // Comparing with the locks collected so far covers each pair once, which shows that no two
    // groups share a lock.
    for (iSync* other : locks) EXPECT_NE(group->sync, other);
    locks.push_back(group->sync);
  }
  // An index past the last group answers null, so a caller can walk the groups without knowing
  // their number.
  EXPECT_EQ(map->group(3), nullptr);
  // An element from the middle of the second array must lead to the same group as the first array
  // does.
  EXPECT_EQ(map->regArray30W[17].getGroup(), map->group(0));
  EXPECT_EQ(map->regArray170[9].getGroup(), map->group(1));
  EXPECT_EQ(map->regArray130W[2].getGroup(), map->group(2));
  // Registers outside the arrays have no group, even the one at 0x130 that shares its offset with
  // an array element.
  tBoardArrayRegister* singles[] = {&map->reg10, &map->reg14, &map->reg18, &map->reg1C, &map->reg20, &map->reg130R};
  for (tBoardArrayRegister* single : singles) EXPECT_EQ(single->getGroup(), nullptr);
}

TEST_F(Garnet, DestructionClosesTheLocksLastGroupFirst) {
  std::vector<uint32_t> closed;
  // The recorder has to be in place before the map goes away, since the closings happen inside the
  // destructor.
  recordClosing(closed, *map);
  // This is the smart pointer's reset, which destroys the map, and not the map's own reset of its
  // registers.
  map.reset();
  EXPECT_EQ(closed, (std::vector<uint32_t>{3, 2, 1}));
  EXPECT_TRUE(take().empty()) << "destruction touches no hardware";
}

// A lock that cannot be opened stays null and fails the map's
// initialisation; its destruction closes nothing.
TEST(GarnetLocks, AMapWhoseLocksAllFailedIsRefusedAndClosesNothing) {
  using nPlatformHarness::tAllocationFaults;
  // The count of live allocations is taken before the map exists, so the comparison at the end
  // shows whether a half-built map gave everything back.
  int64_t before = tAllocationFaults::live(nPlatformHarness::kPlatformAllocatorTag);
  tSimulatedBus sim(0x8000, 0x1C);
  tStatus2 status;
  {
    // The fault is armed before construction because the groups' locks are allocated in the map's
    // constructor.
    tAllocationFaults::failFrom(1, nPlatformHarness::kPlatformAllocatorTag);
    tGarnet map;
    // Without this check the test could pass although no allocation had been refused.
    EXPECT_TRUE(tAllocationFaults::fired());
    // Disarming before attach and init means the error below comes from the missing locks and not
    // from a fresh allocation failure.
    tAllocationFaults::disarm();
    for (uint32_t g = 0; g < 3; ++g) EXPECT_EQ(map.group(g)->sync, nullptr);
    map.attach(sim.bus, 0, &status);
    map.init(&status);
    EXPECT_EQ(status.getCode(), kErrOutOfMemory);
    EXPECT_FALSE(map.initialized());
    EXPECT_TRUE(sim.take().empty());
  }
  // The inner block has ended, so the map's destructor has already run when the counts are
  // compared.
  EXPECT_EQ(tAllocationFaults::live(nPlatformHarness::kPlatformAllocatorTag), before);
}

TEST_F(Garnet, AnEnableBitIsWrittenWhenDirtyOrForced) {
  // Element 3 sits at 0x170 + 4 * 3 = 0x17C and has id 153. The first write of 0 goes out because
  // of the dirty mark, the second is skipped as clean and unchanged, and the third goes out
  // because it is forced.
  map->regArray170[3].write(0, &status);
  EXPECT_EQ(take(), tLog{wr(0x17C, 4, 0)}) << "dirty from reset, so the unchanged value goes out";
  EXPECT_EQ(map->isDirty(153, &status), 0);
  map->regArray170[3].write(0, &status);
  EXPECT_TRUE(take().empty());
  map->regArray170[3].write(0, &status, true);
  EXPECT_EQ(take(), tLog{wr(0x17C, 4, 0)});
  // Changing bit 0 from 0 to 1 makes the register dirty again, so no force is needed.
  map->regArray170[3].writeField(1, 1, &status, false);
  EXPECT_EQ(take(), tLog{wr(0x17C, 4, 1)});
  // The refusal gets a status of its own, because a failed status would stop the later calls that
  // share it.
  tStatus2 wide;
  map->regArray170[3].setField(1, 2, &wide);
  EXPECT_EQ(wide.getCode(), -50005);
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(Garnet, TheFifoStateWordIsReadStraightFromTheBus) {
  // This register keeps no soft copy, so three reads give three bus accesses. With all bits set,
  // bits 0 to 17 come out as 0x3FFFF.
  sim.window.setReadValue(0x10, 4, 0xFFFFFFFF);
  EXPECT_EQ(map->reg10.readField(1, &status), 0x3FFFFu);
  EXPECT_EQ(map->reg10.readBits0to17(&status), 0x3FFFFu);
  EXPECT_EQ(map->reg10.readBit22(&status), 1u);
  EXPECT_EQ(take(), (tLog{rd(0x10, 4, 0xFFFFFFFF), rd(0x10, 4, 0xFFFFFFFF), rd(0x10, 4, 0xFFFFFFFF)}));
  tStatus2 refused;
  // getField asks for the soft copy, which a direct register does not have; it answers 0xDEADBEEF
  // and reports -50009 without a bus access.
  EXPECT_EQ(map->reg10.getField(1, &refused), 0xDEADBEEFu);
  EXPECT_EQ(refused.getCode(), -50009);
  // The word is built from the field alone, 1 << 24, without reading or merging the all-ones value
  // that the bus would return.
  map->reg10.writeBit24(1, &status);
  EXPECT_EQ(take(), tLog{wr(0x10, 4, 0x1000000)}) << "the FIFO's command word";
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(Garnet, TheFifoCommandsAreStrobes) {
  map->reg14.writeField(8, 1, &status, false);
  EXPECT_EQ(take(), tLog{wr(0x14, 4, 0x80)});
  // Ids 1 and 5 are gaps among the defined fields and 9 lies past the last one; all three are
  // refused alike.
  for (uint32_t undefined : {1u, 5u, 9u}) {
    tStatus2 refused;
    map->reg14.writeField(undefined, 1, &refused, false);
    EXPECT_EQ(refused.getCode(), -50003) << "field " << undefined;
  }
  EXPECT_TRUE(take().empty());
  // Strobes do not accumulate: the second word is 0x2 and not 0xA, so an earlier command is not
  // repeated.
  map->reg14.writeBit3(1, &status);
  map->reg14.writeBit1(1, &status);
  EXPECT_EQ(take(), (tLog{wr(0x14, 4, 0x8), wr(0x14, 4, 0x2)}));
}

TEST_F(Garnet, AChannelWordIsWrittenBackThroughTheWriteView) {
  map->regArray30W[3].writeField(1, 0xFFFF, &status, false);
  EXPECT_EQ(take(), tLog{wr(0x3C, 4, 0xFFFF)});
  tStatus2 wide;
  // The field has 16 bits and 0x10000 needs 17, so the value is refused before anything is
  // written.
  map->regArray30W[3].writeField(1, 0x10000, &wide, false);
  EXPECT_EQ(wide.getCode(), -50005);
  EXPECT_TRUE(take().empty());
  // The field read gives the low half, 0x8001, while the soft copy keeps the whole word that came
  // from the bus.
  sim.window.setReadValue(0x3C, 4, 0xABCD8001);
  EXPECT_EQ(map->regArray30R[3].readField(1, &status), 0x8001u) << "the read view of the same offset";
  EXPECT_EQ(map->regArray30R[3].softCopy(), 0xABCD8001u);
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(Garnet, ByIdDirtyOperationsCountOnlyTheLowBits) {
  tStatus2 beyond;
  map->markDirty(166, &beyond);
  EXPECT_EQ(beyond.getCode(), -50003);
  tStatus2 beyondRead;
  EXPECT_EQ(map->isDirty(166, &beyondRead), 0);
  EXPECT_EQ(beyondRead.getCode(), -50003);
  tStatus2 beyondClear;
  map->clearDirty(166, &beyondClear);
  EXPECT_EQ(beyondClear.getCode(), -50003);
  // Bits from 25 upward are dropped from the id before the range check, so this still means id 5.
  map->markDirty(5 | (1u << 25), &status);
  EXPECT_EQ(map->dirtyByte(5), 1);
  EXPECT_EQ(map->isDirty(5 | (1u << 30), &status), 1);
  map->clearDirty(150, &status);
  EXPECT_EQ(map->dirtyByte(150), 0);
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(Garnet, TheEmbeddedBlocksSitAtBaseZero) {
  EXPECT_EQ(map->vqCommonRegs.base(), 0u);
  EXPECT_EQ(map->directDataRegMap.base(), 0u);
  EXPECT_EQ(map->vqCommonRegs.bus(), &sim.bus);
  EXPECT_EQ(map->vqCommonRegs.dirtyByte(3), 1) << "the common block ran its own reset";
  // Flushing the embedded block leaves Garnet's own dirty registers alone: the log shows one write
  // although 18 of them are waiting.
  map->vqCommonRegs.flushAll(&status);
  EXPECT_EQ(take(), tLog{wr(0x0C, 4, 0)}) << "the common block's only dirty register";
  sim.window.setReadValue(0x04, 4, 0x6A7E);
  EXPECT_EQ(map->vqCommonRegs.readReg4(&status), 0x6A7Eu);
  map->directDataRegMap.reg4000.write(0x8001, &status);
  EXPECT_EQ(take(), (tLog{rd(0x04, 4, 0x6A7E), wr(0x4000, 2, 0x8001)}));
  EXPECT_EQ(map->embeddedCount(), 2u);
  EXPECT_EQ(status.getCode(), 0);
}

// A failed bus write leaves the element dirty and reaches the caller; the
// next flush writes it again.
TEST(GarnetBus, AFailedWriteLeavesTheElementDirty) {
  tRecordingBus failing;
  tStatus2 status;
  std::unique_ptr<tGarnet> map = buildMap<tGarnet>(failing, &status);
  // Failures start after the map is built, so construction itself succeeds.
  failing.failWritesWith = -50152;
  map->regArray170[7].write(1, &status);
  EXPECT_EQ(status.getCode(), -50152);
  EXPECT_EQ(map->dirtyByte(157), 1);
  failing.failWritesWith = 0;
  // Whatever the failed attempt left in the log is dropped, and a new status is used because the
  // old one still holds the failure.
  failing.log.clear();
  tStatus2 again;
  // Element 7 is id 157 at 0x18C. The flush is not forced, so the write happens because the
  // element stayed dirty.
  map->flush(157, &again, false);
  EXPECT_EQ(failing.log, tLog{wr(0x18C, 4, 1)});
  EXPECT_EQ(map->dirtyByte(157), 0);
  EXPECT_EQ(again.getCode(), 0);
}

}  // namespace
