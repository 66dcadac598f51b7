/*
 * Holds a register map against a hand-written table, row by row, and reports differences as test
 * failures. One check compares the freshly built state, one drives the fields of each register
 * through set, write, read and flush, and one repeats the operations on a status that has already
 * failed. The field check sends registers with a soft copy and those without down separate paths,
 * since the first gather edits while the second go straight to the bus. The checks share the
 * simulated window's access log, so it must be empty where an access count is compared with zero.
 * The check of the built state has to run before anything edits or flushes the map.
 */
#include "bridgeMapTestSupport.h"

#include <cstdio>
#include <string>

namespace nBridgeMapTest {

namespace {

// Field k of the transcription; field 0 is the whole register unless the
// register has none, and ids past the table are reserved.
tField fieldOf(const tRegisterSpec& spec, uint32_t k) {
  if (k == 0) return spec.field0 ? bits(0, static_cast<int>(spec.width) - 1) : kReserved;
  // Field id k sits at index k - 1. With two listed fields, id 3 comes back as reserved, which
  // lets the callers run one id past the end without a special case.
  return k <= spec.fields.size() ? spec.fields[k - 1] : kReserved;
}

// Tells whether largest + 1 can still be passed as 32 bits. For bits 0 to 7 that is 256, which
// must be refused; for a 32-bit field it would wrap to 0, which is a valid value.
bool fitsInto32(const tField& field) { return field.hi - field.lo + 1 < 32; }

std::string where(const tRegisterSpec& spec) {
  // The longest text, a ten-digit id and an eight-digit offset, takes 27 characters, so 48 bytes
  // are enough.
  char text[48];
  std::snprintf(text, sizeof text, "id %u at 0x%X", spec.id, spec.offset);
  return text;
}

// Needs an empty log on entry, because the count after the loop covers all the field edits. It
// leaves the log empty again, but the soft copy changed.
void expectSoftFields(tRegisterMap& map, tMapRegister& reg, nSim::tSimRegisterWindow& window,
                      const tRegisterSpec& spec) {
  uint32_t past = static_cast<uint32_t>(spec.fields.size()) + 1;
  for (uint32_t k = 0; k <= past; ++k) {
    SCOPED_TRACE(testing::Message() << "field " << k);
    tField field = fieldOf(spec, k);
    uint64_t before = reg.softValue();
    if (field.reserved()) {
      tStatus2 a, b;
      reg.setField(k, 0, &a);
      EXPECT_EQ(a.getCode(), -50003);
      // The getter's all ones have the register's width, 0xFFFF for 16 bits, and are cut to 32
      // bits for a 64-bit register.
      EXPECT_EQ(reg.getField(k, &b), static_cast<uint32_t>(ones(spec.width))) << "all ones of the register";
      EXPECT_EQ(b.getCode(), -50003);
      EXPECT_EQ(reg.softValue(), before);
      continue;
    }
    tStatus2 status;
    uint32_t largest = static_cast<uint32_t>(field.largest());
    // The field is zeroed and the dirty byte cleared first, so that the next set is a real change
    // and a dirty byte after it can come from nothing else. The baseline is then taken again: with
    // 0x01 in the register, the largest value in bits 4 to 7 must give 0xF1.
    reg.setField(k, 0, &status);
    map.clearDirty(spec.id, &status);
    before = reg.softValue();
    reg.setField(k, largest, &status);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_EQ(reg.softValue(), before | field.mask()) << "the largest value lands on exactly the field's bits";
    EXPECT_EQ(reg.getField(k, &status), largest);
    EXPECT_EQ(map.dirtyByte(spec.id), writable(spec.kind) ? 1 : 0)
        << "a change marks a writable register dirty and a read view never";
    if (fitsInto32(field)) {
      tStatus2 wide;
      reg.setField(k, largest + 1, &wide);
      EXPECT_EQ(wide.getCode(), -50005);
      EXPECT_EQ(reg.softValue(), before | field.mask());
    }
    reg.setField(k, 0, &status);
    EXPECT_EQ(reg.softValue(), before);
    EXPECT_EQ(status.getCode(), 0);
  }
  EXPECT_EQ(window.accessCount(), 0u) << "setting fields touches no hardware";

  tStatus2 status;
  unsigned bytes = spec.width / 8;
  if (writable(spec.kind)) {
    // A register without field 0 is driven through field 1. The flush is forced, so the write does
    // not depend on the dirty byte, and it must carry the whole soft copy, not just the field.
    reg.setField(fieldOf(spec, 0).reserved() ? 1 : 0, 1, &status);
    uint64_t soft = reg.softValue();
    reg.flush(&status, true);
    EXPECT_EQ(window.log(), tLog{wr(spec.offset, bytes, soft)});
  } else {
    tStatus2 refused;
    reg.flush(&refused, true);
    EXPECT_EQ(refused.getCode(), -50012);
    EXPECT_EQ(window.accessCount(), 0u);
  }
  window.clearLog();
  uint32_t first = fieldOf(spec, 0).reserved() ? 1 : 0;
  if (spec.kind == tRegisterKind::writeOnly) {
    uint64_t soft = reg.softValue();
    // The expected value is masked but not shifted, so the field used here must start at bit 0.
    // Field 0 does; a register without one needs a field 1 that does.
    EXPECT_EQ(reg.readField(first, &status), static_cast<uint32_t>(soft & fieldOf(spec, first).mask()))
        << "a write-only register reads its soft copy";
    tStatus2 refused;
    reg.refresh(&refused);
    EXPECT_EQ(refused.getCode(), -50009);
    EXPECT_EQ(window.accessCount(), 0u);
  } else {
    window.setReadValue(spec.offset, bytes, ones(spec.width));
    EXPECT_EQ(reg.readField(first, &status), static_cast<uint32_t>(fieldOf(spec, first).largest()));
    EXPECT_EQ(reg.softValue(), ones(spec.width));
    EXPECT_EQ(window.log(), tLog{rd(spec.offset, bytes, ones(spec.width))}) << "one read of the register's width";
    // The ones are taken back so that a later row at the same offset does not read them.
    window.setReadValue(spec.offset, bytes, 0);
  }
  EXPECT_EQ(status.getCode(), 0);
  window.clearLog();
}

void expectDirectFields(tMapRegister& reg, nSim::tSimRegisterWindow& window, const tRegisterSpec& spec) {
  // A kind that is neither directRead nor strobe goes through both halves of the loop.
  bool writes = spec.kind != tRegisterKind::directRead;
  bool reads = spec.kind != tRegisterKind::strobe;
  unsigned bytes = spec.width / 8;
  uint32_t past = static_cast<uint32_t>(spec.fields.size()) + 1;
  for (uint32_t k = 0; k <= past; ++k) {
    SCOPED_TRACE(testing::Message() << "field " << k);
    tField field = fieldOf(spec, k);
    if (writes) {
      tStatus2 status;
      // For a usable field this zero is the first of the two writes expected below, so a write of
      // 0 must not be skipped. For a reserved id it must fail without an access.
      reg.writeField(k, 0, &status, false);
      if (field.reserved()) {
        EXPECT_EQ(status.getCode(), -50003);
        EXPECT_EQ(window.accessCount(), 0u);
      } else {
        uint32_t largest = static_cast<uint32_t>(field.largest());
        reg.writeField(k, largest, &status, false);
        EXPECT_EQ(status.getCode(), 0);
        EXPECT_EQ(window.log(), (tLog{wr(spec.offset, bytes, 0), wr(spec.offset, bytes, field.mask())}))
            << "each write goes straight out with only the field's bits";
        if (fitsInto32(field)) {
          window.clearLog();
          tStatus2 wide;
          reg.writeField(k, largest + 1, &wide, false);
          EXPECT_EQ(wide.getCode(), -50005);
          EXPECT_EQ(window.accessCount(), 0u);
        }
      }
      window.clearLog();
    }
    if (reads) {
      tStatus2 status;
      // Two patterns pin the field down. For bits 4 to 7 of 8, 0xFF must read as 15 and 0x0F as 0,
      // so a field that took in a neighbouring bit would show.
      window.setReadValue(spec.offset, bytes, ones(spec.width));
      uint32_t value = reg.readField(k, &status);
      if (field.reserved()) {
        EXPECT_EQ(status.getCode(), -50003);
        // Unlike getField on a soft copy, this gives 32 ones whatever the register's width.
        EXPECT_EQ(value, 0xFFFFFFFFu);
        EXPECT_EQ(window.accessCount(), 0u);
      } else {
        EXPECT_EQ(value, static_cast<uint32_t>(field.largest()));
        window.setReadValue(spec.offset, bytes, ones(spec.width) & ~field.mask());
        EXPECT_EQ(reg.readField(k, &status), 0u);
        EXPECT_EQ(window.log(), (tLog{rd(spec.offset, bytes, ones(spec.width)),
                                      rd(spec.offset, bytes, ones(spec.width) & ~field.mask())}));
        EXPECT_EQ(status.getCode(), 0);
      }
      window.setReadValue(spec.offset, bytes, 0);
      window.clearLog();
    }
  }
  // What a register without soft copy refuses.
  nMapTest::expectNoSoftCopyRefusals(reg);
  // One status serves both branches because at most one of them runs: no kind is without both
  // reads and writes.
  tStatus2 e;
  if (!writes) {
    reg.writeField(0, 0, &e, false);
    EXPECT_EQ(e.getCode(), -50012);
  }
  if (!reads) {
    EXPECT_EQ(reg.readField(0, &e), 0xDEADBEEFu);
    EXPECT_EQ(e.getCode(), -50009);
  }
  EXPECT_EQ(window.accessCount(), 0u);
}

}  // namespace

void expectBuiltAsTable(const tRegisterMap& map, const tTable& table) {
  ASSERT_EQ(map.registerCount(), table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    const tRegisterSpec& spec = table[i];
    SCOPED_TRACE(where(spec));
    ASSERT_EQ(spec.id, i) << "the transcription lists the ids in order";
    // This tests the table rather than the map: a row must name a reset state exactly when its
    // kind has a soft copy.
    ASSERT_EQ(hasSoftCopy(spec.kind), spec.reset != tReset::none) << "transcription: kind and reset disagree";
    bool dirty = spec.reset == tReset::dirty || spec.reset == tReset::fromBridge;
    // Checked before the placeholder test, because an id without a table entry still has a dirty
    // byte.
    EXPECT_EQ(map.dirtyByte(spec.id), dirty ? 1 : 0);
    tMapRegister* reg = map.registerById(spec.id);
    if (!spec.inTable) {
      EXPECT_EQ(reg, nullptr) << "a placeholder has no table entry";
      continue;
    }
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg->id(), spec.id);
    EXPECT_EQ(reg->offset(), spec.offset);
    EXPECT_EQ(reg->width(), spec.width);
    EXPECT_EQ(reg->kind(), spec.kind);
    // The map's count includes field 0, hence the one more than the listed fields.
    EXPECT_EQ(reg->layout().fieldCount, spec.fields.size() + 1);
    if (reg->hasSoftCopy()) {
      EXPECT_EQ(reg->softValue(), softAfterReset(spec));
    }
  }
}

void expectFieldsBehave(tRegisterMap& map, nSim::tSimRegisterWindow& window, const tTable& table) {
  for (const tRegisterSpec& spec : table) {
    if (!spec.inTable) continue;
    SCOPED_TRACE(where(spec));
    tMapRegister* reg = map.registerById(spec.id);
    ASSERT_NE(reg, nullptr);
    // The field checks count accesses from zero, so what the previous row left in the log has to
    // go first.
    window.clearLog();
    if (hasSoftCopy(spec.kind)) {
      expectSoftFields(map, *reg, window, spec);
    } else {
      expectDirectFields(*reg, window, spec);
    }
  }
}

void expectNothingOnFailedStatus(tRegisterMap& map, nSim::tSimRegisterWindow& window, const tTable& table) {
  for (const tRegisterSpec& spec : table) {
    if (!spec.inTable) continue;
    SCOPED_TRACE(where(spec));
    tMapRegister& reg = *map.registerById(spec.id);
    uint8_t dirty = map.dirtyByte(spec.id);
    uint64_t soft = reg.softValue();
    tStatus2 held;
    fail(held);
    reg.flush(&held, true);
    reg.setField(1, 0, &held);
    reg.writeField(0, 0, &held, true);
    reg.writeField(1, 0, &held, true);
    reg.getField(1, &held);
    // Compared before the refresh, because a refresh on a failed status does change a readable
    // soft copy: it fills it with ones, as the check at the end of the loop expects.
    EXPECT_EQ(reg.softValue(), soft);
    reg.refresh(&held);
    reg.readField(1, &held);
    map.markDirty(spec.id, &held);
    map.clearDirty(spec.id, &held);
    // isDirty answers 0 on a failed status even for a dirty register, so the real state is
    // compared through dirtyByte below.
    EXPECT_EQ(map.isDirty(spec.id, &held), 0);
    map.flush(spec.id, &held, true);
    map.setField(makeFieldHandle(spec.id, 1), 0, &held);
    map.writeField(makeFieldHandle(spec.id, 1), 0, &held);
    EXPECT_EQ(held.getCode(), -50150);
    EXPECT_EQ(fileOf(held), "earlier");
    EXPECT_EQ(map.dirtyByte(spec.id), dirty);
    bool readable = spec.kind == tRegisterKind::readWrite || spec.kind == tRegisterKind::readOnly;
    if (hasSoftCopy(spec.kind)) {
      EXPECT_EQ(reg.softValue(), readable ? ones(spec.width) : soft)
          << "a refresh on a failed status leaves all ones in a readable soft copy";
    }
  }
  tStatus2 held;
  fail(held);
  map.flushAll(&held, true);
  map.readBack(&held);
  // The log is not cleared anywhere in this function, so this one count covers the loop as well,
  // and the caller must hand in an empty log.
  EXPECT_EQ(window.accessCount(), 0u);
  EXPECT_EQ(held.getCode(), -50150);
}

}  // namespace nBridgeMapTest
