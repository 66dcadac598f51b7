// The trigger-block map: its 101 registers, the six select arrays with their
// sync objects, the read views, and what it offers its routing, PFI,
// watchdog and analog-trigger users.
#include <gtest/gtest.h>

#include "qtm3/engine/mapLock.h"
#include "regmaps/qtm3/tTriggers.h"
#include "testkit/registerTable.h"
#include "testkit/sweep.h"

using namespace nMapTest;
using namespace nRegisterTable;

namespace {

// Each entry pairs a field id with its bits: four three-bit fields under the odd ids 1, 3, 5 and
// 7, starting at bits 0, 4, 8 and 12. The rows that use it name the even ids 2, 4 and 6 as
// reserved, so those ids have to be refused and not mapped to the gaps at bits 3, 7 and 11.
const std::string kSelectTriple = "1: 0-2, 3: 4-6, 5: 8-10, 7: 12-14";

// The block's register table; reset gives 0 (or 0x0D10) or keeps the soft
// copy, and marks every write-only register dirty.
const tRegisterTable kTriggerTable = {
    {0, 0x88, 8, kW, "tArray88", "1: 0-3, 3: 7", "2", 0, true, 0, 2, 24, 1},
    {24, 0xA0, 16, kW, "tRegA0", "1: 0-2, 3: 5, 5: 8-9", "2, 4", 0, true, 0x20},
    {25, 0xA2, 16, kW, "tRegA2", "1: 0-3, 3: 12, 5: 14, 6: 15", "2, 4", kKept, true},
    {26, 0xA4, 16, kW, "tRegA4", fieldRun(1, 16, 0), "", 0, true},
    {27, 0xA6, 16, kW, "tRegA6", fieldRun(2, 8, 8), "1", kKept, true},
    {28, 0xA8, 8, kW, "tArrayA8", "1: 0-6", "", 0, true, 0, 6, 8, 1},
    {36, 0xB0, 16, kW, "tRegB0", kSelectTriple, "2, 4, 6", kKept, true},
    {37, 0xB2, 16, kW, "tRegB2", kSelectTriple, "2, 4, 6", kKept, true},
    {38, 0xB4, 16, kW, "tRegB4", kSelectTriple, "2, 4, 6", kKept, true},
    {39, 0xB6, 16, kW, "tRegB6", kSelectTriple, "2, 4, 6", kKept, true},
    {40, 0xB8, 16, kW, "tRegB8", "1: 0-3, 3: 15", "2", kKept, true},
    {41, 0xBA, 8, kW, "tArrayBA", "1: 0-6, 2: 7", "", 0, true, 0, 1, 16, 1},
    {57, 0xCA, 16, kW, "tRegCA", "1: 0-3, 3: 12-13, 4: 14, 5: 15", "2", kKept, true},
    {58, 0xCC, 16, kW, "tRegCC", fieldRun(1, 16, 0), "", kKept, true},
    {59, 0xCE, 8, kW, "tRegCE", fieldRun(1, 8, 0), "", kKept, true},
    {60, 0xCF, 8, kW, "tArrayCF", "1: 0-6", "", 0, true, 0, 3, 8, 1},
    {68, 0xD7, 8, kW, "tRegD7", fieldRun(1, 8, 0), "", 0, true},
    {69, 0xD8, 16, kW, "tRegD8", "1: 0, 2: 1, 3: 2, 5: 4-5, 6: 6, 8: 8-9, 9: 10, 10: 11-12, 11: 13, 12: 14", "4, 7",
     0x0D10, true},
    {70, 0xDA, 16, kW, "tRegDA", "1: 0-4, 3: 6", "2", kKept, true},
    {71, 0xDC, 32, kW, "tRegDCW", "2: 8-13, 3: 14-20, 4: 21-27, 5: 28-30, 6: 31", "1", kKept, true},
    {72, 0xDC, 16, kR, "tRegDCR", "1: 0, 2: 1", "", 0, false},
    {73, 0xE0, 16, kR, "tRegE0R", fieldRun(1, 16, 0), "", 0, false},
    {74, 0xE0, 16, kW, "tRegE0W", "1: 0-15", "", 0, true},
    {75, 0xE2, 16, kW, "tRegE2", "1: 0-15", "", kKept, true},
    {76, 0xE4, 32, kW, "tRegE4", fieldRun(1, 16, 0, 2), "", kKept, true},
    {77, 0xE8, 8, kW, "tArrayE8", "1: 0-6", "", 0, true, 0, 4, 8, 1},
    {85, 0xF0, 8, kW, "tArrayF0", "1: 0-4", "", 0, true, 0, 5, 8, 1},
    {93, 0xF8, 16, kW, "tRegF8", kSelectTriple, "2, 4, 6", kKept, true},
    {94, 0xFA, 16, kW, "tRegFA", kSelectTriple, "2, 4, 6", kKept, true},
    {95, 0xFC, 16, kW, "tRegFC", kSelectTriple, "2, 4, 6", kKept, true},
    {96, 0xFE, 16, kW, "tRegFE", kSelectTriple, "2, 4, 6", kKept, true},
    {97, 0x100, 16, kW, "tReg100", "1: 0-8, 3: 10-11, 5: 13-15", "2, 4", kKept, true},
    {98, 0x102, 16, kW, "tReg102", "1: 0-8, 3: 10-11", "2", kKept, true},
    {99, 0x104, 16, kW, "tReg104", "1: 0-15", "", kKept, true},
    {100, 0x106, 8, kW, "tReg106", "1: 0-7", "", kKept, true},
};

// Gives each test a fresh map over its own simulated bus. The map starts with its writable
// registers dirty, so a test that compares flushes exactly calls flushFromReset first; a test that
// writes single registers can do without it.
class Triggers : public testing::Test {
 protected:
  // 0x107 is one past the byte register at 0x106, the highest offset in the table.
  tSimulatedBus sim{0x107, 0xDC};
  tStatus2 status;
  // Declared after sim and status because its initialiser uses both. Members are destroyed in
  // reverse order, so the map goes while its bus still exists.
  std::unique_ptr<tTriggers> map = buildMap<tTriggers>(sim.bus, &status);
  // Taking the log also empties it, so a comparison covers just the accesses made since the
  // previous take.
  std::vector<tAccess> take() { return sim.take(); }
  // After the first flush every register is clean.
  void flushFromReset() {
    // The reset values go out here and their log entries are thrown away. From then on an unforced
    // flush makes an access only for what the test itself has changed.
    map->flushAll(&status);
    take();
  }
};

TEST_F(Triggers, FollowsItsRegisterTable) {
  // An assertion and not an expectation: the lines below use the map, which is of no use if the
  // build failed.
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_TRUE(sim.window.log().empty()) << "building the map touches no hardware";
  expectMapFollowsTable(*map, kTriggerTable, sim);
}

TEST_F(Triggers, ResetGivesTheTableValues) {
  EXPECT_EQ(map->regD8.softCopy(), 0x0D10);
  // 0x0D10 has bits 4, 8, 10 and 11 set. Field 5 (bits 4-5), field 8 (bits 8-9), field 9 (bit 10)
  // and field 10 (bits 11-12) therefore read 1 each, which adds up to 4.
  EXPECT_EQ(map->regD8.getField(5, &status) + map->regD8.getField(8, &status) + map->regD8.getField(9, &status) +
                map->regD8.getField(10, &status),
            4u);
  expectResetFollowsTable(*map, kTriggerTable, sim);
}

TEST_F(Triggers, RefusesReservedAndUnknownFieldIds) { expectFieldsFollowTable(*map, kTriggerTable, sim); }

// A getter on a failed status answers 0xFFFFFFFF, whatever the width.
TEST_F(Triggers, AFailedStatusTouchesNothing) {
  // The word argument selects the 32-bit answer. The registers of tSynthetic differ here: a 16-bit
  // one answers 0xFFFF in the same situation.
  expectNothingOnFailedStatus(*map, kTriggerTable, sim, tFailedGetter::word);
}

// Descriptors in array-number order, each with its sync object and first
// element; element i of an array at its first offset + i.
TEST_F(Triggers, SelectArraysAndTheirSyncObjects) {
  // The number is the array's own and not its position: group(0) carries number 1 although its
  // first register id is 41, while the elements with ids 0 to 23 belong to number 2.
  struct tArray {
    uint32_t number;
    uint32_t firstId;
    uint32_t firstOffset;
    uint32_t count;
  };
  // The rows stand in the order in which group() hands the descriptors out, which follows neither
  // ids nor offsets.
  const tArray arrays[] = {{1, 41, 0xBA, 16}, {2, 0, 0x88, 24}, {3, 60, 0xCF, 8},
                           {4, 77, 0xE8, 8},  {5, 85, 0xF0, 8}, {6, 28, 0xA8, 8}};
  std::vector<iSync*> syncs;
  for (uint32_t g = 0; g < 6; ++g) {
    SCOPED_TRACE(testing::Message() << "array " << arrays[g].number);
    tRegisterGroup* group = map->group(g);
    // Asserted because the next lines dereference the descriptor; the sync pointer below is
    // asserted so that no null enters the list.
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->number, arrays[g].number);
    ASSERT_NE(group->sync, nullptr);
    // Comparing with the sync objects of the earlier arrays shows that no two arrays share one, so
    // holding one array's lock does not hold up users of another.
    for (iSync* other : syncs) EXPECT_NE(group->sync, other);
    syncs.push_back(group->sync);
    EXPECT_EQ(group->firstElement(), map->registerById(arrays[g].firstId));
    for (uint32_t k = 0; k < arrays[g].count; ++k) {
      // For example, array 2 with k = 5 gives id 5 at offset 0x8D. The elements are bytes, so id
      // and offset advance together by one.
      tMapRegister* element = map->registerById(arrays[g].firstId + k);
      EXPECT_EQ(element->getArrayDescriptor(), group);
      EXPECT_EQ(element->offset(), arrays[g].firstOffset + k);
    }
  }
  // An index past the last array gives null and not an error, since group() takes no status.
  EXPECT_EQ(map->group(6), nullptr);
  EXPECT_EQ(map->pfiSelectArray(), map->group(0)) << "the PFI line configuration's lock";
  EXPECT_EQ(map->arrayBA[10].offset(), 0xC4u) << "PFI line 10's select";
  EXPECT_EQ(map->arrayBA[10].id(), 51u);

  // The array's lock is held from here to the end of the test, as a user that configures a PFI
  // line would hold it around the write.
  tSyncScope locked(map->pfiSelectArray()->sync);
  map->arrayBA[10].writeBits0to6(11, &status, false);
  // No flush came first, so the other registers are still dirty, yet the one write is all that
  // goes out: writing an element does not carry its neighbours along.
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0xC4, 1, 11)}));
}

TEST_F(Triggers, TheSyncObjectsCloseInReverseOrder) {
  // The map is moved into the helper, which leaves the fixture's pointer null, so nothing may use
  // the map after this line. The numbers are those of the arrays, last one first.
  EXPECT_EQ(closingOrderOf(std::move(map)), (std::vector<uint32_t>{6, 5, 4, 3, 2, 1}));
}

TEST(TriggersBuild, ASyncObjectThatCannotBeOpenedFailsTheMap) {
  // A plain test with its own bus: the fixture would build a map before the sweep starts.
  tSimulatedBus sim(0x107, 0xDC);
  uint64_t refused = 0;
  // The body runs repeatedly while the sweep makes allocations fail, so everything it needs is
  // built anew inside it and only the counter lives outside.
  nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
    tStatus2 status;
    std::unique_ptr<tTriggers> map = buildMap<tTriggers>(sim.bus, &status);
    // Without a map there is nothing to check: such a run is left out of the count, which covers
    // just maps that exist but report a failure.
    if (map == nullptr) return;
    // Once a fault has fired and the map still exists, the failure must show in the status; a map
    // that reported success without one of its locks would be used unprotected.
    if (nPlatformHarness::tAllocationFaults::fired()) {
      EXPECT_EQ(status.getCode(), kErrOutOfMemory);
      ++refused;
      return;
    }
    EXPECT_EQ(status.getCode(), 0);
    // In a run without a fault the map has to work, not merely report code 0, so a forced write
    // goes through one of the select elements.
    map->arrayBA[0].write(1, &status, true);
    EXPECT_EQ(status.getCode(), 0);
  });
  // Six also rules out further allocation failures behind an existing map: another one would raise
  // the count.
  EXPECT_EQ(refused, 6u) << "one per select array";
}

TEST_F(Triggers, ElementsFlushOnlyThemselves) {
  flushFromReset();
  map->array88[5].setBits0to3(0xF, &status);
  map->array88[6].setBit7(1, &status);
  // The elements of array88 carry ids 0 to 23, so ids 5 and 6 are the two elements just set.
  EXPECT_EQ(map->isDirty(5, &status), 1);
  EXPECT_EQ(map->isDirty(6, &status), 1);
  map->array88[5].flush(&status, false);
  EXPECT_EQ(map->isDirty(5, &status), 0);
  EXPECT_EQ(map->isDirty(6, &status), 1);
  map->arrayF0[7].write(0x1F, &status, false);
  // The same value again, unforced on a clean register, makes no access; 0xF7 therefore appears
  // once in the log.
  map->arrayF0[7].write(0x1F, &status, false);
  map->arrayCF[0].writeBits0to6(40, &status, false);
  map->arrayA8[3].write(0x7F, &status, true);
  // Element offsets are the array's first offset plus the index: 0x88 + 5, 0xF0 + 7, 0xCF + 0 and
  // 0xA8 + 3. The 0x8E of array88[6] is absent because that element is still waiting for its own
  // flush.
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x8D, 1, 0xF), wr(0xF7, 1, 0x1F), wr(0xCF, 1, 40), wr(0xAB, 1, 0x7F)}));
}

TEST_F(Triggers, RegisterOffsetsById) {
  std::vector<tElement> elements = elementsOf(kTriggerTable);
  // The six array rows expand to 16 + 24 + 8 + 8 + 8 + 8 = 72 elements, and the 29 single
  // registers bring the total to 101.
  ASSERT_EQ(elements.size(), 101u);
  for (const tElement& e : elements) {
    EXPECT_EQ(map->registerOffset(e.id, &status), e.offset) << "id " << e.id;
    EXPECT_EQ(map->getRegisterOffset(e.id, &status), e.offset) << "id " << e.id;
  }
  // A read view and a write register may share one offset, so an offset does not identify a
  // register; the id does.
  for (uint32_t id : {71u, 72u}) EXPECT_EQ(map->getRegisterOffset(id, &status), 0xDCu);
  for (uint32_t id : {73u, 74u}) EXPECT_EQ(map->getRegisterOffset(id, &status), 0xE0u);
  // The low 25 bits, 0x61, are id 97, and the field bits above them (5 << 27 = 0x28000000) are
  // dropped.
  EXPECT_EQ(map->getRegisterOffset(0x28000061, &status), 0x100u) << "a handle names its register";
  EXPECT_EQ(status.getCode(), 0);
  tStatus2 a, b;
  // 101 is the first id past the table. Both calls get a status of their own, because a status
  // that already holds an error would hide whether the second call reports one.
  EXPECT_EQ(map->getRegisterOffset(101, &a), 0xFFFFFFFFu);
  EXPECT_EQ(map->registerOffset(101, &b), 0xFFFFFFFFu);
  EXPECT_EQ(a.getCode(), -50003);
  // Refusals by the map itself carry this spelling; those raised by one of its registers carry the
  // lower-case one, as in the field tests below.
  EXPECT_EQ(fileOf(a), "tTriggers");
  EXPECT_EQ(b.getCode(), -50003);
}

TEST_F(Triggers, TheArmBitOf0xA0GoesOutOnce) {
  flushFromReset();
  // 9 is binary 1001, and the three-bit field keeps 001. The typed setters mask like this, whereas
  // setField further down refuses a value that is too wide.
  map->regA0.setBits0to2(9, &status);
  EXPECT_EQ(map->regA0.softCopy(), 1) << "bits beyond the field are dropped";
  map->regA0.setBit5(2, &status);
  EXPECT_EQ(map->regA0.softCopy(), 1) << "only bit 0 of the value counts";
  map->regA0.setBit5(1, &status);
  // Writes 0x21, then takes bit 5 out of the soft copy. If the bit stayed there, every later write
  // to this register would arm again.
  map->regA0.flush(&status, false);
  EXPECT_EQ(map->regA0.getField(3, &status), 0u);
  // The register counts as clean although the soft copy (0x01) now differs from the last value
  // written (0x21), so dropping the pulse does not cause a second write.
  EXPECT_EQ(map->isDirty(24, &status), 0);
  map->regA0.flush(&status, false);
  // The unforced flush before this one writes nothing. The forced one shows what is left in the
  // soft copy: 0x01, without the arm bit.
  map->regA0.flush(&status, true);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0xA0, 2, 0x21), wr(0xA0, 2, 0x01)}));

  tStatus2 tooWide;
  // 8 needs four bits and field 1 has three. The refusal must leave both the soft copy and the
  // dirty mark as they were; 7, the largest value that fits, is accepted below.
  map->regA0.setField(1, 8, &tooWide);
  EXPECT_EQ(tooWide.getCode(), -50005);
  EXPECT_EQ(fileOf(tooWide), "ttriggers");
  EXPECT_EQ(map->regA0.softCopy(), 1);
  EXPECT_EQ(map->isDirty(24, &status), 0);
  map->regA0.setField(1, 7, &status);
  EXPECT_EQ(map->isDirty(24, &status), 1);
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(Triggers, UnchangedValuesStayClean) {
  flushFromReset();
  map->regA6.setField(9, 0, &status);
  map->regA4.setBit3(0, &status);
  // Both marks are 0 or 1, so a sum of 0 means that neither register became dirty.
  EXPECT_EQ(map->isDirty(27, &status) + map->isDirty(26, &status), 0);
  map->regA4.writeField(4, 0, &status, false);
  EXPECT_TRUE(take().empty());
  // Force is what sends an unchanged value; the same call without it, just above, stayed silent.
  map->regA4.writeField(4, 0, &status, true);
  map->regA6.writeField(9, 1, &status, false);
  // Fields 2 to 9 of 0xA6 are single bits from bit 8 upward, so field 9 is bit 8 + 7 = 15, or
  // 0x8000.
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0xA4, 2, 0), wr(0xA6, 2, 0x8000)})) << "field 9 of 0xA6 is bit 15";
}

TEST_F(Triggers, FieldZeroTakesTheRegistersWidth) {
  tStatus2 a;
  // 0x10000 is the first value that no longer fits 16 bits, as 0x100 is for the byte register
  // below. In the 32-bit registers every value fits.
  map->regA4.writeField(0, 0x10000, &a, false);
  EXPECT_EQ(a.getCode(), -50005);
  tStatus2 b;
  map->array88[0].setField(0, 0x100, &b);
  EXPECT_EQ(b.getCode(), -50005);
  map->regDCW.writeField(0, 0xFFFFFFFF, &status, false);
  map->regE4.writeField(0, 0x89ABCDEF, &status, false);
  EXPECT_EQ(status.getCode(), 0);
  // The refused calls leave no trace here, even though their registers were still dirty from
  // reset.
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0xDC, 4, 0xFFFFFFFF), wr(0xE4, 4, 0x89ABCDEF)}));
}

TEST_F(Triggers, TheViewsOf0xDCAnd0xE0) {
  flushFromReset();
  sim.window.setReadValue(0xDC, 2, 0x0002);
  sim.window.setReadValue(0xE0, 2, 0xA5C3);
  // One refresh reads the hardware into the soft copy; getField then answers from that copy
  // without another access. Bit 1 of 0x0002 is field 2.
  map->regDCR.refresh(&status);
  EXPECT_EQ(map->regDCR.getField(2, &status), 1u);
  map->regE0W.write(0x1234, &status, false);
  // readField refreshes before it answers, hence the two reads of 0xE0 in the log. 0xA5C3 has bit
  // 0 set and bit 2 clear, so fields 1 and 3 read 1 and 0.
  EXPECT_EQ(map->regE0R.readField(1, &status), 1u);
  EXPECT_EQ(map->regE0R.readField(3, &status), 0u);
  EXPECT_EQ(map->regE0R.getField(0, &status), 0xA5C3u) << "the last value refreshed";
  // On a write-only register readField answers from the soft copy, so it returns what was written,
  // not the 0xA5C3 that the bus would give at this offset.
  EXPECT_EQ(map->regE0W.readField(0, &status), 0x1234u) << "never from the bus";
  EXPECT_EQ(map->isDirty(73, &status), 0);
  EXPECT_EQ(map->isDirty(74, &status), 0);
  // This access is four bytes wide, unlike the two-byte refresh of regDCR at the same offset; the
  // log tells them apart.
  EXPECT_EQ(map->readBack(&status), 0x0002u);
  EXPECT_EQ(take(), (std::vector<tAccess>{rd(0xDC, 2, 0x0002), wr(0xE0, 2, 0x1234), rd(0xE0, 2, 0xA5C3),
                                          rd(0xE0, 2, 0xA5C3), rd(0xDC, 4, 0x0002)}));
  EXPECT_EQ(status.getCode(), 0);

  tStatus2 held;
  fail(held);
  // The refresh makes no access but still overwrites the soft copy with all ones, so the 0xA5C3
  // read earlier is gone.
  map->regE0R.refresh(&held);
  EXPECT_EQ(map->regE0R.softCopy(), 0xFFFF);
  EXPECT_EQ(map->regE0R.getField(16, &status), 1u) << "every field reads as all ones";
  // With a good status a one-bit field reads 1; with the failed one the answer is the full 32-bit
  // word, so a caller can tell the two apart.
  EXPECT_EQ(map->regE0R.getField(5, &held), 0xFFFFFFFFu);
  EXPECT_EQ(map->regE0R.readField(5, &held), 0xFFFFFFFFu);
  EXPECT_TRUE(take().empty());
}

TEST_F(Triggers, RefusalsOfTheReadViewsAndTheWriteOnlyRegisters) {
  tStatus2 a, b, c;
  // Each refusal gets its own status. -50012 answers an attempt to write a read view, -50009 an
  // attempt to read a write-only register.
  map->regE0R.writeField(1, 1, &a, false);
  map->regDCR.flush(&b, true);
  map->regE0W.refresh(&c);
  EXPECT_EQ(a.getCode(), -50012);
  EXPECT_EQ(b.getCode(), -50012);
  EXPECT_EQ(c.getCode(), -50009);
  EXPECT_EQ(fileOf(a), "ttriggers");
  // With no status there is nowhere to report, and the refusal is silent; the empty log at the end
  // shows that it still holds.
  map->regE0R.writeField(1, 1, nullptr, false);
  map->regE0W.refresh(nullptr);
  map->regE0R.setField(1, 1, nullptr);
  EXPECT_EQ(map->regE0R.softCopy(), 1) << "a read view takes a planted value";
  EXPECT_EQ(map->isDirty(73, &status), 0) << "and is never dirty";
  EXPECT_TRUE(take().empty());
}

TEST_F(Triggers, MapLevelOperationsByIdAndHandle) {
  flushFromReset();
  EXPECT_EQ(map->isDirty(0x08000029, &status), 0);
  // 0x29 is 41, the id of arrayBA[0], so this setter and the handles around it concern one
  // register.
  map->arrayBA[0].setBits0to6(16, &status);
  EXPECT_EQ(map->isDirty(0x08000029, &status), 1) << "the handle's field bits are ignored";
  // Clearing the mark writes nothing and keeps the value 16 in the soft copy; it goes out later,
  // once the register is marked again.
  map->clearDirty(41, &status);
  EXPECT_EQ(map->isDirty(41, &status), 0);
  map->markDirty(0x10000029, &status);
  EXPECT_EQ(map->isDirty(41, &status), 1);
  tStatus2 beyond;
  // An id past the table gives 0 as well as an error, so the answer alone does not tell a clean
  // register from an unknown one.
  EXPECT_EQ(map->isDirty(101, &beyond), 0);
  EXPECT_EQ(beyond.getCode(), -50003);
  EXPECT_EQ(fileOf(beyond), "tTriggers");

  map->flush(26, &status, false);
  EXPECT_TRUE(take().empty()) << "a clean 0xA4 is not written";
  map->flush(26, &status, true);
  map->flush(41, &status, false);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0xA4, 2, 0), wr(0xBA, 1, 16)}));

  tStatus2 tooWide;
  map->writeField(0x28000061, 8, &tooWide);  // 0x100, field 5: bits 13..15
  EXPECT_EQ(tooWide.getCode(), -50005);
  EXPECT_TRUE(take().empty());
  // 5 shifted to bit 13 is 0xA000. The write goes out at once, while the setField that follows
  // waits in the soft copy.
  map->writeField(0x28000061, 5, &status);
  map->setField(0x08000045, 1, &status);  // 0xD8 field 1: soft copy only
  EXPECT_EQ(map->regD8.softCopy(), 0x0D11);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x100, 2, 0xA000)}));
  EXPECT_EQ(status.getCode(), 0);
  // This puts an error into the shared status, so no later step of the test may rely on it; the
  // loop below uses fresh ones.
  map->setField(0x08000045, 2, &status);
  EXPECT_EQ(status.getCode(), -50005) << "field 1 of 0xD8 is one bit";
  // 0x65 is 101, the first unknown id, once without field bits and once with field 1.
  for (uint32_t handle : {0x00000065u, 0x08000065u}) {
    tStatus2 local;
    map->writeField(handle, 0, &local);
    EXPECT_EQ(local.getCode(), -50003);
  }
}

TEST_F(Triggers, TheChassisFlagBit) {
  flushFromReset();
  map->writeFlagBit(1, &status);
  // The write form went out immediately; the set form changes the soft copy and leaves register 59
  // dirty until a flush.
  map->setFlagBit(0, &status);
  EXPECT_EQ(map->isDirty(59, &status), 1);
  map->regCE.flush(&status, false);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0xCE, 1, 1), wr(0xCE, 1, 0)}));
}

// PFI line i's watchdog state code is field i + 1 of 0xE4: handles
// 0x0800004C, 0x1000004C, ... 0x8000004C.
TEST_F(Triggers, WatchdogLineHandles) {
  flushFromReset();
  for (uint32_t line = 0; line < 16; ++line) {
    uint32_t handle = map->watchdogLineHandle(line, &status);
    EXPECT_EQ(handle, 0x0800004Cu + (line << 27)) << "line " << line;
    map->setField(handle, line % 4 == 0 ? 0 : 2 + line % 2, &status);
  }
  map->regE4.flush(&status, false);
  map->regE2.write(0x0F0F, &status, false);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0xE4, 4, 0xECECECEC), wr(0xE2, 2, 0x0F0F)}));
  tStatus2 beyond;
  EXPECT_EQ(map->watchdogLineHandle(16, &beyond), 0xFFFFFFFFu);
  EXPECT_EQ(beyond.getCode(), -50003);
}

// While the watchdog has expired a line, no routed write may touch that
// line's select element, through whichever field.
TEST(TriggersGuards, TheWatchdogGuardCoversEveryFieldOfAnExpiredLinesSelect) {
  struct tCase {
    const char* what;
    uint32_t handle;
    // Bit i of the mask stands for PFI line i being expired.
    uint32_t mask;
    bool refused;
  };
  const tCase cases[] = {
      {"field 1 of line 3, expired", 0x0800002C, 1u << 3, true},
      {"the whole byte of line 3, expired", 0x0000002C, 1u << 3, true},
      {"bit 7 of line 3, expired", 0x1000002C, 1u << 3, true},
      {"field 1 of line 4, not expired", 0x0800002D, 1u << 3, false},
      {"line 0", 0x08000029, 1u << 0, true},
      {"line 15", 0x00000038, 1u << 15, true},
      {"line 15 under a mask of the other lines", 0x08000038, 0x7FFF, false},
      {"0xA4, not a select", 0x08000000 | 26, 0xFFFF, false},
      {"the element after the selects", 0x08000039, 0xFFFF, false},
      {"the element before the selects", 0x08000028, 0xFFFF, false},
      {"a handle of another map's width", 0x0800002C | (1u << 24), 0xFFFF, false},
  };
  for (const tCase& c : cases) {
    EXPECT_EQ(tTriggers::watchdogGuardRefuses(c.handle, c.mask), c.refused) << c.what;
  }
  for (uint32_t line = 0; line < 16; ++line) {
    // Field 2 is used on purpose: the line follows from the register id alone.
    EXPECT_EQ(tTriggers::pfiLineOfHandle(makeFieldHandle(41 + line, 2)), line);
  }
  EXPECT_EQ(tTriggers::pfiLineOfHandle(57), tTriggers::kNoPfiLine);
}

TEST(TriggersGuards, TheRoutingSetupGuardOffsets) {
  for (uint32_t offset = 0x88; offset < 0x107; ++offset) {
    // Two places count: 0xA4, and the sixteen select bytes from 0xBA to 0xBA + 15 = 0xC9. The loop
    // visits odd offsets too, so 0xA5, the upper byte of 0xA4, is checked to be outside.
    bool pfi = offset == 0xA4 || (offset >= 0xBA && offset <= 0xC9);
    EXPECT_EQ(tTriggers::isPfiLineConfigurationOffset(offset), pfi) << std::hex << offset;
  }
}

// The record's words are per port: only their low 8 bits name lines.
TEST(TriggersPfi, LineSetupFromARecord) {
  struct tCase {
    const char* what;
    // Three words per port, port 0 first. In each group the second word has a 1 for a line that is
    // not driven, and the third holds the levels of the driven ones.
    uint32_t record[6];
    uint16_t states;
    uint16_t drive;
    uint16_t levels;
  };
  const tCase cases[] = {
      {"the built-in default: nothing driven", {1, 0xFF, 0, 1, 0xFF, 0}, 0xA55A, 0x0000, 0xA55A},
      {"everything driven, levels from the record", {0, 0, 0x0F, 0, 0, 0xF0}, 0xFFFF, 0xFFFF, 0xF00F},
      {"port 0 undriven, port 1 driven", {0, 0xFF, 0, 0, 0x00, 0x81}, 0x0033, 0xFF00, 0x8133},
      {"a port-0 word wider than its port", {0, 0x1FF, 0x100, 0, 0x00, 0x00}, 0x0133, 0xFF00, 0x0033},
      {"a port-1 word wider than its port", {0, 0x00, 0x00, 0, 0xFFFF00F0, 0xFFFFFFFF}, 0x0000, 0x0FFF, 0x0F00},
  };
  for (const tCase& c : cases) {
    // The states supply the level of every undriven line, so a line driven later starts from the
    // level it had.
    tTriggers::tPfiLineSetup setup = tTriggers::pfiLineSetup(c.record, c.states);
    EXPECT_EQ(setup.driveMask, c.drive) << c.what;
    EXPECT_EQ(setup.levels, c.levels) << c.what;
  }
}

TEST_F(Triggers, EveryOperationStopsOnAFailedStatus) {
  tStatus2 held;
  fail(held);
  map->regA0.writeBit5(1, &held, true);
  map->arrayBA[0].write(16, &held, true);
  map->writeField(0x08000029, 1, &held);
  map->setField(0x08000029, 1, &held);
  map->flush(26, &held, true);
  map->flushAll(&held, true);
  // Register 72 is a read view whose mark is 0, and 24 is still dirty from reset. Had either call
  // acted, the dirtyByte checks below would show it.
  map->markDirty(72, &held);
  map->clearDirty(24, &held);
  EXPECT_EQ(map->readBack(&held), 0xFFFFFFFFu);
  // The 0 comes from the failed status and not from the register: dirtyByte, which takes no
  // status, shows that 24 is dirty.
  EXPECT_EQ(map->isDirty(24, &held), 0);
  EXPECT_EQ(map->getRegisterOffset(24, &held), 0xFFFFFFFFu);
  EXPECT_EQ(map->regA4.getField(1, &held), 0xFFFFFFFFu);
  EXPECT_EQ(tTriggers::tRegA4::fieldMask(1, &held), 0xFFFFFFFFu);
  // The first error stays in the status; none of the calls above replaces it.
  EXPECT_EQ(held.getCode(), -50150);
  EXPECT_EQ(map->dirtyByte(24), 1);
  EXPECT_EQ(map->dirtyByte(72), 0);
  EXPECT_EQ(map->regA0.softCopy(), 0);
  EXPECT_TRUE(take().empty());
}

}  // namespace
