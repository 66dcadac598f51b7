// A generated register map held against its block's register table, as the
// test writes the table down from the block's documentation: a transcription
// of its own, never taken from the description files or the generated
// layout, so that a slip in either shows. One row per register, or per
// register array; one set of checks for every map, whatever its bus.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qtm3/engine/registerMap.h"
#include "simRegisterWindow.h"
#include "testkit/mapTestSupport.h"

namespace nRegisterTable {

using nMapTest::tLog;
using nMapTest::tSimulatedBus;

// A row's access, short enough for a table.
inline constexpr tRegisterKind kRW = tRegisterKind::readWrite;
inline constexpr tRegisterKind kW = tRegisterKind::writeOnly;
inline constexpr tRegisterKind kR = tRegisterKind::readOnly;
inline constexpr tRegisterKind kStrobe = tRegisterKind::strobe;
inline constexpr tRegisterKind kDirectRW = tRegisterKind::directReadWrite;
inline constexpr tRegisterKind kDirectR = tRegisterKind::directRead;

// What reset leaves in a soft copy when it is not a value of the table's.
inline constexpr int64_t kKept = -1;  // the soft copy as it was (0 after construction)
inline constexpr int64_t kRead = -2;  // what the hardware holds, read by the reset

// One line of a block's register table; an array line covers all its
// elements, ids from firstId and offsets `stride` apart.
struct tRegisterRow {
  uint32_t firstId;
  uint32_t offset;  // in the map's window
  unsigned width;   // bits
  tRegisterKind access;
  const char* className;
  // "1: 0-3, 3: 7" (id: bit or id: lo-hi). Field 0 is the whole register
  // unless `reserved` names it.
  std::string fields;
  // "2, 4": the ids below the highest that name no field. Every id from 0
  // to the highest one is a field or reserved.
  std::string reserved;
  int64_t reset;        // the soft copy after reset, kKept or kRead; 0 without a soft copy
  bool dirty;           // dirty after reset
  uint64_t pulse = 0;   // bits every write drops from the soft copy
  uint32_t array = 0;   // array (register group) number, 0 for a single register
  uint32_t count = 1;   // elements
  uint32_t stride = 0;  // bytes from one element to the next
  bool inTable = true;  // false: the id has an object that no operation by id reaches
};
using tRegisterTable = std::vector<tRegisterRow>;

// An id with an object but no table entry.
inline tRegisterRow notInTable(tRegisterRow row) {
  row.inTable = false;
  return row;
}

// "id: lo-hi" entries for `count` ids from firstId, each `bits` wide, the
// first at bit `lo` and each next `step` bits further (`bits` by default).
std::string fieldRun(uint32_t firstId, uint32_t count, uint32_t lo, uint32_t bits = 1, uint32_t step = 0);

// One field id's bits; a reserved id has none.
struct tFieldBits {
  bool defined = false;
  unsigned lo = 0;
  unsigned hi = 0;
  uint64_t mask() const { return defined ? ((uint64_t{1} << (hi - lo)) * 2 - 1) << lo : 0; }
  uint64_t largest() const { return mask() >> lo; }
};

// Field ids 0 .. size() - 1 of a register, from a row's two field columns.
// A column the table cannot mean (an id twice, an id left out, bits beyond
// the width) fails the test.
std::vector<tFieldBits> fieldsOf(unsigned width, const std::string& fields, const std::string& reserved);
inline std::vector<tFieldBits> fieldsOf(const tRegisterRow& row) {
  return fieldsOf(row.width, row.fields, row.reserved);
}

// One register of the table: its row, id and offset.
struct tElement {
  const tRegisterRow* row;
  uint32_t id;
  uint32_t offset;
  uint32_t index;  // within its array
};
// In id order.
std::vector<tElement> elementsOf(const tRegisterTable& table);

// A value for the hardware to hold at a register whose reset reads it: one
// of its own, with bits in every byte.
uint64_t heldValue(const tElement& e);
// Puts every such register's heldValue in the window's read plane, the map
// at `at` of the window: before the map is built.
void presetReads(nSim::tSimRegisterWindow& window, const tRegisterTable& table, uint32_t at = 0);

// ---------------------------------------------------------------------------
// Checks. `sim` is the window the map's bus logs into and `at` where the
// map's window starts in it.

// The map as built, register by register: class, id, offset, width, access
// and what it can be asked, pulse bits, array, field layout, soft copy and
// dirty byte, and an id without a table entry unreachable; what building
// read (only the registers whose reset reads the hardware, in id order);
// then the first flush (every dirty register once, in id order, with what
// reset left in it) and a second one that writes nothing. Run it on a map
// nothing has touched since it was built.
void expectMapFollowsTable(tRegisterMap& map, const tRegisterTable& table, tSimulatedBus& sim, uint32_t at = 0);

// Reset against the table: with every soft copy holding a pattern, a soft
// copy that reset sets takes its value again, one that it keeps holds the
// pattern (less its pulse bits, which the flush before took away) and one
// that it reads takes what the hardware holds; the dirty bytes are the
// table's; reset reads those registers once each and accesses nothing else.
void expectResetFollowsTable(tRegisterMap& map, const tRegisterTable& table, tSimulatedBus& sim, uint32_t at = 0);

// Every field id of every register by behaviour, through the virtual
// operations: the largest value lands on exactly the field's bits, one more
// is refused with kErrValueTooLarge and changes nothing, writes and reads go out once
// at the register's width, pulse bits leave the soft copy after a write; a
// reserved id (and the first one past the row) gives kErrIndexOutOfRange with all ones
// of the register's width and no bus access; and what the access refuses
// it refuses with kErrRegisterNotReadable / kErrRegisterNotWritable and 0xDEADBEEF. Soft copies change: build
// a fresh map for anything after this.
void expectFieldsFollowTable(tRegisterMap& map, const tRegisterTable& table, tSimulatedBus& sim, uint32_t at = 0);

// Every register and map operation handed a status that already holds an
// error: no bus access, dirty bytes and soft copies kept (a readable soft
// copy left all ones by a refresh), the error kept, the refusing getters
// answering 0xDEADBEEF and the others what `getters` says a failed getter
// answers (std::nullopt where the block's table does not say: those values
// are then not compared).
void expectNothingOnFailedStatus(tRegisterMap& map, const tRegisterTable& table, tSimulatedBus& sim,
                                 std::optional<tFailedGetter> getters);

// A register class's field lookups against a row's field columns: each id's
// mask and shift (0 and 0 for a reserved one), kErrIndexOutOfRange and all ones past the
// last, raised under `file`, and all ones on a failed status.
using tFieldLookup = uint32_t (*)(uint32_t field, tStatus2* status);
void expectFieldLookups(const std::vector<tFieldBits>& fields, tFieldLookup mask, tFieldLookup shift, const char* file);

// ---------------------------------------------------------------------------
// The same checks, each on a map of its own built on its bus (as the QTM3
// maps are) over a simulated window of the map's size, whose registers
// that reset reads hold their heldValue.

template <class tMap>
struct tFreshMap {
  explicit tFreshMap(const tRegisterTable& table, uint32_t readBack = 0) : sim(tMap::kWindowSize, readBack) {
    presetReads(sim.window, table);
    map = nMapTest::buildMap<tMap>(sim.bus, &status);
  }
  tSimulatedBus sim;
  tStatus2 status;
  std::unique_ptr<tMap> map;
};

template <class tMap>
void expectFreshMapFollowsTable(const tRegisterTable& table, uint32_t readBack = 0) {
  SCOPED_TRACE(tMap::kLayout.name);
  EXPECT_EQ(tMap::kRegisterCount, elementsOf(table).size());
  tFreshMap<tMap> fresh(table, readBack);
  ASSERT_NE(fresh.map, nullptr);
  ASSERT_EQ(fresh.status.getCode(), 0);
  expectMapFollowsTable(*fresh.map, table, fresh.sim);
}

template <class tMap>
void expectFreshMapResetFollowsTable(const tRegisterTable& table, uint32_t readBack = 0) {
  SCOPED_TRACE(tMap::kLayout.name);
  tFreshMap<tMap> fresh(table, readBack);
  ASSERT_EQ(fresh.status.getCode(), 0);
  expectResetFollowsTable(*fresh.map, table, fresh.sim);
}

template <class tMap>
void expectFreshMapFieldsFollowTable(const tRegisterTable& table) {
  SCOPED_TRACE(tMap::kLayout.name);
  tFreshMap<tMap> fresh(table);
  ASSERT_EQ(fresh.status.getCode(), 0);
  expectFieldsFollowTable(*fresh.map, table, fresh.sim);
}

// Also: a map built on a failed status reads nothing and keeps the error.
template <class tMap>
void expectFreshMapNothingOnFailedStatus(const tRegisterTable& table, std::optional<tFailedGetter> getters) {
  SCOPED_TRACE(tMap::kLayout.name);
  tSimulatedBus sim(tMap::kWindowSize);
  presetReads(sim.window, table);
  tStatus2 held;
  nMapTest::fail(held);
  std::unique_ptr<tMap> idle = nMapTest::buildMap<tMap>(sim.bus, &held);
  ASSERT_NE(idle, nullptr);
  EXPECT_EQ(sim.take(), tLog{}) << "a map built on a failed status reads nothing";
  EXPECT_EQ(held.getCode(), -50150);
  tFreshMap<tMap> fresh(table);
  ASSERT_EQ(fresh.status.getCode(), 0);
  expectNothingOnFailedStatus(*fresh.map, table, fresh.sim, getters);
}

}  // namespace nRegisterTable
