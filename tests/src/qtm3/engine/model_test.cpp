// The register model's rules, on a synthetic map that has every kind.
#include <gtest/gtest.h>

#include <functional>

#include "regmapTestSupport.h"
#include "regmaps/testmaps/tSynthetic.h"
#include "regmaps/testmaps/tSyntheticHolder.h"
#include "testkit/registerBusHolderStandIn.h"

using namespace nRegmapTest;

namespace {

// Every rule holds alike on both paths of an access: the direct loads and
// stores into a simulated window and the calls of a bus that is not
// memory-mapped; the accesses each makes are compared exactly.
class RegisterModel : public testing::TestWithParam<tBusPath> {
 protected:
  // 0x100 bytes is the least that tSynthetic accepts at base 0. The parameter picks the path by
  // which the accesses reach the window.
  tBusOverWindow window{GetParam(), 0x100};
  tStatus2 status;
  // Built over the window's bus and reporting into status, so both have to be declared before it.
  tSynthetic map{&window.bus(), &status};

  // Returns the accesses since the last call and empties the log, so the order of take calls
  // decides what each comparison sees.
  std::vector<tAccess> take() { return window.take(); }
  // Sends the reset values and discards their log, so that a later access can only come from the
  // test's own calls. Tests on strobe or direct registers skip it, as those write without a dirty
  // mark.
  void flushAllClean() {
    map.flushAll(&status);
    window.take();
  }
};

// Runs each test of the fixture once per bus path, so one set of expected accesses has to hold for
// both.
INSTANTIATE_TEST_SUITE_P(BothBusPaths, RegisterModel,
                         testing::Values(tBusPath::simulatedWindow, tBusPath::recordingBus), busPathName);

TEST_P(RegisterModel, ResetMarksWritableDirtyAndTheFirstFlushWritesResetValues) {
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_TRUE(take().empty()) << "construction must not touch the hardware";
  for (uint32_t id = 0; id < tSynthetic::kRegisterCount; ++id) {
    // Ids 2 to 5, 7 and 16 to 19 start clean: they are read views or kinds that hold nothing to
    // flush. Id 21 starts dirty although the map has no register object for it.
    bool writable = id == 0 || id == 1 || id == 6 || (id >= 8 && id <= 15) || id == 20 || id == 21;
    EXPECT_EQ(map.dirtyByte(id), writable ? 1 : 0) << "id " << id;
  }
  EXPECT_EQ(map.reg00.softCopy(), 0x12u);

  map.flushAll(&status);
  // The flush goes in id order. Register 21 is dirty but absent here, since a flush skips an id
  // without a table entry.
  std::vector<tAccess> expected = {wr(0x00, 4, 0x12), wr(0x04, 2, 0), wr(0x14, 4, 0)};
  for (uint32_t k = 0; k < 4; ++k) expected.push_back(wr(0x20 + 4 * k, 4, 0));
  for (uint32_t k = 0; k < 4; ++k) expected.push_back(wr(0x40 + 4 * k, 4, 0));
  expected.push_back(wr(0x60, 8, 0));
  EXPECT_EQ(take(), expected);

  map.flushAll(&status);
  EXPECT_TRUE(take().empty()) << "a second flush writes nothing";
  // Force ignores the dirty marks, yet it still leaves out read views, strobes and direct
  // registers, so the list equals that of the first flush.
  map.flushAll(&status, true);
  EXPECT_EQ(take(), expected) << "a forced flush writes every writable register with a table entry";
  EXPECT_EQ(status.getCode(), 0);
}

TEST_P(RegisterModel, UnchangedValuesStayCleanUntilForced) {
  flushAllClean();
  // Field 3 is bits 8 to 15, which are 0 in the reset value 0x12. Setting 0 changes nothing, so
  // the register is not marked.
  map.reg00.setField(3, 0, &status);  // the value it holds
  EXPECT_EQ(map.dirtyByte(0), 0);
  map.reg00.flush(&status, false);
  EXPECT_TRUE(take().empty());
  map.reg00.flush(&status, true);
  EXPECT_EQ(take(), std::vector<tAccess>{wr(0x00, 4, 0x12)});

  map.reg00.writeField(0, 0x12, &status, false);
  EXPECT_TRUE(take().empty()) << "whole write of the clean value, not forced";
  map.reg00.writeField(0, 0x12, &status, true);
  EXPECT_EQ(take(), std::vector<tAccess>{wr(0x00, 4, 0x12)});

  // 0xAB lands in bits 8 to 15 above the 0x12 already there, so the later flush writes 0xAB12 in
  // one access.
  map.reg00.setField(3, 0xAB, &status);
  EXPECT_EQ(map.dirtyByte(0), 1);
  EXPECT_TRUE(take().empty()) << "setField never touches the bus";
  // Flushing by id through the map does the same as flushing the register itself.
  map.flush(0, &status, false);
  EXPECT_EQ(take(), std::vector<tAccess>{wr(0x00, 4, 0xAB12)});
  EXPECT_EQ(status.getCode(), 0);
}

struct tWidthCase {
  const char* what;
  // Picks the register from the map it is handed, so one table can cover registers of different
  // types through their common base.
  std::function<tMapRegister&(tSynthetic&)> reg;
  uint32_t field;
  uint32_t value;
  // The expected status code; 0 means that the value is accepted.
  int32_t code;
};

TEST_P(RegisterModel, ValuesMustFitTheirFieldAndIdsMustNameOne) {
  // The cases come in pairs around a limit: 15 and 16 for four bits, 0xFFFF and 0x10000 for
  // sixteen. They share one map, so an accepted value stays for the cases after it.
  const tWidthCase cases[] = {
      {"4-bit field at 16", [](tSynthetic& m) -> tMapRegister& { return m.reg00; }, 1, 16, -50005},
      {"4-bit field at 15", [](tSynthetic& m) -> tMapRegister& { return m.reg00; }, 1, 15, 0},
      {"32-bit whole", [](tSynthetic& m) -> tMapRegister& { return m.reg00; }, 0, 0xFFFFFFFF, 0},
      {"16-bit whole at 2^16", [](tSynthetic& m) -> tMapRegister& { return m.reg04; }, 0, 0x10000, -50005},
      {"16-bit whole at 2^16-1", [](tSynthetic& m) -> tMapRegister& { return m.reg04; }, 0, 0xFFFF, 0},
      {"8-bit read view whole at 2^8", [](tSynthetic& m) -> tMapRegister& { return m.reg06; }, 0, 0x100, -50005},
      {"reserved id between fields", [](tSynthetic& m) -> tMapRegister& { return m.reg00; }, 2, 0, -50003},
      {"reserved id before the top bit", [](tSynthetic& m) -> tMapRegister& { return m.reg00; }, 4, 0, -50003},
      {"id beyond the table", [](tSynthetic& m) -> tMapRegister& { return m.reg00; }, 6, 0, -50003},
      {"64-bit register has no field 0", [](tSynthetic& m) -> tMapRegister& { return m.reg60; }, 0, 0, -50003},
  };
  for (const tWidthCase& c : cases) {
    SCOPED_TRACE(c.what);
    tStatus2 local;
    tMapRegister& reg = c.reg(map);
    // Taken anew for each case, because earlier cases change the same registers. It holds 64 bits,
    // so it covers reg60 as well.
    uint64_t before = reg.softValue();
    // setField alone is used, so neither an accepted nor a refused value may cause an access; the
    // empty log at the end confirms it.
    reg.setField(c.field, c.value, &local);
    EXPECT_EQ(local.getCode(), c.code);
    if (c.code != 0) {
      EXPECT_EQ(reg.softValue(), before) << "a refused value changes nothing";
      EXPECT_EQ(fileOf(local), "tsynthetic");
    }
  }
  tStatus2 local;
  // A bad field id gives all ones at the register's width, 0xFFFF here, and not the 32-bit word
  // that the static fieldMask gives.
  EXPECT_EQ(map.reg04.getField(4, &local), 0xFFFFu) << "all ones of a 16-bit register";
  EXPECT_EQ(local.getCode(), -50003);
  EXPECT_TRUE(take().empty());
}

struct tRefusalCase {
  const char* what;
  // Operations without a result return 0 from their lambda, so one comparison serves getters and
  // other calls alike.
  std::function<uint32_t(tSynthetic&, tStatus2*)> run;
  int32_t code;
  uint32_t result;
};

TEST_P(RegisterModel, KindsRefuseWhatTheyCannotDo) {
  // -50009 is the answer to a read that the kind does not offer, -50012 to a write. A direct
  // register keeps no soft copy, so getField and setField are refused while readField and
  // writeField work.
  const tRefusalCase cases[] = {
      {"strobe getField", [](tSynthetic& m, tStatus2* s) { return m.reg08.getField(1, s); }, -50009, 0xDEADBEEF},
      {"strobe readField", [](tSynthetic& m, tStatus2* s) { return m.reg08.readField(1, s); }, -50009, 0xDEADBEEF},
      {"strobe flush", [](tSynthetic& m, tStatus2* s) { m.reg08.flush(s, true); return 0u; }, -50012, 0},
      {"strobe setField", [](tSynthetic& m, tStatus2* s) { m.reg08.setField(1, 1, s); return 0u; }, -50012, 0},
      {"strobe refresh", [](tSynthetic& m, tStatus2* s) { m.reg08.refresh(s); return 0u; }, -50009, 0},
      {"write-only refresh", [](tSynthetic& m, tStatus2* s) { m.reg04.refresh(s); return 0u; }, -50009, 0},
      {"read-only flush", [](tSynthetic& m, tStatus2* s) { m.reg06.flush(s, true); return 0u; }, -50012, 0},
      {"read-only writeField", [](tSynthetic& m, tStatus2* s) { m.reg06.writeField(1, 1, s, true); return 0u; },
       -50012, 0},
      {"direct read writeField", [](tSynthetic& m, tStatus2* s) { m.reg10.writeField(1, 1, s, false); return 0u; },
       -50012, 0},
      {"direct getField", [](tSynthetic& m, tStatus2* s) { return m.reg0C.getField(1, s); }, -50009, 0xDEADBEEF},
      {"direct setField", [](tSynthetic& m, tStatus2* s) { m.reg0C.setField(1, 1, s); return 0u; }, -50012, 0},
  };
  for (const tRefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    tStatus2 local;
    // A fresh status per case, since an error left from the previous one would hide a refusal that
    // reports nothing.
    EXPECT_EQ(c.run(map, &local), c.result);
    EXPECT_EQ(local.getCode(), c.code);
    EXPECT_EQ(fileOf(local), "tsynthetic");
    // With a status that holds an error the refusal records nothing, and the
    // getters still answer 0xDEADBEEF; with no status at all it is silent.
    tStatus2 held;
    fail(held);
    EXPECT_EQ(c.run(map, &held), c.result);
    // The held error outlives the refusal: the first error in a status is the one that counts.
    EXPECT_EQ(held.getCode(), -50150);
    EXPECT_EQ(c.run(map, nullptr), c.result);
  }
  // Every case ran three times by now, with a clear, a failed and a null status, and none reached
  // the bus.
  EXPECT_TRUE(take().empty());

  // A strobe counts as writable although its flush is refused: the answer says whether the
  // hardware can be written, not whether there is a soft copy to flush.
  struct {
    tMapRegister& reg;
    bool writable, readable;
  } answers[] = {{map.reg00, true, true},  {map.reg04, true, false}, {map.reg06, false, true},
                 {map.reg08, true, false}, {map.reg0C, true, true},  {map.reg10, false, true}};
  for (auto& a : answers) {
    EXPECT_EQ(a.reg.isWritable(), a.writable) << a.reg.layout().className;
    EXPECT_EQ(a.reg.isReadable(), a.readable) << a.reg.layout().className;
  }
}

TEST_P(RegisterModel, ReadOnlySetFieldPlantsAValueThatReadFieldReplaces) {
  // Setting a field of a read view changes just the soft copy, which lets a value be planted
  // without hardware. The register does not become dirty, as nothing could write it out.
  map.reg06.setField(1, 5, &status);
  EXPECT_EQ(map.reg06.getField(1, &status), 5u);
  EXPECT_EQ(map.dirtyByte(2), 0);
  EXPECT_TRUE(take().empty());
  window.setReadValue(0x06, 1, 0x81);
  // The read replaces the whole byte and not just field 1: the soft copy becomes 0x81 and the
  // planted 5 is gone.
  EXPECT_EQ(map.reg06.readField(1, &status), 1u);
  EXPECT_EQ(map.reg06.softCopy(), 0x81);
  EXPECT_EQ(take(), std::vector<tAccess>{rd(0x06, 1, 0x81)});
}

TEST_P(RegisterModel, StrobesWriteOnlyTheirFieldEveryTime) {
  // A strobe write carries its own field and zeros elsewhere. Field 2 gives 0x2, and the following
  // write of field 1 gives 0x1, not 0x3, so an earlier strobe is not repeated.
  map.reg08.writeField(2, 1, &status, false);
  map.reg08.writeField(1, 1, &status, false);
  // Field 4 starts at bit 8, so 0xAB goes out as 0xAB00.
  map.reg08.writeField(4, 0xAB, &status, false);
  map.reg08.writeField(1, 1, &status, false);  // force plays no part: every call writes
  map.reg08.writeBit1(0, &status);             // a one-bit writer handed 0 writes 0
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x08, 4, 0x2), wr(0x08, 4, 0x1), wr(0x08, 4, 0xAB00), wr(0x08, 4, 0x1),
                                          wr(0x08, 4, 0)}));
  tStatus2 local;
  // 2 does not fit a one-bit field; the check comes before the bus access.
  map.reg08.writeField(1, 2, &local, false);
  EXPECT_EQ(local.getCode(), -50005);
  EXPECT_TRUE(take().empty());
}

TEST_P(RegisterModel, PulseBitsReachTheHardwareOnce) {
  flushAllClean();
  map.pulseGo(1, &status);  // writeBit5: set, then flush
  EXPECT_EQ(take(), std::vector<tAccess>{wr(0x04, 2, 0x20)});
  // The pulse bit left the soft copy once it was written, and the register is clean although 0x20
  // was the last value sent.
  EXPECT_EQ(map.reg04.getField(3, &status), 0u);
  EXPECT_EQ(map.dirtyByte(1), 0);
  // A forced flush sends the soft copy as it stands. Had the pulse stayed in it, this write would
  // trigger it a second time.
  map.reg04.flush(&status, true);
  EXPECT_EQ(take(), std::vector<tAccess>{wr(0x04, 2, 0)});
  map.reg04.setBit5(1, &status);
  // Because the bit dropped to 0, setting it to 1 is a change again. Otherwise a second pulse
  // would be taken for an unchanged value and not be sent.
  EXPECT_EQ(map.dirtyByte(1), 1) << "setting it again marks the register dirty";
  map.reg04.writeField(5, 1, &status, false);  // another field's write carries the pulse too
  EXPECT_EQ(take(), std::vector<tAccess>{wr(0x04, 2, 0x8020)});
  // Field 5 is bit 15 and an ordinary field, so 0x8000 stays while the pulse bit 0x20 drops.
  EXPECT_EQ(map.reg04.softCopy(), 0x8000);
  map.reg04.setBit5(1, &status);
  map.flushAll(&status);  // the map's flush drops it the same way
  EXPECT_EQ(take(), std::vector<tAccess>{wr(0x04, 2, 0x8020)});
  EXPECT_EQ(map.reg04.softCopy(), 0x8000);
  EXPECT_EQ(map.dirtyByte(1), 0);
}

TEST_P(RegisterModel, FieldHandlesSpreadTheFieldIdOverBits25To31) {
  // The low five bits of the field id sit in bits 27 to 31; bit 25 adds 64 and bit 26 adds 32.
  // Both of those set plus 3 << 27 gives 99.
  static_assert(fieldHandleField(0x06000000u | (3u << 27)) == 64 + 32 + 3);
  // The register id is the low 25 bits, whatever the field bits hold.
  static_assert(fieldHandleRegister(0xFFFFFFFFu) == 0x1FFFFFFu);
  // Goes through all 128 ids that seven bits can hold, so packing and unpacking agree for the
  // split upper bits too.
  for (uint32_t field = 0; field < 128; ++field) EXPECT_EQ(fieldHandleField(makeFieldHandle(7, field)), field);

  flushAllClean();
  // The 64-bit register has ids beyond 31, which is what the two extra bits are for: field 64 is
  // its bit 63.
  uint32_t bit63 = makeFieldHandle(20, 64);
  EXPECT_EQ(bit63, 20u | (1u << 25));
  map.setField(bit63, 1, &status);
  EXPECT_EQ(map.reg60.softCopy(), uint64_t{1} << 63);
  map.writeField(makeFieldHandle(20, 1), 1, &status);
  // Writing field 1 sends the whole register, including bit 63, which was only set in the soft
  // copy before.
  EXPECT_EQ(take(), std::vector<tAccess>{wr(0x60, 8, (uint64_t{1} << 63) | 1)});
  ASSERT_EQ(status.getCode(), 0);

  tStatus2 local;
  // 96 sets bits 25 and 26 together, an id that the packing can express but the register does not
  // have.
  map.setField(makeFieldHandle(20, 96), 1, &local);
  EXPECT_EQ(local.getCode(), -50003);

  // 0x1FFFFFF is the largest register id a handle can carry. Each entry point of the map that
  // takes an id or a handle has to check it before it indexes anything.
  std::function<void(tStatus2*)> byId[] = {
      [&](tStatus2* s) { map.isDirty(0x1FFFFFF, s); },     [&](tStatus2* s) { map.markDirty(0x1FFFFFF, s); },
      [&](tStatus2* s) { map.clearDirty(0x1FFFFFF, s); },  [&](tStatus2* s) { map.flush(0x1FFFFFF, s, true); },
      [&](tStatus2* s) { map.setField(0x1FFFFFF, 0, s); }, [&](tStatus2* s) { map.writeField(0x1FFFFFF, 0, s); },
      [&](tStatus2* s) { map.getRegisterOffset(0x1FFFFFF, s); }};
  for (auto& run : byId) {
    tStatus2 s;
    run(&s);
    EXPECT_EQ(s.getCode(), -50003);
    EXPECT_EQ(fileOf(s), "tSynthetic");
  }
  // Register 6 is already dirty from this fixture's...
  map.markDirty(0xF8000000u | 6, &status);  // the field bits of a handle are ignored
  EXPECT_EQ(map.isDirty(0xF8000006u, &status), 1);
}

TEST_P(RegisterModel, AStatusThatHoldsAnErrorChangesNothing) {
  // Everything is clean from here on, so a call that acted in spite of the error would show in a
  // dirty mark, a soft copy or the log.
  flushAllClean();
  tStatus2 held;
  fail(held);
  map.reg00.setField(1, 3, &held);
  map.reg00.writeField(0, 7, &held, true);
  map.reg00.flush(&held, true);
  map.reg04.setBit5(1, &held);
  map.reg04.write(9, &held, true);
  map.reg08.writeField(1, 1, &held, false);
  map.reg08.write(1, &held);
  map.markDirty(0, &held);
  map.flush(1, &held, true);
  map.flushAll(&held, true);
  map.setField(makeFieldHandle(0, 1), 1, &held);
  map.regArray20[0].write(4, &held, true);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(map.reg00.softCopy(), 0x12u);
  EXPECT_EQ(map.reg04.softCopy(), 0u);
  EXPECT_EQ(map.dirtyByte(0), 0);
  EXPECT_EQ(map.isDirty(0, &held), 0);

  EXPECT_EQ(map.reg00.getField(3, &held), 0xFFFFFFFFu);
  // The answer follows the register's width: 0xFFFF for 16 bits, 0xFFFFFFFF for 32.
  EXPECT_EQ(map.reg04.getField(1, &held), 0xFFFFu) << "all ones of the register's width";
  EXPECT_EQ(map.reg0C.readField(1, &held), 0xFFFFFFFFu);
  EXPECT_EQ(map.reg10.readField(1, &held), 0xFFFFu);
  map.reg06.refresh(&held);
  EXPECT_EQ(map.reg06.softCopy(), 0xFF) << "a refresh on a failed status leaves all ones";
  EXPECT_EQ(map.reg14R.readField(1, &held), 0xFFFFFFFFu);
  EXPECT_EQ(map.reg14R.softCopy(), 0xFFFFFFFFu);
  // A typed reader cuts the all ones down to its field, so bit 7 reads 1, which a caller cannot
  // tell from a real 1 without looking at the status.
  EXPECT_EQ(map.reg06.readBit7(&held), 1u) << "a typed reader answers the field's all ones";
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(held.getCode(), -50150);
  EXPECT_EQ(fileOf(held), "earlier");
}

TEST_P(RegisterModel, DirectRegistersGoToTheBusEveryTime) {
  // A direct register merges nothing: field 2 is bit 16, and the write carries 0x10000 with zeros
  // elsewhere.
  map.reg0C.writeField(2, 1, &status, false);
  map.reg0C.write(0x12345, &status);
  window.setReadValue(0x0C, 4, 0x0001BEEF);
  EXPECT_EQ(map.reg0C.readField(1, &status), 0xBEEFu);
  // Reads the bus again instead of reusing the value just read, hence two reads of 0x0C in the
  // log.
  EXPECT_EQ(map.reg0C.readBit16(&status), 1u);
  window.setReadValue(0x10, 2, 0x10FF);
  EXPECT_EQ(map.reg10.readField(3, &status), 1u);
  EXPECT_EQ(map.reg10.read(&status), 0x10FF);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x0C, 4, 0x10000), wr(0x0C, 4, 0x12345), rd(0x0C, 4, 0x1BEEF),
                                          rd(0x0C, 4, 0x1BEEF), rd(0x10, 2, 0x10FF), rd(0x10, 2, 0x10FF)}));
  tStatus2 local;
  EXPECT_EQ(map.reg10.readField(2, &local), 0xFFFFu);
  EXPECT_EQ(local.getCode(), -50003);
  EXPECT_TRUE(take().empty()) << "a bad field id reads nothing";
}

TEST_P(RegisterModel, TwoViewsOfOneOffsetStayIndependent) {
  flushAllClean();
  window.setReadValue(0x14, 4, 0x00001234);
  // The write changes the soft copy of reg14W alone; reg14R learns of the hardware's value through
  // its own refresh.
  map.reg14W.write(0xCAFE0000, &status);
  map.reg14R.refresh(&status);
  EXPECT_EQ(map.reg14R.softCopy(), 0x1234u);
  EXPECT_EQ(map.reg14W.softCopy(), 0xCAFE0000u);
  EXPECT_EQ(map.reg14R.getField(1, &status), 0x1234u);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x14, 4, 0xCAFE0000), rd(0x14, 4, 0x1234)}));
  EXPECT_NE(map.reg14W.id(), map.reg14R.id());
}

TEST_P(RegisterModel, ArrayElementsCarryOffsetIdAndDescriptor) {
  tSynthetic unwired;  // constructed, never initialised
  EXPECT_EQ(unwired.regArray20[1].offset(), 0xFFFFFFFFu);
  EXPECT_EQ(unwired.regArray20[1].id(), 0xFFFFFFFFu);
  for (auto use : {std::function<void(tStatus2*)>([&](tStatus2* s) { unwired.reg00.write(1, s); }),
                   std::function<void(tStatus2*)>([&](tStatus2* s) { unwired.reg08.writeBit0(1, s); }),
                   std::function<void(tStatus2*)>([&](tStatus2* s) { unwired.reg06.read(s); }),
                   std::function<void(tStatus2*)>([&](tStatus2* s) { unwired.reg04.flush(s, true); })}) {
    tStatus2 local;
    use(&local);
    EXPECT_EQ(local.getCode(), -50004) << "a register of a map that was never initialised reaches no bus";
  }

  EXPECT_EQ(map.regArray20[2].offset(), 0x28u);
  EXPECT_EQ(map.regArray20[2].id(), 10u);
  tRegisterGroup* one = map.regArray20[3].getArray();
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->number, 1u);
  EXPECT_EQ(one->firstElement(), &map.regArray20[0]);
  EXPECT_NE(one->sync, nullptr);
  // The write and read views of this array share one descriptor, and so one sync object; first[0]
  // and first[1] lead to the two views.
  tRegisterGroup* two = map.regArray40R[1].getGroup();
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two, map.regArray40W[0].getArrayDescriptor());
  EXPECT_EQ(two->number, 2u);
  EXPECT_EQ(two->first[0], &map.regArray40W[0]);
  EXPECT_EQ(two->first[1], &map.regArray40R[0]);
  EXPECT_EQ(map.reg00.getArray(), nullptr);

  flushAllClean();
  map.regArray20[2].write(0x1FF, &status, false);
  map.regArray20[2].write(0x1FF, &status, false);  // unchanged and clean: nothing
  map.regArray20[3].setBits0to7(0x1AB, &status);   // bits beyond the field are dropped
  EXPECT_EQ(map.isDirty(11, &status), 1);
  map.flush(11, &status, false);
  EXPECT_EQ(take(), (std::vector<tAccess>{wr(0x28, 4, 0x1FF), wr(0x2C, 4, 0xAB)}));
  // Ids 16 to 19 are the read view's elements, so id 18 is element 2 at 0x40 + 2 * 4 = 0x48.
  EXPECT_EQ(map.getRegisterOffset(18, &status), 0x48u);
}

TEST_P(RegisterModel, AnIdWithoutTableEntryIsRefusedByTheMap) {
  // Id 21 lies within the register count but has no register object, so code that walks the ids
  // has to expect null here.
  EXPECT_EQ(map.registerById(21), nullptr);
  EXPECT_EQ(map.registerById(20), &map.reg60);
  tStatus2 local;
  map.flush(21, &local, true);
  EXPECT_EQ(local.getCode(), -50003);
  tStatus2 other;
  map.writeField(makeFieldHandle(21, 1), 1, &other);
  EXPECT_EQ(other.getCode(), -50003);
}

TEST_P(RegisterModel, WriteListsStopAtTheFirstError) {
  flushAllClean();
  // The middle entry names reserved field 2. The first turns 0x12 into 0x13 and goes out; the
  // third must not be reached.
  const tFieldWrite list[] = {{makeFieldHandle(0, 1), 3}, {makeFieldHandle(0, 2), 1}, {makeFieldHandle(0, 3), 9}};
  map.writeList(list, 3, &status);
  EXPECT_EQ(status.getCode(), -50003);
  EXPECT_EQ(take(), std::vector<tAccess>{wr(0x00, 4, 0x13)});
  map.writeList(list, 3, nullptr);  // stops there without a status, too
  // Field 3 would read 9 if the list had run on without a status to hold the error.
  EXPECT_EQ(map.reg00.getField(3, nullptr), 0u);
}

TEST_P(RegisterModel, FieldLookupsAndIndexTables) {
  EXPECT_EQ(tSynthetic::tReg00::fieldMask(3, &status), 0xFF00u);
  EXPECT_EQ(tSynthetic::tReg00::fieldShift(3, &status), 8u);
  // A reserved id within the table is answered with mask 0 and no error, unlike id 6 below, which
  // lies beyond it.
  EXPECT_EQ(tSynthetic::tReg00::fieldMask(2, &status), 0u) << "a reserved id has mask 0";
  EXPECT_EQ(tSynthetic::tReg00::fieldMask(0, &status), 0xFFFFFFFFu);
  EXPECT_EQ(tSynthetic::elementHandle(2, &status), makeFieldHandle(0, 5));
  ASSERT_EQ(status.getCode(), 0);
  tStatus2 a, b, c;
  EXPECT_EQ(tSynthetic::tReg00::fieldMask(6, &a), 0xFFFFFFFFu);
  EXPECT_EQ(tSynthetic::tReg00::fieldShift(6, &b), 0xFFFFFFFFu);
  EXPECT_EQ(tSynthetic::elementHandle(3, &c), 0xFFFFFFFFu);
  for (tStatus2* s : {&a, &b, &c}) {
    EXPECT_EQ(s->getCode(), -50003);
    EXPECT_EQ(fileOf(*s), "tSynthetic");
  }
}

// A failed bus write is a write that did not happen: the register stays
// dirty, so the next flush writes it again; pulse bits drop all the same.
TEST(RegisterModelBus, AFailedWriteLeavesTheRegisterDirty) {
  tRecordingBus bus;
  tStatus2 status;
  tSynthetic map(&bus, &status);
  map.flushAll(&status);
  ASSERT_EQ(status.getCode(), 0);
  bus.log.clear();

  bus.failWritesWith = -50152;
  tStatus2 failing;
  map.reg00.write(0x77, &failing, false);
  EXPECT_EQ(failing.getCode(), -50152);
  EXPECT_EQ(map.dirtyByte(0), 1);
  EXPECT_EQ(map.reg00.softCopy(), 0x77u);
  // Without a status from the caller the bus error still has to reach the flush, or the register
  // would be marked clean and the pulse lost.
  map.reg04.writeBit5(1, nullptr);  // no status: the failure is still seen
  EXPECT_EQ(map.dirtyByte(1), 1);
  EXPECT_EQ(map.reg04.softCopy(), 0x20u) << "the pulse bit waits for a write that works";

  bus.failWritesWith = 0;
  // Failed writes are logged as well, so the log is cleared before the retry is compared.
  bus.log.clear();
  map.flushAll(&status);
  EXPECT_EQ(bus.log, (std::vector<tAccess>{wr(0x00, 4, 0x77), wr(0x04, 2, 0x20)}));
  EXPECT_EQ(map.dirtyByte(0), 0);
  EXPECT_EQ(map.reg04.softCopy(), 0) << "and drops once it was written";
}

TEST(RegisterModelBus, AHolderWithoutHardwareReadsCCAndDropsWrites) {
  nTestFakes::tRegisterBusHolderStandIn holder;
  holder.simulated = true;
  tSimulatedBus sim(0x20);
  // The holder does have a bus, so the empty log below shows that the accesses were dropped on
  // purpose.
  holder.bus = &sim.bus;
  tStatus2 status;
  tSyntheticHolder map(&holder, &status);
  map.reg10.write(0x7, &status, false);
  EXPECT_EQ(map.dirtyByte(0), 0) << "the flush drops the write but leaves the register clean";
  // 7 without the pulse bits 0 and 2 leaves 0x2.
  EXPECT_EQ(map.reg10.softCopy(), 0x2) << "and clears the pulse bits";
  map.reg18.refresh(&status);
  EXPECT_EQ(map.reg18.softCopy(), 0xCC);
  EXPECT_EQ(map.reg17.read(&status), 0xCC);
  // 0xCC is binary 11001100, so bit 1 reads 0.
  EXPECT_EQ(map.reg17.readBit1(&status), 0u);
  map.reg17.writeBit0(1, &status);
  EXPECT_TRUE(sim.window.log().empty());
  EXPECT_EQ(status.getCode(), 0);

  // With hardware behind it the access is made, and a failure of the bus
  // reaches the caller as on any bus: the register stays dirty.
  holder.simulated = false;
  tRecordingBus failing;
  failing.failWritesWith = -50152;
  // The map was built earlier, yet this bus gets its next write: the bus is looked up through the
  // holder at each access.
  holder.bus = &failing;
  map.reg10.write(0x5, &status, true);
  EXPECT_EQ(failing.log, std::vector<tAccess>{wr(0x10, 1, 0x5)});
  EXPECT_EQ(status.getCode(), -50152);
  EXPECT_EQ(map.dirtyByte(0), 1);
  map.reg10.writeBit1(0, nullptr, true);  // no status: the failure is still seen
  EXPECT_EQ(map.dirtyByte(0), 1);

  // A holder's window that ends before a register is no place to put it:
  // the access is refused and nothing reaches the bus.
  tRecordingBus shorter(0x17);
  // A window of 0x17 bytes ends at offset 0x16, so reg10 fits and reg17 is the first byte outside.
  holder.bus = &shorter;
  tStatus2 fits;
  map.reg10.write(0x6, &fits, true);
  EXPECT_EQ(fits.getCode(), 0);
  tStatus2 beyond;
  map.reg17.writeBit0(1, &beyond);
  EXPECT_EQ(beyond.getCode(), kErrValueTooLarge);
  EXPECT_EQ(shorter.log, std::vector<tAccess>{wr(0x10, 1, 0x6)});
}

// ---------------------------------------------------------------------------
// Where a map sits: its window against the bus's, and one attachment for
// good once its registers hold their addresses.

struct tWindowCase {
  const char* what;
  size_t busWindow;
  // With base 0xFFFFFF00 the end of the map, base + 0x100, would wrap to 0 in 32 bits and seem to
  // fit, so the check must not rely on that sum.
  uint32_t base;
  int32_t code;
};

// tSynthetic needs 0x100 bytes from its base.
const tWindowCase kWindowCases[] = {
    {"a 16-byte window", 0x10, 0, kErrValueTooLarge},
    {"a window one byte short", 0xFF, 0, kErrValueTooLarge},
    {"a window that just fits", 0x100, 0, 0},
    {"a base that pushes the last byte out", 0x100, 1, kErrValueTooLarge},
    {"a base that leaves room", 0x110, 0x10, 0},
    {"a base beyond the window", 0x100, 0xFFFFFF00u, kErrValueTooLarge},
};

TEST_P(RegisterModel, AMapOutsideTheBusWindowIsRefusedBeforeAnyAccess) {
  for (const tWindowCase& c : kWindowCases) {
    SCOPED_TRACE(c.what);
    tBusOverWindow shortWindow(GetParam(), c.busWindow);
    tStatus2 local;
    tSynthetic placed(&shortWindow.bus(), &local, c.base);
    EXPECT_EQ(local.getCode(), c.code);
    // These three calls run for every case, with no status: on a refused map they must do nothing,
    // on an accepted one they produce the log checked below.
    placed.flushAll(nullptr, true);
    placed.reg08.writeBit0(1, nullptr);
    placed.reg0C.readField(1, nullptr);
    if (c.code != 0) {
      EXPECT_EQ(fileOf(local), "tSynthetic");
      EXPECT_EQ(placed.bus(), nullptr);
      EXPECT_FALSE(placed.initialized()) << "a refused attachment leaves the map as built";
      EXPECT_TRUE(shortWindow.take().empty()) << "nothing of a refused map reaches the bus";
      tStatus2 later;
      placed.reg00.write(1, &later, true);
      EXPECT_EQ(later.getCode(), kErrMissingObject);
      continue;
    }
    std::vector<tAccess> log = shortWindow.take();
    // Asserted because front() and back() need at least one entry.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), wr(c.base + 0x00, 4, 0x12)) << "the first register at the base";
    EXPECT_EQ(log.back(), rd(c.base + 0x0C, 4, 0));
  }
}

TEST_P(RegisterModel, AnInitialisedMapStaysWhereItWasAttached) {
  tBusOverWindow other(GetParam(), 0x100);
  tStatus2 moved;
  // The registers already hold their addresses, so another bus is refused, and so is another base
  // on the same bus further down.
  map.attach(other.bus(), 0, &moved);
  EXPECT_EQ(moved.getCode(), kErrNotAllowed);
  EXPECT_EQ(fileOf(moved), "tSynthetic");
  tStatus2 rebased;
  map.attach(window.bus(), 4, &rebased);
  EXPECT_EQ(rebased.getCode(), kErrNotAllowed);
  map.attach(window.bus(), 0, &status);
  EXPECT_EQ(status.getCode(), 0) << "attaching it where it is changes nothing";
  EXPECT_EQ(map.bus(), &window.bus());

  map.reg08.writeBit1(1, &status);
  EXPECT_EQ(take(), std::vector<tAccess>{wr(0x08, 4, 0x2)});
  EXPECT_TRUE(other.take().empty());

  // Built first and attached before its init, a map works as one built
  // over the bus; a status that holds an error attaches nothing.
  tSynthetic later;
  tStatus2 held;
  fail(held);
  later.attach(other.bus(), 0, &held);
  EXPECT_EQ(later.bus(), nullptr);
  EXPECT_EQ(held.getCode(), -50150);
  tStatus2 fresh;
  // The order matters: attach comes before init, since a map that has been initialised accepts no
  // new bus.
  later.attach(other.bus(), 0, &fresh);
  later.init(&fresh);
  ASSERT_EQ(fresh.getCode(), 0);
  later.reg08.writeBit1(1, &fresh);
  // The strobe is the sole access, so neither attach nor init touched the hardware.
  EXPECT_EQ(other.take(), std::vector<tAccess>{wr(0x08, 4, 0x2)});

  // Initialised without a bus, a map keeps none.
  tSynthetic unattached;
  tStatus2 none;
  unattached.init(&none);
  unattached.attach(other.bus(), 0, &none);
  // A failed status would have stopped attach, so this code also shows that init without a bus
  // reported no error.
  EXPECT_EQ(none.getCode(), kErrNotAllowed);
}

}  // namespace
