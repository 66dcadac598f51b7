// Fixtures of the board-map tests: the one helper that builds and attaches a
// map, a configuration-port window to hold a map's bus, and the checks that
// hold a built map against its block's register table as each test writes
// it down from the block's documentation (a transcription of its own, never
// taken from the description files or the generated layout, so that a slip
// in either shows).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hob/sync.h"
#include "qtm3/engine/registerMap.h"
#include "src/qtm3/engine/regmapTestSupport.h"

namespace nBoardMapTest {

using namespace nRegmapTest;
using tLog = std::vector<tAccess>;

// Every test builds its maps here and nowhere else: the map, attached to its
// bus (or bus holder) at `base`, then initialised, as a board device does.
template <class tMap, class tBusLike>
std::unique_ptr<tMap> buildMap(tBusLike& bus, tStatus2* status, uint32_t base = 0) {
  std::unique_ptr<tMap> map(new tMap());
  map->attach(bus, base, status);
  map->init(status);
  return map;
}

// The configuration-port register window as the Quartz and Jasper maps see
// it: a register bus (or none yet) and the simulated-device flag.
class tPortWindow final : public iRegisterBusHolder {
 public:
  iRegisterBus* bus = nullptr;
  bool simulated = false;
  iRegisterBus* holderBus() override { return bus; }
  bool holderIsSimulated() override { return simulated; }
};

// A port window over a simulated register window of 256 bytes, with hardware
// behind it.
struct tSimulatedPort {
  tSimulatedBus sim{0x100};
  tPortWindow window;
  tSimulatedPort() { window.bus = &sim.bus; }
  tLog take() { return sim.take(); }
};

// ---------------------------------------------------------------------------
// A block's register table, transcribed.

enum class tKind {
  writeOnly,
  readOnly,
  readWrite,
  strobe,           // write strobe
  readWriteStrobe,  // no soft copy, both directions on the bus
  readStrobe,       // no soft copy, reads the bus
};

// What reset leaves in a soft copy that it only marks dirty (0 after
// construction).
constexpr int64_t kKept = -1;

// One line of the table; an array line covers all its elements. Field ids
// that the line does not list, up to its highest one, are ids the register
// does not define.
struct tRow {
  uint32_t firstId;
  uint32_t offset;
  unsigned width;
  tKind kind;
  const char* className;
  std::string fields;  // "1: 0-4, 3: 8": id: bit or id: lo-hi
  int64_t reset;       // soft copy after reset, or kKept; ignored without a soft copy
  bool dirty;          // dirty after reset
  uint64_t pulse = 0;
  uint32_t group = 0;  // register group, 0 for a single register
  uint32_t count = 1;  // elements
  uint32_t stride = 0;
};
using tTable = std::vector<tRow>;

struct tFieldBits {
  uint32_t id;
  unsigned lo;
  unsigned hi;
  uint64_t mask() const { return ((uint64_t{1} << (hi - lo)) * 2 - 1) << lo; }
  uint64_t largest() const { return mask() >> lo; }
};

std::vector<tFieldBits> parseFields(const std::string& text);
// "k=first..last: id lo-hi" is not worth a parser: runs of one-bit fields.
std::string oneBitFields(uint32_t firstId, uint32_t count, uint32_t firstBit);

inline uint64_t ones(unsigned width) { return width >= 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1; }
inline bool hasSoft(tKind kind) {
  return kind == tKind::writeOnly || kind == tKind::readOnly || kind == tKind::readWrite;
}
inline bool writable(tKind kind) { return kind != tKind::readOnly && kind != tKind::readStrobe; }
inline bool readable(tKind kind) { return kind != tKind::writeOnly && kind != tKind::strobe; }
tRegisterKind engineKind(tKind kind);

struct tElement {
  const tRow* row;
  uint32_t id;
  uint32_t offset;
  uint32_t element;
};
std::vector<tElement> elementsOf(const tTable& table);
inline uint64_t resetValueOf(const tRow& row) { return row.reset == kKept ? 0 : static_cast<uint64_t>(row.reset); }

// ---------------------------------------------------------------------------
// Checks. `at` is where the map's window starts on the bus the log shows.

// The map as built, register by register: class, id, offset, width, kind,
// what it can be asked, pulse bits, group, field layout, soft copy and
// dirty byte; then its first flush (every dirty register once, in id order,
// with its reset value) and a second one that writes nothing.
void expectMapFollowsTable(tRegisterMap& map, const tTable& table, tSimulatedBus& sim, uint32_t at = 0);

// Reset against the table: with every soft copy holding a pattern, a soft
// copy that reset sets takes its value again and one that it keeps holds
// the pattern; the dirty bytes are the table's; nothing is accessed.
void expectResetFollowsTable(tRegisterMap& map, const tTable& table, tSimulatedBus& sim);

// Every field id of every register by behaviour, through the virtual
// operations: the largest value lands on exactly the field's bits, one more
// is refused with -50005 and changes nothing, an id the register does not
// define (and the first one past its table) gives -50003 with all ones of
// the register's width and no bus access, and what the kind refuses it
// refuses with -50009 / -50012 and 0xDEADBEEF. Soft copies change: build a
// fresh map for anything after this.
void expectFieldsFollowTable(tRegisterMap& map, const tTable& table, tSimulatedBus& sim, uint32_t at = 0);

// Every register operation handed a status that already holds an error: no
// bus access, dirty bytes kept, the error kept, getters answering
// 0xFFFFFFFF (0xDEADBEEF where the kind refuses), and a readable soft copy
// left all ones by a refresh.
void expectNothingOnFailedStatus(tRegisterMap& map, const tTable& table, tSimulatedBus& sim);

// ---------------------------------------------------------------------------
// Register-group locks.

// tRecordingSync and recordClosing: support/mapTestSupport.h.

}  // namespace nBoardMapTest
