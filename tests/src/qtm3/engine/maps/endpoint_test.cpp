// The endpoint map: status-push controls, interrupt status push with its
// pulse bits, three arrays; and the field tables of the directly pushed
// status words.
#include <gtest/gtest.h>

#include "harness/faults.h"
#include "regmaps/qtm3/tQtmEndpointRegMap.h"
#include "regmaps/qtm3/tStatusPushingDirectStatusRegisters.h"
#include "testkit/registerTable.h"
#include "testkit/sweep.h"

using namespace nMapTest;
using namespace nRegisterTable;

namespace {

// Reset zeroes the read-only soft copies and marks every writable register
// dirty, keeping the 0 its soft copy has from construction.
tRegisterTable endpointTable() {
  // Row columns are id, offset, width, access, class name, the fields as "id: bits", the reserved
  // field ids, the soft copy after reset, whether the register is dirty after reset, and the mask
  // of its pulse bits. In 0x2204 the mask 0x3 covers fields 1 and 2, so neither stays in the soft
  // copy once written.
  tRegisterTable t = {
      {0, 0x2200, 32, kR, "tReg2200", "1: 0-7, 2: 8-15", "", 0, false},
      {1, 0x2204, 32, kRW, "tReg2204", "1: 0, 2: 1", "", kKept, true, 0x3},
      {2, 0x2208, 32, kRW, "tReg2208", "1: 0-7", "", kKept, true},
      {3, 0x2000, 32, kR, "tReg2000", "1: 0-7, 2: 8-15", "", 0, false},
      {4, 0x2004, 32, kRW, "tReg2004", "1: 0, 2: 1", "", kKept, true, 0x3},
      {5, 0x2008, 32, kRW, "tReg2008", "1: 0-31", "", kKept, true},
      {6, 0x200C, 32, kRW, "tReg200C", "1: 0-31", "", kKept, true},
  };
  // An array takes one row but as many ids as it has elements. The last three numbers are array
  // number, length and stride: 16 slots 4 bytes apart use ids 7 to 22, so slot 15 is id 22 at
  // 0x20BC.
  t.push_back({7, 0x2080, 32, kRW, "tRegArray2080", "1: 0, 2: 1, 3: 2", "", kKept, true, 0x7, 1, 16, 4});
  // Ids 23 to 38. The slots are read-only, so reset leaves them clean and a flush must pass over
  // them.
  t.push_back({23, 0x2100, 32, kR, "tRegArray2100", "1: 0-7", "", 0, false, 0, 2, 16, 4});
  // Ids 39 to 166, which makes 167 the first id the map refuses. Field id 2 is reserved, so the
  // top two bits are field 3.
  t.push_back({39, 0x2400, 32, kW, "tRegArray2400", "1: 0-17, 3: 30-31", "2", kKept, true, 0, 3, 128, 4});
  return t;
}

TEST(EndpointMap, ResetStateAndFirstFlushFollowTheBlockTable) {
  // 0x2200 is the register that readBack reads, as the log in the interrupt test below shows.
  expectFreshMapFollowsTable<tQtmEndpointRegMap>(endpointTable(), 0x2200);
}

TEST(EndpointMap, ResetFollowsTheBlockTable) { expectFreshMapResetFollowsTable<tQtmEndpointRegMap>(endpointTable(), 0x2200); }

TEST(EndpointMap, EveryFieldOfTheBlockTable) { expectFreshMapFieldsFollowTable<tQtmEndpointRegMap>(endpointTable()); }

// What a getter answers on a failed status the table does not say: the
// values are left alone.
TEST(EndpointMap, AFailedStatusTouchesNothing) {
  expectFreshMapNothingOnFailedStatus<tQtmEndpointRegMap>(endpointTable(), std::nullopt);
}

TEST(EndpointMap, AllocationFailuresLeaveNothingBehind) {
  // The bus is built outside the sweep, so the lambda covers only the status and the map.
  tSimulatedBus sim(0x2838, 0x2200);
  nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
    tStatus2 status;
    auto map = buildMap<tQtmEndpointRegMap>(sim.bus, &status);
    // No map at all is an accepted outcome, and nothing is asked of the status then.
    if (map == nullptr) return;
    // A run in which a failure was injected must report it. The run that gets through without one
    // must end with code 0.
    EXPECT_EQ(status.getCode(), nPlatformHarness::tAllocationFaults::fired() ? kErrOutOfMemory : 0)
        << "a sync object that cannot be opened fails the map";
  });
}

class Endpoint : public testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse. The map's initialiser uses both sim
  // and status, so they have to stand before it.
  tSimulatedBus sim{0x2838, 0x2200};
  tStatus2 status;
  std::unique_ptr<tQtmEndpointRegMap> map = buildMap<tQtmEndpointRegMap>(sim.bus, &status);

  void flushFresh() {
    // Reset leaves every writable register dirty. Flushing them and dropping the log lets a test
    // see only the writes it causes itself.
    map->flushAll(&status);
    sim.take();
  }
};

// What the interrupt dispatcher does when it is built and when it goes.
TEST_F(Endpoint, InterruptStatusPushStartsAndStopsWithPulseBits) {
  flushFresh();
  // The register is clean and already holds 0, so only the forced write puts this 0 on the bus.
  map->reg2208.writeBits0to7(0, &status, true);
  map->reg2204.writeBit0(1, &status);
  map->readBack(&status);
  EXPECT_EQ(map->reg2204.getField(1, &status), 0u) << "a pulse bit drops from the soft copy after its write";
  map->reg2204.writeBit1(1, &status);
  map->readBack(&status);
  map->reg2204.writeBit1(1, &status);  // again: a pulse goes out every time
  EXPECT_EQ(map->reg2204.softCopy(), 0u);
  // Id 1 is 0x2204. The pulse bit must not leave its register dirty, or a later flush would write
  // the register once more.
  EXPECT_EQ(map->dirtyByte(1), 0);
  EXPECT_EQ(sim.take(), (tLog{wr(0x2208, 4, 0), wr(0x2204, 4, 1), rd(0x2200, 4, 0), wr(0x2204, 4, 2),
                              rd(0x2200, 4, 0), wr(0x2204, 4, 2)}));
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(Endpoint, AStartBitSetBeforeTheFirstFlushGoesOutOnceWithIt) {
  // This changes the soft copy only. The 1 reaches the bus with the flush below, which also clears
  // it from the soft copy.
  map->reg2004.setBit0(1, &status);
  map->reg2008.set(0x12345000, &status);
  map->flushAll(&status);
  EXPECT_EQ(map->reg2004.softCopy(), 0u);
  map->flushAll(&status, true);
  tLog log = sim.take();
  // The two flushes share one log. This check keeps the fixed indexes below inside it.
  ASSERT_GE(log.size(), 6u);
  // A flush goes by id and skips the read-only ids 0 and 3. Positions 0 to 3 are therefore ids 1,
  // 2, 4 and 5, at 0x2204, 0x2208, 0x2004 and 0x2008.
  EXPECT_EQ(log[0], wr(0x2204, 4, 0));
  EXPECT_EQ(log[2], wr(0x2004, 4, 1));
  EXPECT_EQ(log[3], wr(0x2008, 4, 0x12345000));
  size_t writable = 5 + 16 + 128;  // ids 1, 2, 4, 5, 6 and arrays 1 and 3
  // One flush makes 5 + 16 + 128 = 149 writes and two make 298. The forced flush starts at index
  // 149, so 0x2004 comes again at 151.
  ASSERT_EQ(log.size(), 2 * writable);
  EXPECT_EQ(log[writable + 2], wr(0x2004, 4, 0)) << "the forced flush does not repeat the start bit";
}

TEST_F(Endpoint, WriteFieldOfAPulseBitWritesEveryTime) {
  flushFresh();
  // With no force, a write needs a change or a dirty register. The pulse bit falls back to 0 after
  // each write, so the second 1 is a change again and goes out.
  map->reg2004.writeField(1, 1, &status, false);
  EXPECT_EQ(map->reg2004.softCopy(), 0u);
  map->reg2004.writeField(1, 1, &status, false);
  map->reg2004.writeField(1, 0, &status, false);  // nothing changes, nothing dirty: no write
  EXPECT_EQ(sim.take(), (tLog{wr(0x2004, 4, 1), wr(0x2004, 4, 1)}));
  tStatus2 wide;
  // Field 2 is the single bit 1, so the value 2 does not fit. The call is refused before it
  // reaches the bus.
  map->reg2004.writeField(2, 2, &wide, false);
  EXPECT_EQ(wide.getCode(), -50005);
  EXPECT_EQ(sim.take(), tLog{});
}

TEST_F(Endpoint, SlotControlBit2ByIndex) {
  flushFresh();
  // Setting touches the soft copy alone: 1 << 2 gives 4, and the slot's id 7 + 15 = 22 becomes
  // dirty. The write to slot 3 below sends 0x2080 + 3 * 4 = 0x208C and leaves slot 15 pending.
  map->setBit2Field(15, 1, &status);
  EXPECT_EQ(map->regArray2080[15].softCopy(), 4u);
  EXPECT_EQ(map->dirtyByte(22), 1);
  map->writeBit2Field(3, 1, &status);
  EXPECT_EQ(sim.take(), tLog{wr(0x208C, 4, 4)});
  EXPECT_EQ(map->regArray2080[3].softCopy(), 0u) << "bit 2 is a pulse bit too";
  const struct {
    uint32_t slot;
    uint32_t value;
    int32_t code;
  } kRefused[] = {{16, 1, -50003}, {0xFFFFFFFFu, 1, -50003}, {0, 2, -50005}};
  for (const auto& c : kRefused) {
    SCOPED_TRACE(testing::Message() << "slot " << c.slot << " value " << c.value);
    tStatus2 a, b;
    map->setBit2Field(c.slot, c.value, &a);
    // The write is forced so that an empty log can only come from the refusal, not from an
    // unchanged value.
    map->writeBit2Field(c.slot, c.value, &b, true);
    EXPECT_EQ(a.getCode(), c.code);
    EXPECT_EQ(b.getCode(), c.code);
  }
  tStatus2 a;
  map->setBit2Field(16, 1, &a);
  EXPECT_EQ(fileOf(a), "tQtmEndpointRegMap");
  EXPECT_EQ(sim.take(), tLog{});
  EXPECT_EQ(map->regArray2080[0].softCopy(), 0u);
  tStatus2 held;
  // A status that already holds an error stops both calls. Slot 0 is valid and still not written,
  // and the bad slot 99 does not replace the first code.
  fail(held);
  map->writeBit2Field(0, 1, &held, true);
  map->setBit2Field(99, 1, &held);
  EXPECT_EQ(held.getCode(), -50150);
  EXPECT_EQ(sim.take(), tLog{});
}

TEST_F(Endpoint, DescriptorWordsAreWriteOnly) {
  auto& word = map->regArray2400[5];
  tStatus2 a, b, c;
  // The reserved id is refused even for the value 0. Field 1 has 18 bits, so 0x40000 is the first
  // value it cannot take.
  word.setField(2, 0, &a);
  word.setField(1, 0x40000, &b);
  EXPECT_EQ(a.getCode(), -50003);
  EXPECT_EQ(b.getCode(), -50005);
  // Each round replaces the two bits and the last leaves 3 << 30 = 0xC0000000. With field 1 full,
  // the word is 0xC003FFFF.
  for (uint32_t mode = 0; mode <= 3; ++mode) word.setField(3, mode, &status);
  word.setField(1, 0x3FFFF, &status);
  EXPECT_EQ(word.softCopy(), 0xC003FFFFu);
  word.refresh(&c);
  EXPECT_EQ(c.getCode(), -50009);
  EXPECT_EQ(word.readField(1, &status), 0x3FFFFu) << "reads answer from the soft copy";
  EXPECT_EQ(sim.take(), tLog{}) << "nothing reads the bus";
  word.flush(&status, false);
  EXPECT_EQ(sim.take(), tLog{wr(0x2414, 4, 0xC003FFFF)});
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(Endpoint, MapOperationsByHandle) {
  tStatus2 a, b, c;
  EXPECT_EQ(map->isDirty(167, &a), 0);
  map->markDirty(167, &b);
  map->clearDirty(167, &c);
  for (tStatus2* s : {&a, &b, &c}) {
    EXPECT_EQ(s->getCode(), -50003);
    EXPECT_EQ(fileOf(*s), "tQtmEndpointRegMap");
  }
  // A dirty byte belongs to a whole register, so the field part of the handle makes no difference.
  // Id 166 is still dirty from reset because this test does not flush first.
  EXPECT_EQ(map->isDirty(makeFieldHandle(166, 3), &status), 1);
  map->clearDirty(166, &status);
  EXPECT_EQ(map->isDirty(166, &status), 0);
  map->markDirty(makeFieldHandle(166, 1), &status);
  EXPECT_EQ(map->isDirty(166, &status), 1);
  map->setField(makeFieldHandle(23, 1), 0x7F, &status);  // a slot status register: soft copy only
  EXPECT_EQ(map->regArray2100[0].softCopy(), 0x7Fu);
  EXPECT_EQ(map->dirtyByte(23), 0);
  // Groups are indexed from 0 while their numbers start at 1, so index 2 is array 3.
  EXPECT_EQ(map->group(2)->number, 3u);
  EXPECT_EQ(map->group(2)->firstElement(), &map->regArray2400[0]);
  EXPECT_EQ(sim.take(), tLog{});
  EXPECT_EQ(status.getCode(), 0);
}

// The pushed status words: field tables only.
TEST(DirectlyPushedStatusWords, FieldTablesOfTheFiveFormats) {
  using tTables = tStatusPushingDirectStatusRegisters;
  // The lookups are static functions, so plain pointers let one loop run over formats that share
  // no base type. A position in masks is the field id, and field 0 is the whole word.
  struct tCase {
    const char* format;
    uint32_t (*mask)(uint32_t, tStatus2*);
    uint32_t (*shift)(uint32_t, tStatus2*);
    std::vector<uint32_t> masks;  // field 0, 1, ...
  };
  const std::vector<uint32_t> counted = {0xFFFFFFFF, 0x00FFFFFF, 1u << 24, 1u << 25, 1u << 26};
  const std::vector<uint32_t> flags = {0xFFFFFFFF, 1, 2, 4, 8};
  // The fifth format has the same 24-bit field 1, followed by one flag for each bit from 24 to 31
  // as fields 2 to 9.
  std::vector<uint32_t> fifth = {0xFFFFFFFF, 0x00FFFFFF};
  for (uint32_t b = 24; b < 32; ++b) fifth.push_back(1u << b);
  const tCase kCases[] = {
      {"1", tTables::tFormat1::fieldMask, tTables::tFormat1::fieldShift, counted},
      {"2", tTables::tFormat2::fieldMask, tTables::tFormat2::fieldShift, flags},
      {"3", tTables::tFormat3::fieldMask, tTables::tFormat3::fieldShift, counted},
      {"4", tTables::tFormat4::fieldMask, tTables::tFormat4::fieldShift, flags},
      {"5", tTables::tFormat5::fieldMask, tTables::tFormat5::fieldShift, fifth},
  };
  for (const tCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format);
    tStatus2 status;
    for (uint32_t f = 0; f < c.masks.size(); ++f) {
      EXPECT_EQ(c.mask(f, &status), c.masks[f]) << "field " << f;
      // The shift is the position of the mask's lowest set bit: 0 for 0x00FFFFFF, 25 for 1u << 25.
      // The builtin is undefined for 0, so a zero mask must not enter these lists.
      EXPECT_EQ(c.shift(f, &status), static_cast<uint32_t>(__builtin_ctz(c.masks[f]))) << "field " << f;
    }
    EXPECT_EQ(status.getCode(), 0);
    tStatus2 a, b;
    // The first id past the list gets all ones from both lookups: id 5 for formats 1 to 4, id 10
    // for format 5.
    EXPECT_EQ(c.mask(static_cast<uint32_t>(c.masks.size()), &a), 0xFFFFFFFFu);
    EXPECT_EQ(c.shift(static_cast<uint32_t>(c.masks.size()), &b), 0xFFFFFFFFu);
    EXPECT_EQ(a.getCode(), -50003);
    EXPECT_EQ(b.getCode(), -50003);
    EXPECT_EQ(fileOf(a), "tStatusPushingDirectStatusRegisters");
  }
}

}  // namespace
