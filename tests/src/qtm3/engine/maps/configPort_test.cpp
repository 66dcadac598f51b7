// The configuration-port block map: its reset reads the bridge, its 64-bit
// registers have no field 0, and four ids are placeholders.
#include <gtest/gtest.h>

#include <algorithm>

#include "bridgeMapTestSupport.h"
#include "regmaps/qtm3/tLintelConfigPort.h"

using namespace nBridgeMapTest;

namespace {

constexpr tRegisterKind kRW = tRegisterKind::readWrite;
constexpr tRegisterKind kR = tRegisterKind::readOnly;
constexpr tRegisterKind kW = tRegisterKind::writeOnly;
constexpr tRegisterKind kStrobe = tRegisterKind::strobe;
const std::vector<tField> kWhole = {bits(0, 31)};

tTable configPortTable() {
  // Port status: per port p bits 8p..8p+4 as fields 6p+1..6p+5, field 6p+6
  // reserved below the last port.
  std::vector<tField> portStatus;
  for (int p = 0; p < 8; ++p) {
    for (int b = 0; b < 5; ++b) portStatus.push_back(bit(8 * p + b));
    if (p < 7) portStatus.push_back(kReserved);
  }
  std::vector<tField> modes;
  for (int port = 0; port < 8; ++port) modes.push_back(bits(4 * port, 4 * port + 3));
  tTable t = {
      {0, 0, 64, kW, tReset::dirty, {}, 0, false, false},
      {1, 0, 64, kW, tReset::dirty, {}, 0, false, false},
      {2, 0x10, 32, kR, tReset::clean, {bit(0), kReserved, bit(16)}},
      {3, 0x40, 32, kStrobe, tReset::none, {bit(0), bit(1), bit(2), bit(3)}},
      {4, 0x44, 32, kRW, tReset::fromBridge, {bit(0)}},
      {5, 0x48, 32, kR, tReset::clean, {bits(0, 7), bit(8)}},
      {6, 0x50, 32, kRW, tReset::fromBridge, kWhole},
      {7, 0x58, 32, kRW, tReset::fromBridge, kWhole},
      {8, 0, 32, kStrobe, tReset::none, {}, 0, true, false},
      {9, 0x60, 32, kStrobe, tReset::none, kWhole},
      {10, 0x60, 8, kStrobe, tReset::none, {bits(0, 7)}},
      {11, 0x100, 32, kRW, tReset::fromBridge, kWhole},
      {12, 0x104, 32, kRW, tReset::fromBridge, kWhole},
      {13, 0x108, 64, kR, tReset::clean, portStatus, 0, false},
      {14, 0x110, 32, kRW, tReset::fromBridge, {bits(0, 2), kReserved, bits(8, 10), kReserved, bits(16, 18)}},
      {15, 0x114, 32, kRW, tReset::fromBridge, modes},
      {16, 0, 64, kR, tReset::clean, {}, 0, false, false},
      {17, 0x128, 32, kR, tReset::clean, {bit(0)}},
      {18, 0x130, 32, kW, tReset::dirty, {bits(0, 7), bit(8), bit(9), bit(10), bit(11)}},
      {19, 0x134, 32, kR, tReset::clean, {bits(0, 7), bit(8), kReserved, bit(16)}},
      {20, 0x138, 32, kRW, tReset::fromBridge, {bit(0), bit(1), kReserved, bit(3), bit(4)}},
      {21, 0x13C, 32, kStrobe, tReset::none, {bits(0, 7)}},
      {22, 0x150, 64, kRW, tReset::fromBridge, {bits(0, 31), bits(32, 63)}, 0, false},
      {23, 0x158, 64, kRW, tReset::fromBridge, {bits(0, 31), bits(32, 63)}, 0, false},
  };
  return t;
}

TEST(ConfigPortMap, BuildingReadsTheBridgeAndTheFirstFlushWritesItBack) {
  expectResetAndFirstFlush<tLintelConfigPort>(configPortTable(), 0x10);
}

TEST(ConfigPortMap, TenReadsAtConstructionEightOf32AndTwoOf64Bits) {
  tLog reads = readsAtConstruction(configPortTable());
  ASSERT_EQ(reads.size(), 10u);
  EXPECT_EQ(std::count_if(reads.begin(), reads.end(), [](const tAccess& a) { return a.width == 8; }), 2);
}

TEST(ConfigPortMap, EveryFieldOfTheBlockTable) { expectEveryField<tLintelConfigPort>(configPortTable()); }

TEST(ConfigPortMap, AFailedStatusTouchesNothing) {
  expectFailedStatusTouchesNothing<tLintelConfigPort>(configPortTable());
}

class ConfigPort : public testing::Test {
 protected:
  ConfigPort() {
    sim.window.setReadValue(0x114, 4, 0x00000001);
    sim.window.setReadValue(0x150, 8, 0x8877665544332211ull);
    map = buildMap<tLintelConfigPort>(sim.bus, &status);
    sim.window.clearLog();
  }
  tSimulatedBus sim{0x1FF, 0x10};
  tStatus2 status;
  std::unique_ptr<tLintelConfigPort> map;
};

// What acquirePort does: the presence bit, the mode, the read-back.
TEST_F(ConfigPort, AcquiringAPortReadsItsPresenceAndWritesItsMode) {
  EXPECT_EQ(map->reg114.softCopy(), 0x00000001u);
  EXPECT_EQ(map->dirtyByte(15), 1);
  sim.window.setReadValue(0x108, 8, uint64_t{1} << 10);
  EXPECT_EQ(map->reg108.readField(9, &status), 1u) << "field 9 is port 1's presence bit, bit 10";
  EXPECT_EQ(map->reg108.readField(3, &status), 0u);
  map->reg114.writeField(2, 4, &status, false);
  EXPECT_EQ(map->readBack(&status), 0u);
  EXPECT_EQ(sim.take(), (tLog{rd(0x108, 8, 0x400), rd(0x108, 8, 0x400), wr(0x114, 4, 0x41), rd(0x10, 4, 0)}));
  EXPECT_EQ(map->dirtyByte(15), 0);
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(ConfigPort, The64BitRegistersHaveNoField0) {
  for (uint32_t field : {0u, 6u, 12u, 42u, 48u}) {
    tStatus2 local;
    EXPECT_EQ(map->reg108.readField(field, &local), 0xFFFFFFFFu);
    EXPECT_EQ(local.getCode(), -50003) << "field " << field;
  }
  EXPECT_EQ(sim.take(), tLog{}) << "a refused field reads nothing";
  tStatus2 a;
  map->reg150.getField(0, &a);
  EXPECT_EQ(a.getCode(), -50003);
  EXPECT_EQ(fileOf(a), "tlintelconfigport");
  EXPECT_EQ(map->reg150.getField(2, &status), 0x88776655u);
  EXPECT_EQ(map->reg150.getField(1, &status), 0x44332211u);
  map->reg150.setField(2, 0xFFFFFFFF, &status);
  map->reg150.flush(&status, false);
  EXPECT_EQ(sim.take(), tLog{wr(0x150, 8, 0xFFFFFFFF44332211ull)}) << "moved whole, one 64-bit write";
  tStatus2 b;
  map->reg158.setField(0, 0, &b);
  EXPECT_EQ(b.getCode(), -50003);
  EXPECT_EQ(tLintelConfigPort::tReg108::fieldMask(47, &status), uint64_t{1} << 60) << "port 7, bit 4";
  EXPECT_EQ(tLintelConfigPort::tReg108::fieldShift(47, &status), 60u);
  tStatus2 c;
  EXPECT_EQ(tLintelConfigPort::tReg108::fieldMask(48, &c), 0xFFFFFFFFu);
  EXPECT_EQ(c.getCode(), -50003);
  EXPECT_EQ(fileOf(c), "tLintelConfigPort");
}

TEST_F(ConfigPort, StrobesWriteTheFieldAloneAtTheirWidth) {
  tStatus2 a, b;
  map->reg13C.writeField(1, 0x100, &a, false);
  EXPECT_EQ(a.getCode(), -50005);
  map->reg13C.writeField(1, 0xAB, &status, false);
  map->reg60Byte.writeField(0, 0x1FF, &b, false);
  EXPECT_EQ(b.getCode(), -50005);
  map->reg60Byte.writeField(0, 0xFF, &status, false);
  map->reg60.write(0x12345678, &status);
  map->reg40.writeBit3(1, &status);
  EXPECT_EQ(sim.take(), (tLog{wr(0x13C, 4, 0xAB), wr(0x60, 1, 0xFF), wr(0x60, 4, 0x12345678), wr(0x40, 4, 0x8)}));
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(ConfigPort, AReadViewPlantsAValueUntilTheNextRead) {
  map->reg108.setField(3, 1, &status);
  EXPECT_EQ(map->reg108.getField(3, &status), 1u);
  EXPECT_EQ(map->dirtyByte(13), 0);
  EXPECT_EQ(sim.take(), tLog{});
  sim.window.setReadValue(0x108, 8, 0);
  EXPECT_EQ(map->reg108.readField(3, &status), 0u);
  EXPECT_EQ(map->reg108.softCopy(), 0u) << "the read replaced the planted value";
  tStatus2 a;
  map->reg130.refresh(&a);
  EXPECT_EQ(a.getCode(), -50009) << "0x130 cannot be read";
  EXPECT_EQ(map->reg134.readBit16(&status), 0u);
  EXPECT_EQ(map->reg134.readBit8(&status), 0u);
}

// The placeholders have objects and dirty bytes but no table entry: no
// operation by id or handle reaches them.
TEST_F(ConfigPort, PlaceholdersAreNotReachableById) {
  for (uint32_t id : {0u, 1u, 8u, 16u}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(map->registerById(id), nullptr);
    tStatus2 a, b, c;
    map->flush(id, &a, true);
    map->setField(makeFieldHandle(id, 0), 0, &b);
    map->writeField(makeFieldHandle(id, 0), 0, &c);
    EXPECT_EQ(a.getCode(), -50003);
    EXPECT_EQ(b.getCode(), -50003);
    EXPECT_EQ(c.getCode(), -50003);
  }
  map->flushAll(&status, true);
  for (const tAccess& access : sim.take()) EXPECT_NE(access.offset, 0u) << "nothing is written at a placeholder";
  EXPECT_EQ(map->dirtyByte(0), 1) << "their dirty bytes are set by reset, and nothing clears them";
  EXPECT_EQ(status.getCode(), 0);
}

}  // namespace
