// The QTM3 maps: their state after reset, checked against the layout the
// generator made from their descriptions, and the behaviour their users and
// the interrupt path rely on.
#include <gtest/gtest.h>

#include <memory>

#include "harness/faults.h"
#include "qtm3/tAI.h"
#include "qtm3/tAO.h"
#include "qtm3/tDI.h"
#include "qtm3/tDO.h"
#include "qtm3/tInTimer.h"
#include "qtm3/tOutTimer.h"
#include "regmapTestSupport.h"
#include "support/sweep.h"

using namespace nRegmapTest;

namespace {

// What one map and its embedded blocks must look like after construction,
// and what their first flush must write, from the layout tables alone.
void expectResetState(tRegisterMap& map, std::vector<tAccess>& firstFlush) {
  // Embedded blocks come before the map's own registers, the same order flushEverything uses,
  // because the bus log is compared entry by entry.
  for (uint32_t e = 0; e < map.embeddedCount(); ++e) expectResetState(*map.embedded(e), firstFlush);
  const tMapLayout& layout = map.layout();
  for (uint32_t id = 0; id < layout.registerCount; ++id) {
    SCOPED_TRACE(testing::Message() << layout.name << " id " << id << " " << layout.registers[id].className);
    const tRegisterLayout& reg = layout.registers[id];
    tMapRegister* object = map.registerById(id);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->offset(), reg.offset);
    EXPECT_EQ(object->id(), id);
    // Both of these kinds start dirty and so take part in the first flush. Registers of the other
    // kinds must start clean.
    bool dirty = reg.reset == tRegisterReset::keepDirty || reg.reset == tRegisterReset::setDirty;
    EXPECT_EQ(map.dirtyByte(id), dirty ? 1 : 0);
    if (object->hasSoftCopy()) {
      // A keepDirty register starts with 0 in its soft copy, whatever value its table entry gives.
      uint64_t expected = reg.reset == tRegisterReset::keepDirty ? 0 : reg.resetValue;
      EXPECT_EQ(object->softValue(), expected);
    }
    // The width is in bits and the bus counts bytes, so 16 becomes 2. The base moves an embedded
    // block to its place: offset 0x20 in a block at 0x70 is expected at 0x90.
    if (dirty) firstFlush.push_back(wr(map.base() + reg.offset, reg.width / 8, reg.resetValue));
  }
}

// Visits blocks depth first, in step with expectResetState. Changing the order in one of the two
// breaks the comparison of the logs.
void flushEverything(tRegisterMap& map, tStatus2* status) {
  for (uint32_t e = 0; e < map.embeddedCount(); ++e) flushEverything(*map.embedded(e), status);
  map.flushAll(status);
}

// The caller passes the register count and window size as plain numbers, so a change in the
// generated constants shows up here. The map is then built, flushed and flushed again. The second
// flush must write nothing, which proves that the first one cleared the dirty bytes.
template <class tMap>
void checkMapAfterReset(uint32_t registers, uint32_t windowSize) {
  SCOPED_TRACE(tMap::kLayout.name);
  EXPECT_EQ(tMap::kRegisterCount, registers);
  EXPECT_EQ(tMap::kWindowSize, windowSize);
  tSimulatedBus sim(windowSize);
  tStatus2 status;
  tMap map(&sim.bus, &status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_TRUE(sim.window.log().empty()) << "building a map touches no hardware";
  std::vector<tAccess> expected;
  expectResetState(map, expected);
  flushEverything(map, &status);
  EXPECT_EQ(sim.window.log(), expected);
  // Cleared so that the second flush is judged on its own writes.
  sim.window.clearLog();
  flushEverything(map, &status);
  EXPECT_TRUE(sim.window.log().empty());
  EXPECT_EQ(status.getCode(), 0);
}

// The timers are embedded in other maps but are also checked alone here, with a window of just
// their own size.
TEST(QTM3Maps, ResetStateAndFirstFlushFollowTheDescriptions) {
  checkMapAfterReset<tAI>(27, 0x90);
  checkMapAfterReset<tAO>(48, 0xAC);
  checkMapAfterReset<tDI>(20, 0x80);
  checkMapAfterReset<tDO>(15, 0x84);
  checkMapAfterReset<tInTimer>(22, 0x3A);
  checkMapAfterReset<tOutTimer>(19, 0x36);
}

// Spot checks of the values the blocks' own tables give.
TEST(QTM3Maps, ResetValuesOfTheBlockTables) {
  // The window has the size of the larger map, AO, so that both maps fit on one bus.
  tSimulatedBus sim(0xAC);
  tStatus2 status;
  tAI ai(&sim.bus, &status);
  tAO ao(&sim.bus, &status);
  EXPECT_EQ(ai.reg18.softCopy(), 0x0303);
  EXPECT_EQ(ai.reg1A.softCopy(), 0x000C);
  EXPECT_EQ(ao.reg6A.softCopy(), 0x0100);
  EXPECT_EQ(ao.reg6C.softCopy(), 0x1000);
  EXPECT_EQ(ai.dirtyByte(1) + ai.dirtyByte(3), 0) << "the read views are clean";
  // An array element is an ordinary register with its own id, reachable both ways as the same
  // object.
  EXPECT_EQ(&ao.regArray0x00W[15], ao.registerById(23));
  EXPECT_EQ(ai.inTimer.base(), 0x40u);
  EXPECT_EQ(ao.outTimer.base(), 0x70u);
  EXPECT_EQ(ai.inTimer.bus(), &sim.bus);
}

TEST(QTM3Maps, AllocationFailuresLeaveNothingBehind) {
  tSimulatedBus sim(0xAC);
  nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
    tStatus2 status;
    std::unique_ptr<tAO> ao(new tAO(&sim.bus, &status));
    // A failed allocation of the map itself shows as a null pointer here, and then there is
    // nothing more to check in that run.
    if (ao == nullptr) return;
    EXPECT_EQ(status.getCode(), 0) << "a sync object that cannot be opened stays null";
  });
}

// The map takes the addresses of the bus and the status, so it is declared after them and
// destroyed before them.
class AOBlock : public testing::Test {
 protected:
  tSimulatedBus sim{0xAC, 0x58};
  tStatus2 status;
  tAO ao{&sim.bus, &status};
  std::vector<tAccess> take() { return sim.take(); }
};

TEST_F(AOBlock, DacSamplesAreOneStoreOfTheSignExtendedCode) {
  // The sample -1 widens with its sign to 0xFFFFFFFF. Elements are four bytes apart, so element 3
  // is written at 0x0C and element 15 at 0x3C.
  int16_t sample = -1;
  ao.regArray0x00W[3].write(static_cast<uint32_t>(int32_t{sample}), &status);
  ao.regArray0x00W[15].writeField(1, 0x00007FFF, &status, false);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x0C, 4, 0xFFFFFFFF), wr(0x3C, 4, 0x7FFF)}));
  tStatus2 local;
  // These registers keep no soft copy, so there is nothing to get: the call returns 0xDEADBEEF and
  // sets -50009.
  EXPECT_EQ(ao.regArray0x00W[3].getField(0, &local), 0xDEADBEEFu);
  EXPECT_EQ(local.getCode(), -50009);
  EXPECT_EQ(fileOf(local), "tao");
}

TEST_F(AOBlock, StrobesCheckTheirFields) {
  // Field 1 here is four bits wide: 15 just fits and goes out as 0xF, while 16 is refused below.
  ao.reg40.writeField(1, 15, &status, false);
  ao.reg6E.writeField(1, 0xABC, &status, false);
  // The bit-range writer cuts the value to its twelve bits, so 0xFABC goes out as 0x0ABC. The
  // checked writeField refuses a value that is too wide.
  ao.reg6E.writeBits0To11(0xFABC, &status);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x40, 4, 0xF), wr(0x6E, 2, 0x0ABC), wr(0x6E, 2, 0x0ABC)}));
  for (auto [field, value] : {std::pair<uint32_t, uint32_t>{1, 16}}) {
    tStatus2 local;
    ao.reg40.writeField(field, value, &local, false);
    EXPECT_EQ(local.getCode(), -50005);
  }
  tStatus2 a, b;
  ao.reg6E.writeField(1, 0x1000, &a, false);
  // Field 0 stands for the whole 16-bit register, so 0x10000 is the first value too large for it.
  // Field 1 has twelve bits and already fails at 0x1000.
  ao.reg6E.writeField(0, 0x10000, &b, false);
  EXPECT_EQ(a.getCode(), -50005);
  EXPECT_EQ(b.getCode(), -50005);
  // A refused value must not reach the bus, not even cut to size.
  EXPECT_TRUE(take().empty());
}

TEST_F(AOBlock, ConfigurationBytesWriteOnlyWhenChangedForcedOrDirty) {
  ao.regArray0x4C[2].write(0, &status, false);  // dirty from reset: written
  ao.regArray0x4C[2].write(0, &status, false);  // clean and unchanged: nothing
  // This changes the soft copy and marks it dirty without a bus access. The flush after it writes
  // 0x40, and the forced write then sends the same value again.
  ao.regArray0x4C[2].setBit6(1, &status);
  ao.regArray0x4C[2].flush(&status, false);
  ao.regArray0x4C[2].write(0x40, &status, true);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x4E, 1, 0), wr(0x4E, 1, 0x40), wr(0x4E, 1, 0x40)}));
  tStatus2 a, b, c;
  // Two kinds of refusal: -50003 for a field number that does not exist, and -50005 for a value
  // too wide for an existing field, such as 64, which needs seven bits.
  ao.reg48.setField(8, 0, &a);
  ao.reg48.setField(4, 64, &b);
  ao.reg54.setField(5, 0, &c);
  EXPECT_EQ(a.getCode(), -50003);
  EXPECT_EQ(b.getCode(), -50005);
  EXPECT_EQ(c.getCode(), -50003);
  tStatus2 d;
  // The map has 48 registers with ids 0 to 47, so 48 is the first invalid one.
  ao.isDirty(48, &d);
  EXPECT_EQ(d.getCode(), -50003);
  // Errors raised by the map name tAO, while those raised by its registers name tao, so the case
  // of the letters matters.
  EXPECT_EQ(fileOf(d), "tAO");
}

TEST_F(AOBlock, TheOutputTimerSitsAt0x70AndItsPulseBitGoesOutOnce) {
  // A strobe writes even when the bit is 0. The timer sits at 0x70, so its offset 0 appears on the
  // bus as 0x70 and its offset 0x34 as 0xA4.
  ao.outTimer.strobeCommandBit23(0, &status);
  ao.outTimer.writeConfigStrobe(2, &status);
  ao.outTimer.reg20.setBit18(1, &status);
  ao.outTimer.reg20.flush(&status, false);
  // The flush sent bit 18 and then cleared it in the soft copy. The forced flush below therefore
  // writes 0 and does not fire the pulse a second time.
  EXPECT_EQ(ao.outTimer.reg20.getField(8, &status), 0u);
  EXPECT_EQ(ao.outTimer.dirtyByte(12), 0);
  ao.outTimer.reg20.flush(&status, true);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x70, 4, 0), wr(0xA4, 2, 2), wr(0x90, 4, 1u << 18), wr(0x90, 4, 0)}));
  tStatus2 local;
  // An unknown field reads as all ones in the register's width, here 16 bits, together with
  // -50003.
  EXPECT_EQ(ao.outTimer.reg26.getField(2, &local), 0xFFFFu);
  EXPECT_EQ(local.getCode(), -50003);
  EXPECT_EQ(fileOf(local), "touttimer");
}

// Two views of 0x58: the FIFO port (a strobe) and the read-back register.
TEST_F(AOBlock, TheViewsOf0x58AreIndependent) {
  sim.window.setReadValue(0x58, 4, 0x55);
  ao.reg58W.write(0x1234, &status);
  // The read view takes 0x55 from the hardware and is unaffected by the 0x1234 just written to the
  // same address.
  ao.reg58R.refresh(&status);
  EXPECT_EQ(ao.reg58R.softCopy(), 0x55u);
  // Goes to the bus again instead of using the soft copy, which accounts for the second read in
  // the log.
  EXPECT_EQ(ao.readBack(&status), 0x55u);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x58, 4, 0x1234), rd(0x58, 4, 0x55), rd(0x58, 4, 0x55)}));
}

class AIBlock : public testing::Test {
 protected:
  tSimulatedBus sim{0x90, 0x04};
  tStatus2 status;
  tAI ai{&sim.bus, &status};
};

TEST_F(AIBlock, FieldsStrobesAndDirectReads) {
  tStatus2 a;
  // Field numbers have gaps: 24 does not exist, while 25 does and is bit 31, as the soft copy
  // below shows.
  ai.reg00W.setField(24, 1, &a);
  EXPECT_EQ(a.getCode(), -50003);
  ai.reg00W.setField(25, 1, &status);
  EXPECT_EQ(ai.reg00W.softCopy(), 0x80000000u);
  for (uint32_t field : {8u, 11u}) {
    tStatus2 local;
    ai.reg2C.setField(field, 0, &local);
    EXPECT_EQ(local.getCode(), -50003);
  }
  tStatus2 b;
  ai.reg1C.writeField(1, 0x1000, &b, false);
  EXPECT_EQ(b.getCode(), -50005);
  ai.reg1C.writeField(1, 0xFFF, &status, false);
  sim.window.setReadValue(0x08, 4, 0xA5A55A5A);
  // Each readField makes its own bus read, and fields 0 and 1 both cover the full 32 bits here.
  EXPECT_EQ(ai.reg08R.readField(1, &status), 0xA5A55A5Au);
  EXPECT_EQ(ai.reg08R.readField(0, &status), 0xA5A55A5Au);
  // A second view of the same address reads two bytes and gets the low half, 0x5A5A.
  EXPECT_EQ(ai.reg08R16.read16(&status), 0x5A5A);
  EXPECT_EQ(sim.window.log(),
            (std::vector<tAccess>{wr(0x1C, 2, 0x0FFF), rd(0x08, 4, 0xA5A55A5A), rd(0x08, 4, 0xA5A55A5A),
                                  rd(0x08, 2, 0x5A5A)}));
  tStatus2 c;
  EXPECT_EQ(ai.reg08R.getField(1, &c), 0xDEADBEEFu);
  EXPECT_EQ(c.getCode(), -50009);
}

TEST_F(AIBlock, DirtyBytesByHandleAndTheCouplingBits) {
  tStatus2 a;
  // There are 27 registers, so 27 is one past the last id.
  EXPECT_EQ(ai.isDirty(27, &a), 0);
  EXPECT_EQ(a.getCode(), -50003);
  EXPECT_EQ(fileOf(a), "tAI");
  EXPECT_EQ(ai.isDirty(0xFE00000Eu, &status), 1) << "bits 25..31 of a handle are ignored: id 14 (0x1E)";
  // Sends the writes left from reset, so that the log afterwards holds just what this test causes.
  ai.flushAll(&status);
  sim.window.clearLog();
  ai.regArray20[7].writeBit0(1, &status);  // coupling bit of AO channel 3
  // The soft copy starts as 0x0303, so setting 0 is a real change and the unforced flush has
  // something to write.
  ai.reg18.set(0, &status);
  ai.reg18.flush(&status, false);
  EXPECT_EQ(sim.window.log(), (std::vector<tAccess>{wr(0x27, 1, 1), wr(0x18, 2, 0)}));
  EXPECT_EQ(ai.regArray20[7].id(), 22u);
}

// The same timer class is used at two bases, 0x40 in AI and 0x30 in DI, so its offset 0x2C appears
// as 0x6C and as 0x5C.
TEST(InputTimer, OffsetsFollowTheHolder) {
  tSimulatedBus sim(0x90);
  tStatus2 status;
  tAI ai(&sim.bus, &status);
  tDI di(&sim.bus, &status);
  ai.inTimer.writeInterruptControl(0x80, &status);  // enabling source 15
  di.inTimer.writeInterruptControl(0x00400100, &status);
  di.inTimer.acknowledgeInterruptBit22(1, &status);
  // Field 6 is the single bit 5 and goes out as 0x20. A 2 does not fit in one bit and is refused
  // below.
  ai.inTimer.reg00.writeField(6, 1, &status, false);
  ai.inTimer.writeConfigStrobe(16, &status);
  EXPECT_EQ(sim.window.log(), (std::vector<tAccess>{wr(0x6C, 4, 0x80), wr(0x5C, 4, 0x00400100), wr(0x5C, 4, 1u << 22),
                                                    wr(0x40, 4, 0x20), wr(0x78, 2, 0x10)}));
  sim.window.clearLog();
  tStatus2 a, b, c;
  ai.inTimer.reg00.writeField(6, 2, &a, false);
  ai.inTimer.reg38.writeField(0, 0x10000, &b, false);
  EXPECT_EQ(ai.inTimer.reg00.getField(0, &c), 0xDEADBEEFu);
  EXPECT_EQ(a.getCode(), -50005);
  EXPECT_EQ(b.getCode(), -50005);
  EXPECT_EQ(c.getCode(), -50009);
  for (uint32_t field : {4u, 10u, 14u, 17u, 19u, 21u}) {
    tStatus2 local;
    ai.inTimer.reg04.setField(field, 0, &local);
    EXPECT_EQ(local.getCode(), -50003) << "field " << field;
  }
  sim.window.setReadValue(0x54, 2, 0xBEEF);
  ai.inTimer.status14.refresh(&status);
  EXPECT_EQ(ai.inTimer.status14.softCopy(), 0xBEEF);
  tStatus2 held;
  fail(held);
  // With an error in the status the hardware is not read and the soft copy becomes all ones, so
  // the 0xBEEF read before is lost.
  ai.inTimer.status14.refresh(&held);
  EXPECT_EQ(ai.inTimer.status14.softCopy(), 0xFFFF);
  // Routing writes by handle: 0x08000002 is field 1 (bit 0) of 0x04.
  ai.inTimer.writeField(0x08000002, 1, &status);
  // One read, not two, because the refresh with the failed status never reached the bus. The write
  // by handle goes out at once, to offset 0x04 of the timer at 0x40.
  EXPECT_EQ(sim.window.log(), (std::vector<tAccess>{rd(0x54, 2, 0xBEEF), wr(0x44, 4, 1)}));
  EXPECT_EQ(status.getCode(), 0);
}

class DIBlock : public testing::Test {
 protected:
  // The whole QTM3 register space, with the DI window at its place.
  tSimulatedBus sim{0x600, 0x04, 0x530};
  tStatus2 status;
  // The map's window starts at 0x530, so register offset 0x10 is at bus address 0x540 and 0x24 at
  // 0x554.
  tDI di{&sim.bus, &status};
};

TEST_F(DIBlock, InterruptStrobesWriteExactlyTheirWords) {
  di.reg24.write(0x21, &status);      // enable source 0 with its acknowledge
  di.reg24.write(0x82, &status);      // enable source 1
  // The strobe sends bit 4 alone, 0x10. Bits from the writes before it are not merged in, so
  // nothing is enabled or acknowledged twice.
  di.strobeReg24Bit4(1, &status);     // disable source 0
  di.strobeReg24Bit6(1, &status);     // disable source 1
  di.reg24.writeBit0(1, &status);     // acknowledge source 0
  di.reg24.writeBit1(1, &status);     // acknowledge source 1
  di.reg24.writeBit0(0, &status);     // a 0 still makes one write
  di.inTimer.writeInterruptControl(0x10000010, &status);  // input-timer source 13
  std::vector<tAccess> expected;
  for (uint64_t word : {0x21, 0x82, 0x10, 0x40, 0x01, 0x02, 0x00}) expected.push_back(wr(0x554, 4, word));
  // Three offsets add up here: 0x530 for the map, 0x30 for the timer in it and 0x2C for the
  // register give 0x58C.
  expected.push_back(wr(0x58C, 4, 0x10000010));
  EXPECT_EQ(sim.window.log(), expected);
  tStatus2 a, b;
  di.reg24.writeField(5, 2, &a, false);
  di.reg24.writeField(3, 1, &b, false);
  EXPECT_EQ(a.getCode(), -50005);
  EXPECT_EQ(b.getCode(), -50003);
}

TEST_F(DIBlock, ReadersSettersAndTheSplitViewsOf0x10) {
  tStatus2 held;
  fail(held);
  // On a failed status the result is all ones, so the bit reads as set. A caller must check the
  // status before trusting it.
  EXPECT_EQ(di.reg10R.readBit0(&held), 1u);
  EXPECT_EQ(di.reg10R.softCopy(), 0xFFFFFFFFu);
  EXPECT_EQ(di.reg10R.getField(1, &held), 0xFFFFFFFFu);
  // The setter keeps the low two bits of 6, binary 110, and stores 2 without reporting an error.
  di.reg04W.setBits14To15(6, &status);
  EXPECT_EQ(di.reg04W.getField(4, &status), 2u);
  // This view is for reading: setting a field changes its soft copy but marks nothing dirty, and
  // flushing it is refused with -50012.
  di.reg10R.setField(1, 1, &status);
  EXPECT_EQ(di.dirtyByte(0), 0);
  tStatus2 a;
  di.reg10R.flush(&a, false);
  EXPECT_EQ(a.getCode(), -50012);
  sim.window.setReadValue(0x540, 4, 0x3);
  // The write view and the read view keep separate soft copies. The reader gets bit 1 of the 0x3
  // set on the bus, and the writer still holds 0xF0F0 afterwards.
  di.reg10W.write(0xF0F0, &status, false);
  EXPECT_EQ(di.reg10R.readBit1(&status), 1u);
  EXPECT_EQ(di.reg10W.softCopy(), 0xF0F0u);
  tStatus2 b;
  EXPECT_EQ(di.reg01.getField(1, &b), 0xFFu);
  EXPECT_EQ(b.getCode(), -50003);
  // Static lookups that need no map object: field 12 is the single bit 31, so its mask is
  // 0x80000000 and its shift 31.
  EXPECT_EQ(tDI::tReg0C::fieldMask(12, &status), 0x80000000u);
  EXPECT_EQ(tDI::tReg0C::fieldShift(12, &status), 31u);
}

class DOBlock : public testing::Test {
 protected:
  tSimulatedBus sim{0x84, 0x00};
  tStatus2 status;
  tDO map{&sim.bus, &status};
};

TEST_F(DOBlock, WholeWritesHandlesAndLookups) {
  // Sends the registers dirty from reset first, otherwise the unforced write of 0 below could
  // reach the bus.
  map.flushAll(&status);
  sim.window.clearLog();
  map.reg08.write(0, &status, false);  // the value it holds, clean: nothing
  map.reg08.write(0, &status, true);
  map.setField(0x0800000C, 3, &status);  // field 1 of 0x28, soft copy only
  EXPECT_EQ(map.reg28.softCopy(), 3u);
  // Setting the field by handle made no bus access, so the 3 goes out here, at 0x28.
  map.reg28.flush(&status, false);
  map.reg30.writeBits0To11(0xFFFF, &status);
  map.outTimer.writeCommand(0x1, &status);
  EXPECT_EQ(sim.window.log(), (std::vector<tAccess>{wr(0x08, 4, 0), wr(0x28, 4, 3), wr(0x30, 2, 0xFFF), wr(0x34, 4, 1)}));
  tStatus2 a, b;
  // The low part of the handle is id 15, one past the last of this map's 15 registers.
  map.setField(0x0800000F, 1, &a);
  EXPECT_EQ(a.getCode(), -50003);
  EXPECT_EQ(tDO::tReg14::fieldMask(4, &status), 0x3000u);
  // A mask for an unknown field comes back as all ones, so a caller that ignores the status would
  // touch the whole register.
  EXPECT_EQ(tDO::tReg14::fieldMask(6, &b), 0xFFFFFFFFu);
  EXPECT_EQ(b.getCode(), -50003);
  // The output timer sits at 0x34 in this map, not at 0x70 as in AO, so its offset 0x34 ends up at
  // 0x68.
  EXPECT_EQ(map.outTimer.reg34.offset() + map.outTimer.base(), 0x68u);
}

}  // namespace
