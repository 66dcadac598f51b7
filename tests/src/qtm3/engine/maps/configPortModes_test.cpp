// The protocol-mode maps of one configuration port: bit-banging, I2C, FPGA,
// parallel and SPI. Each reads its registers from the bridge when it is
// built and marks them dirty; each flush writes the value read back once.
#include <gtest/gtest.h>

#include "regmaps/qtm3/tLintelConfigPortBitBanging.h"
#include "regmaps/qtm3/tLintelConfigPortFPGA.h"
#include "regmaps/qtm3/tLintelConfigPortI2C.h"
#include "regmaps/qtm3/tLintelConfigPortParallel.h"
#include "regmaps/qtm3/tLintelConfigPortSPI.h"
#include "testkit/registerTable.h"

using namespace nMapTest;
using namespace nRegisterTable;

namespace {

// The read- and write-transfer formats of the SPI map share one layout.
const std::string kSpiFormat =
    "1: 0-4, 2: 5, 3: 6, 4: 7, 5: 8-13, 6: 14, 7: 15, 8: 16-21, 9: 22, 10: 23, 11: 24-30, 12: 31";

// Field 8 sits on bit 7 and reserved id 7 takes the place of bit 6. The closing kRead and true say
// that reset loads the value from the bridge and leaves the register dirty.
tRegisterTable bitBangingTable() {
  return {{0, 0x0, 32, kRW, "tReg00", fieldRun(1, 6, 0) + ", 8: 7", "7", kRead, true}};
}
tRegisterTable i2cTable() {
  return {{0, 0x0, 32, kRW, "tReg00", "1: 0-7, 2: 8-15, 3: 16-23, 4: 24-31", "", kRead, true}};
}
// In 0x4 the reserved id 4 stands between bit 16 and bit 20, so field 5 is the twelve-bit top of
// the register.
tRegisterTable fpgaTable() {
  return {{0, 0x0, 32, kRW, "tReg00", "1: 0-7, 2: 8-15, 3: 16-31", "", kRead, true},
          {1, 0x4, 32, kRW, "tReg04", "1: 0-7, 2: 8-15, 3: 16, 5: 20-31", "4", kRead, true}};
}
// Reserved ids keep the numbering in step with the gaps. In 0x4, ids 2, 6, 10 and 12 fall at bits
// 6-7, 11, 15 and 19-23, which is why the fields after them do not count up without a break.
tRegisterTable parallelTable() {
  return {{0, 0x0, 32, kRW, "tReg00", "1: 0-3, 3: 8-15, 4: 16-19, 5: 20-23, 6: 24-27, 7: 28-31", "2", kRead, true},
          {1, 0x4, 32, kRW, "tReg04", "1: 0-5, 3: 8, 4: 9, 5: 10, 7: 12, 8: 13, 9: 14, 11: 16-18, 13: 24-31",
           "2, 6, 10, 12", kRead, true},
          {2, 0x8, 32, kRW, "tReg08", "1: 0-31", "", kRead, true},
          {3, 0xC, 32, kRW, "tReg0C", "1: 0-31", "", kRead, true}};
}
// 0xC has ids for two bytes only, bits 0-7 and 16-23. Id 2 between them is reserved, and nothing
// is numbered above field 3, so id 4 is refused as well.
tRegisterTable spiTable() {
  return {{0, 0x0, 32, kRW, "tReg00", "1: 0-7, 2: 8-13, 3: 14, 4: 15, 5: 16-21, 6: 22, 7: 23, 8: 24-29, 10: 31", "9",
           kRead, true},
          {1, 0x4, 32, kRW, "tReg04", kSpiFormat, "", kRead, true},
          {2, 0x8, 32, kRW, "tReg08", kSpiFormat, "", kRead, true},
          {3, 0xC, 32, kRW, "tReg0C", "1: 0-7, 3: 16-23", "2", kRead, true}};
}

// The kRead and dirty columns carry this test: since a map starts out dirty with what it read, its
// first flush must write and a second one must not.
TEST(ConfigPortModeMaps, BuildingReadsThePortAndEachFlushWritesTheValueBackOnce) {
  expectFreshMapFollowsTable<tLintelConfigPortBitBanging>(bitBangingTable());
  expectFreshMapFollowsTable<tLintelConfigPortI2C>(i2cTable());
  expectFreshMapFollowsTable<tLintelConfigPortFPGA>(fpgaTable());
  expectFreshMapFollowsTable<tLintelConfigPortParallel>(parallelTable());
  expectFreshMapFollowsTable<tLintelConfigPortSPI>(spiTable());
}

// The expected reset values come from the same tables as at construction, so a reset that merely
// zeroed the soft copies would not match their kRead entries.
TEST(ConfigPortModeMaps, ResetReadsThePortAgain) {
  expectFreshMapResetFollowsTable<tLintelConfigPortBitBanging>(bitBangingTable());
  expectFreshMapResetFollowsTable<tLintelConfigPortI2C>(i2cTable());
  expectFreshMapResetFollowsTable<tLintelConfigPortFPGA>(fpgaTable());
  expectFreshMapResetFollowsTable<tLintelConfigPortParallel>(parallelTable());
  expectFreshMapResetFollowsTable<tLintelConfigPortSPI>(spiTable());
}

TEST(ConfigPortModeMaps, EveryFieldOfTheBlockTables) {
  expectFreshMapFieldsFollowTable<tLintelConfigPortBitBanging>(bitBangingTable());
  expectFreshMapFieldsFollowTable<tLintelConfigPortI2C>(i2cTable());
  expectFreshMapFieldsFollowTable<tLintelConfigPortFPGA>(fpgaTable());
  expectFreshMapFieldsFollowTable<tLintelConfigPortParallel>(parallelTable());
  expectFreshMapFieldsFollowTable<tLintelConfigPortSPI>(spiTable());
}

// What a getter answers on a failed status the tables do not say: the
// values are left alone.
TEST(ConfigPortModeMaps, AFailedStatusTouchesNothing) {
  expectFreshMapNothingOnFailedStatus<tLintelConfigPortBitBanging>(bitBangingTable(), std::nullopt);
  expectFreshMapNothingOnFailedStatus<tLintelConfigPortI2C>(i2cTable(), std::nullopt);
  expectFreshMapNothingOnFailedStatus<tLintelConfigPortFPGA>(fpgaTable(), std::nullopt);
  expectFreshMapNothingOnFailedStatus<tLintelConfigPortParallel>(parallelTable(), std::nullopt);
  expectFreshMapNothingOnFailedStatus<tLintelConfigPortSPI>(spiTable(), std::nullopt);
}

// The source name in a failed status is how a caller tells which map refused it. Each case
// provokes a refusal with id 99, which none of the tables contains, and compares the lower-case
// name of the map's class.
TEST(ConfigPortModeMaps, RejectionsCarryTheirMapsSourceNames) {
  tSimulatedBus sim(0x10);
  tStatus2 status;
  auto bitBanging = buildMap<tLintelConfigPortBitBanging>(sim.bus, &status);
  auto i2c = buildMap<tLintelConfigPortI2C>(sim.bus, &status);
  auto fpga = buildMap<tLintelConfigPortFPGA>(sim.bus, &status);
  auto parallel = buildMap<tLintelConfigPortParallel>(sim.bus, &status);
  auto spi = buildMap<tLintelConfigPortSPI>(sim.bus, &status);
  // The reference member lets a const case still call the non-const setField. The maps above must
  // stay alive for as long as the cases are used.
  const struct {
    tMapRegister& reg;
    const char* source;
  } kCases[] = {{bitBanging->reg00, "tlintelconfigportbitbanging"},
                {i2c->reg00, "tlintelconfigporti2c"},
                {fpga->reg04, "tlintelconfigportfpga"},
                {parallel->reg04, "tlintelconfigportparallel"},
                {spi->reg0C, "tlintelconfigportspi"}};
  for (const auto& c : kCases) {
    // A fresh status for each case, because an operation on one that has already failed does
    // nothing and the old source name would remain.
    tStatus2 local;
    c.reg.setField(99, 0, &local);
    EXPECT_EQ(local.getCode(), -50003);
    EXPECT_EQ(fileOf(local), c.source);
  }
}

// Two values at offsets 0 and 4 of the port: every mode map takes them.
TEST(ConfigPortModeMaps, TheMapsOfOnePortHoldSeparateSoftCopies) {
  // The values have to be in the window before any map is built, since building is what reads
  // them. Offsets 0x8 and 0xC are left unset and read as 0.
  tSimulatedBus sim(0x10);
  sim.window.setReadValue(0x0, 4, 0xC0FFEE01);
  sim.window.setReadValue(0x4, 4, 0x12345678);
  tStatus2 status;
  auto bitBanging = buildMap<tLintelConfigPortBitBanging>(sim.bus, &status);
  auto spi = buildMap<tLintelConfigPortSPI>(sim.bus, &status);
  auto parallel = buildMap<tLintelConfigPortParallel>(sim.bus, &status);
  auto i2c = buildMap<tLintelConfigPortI2C>(sim.bus, &status);
  auto fpga = buildMap<tLintelConfigPortFPGA>(sim.bus, &status);
  // Twelve reads in build order: one for bit-banging, four each for SPI and parallel, one for I2C
  // and two for FPGA. No map reuses what another one has read.
  EXPECT_EQ(sim.take(), (tLog{rd(0x0, 4, 0xC0FFEE01), rd(0x0, 4, 0xC0FFEE01), rd(0x4, 4, 0x12345678), rd(0x8, 4, 0),
                              rd(0xC, 4, 0), rd(0x0, 4, 0xC0FFEE01), rd(0x4, 4, 0x12345678), rd(0x8, 4, 0),
                              rd(0xC, 4, 0), rd(0x0, 4, 0xC0FFEE01), rd(0x0, 4, 0xC0FFEE01), rd(0x4, 4, 0x12345678)}))
      << "each map reads its registers in offset order while it is built";
  EXPECT_EQ(fpga->reg04.softCopy(), 0x12345678u);
  // Bits 16 to 23 of 0xC0FFEE01 are 0xFF.
  EXPECT_EQ(i2c->reg00.getField(3, &status), 0xFFu);
  // The low byte of 0x12345678 is 0x78. SPI replaces its low five bits with 3, giving 0x63, and
  // parallel replaces its low six bits with 0x3F, giving 0x7F. Neither change shows up in the
  // other map's copy.
  spi->reg04.setField(1, 3, &status);
  parallel->reg04.setField(1, 0x3F, &status);
  EXPECT_EQ(spi->reg04.softCopy(), 0x12345663u);
  EXPECT_EQ(parallel->reg04.softCopy(), 0x1234567Fu);
  parallel->reg04.flush(&status, false);
  // This flush stores the whole SPI copy, so the bits that parallel has just written at the same
  // offset are lost. Code that switches modes on one port has to expect this.
  spi->reg04.flush(&status, false);
  EXPECT_EQ(sim.window.writtenValue(0x4, 4), 0x12345663u) << "the last flush wins";
  EXPECT_EQ(sim.take(), (tLog{wr(0x4, 4, 0x1234567F), wr(0x4, 4, 0x12345663)}));
  // The map is still dirty from being built, so the first call writes the value unchanged. That
  // write clears the dirty byte and leaves the second call nothing to do.
  bitBanging->flushAll(&status);
  bitBanging->flushAll(&status);
  EXPECT_EQ(sim.take(), tLog{wr(0x0, 4, 0xC0FFEE01)}) << "once";
  EXPECT_EQ(status.getCode(), 0);
}

TEST(ConfigPortModeMaps, FieldEdgesOfTheSmallMaps) {
  tSimulatedBus sim(0x10);
  tStatus2 status;
  auto bitBanging = buildMap<tLintelConfigPortBitBanging>(sim.bus, &status);
  auto fpga = buildMap<tLintelConfigPortFPGA>(sim.bus, &status);
  auto i2c = buildMap<tLintelConfigPortI2C>(sim.bus, &status);
  auto parallel = buildMap<tLintelConfigPortParallel>(sim.bus, &status);
  // Drops the reads made while building, so that the empty log expected below covers the setters
  // alone.
  sim.take();
  // One status for each expected refusal. The accepted calls share status, which has to be 0 at
  // the end.
  tStatus2 a, b, c, d, e;
  bitBanging->reg00.setField(7, 0, &a);
  // The reserved id 7 was refused without a trace, so the copy holds just bit 7, field 8.
  bitBanging->reg00.setField(8, 1, &status);
  EXPECT_EQ(bitBanging->reg00.softCopy(), 0x80u);
  // Field 5 has twelve bits: 0xFFF is its largest value and 0x1000 the first one refused. Field 3
  // is a single bit, so 2 is already too wide.
  fpga->reg04.setField(5, 0x1000, &b);
  fpga->reg04.setField(3, 2, &c);
  fpga->reg04.setField(3, 1, &status);
  parallel->reg00.setField(3, 0x100, &d);
  // 0x100 was refused for this eight-bit field; 0xFF fits and lands on bits 8 to 15 as 0xFF00.
  parallel->reg00.setField(3, 0xFF, &status);
  EXPECT_EQ(parallel->reg00.softCopy(), 0xFF00u);
  for (uint32_t field : {2u, 6u, 10u, 12u}) {
    tStatus2 local;
    parallel->reg04.setField(field, 0, &local);
    EXPECT_EQ(local.getCode(), -50003) << "field " << field;
  }
  // 0x8 is one 32-bit field, so id 2 does not exist there.
  parallel->reg08.setField(2, 0, &e);
  EXPECT_EQ(a.getCode(), -50003);
  EXPECT_EQ(b.getCode(), -50005);
  EXPECT_EQ(c.getCode(), -50005);
  EXPECT_EQ(d.getCode(), -50005);
  EXPECT_EQ(e.getCode(), -50003);
  // setField changes soft copies only; nothing reaches the bus until a flush, a writeField or a
  // readField.
  EXPECT_EQ(sim.take(), tLog{});
  // Set after the maps were built with 0 at this offset, so an answer of 0xAB can only come from a
  // new read.
  sim.window.setReadValue(0x0, 4, 0x00AB0000);
  EXPECT_EQ(i2c->reg00.readField(3, &status), 0xABu) << "a fresh read of offset 0";
  // Just this register goes out, although its neighbours are dirty from construction too.
  parallel->reg08.writeField(1, 0xDEADBEEF, &status, false);
  EXPECT_EQ(sim.take(), (tLog{rd(0x0, 4, 0x00AB0000), wr(0x8, 4, 0xDEADBEEF)}));
  EXPECT_EQ(status.getCode(), 0);
}

// An SPI map over a port that already holds commands. The map is built in the constructor body and
// not by a member initialiser, because the value at 0xC must be in place before the map reads it.
// It is left dirty, so tests that need a clean start call flushAll first.
class SpiPort : public testing::Test {
 protected:
  SpiPort() {
    sim.window.setReadValue(0xC, 4, 0x00030006);
    map = buildMap<tLintelConfigPortSPI>(sim.bus, &status);
    // Forgets the four reads of construction, so each test's log starts empty.
    sim.window.clearLog();
  }
  tSimulatedBus sim{0x10};
  tStatus2 status;
  std::unique_ptr<tLintelConfigPortSPI> map;
};

// Follows 0xC from the 0x00030006 read at construction: field 1 is the low byte, 6, and field 3 is
// bits 16 to 23, 3. Each write replaces one of them and carries the other along, giving
// 0x00050006, 0x00050020 and finally 0x00030020.
TEST_F(SpiPort, CommandsAsTheBridgeHeldThem) {
  EXPECT_EQ(map->reg0C.getField(1, &status), 6u);
  EXPECT_EQ(map->reg0C.getField(3, &status), 3u);
  map->reg0C.writeField(3, 5, &status, false);
  EXPECT_EQ(sim.take(), tLog{wr(0xC, 4, 0x00050006)});
  map->writeReg3Bits0to7(0x20, &status);  // sector erase
  map->writeReg3Bits0to7(0x20, &status);  // the same command, clean: nothing
  // The last argument forces the write, so the same 0x00050020 goes out again although the
  // register is clean and unchanged.
  map->writeReg3Bits0to7(0x20, &status, true);
  map->writeReg3Bits16to23(0x03, &status);
  EXPECT_EQ(sim.take(), (tLog{wr(0xC, 4, 0x00050020), wr(0xC, 4, 0x00050020), wr(0xC, 4, 0x00030020)}));
  EXPECT_EQ(status.getCode(), 0);
}

// Covers both kinds of missing id, the reserved ones inside a layout (9 in 0x0 and 2 in 0xC) and
// those past its last field. Both are refused with the same code, even for a value of 0 that would
// fit any field.
TEST_F(SpiPort, FieldIdsTheRegistersDoNotHave) {
  const struct {
    tMapRegister& reg;
    std::vector<uint32_t> fields;
  } kCases[] = {{map->reg00, {9, 11, 12, 40}},
                {map->reg04, {13, 14}},
                {map->reg08, {13, 127}},
                {map->reg0C, {2, 4, 5}}};
  for (const auto& c : kCases) {
    for (uint32_t field : c.fields) {
      tStatus2 local;
      c.reg.setField(field, 0, &local);
      EXPECT_EQ(local.getCode(), -50003) << c.reg.layout().className << " field " << field;
    }
  }
  tStatus2 wide;
  map->reg04.setField(1, 32, &wide);
  EXPECT_EQ(wide.getCode(), -50005) << "five bits";
  map->reg04.setField(1, 31, &status);
  EXPECT_EQ(map->reg04.getField(1, &status), 31u);
}

TEST_F(SpiPort, TransferFormatFields) {
  // Field 0 replaces the whole register. The value is 0x08180000, so bits 24-30 hold 8 and bits
  // 16-21 hold 24.
  map->reg08.setField(0, 8u << 24 | 24u << 16, &status);
  EXPECT_EQ(map->reg08.getField(11, &status), 8u);
  EXPECT_EQ(map->reg08.getField(8, &status), 24u);
}

// The setters and writers go through the checked field operations: a value
// that does not fit its field changes nothing and writes nothing, where an
// unchecked setter would have left its low bits in the transfer format.
TEST_F(SpiPort, SettersAndWritersRefuseValuesWiderThanTheirField) {
  // Clears the dirty bytes left by construction; otherwise the check that a refused setter leaves
  // its register clean would fail at once.
  map->flushAll(&status);
  sim.take();
  using tSetter = void (tLintelConfigPortSPI::*)(uint32_t, tStatus2*);
  // largest is the field's greatest value before shifting and mask is the place it takes in the
  // register. A six-bit field at bit 8 has 0x3F and 0x3F00, and largest + 1, 0x40, is the first
  // value it refuses.
  const struct {
    const char* name;
    tSetter set;
    tMapRegister& reg;
    uint32_t largest;
    uint32_t mask;
  } kCases[] = {
      {"setReg0Bits0to7", &tLintelConfigPortSPI::setReg0Bits0to7, map->reg00, 0xFF, 0xFF},
      {"setReg0Bits8to13", &tLintelConfigPortSPI::setReg0Bits8to13, map->reg00, 0x3F, 0x3F00},
      {"setReg0Bit14", &tLintelConfigPortSPI::setReg0Bit14, map->reg00, 1, 1u << 14},
      {"setReg0Bits16to21", &tLintelConfigPortSPI::setReg0Bits16to21, map->reg00, 0x3F, 0x3F0000},
      {"setReg0Bits24to29", &tLintelConfigPortSPI::setReg0Bits24to29, map->reg00, 0x3F, 0x3F000000},
      {"setReg0Bit31", &tLintelConfigPortSPI::setReg0Bit31, map->reg00, 1, 1u << 31},
      {"setReg1Bits0to4", &tLintelConfigPortSPI::setReg1Bits0to4, map->reg04, 0x1F, 0x1F},
      {"setReg1Bits8to13", &tLintelConfigPortSPI::setReg1Bits8to13, map->reg04, 0x3F, 0x3F00},
      {"setReg1Bit15", &tLintelConfigPortSPI::setReg1Bit15, map->reg04, 1, 1u << 15},
      {"setReg1Bits16to21", &tLintelConfigPortSPI::setReg1Bits16to21, map->reg04, 0x3F, 0x3F0000},
      {"setReg1Bits24to30", &tLintelConfigPortSPI::setReg1Bits24to30, map->reg04, 0x7F, 0x7F000000},
      {"setReg1Bit31", &tLintelConfigPortSPI::setReg1Bit31, map->reg04, 1, 1u << 31},
      {"setReg2Bits0to4", &tLintelConfigPortSPI::setReg2Bits0to4, map->reg08, 0x1F, 0x1F},
      {"setReg2Bit14", &tLintelConfigPortSPI::setReg2Bit14, map->reg08, 1, 1u << 14},
      {"setReg2Bits16to21", &tLintelConfigPortSPI::setReg2Bits16to21, map->reg08, 0x3F, 0x3F0000},
      {"setReg2Bits24to30", &tLintelConfigPortSPI::setReg2Bits24to30, map->reg08, 0x7F, 0x7F000000},
      {"setReg3Bits0to7", &tLintelConfigPortSPI::setReg3Bits0to7, map->reg0C, 0xFF, 0xFF},
      {"setReg3Bits16to23", &tLintelConfigPortSPI::setReg3Bits16to23, map->reg0C, 0xFF, 0xFF0000},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    uint64_t before = c.reg.softValue();
    tStatus2 wide;
    (map.get()->*c.set)(c.largest + 1, &wide);
    EXPECT_EQ(wide.getCode(), -50005);
    EXPECT_EQ(c.reg.softValue(), before);
    EXPECT_EQ(map->dirtyByte(c.reg.id()), 0);
    (map.get()->*c.set)(c.largest, &status);
    // The largest value fills the field, so each bit of the mask must be set and the register must
    // have become dirty.
    EXPECT_EQ(c.reg.softValue() & c.mask, c.mask);
    EXPECT_EQ(map->dirtyByte(c.reg.id()), 1);
    (map.get()->*c.set)(0, &status);
    EXPECT_EQ(c.reg.softValue() & c.mask, 0u);
    // Several cases share a register. Without this, the dirty byte left by one accepted value
    // would break the next case's check for 0.
    map->clearDirty(c.reg.id(), &status);
  }
  tStatus2 a, b, c;
  // These calls ask for a forced write, which shows that force skips the test for a change but not
  // the range check.
  map->writeReg2Bits16to21(64, &a, true);
  map->writeReg3Bits0to7(0x100, &b, true);
  map->writeReg3Bits16to23(0x100, &c, true);
  EXPECT_EQ(a.getCode(), -50005);
  EXPECT_EQ(b.getCode(), -50005);
  EXPECT_EQ(c.getCode(), -50005);
  EXPECT_EQ(fileOf(a), "tlintelconfigportspi");
  EXPECT_EQ(sim.take(), tLog{}) << "a refused writer writes nothing";
  // The cases for this register left its fields at 0, so the accepted write is 24 << 16 alone,
  // 0x00180000.
  map->writeReg2Bits16to21(24, &status);
  EXPECT_EQ(sim.take(), tLog{wr(0x8, 4, 24u << 16)});
  EXPECT_EQ(status.getCode(), 0);
}

// The serial flash's read of status: command and read format, then flushes.
TEST_F(SpiPort, ProgrammingATransferFlushesOnlyWhatChanged) {
  // Everything has to be clean first. If 0x8 were still dirty from construction, its unforced
  // flush at the end would write too.
  map->flushAll(&status);
  sim.take();
  // The setters collect in the soft copy, and one flush sends the sum: 0x10, 4 << 8, 1 << 14, 4 <<
  // 16 and 20 << 24 make 0x14044410.
  map->setReg0Bits0to7(0x10, &status);
  map->setReg0Bits8to13(4, &status);
  map->setReg0Bit14(1, &status);
  map->setReg0Bits16to21(4, &status);
  map->setReg0Bits24to29(20, &status);
  map->reg00.flush(&status, false);
  // In the same way 8, 1 << 15 and 8 << 24 make 0x08008008; the 0 for bits 16 to 21 adds nothing.
  map->setReg1Bits0to4(8, &status);
  map->setReg1Bit15(1, &status);
  map->setReg1Bits16to21(0, &status);
  map->setReg1Bits24to30(8, &status);
  map->reg04.flush(&status, false);
  // Bits 16 to 23 change from 3 to 5 while the 6 that the bridge held in the low byte is kept,
  // hence 0x00050006.
  map->setReg3Bits16to23(0x05, &status);
  map->reg0C.flush(&status, false);
  map->reg08.flush(&status, false);  // nothing changed in the write format
  EXPECT_EQ(sim.take(), (tLog{wr(0x0, 4, 0x14044410), wr(0x4, 4, 0x08008008), wr(0xC, 4, 0x00050006)}));
  EXPECT_EQ(status.getCode(), 0);
}

}  // namespace
