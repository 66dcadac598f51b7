// Fixtures of the bridge-side map tests: the checks that hold a built map
// against the block's own register table, written out a second time in each
// test (never taken from the description files or the generated layout), so
// that a slip in either transcription shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "qtm3/engine/registerMap.h"
#include "testkit/mapTestSupport.h"

namespace nBridgeMapTest {

using nMapTest::buildMap;
using nMapTest::fail;
using nMapTest::fileOf;
using nMapTest::ones;
using nMapTest::rd;
using nMapTest::tAccess;
using nMapTest::tLog;
using nMapTest::tSimulatedBus;
using nMapTest::wr;

// ---------------------------------------------------------------------------
// The block table, transcribed.

// One field id's bits; a reserved id has none.
struct tField {
  int lo;
  int hi;
  bool reserved() const { return lo < 0; }
  uint64_t mask() const { return reserved() ? 0 : (((uint64_t{1} << (hi - lo)) << 1) - 1) << lo; }
  uint64_t largest() const { return reserved() ? 0 : mask() >> lo; }
};
inline constexpr tField kReserved{-1, -1};
constexpr tField bit(int b) { return {b, b}; }
constexpr tField bits(int lo, int hi) { return {lo, hi}; }
// Fields lo, lo + 1, ... hi, one bit each, as consecutive ids.
inline std::vector<tField> oneBitEach(int lo, int hi) {
  std::vector<tField> out;
  for (int b = lo; b <= hi; ++b) out.push_back(bit(b));
  return out;
}
inline std::vector<tField> operator+(std::vector<tField> a, const std::vector<tField>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What a register holds after reset.
enum class tReset {
  none,       // no soft copy
  clean,      // soft copy := value, not dirty
  dirty,      // soft copy := value, dirty
  fromBridge  // soft copy read from the hardware at construction, dirty
};

struct tRegisterSpec {
  uint32_t id;
  uint32_t offset;
  unsigned width;
  tRegisterKind kind;
  tReset reset;
  std::vector<tField> fields;  // field ids 1, 2, ...
  uint64_t resetValue = 0;
  bool field0 = true;    // false for the 64-bit registers whose field operations take 32 bits
  bool inTable = true;   // false for an id with an object but no table entry
};

using tTable = std::vector<tRegisterSpec>;

// count elements of one array, ids from firstId, offsets from offset.
inline void addArray(tTable& table, uint32_t firstId, uint32_t count, uint32_t offset, uint32_t stride,
                     const tRegisterSpec& element) {
  for (uint32_t k = 0; k < count; ++k) {
    tRegisterSpec spec = element;
    spec.id = firstId + k;
    spec.offset = offset + k * stride;
    table.push_back(spec);
  }
}

inline bool hasSoftCopy(tRegisterKind kind) {
  return kind == tRegisterKind::readWrite || kind == tRegisterKind::writeOnly || kind == tRegisterKind::readOnly;
}
inline bool writable(tRegisterKind kind) {
  return kind == tRegisterKind::readWrite || kind == tRegisterKind::writeOnly;
}

// A value for the bridge to hold at a register whose reset reads it: one
// of its own, with bits in every byte.
inline uint64_t bridgeValue(const tRegisterSpec& spec) {
  uint64_t value = 0x5A3C00A500C3F00Full ^ (uint64_t{spec.offset} * 0x0101010101010101ull) ^ spec.id;
  return spec.width == 64 ? value : value & ((uint64_t{1} << spec.width) - 1);
}

// Presets every register whose reset reads the bridge with its bridgeValue.
inline void presetBridge(nSim::tSimRegisterWindow& window, const tTable& table) {
  for (const tRegisterSpec& spec : table) {
    if (spec.reset == tReset::fromBridge) window.setReadValue(spec.offset, spec.width / 8, bridgeValue(spec));
  }
}

// The reads construction makes: one of each register whose reset reads the
// bridge, in id order.
inline tLog readsAtConstruction(const tTable& table) {
  tLog log;
  for (const tRegisterSpec& spec : table) {
    if (spec.reset == tReset::fromBridge) log.push_back(rd(spec.offset, spec.width / 8, bridgeValue(spec)));
  }
  return log;
}

inline uint64_t softAfterReset(const tRegisterSpec& spec) {
  return spec.reset == tReset::fromBridge ? bridgeValue(spec) : spec.resetValue;
}

// The writes of the first flush of everything: each dirty register in the
// table writes its reset value (or what it read), in id order.
inline tLog firstFlush(const tTable& table) {
  tLog log;
  for (const tRegisterSpec& spec : table) {
    bool dirty = spec.reset == tReset::dirty || spec.reset == tReset::fromBridge;
    if (dirty && spec.inTable && writable(spec.kind)) log.push_back(wr(spec.offset, spec.width / 8, softAfterReset(spec)));
  }
  return log;
}

// ---------------------------------------------------------------------------
// Checks

// The map as built: ids, offsets, widths, kinds, soft copies, dirty bytes and
// field counts, register by register.
void expectBuiltAsTable(const tRegisterMap& map, const tTable& table);

// Every field of every register in the table, by behaviour: the largest
// value lands on exactly the field's bits, one more is refused with kErrValueTooLarge
// and changes nothing, a reserved id and the first id past the table give
// kErrIndexOutOfRange, each access with its exact width in the window's log. The map's
// soft copies change; build a fresh map for anything after this.
void expectFieldsBehave(tRegisterMap& map, nSim::tSimRegisterWindow& window, const tTable& table);

// Every register operation handed a status that already holds an error: no
// bus access, nothing changed, the error kept.
void expectNothingOnFailedStatus(tRegisterMap& map, nSim::tSimRegisterWindow& window, const tTable& table);

// Builds the map over a window whose read-reset registers hold their
// bridgeValue, and checks the construction reads, the state after reset,
// the first flush (each dirty register once, with the value the table gives
// or the bridge held) and that a second flush writes nothing.
template <class tMap>
void expectResetAndFirstFlush(const tTable& table, uint32_t readBack) {
  SCOPED_TRACE(tMap::kLayout.name);
  EXPECT_EQ(tMap::kRegisterCount, table.size());
  tSimulatedBus sim(tMap::kWindowSize, readBack);
  presetBridge(sim.window, table);
  tStatus2 status;
  std::unique_ptr<tMap> map = buildMap<tMap>(sim.bus, &status);
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(sim.take(), readsAtConstruction(table)) << "building reads only the registers whose reset reads the bridge";
  expectBuiltAsTable(*map, table);
  map->flushAll(&status);
  EXPECT_EQ(sim.take(), firstFlush(table));
  map->flushAll(&status);
  EXPECT_EQ(sim.take(), tLog{}) << "a second flush writes nothing";
  EXPECT_EQ(status.getCode(), 0);
}

template <class tMap>
void expectEveryField(const tTable& table) {
  SCOPED_TRACE(tMap::kLayout.name);
  tSimulatedBus sim(tMap::kWindowSize);
  tStatus2 status;
  std::unique_ptr<tMap> map = buildMap<tMap>(sim.bus, &status);
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(status.getCode(), 0);
  sim.window.clearLog();
  expectFieldsBehave(*map, sim.window, table);
}

template <class tMap>
void expectFailedStatusTouchesNothing(const tTable& table) {
  SCOPED_TRACE(tMap::kLayout.name);
  tSimulatedBus sim(tMap::kWindowSize);
  presetBridge(sim.window, table);
  tStatus2 held;
  fail(held);
  std::unique_ptr<tMap> idle = buildMap<tMap>(sim.bus, &held);
  ASSERT_NE(idle, nullptr);
  EXPECT_EQ(sim.take(), tLog{}) << "a map built on a failed status reads nothing";
  EXPECT_EQ(held.getCode(), -50150);
  tStatus2 status;
  std::unique_ptr<tMap> map = buildMap<tMap>(sim.bus, &status);
  ASSERT_EQ(status.getCode(), 0);
  sim.window.clearLog();
  expectNothingOnFailedStatus(*map, sim.window, table);
}

}  // namespace nBridgeMapTest
