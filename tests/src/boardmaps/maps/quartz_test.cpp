// The Quartz board map: fifty byte registers behind the configuration port,
// reached through the port's register window as bus holder. With no bus, or
// on a simulated board, reads give 0xCC and writes go nowhere; with a bus, a
// failed write reaches the caller and the register stays dirty.
#include <gtest/gtest.h>

#include "blockTables.h"
#include "regmaps/boardmaps/tQuartz.h"

using namespace nBoardMapTest;

namespace {

// Offsets in the port's register window; every register is 8 bits.
const tRegisterTable kQuartzTable = {
    {0, 0x0D, 8, kStrobe, "tReg0D", "1: 0-4", "", 0, false},
    {1, 0x0E, 8, kDirectRW, "tReg0E", "1: 0-1, 2: 2", "", 0, false},
    {2, 0x0F, 8, kStrobe, "tReg0F", "1: 0", "", 0, false},
    {3, 0x10, 8, kW, "tReg10", "1: 0-5", "", kKept, true},
    {4, 0x11, 8, kRW, "tReg11", "1: 0-7", "", 0, true},
    {5, 0x12, 8, kW, "tReg12", "1: 0-7", "", 0, true},
    {6, 0x13, 8, kW, "tReg13", "1: 0-7", "", 0, true},
    {7, 0x1B, 8, kDirectRW, "tReg1B", "1: 0, 2: 1", "", 0, false},
    {8, 0x3A, 8, kW, "tReg3A", "1: 0-7", "", 0, true},
    {9, 0x3B, 8, kW, "tReg3B", "1: 0-7", "", 0, true},
    {10, 0x3C, 8, kW, "tReg3C", "1: 0-7", "", 0, true},
    {11, 0x3D, 8, kW, "tReg3D", "1: 0-7", "", 0, true},
    {12, 0x3E, 8, kRW, "tReg3E", "1: 0, 2: 1, 3: 2", "", 0, true, 0x05},
    {13, 0x40, 8, kW, "tReg40", "1: 0-7", "", 0, true},
    {14, 0x41, 8, kW, "tReg41", "1: 0-7", "", 0, true},
    {15, 0x42, 8, kW, "tReg42", "1: 0-7", "", 0, true},
    {16, 0x43, 8, kW, "tReg43", "1: 0-7", "", 0, true},
    {17, 0x44, 8, kW, "tReg44", "1: 0-7", "", 0, true},
    {18, 0x14, 8, kDirectRW, "tReg14", "1: 0, 2: 1, 3: 2, 4: 3, 5: 4, 7: 7", "6", 0, false},
    {19, 0x1F, 8, kRW, "tReg1F", "1: 0", "", 0, true},
    {20, 0x20, 8, kStrobe, "tReg20", "1: 0-7", "", 0, false},
    {21, 0x21, 8, kStrobe, "tReg21", "1: 0-7", "", 0, false},
    {22, 0x22, 8, kStrobe, "tReg22", "1: 0-7", "", 0, false},
    {23, 0x23, 8, kStrobe, "tReg23", "1: 0-7", "", 0, false},
    {24, 0x15, 8, kDirectRW, "tReg15", "1: 0, 2: 1, 3: 2, 4: 3, 5: 4, 6: 5", "", 0, false},
    {25, 0x16, 8, kRW, "tReg16", "1: 0-4, 2: 5-6", "", 0, true},
    {26, 0x1C, 8, kDirectRW, "tReg1C", "1: 0, 2: 1, 3: 2, 4: 3, 5: 4, 6: 5, 7: 6, 8: 7", "", 0, false},
    {27, 0x1E, 8, kRW, "tReg1E", "1: 0, 2: 1, 3: 2", "", 0, true},
    {28, 0x3F, 8, kDirectRW, "tReg3F", "1: 0, 2: 1, 3: 2, 4: 3", "", 0, false},
    {29, 0x46, 8, kDirectRW, "tReg46", "1: 0, 2: 1, 3: 2, 4: 3, 5: 4", "", 0, false},
    {30, 0x45, 8, kRW, "tReg45", "1: 0, 2: 1, 3: 2, 4: 3, 6: 5-6", "5", 0, true},
    {31, 0x1A, 8, kStrobe, "tReg1AW", "2: 2, 3: 3, 4: 4, 6: 6, 7: 7", "1, 5", 0, false},
    {32, 0x1A, 8, kDirectR, "tReg1AR", "1: 0, 2: 1, 4: 4, 5: 5, 6: 6, 7: 7", "3", 0, false},
    {33, 0x00, 8, kR, "tReg00", "1: 0-7", "", 0, false},
    {34, 0x01, 8, kR, "tReg01", "1: 0-7", "", 0, false},
    {35, 0x02, 8, kR, "tReg02", "1: 0-7", "", 0, false},
    {36, 0x03, 8, kR, "tReg03", "1: 0-7", "", 0, false},
    {37, 0x04, 8, kR, "tReg04", "1: 0-7", "", 0, false},
    {38, 0x05, 8, kR, "tReg05", "1: 0-7", "", 0, false},
    {39, 0x06, 8, kR, "tReg06", "1: 0-7", "", 0, false},
    {40, 0x07, 8, kR, "tReg07", "1: 0-7", "", 0, false},
    {41, 0x08, 8, kR, "tReg08", "1: 0-7", "", 0, false},
    {42, 0x09, 8, kR, "tReg09", "1: 0-7", "", 0, false},
    {43, 0x0A, 8, kR, "tReg0A", "1: 0-7", "", 0, false},
    {44, 0x0B, 8, kR, "tReg0B", "1: 0-7", "", 0, false},
    {45, 0x0C, 8, kRW, "tReg0C", "1: 0-7", "", kKept, true},
    {46, 0x17, 8, kDirectRW, "tReg17", "1: 0, 2: 1", "", 0, false},
    {47, 0x18, 8, kR, "tReg18", "1: 0-7", "", 0, false},
    {48, 0x19, 8, kR, "tReg19", "1: 0-7", "", 0, false},
    {49, 0x1D, 8, kW, "tReg1D", "1: 0", "", 0, true},
};

// Port and status are declared before the map because its initialiser uses them; they are also
// destroyed after it.
class Quartz : public testing::Test {
 protected:
  tSimulatedPort port;
  tStatus2 status;
  std::unique_ptr<tQuartz> map = buildMap<tQuartz>(port.window, &status);
  tLog take() { return port.take(); }
  // Many registers are dirty from reset. Writing them out and dropping the log gives a test a
  // clean start, so dirty marks and accesses seen afterwards come from its own steps.
  void flushFromReset() {
    map->flushAll(&status);
    take();
  }
};

TEST_F(Quartz, FollowsItsRegisterTable) {
  ASSERT_EQ(status.getCode(), 0);
  // The map holds on to the window and not to the bus inside it, which is what lets the window's
  // bus be set or changed later.
  EXPECT_EQ(map->busHolder(), &port.window);
  expectMapFollowsTable(*map, kQuartzTable, port.sim);
}

TEST_F(Quartz, EveryFieldBehavesAsTheTableSays) { expectFieldsFollowTable(*map, kQuartzTable, port.sim); }

TEST_F(Quartz, ResetFollowsTheTable) { expectResetFollowsTable(*map, kQuartzTable, port.sim); }

TEST_F(Quartz, AFailedStatusTouchesNothing) {
  expectNothingOnFailedStatus(*map, kQuartzTable, port.sim, tFailedGetter::word);
}

TEST_F(Quartz, TheCommandBitsOf3ELeaveTheSoftCopyAfterTheWrite) {
  // Field id 0 stands for the whole register. The bus gets 0x07, then bits 0 and 2 are cleared
  // from the soft copy and 0x02 stays.
  map->reg3E.writeField(0, 0x07, &status, false);
  EXPECT_EQ(take(), tLog{wr(0x3E, 1, 0x07)});
  EXPECT_EQ(map->reg3E.softCopy(), 0x02);
  EXPECT_EQ(map->reg3E.getField(0, &status), 0x02u);
  // Even a forced flush sends 0x02, so a command that was given once is not given again.
  map->reg3E.flush(&status, true);
  EXPECT_EQ(take(), tLog{wr(0x3E, 1, 0x02)});
  EXPECT_EQ(status.getCode(), 0);
}

// An undefined id answers the all-ones of a byte; on a failed status the
// getters answer the word and record nothing.
TEST_F(Quartz, AnUndefinedFieldIdAnswersFF) {
  tStatus2 a, b;
  // getField works on the soft copy and readField of this direct register on the bus, yet both
  // refuse an undefined id in the same way.
  EXPECT_EQ(map->reg45.getField(5, &a), 0xFFu);
  EXPECT_EQ(map->reg14.readField(6, &b), 0xFFu);
  EXPECT_EQ(a.getCode(), -50003);
  EXPECT_EQ(b.getCode(), -50003);
  EXPECT_TRUE(take().empty()) << "the id is checked before any bus access";
  // The status is made to fail beforehand. The answer widens from 0xFF to the full word, and the
  // recorded origin stays the earlier one, which shows that the bad field id did not replace the
  // first error.
  tStatus2 held;
  fail(held);
  EXPECT_EQ(map->reg45.getField(5, &held), 0xFFFFFFFFu);
  EXPECT_EQ(map->reg14.readField(6, &held), 0xFFFFFFFFu);
  EXPECT_EQ(fileOf(held), "earlier");
  tStatus2 refused;
  EXPECT_EQ(map->reg1AR.readField(3, &refused), 0xFFu);
  EXPECT_EQ(refused.getCode(), -50003);
  EXPECT_TRUE(take().empty());
}

TEST_F(Quartz, StrobesWriteTheirFieldWithTheOtherBitsZero) {
  map->reg0E.writeField(2, 1, &status, false);
  // 31 fills bits 0 to 4 exactly and goes out as 0x1F; 32 needs a sixth bit and is refused with
  // -50005.
  map->reg0D.writeField(1, 31, &status, false);
  EXPECT_EQ(take(), (tLog{wr(0x0E, 1, 0x04), wr(0x0D, 1, 0x1F)}));
  tStatus2 wide;
  map->reg0D.writeField(1, 32, &wide, false);
  EXPECT_EQ(wide.getCode(), -50005);
  tStatus2 notWritable, notReadable;
  // A strobe has no soft copy to send, so a flush is refused as not writable, and a read is
  // refused with a different code as not readable.
  map->reg0D.flush(&notWritable, false);
  EXPECT_EQ(map->reg0D.readField(0, &notReadable), 0xDEADBEEFu);
  EXPECT_EQ(notWritable.getCode(), -50012);
  EXPECT_EQ(notReadable.getCode(), -50009);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(status.getCode(), 0);
}

// The checked operation refuses a value too wide for its field; the inline
// setter drops what does not fit.
TEST_F(Quartz, TheInlineSetterDropsTheBitsBeyondItsField) {
  // The register at 0x16 is dirty from reset, so without this step the clean checks below would
  // mean nothing.
  flushFromReset();
  tStatus2 wide;
  map->reg16.setField(1, 0x20, &wide);
  EXPECT_EQ(wide.getCode(), -50005);
  EXPECT_EQ(map->dirtyByte(25), 0);
  // 0x3F is masked to the five bits of the field and becomes 0x1F without an error. Adding 3 in
  // bits 5 and 6 gives 0x60 | 0x1F = 0x7F, sent as a single write.
  map->reg16.setBits0to4(0x3F, &status);
  EXPECT_EQ(map->reg16.softCopy(), 0x1F);
  map->reg16.setBits5to6(3, &status);
  map->reg16.flush(&status, false);
  EXPECT_EQ(take(), tLog{wr(0x16, 1, 0x7F)});
  // Setting the value that is already there does not mark the register dirty, so the unforced
  // flush has nothing to do.
  map->reg16.setBits0to4(0x1F, &status);
  map->reg16.flush(&status, false);
  EXPECT_TRUE(take().empty()) << "an unchanged set leaves the register clean";
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(Quartz, AReadOnlySoftCopyIsReplacedByTheNextRead) {
  // Setting a field of a read-only register changes the soft copy but does not mark it dirty,
  // since there is no write that could clean it again.
  map->reg00.setField(0, 0x5A, &status);
  EXPECT_EQ(map->reg00.softCopy(), 0x5A);
  EXPECT_EQ(map->dirtyByte(33), 0);
  port.sim.window.setReadValue(0x00, 1, 0x3C);
  // readField fetches the byte from the bus and stores it, so the 0x5A set by hand is gone.
  EXPECT_EQ(map->reg00.readField(0, &status), 0x3Cu);
  EXPECT_EQ(map->reg00.softCopy(), 0x3C);
  tStatus2 refused;
  map->reg18.writeField(0, 1, &refused, false);
  EXPECT_EQ(refused.getCode(), -50012);
  EXPECT_EQ(take(), tLog{rd(0x00, 1, 0x3C)});
}

TEST_F(Quartz, ASecondResetKeepsTheScratchAndTriggerBytes) {
  map->reg0C.set(0xA5, &status);
  map->reg10.setBits0to5(0x2A, &status);
  map->reg11.set(0x55, &status);
  // All three values are written out first, so the registers are clean and the writes after the
  // reset can come from the reset alone.
  flushFromReset();
  map->reset(nullptr);
  EXPECT_EQ(map->reg0C.softCopy(), 0xA5);
  EXPECT_EQ(map->reg10.softCopy(), 0x2A);
  EXPECT_EQ(map->reg11.softCopy(), 0x00);
  EXPECT_TRUE(take().empty()) << "reset touches no hardware";
  // None of these flushes is forced: they write because reset marked the registers dirty. The two
  // kept bytes go out unchanged, while 0x11 goes out as 0 instead of 0x55.
  map->reg0C.flush(&status, false);
  map->reg10.flush(&status, false);
  map->reg11.flush(&status, false);
  EXPECT_EQ(take(), (tLog{wr(0x0C, 1, 0xA5), wr(0x10, 1, 0x2A), wr(0x11, 1, 0x00)}));
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(Quartz, MarkDirtyCountsTheLowTwentyFiveBits) {
  flushFromReset();
  map->markDirty(49, &status);
  EXPECT_EQ(map->dirtyByte(49), 1);
  // The mark is cleared in between so that the second markDirty has something to show; bit 25 is
  // dropped from its id and 49 remains.
  map->clearDirty(49, &status);
  map->markDirty(49 | (1u << 25), &status);
  EXPECT_EQ(map->dirtyByte(49), 1);
  tStatus2 beyond;
  // Ids run from 0 to 49, so 50 is the first one refused.
  map->markDirty(50, &beyond);
  EXPECT_EQ(beyond.getCode(), -50003);
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(Quartz, TheInterruptRegisterIsOneNameForTwoViews) {
  // The map's read methods use the read view and its write method the write view, so a caller
  // needs no view name. Both reads reach the bus, because this register keeps no copy.
  port.sim.window.setReadValue(0x1A, 1, 0x01);
  EXPECT_EQ(map->readReg1ABit0(&status), 1u);
  EXPECT_EQ(map->readReg1A(&status), 0x01);
  map->writeReg1A(0x04, &status);
  EXPECT_EQ(take(), (tLog{rd(0x1A, 1, 0x01), rd(0x1A, 1, 0x01), wr(0x1A, 1, 0x04)}));
  EXPECT_EQ(status.getCode(), 0);
}

// ---------------------------------------------------------------------------
// Without hardware behind the window

struct tNoHardware {
  const char* what;
  bool hasBus;
  bool simulated;
};

// The fourth combination, a bus without the simulated mark, is the ordinary board and is covered
// by the tests above.
const tNoHardware kNoHardwareCases[] = {
    {"a window without a bus", false, false},
    {"a simulated board", true, true},
    {"a simulated board without a bus", false, true},
};

TEST(QuartzWithoutHardware, ReadsGiveCCAndWritesGoNowhere) {
  for (const tNoHardware& c : kNoHardwareCases) {
    SCOPED_TRACE(c.what);
    // A new port per case keeps access counts and register state from carrying over to the next
    // one.
    tSimulatedPort port;
    // The presets differ from 0xCC where it matters: 0x02 would make bit 1 of 0x17 read 1, so a 0
    // proves that the hardware was not asked.
    port.sim.window.setReadValue(0x17, 1, 0x02);
    port.sim.window.setReadValue(0x0C, 1, 0x5A);
    port.window.bus = c.hasBus ? &port.sim.bus : nullptr;
    port.window.simulated = c.simulated;
    tStatus2 status;
    std::unique_ptr<tQuartz> map = buildMap<tQuartz>(port.window, &status);

    EXPECT_EQ(map->reg17.readBit1(&status), 0u) << "bit 1 of 0xCC, whatever the hardware holds";
    // 0xCC is binary 11001100: bits 2, 3, 6 and 7 read 1 and the others 0.
    EXPECT_EQ(map->reg1C.readBit2(&status), 1u);
    EXPECT_EQ(map->reg1C.readBit3(&status), 1u);
    EXPECT_EQ(map->reg1C.readBit6(&status), 1u);
    EXPECT_EQ(map->reg1C.readBit7(&status), 1u);
    EXPECT_EQ(map->reg1C.readBit0(&status), 0u);
    EXPECT_EQ(map->reg1AR.read(&status), 0xCC);
    EXPECT_EQ(map->reg1AR.readField(6, &status), 1u) << "the field of 0xCC";

    // The self-test's pattern reads back as 0xCC.
    map->reg0C.set(0xA5, &status);
    map->reg0C.flush(&status, false);
    EXPECT_EQ(map->dirtyByte(45), 0) << "nothing written, and nothing left to write";
    // The refresh overwrites the 0xA5 that was just set, so a pattern comparison fails on a board
    // without hardware.
    map->reg0C.refresh(&status);
    EXPECT_EQ(map->reg0C.softCopy(), 0xCC);

    // 0x07 loses the command bits 0x05 just as after a real write, and the register counts as
    // clean.
    map->reg3E.write(0x07, &status);
    EXPECT_EQ(map->reg3E.softCopy(), 0x02) << "the command bits still leave the soft copy";
    EXPECT_EQ(map->dirtyByte(12), 0);
    map->reg14.write(0x80, &status);
    map->reg1AW.write(0x04, &status);
    map->flushAll(&status);
    EXPECT_EQ(map->reg1F.readField(1, &status), 0u) << "bit 0 of 0xCC";
    // A register that cannot be read from the bus does not take on 0xCC; its soft copy is still 0
    // from reset.
    EXPECT_EQ(map->reg12.readField(1, &status), 0u) << "a write-only register answers from its soft copy";

    tStatus2 held;
    fail(held);
    // A failed status is considered before the missing hardware: the byte is 0xFF and not 0xCC,
    // and bit 0 reads 1 where 0xCC would give 0.
    EXPECT_EQ(map->reg1AR.read(&held), 0xFF);
    EXPECT_EQ(map->reg1C.readBit0(&held), 1u);

    EXPECT_EQ(status.getCode(), 0) << "no hardware is not an error";
    EXPECT_EQ(port.sim.window.accessCount(), 0u) << "nothing reaches the window";
  }
}

// A write made while the window has no bus is dropped, not kept for later
// (the register is clean afterwards); once the window has its bus the map
// reaches the hardware with nothing more to do.
TEST(QuartzWithoutHardware, WritesBeforeTheWindowHasABusAreDropped) {
  tSimulatedPort port;
  port.window.bus = nullptr;
  tStatus2 status;
  std::unique_ptr<tQuartz> map = buildMap<tQuartz>(port.window, &status);
  map->reg11.write(0x33, &status);
  EXPECT_EQ(map->dirtyByte(4), 0);
  // The bus is set in the window and the map is not told, because it looks at its window when it
  // makes an access.
  port.window.bus = &port.sim.bus;
  map->flushAll(&status);
  // flushAll writes the registers still dirty from reset. Offset 0x11 was dirty too, but the
  // dropped write cleaned it, so it must be absent from the log.
  for (const tAccess& access : port.take()) EXPECT_NE(access.offset, 0x11u) << "the dropped write stays dropped";
  map->reg11.write(0x44, &status);
  // The simulated window answers a read with its preset value, so the value just written is preset
  // for the read back.
  port.sim.window.setReadValue(0x11, 1, 0x44);
  EXPECT_EQ(map->reg11.read(&status), 0x44);
  EXPECT_EQ(port.take(), (tLog{wr(0x11, 1, 0x44), rd(0x11, 1, 0x44)}));
  EXPECT_EQ(status.getCode(), 0);
}

// ---------------------------------------------------------------------------
// A bus that fails

TEST(QuartzBusFailures, AFailedWriteIsReportedAndLeavesTheRegisterDirty) {
  tRecordingBus failing;
  tPortWindow window;
  window.bus = &failing;
  tStatus2 status;
  std::unique_ptr<tQuartz> map = buildMap<tQuartz>(window, &status);
  // The bus starts failing after the map is built, so the errors below belong to the individual
  // writes.
  failing.failWritesWith = -50152;

  tStatus2 flushed;
  // set touches the soft copy alone and succeeds; the flush is the step that meets the failing
  // bus.
  map->reg0C.set(0xA5, &flushed);
  map->reg0C.flush(&flushed, false);
  EXPECT_EQ(flushed.getCode(), -50152) << "the bus failure reaches the caller";
  EXPECT_EQ(map->dirtyByte(45), 1);

  map->reg3E.write(0x05, nullptr);  // no status: the failure still keeps it dirty
  EXPECT_EQ(map->dirtyByte(12), 1);
  EXPECT_EQ(map->reg3E.softCopy(), 0x05) << "the command bits wait for a write that works";

  tStatus2 strobed;
  // A direct register has no dirty mark to keep, so the error code is all that remains of a failed
  // write.
  map->reg14.write(0x80, &strobed);
  EXPECT_EQ(strobed.getCode(), -50152);

  failing.failWritesWith = 0;
  failing.log.clear();
  // The flushes need a status without an earlier failure, or they would do nothing.
  tStatus2 again;
  map->reg0C.flush(&again, false);
  map->reg3E.flush(&again, false);
  // The write to 0x14 is missing from the log: a failed direct write is not remembered, and
  // repeating it is up to the caller.
  EXPECT_EQ(failing.log, (tLog{wr(0x0C, 1, 0xA5), wr(0x3E, 1, 0x05)})) << "the next flush writes them again";
  EXPECT_EQ(again.getCode(), 0);
  EXPECT_EQ(map->dirtyByte(45), 0);
  EXPECT_EQ(map->reg3E.softCopy(), 0x00) << "and they leave the soft copy once written";
}

// A window whose bus is too small for a register refuses that register's
// accesses rather than passing them off as a board without hardware.
TEST(QuartzBusFailures, ARegisterBeyondTheWindowsBusIsRefused) {
  // A bus of 0x20 bytes covers offsets 0x00 to 0x1F, so 0x11 lies inside while 0x3E and 0x46 lie
  // beyond it.
  tSimulatedBus small(0x20);
  tPortWindow window;
  window.bus = &small.bus;
  tStatus2 status;
  std::unique_ptr<tQuartz> map = buildMap<tQuartz>(window, &status);
  tStatus2 written;
  map->reg3E.write(0x02, &written);
  EXPECT_EQ(written.getCode(), -50005);
  // The refused write keeps its register dirty, unlike a write without hardware, which leaves it
  // clean.
  EXPECT_EQ(map->dirtyByte(12), 1);
  tStatus2 read;
  EXPECT_EQ(map->reg46.read(&read), 0xFF) << "a refused read is not the no-hardware value";
  EXPECT_EQ(read.getCode(), -50005);
  // The refusal comes before the bus, so neither the write nor the read has left an entry.
  EXPECT_EQ(small.take(), tLog{});
  map->reg11.write(0x12, &status);
  EXPECT_EQ(small.take(), tLog{wr(0x11, 1, 0x12)}) << "what lies inside is written";
  EXPECT_EQ(status.getCode(), 0);
}

}  // namespace
