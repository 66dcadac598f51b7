// The Beryl composite: six blocks at fixed bases of one 0x20000-byte window
// and nothing of its own; the temperature-sensor interface with its two
// arrays and their locks.
#include <gtest/gtest.h>

#include "blockTables.h"
#include "regmaps/boardmaps/tBerylBoardMap.h"

using namespace nBoardMapTest;

namespace {

// The map is built from sim and status by its own initialiser, so both must stay declared above
// it. The same order makes the map go first on teardown, while its bus still exists.
class Beryl : public testing::Test {
 protected:
  tSimulatedBus sim{0x20000};
  tStatus2 status;
  std::unique_ptr<tBerylBoardMap> map = buildMap<tBerylBoardMap>(sim.bus, &status);
  tLog take() { return sim.take(); }
  tTempSensorInterfaceRegMap& temp() { return map->tempSensorInterfaceRegMap; }
};

// Captureless lambdas fit a plain function pointer, so the table holds no map. A test passes in
// the map it is working on, which lets tests that build their own composite use the same table.
struct tPlacedBlock {
  const char* name;
  tRegisterMap* (*block)(tBerylBoardMap&);
  uint32_t base;
  const tRegisterTable* table;
};

// In declaration order, which is not the order of the bases.
const tPlacedBlock kBlocks[] = {
    {"common block", [](tBerylBoardMap& m) -> tRegisterMap* { return &m.vqCommonRegMap; }, 0x000, &kCommonTable},
    {"flash control", [](tBerylBoardMap& m) -> tRegisterMap* { return &m.flashControlRegMap; }, 0x010,
     &kFlashControlTable},
    {"pass switches", [](tBerylBoardMap& m) -> tRegisterMap* { return &m.handlePxieClk100PassFets; }, 0x100,
     &kPassFetsTable},
    {"single-chip I/O", [](tBerylBoardMap& m) -> tRegisterMap* { return &m.berylSyeoRegMap; }, 0x1000, &kSyeoTable},
    {"FPGA health", [](tBerylBoardMap& m) -> tRegisterMap* { return &m.fpgaHealthMonitorRegMap; }, 0x200,
     &kFpgaHealthTable},
    {"temperature sensor", [](tBerylBoardMap& m) -> tRegisterMap* { return &m.tempSensorInterfaceRegMap; }, 0x210,
     &kTempSensorTable},
};

TEST_F(Beryl, HasNothingOfItsOwnButItsSixBlocks) {
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(map->registerCount(), 0u);
  ASSERT_EQ(map->embeddedCount(), 6u);
  // The index runs through kBlocks and the composite's embedded blocks in step. A block added to
  // the composite therefore needs an entry at the same position in kBlocks, and the two literal
  // sixes need to follow.
  for (uint32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(kBlocks[i].name);
    tRegisterMap* block = kBlocks[i].block(*map);
    EXPECT_EQ(map->embedded(i), block) << "declaration order";
    EXPECT_EQ(block->bus(), &sim.bus);
    EXPECT_EQ(block->base(), kBlocks[i].base);
    EXPECT_TRUE(block->initialized());
  }
  tStatus2 nothing;
  // The blocks still hold dirty registers from construction at this point. An empty log after this
  // call shows that flushAll on the composite does not descend into its blocks; they have to be
  // flushed one by one.
  map->flushAll(&nothing, true);
  EXPECT_TRUE(take().empty()) << "the composite has no register to flush";
}

// Each block follows its own table at its base of the window.
TEST_F(Beryl, EveryBlockFollowsItsTableAtItsBase) {
  for (const tPlacedBlock& placed : kBlocks) {
    SCOPED_TRACE(placed.name);
    // The base is added to a register's table offset to get the expected bus address: the third
    // temperature word, at offset 8, must show up at 0x210 + 8 = 0x218.
    expectMapFollowsTable(*placed.block(*map), *placed.table, sim, placed.base);
  }
}

TEST_F(Beryl, ConstructionLeavesEveryWritableRegisterDirtyAndTouchesNothing) {
  // The fixture has already attached and initialised the map, so this first look at the log covers
  // all of construction.
  EXPECT_TRUE(take().empty());
  for (const tPlacedBlock& placed : kBlocks) {
    tRegisterMap& block = *placed.block(*map);
    for (uint32_t id = 0; id < block.registerCount(); ++id) {
      SCOPED_TRACE(testing::Message() << placed.name << " id " << id);
      tMapRegister* reg = block.registerById(id);
      if (reg->isWritable()) {
        EXPECT_EQ(block.dirtyByte(id), 1);
      } else {
        EXPECT_EQ(block.dirtyByte(id), 0);
        EXPECT_EQ(reg->softValue(), 0u);
      }
    }
  }
}

// The four blocks of the common set each have one dirty register after
// construction, and flushing them writes those four and nothing else.
TEST_F(Beryl, FlushingTheCommonBlocksWritesTheirFourDirtyRegisters) {
  // The dirty register of the common block sits at offset 0x0C and so appears at 0x00C. The other
  // three are at offset 0 and appear at their block's base. The soft copies are 0, yet they are
  // written, because the dirty byte decides and not the value.
  map->vqCommonRegMap.flushAll(&status);
  map->flashControlRegMap.flushAll(&status);
  map->handlePxieClk100PassFets.flushAll(&status);
  map->fpgaHealthMonitorRegMap.flushAll(&status);
  EXPECT_EQ(take(), (tLog{wr(0x00C, 4, 0), wr(0x010, 4, 0), wr(0x100, 4, 0), wr(0x200, 4, 0)}));
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(Beryl, BlockRegistersAreReachedAtTheirBasePlusOffset) {
  // Register 0x24 of the block at 0x1000 is expected at 0x1024. Element 1 of both temperature
  // arrays is expected at 0x210 + 4 = 0x214. The two views share that word but not a soft copy:
  // after 0x2A5 is read, the unforced flush still writes the 0 left by reset.
  map->berylSyeoRegMap.reg24.write(5, &status);
  sim.window.setReadValue(0x214, 4, 0x2A5);
  temp().regArray00R[1].refresh(&status);
  temp().regArray00W[1].flush(&status, false);
  EXPECT_EQ(take(), (tLog{wr(0x1024, 4, 5), rd(0x214, 4, 0x2A5), wr(0x214, 4, 0)}));
  EXPECT_EQ(temp().regArray00R[1].softCopy(), 0x2A5u);
  EXPECT_EQ(status.getCode(), 0);
}

// The composite must fit the bus it is given.
TEST(BerylWindow, ACompositeOnASmallerBusIsRefused) {
  // A window of 0x1000 bytes ends exactly where the single-chip I/O block begins, so that block
  // cannot fit although the other five could. The whole composite is refused and the block is left
  // without a bus.
  tSimulatedBus sim(0x1000);
  tStatus2 status;
  std::unique_ptr<tBerylBoardMap> map = buildMap<tBerylBoardMap>(sim.bus, &status);
  EXPECT_EQ(status.getCode(), -50005);
  EXPECT_FALSE(map->initialized());
  EXPECT_EQ(map->berylSyeoRegMap.bus(), nullptr);
}

// Built on a failed status, the composite gives its blocks nothing: no bus,
// base 0, no back pointers; it can only be deleted.
TEST(BerylWindow, ACompositeBuiltOnAFailedStatusIsLeftBare) {
  tSimulatedBus sim(0x20000);
  tStatus2 held;
  fail(held);
  std::unique_ptr<tBerylBoardMap> map = buildMap<tBerylBoardMap>(sim.bus, &held);
  for (const tPlacedBlock& placed : kBlocks) {
    SCOPED_TRACE(placed.name);
    // The registers are members of their block, so registerById still finds them in a bare map.
    // What is absent is the link back from the register to its map.
    tRegisterMap& block = *placed.block(*map);
    EXPECT_EQ(block.bus(), nullptr);
    EXPECT_EQ(block.base(), 0u);
    EXPECT_FALSE(block.initialized());
    EXPECT_EQ(block.registerById(0)->map(), nullptr);
  }
  EXPECT_EQ(held.getCode(), -50150);
  // Destroying the composite here, before the log is checked, shows that deleting a bare map also
  // stays off the bus.
  map.reset();
  EXPECT_TRUE(sim.take().empty());
}

// ---------------------------------------------------------------------------
// The temperature-sensor interface

TEST_F(Beryl, EveryBlockResetsAsItsTableSays) {
  for (const tPlacedBlock& placed : kBlocks) {
    SCOPED_TRACE(placed.name);
    expectResetFollowsTable(*placed.block(*map), *placed.table, sim);
  }
}

TEST_F(Beryl, TemperatureFieldsBehaveAsTheTableSays) {
  expectFieldsFollowTable(temp(), kTempSensorTable, sim, 0x210);
}

TEST_F(Beryl, TemperatureOperationsOnAFailedStatusTouchNothing) {
  expectNothingOnFailedStatus(temp(), kTempSensorTable, sim, tFailedGetter::word);
}

TEST_F(Beryl, AWriteElementIsWrittenOnceFromReset) {
  // The write array takes ids 0 to 2, so element 2 is id 2 at 0x210 + 2 * 4 = 0x218. Reset left it
  // dirty, which is why an unforced flush writes it; the second one finds it clean and skips it.
  temp().regArray00W[2].flush(&status, false);
  EXPECT_EQ(take(), tLog{wr(0x218, 4, 0)});
  EXPECT_EQ(temp().isDirty(2, &status), 0);
  temp().regArray00W[2].flush(&status, false);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(Beryl, TheReadingIsBitsZeroToNineOfTheFirstWord) {
  // The value has a bit set above the field: 0x12345 & 0x3FF is 0x345. The log still shows the
  // whole word, since the mask is applied after the read.
  sim.window.setReadValue(0x210, 4, 0x12345);
  EXPECT_EQ(temp().regArray00R[0].readField(1, &status), 0x345u);
  EXPECT_EQ(take(), tLog{rd(0x210, 4, 0x12345)});
  tStatus2 held;
  fail(held);
  // All ones cannot be mistaken for a reading, because a ten-bit field ends at 0x3FF.
  EXPECT_EQ(temp().regArray00R[0].readField(1, &held), 0xFFFFFFFFu);
  EXPECT_TRUE(take().empty()) << "nothing is read on a failed status";
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(Beryl, TemperatureViewsRefuseWhatTheyCannotDo) {
  // The element is first given a known value and a clean dirty byte. The refused setField below
  // can then be seen to change neither: field 2 is a single bit, so the value 2 is too large for
  // it.
  temp().regArray00W[1].setField(1, 1, &status);
  map->tempSensorInterfaceRegMap.clearDirty(1, &status);
  tStatus2 wide;
  temp().regArray00W[1].setField(2, 2, &wide);
  EXPECT_EQ(wide.getCode(), -50005);
  EXPECT_EQ(temp().regArray00W[1].softCopy(), 1u);
  EXPECT_EQ(temp().dirtyByte(1), 0);
  // A status keeps its first error, so each refusal needs a status of its own. The force flag does
  // not make a read view writable, and 6 is the first id past the two arrays of three.
  tStatus2 notWritable, notReadable, beyond;
  temp().regArray00R[0].flush(&notWritable, true);
  temp().regArray00W[0].refresh(&notReadable);
  temp().markDirty(6, &beyond);
  EXPECT_EQ(notWritable.getCode(), -50012);
  EXPECT_EQ(notReadable.getCode(), -50009);
  EXPECT_EQ(beyond.getCode(), -50003);
  EXPECT_TRUE(take().empty());
}

TEST_F(Beryl, TheTwoTemperatureArraysAreTwoGroups) {
  // Groups are looked up by an index from 0 but numbered from 1, so group(0) carries number 1.
  tRegisterGroup* write = temp().group(0);
  tRegisterGroup* read = temp().group(1);
  ASSERT_NE(write, nullptr);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(temp().group(2), nullptr);
  EXPECT_EQ(write->number, 1u);
  EXPECT_EQ(read->number, 2u);
  EXPECT_EQ(write->firstElement(), &temp().regArray00W[0]);
  EXPECT_EQ(read->firstElement(), &temp().regArray00R[0]);
  EXPECT_EQ(write->first[1], nullptr) << "each group holds one array";
  ASSERT_NE(write->sync, nullptr);
  ASSERT_NE(read->sync, nullptr);
  EXPECT_NE(write->sync, read->sync);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(temp().regArray00W[i].getGroup(), write);
    EXPECT_EQ(temp().regArray00R[i].getGroup(), read);
  }
}

// Only the temperature-sensor block has locks; the composite's destruction
// closes those two, group 2's first, and no other.
TEST_F(Beryl, DestructionClosesTheTwoLocksGroupTwoFirst) {
  std::vector<uint32_t> closed;
  // All six blocks are hooked up before the map is destroyed, so a lock closed by a block other
  // than the temperature sensor would show as an extra entry.
  for (const tPlacedBlock& placed : kBlocks) recordClosing(closed, *placed.block(*map));
  map.reset();
  EXPECT_EQ(closed, (std::vector<uint32_t>{2, 1}));
  EXPECT_TRUE(take().empty());
}

}  // namespace
