// The Onyx power-up primitive over a recording EEPROM store: what each
// record becomes in the indexed fields for a 32-, 16- and 8-line port 0,
// what reading gives back, and what a failed open or a missing EEPROM
// leaves.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "primitives/eeprom/tEEPROM.h"
#include "primitives/onyx/tOnyxProgPowerupPrimitive.h"
#include "src/primitives/eeprom/facadeTestSupport.h"
#include "support/status.h"

namespace {

using nFacadeTest::tRecordingAccessor;
using nVQKAZ000::tProgPowerupRecord;
using nVQTESSP100::tOnyxProgPowerupPrimitive;
using tLog = std::vector<std::string>;

// The board maps' indexed power-up fields (address = table value + 896);
// nothing else.
class tPowerupMap final : public iEEPROMContentMap {
 public:
  void locate(const uint32_t (&)[8], tStatus2&) override {}
  void setAddressingMode(uint32_t, tStatus2&) override {}
  uint32_t getAddressingMode() const override { return 0; }
  void setActiveArea(uint32_t, tStatus2&) override {}
  uint32_t getActiveArea() const override { return 0; }
  void lookupField(uint32_t, uint32_t, uint32_t, const tPhysicalValueRange*, uint32_t, uint32_t&, uint32_t&, uint32_t,
                   tStatus2& status) override {
    // The scalar, array and string lookups fail with a code, so a primitive that used one of them
    // instead of the indexed lookup would not end with status 0.
    setStatus(status, kErrUnsupported, "map", 1);
  }
  void lookupArray(uint32_t, uint32_t&, uint32_t&, tStatus2& status) override {
    setStatus(status, kErrUnsupported, "map", 2);
  }
  void lookupString(uint32_t, uint32_t&, uint32_t&, tStatus2& status) override {
    setStatus(status, kErrUnsupported, "map", 3);
  }
  void lookupIndexed(uint32_t kind, uint32_t row, uint32_t& address, uint32_t& size, tStatus2& status) override {
    // An earlier failure leaves address and size untouched, so callers must look at the status
    // before using them.
    if (failed(status)) return;
    // This check has to come before the tables are indexed: they have three entries each, and a
    // larger row would read past them.
    if (!nEEPROMContent::isIndexedLocation(kind, row)) {
      setStatus(status, kErrIndexOutOfRange, "map", 4);
      return;
    }
    static constexpr uint32_t kKind0[3] = {20, 63, 62};
    static constexpr uint32_t kKind2[3] = {12, 35, 34};
    // Kind 0, row 0 gives 20 + 896 = 916, the 0x394 seen in the store's log; kind 2, row 2 gives
    // 34 + 896 = 930, which is 0x3a2.
    address = (kind == 0 ? kKind0 : kKind2)[row] + 896;
    // Row 0 is a four-byte field and the other two rows are single bytes, which is why the log
    // shows sizes 4 and 1.
    size = row == 0 ? 4 : 1;
  }
  uint32_t getAreaAddress(uint32_t, tStatus2&) override { return 0; }
  uint32_t getAreaSize(uint32_t, tStatus2&) override { return 0; }
  uint32_t getContentValueA(uint32_t, tStatus2&) override { return 0; }
  uint32_t getContentValueB(uint32_t, tStatus2&) override { return 0; }
  uint32_t getByteOrderMode() const override { return kByteOrderAsStored; }
};

class Powerup : public testing::Test {
 protected:
  void SetUp() override {
    tStatus2 status;
    eeprom.initialize(status);
    ASSERT_EQ(status.getCode(), 0);
    // Drops whatever initialize did on the store, so the logs compared in the tests begin with the
    // primitive's own first call.
    store.log.clear();
  }
  // Links the port record into the product record through the table. A test that skips this call
  // leaves caps.dioPorts as caps{} made it.
  void port0Lines(uint32_t lines) {
    port0.lineCount = lines;
    table[0] = &port0;
    ports = {table, 0, 1};
    caps.dioPorts = &ports;
  }

  tRecordingAccessor store{0x1000};
  tPowerupMap map;
  tEEPROM eeprom{&map, &store};
  tProductCapsRecord caps{};
  tDigitalPortRecord port0{};
  const tDigitalPortRecord* table[2] = {};
  tDigitalPorts ports{};
  // Last, because it is given pointers to the EEPROM and the product record, and must be destroyed
  // before them.
  tOnyxProgPowerupPrimitive primitive{&eeprom, &caps};
};

struct tWidthCase {
  uint32_t lines;
  const char* driven;   // the kind-0 port-0 bytes stored
  uint32_t undriven;    // read back
  uint32_t levels;      // read back
};

class PowerupWidths : public Powerup, public testing::WithParamInterface<tWidthCase> {};

// Record 0: lines 4 and up undriven, levels 0x12345678; record 1 is not
// present; record 2: lines 0 to 3 undriven, levels 0xA5.
TEST_P(PowerupWidths, StoresAndReadsBackCutToPort0) {
  const tWidthCase& c = GetParam();
  port0Lines(c.lines);
  const tProgPowerupRecord records[3] = {{1, 0xFFFFFFF0, 0x12345678}, {0, 0x1, 0x1}, {1, 0x0F, 0xA5}};
  tStatus2 status;
  primitive.setPowerupStates(records, 3, status);
  EXPECT_EQ(status.getCode(), 0);
  // The driven mask is the inverse of the undriven one: ~0xFFFFFFF0 is 0x0000000F, logged low byte
  // first, and ~0x0F in one byte is f0. The levels are written in full for each width. Record 1 is
  // not present and causes no write, and a single commit follows the last record.
  EXPECT_EQ(store.log, (tLog{"openForWrite", std::string("writeCached 0x394 4 ") + c.driven,
                             "writeCached 0x38c 4 78 56 34 12", "writeCached 0x3be 1 f0", "writeCached 0x3a2 1 a5",
                             "commit", "close"}));
  store.log.clear();
  uint32_t count = 0;
  const tProgPowerupRecord* read = primitive.getPowerupStates(&count, status);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(status.getCode(), 0);
  // The count covers the three records there are, including record 1, which was not set.
  EXPECT_EQ(count, 3u);
  // The cut to the port's width happens on reading as well: the stored 0x0F inverts to 0xFFFFFFF0,
  // which 16 lines reduce to 0xFFF0 and 8 lines to 0xF0. The levels 0x12345678 become 0x5678 and
  // 0x78 in the same way.
  EXPECT_EQ(read[0].undrivenLines, c.undriven);
  EXPECT_EQ(read[0].outputLevels, c.levels);
  EXPECT_EQ(read[2].undrivenLines, 0x0Fu);
  EXPECT_EQ(read[2].outputLevels, 0xA5u);
  for (uint32_t p = 0; p < 3; ++p) EXPECT_EQ(read[p].present, 1u) << "reading marks every record present";
  EXPECT_EQ(store.log.front(), "openForRead");
  EXPECT_EQ(store.log.back(), "close");
}

INSTANTIATE_TEST_SUITE_P(Port0, PowerupWidths,
                         testing::Values(tWidthCase{32, "0f 00 00 00", 0xFFFFFFF0, 0x12345678},
                                         tWidthCase{16, "0f 00 00 00", 0xFFF0, 0x5678},
                                         tWidthCase{8, "0f 00 00 00", 0xF0, 0x78}),
                         [](const testing::TestParamInfo<tWidthCase>& info) {
                           return "Lines" + std::to_string(info.param.lines);
                         });

TEST_F(Powerup, A16LinePortStoresOnlyItsLines) {
  port0Lines(16);
  const tProgPowerupRecord records[1] = {{1, 0x0000FFF0, 0}};
  tStatus2 status;
  primitive.setPowerupStates(records, 1, status);
  // ~0x0000FFF0 is 0xFFFF000F; cut to 16 lines it is 0x000F. Without the cut the two upper bytes
  // would be ff. Entry 0 of the log is the open, so the first write is entry 1.
  EXPECT_EQ(store.log.at(1), "writeCached 0x394 4 0f 00 00 00");
  const tProgPowerupRecord wide[1] = {{1, 0, 0}};
  store.log.clear();
  primitive.setPowerupStates(wide, 1, status);
  EXPECT_EQ(store.log.at(1), "writeCached 0x394 4 ff ff 00 00") << "nothing above line 15";
}

// An open that fails must still be followed by a close, for writing and for reading, and nothing
// may be read, written or committed between them.
TEST_F(Powerup, AFailedOpenWritesNothingAndStillCloses) {
  port0Lines(32);
  store.failOn = "openForWrite";
  const tProgPowerupRecord records[1] = {{1, 0, 0}};
  tStatus2 status;
  primitive.setPowerupStates(records, 1, status);
  EXPECT_EQ(status.getCode(), kErrHardwareTimeout);
  EXPECT_EQ(store.log, (tLog{"openForWrite", "close"}));

  store.failOn = "openForRead";
  store.log.clear();
  // Starts at 7 so that the 0 checked below proves that the failed call wrote it.
  uint32_t count = 7;
  // A fresh status, as the first one already carries the same code and would prove nothing about
  // the read.
  tStatus2 read;
  primitive.getPowerupStates(&count, read);
  EXPECT_EQ(read.getCode(), kErrHardwareTimeout);
  EXPECT_EQ(count, 0u) << "no records were read";
  EXPECT_EQ(primitive.record(0).present, 0u);
  EXPECT_EQ(store.log, (tLog{"openForRead", "close"}));
}

// The EEPROM, the record pointer and the record count are checked before the store is opened. The
// log is examined once, after the last case, and must still be empty.
TEST_F(Powerup, RefusalsBeforeTheStore) {
  tOnyxProgPowerupPrimitive without(nullptr, &caps);
  // Four entries, one more than the primitive takes, so a count of 4 stays inside the array.
  const tProgPowerupRecord records[4] = {};
  uint32_t count = 0;
  struct tCase {
    const char* what;
    int32_t code;
    std::function<void(tStatus2&)> run;
  };
  const tCase cases[] = {
      {"set without EEPROM", kErrMissingObject, [&](tStatus2& s) { without.setPowerupStates(records, 1, s); }},
      {"get without EEPROM", kErrMissingObject, [&](tStatus2& s) { without.getPowerupStates(&count, s); }},
      {"four records", kErrIndexOutOfRange, [&](tStatus2& s) { primitive.setPowerupStates(records, 4, s); }},
      {"no records", kErrMissingObject, [&](tStatus2& s) { primitive.setPowerupStates(nullptr, 1, s); }},
  };
  for (const tCase& c : cases) {
    tStatus2 status;
    c.run(status);
    EXPECT_EQ(status.getCode(), c.code) << c.what;
  }
  EXPECT_TRUE(store.log.empty());
}

}  // namespace
