// The mended faults of the QTM3 maps: a failed whole write stays dirty, the
// timers' handshakes are bounded and report a timeout only when the awaited
// bit never came, counts that the 8-bit field cannot hold are refused, and
// the watchdog line table is never read past its end.
#include <gtest/gtest.h>

#include "harness/clock.h"
#include "regmaps/qtm3/tDI.h"
#include "regmaps/qtm3/tDO.h"
#include "regmaps/qtm3/tInTimer.h"
#include "regmaps/qtm3/tOutTimer.h"
#include "src/qtm3/engine/regmapTestSupport.h"

using namespace nRegmapTest;
using nPlatformHarness::tClock;
using nPlatformHarness::tVirtualClockScope;

namespace {

// Both maps are flushed first, so any dirt seen later comes from the failed writes alone.
TEST(MendedFaults, AFailedWholeWriteOfAChangedValueStaysDirty) {
  tRecordingBus bus;
  tStatus2 status;
  tDO map(&bus, &status);
  tDI di(&bus, &status);
  map.flushAll(&status);
  di.flushAll(&status);
  ASSERT_EQ(status.getCode(), 0);
  ASSERT_EQ(map.dirtyByte(4), 0);

  // Every refused write gets a status of its own, which leaves the shared one at 0 for the retry
  // below.
  bus.failWritesWith = -50152;
  tStatus2 failing;
  map.reg08.write(0x00FF00FF, &failing, false);
  EXPECT_EQ(failing.getCode(), -50152);
  EXPECT_EQ(map.dirtyByte(4), 1) << "soft copy and hardware disagree until a write succeeds";
  tStatus2 failing2;
  di.reg14W.write(0xAAAA, &failing2, false);
  EXPECT_EQ(di.dirtyByte(3), 1);

  // The retry passes no values, so a log holding 0x00FF00FF and 0xAAAA shows that the soft copies
  // kept them through the failure.
  bus.failWritesWith = 0;
  bus.log.clear();
  map.reg08.flush(&status, false);
  di.reg14W.flush(&status, false);
  EXPECT_EQ(bus.log, (std::vector<tAccess>{wr(0x08, 4, 0x00FF00FF), wr(0x14, 4, 0xAAAA)}));
  EXPECT_EQ(map.dirtyByte(4), 0);
}

class TimerHandshakes : public testing::Test {
 protected:
  // At this step one second of polling takes about 100 rounds, well under the 200 reads the arm
  // poll test allows.
  void SetUp() override { tClock::setYieldStep(10'000'000); }  // 10 ms a round
  tVirtualClockScope clock;
  tSimulatedBus sim{0x40};
  tStatus2 status;
};

TEST_F(TimerHandshakes, TheArmPollTimesOutOnlyWhenBit16NeverCame) {
  tInTimer timer(&sim.bus, &status);
  // The bit comes with the read that also finds the time run out.
  sim.window.onRead(0x00, [](nSim::tSimRegisterWindow&, uint32_t, uint32_t) {
    // Two seconds pass inside the read itself, so the wait gets the set bit and an expired limit
    // together; the bit has to win.
    tClock::advance(2'000'000'000);
    return uint64_t{1} << 16;
  });
  EXPECT_TRUE(timer.waitForArmed(&status));
  EXPECT_EQ(status.getCode(), 0);

  sim.window.onRead(0x00, [](nSim::tSimRegisterWindow&, uint32_t, uint32_t) { return uint64_t{0}; });
  sim.window.clearLog();
  EXPECT_FALSE(timer.waitForArmed(&status));
  EXPECT_EQ(status.getCode(), -201417);
  EXPECT_GT(sim.window.readsAt(0x00), 1u);
  EXPECT_LT(sim.window.readsAt(0x00), 200u) << "bounded by one second";

  // The status still carries -201417 on purpose: the wait must give up before its first read.
  sim.window.clearLog();
  EXPECT_FALSE(timer.waitForArmed(&status));
  EXPECT_EQ(sim.window.readsAt(0x00), 0u) << "a failed status reads nothing";
}

TEST_F(TimerHandshakes, TheStatusBitWaitsOfTheOutputTimerAreBounded) {
  tOutTimer timer(&sim.bus, &status);
  // Reads one and two show bit 10 set and the third shows it clear, so a wait for 0 ends at
  // exactly three; one more read after success would fail the count.
  int reads = 0;
  sim.window.onRead(0x00, [&](nSim::tSimRegisterWindow&, uint32_t, uint32_t) {
    return ++reads < 3 ? uint64_t{1} << 10 : uint64_t{0};
  });
  EXPECT_TRUE(timer.waitForStatusBit(10, 0, -200621, &status));
  EXPECT_EQ(reads, 3);
  EXPECT_EQ(status.getCode(), 0);

  sim.window.onRead(0x00, [](nSim::tSimRegisterWindow&, uint32_t, uint32_t) { return uint64_t{1} << 10; });
  EXPECT_FALSE(timer.waitForStatusBit(10, 0, -200621, &status));
  EXPECT_EQ(status.getCode(), -200621);

  // The register still reads 1 << 10, so bit 0 never becomes 1. Passing 0 as the code selects the
  // default, and a new status is needed because the shared one has failed.
  tStatus2 other;
  EXPECT_FALSE(timer.waitForStatusBit(0, 1, 0, &other));
  EXPECT_EQ(other.getCode(), -50152) << "the default timeout code";
  // Bit numbers run from 0 to 31, so 32 is refused as an argument rather than waited for.
  tStatus2 bad;
  EXPECT_FALSE(timer.waitForStatusBit(32, 1, 0, &bad));
  EXPECT_EQ(bad.getCode(), -50003);
}

using OutputTimer = tMapFixture<tOutTimer>;

// The field stores the count minus one: 17 becomes 16 and 256 becomes 255, the largest value eight
// bits hold. A count of 0 has no such form, and 257 would need 256.
TEST_F(OutputTimer, ListCountsOutsideOneTo256AreRefused) {
  tOutTimer& timer = map;
  timer.reg26.setBit0(1, &status);
  struct {
    uint32_t count;
    int32_t code;
    uint32_t field;
  } cases[] = {{0, -50005, 0}, {257, -50005, 0}, {0x101, -50005, 0}, {256, 0, 255}, {1, 0, 0}, {17, 0, 16}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.count);
    tStatus2 local;
    // 0x7F is none of the expected field values, so finding it afterwards proves that a refused
    // count left the field alone.
    timer.reg26.setBits8To15(0x7F, &local);
    timer.setListCount(c.count, &local);
    EXPECT_EQ(local.getCode(), c.code);
    EXPECT_EQ(timer.reg26.getField(3, &status), c.code == 0 ? c.field : 0x7Fu);
    EXPECT_EQ(timer.reg26.getField(1, &status), 1u) << "bits 0..7 keep their value";
  }
  // Setting fields and counts changes the soft copy only; nothing reaches the bus without a flush.
  EXPECT_TRUE(sim.window.log().empty());
}

using DigitalOutput = tMapFixture<tDO>;

TEST_F(DigitalOutput, WatchdogLinesStopAt32) {
  map.flushAll(&status);
  sim.window.clearLog();

  EXPECT_EQ(tDO::watchdogLineHandle(0, &status), 0x0800000Cu);
  EXPECT_EQ(tDO::watchdogLineHandle(16, &status), 0x0800000Du);
  EXPECT_EQ(tDO::watchdogLineHandle(31, &status), 0x8000000Du);
  tStatus2 beyond;
  EXPECT_EQ(tDO::watchdogLineHandle(32, &beyond), 0xFFFFFFFFu);
  EXPECT_EQ(beyond.getCode(), -50003);

  // The arrays are one element longer than the limits of 32 and 4, so the oversized calls still
  // pass real memory.
  uint8_t codes[33];
  for (int i = 0; i < 33; ++i) codes[i] = i % 2 ? 2 : 3;
  uint8_t groups[5] = {0x01, 0x80, 0xFF, 0x10, 0xAA};
  // Each call breaks one limit and keeps the other, so each check is proved separately.
  tStatus2 tooMany, tooManyGroups;
  map.programWatchdogLines(codes, 33, groups, 4, &tooMany);
  map.programWatchdogLines(codes, 32, groups, 5, &tooManyGroups);
  EXPECT_EQ(tooMany.getCode(), -50003);
  EXPECT_EQ(tooManyGroups.getCode(), -50003);
  EXPECT_EQ(map.reg28.softCopy(), 0u) << "a refused list changes nothing";
  EXPECT_TRUE(sim.window.log().empty());

  // Each line takes two bits, lowest line first: 3 then 2 gives binary 1011, hence the repeated
  // 0xB. The group bytes pack the same way into 0x10FF8001, written last.
  map.programWatchdogLines(codes, 32, groups, 4, &status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(sim.window.log(),
            (std::vector<tAccess>{wr(0x28, 4, 0xBBBBBBBB), wr(0x2C, 4, 0xBBBBBBBB), wr(0x24, 4, 0x10FF8001)}));
}

}  // namespace
