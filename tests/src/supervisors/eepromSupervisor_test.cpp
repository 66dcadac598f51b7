// The EEPROM supervisor: every control code against absent, exact and
// one-byte-short blocks over a recording content map and store (the calls
// tEEPROM made, or none), the field descriptor's length, sizes past 32
// bits, one task at a time, the state of codes 1 and 4, and a whole EEPROM
// task on the simulated student device's storage.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "boardServiceTestSupport.h"
#include "externalForm.h"
#include "braid/device/tBraidTesselCalSubsystem.h"
#include "primitives/eeprom/tEEPROM.h"
#include "supervisors/tEEPROMSupervisor.h"
#include "support/tPhysicalValue.h"
#include "testkit/sweep.h"

namespace nBoardServiceTests {
namespace {

using nVQTESSL100::tEEPROMSupervisor;
using tJournal = std::vector<std::string>;

// The store: every call journaled; reads give 0xA0, 0xA1, ...
class tRecordingAccessor final : public tEEPROMAccessor {
 public:
  explicit tRecordingAccessor(tJournal& journal) : _journal(journal) {}
  // The data pointer of a write is ignored, so the journal proves the address and size of a write
  // but not its bytes.
  void read(uint32_t a, uint32_t n, uint8_t* b, uint32_t, tStatus2& s) override { fill("read", a, n, b, s); }
  void readCached(uint32_t a, uint32_t n, uint8_t* b, uint32_t, tStatus2& s) override {
    fill("readCached", a, n, b, s);
  }
  void write(uint32_t a, uint32_t n, const uint8_t*, uint32_t, tStatus2& s) override { note("write", a, n, s); }
  void writeCached(uint32_t a, uint32_t n, const uint8_t*, uint32_t, tStatus2& s) override {
    note("writeCached", a, n, s);
  }
  void reload(tStatus2& s) override { note("reload", s); }
  void commit(tStatus2& s) override { note("commit", s); }
  void openForRead(tStatus2& s) override { note("openForRead", s); }
  void openForWrite(tStatus2& s) override { note("openForWrite", s); }
  void close(tStatus2& s) override { note("close", s); }

 private:
  // A call that arrives with a failed status leaves no entry, so the journal lists just the store
  // calls made while the status was still good.
  void note(const std::string& what, tStatus2& s) {
    if (!failed(s)) _journal.push_back(what);
  }
  void note(const std::string& what, uint32_t a, uint32_t n, tStatus2& s) {
    note(what + " " + std::to_string(a) + " " + std::to_string(n), s);
  }
  // A failed status leaves the buffer untouched. Byte i is 0xA0 + i cut to eight bits, so reads
  // longer than 96 bytes wrap round to 0.
  void fill(const std::string& what, uint32_t a, uint32_t n, uint8_t* b, tStatus2& s) {
    if (failed(s)) return;
    note(what, a, n, s);
    for (uint32_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(0xA0 + i);
  }
  tJournal& _journal;
};

// The map: fields at 100 (4 bytes), arrays at 200 (8), strings at 300 (8),
// area 14693 at 1024 and 14694 at 1280 (16 bytes each).
class tRecordingMap final : public iEEPROMContentMap {
 public:
  explicit tRecordingMap(tJournal& journal) : _journal(journal) {}
  // Unlike the store, the map journals without looking at the status, so a lookup made after a
  // failure would still show up.
  void locate(const uint32_t (&)[8], tStatus2&) override { _journal.push_back("locate"); }
  void putContentData(const uint8_t*, uint32_t n, tStatus2&) override {
    _journal.push_back("putContentData " + std::to_string(n));
  }
  uint32_t getAuxiliaryValue(tStatus2&) override {
    _journal.push_back("auxiliary");
    return 0;
  }
  void readAuxiliaryValue(uint32_t&, tStatus2&) override { _journal.push_back("auxiliary2"); }
  // The addressing mode, byte order and indexed lookup methods journal nothing, so no expectation
  // on the journal can notice a call to them.
  void setAddressingMode(uint32_t, tStatus2&) override {}
  uint32_t getAddressingMode() const override { return 0; }
  void setActiveArea(uint32_t area, tStatus2&) override {
    _journal.push_back("setActiveArea " + std::to_string(area));
    _area = area;
  }
  // Pushing from a const method compiles because the journal is held by reference. Having the read
  // on record lets the table check where code 271 asks for the active area.
  uint32_t getActiveArea() const override {
    _journal.push_back("getActiveArea");
    return _area;
  }
  void lookupField(uint32_t id, uint32_t kind, uint32_t index, const tPhysicalValueRange* range, uint32_t sub,
                   uint32_t& address, uint32_t& size, uint32_t, tStatus2&) override {
    // The entry puts the sub key before the range, unlike the parameter list, and records the
    // mantissas alone; a wrong exponent or unit would not show here.
    _journal.push_back("lookupField " + std::to_string(id) + " " + std::to_string(kind) + " " +
                       std::to_string(index) + " " + std::to_string(sub) + " " +
                       (range ? std::to_string(range->low.mantissa) + ":" + std::to_string(range->high.mantissa)
                              : "none"));
    address = 100;
    size = 4;
  }
  void lookupArray(uint32_t id, uint32_t& address, uint32_t& size, tStatus2&) override {
    _journal.push_back("lookupArray " + std::to_string(id));
    address = 200;
    size = 8;
  }
  void lookupString(uint32_t id, uint32_t& address, uint32_t& size, tStatus2&) override {
    _journal.push_back("lookupString " + std::to_string(id));
    address = 300;
    size = 8;
  }
  void lookupIndexed(uint32_t, uint32_t, uint32_t&, uint32_t&, tStatus2&) override {}
  uint32_t getAreaAddress(uint32_t area, tStatus2&) override {
    _journal.push_back("areaAddress " + std::to_string(area));
    // Any area other than 14693 gets 1280; the tests use just 14694 for that case.
    return area == 14693 ? 1024 : 1280;
  }
  uint32_t getAreaSize(uint32_t area, tStatus2&) override {
    _journal.push_back("areaSize " + std::to_string(area));
    return 16;
  }
  uint32_t getContentValueA(uint32_t k, tStatus2&) override {
    _journal.push_back("valueA " + std::to_string(k));
    return 0xA;
  }
  uint32_t getContentValueB(uint32_t k, tStatus2&) override {
    _journal.push_back("valueB " + std::to_string(k));
    return 0xB;
  }
  uint32_t getByteOrderMode() const override { return 1; }

 private:
  tJournal& _journal;
  uint32_t _area = 14693;
};

// Little-endian bytes of u32 values, as the framework's blocks hold them.
std::vector<uint8_t> u32s(std::initializer_list<uint32_t> values) {
  // The lowest byte goes first whatever the host's own order: 0x44332211 becomes 11 22 33 44.
  std::vector<uint8_t> bytes;
  for (uint32_t v : values)
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return bytes;
}
// The left operand is taken by value, so blocks can be chained from temporaries without changing a
// named vector.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Field 17, table 2, second key 3, the range -10..10 (exponent 0, unit 1),
// third key 5, then the byte count.
std::vector<uint8_t> descriptor(uint32_t byteCount) {
  // The parts add up to 36 bytes: 16 for the first four values, 4 + 4 + 4 for the low end's
  // exponent and unit, the high mantissa and its exponent and unit, then 8 for the last key and
  // the count. The low mantissa -10 travels as its two's complement, 0xFFFFFFF6.
  std::vector<uint8_t> d = u32s({17, 2, 3, static_cast<uint32_t>(-10)});
  d.insert(d.end(), {0, 0, 1, 0});
  d = d + u32s({10});
  d.insert(d.end(), {0, 0, 1, 0});
  return d + u32s({5, byteCount});
}

// One control call with blocks of the given bytes (null: no block; an out
// size below 0: no block), as the framework makes it; the out block's
// written bytes come back.
std::vector<uint8_t> controlCall(iPrimitiveSupervisor& supervisor, uint32_t code, const std::vector<uint8_t>* in,
                                 int64_t outSize, tStatus2& status) {
  // A null vector and an empty one differ: the first passes no block at all, the second a block of
  // length 0. The same holds for an out size of -1 against 0.
  tControlParameterBlock inBlock, outBlock;
  const bool made = (in == nullptr || inBlock.assign(in->data(), static_cast<uint32_t>(in->size()))) &&
                    (outSize < 0 || outBlock.resize(static_cast<uint32_t>(outSize)));
  if (!made) {  // the blocks' own memory (a sweep fails it too)
    setStatus(status, kErrOutOfMemory, "controlCall", 1);
    return {};
  }
  supervisor.control(code, in ? &inBlock : nullptr, outSize >= 0 ? &outBlock : nullptr, status);
  // The result stops at the write position, so an out block larger than needed returns the written
  // bytes without its unused tail.
  return std::vector<uint8_t>(outBlock.getData(), outBlock.getData() + outBlock.writePosition());
}

struct tCodeRow {
  uint32_t code;
  std::vector<uint8_t> in;  // exact; empty: the code reads none
  // These flags say whether a block matters to the code at all, which a size of 0 alone would
  // leave unclear; the test skips the short variants of blocks that are not used.
  bool usesIn;
  uint32_t out;  // exact out size
  bool usesOut;
  bool callBeforeOut;  // the out values come after the call (a short out block still sees it)
  // Compared whole and in order, so an extra, missing or swapped call fails the row.
  tJournal calls;
};

// A write's in block holds its address or key, a byte count and then the data: {16, 4, 0} is
// address 16, count 4 and four zero bytes. Dropping one byte therefore cuts the data short. The
// matching read has no data and needs an out block of count bytes instead. Code 268 takes a width
// and a count of elements: {16, 2, 3} reads at 16, 18 and 20 and fills 2 x 3 = 6 bytes.
std::vector<tCodeRow> codeRows() {
  // This is the entry the recording map makes for descriptor(), shared by codes 273 to 276, which
  // differ just in the store call that follows.
  const std::string field = "lookupField 17 2 3 5 -10:10";
  // Code 271 copies area 14694 to 14693: it notes the active area, reads 16 bytes at 1280, writes
  // them at 1024, commits and sets the noted area again. Strings move two bytes at a time. Code
  // 281 covers the whole 8-byte string at 300 and commits, then writes the 4 given bytes as two
  // pairs and commits again; code 282 also covers all 8 bytes, but in one pass and without a
  // commit.
  return {
      {255, u32s({14694}), true, 0, false, false, {"setActiveArea 14694"}},
      {256, {}, false, 4, true, true, {"getActiveArea"}},
      {257, u32s({14693}), true, 8, true, true, {"areaSize 14693", "areaAddress 14693"}},
      {258, u32s({7}), true, 8, true, true, {"valueB 7", "valueA 7"}},
      {259, {}, false, 4, true, true, {"auxiliary"}},
      {260, u32s({4}), true, 4, true, false, {"putContentData 4"}},
      {261, {}, false, 0, false, false, {"openForRead"}},
      {262, {}, false, 0, false, false, {"openForWrite"}},
      {263, {}, false, 0, false, false, {"close"}},
      {264, u32s({16, 4, 0}), true, 0, false, false, {"write 16 4"}},
      {265, u32s({16, 4, 0}), true, 0, false, false, {"writeCached 16 4"}},
      {266, u32s({16, 4}), true, 4, true, false, {"read 16 4"}},
      {267, u32s({16, 4}), true, 4, true, false, {"readCached 16 4"}},
      {268, u32s({16, 2, 3}), true, 6, true, false, {"readCached 16 2", "readCached 18 2", "readCached 20 2"}},
      {269, {}, false, 0, false, false, {"commit"}},
      {270, {}, false, 0, false, false, {"reload"}},
      {271,
       {},
       false,
       0,
       false,
       false,
       {"areaAddress 14694", "areaAddress 14693", "getActiveArea", "areaSize 14694", "areaSize 14693",
        "setActiveArea 14694", "read 1280 16", "setActiveArea 14693", "writeCached 1024 16", "commit",
        "setActiveArea 14693"}},
      {273, descriptor(4) + u32s({0}), true, 0, false, false, {field, "write 100 4"}},
      {274, descriptor(4) + u32s({0}), true, 0, false, false, {field, "writeCached 100 4"}},
      {275, descriptor(4), true, 4, true, false, {field, "read 100 4"}},
      {276, descriptor(4), true, 4, true, false, {field, "readCached 100 4"}},
      {277, u32s({14687, 8, 0, 0}), true, 0, false, false, {"lookupArray 14687", "write 200 8"}},
      {278, u32s({14687, 8, 0, 0}), true, 0, false, false, {"lookupArray 14687", "writeCached 200 8"}},
      {279, u32s({14687, 8}), true, 8, true, false, {"lookupArray 14687", "read 200 8"}},
      {280, u32s({14687, 8}), true, 8, true, false, {"lookupArray 14687", "readCached 200 8"}},
      {281,
       u32s({14690, 4, 0}),
       true,
       0,
       false,
       false,
       {"lookupString 14690", "writeCached 300 2", "writeCached 302 2", "writeCached 304 2", "writeCached 306 2",
        "commit", "writeCached 300 2", "writeCached 302 2", "commit"}},
      {282,
       u32s({14690, 4, 0}),
       true,
       0,
       false,
       false,
       {"lookupString 14690", "writeCached 300 2", "writeCached 302 2", "writeCached 304 2", "writeCached 306 2"}},
      {283, u32s({14690, 4}), true, 4, true, false, {"lookupString 14690", "read 300 2", "read 302 2"}},
      {284, u32s({14690, 4}), true, 4, true, false, {"lookupString 14690", "readCached 300 2", "readCached 302 2"}},
      {285, {}, false, 0, false, false, {"locate"}},
      {286, {}, false, 4, true, true, {"auxiliary2"}},
  };
}

class EEPROMSupervisor : public testing::Test {
 protected:
  EEPROMSupervisor() { h.park("tEEPROM", 0, pool); }

  std::string task(const std::string& sup = "ee", const std::string& settings = "es") {
    return taskLines(sup, "tEEPROMSupervisor", settings, "tEEPROMSettings", "tEEPROM");
  }
  tEEPROMSupervisor* ee(const std::string& name = "ee") { return h.supervisor<tEEPROMSupervisor>(name); }

  // The supervisor pointer is used unchecked, so a script containing task() must have run first.
  std::vector<uint8_t> control(uint32_t code, const std::vector<uint8_t>* in, int64_t outSize, tStatus2& status) {
    return controlCall(*ee(), code, in, outSize, status);
  }

  // The order of these members matters: the journal must exist before the map and the store bind
  // to it, and the harness, being last, is destroyed before the pool and the EEPROM it works on.
  tJournal journal;
  tRecordingMap map{journal};
  tRecordingAccessor accessor{journal};
  tEEPROM eeprom{&map, &accessor};
  nVQTESSL100::tEEPROMLeafPool pool{&eeprom};
  tServiceHarness h;
};

TEST_F(EEPROMSupervisor, EveryCodeWithItsBlocksAbsentExactAndOneByteShort) {
  // Setup reserves the EEPROM first; without it even code 1 fails with -50004, the code this test
  // expects for absent blocks.
  ASSERT_TRUE(h.run(task() + "setup\n"));
  std::map<uint32_t, tCodeRow> rows;
  for (tCodeRow& r : codeRows()) rows.emplace(r.code, r);
  std::vector<uint32_t> codes;
  // The sweep takes in the codes missing from the table, and 300 stands for those above the
  // highest one.
  for (uint32_t c = 1; c <= 286; ++c) codes.push_back(c);
  codes.push_back(300);
  enum tVariant { kAbsent, kExact, kInShort, kOutShort };
  for (uint32_t code : codes) {
    for (tVariant v : {kAbsent, kExact, kInShort, kOutShort}) {
      SCOPED_TRACE("code " + std::to_string(code) + " variant " + std::to_string(v));
      tStatus2 reset;
      // Code 255 leaves area 14694 active, which would change the last call of code 271. The area
      // is put back before the journal is cleared because the map journals this call too.
      map.setActiveArea(14693, reset);
      journal.clear();
      tStatus2 status;
      auto found = rows.find(code);
      if (found == rows.end()) {
        // Codes 1 and 4 move the state; every other code outside the
        // table (272 among them) is refused, blocks or not.
        std::vector<uint8_t> some(64, 0);
        // The blocks are 64 bytes each, larger than any row needs, so a refusal here cannot come
        // from a short block.
        control(code, v == kAbsent ? nullptr : &some, v == kAbsent ? -1 : 64, status);
        EXPECT_EQ(status.getCode(), code == 1 || code == 4 ? 0 : -50150);
        EXPECT_TRUE(journal.empty());
        continue;
      }
      const tCodeRow& r = found->second;
      // Shortening a block the code does not use proves nothing. This also keeps the subtraction
      // below from wrapping, as each row that uses its out block has a size of at least 4.
      if ((v == kInShort && !r.usesIn) || (v == kOutShort && !r.usesOut)) continue;
      std::vector<uint8_t> in = r.in;
      if (v == kInShort) in.pop_back();
      const int64_t out = v == kOutShort ? r.out - 1 : r.out;
      // Both blocks are withheld together. A code that uses neither has nothing to miss, so its
      // absent variant runs with empty blocks and must succeed like the exact one.
      const bool absent = v == kAbsent && (r.usesIn || r.usesOut);
      control(code, absent ? nullptr : &in, absent ? -1 : out, status);
      if (absent) {
        // A missing block and a short one have different codes, -50004 and -50150.
        EXPECT_EQ(status.getCode(), -50004);
        EXPECT_TRUE(journal.empty());
      } else if (v == kExact || v == kAbsent) {
        EXPECT_EQ(status.getCode(), 0);
        EXPECT_EQ(journal, r.calls);
      } else {
        EXPECT_EQ(status.getCode(), -50150);
        // A short in block must stop the code before any call. A short out block does so for the
        // reads, while codes that fetch values first have already made their calls when the lack
        // of room is found.
        EXPECT_EQ(journal, v == kOutShort && r.callBeforeOut ? r.calls : tJournal{});
      }
    }
  }
}

TEST_F(EEPROMSupervisor, ReadsCopyTheBytesAndValuesIntoTheOutBlock) {
  ASSERT_TRUE(h.run(task() + "setup\n"));
  tStatus2 status;
  const std::vector<uint8_t> readIn = u32s({16, 4});
  // The out block has room for 8 bytes and the read asks for 4, so just the 4 written bytes come
  // back.
  EXPECT_EQ(control(266, &readIn, 8, status), (std::vector<uint8_t>{0xA0, 0xA1, 0xA2, 0xA3}));
  const std::vector<uint8_t> areaIn = u32s({14693});
  // The size comes before the address, in the same order as the two map calls in the table.
  EXPECT_EQ(control(257, &areaIn, 8, status), u32s({16, 1024}));
  EXPECT_EQ(control(259, nullptr, 4, status), u32s({0}));
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(EEPROMSupervisor, AFieldDescriptorIsThirtySixBytes) {
  ASSERT_TRUE(h.run(task() + "setup\n"));
  for (uint32_t size : {26u, 27u, 35u, 36u}) {
    SCOPED_TRACE(size);
    journal.clear();
    std::vector<uint8_t> in = descriptor(4);
    // Resizing cuts the descriptor from its end, so at 35 bytes just the last byte of the count is
    // gone.
    in.resize(size);
    tStatus2 status;
    control(276, &in, 4, status);
    EXPECT_EQ(status.getCode(), size == 36 ? 0 : -50150);
    // The two entries are the map's lookup and the cached read.
    EXPECT_EQ(journal.size(), size == 36 ? 2u : 0u);
    // A write's data is what follows the 36 bytes.
    journal.clear();
    tStatus2 write;
    // At 36 bytes the descriptor itself is complete, yet its count of 4 has no data behind it; the
    // refusal must come before the field is even looked up.
    control(274, &in, -1, write);
    EXPECT_EQ(write.getCode(), -50150) << "no bytes after the descriptor for a count of 4";
    EXPECT_TRUE(journal.empty());
  }
}

TEST_F(EEPROMSupervisor, SizesBeyondThirtyTwoBitsAreRefusedBeforeAnyCall) {
  ASSERT_TRUE(h.run(task() + "setup\n"));
  struct tCase {
    const char* name;
    uint32_t code;
    std::vector<uint8_t> in;
    int64_t out;
    int32_t result;
  };
  // 0x10000 x 0x10000 is 2^32 and 0x80000002 x 2 is 2^32 + 4; cut to 32 bits both would fit the
  // 16-byte out block. The third row asks for just 8 bytes, so its size passes and its address
  // fails. In the last row 0xFFFFFFFC + 4 is exactly 2^32, which is allowed because the last byte
  // touched is 0xFFFFFFFF.
  const tCase cases[] = {
      {"268: width x count wraps to 0 in 32 bits", 268, u32s({0, 0x10000, 0x10000}), 16, -50150},
      {"268: width x count wraps to 4", 268, u32s({0, 0x80000002, 2}), 16, -50150},
      {"268: elements past the address space", 268, u32s({0xFFFFFFFC, 4, 2}), 16, -50152},
      {"265: address + size past the address space", 265, u32s({0xFFFFFFFE, 4, 0}), -1, -50152},
      {"265: the last bytes of the address space", 265, u32s({0xFFFFFFFC, 4, 0}), -1, 0},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    journal.clear();
    tStatus2 status;
    control(c.code, &c.in, c.out, status);
    EXPECT_EQ(status.getCode(), c.result);
    // The third row's first element would still lie inside the address space, so an empty journal
    // shows that the whole span is checked before the first element is read.
    EXPECT_EQ(journal.size(), c.result == 0 ? 1u : 0u);
  }
}

TEST_F(EEPROMSupervisor, OneTaskAtATime) {
  // A refused reserve leaves ee2 linked: it can try again, and succeeds once ee has released,
  // without another initialize or link.
  ASSERT_TRUE(h.run(task("ee", "es") + task("ee2", "es2") +
                    "initialize ee\nlink ee\nreserve ee\ninitialize ee2\nlink ee2\nreserve ee2\nexpect -50103\n"
                    "expectReserved 1\nreserve ee2\nexpect -50103\nrelease ee\nreserve ee2\nexpectReserved 1\n"));
  // Release drops the supervisor's pointer to the EEPROM along with the reservation.
  EXPECT_EQ(ee("ee")->getEEPROM(), nullptr);
  EXPECT_EQ(ee("ee2")->getEEPROM(), &eeprom);
  ASSERT_TRUE(h.run("teardown\nexpectReserved 0\n"));
  EXPECT_FALSE(pool.getStrategy().isReserved());
}

TEST_F(EEPROMSupervisor, CommitThenCommitCancelLeavesStateFour) {
  // Before setup there is no EEPROM to work on and code 1 is refused with -50004; the same code
  // after setup moves the state to 5.
  ASSERT_TRUE(h.run(task() + "control ee 1\nexpect -50004\nsetup\ncontrol ee 1\n"));
  EXPECT_EQ(ee()->getState(), 5u);
  ASSERT_TRUE(h.run("commitCancel ee\n"));
  EXPECT_EQ(ee()->getState(), 4u);
  // Code 4 undoes code 1 just as the commitCancel command does, so the state ends at 4 again.
  ASSERT_TRUE(h.run("control ee 1\ncontrol ee 4\n"));
  EXPECT_EQ(ee()->getState(), 4u);
  EXPECT_TRUE(journal.empty()) << "codes 1 and 4 reach no EEPROM";
}

TEST_F(EEPROMSupervisor, TheBaseClassIsAbstract) {
  tStatus2 status;
  EXPECT_EQ(h.harness.createSupervisor("b", "nVQTESSL100::tBaseEEPROMSupervisor", "none", status), nullptr);
  EXPECT_NE(status.getCode(), 0);
  ASSERT_TRUE(h.run(task()));
  // The cast starts from the root type, so it has to find the base class through the object's own
  // type information.
  EXPECT_NE(objectCast<nVQTESSL100::tBaseEEPROMSupervisor>(static_cast<tObject*>(ee())), nullptr);
}

TEST(EEPROMSettings, TheFormKeepsIdentifierValueAndWideText) {
  nVQTESSL100::tEEPROMSettings settings;
  settings.identifier = tGeneralIdentifier(kBoard, "tEEPROM", 2);
  // The top bit is set and one text unit needs both of its bytes, so a form that lost the high
  // half of either would fail the comparison.
  settings.value = 0x80000001;
  const char16_t text[] = {u'\u00e9', u'x', 0x1234};
  ASSERT_TRUE(settings.text.assign(text, text + 3));
  nTaskHarness::tByteFormWriter writer;
  int32_t status = 0;
  settings.writeExternal(writer, status);
  ASSERT_EQ(status, 0);
  nVQTESSL100::tEEPROMSettings back;
  const std::vector<uint8_t> bytes = writer.bytes();
  nTaskHarness::tByteFormReader reader(bytes);
  back.readExternal(reader, status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(reader.bytesLeft(), 0u);
  EXPECT_TRUE(back.identifier.equalTo(&settings.identifier));
  EXPECT_EQ(back.value, 0x80000001u);
  ASSERT_EQ(back.text.size(), 3u);
  EXPECT_EQ(back.text[2], char16_t{0x1234});
  // A text length beyond the cap is refused and reads as empty.
  nTaskHarness::tByteFormWriter huge;
  int32_t s = 0;
  // This form is built by hand in the order the reader takes it: identifier, 32-bit value, then a
  // 64-bit text length one above the cap.
  settings.identifier.writeExternal(huge, s);
  huge.writeI32(1, s);
  huge.writeU64(nVQTESSL100::tEEPROMSettings::kMaxTextLength + 1, s);
  const std::vector<uint8_t> hugeBytes = huge.bytes();
  nTaskHarness::tByteFormReader hugeReader(hugeBytes);
  // The object still holds the three characters of the earlier read, so an empty text afterwards
  // shows that the failed read cleared it.
  back.readExternal(hugeReader, s);
  EXPECT_EQ(s, -50005);
  EXPECT_TRUE(back.text.empty());
}

// The task's set-up and its codes with memory failing, one allocation at a
// time: the task either runs or stops with the allocator's code, and its
// teardown gives the EEPROM back and leaves nothing allocated.
TEST(EEPROMTaskSweep, EachAllocationFailingAlone) {
  tJournal journal;
  tRecordingMap map(journal);
  tRecordingAccessor accessor(journal);
  tEEPROM eeprom(&map, &accessor);
  nVQTESSL100::tEEPROMLeafPool pool(&eeprom);
  tModuleClasses classes(boardServiceClasses());
  // Both blocks are built outside the sweep, so their allocations are not among those made to
  // fail.
  const std::vector<uint8_t> write = descriptor(4) + u32s({0x44332211});
  const std::vector<uint8_t> read = descriptor(4);
  const uint64_t runs = nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
    {
      // The harness lives in an inner scope so that its teardown is over before the pool is
      // checked below.
      nTaskHarness::tTaskHarness harness;
      nTaskHarness::addModuleConfigurers(harness);
      tStatus2 status;
      harness.park(tGeneralIdentifier(kBoard, "tEEPROM", 0), pool, status);
      const bool ran =
          harness.runScript(taskLines("ee", "tEEPROMSupervisor", "es", "tEEPROMSettings", "tEEPROM") +
                                "setup\ncontrol ee 262\n",
                            status);
      if (ran) {
        iPrimitiveSupervisor& ee = *harness.findSupervisor("ee");
        // One status runs through the script, the write, the commit and the read, so the check
        // that follows judges the whole sequence.
        controlCall(ee, 274, &write, -1, status);
        controlCall(ee, 269, nullptr, -1, status);
        controlCall(ee, 276, &read, 4, status);
      }
      if (!failed(status)) {
        EXPECT_TRUE(ran);
      } else {
        EXPECT_TRUE(status.getCode() == kErrOutOfMemory || status.getCode() == kErrSupportAllocationFailed)
            << status.getCode() << ": " << harness.why();
        // An out-of-memory code counts as expected just when a fault was really injected in this
        // run.
        EXPECT_TRUE(nPlatformHarness::tAllocationFaults::fired());
      }
    }
    EXPECT_FALSE(pool.getStrategy().isReserved());
  });
  // A sweep that ended after a few runs would mean that the task's allocations were hardly
  // exercised.
  EXPECT_GT(runs, 10u);
}

// The whole EEPROM task on the student device's storage: open for write,
// a cached field write, commit, reload, and the field read back.
TEST(EEPROMTask, AFieldWrittenCommittedAndReadBackOnTheSimulatedStorage) {
  nSim::nSampleImages::tRemoteLayout layout;
  layout.student = true;
  layout.calibrationAreaSize = 600;
  tUsbBoard usb(nSim::nSampleImages::remoteImage(layout).bytes());
  tProduct product("edul", nEEPROMKind::kStudentDevice, kBusKindUSB, 2048, true);
  const tCalibrationBlock block{nCalStorageTest::kLayout, 0};
  tStatus2 status;
  tModulePtr<tBraidTesselCalSubsystem> subsystem(new tBraidTesselCalSubsystem(
      usb.dispatcher(), usb.pool, &product.record, &product.context, &block, 512, 512, status));
  ASSERT_EQ(status.getCode(), 0);
  // The pool works on the subsystem's own EEPROM object in place of the recording fakes, so calls
  // go through to the simulated storage.
  nVQTESSL100::tEEPROMLeafPool pool(subsystem->facade());
  tServiceHarness h;
  h.park("tEEPROM", 0, pool);
  // Multimeter gain (field 17, table 4) of the 0 to 2000 ohm range.
  std::vector<uint8_t> field = u32s({17, 4, 0, 0});
  field.insert(field.end(), {0, 0, 5, 0});
  field = field + u32s({2});
  field.insert(field.end(), {3, 0, 5, 0});
  field = field + u32s({0, 4});
  const std::vector<uint8_t> write = field + u32s({0x44332211});
  // The count is taken after the subsystem is built, so writes made during its construction do not
  // pass for this task's.
  const size_t writesBefore = usb.store.writes;
  ASSERT_TRUE(h.run(taskLines("ee", "tEEPROMSupervisor", "es", "tEEPROMSettings", "tEEPROM") +
                    "setup\ncontrol ee 262\n"));
  iPrimitiveSupervisor& ee = *h.harness.findSupervisor("ee");
  controlCall(ee, 274, &write, -1, status);
  controlCall(ee, 269, nullptr, -1, status);
  // The reload comes between the commit and the cached read so that the bytes read back are those
  // of the storage and not the ones left in the cache by the write.
  controlCall(ee, 270, nullptr, -1, status);
  // 0x44332211 was sent lowest byte first and must return in that order.
  EXPECT_EQ(controlCall(ee, 276, &field, 4, status), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(status.getCode(), 0);
  ASSERT_TRUE(h.run("control ee 263\nteardown\nexpectReserved 0\n"));
  EXPECT_GT(usb.store.writes, writesBefore) << "the commit reached the device's store";
}

}  // namespace
}  // namespace nBoardServiceTests
