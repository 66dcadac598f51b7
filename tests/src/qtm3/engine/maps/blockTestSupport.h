// Fixtures of the QTM3 block-map tests: the check of a map against its
// block's register table as the test writes it down from the block's
// documentation (a transcription of its own, so that a slip in the
// description file or in this table shows).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hob/sync.h"
#include "qtm3/engine/registerMap.h"
#include "testkit/mapTestSupport.h"

namespace nBlockTest {

using namespace nMapTest;

// What reset leaves in a soft copy that it only marks dirty.
constexpr int64_t kKept = -1;

enum class tKind { writeOnly, readOnly, readWrite, strobe };

// One line of a block's register table; an array line covers all elements.
struct tTableRow {
  uint32_t firstId;
  uint32_t offset;
  unsigned width;
  tKind kind;
  const char* className;
  uint32_t fieldCount;   // field ids 0 .. fieldCount - 1
  std::string fields;    // "1: 0-3, 3: 7": id: bit or id: lo-hi
  std::string reserved;  // "2, 4"
  int64_t reset;         // soft copy reset gives (kKept: left as it is); ignored for strobes
  bool dirty;            // dirty after reset
  uint64_t pulse = 0;
  uint32_t array = 0;    // array number, 0 for a plain register
  uint32_t count = 1;    // elements
  uint32_t stride = 0;
};

// "id: lo-hi" entries for ids first.. (count of them), each `bits` wide,
// the first at bit `lo`, the next `step` bits further.
inline std::string fieldRun(uint32_t firstId, uint32_t count, uint32_t lo, uint32_t bits = 1, uint32_t step = 0) {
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

struct tFieldEntry {
  uint32_t id;
  unsigned lo;
  unsigned hi;
};

inline std::vector<tFieldEntry> parseFields(const std::string& text) { return parseFieldList<tFieldEntry>(text); }

// "2, 4, 6"
inline std::vector<uint32_t> parseIds(const std::string& text) {
  std::vector<uint32_t> out;
  for (const std::string& item : listItems(text)) out.push_back(static_cast<uint32_t>(std::stoul(item)));
  return out;
}

inline bool hasSoft(tKind kind) { return kind != tKind::strobe; }
inline bool writable(tKind kind) { return kind != tKind::readOnly; }
inline bool readable(tKind kind) { return kind == tKind::readOnly || kind == tKind::readWrite; }

inline tRegisterKind engineKind(tKind kind) {
  switch (kind) {
    case tKind::writeOnly:
      return tRegisterKind::writeOnly;
    case tKind::readOnly:
      return tRegisterKind::readOnly;
    case tKind::readWrite:
      return tRegisterKind::readWrite;
    case tKind::strobe:
      break;
  }
  return tRegisterKind::strobe;
}

struct tElement {
  const tTableRow* row;
  uint32_t id;
  uint32_t offset;
};

inline std::vector<tElement> elementsOf(const std::vector<tTableRow>& table) {
  std::vector<tElement> out;
  for (const tTableRow& row : table) {
    for (uint32_t k = 0; k < row.count; ++k) out.push_back({&row, row.firstId + k, row.offset + k * row.stride});
  }
  return out;
}

inline uint64_t resetValueOf(const tTableRow& row) { return row.reset == kKept ? 0 : static_cast<uint64_t>(row.reset); }

// The map as built, register by register, against the table: class, place,
// width, kind, field layout, pulse bits, soft copy and dirty byte; then what
// its first flush writes, and that a second writes nothing. `at` is where
// the map's window starts in the simulated window.
inline void expectMapFollowsTable(tRegisterMap& map, const std::vector<tTableRow>& table, tSimulatedBus& sim,
                                  uint32_t at = 0) {
  std::vector<tElement> elements = elementsOf(table);
  ASSERT_EQ(map.registerCount(), elements.size());
  std::vector<tAccess> firstFlush;
  for (const tElement& e : elements) {
    const tTableRow& row = *e.row;
    SCOPED_TRACE(testing::Message() << "id " << e.id << " " << row.className);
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
    if (row.array == 0) {
      EXPECT_EQ(reg->getArrayDescriptor(), nullptr);
    } else {
      ASSERT_NE(reg->getArrayDescriptor(), nullptr);
      EXPECT_EQ(reg->getArrayDescriptor()->number, row.array);
      EXPECT_EQ(reg->getArrayDescriptor()->firstElement(), map.registerById(row.firstId));
    }

    // Fields: every id below the count is either a field of the table or one
    // of its reserved ids, and nothing else.
    const tRegisterLayout& layout = reg->layout();
    ASSERT_EQ(layout.fieldCount, row.fieldCount);
    EXPECT_EQ(layout.fields[0].mask, ones(row.width));
    std::vector<bool> seen(row.fieldCount, false);
    seen[0] = true;
    for (const tFieldEntry& f : parseFields(row.fields)) {
      ASSERT_LT(f.id, row.fieldCount) << "field " << f.id;
      EXPECT_FALSE(seen[f.id]) << "field " << f.id << " twice in the table";
      seen[f.id] = true;
      EXPECT_EQ(layout.fields[f.id].mask, ((uint64_t{1} << (f.hi - f.lo + 1)) - 1) << f.lo) << "field " << f.id;
      EXPECT_EQ(layout.fields[f.id].shift, f.lo) << "field " << f.id;
    }
    for (uint32_t id : parseIds(row.reserved)) {
      ASSERT_LT(id, row.fieldCount) << "reserved " << id;
      EXPECT_FALSE(seen[id]) << "reserved " << id << " is also a field";
      seen[id] = true;
      EXPECT_EQ(layout.fields[id].mask, 0u) << "reserved " << id;
    }
    for (uint32_t id = 0; id < row.fieldCount; ++id) EXPECT_TRUE(seen[id]) << "field id " << id << " not in the table";

    // State after construction.
    if (hasSoft(row.kind)) {
      EXPECT_EQ(reg->softValue(), resetValueOf(row));
    }
    EXPECT_EQ(map.dirtyByte(e.id), row.dirty ? 1 : 0);
    if (row.dirty) firstFlush.push_back(wr(at + e.offset, row.width / 8, resetValueOf(row)));
  }
  sim.window.clearLog();
  tStatus2 status;
  map.flushAll(&status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(sim.take(), firstFlush) << "the first flush writes every dirty register once, in id order";
  map.flushAll(&status);
  EXPECT_TRUE(sim.take().empty()) << "a second flush writes nothing";
}

// Reset against the table: a soft copy that reset sets takes its value
// again, one that it keeps holds what was put there; the dirty bytes are the
// table's.
inline void expectResetFollowsTable(tRegisterMap& map, const std::vector<tTableRow>& table, tSimulatedBus& sim) {
  tStatus2 status;
  std::vector<tElement> elements = elementsOf(table);
  for (const tElement& e : elements) {
    if (!hasSoft(e.row->kind)) continue;
    map.registerById(e.id)->setField(0, static_cast<uint32_t>(0xA5A5A5A5u & ones(e.row->width)), &status);
  }
  map.flushAll(&status);
  sim.window.clearLog();
  map.reset(&status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_TRUE(sim.take().empty()) << "reset touches no hardware";
  for (const tElement& e : elements) {
    const tTableRow& row = *e.row;
    SCOPED_TRACE(testing::Message() << "id " << e.id << " " << row.className);
    if (hasSoft(row.kind)) {
      // The flush that cleaned the registers took the pulse bits away.
      uint64_t expected = row.reset == kKept ? (0xA5A5A5A5u & ones(row.width) & ~row.pulse) : resetValueOf(row);
      EXPECT_EQ(map.registerById(e.id)->softValue(), expected);
    }
    EXPECT_EQ(map.dirtyByte(e.id), row.dirty ? 1 : 0);
  }
}

// Every reserved id and the first id beyond the table is refused with
// kErrIndexOutOfRange by the field operation the kind has, and nothing reaches the bus.
inline void expectRefusedFieldIds(tRegisterMap& map, const std::vector<tTableRow>& table, tSimulatedBus& sim) {
  sim.window.clearLog();
  for (const tElement& e : elementsOf(table)) {
    std::vector<uint32_t> refused = parseIds(e.row->reserved);
    refused.push_back(e.row->fieldCount);
    tMapRegister* reg = map.registerById(e.id);
    for (uint32_t field : refused) {
      SCOPED_TRACE(testing::Message() << "id " << e.id << " " << e.row->className << " field " << field);
      tStatus2 status;
      if (e.row->kind == tKind::strobe) {
        reg->writeField(field, 0, &status, true);
      } else {
        uint64_t before = reg->softValue();
        reg->setField(field, 0, &status);
        EXPECT_EQ(reg->softValue(), before);
      }
      EXPECT_EQ(status.getCode(), -50003);
    }
  }
  EXPECT_TRUE(sim.take().empty());
}


// Replaces every array's sync object by a recording one (closing the real
// one) and answers the array numbers in the order the map closed them.
template <class tMap>
std::vector<uint32_t> closingOrderOf(std::unique_ptr<tMap> map) {
  std::vector<uint32_t> closed;
  recordClosing(closed, *map);
  map.reset();
  return closed;
}

}  // namespace nBlockTest
