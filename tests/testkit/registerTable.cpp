/*
 * Checks a register map against a table that describes its registers, on a simulated bus whose log
 * of accesses is compared with what the table predicts. elementsOf turns the rows into one element
 * per register id and fieldsOf turns field text into bit ranges; the expect functions walk both,
 * drive the map and look at the log. The checks share the map and the bus, so order matters:
 * presetReads comes before the map is built, expectMapFollowsTable right after, and the checks
 * that change soft copies later. Malformed field text shows up as a test failure too.
 */
#include "testkit/registerTable.h"

#include <algorithm>
#include <cctype>

#include "support/statusCodes.h"

namespace nRegisterTable {

using nMapTest::fail;
using nMapTest::fileOf;
using nMapTest::ones;
using nMapTest::rd;
using nMapTest::wr;

namespace {

// Expected from getField on a register without a soft copy, and from readField where the register
// cannot be read either.
constexpr uint32_t kRefused = 0xDEADBEEFu;
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

bool hasSoft(tRegisterKind access) { return tMapRegister::hasSoft(access); }
bool writable(tRegisterKind access) { return tMapRegister::writes(access); }
bool readable(tRegisterKind access) { return tMapRegister::reads(access); }

std::string trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  // Text of blanks alone ends here, so the search from the back below is sure to find a character.
  // Only spaces count as blanks; a tab stays.
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The items of "a, b, c", blanks left out.
std::vector<std::string> itemsOf(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    std::string item = trimmed(text.substr(at, end - at));
    // Steps over the comma; after the last item this lands past the end and stops the loop.
    at = end + 1;
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

// A decimal number that is all of `text`.
bool numberOf(const std::string& text, unsigned& value) {
  // Nine digits at most: 999999999 still fits 32 bits, so neither stoul nor the cast below can
  // overflow. On a refusal `value` is left as it was.
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    // The cast is needed because isdigit is undefined for a negative char.
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  value = static_cast<unsigned>(std::stoul(text));
  return true;
}

std::string where(const tElement& e) {
  std::string text = "id " + std::to_string(e.id) + " " + (e.row->className != nullptr ? e.row->className : "?");
  // The index is shown for a row that belongs to an array or spans several ids; a single register
  // goes by id and class name alone.
  if (e.row->array != 0 || e.row->count > 1) text += "[" + std::to_string(e.index) + "]";
  return text;
}

// What reset leaves in the soft copy of a map nothing has touched since.
uint64_t softAfterBuilding(const tElement& e, const nSim::tSimRegisterWindow& window, uint32_t at) {
  const tRegisterRow& row = *e.row;
  // No earlier value exists for a reset to keep right after building, so a kept soft copy is
  // expected to be 0.
  if (row.reset == kKept) return 0;
  if (row.reset == kRead) return window.readValue(at + e.offset, row.width / 8);
  return static_cast<uint64_t>(row.reset);
}

// The reads a reset makes: the registers whose reset reads the hardware, in
// id order, each of the value the window holds for it.
tLog readsOfReset(const std::vector<tElement>& elements, const nSim::tSimRegisterWindow& window, uint32_t at) {
  tLog log;
  for (const tElement& e : elements) {
    // Whether the row is reachable through the map plays no part: a read at reset is expected of
    // it either way. The log comes out in id order only because elementsOf has sorted the
    // elements.
    if (e.row->reset != kRead) continue;
    uint32_t address = at + e.offset;
    unsigned bytes = e.row->width / 8;
    log.push_back(rd(address, bytes, window.readValue(address, bytes)));
  }
  return log;
}

// What a table row cannot say.
void expectRowConsistent(const tRegisterRow& row) {
  EXPECT_TRUE(row.width == 8 || row.width == 16 || row.width == 32 || row.width == 64) << "table: width " << row.width;
  if (!hasSoft(row.access)) {
    EXPECT_EQ(row.reset, 0) << "table: a register without a soft copy has no reset value";
    EXPECT_FALSE(row.dirty) << "table: a register without a soft copy is never dirty";
  }
  if (row.reset == kRead) {
    EXPECT_TRUE(readable(row.access)) << "table: a reset that reads needs a readable register";
  }
  if (row.pulse != 0) {
    EXPECT_TRUE(hasSoft(row.access) && writable(row.access)) << "table: pulse bits on a register that keeps none";
    EXPECT_EQ(row.pulse & ~ones(row.width), 0u) << "table: pulse bits beyond the width";
  }
}

// Every defined field of a soft copy set to 0, field by field where field 0
// is not the whole register; what no field covers stays.
void clearSoft(tMapRegister& reg, const std::vector<tFieldBits>& fields) {
  tStatus2 status;
  // Element 0 can be looked at without a size check, since fieldsOf gives id 0 an entry in every
  // case, as the whole register or as reserved.
  if (fields[0].defined) {
    reg.setField(0, 0, &status);
  } else {
    for (uint32_t k = 1; k < fields.size(); ++k) {
      if (fields[k].defined) reg.setField(k, 0, &status);
    }
  }
  EXPECT_EQ(status.getCode(), 0);
}

// Tells whether a value one too large can still be passed in 32 bits. A field on bits 0-30 has the
// largest value 0x7FFFFFFF and 0x80000000 can be tried; on bits 0-31 the next value would wrap to
// 0, so the too-large checks are skipped.
bool fitsBelow32(const tFieldBits& f) { return f.hi - f.lo + 1 < 32; }

// What a getter answers on a failed status.
uint32_t failedValue(tFailedGetter getters, const tRegisterRow& row, const std::vector<tFieldBits>& fields,
                     uint32_t field) {
  // The three styles differ in what they fill with ones. For an 8-bit register with field 1 on
  // bits 4-6, `width` gives 0xFF, `field` gives 7 and `word` gives 0xFFFFFFFF. A reserved or
  // unknown id has no largest value, so `field` falls back to the register's width.
  switch (getters) {
    case tFailedGetter::width:
      return static_cast<uint32_t>(ones(row.width));
    case tFailedGetter::field:
      if (field < fields.size() && fields[field].defined) return static_cast<uint32_t>(fields[field].largest());
      return static_cast<uint32_t>(ones(row.width));
    case tFailedGetter::word:
      break;
  }
  return kAllOnes;
}

// Tries just the operations that the register's kind allows, because a kind that forbids one
// answers with an error of its own whatever the id is. Each operation gets a fresh status, as an
// error left in a shared one would hide the next. The soft copy and the bus log must come out
// unchanged.
void expectRefusedId(tMapRegister& reg, uint32_t field, const tRegisterRow& row, tSimulatedBus& sim) {
  SCOPED_TRACE(testing::Message() << "reserved field " << field);
  uint64_t soft = reg.softValue();
  uint32_t allOnes = static_cast<uint32_t>(ones(row.width));
  if (hasSoft(row.access)) {
    tStatus2 a, b;
    reg.setField(field, 0, &a);
    EXPECT_EQ(a.getCode(), kErrIndexOutOfRange);
    EXPECT_EQ(reg.getField(field, &b), allOnes) << "all ones of the register's width";
    EXPECT_EQ(b.getCode(), kErrIndexOutOfRange);
  }
  if (writable(row.access)) {
    tStatus2 status;
    reg.writeField(field, 0, &status, true);
    EXPECT_EQ(status.getCode(), kErrIndexOutOfRange);
  }
  if (readable(row.access)) {
    tStatus2 status;
    EXPECT_EQ(reg.readField(field, &status), allOnes);
    EXPECT_EQ(status.getCode(), kErrIndexOutOfRange);
  }
  EXPECT_EQ(reg.softValue(), soft);
  EXPECT_TRUE(sim.take().empty()) << "a reserved id is refused before any bus access";
}

// Every field id of the register and the first past them: a reserved or
// unknown id is checked as refused, a defined one handed to `check` with
// its bits and largest value.
template <class tCheck>
void forEachFieldId(tMapRegister& reg, const tRegisterRow& row, const std::vector<tFieldBits>& fields,
                    tSimulatedBus& sim, tCheck check) {
  // Runs one step past the last id on purpose. The bound is tested before the element is read, so
  // that extra step goes to the refusal check and never indexes the vector.
  for (uint32_t k = 0; k <= fields.size(); ++k) {
    if (k == fields.size() || !fields[k].defined) {
      expectRefusedId(reg, k, row, sim);
      continue;
    }
    SCOPED_TRACE(testing::Message() << "field " << k);
    check(k, fields[k], static_cast<uint32_t>(fields[k].largest()));
  }
}

// Takes each defined field through set, write and read, starting each time from a cleared and
// clean register, then tries refresh or flush on the register as a whole. The soft copy is left
// cleared, so values that building or a reset put there are gone afterwards.
void expectSoftFields(tRegisterMap& map, tMapRegister& reg, const tElement& e, tSimulatedBus& sim, uint32_t at) {
  const tRegisterRow& row = *e.row;
  std::vector<tFieldBits> fields = fieldsOf(row);
  unsigned bytes = row.width / 8;
  uint32_t address = at + e.offset;
  uint64_t pulse = row.pulse;
  bool writes = writable(row.access);
  bool reads = readable(row.access);
  // Remembered because the read check below overwrites the window; it is put back for the next
  // field and for the final refresh.
  uint64_t held = sim.window.readValue(address, bytes);
  // Collects errors from the calls that must succeed. Calls that must be refused use statuses of
  // their own, since an error left in this one would turn the later calls into no-ops.
  tStatus2 status;
  forEachFieldId(reg, row, fields, sim, [&](uint32_t k, const tFieldBits& f, uint32_t largest) {
    clearSoft(reg, fields);
    map.clearDirty(e.id, &status);
    // Bits that no field covers survive the clearing, so this need not be 0; the expected values
    // below are built on top of it.
    uint64_t before = reg.softValue();
    EXPECT_EQ(before & f.mask(), 0u);
    reg.setField(k, largest, &status);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_EQ(reg.softValue(), before | f.mask()) << "the largest value lands on exactly the field's bits";
    EXPECT_EQ(reg.getField(k, &status), largest);
    EXPECT_EQ(map.dirtyByte(e.id), writes ? 1 : 0) << "a change marks a writable register dirty, a read view never";
    if (fitsBelow32(f)) {
      tStatus2 wide;
      // For a field on bits 4-6 the largest value is 7, so 8 is tried and must leave both the soft
      // copy and the bus alone.
      reg.setField(k, largest + 1, &wide);
      EXPECT_EQ(wide.getCode(), kErrValueTooLarge);
      EXPECT_EQ(reg.softValue(), before | f.mask());
    }
    EXPECT_TRUE(sim.take().empty()) << "setting a field touches no hardware";
    // The field already holds its largest value from setField, and writeField sends nothing for an
    // unchanged field, so it is cleared again to make the next write a real change.
    clearSoft(reg, fields);
    map.clearDirty(e.id, &status);
    if (writes) {
      reg.writeField(k, largest, &status, false);
      EXPECT_EQ(sim.take(), tLog{wr(address, bytes, before | f.mask())}) << "one write of the register's width";
      EXPECT_EQ(reg.softValue(), (before | f.mask()) & ~pulse) << "pulse bits leave the soft copy after the write";
      EXPECT_EQ(map.dirtyByte(e.id), 0);
      // The same value a second time. With a field on bits 4-6, pulse bit 4 and the rest 0, the
      // first write sends 0x70 and leaves 0x60, so the field now holds 6 and writing 7 is a change
      // again. Without pulse bits it still holds 7 and nothing goes out.
      reg.writeField(k, largest, &status, false);
      if ((f.mask() & pulse) != 0) {
        EXPECT_EQ(sim.take(), tLog{wr(address, bytes, before | f.mask())})
            << "a field with pulse bits goes out each time";
      } else {
        EXPECT_TRUE(sim.take().empty()) << "an unchanged field is not written again";
      }
    } else {
      tStatus2 refused;
      reg.writeField(k, largest, &refused, true);
      EXPECT_EQ(refused.getCode(), kErrRegisterNotWritable);
    }
    if (reads) {
      // The whole register shows ones, not just the field, so the soft copy proves that a read
      // takes in every bit while the answer is cut to the field.
      sim.window.setReadValue(address, bytes, ones(row.width));
      EXPECT_EQ(reg.readField(k, &status), largest);
      EXPECT_EQ(reg.softValue(), ones(row.width)) << "a read refreshes the soft copy";
      EXPECT_EQ(sim.take(), tLog{rd(address, bytes, ones(row.width))}) << "one read of the register's width";
      sim.window.setReadValue(address, bytes, held);
    } else {
      uint64_t soft = reg.softValue();
      // Worked out from the soft copy rather than taken as `largest`, because the writes above
      // have removed any pulse bits from it.
      EXPECT_EQ(reg.readField(k, &status), static_cast<uint32_t>((soft & f.mask()) >> f.lo));
      EXPECT_TRUE(sim.take().empty()) << "a write-only register answers from its soft copy";
    }
    EXPECT_EQ(status.getCode(), 0);
    clearSoft(reg, fields);
    map.clearDirty(e.id, &status);
  });
  // Operations on the whole register, once per register. A writable one is refreshed, which
  // succeeds only if it can be read as well; a read view is flushed, which must be refused.
  tStatus2 a;
  if (writes) {
    reg.refresh(&a);
    if (reads) {
      EXPECT_EQ(a.getCode(), 0);
      EXPECT_EQ(sim.take(), tLog{rd(address, bytes, held)});
    } else {
      EXPECT_EQ(a.getCode(), kErrRegisterNotReadable);
    }
  } else {
    reg.flush(&a, true);
    EXPECT_EQ(a.getCode(), kErrRegisterNotWritable);
  }
  EXPECT_TRUE(sim.take().empty());
}

// The counterpart for registers without a soft copy: nothing is remembered between calls, so every
// write must reach the bus and every read must come from it.
void expectDirectFields(tMapRegister& reg, const tElement& e, tSimulatedBus& sim, uint32_t at) {
  const tRegisterRow& row = *e.row;
  std::vector<tFieldBits> fields = fieldsOf(row);
  unsigned bytes = row.width / 8;
  uint32_t address = at + e.offset;
  bool writes = writable(row.access);
  bool reads = readable(row.access);
  uint64_t held = sim.window.readValue(address, bytes);
  forEachFieldId(reg, row, fields, sim, [&](uint32_t k, const tFieldBits& f, uint32_t largest) {
    if (writes) {
      tStatus2 status;
      reg.writeField(k, 0, &status, false);
      reg.writeField(k, largest, &status, false);
      // Repeats the write before it on purpose: with no soft copy to compare against, an equal
      // value cannot be held back. A field on bits 4-6 gives the writes 0, 0x70, 0x70.
      reg.writeField(k, largest, &status, false);
      EXPECT_EQ(status.getCode(), 0);
      EXPECT_EQ(sim.take(), (tLog{wr(address, bytes, 0), wr(address, bytes, f.mask()), wr(address, bytes, f.mask())}))
          << "each write goes straight out, the other bits 0";
      if (fitsBelow32(f)) {
        tStatus2 wide;
        reg.writeField(k, largest + 1, &wide, false);
        EXPECT_EQ(wide.getCode(), kErrValueTooLarge);
        EXPECT_TRUE(sim.take().empty());
      }
    }
    if (reads) {
      tStatus2 status;
      // Every bit set except the field's own. Reading 0 then shows that no neighbouring bit leaks
      // in and that the earlier all-ones value was not kept.
      uint64_t others = ones(row.width) & ~f.mask();
      sim.window.setReadValue(address, bytes, ones(row.width));
      EXPECT_EQ(reg.readField(k, &status), largest);
      sim.window.setReadValue(address, bytes, others);
      EXPECT_EQ(reg.readField(k, &status), 0u) << "what the hardware shows now";
      EXPECT_EQ(status.getCode(), 0);
      EXPECT_EQ(sim.take(), (tLog{rd(address, bytes, ones(row.width)), rd(address, bytes, others)}));
      sim.window.setReadValue(address, bytes, held);
    }
  });
  // What a register without a soft copy refuses.
  nMapTest::expectNoSoftCopyRefusals(reg);
  if (!writes) {
    // Ids 0 and 1 are tried whether or not the row defines them. The answer must name the missing
    // access and not the id, so the kind has to be checked first.
    for (uint32_t field : {0u, 1u}) {
      tStatus2 w;
      reg.writeField(field, 0, &w, true);
      EXPECT_EQ(w.getCode(), kErrRegisterNotWritable) << "field " << field;
    }
  }
  if (!reads) {
    for (uint32_t field : {0u, 1u}) {
      tStatus2 r;
      EXPECT_EQ(reg.readField(field, &r), kRefused) << "field " << field;
      EXPECT_EQ(r.getCode(), kErrRegisterNotReadable) << "field " << field;
    }
  }
  EXPECT_TRUE(sim.take().empty());
}

// Sets the soft copy to a pattern through the field operations and answers
// what it then holds.
uint64_t plant(tMapRegister& reg, const std::vector<tFieldBits>& fields, unsigned width) {
  constexpr uint64_t kPattern = 0xA5A5A5A5A5A5A5A5ull;
  tStatus2 status;
  uint64_t expected;
  if (fields[0].defined) {
    // setField takes 32 bits, so a 64-bit register gets the low half of the pattern and is
    // expected to hold 0 above it.
    uint32_t value = static_cast<uint32_t>(kPattern & ones(width));
    reg.setField(0, value, &status);
    expected = value;
  } else {
    expected = reg.softValue();
    for (uint32_t k = 1; k < fields.size(); ++k) {
      const tFieldBits& f = fields[k];
      // Fields of 32 bits or more are passed over and keep what they held, which `expected`
      // started from.
      if (!f.defined || !fitsBelow32(f)) continue;
      // The field gets its own slice of the pattern: bits 4-6 of 0xA5 are 0x20, so the value set
      // is 2. Overlapping fields agree on the result, since their slices come from the same
      // pattern.
      reg.setField(k, static_cast<uint32_t>((kPattern & f.mask()) >> f.lo), &status);
      expected = (expected & ~f.mask()) | (kPattern & f.mask());
    }
  }
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(reg.softValue(), expected);
  return expected;
}

}  // namespace

// Writes the text for a row of equal fields in the form fieldsOf parses. First id 1, count 3,
// lowest bit 0, 2 bits and step 4 give "1: 0-1, 2: 4-5, 3: 8-9"; step 0 packs the fields without
// gaps, giving "1: 0-1, 2: 2-3, 3: 4-5".
std::string fieldRun(uint32_t firstId, uint32_t count, uint32_t lo, uint32_t bits, uint32_t step) {
  if (step == 0) step = bits;
  std::string text;
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t from = lo + k * step;
    if (!text.empty()) text += ", ";
    text += std::to_string(firstId + k) + ": " + std::to_string(from);
    if (bits > 1) text += "-" + std::to_string(from + bits - 1);
  }
  return text;
}

// Parses field text into a vector indexed by field id, in which reserved ids stay undefined. Width
// 16, fields "1: 0-3, 2: 8" and nothing reserved give id 0 on bits 0-15, id 1 on 0-3 and id 2 on
// bit 8. A malformed item is reported and dropped, and parsing goes on with the rest.
std::vector<tFieldBits> fieldsOf(unsigned width, const std::string& fields, const std::string& reserved) {
  struct tEntry {
    unsigned id;
    tFieldBits bits;
  };
  std::vector<tEntry> entries;
  // Id 0 stands for the whole register unless the reserved list names it. It gets an entry in both
  // cases, so a "0: ..." in the field text is reported as given twice.
  bool wholeRegister = true;
  for (const std::string& item : itemsOf(reserved)) {
    unsigned id = 0;
    if (!numberOf(item, id)) {
      ADD_FAILURE() << "table: reserved id '" << item << "' is not a number";
      continue;
    }
    if (id == 0) wholeRegister = false;
    entries.push_back({id, tFieldBits{}});
  }
  if (wholeRegister) entries.push_back({0, tFieldBits{true, 0, width - 1}});
  for (const std::string& item : itemsOf(fields)) {
    size_t colon = item.find(':');
    std::string bits = colon == std::string::npos ? "" : trimmed(item.substr(colon + 1));
    size_t dash = bits.find('-');
    unsigned id = 0, lo = 0, hi = 0;
    // Without a dash the same number is read as both ends, so "2: 8" becomes bits 8 to 8. The
    // colon test comes first and keeps an item without one from being parsed at all.
    bool read = colon != std::string::npos && numberOf(trimmed(item.substr(0, colon)), id) &&
                numberOf(trimmed(bits.substr(0, dash)), lo) &&
                numberOf(dash == std::string::npos ? trimmed(bits) : trimmed(bits.substr(dash + 1)), hi);
    if (!read || hi < lo || hi >= width) {
      ADD_FAILURE() << "table: field '" << item << "' is not id: bit or id: lo-hi inside " << width << " bits";
      continue;
    }
    entries.push_back({id, tFieldBits{true, lo, hi}});
  }
  // A field handle has seven bits for the field id.
  std::erase_if(entries, [](const tEntry& entry) {
    if (entry.id < 128) return false;
    ADD_FAILURE() << "table: field id " << entry.id << " beyond 127";
    return true;
  });
  // Sized by the highest id left. Ids beyond 127 are already gone, so a mistyped huge id cannot
  // blow up the vector.
  unsigned count = 0;
  for (const tEntry& entry : entries) count = std::max(count, entry.id + 1);
  std::vector<tFieldBits> out(count);
  std::vector<bool> seen(count, false);
  for (const tEntry& entry : entries) {
    if (seen[entry.id]) ADD_FAILURE() << "table: field id " << entry.id << " given twice";
    seen[entry.id] = true;
    // After a duplicate the later entry wins; the failure is already recorded.
    out[entry.id] = entry.bits;
  }
  for (unsigned id = 0; id < count; ++id) {
    if (!seen[id]) ADD_FAILURE() << "table: field id " << id << " is neither a field nor reserved";
  }
  return out;
}

// Expands each row into its registers, sorted by id. First id 4, count 3, offset 0x20 and stride 8
// give ids 4, 5 and 6 at 0x20, 0x28 and 0x30. The elements point into `table`, which must outlive
// them and not be resized meanwhile.
std::vector<tElement> elementsOf(const tRegisterTable& table) {
  std::vector<tElement> out;
  for (const tRegisterRow& row : table) {
    for (uint32_t k = 0; k < row.count; ++k) out.push_back({&row, row.firstId + k, row.offset + k * row.stride, k});
  }
  // Neither duplicate nor missing ids are caught here; expectMapFollowsTable finds them when an id
  // differs from its position.
  std::stable_sort(out.begin(), out.end(), [](const tElement& a, const tElement& b) { return a.id < b.id; });
  return out;
}

// Mixes offset and id into the value so that a read from the wrong register tends to show. The
// multiplication repeats the offset's low byte in every byte, which lets narrow registers vary
// too: an 8-bit register at offset 0x10 with id 3 gets 0x0F ^ 0x10 ^ 3 = 0x1C.
uint64_t heldValue(const tElement& e) {
  uint64_t value = 0x5A3C00A500C3F00Full ^ (uint64_t{e.offset} * 0x0101010101010101ull) ^ e.id;
  return value & ones(e.row->width);
}

// Must run before the map is built and with the same `at`, as building already reads these
// registers and their soft copies are later compared with the window.
void presetReads(nSim::tSimRegisterWindow& window, const tRegisterTable& table, uint32_t at) {
  for (const tElement& e : elementsOf(table)) {
    if (e.row->reset == kRead) window.setReadValue(at + e.offset, e.row->width / 8, heldValue(e));
  }
}

// Expects a map that was just built and a bus log holding nothing but the reads of that building.
// It compares layout, soft copies and dirty marks with the table, then flushes, which leaves the
// map clean.
void expectMapFollowsTable(tRegisterMap& map, const tRegisterTable& table, tSimulatedBus& sim, uint32_t at) {
  std::vector<tElement> elements = elementsOf(table);
  EXPECT_EQ(sim.take(), readsOfReset(elements, sim.window, at))
      << "building the map reads only the registers whose reset reads the hardware";
  // An assertion that stops the check, because the loop below uses positions as ids.
  ASSERT_EQ(map.registerCount(), elements.size());
  tLog firstFlush;
  for (size_t i = 0; i < elements.size(); ++i) {
    const tElement& e = elements[i];
    const tRegisterRow& row = *e.row;
    SCOPED_TRACE(where(e));
    ASSERT_EQ(e.id, i) << "the table covers every id once";
    expectRowConsistent(row);
    EXPECT_EQ(map.dirtyByte(e.id), row.dirty ? 1 : 0);
    const tRegisterLayout& entry = map.layout().registers[e.id];
    tMapRegister* reg = map.registerById(e.id);
    // The id still has a layout entry and a dirty mark, both compared, but no register to ask, so
    // the remaining checks are skipped. Even if marked dirty it is not expected in the first
    // flush.
    if (!row.inTable) {
      EXPECT_EQ(reg, nullptr) << "an id without a table entry is not reachable";
      EXPECT_FALSE(entry.inTable);
      EXPECT_STREQ(entry.className, row.className);
      EXPECT_EQ(entry.width, row.width);
      EXPECT_EQ(entry.kind, row.access);
      continue;
    }
    ASSERT_NE(reg, nullptr);
    EXPECT_TRUE(entry.inTable);
    EXPECT_STREQ(reg->layout().className, row.className);
    EXPECT_EQ(reg->id(), e.id);
    EXPECT_EQ(reg->offset(), e.offset);
    EXPECT_EQ(reg->width(), row.width);
    EXPECT_EQ(reg->kind(), row.access);
    EXPECT_EQ(reg->isWritable(), writable(row.access));
    EXPECT_EQ(reg->isReadable(), readable(row.access));
    EXPECT_EQ(reg->layout().pulseMask, row.pulse);
    EXPECT_EQ(reg->map(), &map);
    if (row.array == 0) {
      EXPECT_EQ(reg->getArray(), nullptr) << "a single register is in no array";
    } else {
      tRegisterGroup* group = reg->getArray();
      ASSERT_NE(group, nullptr);
      EXPECT_EQ(group->number, row.array);
      tMapRegister* first = map.registerById(row.firstId);
      EXPECT_TRUE(group->first[0] == first || group->first[1] == first)
          << "the array's descriptor points at its first element";
    }

    std::vector<tFieldBits> fields = fieldsOf(row);
    const tRegisterLayout& layout = reg->layout();
    ASSERT_EQ(layout.fieldCount, fields.size());
    for (uint32_t k = 0; k < fields.size(); ++k) {
      EXPECT_EQ(layout.fields[k].mask, fields[k].mask()) << "field " << k;
      // The shift of a reserved id is not compared; its mask of 0 is.
      if (fields[k].defined) {
        EXPECT_EQ(layout.fields[k].shift, fields[k].lo) << "field " << k;
      }
    }

    uint64_t soft = softAfterBuilding(e, sim.window, at);
    if (hasSoft(row.access)) {
      EXPECT_EQ(reg->softValue(), soft);
    }
    // A dirty mark alone does not bring a write: the register must also be writable and have a
    // soft copy to send.
    if (row.dirty && hasSoft(row.access) && writable(row.access)) {
      firstFlush.push_back(wr(at + e.offset, row.width / 8, soft));
    }
  }
  tStatus2 status;
  map.flushAll(&status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(sim.take(), firstFlush) << "the first flush writes every dirty register once, in id order";
  map.flushAll(&status);
  EXPECT_EQ(sim.take(), tLog{}) << "a second flush writes nothing";
  EXPECT_EQ(status.getCode(), 0);
}

// Fills the soft copies with a pattern first, so that a reset which leaves a register alone can be
// told from one that restores it.
void expectResetFollowsTable(tRegisterMap& map, const tRegisterTable& table, tSimulatedBus& sim, uint32_t at) {
  std::vector<tElement> elements = elementsOf(table);
  std::vector<uint64_t> planted(elements.size(), 0);
  for (size_t i = 0; i < elements.size(); ++i) {
    const tElement& e = elements[i];
    if (!e.row->inTable || !hasSoft(e.row->access)) continue;
    SCOPED_TRACE(where(e));
    tMapRegister* reg = map.registerById(e.id);
    ASSERT_NE(reg, nullptr);
    planted[i] = plant(*reg, fieldsOf(*e.row), e.row->width);
  }
  tStatus2 status;
  // Cleans the registers that planting made dirty, so the dirty marks seen after the reset come
  // from the reset itself. The writes this makes are then dropped from the log.
  map.flushAll(&status);
  sim.window.clearLog();
  map.reset(&status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(sim.take(), readsOfReset(elements, sim.window, at))
      << "reset reads only the registers whose reset reads the hardware, and writes nothing";
  for (size_t i = 0; i < elements.size(); ++i) {
    const tElement& e = elements[i];
    const tRegisterRow& row = *e.row;
    SCOPED_TRACE(where(e));
    EXPECT_EQ(map.dirtyByte(e.id), row.dirty ? 1 : 0);
    if (!row.inTable || !hasSoft(row.access)) continue;
    tMapRegister& reg = *map.registerById(e.id);
    uint64_t expected;
    if (row.reset == kKept) {
      // The flush that cleaned the registers took the pulse bits away.
      expected = writable(row.access) ? planted[i] & ~row.pulse : planted[i];
    } else if (row.reset == kRead) {
      expected = sim.window.readValue(at + e.offset, row.width / 8);
    } else {
      expected = static_cast<uint64_t>(row.reset);
    }
    EXPECT_EQ(reg.softValue(), expected);
  }
}

// Accesses logged earlier are dropped first, since the field checks compare the log exactly. Each
// register is handled by the check for its kind, with or without a soft copy.
void expectFieldsFollowTable(tRegisterMap& map, const tRegisterTable& table, tSimulatedBus& sim, uint32_t at) {
  sim.window.clearLog();
  for (const tElement& e : elementsOf(table)) {
    if (!e.row->inTable) continue;
    SCOPED_TRACE(where(e));
    tMapRegister* reg = map.registerById(e.id);
    ASSERT_NE(reg, nullptr);
    if (hasSoft(e.row->access)) {
      expectSoftFields(map, *reg, e, sim, at);
    } else {
      expectDirectFields(*reg, e, sim, at);
    }
  }
}

// Calls each operation with a status that already holds an error and expects no bus access and the
// old error kept. `getters` says what getField and readField answer then; without it those answers
// go unchecked, except the fixed refusal value. Readable soft copies end up as all ones, so later
// checks cannot count on their old contents.
void expectNothingOnFailedStatus(tRegisterMap& map, const tRegisterTable& table, tSimulatedBus& sim,
                                 std::optional<tFailedGetter> getters) {
  sim.window.clearLog();
  for (const tElement& e : elementsOf(table)) {
    const tRegisterRow& row = *e.row;
    if (!row.inTable) continue;
    SCOPED_TRACE(where(e));
    tMapRegister* found = map.registerById(e.id);
    ASSERT_NE(found, nullptr);
    tMapRegister& reg = *found;
    std::vector<tFieldBits> fields = fieldsOf(row);
    bool soft = hasSoft(row.access);
    bool reads = readable(row.access);
    // Dirty mark and soft copy are noted up front, as the calls below must leave the mark alone
    // whether it is set or not.
    uint8_t dirty = map.dirtyByte(e.id);
    uint64_t before = reg.softValue();
    tStatus2 held;
    fail(held);
    reg.flush(&held, true);
    reg.setField(0, 1, &held);
    reg.setField(1, 1, &held);
    reg.writeField(0, 1, &held, true);
    reg.writeField(1, 1, &held, true);
    uint32_t got = reg.getField(1, &held);
    if (!soft) {
      EXPECT_EQ(got, kRefused);
    } else if (getters) {
      EXPECT_EQ(got, failedValue(*getters, row, fields, 1)) << "getField";
    }
    // Compared here, before the refresh further down changes a readable soft copy.
    EXPECT_EQ(reg.softValue(), before);
    uint32_t read = reg.readField(1, &held);
    if (!soft && !reads) {
      EXPECT_EQ(read, kRefused);
    } else if (getters) {
      EXPECT_EQ(read, failedValue(*getters, row, fields, 1)) << "readField";
    }
    reg.refresh(&held);
    map.markDirty(e.id, &held);
    map.clearDirty(e.id, &held);
    // The answer is 0 even for a register whose mark is set, which is why the mark itself is
    // compared separately below.
    EXPECT_EQ(map.isDirty(e.id, &held), 0);
    map.flush(e.id, &held, true);
    map.setField(makeFieldHandle(e.id, 1), 1, &held);
    map.writeField(makeFieldHandle(e.id, 1), 1, &held);
    EXPECT_EQ(held.getCode(), -50150);
    EXPECT_EQ(fileOf(held), "earlier") << "the first error stays";
    EXPECT_EQ(map.dirtyByte(e.id), dirty);
    if (soft) {
      // A 16-bit register that can be read ends at 0xFFFF; a write-only one keeps its earlier
      // value.
      EXPECT_EQ(reg.softValue(), reads ? ones(row.width) : before)
          << "a refresh on a failed status leaves all ones in a readable soft copy";
    }
  }
  tStatus2 held;
  fail(held);
  map.flushAll(&held, true);
  map.reset(&held);
  EXPECT_EQ(map.readBack(&held), kAllOnes);
  EXPECT_TRUE(sim.take().empty()) << "nothing reaches the bus";
  EXPECT_EQ(held.getCode(), -50150);
  EXPECT_EQ(fileOf(held), "earlier");
}

// Checks a pair of lookup functions against parsed fields: bits 4-6 must give mask 0x70 and shift
// 4. `file` is the name the out-of-range error must carry as its origin. Masks are compared in
// their low 32 bits.
void expectFieldLookups(const std::vector<tFieldBits>& fields, tFieldLookup mask, tFieldLookup shift,
                        const char* file) {
  tStatus2 status;
  for (uint32_t f = 0; f < fields.size(); ++f) {
    EXPECT_EQ(mask(f, &status), static_cast<uint32_t>(fields[f].mask())) << "field " << f << " (reserved: 0)";
    EXPECT_EQ(shift(f, &status), fields[f].lo) << "field " << f;
  }
  EXPECT_EQ(status.getCode(), 0);
  // The first id after the last field, the nearest one that must be refused.
  uint32_t past = static_cast<uint32_t>(fields.size());
  tStatus2 a, b;
  EXPECT_EQ(mask(past, &a), kAllOnes);
  EXPECT_EQ(shift(past, &b), kAllOnes);
  EXPECT_EQ(a.getCode(), kErrIndexOutOfRange);
  EXPECT_EQ(b.getCode(), kErrIndexOutOfRange);
  EXPECT_EQ(fileOf(a), file);
  EXPECT_EQ(fileOf(b), file);
  tStatus2 held;
  fail(held);
  EXPECT_EQ(mask(1, &held), kAllOnes) << "a failed status answers all ones";
  EXPECT_EQ(shift(1, &held), kAllOnes);
  EXPECT_EQ(held.getCode(), -50150);
}

}  // namespace nRegisterTable
