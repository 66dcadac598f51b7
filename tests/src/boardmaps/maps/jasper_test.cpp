// The Jasper board map: forty-five byte registers behind the configuration
// port, in the same register window as the Quartz map and under the same
// bus-holder rule.
#include <gtest/gtest.h>

#include "blockTables.h"
#include "regmaps/boardmaps/tJasper.h"
#include "regmaps/boardmaps/tQuartz.h"

using namespace nBoardMapTest;

namespace {

// A row gives id, offset, width, kind, name, the fields as id and bits, the refused field ids, the
// reset value or kKept, and whether reset leaves the register dirty. The last entry of 0x3E, 0x05,
// names the bits that leave the soft copy once written. Ids run from 0 to 44 without gaps but do
// not follow the offsets, and 0x1A has two rows because its write and read views differ.
const tRegisterTable kJasperTable = {
    {0, 0x0D, 8, kStrobe, "tReg0D", "1: 0-4", "", 0, false},
    {1, 0x0E, 8, kDirectRW, "tReg0E", "1: 0-1, 2: 2", "", 0, false},
    {2, 0x0F, 8, kStrobe, "tReg0F", "1: 0", "", 0, false},
    {3, 0x10, 8, kW, "tReg10", "1: 0-2, 2: 3-5", "", kKept, true},
    {4, 0x11, 8, kRW, "tReg11", "1: 0-7", "", 0, true},
    {5, 0x15, 8, kRW, "tReg15", "1: 0-1, 2: 2-3, 3: 4-7", "", kKept, true},
    {6, 0x16, 8, kRW, "tReg16", "1: 0-3, 2: 4-7", "", kKept, true},
    {7, 0x1B, 8, kDirectRW, "tReg1B", "1: 0, 2: 1", "", 0, false},
    {8, 0x36, 8, kRW, "tReg36", "1: 0, 2: 1, 3: 2, 4: 3", "", 0, true},
    {9, 0x3A, 8, kW, "tReg3A", "1: 0-7", "", 0, true},
    {10, 0x3B, 8, kW, "tReg3B", "1: 0-7", "", 0, true},
    {11, 0x3C, 8, kW, "tReg3C", "1: 0-7", "", 0, true},
    {12, 0x3D, 8, kW, "tReg3D", "1: 0-7", "", 0, true},
    {13, 0x3E, 8, kRW, "tReg3E", "1: 0, 2: 1, 3: 2", "", 0, true, 0x05},
    {14, 0x14, 8, kDirectRW, "tReg14", "1: 0, 2: 1, 3: 2, 4: 3, 5: 4, 7: 7", "6", 0, false},
    {15, 0x1F, 8, kRW, "tReg1F", "1: 0", "", 0, true},
    {16, 0x20, 8, kStrobe, "tReg20", "1: 0-7", "", 0, false},
    {17, 0x21, 8, kStrobe, "tReg21", "1: 0-7", "", 0, false},
    {18, 0x22, 8, kStrobe, "tReg22", "1: 0-7", "", 0, false},
    {19, 0x23, 8, kStrobe, "tReg23", "1: 0-7", "", 0, false},
    {20, 0x1C, 8, kDirectRW, "tReg1C", "2: 4, 3: 5, 4: 6, 5: 7", "1", 0, false},
    {21, 0x1E, 8, kRW, "tReg1E", "1: 0, 2: 1, 3: 2", "", 0, true},
    {22, 0x2F, 8, kDirectRW, "tReg2F", "1: 0, 2: 1, 3: 2, 4: 3, 5: 4", "", 0, false},
    {23, 0x3F, 8, kDirectRW, "tReg3F", "1: 0, 2: 1, 3: 2, 4: 3", "", 0, false},
    {24, 0x1A, 8, kStrobe, "tReg1AW", "2: 2, 3: 3, 4: 4, 6: 6, 7: 7", "1, 5", 0, false},
    {25, 0x1A, 8, kDirectR, "tReg1AR", "1: 0, 2: 1, 4: 4, 5: 5, 6: 6, 7: 7", "3", 0, false},
    {26, 0x12, 8, kW, "tReg12", "1: 0-7", "", 0, true},
    {27, 0x13, 8, kW, "tReg13", "1: 0-7", "", 0, true},
    {28, 0x00, 8, kR, "tReg00", "1: 0-7", "", 0, false},
    {29, 0x01, 8, kR, "tReg01", "1: 0-7", "", 0, false},
    {30, 0x02, 8, kR, "tReg02", "1: 0-7", "", 0, false},
    {31, 0x03, 8, kR, "tReg03", "1: 0-7", "", 0, false},
    {32, 0x04, 8, kR, "tReg04", "1: 0-7", "", 0, false},
    {33, 0x05, 8, kR, "tReg05", "1: 0-7", "", 0, false},
    {34, 0x06, 8, kR, "tReg06", "1: 0-7", "", 0, false},
    {35, 0x07, 8, kR, "tReg07", "1: 0-7", "", 0, false},
    {36, 0x08, 8, kR, "tReg08", "1: 0-7", "", 0, false},
    {37, 0x09, 8, kR, "tReg09", "1: 0-7", "", 0, false},
    {38, 0x0A, 8, kR, "tReg0A", "1: 0-7", "", 0, false},
    {39, 0x0B, 8, kR, "tReg0B", "1: 0-7", "", 0, false},
    {40, 0x0C, 8, kRW, "tReg0C", "1: 0-7", "", kKept, true},
    {41, 0x17, 8, kDirectRW, "tReg17", "1: 0, 2: 1", "", 0, false},
    {42, 0x18, 8, kR, "tReg18", "1: 0-3", "", 0, false},
    {43, 0x19, 8, kR, "tReg19", "1: 0-7", "", 0, false},
    {44, 0x1D, 8, kW, "tReg1D", "1: 0", "", 0, true},
};

// The map is built on the port's window, while the tests preset values and read the log on the
// simulated bus behind it. Port and status come before the map because its initialiser uses them,
// and they outlive it.
class Jasper : public testing::Test {
 protected:
  tSimulatedPort port;
  tStatus2 status;
  std::unique_ptr<tJasper> map = buildMap<tJasper>(port.window, &status);
  tLog take() { return port.take(); }
};

TEST_F(Jasper, FollowsItsRegisterTable) {
  ASSERT_EQ(status.getCode(), 0);
  // The table is checked against the bus behind the window, so an access that lost its way in the
  // window would show up here.
  expectMapFollowsTable(*map, kJasperTable, port.sim);
}

TEST_F(Jasper, EveryFieldBehavesAsTheTableSays) { expectFieldsFollowTable(*map, kJasperTable, port.sim); }

TEST_F(Jasper, ResetFollowsTheTable) { expectResetFollowsTable(*map, kJasperTable, port.sim); }

TEST_F(Jasper, AFailedStatusTouchesNothing) {
  // On a failed status the getters answer the full word even though these registers are one byte
  // wide.
  expectNothingOnFailedStatus(*map, kJasperTable, port.sim, tFailedGetter::word);
}

TEST_F(Jasper, TheCommandBitsOf3ELeaveTheSoftCopy) {
  // set changes the soft copy alone, and the forced flush then sends all three bits. Afterwards
  // 0x07 without the command bits 0x05 leaves 0x02, so a later flush does not repeat the commands.
  map->reg3E.set(0x07, &status);
  map->reg3E.flush(&status, true);
  EXPECT_EQ(take(), tLog{wr(0x3E, 1, 0x07)});
  EXPECT_EQ(map->reg3E.softCopy(), 0x02);
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(Jasper, TheFieldIdsOfTheTwoViewsOf1AAreTheirOwn) {
  // Field 2 means bit 2 in the write view, hence 0x04 on the bus, but bit 1 in the read view,
  // hence a preset of 0x02. A field id must not be carried from one view to the other.
  map->reg1AW.writeField(2, 1, &status, false);
  port.sim.window.setReadValue(0x1A, 1, 0x02);
  EXPECT_EQ(map->reg1AR.readField(2, &status), 1u) << "field 2 of the read view is bit 1";
  EXPECT_EQ(take(), (tLog{wr(0x1A, 1, 0x04), rd(0x1A, 1, 0x02)}));
  struct tRefused {
    const char* what;
    tMapRegister* reg;
    uint32_t field;
  };
  // These ids are gaps in their registers' field lists; the call goes through the common base
  // class, so the refusal holds whatever the register's kind.
  const tRefused refused[] = {{"0x1AW field 1", &map->reg1AW, 1}, {"0x14 field 6", &map->reg14, 6},
                              {"0x1C field 1", &map->reg1C, 1}};
  for (const tRefused& r : refused) {
    SCOPED_TRACE(r.what);
    tStatus2 s;
    r.reg->writeField(r.field, 1, &s, false);
    EXPECT_EQ(s.getCode(), -50003);
  }
  // Four statuses are needed because the first failure would otherwise suppress the calls after
  // it.
  tStatus2 unknown, notReadable, notWritable, readOnly;
  // An unknown field of a readable register answers the all-ones byte, while a register that
  // cannot be read at all answers 0xDEADBEEF. The error codes differ as well, -50003 against
  // -50009.
  EXPECT_EQ(map->reg1AR.readField(3, &unknown), 0xFFu);
  EXPECT_EQ(map->reg1AW.readField(2, &notReadable), 0xDEADBEEFu);
  map->reg1AR.writeField(1, 1, &notWritable, false);
  // The register at 0x18 keeps a soft copy, unlike the read view of 0x1A, yet writing it is
  // refused with the same code.
  map->reg18.writeField(1, 1, &readOnly, false);
  EXPECT_EQ(unknown.getCode(), -50003);
  EXPECT_EQ(notReadable.getCode(), -50009);
  EXPECT_EQ(notWritable.getCode(), -50012);
  EXPECT_EQ(readOnly.getCode(), -50012);
  EXPECT_TRUE(take().empty());
}

// The analog trigger writes the source then the channel, both forced.
TEST_F(Jasper, TheTriggerSelectIsWrittenFieldByField) {
  // Source 5 in bits 3 to 5 gives 0x28. The channel is then merged with the soft copy, giving 0x28
  // | 0x03 = 0x2B, so the second write does not lose the source.
  map->reg10.writeBits3to5(5, &status, true);
  map->reg10.writeBits0to2(3, &status, true);
  EXPECT_EQ(take(), (tLog{wr(0x10, 1, 0x28), wr(0x10, 1, 0x2B)}));
  map->reset(nullptr);
  EXPECT_EQ(map->reg10.getField(2, &status), 5u) << "reset keeps the select";
  // The value survives the reset but is marked dirty, so the next flush sends it to the hardware
  // again.
  EXPECT_EQ(map->dirtyByte(3), 1);
  // The register at 0x11 is the contrast: its 0x55 is replaced by 0 at reset, and it too ends up
  // dirty.
  map->reg11.write(0x55, &status);
  map->reset(nullptr);
  EXPECT_EQ(map->reg11.softCopy(), 0);
  EXPECT_EQ(map->dirtyByte(4), 1);
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(Jasper, TheTemperatureIsTwelveBitsInTwoBytes) {
  port.sim.window.setReadValue(0x17, 1, 0x02);
  port.sim.window.setReadValue(0x18, 1, 0xF7);
  port.sim.window.setReadValue(0x19, 1, 0x9A);
  // The register at 0x17 is direct: the 1 goes straight out, and the read that follows answers the
  // preset 0x02 instead of the value just written.
  map->reg17.write(1, &status);
  EXPECT_EQ(map->reg17.readBit1(&status), 1u);
  // refresh fetches the byte into the soft copy, and the two checks after it use that copy, which
  // is why the log holds one read per register.
  map->reg18.refresh(&status);
  map->reg19.refresh(&status);
  // The field covers bits 0 to 3, so the upper half of 0xF7 is cut off and 7 remains; with the
  // eight bits of 0x19 that makes the twelve.
  EXPECT_EQ(map->reg18.getField(1, &status), 0x7u);
  EXPECT_EQ(map->reg19.softCopy(), 0x9A);
  EXPECT_EQ(take(), (tLog{wr(0x17, 1, 1), rd(0x17, 1, 0x02), rd(0x18, 1, 0xF7), rd(0x19, 1, 0x9A)}));
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(Jasper, MarkDirtyCountsTheLowTwentyFiveBits) {
  // Id 44 is dirty from reset, so everything is flushed first; otherwise the check below would
  // pass even if markDirty did nothing.
  map->flushAll(&status);
  take();
  // The added bits 25 and 26 are dropped, which leaves id 44, the last valid one.
  map->markDirty(44 | (3u << 25), &status);
  EXPECT_EQ(map->dirtyByte(44), 1);
  tStatus2 beyond;
  map->markDirty(45, &beyond);
  EXPECT_EQ(beyond.getCode(), -50003);
  EXPECT_EQ(status.getCode(), 0);
}

TEST(JasperWithoutHardware, PollsSeeCC) {
  tSimulatedPort port;
  port.window.simulated = true;
  // The preset would make bit 2 read 0 if the hardware were reached. On a simulated board the
  // answer is 0xCC, binary 11001100, in which bit 2 is set and bit 1 is clear.
  port.sim.window.setReadValue(0x0E, 1, 0x00);
  tStatus2 status;
  std::unique_ptr<tJasper> map = buildMap<tJasper>(port.window, &status);
  EXPECT_EQ(map->reg0E.readBit2(&status), 1u) << "a wait for bit 2 to clear runs to its own limit";
  EXPECT_EQ(map->reg17.readBit1(&status), 0u) << "a wait for the conversion never sees it done";
  map->reg18.refresh(&status);
  // refresh stores the whole byte although the register's field covers just its low four bits.
  EXPECT_EQ(map->reg18.softCopy(), 0xCC);
  map->flushAll(&status);
  // A flush without hardware writes nothing but still cleans the register, so nothing is kept for
  // later.
  EXPECT_EQ(map->dirtyByte(40), 0);
  EXPECT_EQ(port.sim.window.accessCount(), 0u);
  EXPECT_EQ(status.getCode(), 0);
}

// The Jasper board carries both maps on one window; each reaches only its
// own registers.
TEST(JasperAndQuartz, ShareOneWindow) {
  tSimulatedPort port;
  tStatus2 status;
  std::unique_ptr<tQuartz> quartz = buildMap<tQuartz>(port.window, &status);
  std::unique_ptr<tJasper> jasper = buildMap<tJasper>(port.window, &status);
  // Building two maps on the same window must not write to it, or the second map would disturb the
  // first.
  EXPECT_TRUE(port.take().empty());
  jasper->reg36.write(0x0F, &status);
  quartz->reg0C.write(0x81, &status);
  EXPECT_EQ(port.take(), (tLog{wr(0x36, 1, 0x0F), wr(0x0C, 1, 0x81)}));
  // Offset 0x0C is id 45 in Quartz and id 40 in Jasper. Soft copies and dirty marks belong to the
  // map, so a write through one is not seen by the other.
  EXPECT_EQ(jasper->dirtyByte(40), 1) << "Jasper's view of 0x0C is its own register";
  EXPECT_EQ(status.getCode(), 0);
}

TEST(JasperBusFailures, AFailedFlushIsReportedAndRetried) {
  tRecordingBus failing;
  tPortWindow window;
  // The window is put together by hand here so that its bus is one that can be told to fail.
  window.bus = &failing;
  tStatus2 status;
  std::unique_ptr<tJasper> map = buildMap<tJasper>(window, &status);
  failing.failWritesWith = -50152;
  tStatus2 flushed;
  // The failure goes into a status of its own, which leaves the shared one usable for the flush
  // further down.
  map->reg16.writeBits0to3(6, &flushed, false);
  EXPECT_EQ(flushed.getCode(), -50152);
  EXPECT_EQ(map->dirtyByte(6), 1);
  failing.failWritesWith = 0;
  failing.log.clear();
  map->flushAll(&status);
  // The next line reads the fourth entry, so a shorter log has to end the test first.
  ASSERT_GE(failing.log.size(), 4u);
  // Ids 3, 4 and 5 are dirty from reset and come first, which puts id 6 at index 3.
  EXPECT_EQ(failing.log[3], wr(0x16, 1, 0x06)) << "in id order, after 0x10, 0x11 and 0x15";
  EXPECT_EQ(map->dirtyByte(6), 0);
}

}  // namespace
