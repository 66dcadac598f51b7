// The five small blocks that the family maps embed: the common block, the
// DAC sample strobe, flash control, the CLK100 pass switches and the FPGA
// health monitor, each on its own at a base offset of its window.
#include <gtest/gtest.h>

#include <functional>

#include "blockTables.h"
#include "boardmaps/tVqCommonRegs.h"
#include "regmaps/boardmaps/tDirectDataRegMap.h"
#include "regmaps/boardmaps/tFlashControlRegMap.h"
#include "regmaps/boardmaps/tFpgaHealthMonitorRegMap.h"
#include "regmaps/boardmaps/tHandlePxieClk100PassFets.h"

using namespace nBoardMapTest;

namespace {

// Where each block is placed in the tests: not at 0, so that a register
// that forgot its base shows.
constexpr uint32_t kBase = 0x40;

// The blocks have different types, so the table stores a function that builds one and returns it
// as the common base. One loop can then run the same check over all of them.
struct tBlock {
  const char* name;
  const tRegisterTable* table;
  std::function<std::unique_ptr<tRegisterMap>(iRegisterBus&, tStatus2*)> build;
};

// Hides the concrete map type behind a uniform signature. The caller owns the result and gets a
// map even when the status has failed, since buildMap returns it in either case; the status has to
// be checked separately.
template <class tMap>
std::function<std::unique_ptr<tRegisterMap>(iRegisterBus&, tStatus2*)> builder() {
  return [](iRegisterBus& bus, tStatus2* status) -> std::unique_ptr<tRegisterMap> {
    return buildMap<tMap>(bus, status, kBase);
  };
}

const tBlock kBlocks[] = {
    {"common block", &kCommonTable, builder<tVqCommonRegMap>()},
    {"direct data", &kDirectDataTable, builder<tDirectDataRegMap>()},
    {"flash control", &kFlashControlTable, builder<tFlashControlRegMap>()},
    {"pass switches", &kPassFetsTable, builder<tHandlePxieClk100PassFets>()},
    {"FPGA health", &kFpgaHealthTable, builder<tFpgaHealthMonitorRegMap>()},
};

// Large enough for the farthest register of the five blocks: the 16-bit strobe at 0x40 + 0x4000 =
// 0x4040 ends at 0x4042.
constexpr size_t kWindow = 0x4100;

TEST(CommonBlocks, FollowTheirRegisterTables) {
  for (const tBlock& block : kBlocks) {
    SCOPED_TRACE(block.name);
    // A new bus for each block keeps logged accesses and preset read values from carrying over to
    // the next one.
    tSimulatedBus sim(kWindow);
    tStatus2 status;
    std::unique_ptr<tRegisterMap> map = block.build(sim.bus, &status);
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_EQ(map->base(), kBase);
    expectMapFollowsTable(*map, *block.table, sim, kBase);
  }
}

TEST(CommonBlocks, EveryFieldBehavesAsTheTableSays) {
  for (const tBlock& block : kBlocks) {
    SCOPED_TRACE(block.name);
    tSimulatedBus sim(kWindow);
    tStatus2 status;
    std::unique_ptr<tRegisterMap> map = block.build(sim.bus, &status);
    ASSERT_EQ(status.getCode(), 0);
    // Passing kBase makes the expected addresses absolute: the common block's register at 0x0C
    // must be accessed at 0x4C.
    expectFieldsFollowTable(*map, *block.table, sim, kBase);
  }
}

TEST(CommonBlocks, ResetFollowsTheirTables) {
  for (const tBlock& block : kBlocks) {
    SCOPED_TRACE(block.name);
    tSimulatedBus sim(kWindow);
    tStatus2 status;
    std::unique_ptr<tRegisterMap> map = block.build(sim.bus, &status);
    expectResetFollowsTable(*map, *block.table, sim);
  }
}

TEST(CommonBlocks, AFailedStatusTouchesNothing) {
  for (const tBlock& block : kBlocks) {
    SCOPED_TRACE(block.name);
    tSimulatedBus sim(kWindow);
    tStatus2 held;
    fail(held);
    // This map is built only to show that a failed status keeps it uninitialised. The calls on a
    // failed status are then tried on a second, properly built map, where they would have a bus to
    // reach.
    std::unique_ptr<tRegisterMap> idle = block.build(sim.bus, &held);
    EXPECT_FALSE(idle->initialized()) << "a block built on a failed status is not initialised";
    tStatus2 status;
    std::unique_ptr<tRegisterMap> map = block.build(sim.bus, &status);
    ASSERT_EQ(status.getCode(), 0);
    expectNothingOnFailedStatus(*map, *block.table, sim, tFailedGetter::word);
  }
}

// The block must lie inside its bus's window.
TEST(CommonBlocks, ABlockThatDoesNotFitItsBusIsRefused) {
  // The block's registers span 0x10 bytes, up to the end of the word at 0x0C. Placed at 0x39 it
  // would end at 0x49, one byte past the window of 0x48; at 0x38 it ends exactly at the limit and
  // is accepted.
  tSimulatedBus sim(0x48);
  tStatus2 status;
  std::unique_ptr<tVqCommonRegMap> map = buildMap<tVqCommonRegMap>(sim.bus, &status, 0x39);
  EXPECT_EQ(status.getCode(), -50005);
  EXPECT_FALSE(map->initialized());
  EXPECT_EQ(map->bus(), nullptr);
  // The first status still holds its error, and a map built on it would be left without a bus, so
  // the second attempt needs a new one.
  tStatus2 fits;
  map = buildMap<tVqCommonRegMap>(sim.bus, &fits, 0x38);
  EXPECT_EQ(fits.getCode(), 0);
  EXPECT_TRUE(sim.take().empty());
}

// The map is declared last because its initialiser uses the bus and the status; it is also
// destroyed before them.
class CommonBlock : public testing::Test {
 protected:
  tSimulatedBus sim{kWindow};
  tStatus2 status;
  std::unique_ptr<tVqCommonRegs> map = buildMap<tVqCommonRegs>(sim.bus, &status, kBase);
};

TEST_F(CommonBlock, TheHighHalfOfTheFirstWordIsFieldTwo) {
  // The two halves differ, so a swapped or unshifted field would show: 0xABCD1234 gives 0xABCD for
  // field 2 and 0x1234 for field 1. One refresh serves both, since getField answers from the soft
  // copy.
  sim.window.setReadValue(kBase + 0x00, 4, 0xABCD1234);
  map->reg00.refresh(&status);
  EXPECT_EQ(map->reg00.getField(2, &status), 0xABCDu) << "bits 16..31 of the last read";
  EXPECT_EQ(map->reg00.getField(1, &status), 0x1234u);
  tStatus2 wide;
  // 0x10000 needs 17 bits and the field has 16. The whole word is compared afterwards to show that
  // the refused value touched neither half.
  map->reg00.setField(2, 0x10000, &wide);
  EXPECT_EQ(wide.getCode(), -50005);
  EXPECT_EQ(map->reg00.softCopy(), 0xABCD1234u);
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(CommonBlock, TheDriversReadTheTwoWords) {
  sim.window.setReadValue(kBase + 0x04, 4, 0x11112222);
  sim.window.setReadValue(kBase + 0x08, 4, 0x33334444);
  EXPECT_EQ(map->readReg4(&status), 0x11112222u);
  EXPECT_EQ(map->readReg8(&status), 0x33334444u);
  // Each call makes exactly one bus read at its own address, and the two different values would
  // reveal a mix-up.
  EXPECT_EQ(sim.take(), (tLog{rd(kBase + 0x04, 4, 0x11112222), rd(kBase + 0x08, 4, 0x33334444)}));
  tStatus2 held;
  fail(held);
  EXPECT_EQ(map->readReg4(&held), 0xFFFFFFFFu);
  EXPECT_EQ(map->reg04.softCopy(), 0xFFFFFFFFu) << "a read on a failed status leaves all ones";
  EXPECT_TRUE(sim.take().empty());
}

// A register whose write the bus refuses stays dirty, and the caller hears
// of it, even without a status.
TEST_F(CommonBlock, AFailedWriteOfTheScratchRegisterLeavesItDirty) {
  tRecordingBus failing;
  // From here on, a write on this bus reports -50152.
  failing.failWritesWith = -50152;
  std::unique_ptr<tVqCommonRegMap> block = buildMap<tVqCommonRegMap>(failing, &status, kBase);
  block->reg0C.write(0x5A5A, &status);
  EXPECT_EQ(status.getCode(), -50152);
  EXPECT_EQ(block->dirtyByte(3), 1);
  // Without a status the error cannot be reported, but the dirty byte still shows it. The new
  // value has replaced 0x5A5A in the soft copy although the bus refused it, so the later flush
  // writes 0x1234.
  block->reg0C.write(0x1234, nullptr);
  EXPECT_EQ(block->dirtyByte(3), 1);
  failing.failWritesWith = 0;
  failing.log.clear();
  // The fixture's status still carries the refused write, and a flush on a failed status does
  // nothing, so the retry needs a new one.
  tStatus2 again;
  block->flushAll(&again);
  EXPECT_EQ(failing.log, tLog{wr(kBase + 0x0C, 4, 0x1234)}) << "the next flush writes it again";
  EXPECT_EQ(block->dirtyByte(3), 0);
}

TEST_F(CommonBlock, ASecondResetKeepsTheScratchValue) {
  // The write goes out at once and its log entry is dropped, so what follows concerns only the
  // reset.
  map->reg0C.write(0x600D, &status);
  sim.take();
  map->reset(&status);
  EXPECT_EQ(map->reg0C.softCopy(), 0x600Du);
  // Reset marks the register dirty even though the hardware already has this value, so the next
  // flush writes 0x600D again.
  EXPECT_EQ(map->dirtyByte(3), 1);
  EXPECT_TRUE(sim.take().empty()) << "reset touches no hardware";
}

TEST(FpgaHealth, ACommandBitGoesOutOnce) {
  tSimulatedBus sim(kWindow);
  tStatus2 status;
  std::unique_ptr<tFpgaHealthMonitorRegMap> map = buildMap<tFpgaHealthMonitorRegMap>(sim.bus, &status, kBase);
  // Construction leaves the register dirty. Flushing it first and dropping the log means the next
  // entry comes from the command bit alone.
  map->flushAll(&status);
  sim.take();
  // Field 4 is bit 24, so the value 1 goes out as 0x01000000.
  map->reg00.writeField(4, 1, &status, false);
  EXPECT_EQ(sim.take(), tLog{wr(kBase, 4, 0x01000000)});
  EXPECT_EQ(map->reg00.getField(0, &status), 0u) << "bit 24 left the soft copy after the write";
  EXPECT_EQ(map->dirtyByte(0), 0);
  tStatus2 wide;
  // The command field is one bit wide, so 2 does not fit. It is refused before the bus is touched,
  // even though the same field would go out again for a valid 1.
  map->reg00.writeField(4, 2, &wide, false);
  EXPECT_EQ(wide.getCode(), -50005);
  EXPECT_TRUE(sim.take().empty());
  // Both command bits drop, whatever else the word holds.
  map->reg00.write(0xFFFFFFFF, &status);
  // Bits 24 and 25 together are 0x03000000; taking them from all ones leaves 0xFCFFFFFF.
  EXPECT_EQ(map->reg00.softCopy(), 0xFCFFFFFFu);
  EXPECT_EQ(status.getCode(), 0);
}

TEST(PassSwitches, TheTwoViewsAreUnrelated) {
  tSimulatedBus sim(kWindow);
  tStatus2 status;
  std::unique_ptr<tHandlePxieClk100PassFets> map = buildMap<tHandlePxieClk100PassFets>(sim.bus, &status, kBase);
  // set changes the soft copy and leaves the hardware alone. The value 3 turns on both one-bit
  // fields and differs from the 1 that the simulated hardware shows below, so the views cannot be
  // confused.
  map->reg00W.set(3, &status);
  EXPECT_EQ(map->reg00W.readField(0, &status), 3u);
  EXPECT_TRUE(sim.take().empty()) << "the write view answers from its soft copy";
  sim.window.setReadValue(kBase, 4, 1);
  EXPECT_EQ(map->reg00R.readField(1, &status), 1u);
  EXPECT_EQ(sim.take(), tLog{rd(kBase, 4, 1)});
  EXPECT_EQ(map->reg00W.softCopy(), 3u) << "reading never updates the write view";
  // The write view is still dirty from construction and from set, so an unforced flush sends its 3
  // to the same address the read view uses.
  map->reg00W.flush(&status, false);
  EXPECT_EQ(map->reg00R.softCopy(), 1u) << "writing never updates the read view";
  tStatus2 refused;
  map->reg00W.refresh(&refused);
  EXPECT_EQ(refused.getCode(), -50009);
  EXPECT_EQ(status.getCode(), 0);
}

TEST(DirectData, TheSampleGoesOutAsOneSixteenBitWrite) {
  tSimulatedBus sim(kWindow);
  tStatus2 status;
  std::unique_ptr<tDirectDataRegMap> map = buildMap<tDirectDataRegMap>(sim.bus, &status, kBase);
  // Field 1 and field 0 both cover the 16 bits, and write takes the whole register. All three ways
  // must end in the same kind of access: two bytes at 0x40 + 0x4000.
  map->reg4000.writeField(1, 0xFFFF, &status, false);
  map->reg4000.writeField(0, 0x8001, &status, false);
  map->reg4000.write(0x1234, &status);
  EXPECT_EQ(sim.take(), (tLog{wr(kBase + 0x4000, 2, 0xFFFF), wr(kBase + 0x4000, 2, 0x8001),
                              wr(kBase + 0x4000, 2, 0x1234)}));
  // The two refusals have different causes and codes: 0x10000 is one more than 16 bits can hold,
  // while field 2 does not exist. Separate statuses keep the first from hiding the second.
  tStatus2 wide, unknown;
  map->reg4000.writeField(1, 0x10000, &wide, false);
  map->reg4000.writeField(2, 1, &unknown, false);
  EXPECT_EQ(wide.getCode(), -50005);
  EXPECT_EQ(unknown.getCode(), -50003);
  EXPECT_TRUE(sim.take().empty());
  EXPECT_EQ(map->dirtyByte(0), 0) << "a strobe never uses its dirty byte";
  EXPECT_EQ(status.getCode(), 0);
}

}  // namespace
