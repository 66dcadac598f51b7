// The counter map: its register table, the acknowledge bits of 0x2C in
// source order, the routing handles, and the register rules its users rely on.
#include <gtest/gtest.h>

#include <iterator>

#include "regmaps/qtm3/tCounter.h"
#include "testkit/registerTable.h"

using namespace nMapTest;
using namespace nRegisterTable;

namespace {

// Fields 2 to 14 sit one bit above their id, and from field 16 on the distance is three. Reserved
// ids 1, 15 and 20 fall at bits 0-2, 16-18 and 23. Both 0x2C and 0x30 use this layout.
const std::string kAcknowledgeFields =
    "2: 3, 3: 4, 4: 5, 5: 6, 6: 7, 7: 8, 8: 9, 9: 10, 10: 11, 11: 12, 12: 13, 13: 14, 14: 15, 16: 19, 17: 20, "
    "18: 21, 19: 22, 21: 24, 22: 25, 23: 26, 24: 27, 25: 28, 26: 29, 27: 30, 28: 31";

// The counter's register table. Reset marks the write-only registers dirty
// and leaves their soft copies; it zeroes the read views.
const tRegisterTable kCounterTable = {
    {0, 0x00, 16, kW, "tReg00", "1: 0, 3: 2, 5: 4, 7: 7, 9: 9, 11: 13, 12: 14, 13: 15", "2, 4, 6, 8, 10", kKept, true,
     0xE295},
    {1, 0x02, 16, kW, "tReg02", "1: 0-1, 2: 2, 3: 3-4, 4: 5-6, 5: 7, 6: 8-9, 7: 10-11, 8: 12, 9: 13, 10: 14, 11: 15",
     "", kKept, true},
    {2, 0x04, 32, kR, "tReg04R", "1: 0-31", "", 0, false},
    {3, 0x04, 32, kW, "tReg04W", "1: 0-31", "", kKept, true},
    {4, 0x08, 32, kW, "tReg08W", "1: 0-31", "", kKept, true},
    {5, 0x08, 32, kR, "tReg08R", "1: 0-31", "", 0, false},
    {6, 0x0C, 16, kW, "tReg0CW", "1: 0, 2: 1-6, 3: 7-12, 4: 13, 5: 14, 6: 15", "", kKept, true},
    {7, 0x0C, 32, kR, "tReg0CR",
     "1: 0, 3: 2, 5: 4, 7: 8, 9: 10, 10: 11, 11: 12, 13: 14, 14: 15, 15: 16, 16: 17, 17: 18, 19: 20, 21: 23, 22: 24, "
     "23: 25, 24: 26, 25: 27, 26: 28, 27: 29, 28: 30",
     "2, 4, 6, 8, 12, 18, 20", 0, false},
    {8, 0x0E, 16, kW, "tReg0E", "1: 0-7", "", kKept, true},
    {9, 0x10, 16, kW, "tReg10W", "1: 0-2, 2: 3, 3: 4, 4: 5-6, 5: 7, 6: 8-13, 7: 14, 8: 15", "", kKept, true},
    {10, 0x10, 32, kR, "tReg10R", "1: 0-31", "", 0, false},
    {11, 0x12, 16, kW, "tReg12", "1: 0, 3: 7-12, 4: 13", "2", kKept, true},
    {12, 0x14, 16, kW, "tReg14W", "1: 0, 2: 1, 4: 3, 6: 10-11, 7: 12, 8: 13, 9: 14", "3, 5", kKept, true, 0x8},
    {13, 0x14, 32, kR, "tReg14R", "1: 0-23", "", 0, false},
    {14, 0x16, 16, kW, "tReg16", "1: 0-3", "", kKept, true},
    {15, 0x18, 32, kR, "tReg18R", "1: 0-31", "", 0, false},
    {16, 0x18, 32, kStrobe, "tReg18W", "1: 0-31", "", 0, false},
    {17, 0x1C, 16, kW, "tReg1C", "1: 0-5, 2: 6, 3: 7, 4: 8-10, 5: 11, 6: 12, 8: 15", "7", kKept, true, 0x800},
    {18, 0x1E, 16, kW, "tReg1E", "1: 0-2, 3: 8", "2", kKept, true, 0x100},
    {19, 0x20, 32, kW, "tReg20", "1: 0-31", "", kKept, true},
    {20, 0x24, 32, kW, "tReg24", "1: 0-31", "", kKept, true},
    {21, 0x28, 32, kStrobe, "tReg28", "1: 0-31", "", 0, false},
    {22, 0x2C, 32, kStrobe, "tReg2C", kAcknowledgeFields, "1, 15, 20", 0, false},
    {23, 0x30, 32, kStrobe, "tReg30", kAcknowledgeFields, "1, 15, 20", 0, false},
    {24, 0x34, 32, kW, "tReg34",
     "2: 6-7, 3: 8-9, 4: 10-11, 5: 12-13, 6: 14-15, 7: 16-17, 8: 18-19, 9: 20-21, 10: 22-23, 11: 24-25, 12: 26-27, "
     "13: 28-29, 14: 30-31",
     "1", kKept, true},
    {25, 0x38, 32, kW, "tReg38", "1: 0-5, 3: 8-13, 5: 16-21", "2, 4", kKept, true},
    {26, 0x3C, 16, kW, "tReg3C", "1: 0, 2: 1, 3: 2, 4: 3, 5: 4", "", kKept, true},
    {27, 0x3E, 16, kW, "tReg3E", "1: 0-1, 2: 2, 3: 3, 5: 8, 7: 10-11, 8: 12, 10: 14-15", "4, 6, 9", kKept, true},
};

// One counter on a 0x40-byte window whose read-back is at 0x0C. It is built by a member
// initialiser, so sim and status must be declared above it. After construction the write-only
// registers are dirty, so tests that count writes either flush first or reckon with that first
// write.
class Counter : public testing::Test {
 protected:
  tSimulatedBus sim{0x40, 0x0C};
  tStatus2 status;
  std::unique_ptr<tCounter> counter = buildMap<tCounter>(sim.bus, &status);
  std::vector<tAccess> take() { return sim.take(); }
};

TEST_F(Counter, FollowsItsRegisterTable) {
  ASSERT_EQ(status.getCode(), 0);
  // No row of the table resets from the hardware, so unlike the configuration port maps this one
  // builds without a read.
  EXPECT_TRUE(sim.window.log().empty()) << "building a counter touches no hardware";
  expectMapFollowsTable(*counter, kCounterTable, sim);
}

// kKept is the point here: reset must leave the write-only soft copies as they are while marking
// them dirty, and must clear the read views without doing so.
TEST_F(Counter, ResetMarksTheWriteOnlyRegistersAndZeroesTheReadViews) {
  expectResetFollowsTable(*counter, kCounterTable, sim);
}

TEST_F(Counter, RefusesReservedAndUnknownFieldIds) { expectFieldsFollowTable(*counter, kCounterTable, sim); }

// A getter on a failed status answers all ones of the register's width.
TEST_F(Counter, AFailedStatusTouchesNothing) {
  expectNothingOnFailedStatus(*counter, kCounterTable, sim, tFailedGetter::width);
}

// Each counter sits in a window of its own, 0x300 + 0x40 * i of the QTM3
// window; its acknowledges land there and nowhere else.
TEST(Counters, FourInstancesEachInItsOwnWindow) {
  // Four windows of 0x40 bytes from 0x300 end exactly at 0x400.
  nSim::tSimRegisterWindow window(0x400);
  // Declared before the counters so that each bus outlives the counter built on it; locals are
  // destroyed in reverse order.
  std::vector<std::unique_ptr<tMemoryMappedRegisterBus>> buses;
  std::vector<std::unique_ptr<tCounter>> counters;
  tStatus2 status;
  for (uint32_t i = 0; i < 4; ++i) {
    // The cast to a byte pointer makes the sum count bytes.
    auto* base = static_cast<volatile uint8_t*>(window.base()) + 0x300 + 0x40 * i;
    buses.push_back(std::make_unique<tMemoryMappedRegisterBus>(base, 0x40, 0x0C, &status));
    counters.push_back(buildMap<tCounter>(*buses.back(), &status));
  }
  ASSERT_EQ(status.getCode(), 0);
  // Counter 2 starts at 0x380, so its read-back register is at 0x38C. The value is set there
  // alone, and a counter reading at another base would not return it.
  window.setReadValue(0x300 + 0x40 * 2 + 0x0C, 4, 0x1234);
  // Counter i acknowledges source i + 1. The offset shows which window was hit and the bit shows
  // which source: counter 1 writes bit 30 at 0x340 + 0x2C = 0x36C.
  for (uint32_t i = 0; i < 4; ++i) counters[i]->acknowledgeInterrupt(1 + i, &status);
  EXPECT_EQ(counters[2]->readBack(&status), 0x1234u);
  EXPECT_EQ(window.log(), (std::vector<tAccess>{wr(0x32C, 4, 1u << 31), wr(0x36C, 4, 1u << 30), wr(0x3AC, 4, 1u << 19),
                                                wr(0x3EC, 4, 1u << 21), rd(0x38C, 4, 0x1234)}));
}

// Sources 1..12 are acknowledged by bits 31, 30, 19, 21, 22, 29, 27, 28, 20,
// 26, 25, 24 of 0x2C; source 0 has none.
TEST_F(Counter, AcknowledgeBitsInSourceOrder) {
  const uint32_t bits[12] = {31, 30, 19, 21, 22, 29, 27, 28, 20, 26, 25, 24};
  std::vector<tAccess> expected;
  // Starts at 0 on purpose: source 0 makes no access and raises no error, so thirteen calls give
  // twelve writes.
  for (uint32_t source = 0; source < 13; ++source) counter->acknowledgeInterrupt(source, &status);
  for (uint32_t bit : bits) expected.push_back(wr(0x2C, 4, uint64_t{1} << bit));
  EXPECT_EQ(take(), expected);

  // The typed writers the dispatcher may call instead, in the same order.
  void (tCounter::tReg2C::*writers[12])(uint32_t, tStatus2*) = {
      &tCounter::tReg2C::writeBit31, &tCounter::tReg2C::writeBit30, &tCounter::tReg2C::writeBit19,
      &tCounter::tReg2C::writeBit21, &tCounter::tReg2C::writeBit22, &tCounter::tReg2C::writeBit29,
      &tCounter::tReg2C::writeBit27, &tCounter::tReg2C::writeBit28, &tCounter::tReg2C::writeBit20,
      &tCounter::tReg2C::writeBit26, &tCounter::tReg2C::writeBit25, &tCounter::tReg2C::writeBit24};
  // Calls each writer through its member pointer on the strobe. The log must equal the one from
  // acknowledgeInterrupt, so a pair of sources swapped in either list is caught.
  for (auto writer : writers) (counter->reg2C.*writer)(1, &status);
  EXPECT_EQ(take(), expected);
  EXPECT_EQ(status.getCode(), 0);

  // 13 is the first source past the end and is reported as an error, unlike source 0.
  tStatus2 beyond;
  counter->acknowledgeInterrupt(13, &beyond);
  EXPECT_EQ(beyond.getCode(), -50150);
  EXPECT_EQ(fileOf(beyond), "tCounter");
  tStatus2 held;
  fail(held);
  // A failed status blocks the write, while a null status has no error to report and lets it
  // through.
  counter->acknowledgeInterrupt(1, &held);
  counter->acknowledgeInterrupt(1, nullptr);
  EXPECT_EQ(held.getCode(), -50150);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x2C, 4, 1u << 31)})) << "only the call with a null status stores";
}

// The 18 handles of the board routing, as its table gives them.
struct tRoutingHandle {
  // The field id sits in the bits from 27 up and the register id in the low bits. 0x30000006 is 6
  // << 27 plus 6, field 6 of register 6.
  uint32_t handle;
  uint32_t offset;  // of the register the handle decodes to
  unsigned width;
  uint32_t field;
  // First and last bit of the field within the register, both inclusive.
  unsigned lo, hi;
};

const tRoutingHandle kRoutingHandles[] = {
    {0x08000006, 0x0C, 16, 1, 0, 0},   {0x10000006, 0x0C, 16, 2, 1, 6},   {0x18000006, 0x0C, 16, 3, 7, 12},
    {0x20000006, 0x0C, 16, 4, 13, 13}, {0x28000006, 0x0C, 16, 5, 14, 14}, {0x30000006, 0x0C, 16, 6, 15, 15},
    {0x10000009, 0x10, 16, 2, 3, 3},   {0x30000009, 0x10, 16, 6, 8, 13},  {0x1800000B, 0x12, 16, 3, 7, 12},
    {0x2000000B, 0x12, 16, 4, 13, 13}, {0x0800000E, 0x16, 16, 1, 0, 3},   {0x08000011, 0x1C, 16, 1, 0, 5},
    {0x10000011, 0x1C, 16, 2, 6, 6},   {0x08000019, 0x38, 32, 1, 0, 5},   {0x18000019, 0x38, 32, 3, 8, 13},
    {0x28000019, 0x38, 32, 5, 16, 21}, {0x28000001, 0x02, 16, 5, 7, 7},   {0x48000001, 0x02, 16, 9, 13, 13},
};

TEST_F(Counter, TheRoutingHandlesWriteTheirFields) {
  // The registers are dirty after construction. Flushing them first means that each write seen
  // below comes from the handle under test.
  counter->flushAll(&status);
  take();
  // Stops here on a different count, since the loop indexes this list by the map's own number of
  // handles.
  ASSERT_EQ(std::size(kRoutingHandles), tCounter::kRoutingHandleCount);
  for (uint32_t i = 0; i < tCounter::kRoutingHandleCount; ++i) {
    const tRoutingHandle& h = kRoutingHandles[i];
    SCOPED_TRACE(testing::Message() << std::hex << "handle 0x" << h.handle);
    EXPECT_EQ(counter->routingHandle(i, &status), h.handle) << "routing table order";
    EXPECT_TRUE(tCounter::isRoutingHandle(h.handle));
    EXPECT_EQ(fieldHandleField(h.handle), h.field);
    // Decoding goes through the map's register lookup, so the handle's low bits must match the ids
    // of the register table.
    tMapRegister* reg = counter->registerById(fieldHandleRegister(h.handle));
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg->offset(), h.offset);
    EXPECT_EQ(reg->kind(), tRegisterKind::writeOnly);

    // The widest value the field takes goes out in one write at the
    // register, over exactly the field's bits; one more is refused.
    uint64_t before = reg->softValue();
    // For 0x10000006, bits 1 to 6, this is (1 << 6) - 1 = 63, and shifted to its place it covers
    // 0x7E.
    uint32_t widest = (1u << (h.hi - h.lo + 1)) - 1;
    counter->writeFieldByHandle(h.handle, widest, &status);
    uint64_t fieldBits = uint64_t{widest} << h.lo;
    EXPECT_EQ(take(), (std::vector<tAccess>{wr(h.offset, h.width / 8, before | fieldBits)}));
    tStatus2 tooWide;
    counter->writeFieldByHandle(h.handle, widest + 1, &tooWide);
    EXPECT_EQ(tooWide.getCode(), -50005);
    // Puts the field back to 0 and drops that write, so the next handle on the same register does
    // not start from a full field.
    counter->writeFieldByHandle(h.handle, 0, &status);
    take();
  }
  EXPECT_EQ(status.getCode(), 0);
  // Near misses: a read view, a field past the last one of register 6, an existing field that is
  // not routed, a whole-register handle, and register id 28, one past the end of the table.
  for (uint32_t other : {0x08000007u, 0x38000006u, 0x08000001u, 0x00000006u, 0x0800001Cu}) {
    EXPECT_FALSE(tCounter::isRoutingHandle(other)) << std::hex << other;
  }
  tStatus2 beyond;
  // Valid indexes run from 0 to 17.
  EXPECT_EQ(counter->routingHandle(18, &beyond), 0xFFFFFFFFu);
  EXPECT_EQ(beyond.getCode(), -50003);
}

TEST_F(Counter, WritesByHandle) {
  counter->flushAll(&status);
  take();
  counter->writeFieldByHandle(0x28000001, 1, &status);  // register 0x02, field 5: bit 7
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x02, 2, 0x80)}));
  // The write cleared the dirty state that register 1 had since reset, so the same value again has
  // no reason to go out.
  EXPECT_EQ(counter->dirtyByte(1), 0);
  counter->writeFieldByHandle(0x28000001, 1, &status);
  EXPECT_TRUE(take().empty()) << "unchanged and clean: no write";
  counter->writeFieldByHandle(0x08000016, 1, &status);  // the strobe 0x2C, field 1 is reserved
  counter->writeFieldByHandle(0x10000015, 7, &status);  // strobe 0x28, field 2 does not exist
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(status.getCode(), -50003);

  tStatus2 beyond;
  // Register id 28 does not exist. The map itself reports this under its mixed-case name, while
  // the read views below are refused under the lower-case one.
  counter->writeFieldByHandle(0x0000001C, 0, &beyond);
  EXPECT_EQ(beyond.getCode(), -50003);
  EXPECT_EQ(fileOf(beyond), "tCounter");
  // These ids are the read views of the table. Writing one by handle is refused with a code of its
  // own, distinct from the one for an unknown field.
  for (uint32_t id : {2u, 5u, 7u, 10u, 13u, 15u}) {
    tStatus2 local;
    counter->writeFieldByHandle(makeFieldHandle(id, 1), 0, &local);
    EXPECT_EQ(local.getCode(), -50012) << "read view " << id;
    EXPECT_EQ(fileOf(local), "tcounter");
  }
  EXPECT_TRUE(take().empty());
}

// The last column of a table row marks pulse bits: they are sent with a write and then cleared
// from the soft copy, so a later write of another field does not trigger them again.
TEST_F(Counter, PulseBitsGoOutOnceAndTheRestStays) {
  counter->reg00.writeField(3, 1, &status, false);
  EXPECT_EQ(counter->reg00.softCopy(), 0);
  // Field 3 is bit 2. Its 1 was dropped after the first write, so the same call counts as a change
  // and goes out once more.
  counter->reg00.writeField(3, 1, &status, false);
  counter->reg00.writeField(0, 0xFFFF, &status, false);
  // The pulse bits of 0x00 are 0xE295. After 0xFFFF has been sent, 0xFFFF without them leaves
  // 0x1D6A, and the next pulse of bit 2 goes out as 0x1D6E.
  EXPECT_EQ(counter->reg00.softCopy(), 0x1D6A) << "only the bits outside the pulse fields stay";
  counter->reg00.writeField(3, 1, &status, false);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x00, 2, 0x0004), wr(0x00, 2, 0x0004), wr(0x00, 2, 0xFFFF),
                                          wr(0x00, 2, 0x1D6E)}));

  counter->reg1C.setBits0to5(0x2A, &status);
  counter->reg1C.setBit15(1, &status);
  // Field 5 is bit 11, a pulse: 0x882A is sent, made of 0x2A, 0x8000 and 0x800, and 0x802A
  // remains.
  counter->reg1C.writeField(5, 1, &status, false);
  EXPECT_EQ(counter->reg1C.softCopy(), 0x802A);
  counter->reg14W.writeBit3(1, &status);
  counter->reg1E.writeBit8(1, &status);
  EXPECT_EQ(counter->reg14W.softCopy(), 0);
  EXPECT_EQ(counter->reg1E.softCopy(), 0);
  // The forced flush sends 0, which shows that the pulse of bit 8 is not repeated from the soft
  // copy.
  counter->reg1E.flush(&status, true);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x1C, 2, 0x882A), wr(0x14, 2, 0x8), wr(0x1E, 2, 0x100), wr(0x1E, 2, 0)}));
  EXPECT_EQ(status.getCode(), 0);
}

// An unforced write needs a changed value or a dirty register. The first flush goes out because
// reset left the register dirty; the flush and the equal write after it do not, and a forced one
// does.
TEST_F(Counter, WritesOnlyWhenForcedChangedOrDirty) {
  counter->reg1C.flush(&status, false);
  EXPECT_EQ(counter->dirtyByte(17), 0);
  counter->reg1C.flush(&status, false);
  counter->reg1C.writeField(1, 0, &status, false);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x1C, 2, 0)}));
  counter->reg1C.writeField(1, 0, &status, true);
  counter->reg20.write(0, &status, false);  // dirty from reset
  counter->reg20.write(0, &status, false);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x1C, 2, 0), wr(0x20, 4, 0)}));
}

TEST_F(Counter, RangeChecksBelongToTheFieldOperations) {
  // Each rule names register id, field, value and expected code. Register 6, field 2 covers bits 1
  // to 6, so 63 is its largest value and 64 is refused.
  const std::vector<tFieldRule> rules = {
      {"two into a one-bit field", 0, 1, 2, -50005},
      {"a reserved id", 0, 2, 0, -50003},
      {"beyond a 16-bit register", 1, 0, 0x10000, -50005},
      {"seven bits into a six-bit field", 6, 2, 64, -50005},
      {"beyond the last id", 11, 5, 0, -50003},
  };
  expectFieldRules(*counter, rules, "tcounter");
  // 7 is cut to its low two bits, 3, and no error is raised. A caller that needs the range check
  // has to use the field operations.
  counter->reg02.setBits0to1(7, &status);  // the typed setters drop what does not fit
  EXPECT_EQ(counter->reg02.softCopy(), 3);
  EXPECT_EQ(status.getCode(), 0);
}

// Strobes have no soft copy to compare with or to merge into, so each store goes out, a zero or a
// repeated value included, and carries nothing but the given field.
TEST_F(Counter, StrobesStoreTheFieldAlone) {
  counter->reg2C.writeField(28, 1, &status, false);
  counter->reg2C.writeField(28, 0, &status, false);
  for (uint32_t v : {0u, 0xDEADBEEFu, 0xFFFFFFFFu}) counter->reg28.writeField(1, v, &status, false);
  counter->reg30.writeBit3(1, &status);
  counter->reg18W.write(0x89ABCDEF, &status);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x2C, 4, 0x80000000), wr(0x2C, 4, 0), wr(0x28, 4, 0), wr(0x28, 4, 0xDEADBEEF),
                                          wr(0x28, 4, 0xFFFFFFFF), wr(0x30, 4, 0x8), wr(0x18, 4, 0x89ABCDEF)}));
  tStatus2 tooWide;
  counter->reg2C.writeField(28, 2, &tooWide, false);
  EXPECT_EQ(tooWide.getCode(), -50005);
  // The three reserved ids and the first one past the end are refused alike.
  for (uint32_t field : {1u, 15u, 20u, 29u}) {
    tStatus2 local;
    counter->reg2C.writeField(field, 1, &local, false);
    EXPECT_EQ(local.getCode(), -50003) << "field " << field;
  }
  tStatus2 a, b;
  // The answer comes with an error and is no echo of a write: 0x2C has received just 0x80000000
  // and 0 so far.
  EXPECT_EQ(counter->reg2C.getField(0, &a), 0xDEADBEEFu);
  EXPECT_EQ(a.getCode(), -50009);
  // With nothing kept there is nothing to flush, not even by force.
  counter->reg2C.flush(&b, true);
  EXPECT_EQ(b.getCode(), -50012);
  EXPECT_TRUE(take().empty());
}

TEST_F(Counter, ReadViews) {
  // 0x800 is bit 11, which the read view of 0x0C numbers as field 10.
  sim.window.setReadValue(0x0C, 4, 0x00000800);
  counter->reg0CR.refresh(&status);
  // getField answers from the soft copy that refresh loaded, while readBit11 reads the bus again;
  // hence two reads in the log.
  EXPECT_EQ(counter->reg0CR.getField(10, &status), 1u);
  EXPECT_EQ(counter->reg0CR.readBit11(&status), 1u);
  tStatus2 reserved;
  EXPECT_EQ(counter->reg0CR.readField(2, &reserved), 0xFFFFFFFFu);
  EXPECT_EQ(reserved.getCode(), -50003);
  EXPECT_EQ(take(), (std::vector<tAccess>{rd(0x0C, 4, 0x800), rd(0x0C, 4, 0x800)})) << "a refused id reads nothing";

  // The write view shares offset 0x0C with the read view but is 16 bits wide, and its value does
  // not leak into the other copy.
  counter->reg0CW.write(0xFFFF, &status, false);
  EXPECT_EQ(counter->reg0CR.softCopy(), 0x800u) << "the views keep their own soft copies";
  tStatus2 held;
  fail(held);
  // On a failed status refresh fills the soft copy with ones and does not read, so the old 0x800
  // is gone. The status keeps its first error.
  counter->reg0CR.refresh(&held);
  EXPECT_EQ(counter->reg0CR.softCopy(), 0xFFFFFFFFu);
  EXPECT_EQ(held.getCode(), -50150);
  // Field 1 is a single bit, yet the failed answer has the width of the whole register.
  EXPECT_EQ(counter->reg0CW.getField(1, &held), 0xFFFFu) << "all ones of the width";
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x0C, 2, 0xFFFF)}));

  tStatus2 a;
  counter->reg0CW.refresh(&a);
  EXPECT_EQ(a.getCode(), -50009);
  // Field 6 is bit 15 of the 0xFFFF written above. Unlike refresh, this read is not an error, and
  // it makes no bus access.
  EXPECT_EQ(counter->reg0CW.readField(6, &status), 1u) << "a write-only register answers from its soft copy";
  EXPECT_TRUE(take().empty());
}

TEST_F(Counter, FieldLookups) {
  // Field 12 is bit 13, hence the mask 0x2000 and the shift 13.
  EXPECT_EQ(tCounter::tReg2C::fieldMask(12, &status), 0x2000u);
  EXPECT_EQ(tCounter::tReg2C::fieldShift(12, &status), 13u);
  // A reserved id gives an empty mask and no error; an id past the last field, 29 below, gives all
  // ones and fails.
  EXPECT_EQ(tCounter::tReg2C::fieldMask(15, &status), 0u);
  tStatus2 a, b;
  EXPECT_EQ(tCounter::tReg2C::fieldMask(29, &a), 0xFFFFFFFFu);
  EXPECT_EQ(tCounter::tReg2C::fieldShift(29, &b), 0xFFFFFFFFu);
  EXPECT_EQ(a.getCode(), -50003);
  EXPECT_EQ(fileOf(a), "tCounter");
  EXPECT_EQ(b.getCode(), -50003);
}

// Each call would write, change or read something on a good status, several of them by force. The
// checks at the end show the soft copy still 0 and the reset's dirty mark still in place.
TEST_F(Counter, EveryOperationStopsOnAFailedStatus) {
  tStatus2 held;
  fail(held);
  counter->reg1C.writeField(1, 1, &held, true);
  counter->reg1C.flush(&held, true);
  counter->reg2C.writeBit31(1, &held);
  counter->writeFieldByHandle(0x08000011, 1, &held);
  counter->flushAll(&held, true);
  counter->reg1C.setBit6(1, &held);
  // The failed answer is all ones cut to the one bit that this reader returns.
  EXPECT_EQ(counter->reg0CR.readBit11(&held), 1u);
  // isDirty says 0 because of the failed status, not because the register is clean: dirtyByte
  // takes no status and still shows 1 below.
  EXPECT_EQ(counter->isDirty(17, &held), 0);
  EXPECT_EQ(held.getCode(), -50150);
  EXPECT_EQ(counter->reg1C.softCopy(), 0);
  EXPECT_EQ(counter->dirtyByte(17), 1);
  EXPECT_TRUE(take().empty());
}

}  // namespace
