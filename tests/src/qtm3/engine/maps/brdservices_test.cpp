// The board-services map: its register table, the revision word and the
// read-back register at 0x60, the general interrupt and watchdog strobes,
// the arrays with their sync objects, writes by handle, and the shared
// register 0x12.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "regmaps/qtm3/tBrdServices.h"
#include "testkit/registerTable.h"
#include "testkit/sweep.h"

using namespace nMapTest;
using namespace nRegisterTable;

namespace {

// The block's register table, in id order (ids do not follow the offsets).
const tRegisterTable kBrdServicesTable = {
    {0, 0x3C, 32, kRW, "tReg3C", "1: 0-31", "", 0, true},
    {1, 0x40, 32, kRW, "tReg40", fieldRun(1, 32, 0), "", 0, true},
    {2, 0x44, 16, kRW, "tReg44", fieldRun(1, 16, 0), "", 0, true},
    {3, 0x46, 16, kW, "tReg46", "1: 0-15", "", 0, true},
    {4, 0x48, 16, kW, "tReg48", "1: 0-2, 3: 8-12", "2", 0, true},
    {5, 0x70, 32, kStrobe, "tReg70", "1: 0, 2: 1, 4: 16, 5: 17", "3", 0, false},
    {6, 0x74, 32, kStrobe, "tReg74", "1: 0, 2: 1, 4: 16, 5: 17", "3", 0, false},
    {7, 0x04, 32, kRW, "tReg04", "1: 0-31", "", kKept, true},
    {8, 0x0C, 8, kW, "tReg0CW", "1: 0, 2: 1, 4: 3, 5: 4, 6: 5", "3", kKept, true},
    {9, 0x0C, 8, kR, "tReg0CR", "1: 0", "", 0, false},
    {10, 0x0E, 16, kW, "tReg0E", "1: 0, 2: 1", "", 0, true},
    {11, 0x60, 32, kR, "tReg60R", "1: 0-31", "", 0, false},
    {12, 0x64, 16, kStrobe, "tReg64W", "1: 0", "", 0, false},
    {13, 0x64, 32, kR, "tReg64R", "1: 0-31", "", 0, false},
    {14, 0x7C, 8, kStrobe, "tReg7C", "1: 0-7", "", 0, false},
    {15, 0x18, 8, kW, "tArrayReg8", "1: 0-7", "", kKept, true, 0, 2, 7, 1},
    {22, 0x20, 32, kW, "tReg20", "1: 0-31", "", kKept, true},
    {23, 0x24, 16, kW, "tArrayReg", "1: 0-15", "", kKept, true, 0, 1, 7, 2},
    {30, 0x50, 32, kW, "tReg50", "1: 0-7, 2: 8-15, 3: 16-23, 4: 24-31", "", 0, true},
    {31, 0x54, 16, kW, "tReg54", "1: 0-15", "", 0, true},
    {32, 0x56, 8, kW, "tReg56", "1: 0", "", 0, true},
    {33, 0x58, 32, kW, "tReg58", "1: 0-7, 2: 8-15, 3: 16-23, 4: 24-31", "", 0, true},
    {34, 0x5C, 16, kW, "tReg5C", "1: 0-15", "", 0, true},
    {35, 0x5E, 8, kW, "tReg5E", "1: 0", "", 0, true},
    {36, 0x60, 8, kW, "tReg60W", "1: 0, 2: 1", "", 0, true},
    {37, 0x10, 8, kR, "tReg10R", "1: 0-7", "", 0, false},
    {38, 0x10, 8, kStrobe, "tReg10W", "1: 0-7", "", 0, false},
    {39, 0x12, 8, kRW, "tReg12", fieldRun(1, 8, 0), "", kKept, true, 0x40},
    {40, 0x14, 8, kRW, "tReg14", "1: 0, 2: 1, 3: 2, 4: 3-7", "", kKept, true},
    {41, 0x16, 8, kR, "tReg16R", "1: 0", "", 0, false},
    {42, 0x16, 8, kW, "tReg16W", "1: 0, 3: 6, 4: 7", "2", kKept, true},
    {43, 0x38, 16, kW, "tReg38", fieldRun(1, 9, 0), "", kKept, true},
    {44, 0x68, 32, kR, "tReg68R", "1: 0-2, 3: 8-15", "2", 0, false},
    {45, 0x68, 32, kW, "tReg68W", "1: 0-31", "", kKept, true},
    {46, 0x6C, 16, kW, "tReg6C", "1: 0-2, 3: 7, 4: 8, 5: 9", "2", kKept, true},
    {47, 0x6E, 16, kStrobe, "tReg6E", "1: 0-15", "", 0, false},
};

// The map is built on the simulated bus before each test body runs, and the members must keep this
// order: buildMap takes sim's bus and the address of status, so both have to exist first.
// Destruction runs backwards, so the map goes before the bus it was built on.
class BrdServices : public testing::Test {
 protected:
  // The window is 0x7D bytes long because the last register is a single byte at 0x7C. The second
  // argument is the offset that readBack() reads.
  tSimulatedBus sim{0x7D, 0x60};
  tStatus2 status;
  std::unique_ptr<tBrdServices> map = buildMap<tBrdServices>(sim.bus, &status);
  std::vector<tAccess> take() { return sim.take(); }
  // Sends out what is still dirty from construction and drops those accesses from the log, so that
  // a later take() shows the test's own accesses alone.
  void flushFromReset() {
    map->flushAll(&status);
    take();
  }
};

TEST_F(BrdServices, FollowsItsRegisterTable) {
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_TRUE(sim.window.log().empty()) << "building the map touches no hardware";
  expectMapFollowsTable(*map, kBrdServicesTable, sim);
}

TEST_F(BrdServices, ResetFollowsTheTable) { expectResetFollowsTable(*map, kBrdServicesTable, sim); }

TEST_F(BrdServices, RefusesReservedAndUnknownFieldIds) { expectFieldsFollowTable(*map, kBrdServicesTable, sim); }

// What a getter answers on a failed status the table does not say: the
// values are left alone.
TEST_F(BrdServices, AFailedStatusTouchesNothing) {
  expectNothingOnFailedStatus(*map, kBrdServicesTable, sim, std::nullopt);
}

TEST_F(BrdServices, TheRevisionWordAndTheReadBackRegister) {
  // The value is set once and read twice, through field 0 and through readBack(). The later change
  // to ...509 shows that read() goes to the bus again instead of answering from the soft copy.
  sim.window.setReadValue(0x60, 4, 0x08050501);
  EXPECT_EQ(map->reg60R.readField(0, &status), 0x08050501u);
  EXPECT_EQ(map->reg60R.softCopy(), 0x08050501u);
  EXPECT_EQ(map->readBack(&status), 0x08050501u);
  // Bit 1 goes out as the single byte 0x02 at the same offset 0x60. If the two views shared a soft
  // copy, this write would disturb the word that was read before.
  map->reg60W.writeBit1(1, &status, false);
  EXPECT_EQ(map->reg60R.softCopy(), 0x08050501u) << "the 8-bit write view is a register of its own";
  sim.window.setReadValue(0x60, 4, 0x08050509);
  EXPECT_EQ(map->reg60R.read(&status), 0x08050509u);
  EXPECT_EQ(take(), (std::vector<tAccess>{rd(0x60, 4, 0x08050501), rd(0x60, 4, 0x08050501), wr(0x60, 1, 0x02),
                                          rd(0x60, 4, 0x08050509)}));
  EXPECT_EQ(status.getCode(), 0);
}

// Source s is enabled with (1 << s) | (1 << (16 + s)) into 0x70,
// acknowledged with 1 << (16 + s) into 0x70, disabled with 1 << s into 0x74.
TEST_F(BrdServices, GeneralInterruptStrobes) {
  map->reg70.write(0x00010001, &status);
  map->reg70.write(0x00020002, &status);
  // A strobe has no memory of earlier writes: after 0x00010001 and 0x00020002, writing bit 16
  // sends exactly 0x00010000. Were the older enable bits merged in, an acknowledge would enable
  // sources as well.
  map->reg70.writeBit16(1, &status);
  map->reg70.writeBit17(1, &status);
  map->reg74.writeBit0(1, &status);
  map->reg74.writeBit1(3, &status);  // bit 0 of the value counts
  map->reg70.writeField(4, 1, &status, false);
  // The same word went out on the line before and goes out again here, because strobes are not
  // filtered for unchanged values. An acknowledge dropped as a repeat would be lost.
  map->reg70.writeBit16(1, &status);  // the watchdog handler: acknowledge, then enable
  map->reg70.write(0x00010001, &status);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x70, 4, 0x00010001), wr(0x70, 4, 0x00020002), wr(0x70, 4, 0x00010000),
                                          wr(0x70, 4, 0x00020000), wr(0x74, 4, 0x1), wr(0x74, 4, 0x2),
                                          wr(0x70, 4, 0x00010000), wr(0x70, 4, 0x00010000),
                                          wr(0x70, 4, 0x00010001)}));
  // Ids 0 to 5 include the reserved id 3, and it too gives -50012: setField refuses a register
  // without a soft copy before it looks at the field id. The writeField calls below do reach the
  // field checks, so id 3 gives -50003 and the value 2 for a one-bit field gives -50005.
  for (uint32_t field = 0; field < 6; ++field) {
    tStatus2 a;
    map->reg70.setField(field, 0, &a);
    EXPECT_EQ(a.getCode(), -50012) << "field " << field;
  }
  tStatus2 b, c;
  map->reg74.writeField(3, 1, &b, false);
  map->reg70.writeField(4, 2, &c, false);
  EXPECT_EQ(b.getCode(), -50003);
  EXPECT_EQ(c.getCode(), -50005);
  EXPECT_TRUE(take().empty());
}

TEST_F(BrdServices, ShutdownAndWatchdogStrobes) {
  map->writeReg64Bit0(1, &status);
  // The bit writer takes bit 0 of its value, so 2 goes out as 0. The whole-register writer on the
  // next line sends 3 unchanged.
  map->writeReg64Bit0(2, &status);
  map->writeReg64(0x0003, &status);
  map->reg6E.write(0xBEEF, &status);
  map->reg10W.write(1, &status);
  map->reg7C.writeField(1, 0xFF, &status, false);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x64, 2, 1), wr(0x64, 2, 0), wr(0x64, 2, 3), wr(0x6E, 2, 0xBEEF),
                                          wr(0x10, 1, 1), wr(0x7C, 1, 0xFF)}));
  tStatus2 a, b;
  // With no soft copy to answer from, the getter returns the marker 0xDEADBEEF along with the
  // error, unlike the all ones that a read on a failed status gives.
  EXPECT_EQ(map->reg6E.getField(0, &a), 0xDEADBEEFu);
  EXPECT_EQ(a.getCode(), -50009);
  map->reg6C.refresh(&b);
  EXPECT_EQ(b.getCode(), -50009);
  // This refusal comes from the register and carries the file name in lower case, while the errors
  // from the map's own writeField and writeReg12Bits carry "tBrdServices". The comparison is
  // exact, so the two spellings must not be unified here.
  EXPECT_EQ(fileOf(b), "tbrdservices");
}

TEST_F(BrdServices, FieldRules) {
  // Each row gives a label, the register id, the field id, the value and the expected code. The
  // reserved-id rows use the value 0, which fits any field, so that the refusal can come from the
  // id alone.
  const std::vector<tFieldRule> rules = {
      {"the reserved id of 0x48", 4, 2, 0, -50003},
      {"the reserved id of the 0x0C write view", 8, 3, 0, -50003},
      {"the reserved id of the 0x16 write view", 42, 2, 0, -50003},
      {"the reserved id of the 0x68 read view", 44, 2, 0, -50003},
      {"the reserved id of 0x6C", 46, 2, 0, -50003},
      {"two into a one-bit field", 10, 1, 2, -50005},
      {"beyond an 8-bit register", 40, 0, 0x100, -50005},
      {"beyond a 16-bit register", 43, 0, 0x10000, -50005},
      {"a strobe keeps no soft copy", 47, 1, 0, -50012},
  };
  expectFieldRules(*map, rules);
  // A 32-bit field has no value that is too large, so this must succeed; the check of status at
  // the end of the test covers it.
  map->reg3C.setField(0, 0xFFFFFFFF, &status);
  map->reg0E.setBit0(1, &status);
  map->reg0E.setBit0(2, &status);
  EXPECT_EQ(map->reg0E.softCopy(), 0) << "only bit 0 of the value counts";
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(BrdServices, WritableRegistersWriteOnlyWhenForcedChangedOrDirty) {
  // Seven calls give five writes. The second 0x1FF and the second bit 0 of 0x16 change nothing on
  // a register that was just written, so they stay off the bus, while the forced flush of 0x0E
  // sends its unchanged 1 again.
  map->reg38.writeField(0, 0x1FF, &status, false);  // bring-up
  map->reg38.writeField(0, 0x1FF, &status, false);
  map->reg20.write(0x12345678, &status, false);  // calibration
  map->reg0E.writeBit0(1, &status, false);        // AI FIFO
  map->reg16W.writeBit0(1, &status, false);       // input timing commit
  map->reg16W.writeBit0(1, &status, false);
  map->reg0E.flush(&status, true);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x38, 2, 0x1FF), wr(0x20, 4, 0x12345678), wr(0x0E, 2, 1), wr(0x16, 1, 1),
                                          wr(0x0E, 2, 1)}));
}

TEST_F(BrdServices, ReadersAndRefusedAccesses) {
  flushFromReset();
  // The window holds 0xFFFF at 0x6C, so bit 8 would read as 1 from the hardware too. What proves
  // the soft copy answered is the log below, which has no read of 0x6C.
  map->reg6C.setBit8(1, &status);
  sim.window.setReadValue(0x68, 4, 0x00000502);
  sim.window.setReadValue(0x6C, 2, 0xFFFF);
  EXPECT_EQ(map->reg6C.readField(4, &status), 1u) << "a write-only register answers from its soft copy";
  // From 0x502, bits 0 to 2 give 2 and bits 8 to 15 give 5. The three calls cost three bus reads,
  // since a value already in the soft copy does not spare a read.
  EXPECT_EQ(map->reg68R.readField(1, &status), 2u);
  EXPECT_EQ(map->reg68R.readBits0To2(&status), 2u);
  EXPECT_EQ(map->reg68R.readField(3, &status), 5u);
  EXPECT_EQ(take(), (std::vector<tAccess>{rd(0x68, 4, 0x502), rd(0x68, 4, 0x502), rd(0x68, 4, 0x502)}));

  // On a failed status a read view answers with the field's largest value, 7 for three bits and 1
  // for one, and fills its soft copy with ones at its own width. Nothing reaches the bus.
  tStatus2 held;
  fail(held);
  EXPECT_EQ(map->reg68R.readBits0To2(&held), 7u);
  EXPECT_EQ(map->reg68R.softCopy(), 0xFFFFFFFFu);
  EXPECT_EQ(map->reg16R.readBit0(&held), 1u);
  EXPECT_EQ(map->reg16R.softCopy(), 0xFF);
  EXPECT_EQ(map->reg68W.getField(1, &held), 0xFFFFFFFFu);
  EXPECT_TRUE(take().empty());
}

TEST_F(BrdServices, WritesByHandle) {
  flushFromReset();
  // A handle carries the field id from bit 27 up and the register id at the bottom: 4 << 27 is
  // 0x20000000, 1 << 27 is 0x08000000, and 0x2E is 46, the id of 0x6C. The value 5 then joins bit
  // 8 in the soft copy, giving 0x105, and its repeat is not written.
  map->writeField(0x2000002E, 1, &status);  // 0x6C field 4: bit 8
  map->writeField(0x0800002E, 5, &status);  // 0x6C field 1: bits 0..2
  map->writeField(0x0800002E, 5, &status);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x6C, 2, 0x100), wr(0x6C, 2, 0x105)}));
  tStatus2 tooWide;
  map->writeField(0x0800002E, 8, &tooWide);
  EXPECT_EQ(tooWide.getCode(), -50005);
  tStatus2 beyond;
  // 48 is a handle with field 0 and the first id past the table's last one, 47. Here the map
  // itself refuses, before any register is involved.
  map->writeField(48, 0, &beyond);
  EXPECT_EQ(beyond.getCode(), -50003);
  EXPECT_EQ(fileOf(beyond), "tBrdServices");
  tStatus2 view;
  map->writeField(makeFieldHandle(44, 1), 0, &view);
  EXPECT_EQ(view.getCode(), -50012);
  // Register 5, field 5 is bit 17 of 0x70, so both calls send 0x20000.
  map->writeField(makeFieldHandle(5, 5), 1, &status);  // a strobe by handle: stored every time
  map->writeField(makeFieldHandle(5, 5), 1, &status);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x70, 4, 0x20000), wr(0x70, 4, 0x20000)}));
  // isDirty takes a field handle as well as a plain register id, and answers 0 here because the
  // write by handle has already gone out. An unknown id also answers 0, so the status is what
  // tells the two cases apart.
  EXPECT_EQ(map->isDirty(0x2000002E, &status), 0);
  tStatus2 d;
  EXPECT_EQ(map->isDirty(48, &d), 0);
  EXPECT_EQ(d.getCode(), -50003);
}

// Array 1: 16-bit elements at 0x24 + 2i; array 2: bytes at 0x18 + i.
TEST_F(BrdServices, ArraysAndTheirSyncObjects) {
  ASSERT_NE(map->group(0), nullptr);
  ASSERT_NE(map->group(1), nullptr);
  // Groups are looked up by index from 0 but numbered from 1, so group(0) is array 1, and an index
  // past the end gives null.
  EXPECT_EQ(map->group(2), nullptr);
  EXPECT_EQ(map->group(0)->number, 1u);
  EXPECT_EQ(map->group(0)->firstElement(), &map->arrayReg[0]);
  EXPECT_EQ(map->group(1)->number, 2u);
  EXPECT_EQ(map->group(1)->firstElement(), &map->arrayReg8[0]);
  EXPECT_NE(map->group(0)->sync, nullptr);
  EXPECT_NE(map->group(1)->sync, nullptr);
  EXPECT_NE(map->group(0)->sync, map->group(1)->sync);
  EXPECT_EQ(map->arrayReg[6].offset(), 0x30u);
  EXPECT_EQ(map->arrayReg8[6].offset(), 0x1Eu);

  flushFromReset();
  // The analog-trigger source adaptors: element i of array 1.
  map->arrayReg[1].write(0x1234, &status, false);
  map->arrayReg[1].write(0x1234, &status, false);
  // set() changes the soft copy and marks id 23, the first element, dirty without a bus access;
  // the unforced flush then sends it. The repeated write to element 1 above leaves no trace in the
  // log.
  map->arrayReg[0].set(0xFFFF, &status);
  EXPECT_EQ(map->isDirty(23, &status), 1);
  map->arrayReg[0].flush(&status, false);
  map->arrayReg8[3].writeField(1, 0xAB, &status, false);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x26, 2, 0x1234), wr(0x24, 2, 0xFFFF), wr(0x1B, 1, 0xAB)}));
}

TEST_F(BrdServices, TheSyncObjectsCloseArrayTwoFirst) {
  // The map is given up by move, so the fixture's map must not be used after this. The list holds
  // group numbers, not indexes: group(1) closes before group(0).
  EXPECT_EQ(closingOrderOf(std::move(map)), (std::vector<uint32_t>{2, 1}));
}

// Its users would edit 0x12 and the arrays unguarded: a map whose group
// locks or 0x12 lock cannot be opened is refused, whichever it was.
TEST(BrdServicesBuild, ALockThatCannotBeOpenedFailsTheMap) {
  // The bus and the counter live outside the lambda because it runs once per sweep step: each run
  // builds its own map, and refused adds up over all of them.
  tSimulatedBus sim(0x7D, 0x60);
  uint64_t refused = 0;
  nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
    tStatus2 status;
    std::unique_ptr<tBrdServices> map = buildMap<tBrdServices>(sim.bus, &status);
    // A failed allocation can also leave no map at all. That run is not counted, and the return
    // must come first because the checks below dereference the map.
    if (map == nullptr) return;
    if (nPlatformHarness::tAllocationFaults::fired()) {
      EXPECT_EQ(status.getCode(), kErrOutOfMemory);
      EXPECT_FALSE(map->initialized());
      ++refused;
      return;
    }
    EXPECT_EQ(status.getCode(), 0);
    map->writeReg12Bits(0x01, 0x01, true, &status);
    EXPECT_EQ(status.getCode(), 0);
  });
  // The count is exact, so another allocation in construction whose failure leaves a refused map
  // behind would raise it.
  EXPECT_EQ(refused, 3u) << "two group locks and the lock of 0x12";
}

// 0x12 bit 6 starts the XQSG timing: it goes out once.
TEST_F(BrdServices, TheStartBitOf0x12GoesOutOnce) {
  flushFromReset();
  // Bit 6 is the 0x40 at the end of the table's row for id 39. It reaches the bus but is taken out
  // of the soft copy, so the forced flush sends 0x00. If it stayed there, the next edit of any
  // other bit of 0x12 would start the timing again.
  map->reg12.writeBit6(1, &status, false);
  EXPECT_EQ(map->reg12.softCopy(), 0);
  EXPECT_EQ(map->isDirty(39, &status), 0);
  map->reg12.flush(&status, true);
  map->writeReg12Bits(0x40, 0x40, true, &status);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x12, 1, 0x40), wr(0x12, 1, 0x00), wr(0x12, 1, 0x40)}));
  EXPECT_EQ(map->reg12.softCopy(), 0);
}

// A user reading its bits of 0x12 must not throw away another user's edit
// that waits for its flush.
TEST_F(BrdServices, ReadingBitsOf0x12KeepsAPendingEdit) {
  flushFromReset();
  // 0x98 has bits 7, 4 and 3 set and bit 1 clear. Had one of the reads replaced the soft copy, as
  // reads of 0x60 do, the pending 0x02 would be gone; instead the flush sends 0x02 with none of
  // the bits that were read.
  map->reg12.setBit1(1, &status);  // communication routing, not flushed yet
  sim.window.setReadValue(0x12, 1, 0x98);
  EXPECT_EQ(map->reg12.readBit7(&status), 1u);  // software-timed controller
  EXPECT_EQ(map->reg12.readBit3(&status), 1u);  // PFI helper
  EXPECT_EQ(map->reg12.readBit4(&status), 1u);
  EXPECT_EQ(map->reg12.read(&status), 0x98u);
  EXPECT_EQ(map->reg12.softCopy(), 0x02);
  EXPECT_EQ(map->isDirty(39, &status), 1);
  map->reg12.flush(&status, false);
  EXPECT_EQ(take(), (std::vector<tAccess>{rd(0x12, 1, 0x98), rd(0x12, 1, 0x98), rd(0x12, 1, 0x98), rd(0x12, 1, 0x98),
                                          wr(0x12, 1, 0x02)}));
  tStatus2 held;
  fail(held);
  EXPECT_EQ(map->reg12.readBit7(&held), 1u);
  EXPECT_EQ(map->reg12.softCopy(), 0x02) << "not even a failed status clears it";
  EXPECT_TRUE(take().empty());
}

TEST_F(BrdServices, EditsOf0x12TakeTheUsersCommonLock) {
  flushFromReset();
  ASSERT_NE(map->reg12Lock.sync(), nullptr);
  EXPECT_NE(map->reg12Lock.sync(), map->group(0)->sync);
  EXPECT_NE(map->reg12Lock.sync(), map->group(1)->sync);
  std::atomic<bool> done{false};
  // Declared outside the scope so that join() runs after the lock is released. Joining inside it
  // would wait forever for a thread that is itself waiting for the lock.
  std::thread other;
  {
    tSyncScope held(map->reg12Lock);
    other = std::thread([&] {
      // The thread has a status of its own, because the fixture's is used by the main thread at
      // the same time.
      tStatus2 local;
      map->writeReg12Bits(0x06, 0xFF, false, &local);  // bits 1 and 2 of communication routing
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(done) << "the edit waits for the lock";
    // The holder edits the register directly, without writeReg12Bits, and this reaches the soft
    // copy only. The waiting edit then adds 0xFF & 0x06 to that 0x01, so a single write of 0x07
    // carries both edits and neither is lost.
    map->reg12.setBit0(1, &status);  // the holder's own edit
  }
  other.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x12, 1, 0x07)}));
  tStatus2 wide;
  // The first argument is the mask: 0x100 lies outside the 8-bit register and is refused even
  // though the value is 0.
  map->writeReg12Bits(0x100, 0, false, &wide);
  EXPECT_EQ(wide.getCode(), -50005);
  EXPECT_EQ(fileOf(wide), "tBrdServices");
}

TEST_F(BrdServices, EveryOperationStopsOnAFailedStatus) {
  // The same failed status goes through all the calls, so the final -50150 shows that none of them
  // replaced or cleared it. Forced writes and flushes are held back as well.
  tStatus2 held;
  fail(held);
  map->reg70.write(0x10001, &held);
  map->writeReg64Bit0(1, &held);
  map->writeReg12Bits(0x40, 0x40, true, &held);
  map->reg12.writeBit6(1, &held, true);
  map->writeField(0x2000002E, 1, &held);
  map->flushAll(&held, true);
  map->markDirty(11, &held);
  EXPECT_EQ(map->readBack(&held), 0xFFFFFFFFu);
  EXPECT_EQ(map->reg04.readField(0, &held), 0xFFFFFFFFu);
  // The shift lookup needs no map, yet it also checks the status and answers all ones, which must
  // not be used as a shift count.
  EXPECT_EQ(tBrdServices::tReg6C::fieldShift(5, &held), 0xFFFFFFFFu);
  EXPECT_EQ(held.getCode(), -50150);
  EXPECT_EQ(map->dirtyByte(11), 0);
  EXPECT_EQ(map->reg12.softCopy(), 0);
  EXPECT_TRUE(take().empty());
}

}  // namespace
