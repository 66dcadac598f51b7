// The Beryl single-chip I/O block at its place in the composite (base
// 0x1000): twenty registers, five offsets with a write and a read view, and
// the command pulses that leave the soft copies after every write.
#include <gtest/gtest.h>

#include "blockTables.h"
#include "regmaps/boardmaps/tBerylBoardMap.h"

using namespace nBoardMapTest;

namespace {

// Checks the soft copies, dirty bytes and bus traffic of one register block, both against a table
// and against cases worked by hand. The fixture builds the composite map on a simulated bus; a
// test then edits, flushes or refreshes a register and calls take() to compare the accesses logged
// since the previous take(). A new map has registers still dirty from reset, so several tests
// flush and drop that log before they count writes. The last test builds the block alone on a
// recording bus whose writes can be made to fail.
constexpr uint32_t kBase = 0x1000;

// The member order matters: the composite is built from sim and status, and map is a reference
// into the composite, so each must be declared after what it uses.
class Syeo : public testing::Test {
 protected:
  tSimulatedBus sim{0x20000};
  tStatus2 status;
  std::unique_ptr<tBerylBoardMap> composite = buildMap<tBerylBoardMap>(sim.bus, &status);
  tBerylSyeoRegMap& map = composite->berylSyeoRegMap;
  tLog take() { return sim.take(); }
};

TEST_F(Syeo, FollowsItsRegisterTable) {
  ASSERT_EQ(status.getCode(), 0);
  expectMapFollowsTable(map, kSyeoTable, sim, kBase);
}

TEST_F(Syeo, EveryFieldBehavesAsTheTableSays) { expectFieldsFollowTable(map, kSyeoTable, sim, kBase); }

TEST_F(Syeo, ResetFollowsTheTable) { expectResetFollowsTable(map, kSyeoTable, sim); }

TEST_F(Syeo, AFailedStatusTouchesNothing) { expectNothingOnFailedStatus(map, kSyeoTable, sim, tFailedGetter::word); }

// What a flush writes and what it leaves in the soft copy: the value as it
// was, then the soft copy without the register's command bits.
struct tFlushCase {
  const char* what;
  uint32_t id;
  uint32_t offset;
  uint32_t value;
  // The value without the command bits, so value & ~left gives the command bits that were set in
  // it.
  uint32_t left;
};

// The all-ones rows show a register's whole command mask. For id 6, ~0xDEFFAEEE is 0x21005111; of
// 0x331 that mask takes 0x111, which leaves 0x220.
const tFlushCase kFlushCases[] = {
    {"timing controls with mode and commands", 6, 0x10, 0x331, 0x220},
    {"timing controls, every bit", 6, 0x10, 0xFFFFFFFF, 0xDEFFAEEE},
    {"FIFO commands, every bit: the bits between the fields stay", 8, 0x14, 0xFFFFFFFF, 0xFFFF8888},
    {"FIFO commands, the fields only", 8, 0x14, 0x7777, 0},
    {"scan-list start", 3, 0x08, 0xFFFFFFFF, 0xFFFFFFFE},
    {"FIFO clear", 10, 0x18, 0x3, 0x2},
    {"front-end pulses", 11, 0x20, 0xFF, 0xF0},
    {"front-end setting, no pulses", 13, 0x24, 0xF, 0xF},
    {"arm value, no pulses", 18, 0x70, 0xFFFFFFFF, 0xFFFFFFFF},
};

TEST_F(Syeo, AFlushClearsOnlyTheCommandBits) {
  for (const tFlushCase& c : kFlushCases) {
    SCOPED_TRACE(c.what);
    tMapRegister& reg = *map.registerById(c.id);
    // Field 0 covers the whole word here, so the write must carry every bit of the value, command
    // bits included, before the soft copy loses them.
    reg.setField(0, c.value, &status);
    reg.flush(&status, false);
    EXPECT_EQ(take(), tLog{wr(kBase + c.offset, 4, c.value)});
    EXPECT_EQ(reg.softValue(), c.left);
    EXPECT_EQ(map.dirtyByte(c.id), 0);
    EXPECT_EQ(status.getCode(), 0);
    // Writes out what reset left dirty in the other registers and drops that log, so the next case
    // starts with an empty one.
    map.flushAll(&status);
    take();
  }
}

// Reset leaves the register dirty with value 0, so the first flush writes a 0 that no caller set.
// The second finds it clean and sends nothing.
TEST_F(Syeo, ARegisterDirtyFromResetIsWrittenOnce) {
  map.reg44.flush(&status, false);
  EXPECT_EQ(take(), tLog{wr(0x1044, 4, 0)});
  map.reg44.flush(&status, false);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(Syeo, AReadViewIsEditedInItsSoftCopyOnly) {
  map.flushAll(&status);
  take();
  map.reg0CR.setField(3, 1, &status);
  // Field 3 is bit 8 of this view. The edit does not set the dirty byte, which is why the later
  // flushAll() has nothing to send.
  EXPECT_EQ(map.reg0CR.softCopy(), 0x100u);
  EXPECT_EQ(map.dirtyByte(5), 0);
  EXPECT_EQ(map.reg0C.softCopy(), 0u) << "the write view of 0x0C is another object";
  EXPECT_EQ(map.dirtyByte(4), 0);
  map.flushAll(&status);
  EXPECT_TRUE(take().empty()) << "nothing is written to 0x0C";
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(Syeo, TheGapsInTheFieldIdsNameNoField) {
  struct tGap {
    uint32_t id;
    uint32_t field;
  };
  const tGap gaps[] = {{2, 2}, {2, 3}, {6, 2}, {6, 5}, {6, 8}, {6, 13}, {6, 16}, {7, 3},
                       {7, 6}, {7, 13}, {8, 4}, {9, 3}, {12, 2}, {16, 6}};
  for (const tGap& gap : gaps) {
    SCOPED_TRACE(testing::Message() << "id " << gap.id << " field " << gap.field);
    // Each gap gets a status of its own, since a failed status would keep the next call from doing
    // its work.
    tStatus2 refused;
    EXPECT_EQ(map.registerById(gap.id)->getField(gap.field, &refused), 0xFFFFFFFFu);
    EXPECT_EQ(refused.getCode(), -50003);
  }
  // The same bit under different ids in the two views of 0x10.
  map.reg10.setField(10, 1, &status);
  EXPECT_EQ(map.reg10.softCopy(), 1u << 13);
  map.statusRegB.setField(9, 1, &status);
  EXPECT_EQ(map.statusRegB.softCopy(), 1u << 13);
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(Syeo, AWholeWordValueIsWrittenOnceWhenItChanges) {
  // Gets the write owed from reset out of the way, so the next log holds just the one caused by
  // the new value.
  map.reg74.flush(&status, false);
  take();
  map.reg74.writeField(1, 0xFFFFFFFF, &status, false);
  EXPECT_EQ(map.reg74.softCopy(), 0xFFFFFFFFu);
  EXPECT_EQ(take(), tLog{wr(0x1074, 4, 0xFFFFFFFF)});
  map.reg74.writeField(1, 0xFFFFFFFF, &status, false);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(Syeo, OnlyTheReadWriteRegisterReadsTheBus) {
  map.reg04.set(2, &status);
  EXPECT_EQ(map.reg04.readField(1, &status), 2u);
  EXPECT_TRUE(take().empty()) << "a write-only register answers from its soft copy";
  sim.window.setReadValue(0x1024, 4, 0x9);
  EXPECT_EQ(map.reg24.readField(1, &status), 0x9u);
  EXPECT_EQ(take(), tLog{rd(0x1024, 4, 0x9)});
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(Syeo, TheTwoViewsOfTheTimingWordAreUnrelated) {
  sim.window.setReadValue(0x1010, 4, 0x10000001);
  map.statusRegB.refresh(&status);
  // 0x2200 is bits 9 and 13, neither of them a command bit of this register, so the soft copy
  // still holds the full value after the write.
  map.reg10.write(0x2200, &status);
  EXPECT_EQ(map.statusRegB.softCopy(), 0x10000001u) << "writing the write view leaves the read view";
  map.statusRegB.refresh(&status);
  EXPECT_EQ(map.reg10.softCopy(), 0x2200u) << "refreshing the read view leaves the write view";
  EXPECT_EQ(take(), (tLog{rd(0x1010, 4, 0x10000001), wr(0x1010, 4, 0x2200), rd(0x1010, 4, 0x10000001)}));
  EXPECT_EQ(map.statusRegB.readBit0(&status), 1u);
  EXPECT_EQ(status.getCode(), 0);
}

// The scan-list programming pulses bits 3 and 1 of 0x20 together: one
// write, and nothing left behind.
TEST_F(Syeo, FrontEndPulsesGoOutTogether) {
  map.flushAll(&status);
  take();
  // Setting bit 3 just edits the soft copy; writing bit 1 then flushes the word, so 0x8 and 0x2
  // leave as 0xA.
  map.reg20.setBit3(1, &status);
  map.reg20.writeBit1(1, &status);
  EXPECT_EQ(take(), tLog{wr(0x1020, 4, 0xA)});
  EXPECT_EQ(map.reg20.softCopy(), 0u);
  // The flush cleared both pulses, so giving bit 1 again is a change once more, and bit 3 is not
  // repeated.
  map.reg20.writeBit1(1, &status);
  EXPECT_EQ(take(), tLog{wr(0x1020, 4, 0x2)}) << "a command goes out each time it is given";
  EXPECT_EQ(status.getCode(), 0);
}

TEST(SyeoBus, AFailedWriteLeavesTheRegisterDirtyWithItsPulses) {
  tRecordingBus failing;
  tStatus2 status;
  std::unique_ptr<tBerylSyeoRegMap> map = buildMap<tBerylSyeoRegMap>(failing, &status, kBase);
  failing.failWritesWith = -50152;
  map->reg10.write(0x331, &status);
  EXPECT_EQ(status.getCode(), -50152);
  EXPECT_EQ(map->dirtyByte(6), 1);
  EXPECT_EQ(map->reg10.softCopy(), 0x331u) << "the command bits wait for a write that works";
  failing.failWritesWith = 0;
  failing.log.clear();
  // The first status still holds the failure, so the retry needs a new one. The dirty byte alone
  // makes the flush send 0x331 again, and the pulses are cleared after that write succeeds.
  tStatus2 again;
  map->reg10.flush(&again, false);
  EXPECT_EQ(failing.log, tLog{wr(kBase + 0x10, 4, 0x331)});
  EXPECT_EQ(map->dirtyByte(6), 0);
  EXPECT_EQ(map->reg10.softCopy(), 0x220u);
}

}  // namespace
