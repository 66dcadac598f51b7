// The two PLL post-flush strategies: on a Quartz or Jasper bridge board
// the 0x1C handshake (its exact traffic, its time limit on the virtual
// clock) and the AI FIFO clear after it; on a USB board the device's
// FIFO clear, its request bytes and what becomes of a flush that could not
// be asked for.
#include <gtest/gtest.h>

#include "braid/input/tBraidPLLPostFlushStrategy.h"
#include "braiddevice/simBraidBoard.h"
#include "familyAITestSupport.h"
#include "primitives/quartz/tQuartzPLLPostFlushStrategy.h"
#include "src/braid/client/braidTestSupport.h"
#include "support/tHardwarePollingTimer.h"

namespace nFamilyAITest {
namespace {

using nVQTESSP100::iInputFIFOPrimitive;
using nVQTESSP100::tBraidPLLPostFlushStrategy;
using nVQTESSP100::tQuartzPLLPostFlushStrategy;

// An AI FIFO that counts its clears.
class tCountingFIFO final : public iInputFIFOPrimitive {
 public:
  uint32_t clears = 0;
  int32_t clearWith = 0;
  uint32_t clear(tStatus2& status) override {
    ++clears;
    if (clearWith != 0) status.setCode(clearWith, "test", "fifo", 1);
    return 0;
  }
  uint32_t isEmpty(tStatus2&) override { return 0; }
  uint32_t readStatusBit14(tStatus2&) override { return 0; }
  uint32_t readStatusBit13(tStatus2&) override { return 0; }
  uint32_t readStatusBit1(tStatus2&) override { return 0; }
  uint16_t readSample16(tStatus2&) override { return 0; }
  uint32_t readSample32(tStatus2&) override { return 0; }
  void unsupported9(tStatus2&) override {}
  void setSettingsSource(const tInputFIFOSettingsData*) override {}
  void program(tStatus2&) override {}
  void enableInterrupt(tStatus2&) override {}
  void disableInterrupt(tStatus2&) override {}
  void unregisterCallbacks(tStatus2&) override {}
  void setObserver(nVQTESSP100::iInputTimingEventSink*) override {}
  void clearObserver() override {}
  void setEventNotifier(nVQQTM3R100::iPLLObserver*) override {}
  void clearEventNotifier() override {}
  void unsupported19(tStatus2&) override {}
};

tBoardLogicModel::tOptions handshake(uint32_t reads, bool never, uint8_t initial = 0) {
  tBoardLogicModel::tOptions o;
  o.flushReads = reads;
  o.flushNever = never;
  o.initial1C = initial;
  return o;
}

struct tEntry {
  bool write;
  uint64_t value;
  bool operator==(const tEntry&) const = default;
};
std::vector<tEntry> traffic1C(tBoardLogicModel& logic) {
  std::vector<tEntry> out;
  for (const auto& e : logic.log())
    if (e.offset == 0x1C) out.push_back({e.write, e.write ? e.value : 0});
  return out;
}

// Two writes with the one read between them, then reads until bit 7, then
// the FIFO clear; on both families' boards.
TEST(tQuartzPostFlush, HandshakeThenFIFOClear) {
  for (bool jasper : {false, true}) {
    SCOPED_TRACE(jasper ? "Jasper" : "Quartz");
    nPlatformHarness::tVirtualClockScope clock;
    tPortBoard board(jasper, handshake(2, false));
    tQuartz* map = jasper ? board.jasperBus->quartz() : board.quartz();
    tCountingFIFO fifo;
    tQuartzPLLPostFlushStrategy strategy(0, map, &fifo);
    tStatus2 status;
    strategy.postFlush(1, status);
    EXPECT_EQ(status.getCode(), 0);
    const std::vector<tEntry> expected = {{true, 0x10}, {false, 0}, {true, 0x20}, {false, 0}, {false, 0}, {false, 0}};
    EXPECT_EQ(traffic1C(board.logic()), expected) << "two reads still running, the third finds bit 7";
    EXPECT_EQ(fifo.clears, 1u);
    EXPECT_EQ(board.writes().size(), 2u) << "nothing but the two steps reaches the board";
  }
}

// Flag 0, a simulated board or a failed status: nothing written, nothing
// cleared.
TEST(tQuartzPostFlush, AsksForNothing) {
  nPlatformHarness::tVirtualClockScope clock;
  tPortBoard board(false, handshake(0, false));
  tCountingFIFO fifo;
  struct tCase {
    const char* name;
    uint32_t simulated;
    uint32_t flag;
    bool failedBefore;
  };
  for (const tCase& c : {tCase{"flag 0", 0, 0, false}, tCase{"a simulated board", 1, 1, false},
                         tCase{"a failed status", 0, 1, true}}) {
    SCOPED_TRACE(c.name);
    tQuartzPLLPostFlushStrategy strategy(c.simulated, board.quartz(), &fifo);
    tStatus2 status;
    if (c.failedBefore) fail(status);
    strategy.postFlush(c.flag, status);
    EXPECT_EQ(status.getCode(), c.failedBefore ? -50150 : 0);
    EXPECT_TRUE(board.logic().log().empty());
    EXPECT_EQ(fifo.clears, 0u);
  }
}

// Bit 7 never set: exactly the two writes, kErrPLLPostFlushTimeout after 100 ms, and the
// FIFO not cleared.
TEST(tQuartzPostFlush, HandshakeTimesOut) {
  nPlatformHarness::tVirtualClockScope clock;
  nBoardBusTest::tSteppingVirtualClock stepping(0, 1'000'000);
  tPortBoard board(false, handshake(0, true));
  tCountingFIFO fifo;
  tQuartzPLLPostFlushStrategy strategy(0, board.quartz(), &fifo);
  tStatus2 status;
  const uint64_t took = virtualNanoseconds([&] { strategy.postFlush(1, status); });
  EXPECT_EQ(status.getCode(), -201015);
  EXPECT_GE(took, 100'000'000u);
  EXPECT_LT(took, 103'000'000u);
  EXPECT_EQ(board.logic().writesAt(0x1C), (tValues{0x10, 0x20}));
  EXPECT_EQ(fifo.clears, 0u);
}

// A board that already shows bit 7 from an earlier flush still gets the
// handshake: the first step takes the old "done" away.
TEST(tQuartzPostFlush, AnOldDoneIsNotTakenForANewOne) {
  nPlatformHarness::tVirtualClockScope clock;
  tPortBoard board(false, handshake(3, false, 0x80));
  tCountingFIFO fifo;
  tQuartzPLLPostFlushStrategy strategy(0, board.quartz(), &fifo);
  tStatus2 status;
  strategy.postFlush(1, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(board.logic().readsAt(0x1C), 1u + 4u);
}

// No FIFO: the handshake runs, then -88709. A FIFO's own failure is the
// caller's.
TEST(tQuartzPostFlush, FIFOClearOutcomes) {
  nPlatformHarness::tVirtualClockScope clock;
  tPortBoard board(false, handshake(0, false));
  tQuartzPLLPostFlushStrategy noFIFO(0, board.quartz(), nullptr);
  tStatus2 status;
  noFIFO.postFlush(1, status);
  EXPECT_EQ(status.getCode(), -88709);
  EXPECT_EQ(fileOf(status), tQuartzPLLPostFlushStrategy::kSource);
  EXPECT_EQ(board.logic().writesAt(0x1C), (tValues{0x10, 0x20}));

  tCountingFIFO fifo;
  fifo.clearWith = -50152;
  tQuartzPLLPostFlushStrategy failing(0, board.quartz(), &fifo);
  tStatus2 second;
  failing.postFlush(1, second);
  EXPECT_EQ(second.getCode(), -50152);

  tQuartzPLLPostFlushStrategy noBoard(0, nullptr, &fifo);
  tStatus2 third;
  noBoard.postFlush(1, third);
  EXPECT_EQ(third.getCode(), -50004);
}

// --- The USB boards ---------------------------------------------------------

class tBraidPostFlush : public testing::Test {
 protected:
  void SetUp() override {
    pool = nVQBXL100::tBTIDPoolFactory::create(setup);
    const uint8_t ids[] = {4};
    pool->initialize(ids, 1, -88710, setup);
    strategy = tBraidPLLPostFlushStrategy::create(&transport, pool, setup);
    ASSERT_EQ(setup.getCode(), 0);
  }
  void TearDown() override {
    strategy = {};
    nVQBXL100::tBTIDPoolFactory::destroy(pool);
  }
  nBraidTest::tRecordingTransport transport;
  tStatus2 setup;
  nVQBXL100::iBTIDPool* pool = nullptr;
  tModulePtr<tBraidPLLPostFlushStrategy> strategy;
};

// One request of 8 bytes: request flag, method 9, class 1361, object 2,
// no payload; under the strategy's own transfer id, given back after.
TEST_F(tBraidPostFlush, RequestBytes) {
  tStatus2 status;
  strategy->postFlush(1, status);
  EXPECT_EQ(status.getCode(), 0);
  ASSERT_EQ(transport.requests.size(), 1u);
  EXPECT_EQ(nBraidTest::hexOf(transport.request()), "01 09 05 51 00 02");
  EXPECT_EQ(transport.btids[0], 4);
  EXPECT_EQ(transport.timeouts[0], 0xFFFFFFFFu);
  EXPECT_EQ(pool->freeCount(), 1u);
}

TEST_F(tBraidPostFlush, Outcomes) {
  struct tCase {
    const char* name;
    uint32_t flag;
    bool failedBefore;
    bool idTaken;
    const char* reply;
    int32_t code;
    size_t requests;
  };
  const tCase cases[] = {
      {"flag 0", 0, false, false, "00 02", 0, 0},
      {"a failed status", 1, true, false, "00 02", -50150, 0},
      // A flush whose FIFO was not cleared must not pass for one that was.
      {"no transfer id", 1, false, true, "00 02", -88710, 0},
      {"the device refuses", 1, false, false, "00 06 FF FF 3C 1A", -50150, 1},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    transport.requests.clear();
    transport.nextReply = nBraidTest::reply(c.reply);
    uint8_t held = 0;
    if (c.idTaken) {
      ASSERT_TRUE(pool->take(&held));
    }
    tStatus2 status;
    if (c.failedBefore) fail(status);
    strategy->postFlush(c.flag, status);
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_EQ(transport.requests.size(), c.requests);
    if (c.idTaken) pool->give(held);
    EXPECT_EQ(pool->freeCount(), 1u);
  }
}

TEST(tBraidPostFlushWithout, ReserverOrTransport) {
  tStatus2 status;
  tBraidPLLPostFlushStrategy noReserver(nullptr, nullptr);
  noReserver.postFlush(1, status);
  EXPECT_EQ(status.getCode(), -50004);

  tStatus2 setup;
  nVQBXL100::iBTIDPool* pool = nVQBXL100::tBTIDPoolFactory::create(setup);
  const uint8_t ids[] = {4};
  pool->initialize(ids, 1, -88710, setup);
  {
    auto noTransport = tBraidPLLPostFlushStrategy::create(nullptr, pool, setup);
    ASSERT_TRUE(noTransport);
    tStatus2 s;
    noTransport->postFlush(1, s);
    EXPECT_EQ(s.getCode(), -50004);
    EXPECT_EQ(pool->freeCount(), 1u);
  }
  tStatus2 noPool;
  EXPECT_FALSE(tBraidPLLPostFlushStrategy::create(nullptr, nullptr, noPool));
  EXPECT_EQ(noPool.getCode(), -50004);
  nVQBXL100::tBTIDPoolFactory::destroy(pool);
}

// Over the simulated device: the board's AI FIFO is cleared once.
TEST(tBraidPostFlushOverTheSimulatedBoard, TheDeviceClearsItsFIFO) {
  nSim::tSimBraidBoard board;
  tStatus2 setup;
  nVQBXL100::tBraidTransport* transport = nVQBXL100::tBraidTransport::create(board, {}, setup);
  nVQBXL100::iBTIDPool* pool = nVQBXL100::tBTIDPoolFactory::create(setup);
  const uint8_t ids[] = {3};
  pool->initialize(ids, 1, -88710, setup);
  {
    auto strategy = tBraidPLLPostFlushStrategy::create(transport, pool, setup);
    ASSERT_EQ(setup.getCode(), 0);
    tStatus2 status;
    strategy->postFlush(1, status);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_EQ(board.inputFIFO().clears, 1u);
    auto log = board.exchanges();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].note, "class 1361 object 2 method 9");
  }
  nVQBXL100::tBTIDPoolFactory::destroy(pool);
  nVQBXL100::tBraidTransport::destroy(transport);
}

}  // namespace
}  // namespace nFamilyAITest
