/*
 * Checks a live register map against a table written by hand, in which a row describes one
 * register or an array of them. The rows are first expanded into single elements sorted by id, and
 * their field texts into bit ranges. The checks then drive the map through its public calls and
 * compare soft copies, dirty bytes, error codes and the simulated bus's log with values worked out
 * from the row. Taking the log also empties it, so a step must drain what it caused before the
 * next one looks. The check of construction needs a freshly built map, because it relies on the
 * dirty bytes that reset left.
 */
#include "boardMapFixtures.h"

#include <algorithm>

namespace nBoardMapTest {

std::vector<tFieldBits> parseFields(const std::string& text) { return parseFieldList<tFieldBits>(text); }

// Builds a field list of consecutive one-bit fields: oneBitFields(4, 3, 8) gives "4: 8, 5: 9, 6:
// 10". A count of 0 gives an empty text.
std::string oneBitFields(uint32_t firstId, uint32_t count, uint32_t firstBit) {
  std::string text;
  for (uint32_t k = 0; k < count; ++k) {
    if (!text.empty()) text += ", ";
    text += std::to_string(firstId + k) + ": " + std::to_string(firstBit + k);
  }
  return text;
}

// Translates the table's kind into the engine's. The switch has no default, so a compiler that
// warns about unhandled enumerators can point out a kind added later.
tRegisterKind engineKind(tKind kind) {
  switch (kind) {
    case tKind::writeOnly:
      return tRegisterKind::writeOnly;
    case tKind::readOnly:
      return tRegisterKind::readOnly;
    case tKind::readWrite:
      return tRegisterKind::readWrite;
    case tKind::strobe:
      return tRegisterKind::strobe;
    case tKind::readWriteStrobe:
      return tRegisterKind::directReadWrite;
    // Leaves the switch for the return below it, which also gives the function a result on the
    // path where no case matches.
    case tKind::readStrobe:
      break;
  }
  return tRegisterKind::directRead;
}

// Expands rows into one element per register. A row with first id 3, offset 0, stride 4 and count
// 3 gives ids 3, 4 and 5 at offsets 0, 4 and 8. An element points into the table, so the table
// must outlive the result.
std::vector<tElement> elementsOf(const tTable& table) {
  std::vector<tElement> out;
  for (const tRow& row : table) {
    for (uint32_t k = 0; k < row.count; ++k) out.push_back({&row, row.firstId + k, row.offset + k * row.stride, k});
  }
  // Rows may stand in any order, but callers compare an element's position with its id and expect
  // bus writes in id order.
  std::sort(out.begin(), out.end(), [](const tElement& a, const tElement& b) { return a.id < b.id; });
  return out;
}

namespace {

// Field 0 is the whole register; the listed ids; nothing else.
struct tFieldSet {
  std::vector<tFieldBits> defined;  // index = field id; hi < lo where undefined
  uint32_t count = 0;               // ids 0 .. count - 1 in the register's table
  // The range test has to come first, since it guards the index into defined.
  bool has(uint32_t id) const { return id < count && defined[id].hi >= defined[id].lo; }
};

// For a 32-bit row with "1: 0-4" the result has count 2: field 0 covers bits 0 to 31 and field 1
// bits 0 to 4. An empty text still gives count 1, the whole register.
tFieldSet fieldSetOf(const tRow& row) {
  tFieldSet set;
  std::vector<tFieldBits> listed = parseFields(row.fields);
  uint32_t highest = 0;
  for (const tFieldBits& f : listed) highest = std::max(highest, f.id);
  set.count = highest + 1;
  // Every id starts as undefined, with lo 1 above hi 0, so an id skipped in the text stays that
  // way and has() answers false for it.
  set.defined.assign(set.count, tFieldBits{0, 1, 0});
  set.defined[0] = {0, 0, row.width - 1};
  for (const tFieldBits& f : listed) set.defined[f.id] = f;
  return set;
}

// Tells whether a value one too large for the field still fits a uint32_t. For a field of 32 bits,
// largest + 1 would wrap to 0, a valid value, so callers skip the overflow check there.
bool fitsBelow32(const tFieldBits& f) { return f.hi - f.lo + 1 < 32; }

std::string where(const tElement& e) {
  return "id " + std::to_string(e.id) + " " + e.row->className + "[" + std::to_string(e.element) + "]";
}

// Tries an id that names no field through the calls the register's kind supports, and expects
// -50003 from them. The value written is 0, which would fit a field of any width, so only the id
// can be the cause. Each call has its own status, because a status keeps its first error.
void expectRefusedId(tMapRegister& reg, uint32_t field, const tRow& row, tSimulatedBus& sim) {
  SCOPED_TRACE(testing::Message() << "undefined field " << field);
  uint64_t soft = reg.softValue();
  uint32_t allOnes = static_cast<uint32_t>(ones(row.width));
  if (hasSoft(row.kind)) {
    tStatus2 a, b;
    reg.setField(field, 0, &a);
    EXPECT_EQ(a.getCode(), -50003);
    EXPECT_EQ(reg.getField(field, &b), allOnes) << "all ones of the register's width";
    EXPECT_EQ(b.getCode(), -50003);
  }
  if (writable(row.kind)) {
    tStatus2 status;
    // The force flag is set to show that it does not get an undefined id past the check.
    reg.writeField(field, 0, &status, true);
    EXPECT_EQ(status.getCode(), -50003);
  }
  if (readable(row.kind)) {
    tStatus2 status;
    EXPECT_EQ(reg.readField(field, &status), allOnes);
    EXPECT_EQ(status.getCode(), -50003);
  }
  EXPECT_EQ(reg.softValue(), soft);
  EXPECT_TRUE(sim.take().empty()) << "an undefined id is refused before any bus access";
}

// Takes a register with a soft copy through its fields one by one. Before a field is tried the
// register is set to 0 and marked clean, so whatever shows up afterwards comes from that field
// alone. Expected refusals go to separate statuses, and the shared one must stay at 0.
void expectSoftFields(tRegisterMap& map, tMapRegister& reg, const tElement& e, tSimulatedBus& sim, uint32_t at) {
  const tRow& row = *e.row;
  tFieldSet fields = fieldSetOf(row);
  unsigned bytes = row.width / 8;
  uint32_t address = at + e.offset;
  bool writes = writable(row.kind);
  tStatus2 status;
  // The loop runs one step past the last id on purpose: fields.count is the first id beyond the
  // table and must be refused like a gap inside it.
  for (uint32_t k = 0; k <= fields.count; ++k) {
    if (!fields.has(k)) {
      expectRefusedId(reg, k, row, sim);
      continue;
    }
    SCOPED_TRACE(testing::Message() << "field " << k);
    const tFieldBits& f = fields.defined[k];
    uint32_t largest = static_cast<uint32_t>(f.largest());
    // Starting from 0 lets the soft copy be compared with the field's mask directly. Setting the
    // register to 0 may itself mark it dirty, so the byte is cleared afterwards.
    reg.setField(0, 0, &status);
    map.clearDirty(e.id, &status);
    reg.setField(k, largest, &status);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_EQ(reg.softValue(), f.mask()) << "the largest value lands on exactly the field's bits";
    EXPECT_EQ(reg.getField(k, &status), largest);
    EXPECT_EQ(map.dirtyByte(e.id), writes ? 1 : 0) << "a change marks a writable register dirty, a read view never";
    if (fitsBelow32(f)) {
      tStatus2 wide;
      // For a 16-bit field this tries 0x10000. The value must be refused as a whole, not cut down
      // to its low bits, so the soft copy keeps the earlier one.
      reg.setField(k, largest + 1, &wide);
      EXPECT_EQ(wide.getCode(), -50005);
      EXPECT_EQ(reg.softValue(), f.mask());
    }
    EXPECT_TRUE(sim.take().empty()) << "setting a field touches no hardware";
    // An unforced writeField skips a value that is already there. Going back to 0 and clean makes
    // the next write a real change.
    reg.setField(0, 0, &status);
    map.clearDirty(e.id, &status);
    if (writes) {
      reg.writeField(k, largest, &status, false);
      EXPECT_EQ(sim.take(), tLog{wr(address, bytes, f.mask())}) << "one write of the register's width";
      EXPECT_EQ(reg.softValue(), f.mask() & ~row.pulse) << "pulse bits leave the soft copy after the write";
      EXPECT_EQ(map.dirtyByte(e.id), 0);
      // The same write is repeated unforced. Pulse bits were dropped from the soft copy after the
      // first write, so for them the value is a change again and goes out. A field without pulse
      // bits finds its value unchanged.
      reg.writeField(k, largest, &status, false);
      if ((f.mask() & row.pulse) != 0) {
        EXPECT_EQ(sim.take(), tLog{wr(address, bytes, f.mask())}) << "a field with command bits goes out each time";
      } else {
        EXPECT_TRUE(sim.take().empty()) << "an unchanged field is not written again";
      }
    } else {
      tStatus2 refused;
      reg.writeField(k, largest, &refused, true);
      EXPECT_EQ(refused.getCode(), -50012);
    }
    if (readable(row.kind)) {
      // With all ones on the bus, the result equals the field's largest value only if the
      // neighbouring bits are masked off and the rest is shifted down.
      sim.window.setReadValue(address, bytes, ones(row.width));
      EXPECT_EQ(reg.readField(k, &status), largest);
      EXPECT_EQ(reg.softValue(), ones(row.width)) << "a read refreshes the soft copy";
      EXPECT_EQ(sim.take(), tLog{rd(address, bytes, ones(row.width))});
      // The refresh after the loop expects to read 0 from this address, so the simulated word is
      // put back.
      sim.window.setReadValue(address, bytes, 0);
    } else {
      uint64_t soft = reg.softValue();
      // The expected value is taken from the soft copy rather than from largest, because a
      // preceding write has already removed any pulse bits from it.
      EXPECT_EQ(reg.readField(k, &status), static_cast<uint32_t>((soft & f.mask()) >> f.lo));
      EXPECT_TRUE(sim.take().empty()) << "a write-only register answers from its soft copy";
    }
    EXPECT_EQ(status.getCode(), 0);
    reg.setField(0, 0, &status);
    map.clearDirty(e.id, &status);
  }
  tStatus2 a;
  // One more call per register: a writable one is refreshed, which works only if it is also
  // readable, and a read view is flushed with force, which must still be refused.
  if (writes) {
    reg.refresh(&a);
    if (readable(row.kind)) {
      EXPECT_EQ(a.getCode(), 0);
      EXPECT_EQ(sim.take(), tLog{rd(address, bytes, 0)});
    } else {
      EXPECT_EQ(a.getCode(), -50009);
    }
  } else {
    reg.flush(&a, true);
    EXPECT_EQ(a.getCode(), -50012);
  }
  EXPECT_TRUE(sim.take().empty());
}

// Does the same for registers without a soft copy. There is no stored value to compare with, so
// the checks rest on the bus log and on the values returned.
void expectDirectFields(tMapRegister& reg, const tElement& e, tSimulatedBus& sim, uint32_t at) {
  const tRow& row = *e.row;
  tFieldSet fields = fieldSetOf(row);
  unsigned bytes = row.width / 8;
  uint32_t address = at + e.offset;
  for (uint32_t k = 0; k <= fields.count; ++k) {
    if (!fields.has(k)) {
      expectRefusedId(reg, k, row, sim);
      continue;
    }
    SCOPED_TRACE(testing::Message() << "field " << k);
    const tFieldBits& f = fields.defined[k];
    uint32_t largest = static_cast<uint32_t>(f.largest());
    if (writable(row.kind)) {
      tStatus2 status;
      // Two identical, unforced writes must both reach the bus; a register that skipped unchanged
      // values would log one.
      reg.writeField(k, largest, &status, false);
      reg.writeField(k, largest, &status, false);
      EXPECT_EQ(status.getCode(), 0);
      EXPECT_EQ(sim.take(), (tLog{wr(address, bytes, f.mask()), wr(address, bytes, f.mask())}))
          << "each write goes straight out, the other bits 0";
      if (fitsBelow32(f)) {
        tStatus2 wide;
        reg.writeField(k, largest + 1, &wide, false);
        EXPECT_EQ(wide.getCode(), -50005);
        EXPECT_TRUE(sim.take().empty());
      }
    }
    if (readable(row.kind)) {
      tStatus2 status;
      sim.window.setReadValue(address, bytes, ones(row.width));
      EXPECT_EQ(reg.readField(k, &status), largest);
      // The second word has all bits set except the field's own. Reading 0 shows that no
      // neighbouring bit leaks in and that the first answer was not remembered.
      sim.window.setReadValue(address, bytes, ones(row.width) & ~f.mask());
      EXPECT_EQ(reg.readField(k, &status), 0u) << "what the hardware shows now";
      EXPECT_EQ(status.getCode(), 0);
      uint64_t others = ones(row.width) & ~f.mask();
      EXPECT_EQ(sim.take(), (tLog{rd(address, bytes, ones(row.width)), rd(address, bytes, others)}));
      sim.window.setReadValue(address, bytes, 0);
    }
  }
  // What a register without a soft copy refuses.
  expectNoSoftCopyRefusals(reg);
  tStatus2 r, w;
  if (!writable(row.kind)) {
    reg.writeField(1, 0, &w, true);
    EXPECT_EQ(w.getCode(), -50012);
  }
  if (!readable(row.kind)) {
    // A register that cannot be read answers 0xDEADBEEF, unlike an undefined id on a readable one,
    // which answers all ones of its width.
    EXPECT_EQ(reg.readField(1, &r), 0xDEADBEEFu);
    EXPECT_EQ(r.getCode(), -50009);
  }
  EXPECT_TRUE(sim.take().empty());
}

}  // namespace

// Compares a map's structure, its state after construction and its first flush with the table. It
// ends with the dirty registers written and clean, so it cannot be run twice on the same map. A
// failed ASSERT leaves this helper only; the calling test goes on.
void expectMapFollowsTable(tRegisterMap& map, const tTable& table, tSimulatedBus& sim, uint32_t at) {
  std::vector<tElement> elements = elementsOf(table);
  ASSERT_EQ(map.registerCount(), elements.size());
  tLog firstFlush;
  for (size_t i = 0; i < elements.size(); ++i) {
    const tElement& e = elements[i];
    const tRow& row = *e.row;
    SCOPED_TRACE(where(e));
    // The elements are sorted by id, so a gap or a duplicate shows at the first position that
    // differs: ids 0, 1, 1, 3 fail at position 2.
    ASSERT_EQ(e.id, i) << "the transcription covers every id once";
    tMapRegister* reg = map.registerById(e.id);
    ASSERT_NE(reg, nullptr);
    EXPECT_STREQ(reg->layout().className, row.className);
    EXPECT_EQ(reg->id(), e.id);
    EXPECT_EQ(reg->offset(), e.offset);
    EXPECT_EQ(reg->width(), row.width);
    EXPECT_EQ(reg->kind(), engineKind(row.kind));
    EXPECT_EQ(reg->isWritable(), writable(row.kind));
    EXPECT_EQ(reg->isReadable(), readable(row.kind));
    EXPECT_EQ(reg->layout().pulseMask, row.pulse);
    EXPECT_EQ(reg->map(), &map);
    // Group 0 in a row stands for no group; real groups are numbered from 1.
    if (row.group == 0) {
      EXPECT_EQ(reg->getGroup(), nullptr) << "a single register has no group";
    } else {
      tRegisterGroup* group = reg->getGroup();
      ASSERT_NE(group, nullptr);
      EXPECT_EQ(group->number, row.group);
      tMapRegister* first = map.registerById(row.firstId);
      // A group has two slots for first elements, so the array may be in either. The row's first
      // id is used for all its elements, because the group points at the start of the array and
      // not at the element being checked.
      EXPECT_TRUE(group->first[0] == first || group->first[1] == first)
          << "the group points at the array's first element";
    }

    tFieldSet fields = fieldSetOf(row);
    const tRegisterLayout& layout = reg->layout();
    // This has to stop the check on a mismatch, since the loop below indexes the layout's fields
    // up to the table's count.
    ASSERT_EQ(layout.fieldCount, fields.count);
    for (uint32_t k = 0; k < fields.count; ++k) {
      if (fields.has(k)) {
        EXPECT_EQ(layout.fields[k].mask, fields.defined[k].mask()) << "field " << k;
        EXPECT_EQ(layout.fields[k].shift, fields.defined[k].lo) << "field " << k;
      } else {
        // A mask of 0 marks an id without a field. Its shift has no meaning and is not compared.
        EXPECT_EQ(layout.fields[k].mask, 0u) << "field " << k << " is not defined";
      }
    }

    if (hasSoft(row.kind)) {
      EXPECT_EQ(reg->softValue(), resetValueOf(row));
    }
    EXPECT_EQ(map.dirtyByte(e.id), row.dirty ? 1 : 0);
    // The expected writes are collected in the same id order in which the flush must produce them.
    // The access size follows the width: 4 bytes for 32 bits, 2 for 16.
    if (row.dirty) firstFlush.push_back(wr(at + e.offset, row.width / 8, resetValueOf(row)));
  }
  EXPECT_TRUE(sim.take().empty()) << "building the map touches no hardware";
  tStatus2 status;
  map.flushAll(&status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(sim.take(), firstFlush) << "the first flush writes every dirty register once, in id order";
  map.flushAll(&status);
  EXPECT_TRUE(sim.take().empty()) << "a second flush writes nothing";
}

// Fills the soft copies with a pattern, flushes so that the dirty bytes are clear, then resets.
// Any dirty byte found afterwards was set by the reset itself, and a value that reset keeps can be
// told from one it replaces.
void expectResetFollowsTable(tRegisterMap& map, const tTable& table, tSimulatedBus& sim) {
  tStatus2 status;
  std::vector<tElement> elements = elementsOf(table);
  for (const tElement& e : elements) {
    if (!hasSoft(e.row->kind)) continue;
    // Field 0 is the whole register, so the pattern is cut to its width: 0xA5A5 for 16 bits.
    // Errors gather in the shared status, which is checked once after the reset.
    map.registerById(e.id)->setField(0, static_cast<uint32_t>(0xA5A5A5A5u & ones(e.row->width)), &status);
  }
  map.flushAll(&status);
  // The writes of the preparing flush are thrown away here, so the empty log expected below speaks
  // for reset alone.
  sim.window.clearLog();
  map.reset(&status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_TRUE(sim.take().empty()) << "reset touches no hardware";
  for (const tElement& e : elements) {
    const tRow& row = *e.row;
    SCOPED_TRACE(where(e));
    if (hasSoft(row.kind)) {
      // The flush that cleaned the registers took the pulse bits away.
      uint64_t expected = row.reset == kKept ? (0xA5A5A5A5u & ones(row.width) & ~row.pulse) : resetValueOf(row);
      // With pulse bits 24 and 25, a kept pattern is expected as 0xA4A5A5A5 and not 0xA5A5A5A5.
      EXPECT_EQ(map.registerById(e.id)->softValue(), expected);
    }
    EXPECT_EQ(map.dirtyByte(e.id), row.dirty ? 1 : 0);
  }
}

void expectFieldsFollowTable(tRegisterMap& map, const tTable& table, tSimulatedBus& sim, uint32_t at) {
  sim.window.clearLog();
  for (const tElement& e : elementsOf(table)) {
    SCOPED_TRACE(where(e));
    tMapRegister* reg = map.registerById(e.id);
    ASSERT_NE(reg, nullptr);
    // Registers with and without a soft copy keep different rules, so each sort has its own
    // routine. Both set up the state they need, and the map may still be dirty from construction.
    if (hasSoft(e.row->kind)) {
      expectSoftFields(map, *reg, e, sim, at);
    } else {
      expectDirectFields(*reg, e, sim, at);
    }
  }
}

// Makes the register and map calls on a status that already holds an error. Nothing may reach the
// bus, the dirty byte must stay as it was and the first error must survive.
void expectNothingOnFailedStatus(tRegisterMap& map, const tTable& table, tSimulatedBus& sim) {
  sim.window.clearLog();
  for (const tElement& e : elementsOf(table)) {
    SCOPED_TRACE(where(e));
    const tRow& row = *e.row;
    tMapRegister& reg = *map.registerById(e.id);
    uint8_t dirty = map.dirtyByte(e.id);
    uint64_t soft = reg.softValue();
    // The refusal differs by kind: all ones where a soft copy exists, 0xDEADBEEF where there is
    // none to read from.
    uint32_t refusedOrOnes = hasSoft(row.kind) ? 0xFFFFFFFFu : 0xDEADBEEFu;
    tStatus2 held;
    fail(held);
    reg.flush(&held, true);
    reg.setField(0, 1, &held);
    reg.setField(1, 1, &held);
    reg.writeField(0, 1, &held, true);
    reg.writeField(1, 1, &held, true);
    EXPECT_EQ(reg.getField(1, &held), refusedOrOnes);
    // This comparison must come before the read below, because a read on a failed status fills a
    // readable soft copy with all ones.
    EXPECT_EQ(reg.softValue(), soft);
    EXPECT_EQ(reg.readField(1, &held), readable(row.kind) || hasSoft(row.kind) ? 0xFFFFFFFFu : 0xDEADBEEFu);
    reg.refresh(&held);
    map.markDirty(e.id, &held);
    map.clearDirty(e.id, &held);
    EXPECT_EQ(map.isDirty(e.id, &held), 0);
    map.flush(e.id, &held, true);
    // The same access is made once more through the map, with the register id and field id packed
    // into a handle.
    map.setField(makeFieldHandle(e.id, 1), 1, &held);
    map.writeField(makeFieldHandle(e.id, 1), 1, &held);
    EXPECT_EQ(held.getCode(), -50150);
    EXPECT_EQ(fileOf(held), "earlier") << "the first error stays";
    EXPECT_EQ(map.dirtyByte(e.id), dirty);
    if (hasSoft(row.kind)) {
      EXPECT_EQ(reg.softValue(), readable(row.kind) ? ones(row.width) : soft)
          << "a refresh on a failed status leaves all ones in a readable soft copy";
    }
  }
  // The calls that act on the whole map are tried once, after the loop, on a new failed status.
  tStatus2 held;
  fail(held);
  map.flushAll(&held, true);
  map.reset(&held);
  EXPECT_TRUE(sim.take().empty()) << "nothing reaches the bus";
  EXPECT_EQ(held.getCode(), -50150);
}

}  // namespace nBoardMapTest
