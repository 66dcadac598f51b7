// An interrupt raised on the behavioural bridge model, end to end: the bus
// brought up over the model, the proxy connected through the platform
// device, the QTM3 dispatcher at offset 0 of the pushed status block with
// every block dispatcher in its word, and the callbacks and acknowledges
// that come out, in the order the hardware sees them.
#include <gtest/gtest.h>

#include "interruptTestSupport.h"
#include "qtm3/bridge/tLintelInterruptProxy.h"
#include "qtm3/bridge/tQTM3WatchdogInterruptHandler.h"
#include "regmaps/qtm3/tQtmEndpointRegMap.h"
#include "src/qtm3/bridge/busTestSupport.h"
#include "testkit/watchdogFakes.h"

namespace nInterruptTest {
namespace {

using nTestFakes::tRecordingExpiryPlanner;
using nTestFakes::tRecordingExpiryTarget;
using nTestFakes::tRecordingWatchdogOwner;

// The board as the board device puts it together.
struct tBoard {
  explicit tBoard(nSim::tLintelBridgeModel& model) : model(model) {
    bus = nBusTest::bringUp(0, model.device(), nBusTest::oneInstance(), status);
    if (failed(status)) return;
    proxy.reset(new tLintelInterruptProxy(bus->interruptController(), bus->bridgeBlock(), &model.device(), 0, status));
    top.reset(new tQTM3InterruptDispatcher(bus->getEndpoint(status), status));
    blocks[0].reset(new tQTM3AIInterruptDispatcher(bus->getAI(status), status));
    blocks[1].reset(new tQTM3OutTimerInterruptDispatcher(&bus->getAO(status)->outTimer, status));
    for (uint8_t k = 0; k < 4; ++k) {
      blocks[2 + k].reset(new tQTM3CounterInterruptDispatcher(bus->getCounter(k, status), status));
    }
    blocks[6].reset(new tQTM3DIInterruptDispatcher(bus->getDI(status), status));
    blocks[7].reset(new tQTM3OutTimerInterruptDispatcher(&bus->getDO(status)->outTimer, status));
    blocks[10].reset(new tQTM3GeneralInterruptDispatcher(bus->getBrdServices(status), status));
    for (uint32_t word = 0; word < 11; ++word) top->setBlockDispatcher(word, blocks[word].get(), status);
    proxy->addHandler(top.get(), 0, status);
  }
  ~tBoard() {
    tStatus2 teardown;
    if (proxy) {
      proxy->disconnect(teardown);
      proxy->removeHandler(top.get(), teardown);
    }
    proxy.reset();
    for (auto& block : blocks) block.reset();
    top.reset();
    bus.reset();
  }

  // Where a block's register lies in the board window.
  uint32_t at(tQTM3Block block, uint32_t index, uint32_t offset) const {
    return static_cast<uint32_t>(bus->blockView(block, index)->mappedBase() -
                                 static_cast<volatile uint8_t*>(model.window().base())) +
           offset;
  }

  nSim::tLintelBridgeModel& model;
  tStatus2 status;
  tModulePtr<tLintelQTM3Bus> bus;
  tModulePtr<tLintelInterruptProxy> proxy;
  tModulePtr<tQTM3InterruptDispatcher> top;
  tModulePtr<tQTM3BlockInterruptDispatcher> blocks[11];
};

void setWord(uint8_t* block, uint32_t index, uint16_t value) {
  block[2 * index] = static_cast<uint8_t>(value);
  block[2 * index + 1] = static_cast<uint8_t>(value >> 8);
}

class tEndToEnd : public nBusTest::tBusFixture {};

TEST_F(tEndToEnd, AnInterruptOnTheBridgeModelReachesTheCallbacksAndIsAcknowledged) {
  nSim::tLintelBridgeModel model;
  tBoard board(model);
  ASSERT_EQ(board.status.getCode(), 0);

  // A primitive on AI source 6 and on counter 2's source 3; the watchdog on
  // the general block.
  std::vector<tCall> calls;
  tRecordingCallback a6("A6", calls), b6("B6", calls), counter("counter", calls);
  tStatus2 status;
  auto& ai = static_cast<tQTM3AIInterruptDispatcher&>(*board.blocks[0]);
  ai.inTimer().notifier(6, status)->setCallbacks(&a6, &b6);
  board.blocks[4]->notifier(3, status)->setCallbackB(&counter);
  tRecordingExpiryTarget port0, port1;
  tWatchdogTargetList targets;
  ASSERT_TRUE(targets.push_back(&port0) && targets.push_back(&port1));
  tWatchdogLineCounts counts;
  tRecordingWatchdogOwner owner;
  tRecordingExpiryPlanner planner;
  tQTM3WatchdogInterruptHandler watchdog(static_cast<tQTM3GeneralInterruptDispatcher*>(board.blocks[10].get()), &owner,
                                         targets, counts, &planner, status);
  watchdog.attach(status);
  watchdog.enable(status);
  board.proxy->connect(status);
  ASSERT_EQ(status.getCode(), 0);

  uint8_t pushed[64] = {};
  setWord(pushed, 0, (1u << 8) | (1u << 6));  // AI: in-timer 6, then AI 8 (nothing bound)
  setWord(pushed, 4, 1u << 3);                // counter 2
  setWord(pushed, 9, 0xFFFF);                 // no block
  setWord(pushed, 10, 1u << 0);               // the watchdog
  model.window().clearLog();
  EXPECT_TRUE(model.raiseInterrupt({0}, pushed));

  EXPECT_EQ(namesOf(calls), (std::vector<std::string>{"A6", "B6", "counter"}));
  for (const tCall& call : calls) EXPECT_EQ(call.irql, DISPATCH_LEVEL) << call.name;
  EXPECT_EQ(watchdog.hasFired(status), 1u);
  EXPECT_EQ(port0.expiries() + port1.expiries(), 2u);
  EXPECT_EQ(port0.expiryIrql(), DISPATCH_LEVEL);

  const uint32_t aiControl = board.at(tQTM3Block::ai, 0, 0x40 + 0x2C);
  const uint32_t counterAck = board.at(tQTM3Block::counters, 2, 0x2C);
  const uint32_t general = board.at(tQTM3Block::brdServices, 0, 0x70);
  tLog expected = {
      wr(0x5C, 4, 0x40000000u),     // claimed: masked
      wr(aiControl, 4, 1u << 31),   // AI source 6
      wr(aiControl, 4, 1u << 22),   // AI source 8, acknowledged without callbacks
      wr(counterAck, 4, 1u << 19),  // counter 2 source 3
      wr(general, 4, 1u << 16),     // the watchdog's source
      wr(0x5C, 4, 0x80000001u),     // finished
      wr(0x5C, 4, 2u),              // the deferred routine is done
  };
  EXPECT_EQ(model.window().writes(), expected);

  // Rearmed, the lines are cleared; the next interrupt fires them again.
  watchdog.rearm(status);
  EXPECT_EQ(owner.resets(), 1u);
  EXPECT_EQ(port0.clears(), 1u);
  EXPECT_EQ(watchdog.hasFired(status), 0u);
  uint8_t again[64] = {};
  setWord(again, 10, 1);
  EXPECT_TRUE(model.raiseInterrupt({0}, again));
  EXPECT_EQ(watchdog.hasFired(status), 1u);
  EXPECT_EQ(port0.expiries(), 2u);

  watchdog.disable(status);
  watchdog.detach(status);
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(tEndToEnd, TheEndpointsPushIsStartedAndStoppedWithTheDispatcher) {
  nSim::tLintelBridgeModel model;
  tBoard board(model);
  ASSERT_EQ(board.status.getCode(), 0);
  const uint32_t endpoint = board.at(tQTM3Block::endpoint, 0, 0);
  tLog started;
  for (const tAccess& a : model.window().log()) {
    if (a.offset == endpoint + 0x2204 || a.offset == endpoint + 0x2208 || (!a.write && a.offset == endpoint + 0x2200))
      started.push_back(a);
  }
  EXPECT_EQ(started, (tLog{wr(endpoint + 0x2208, 4, 0), wr(endpoint + 0x2204, 4, 1), rd(endpoint + 0x2200, 4, 0)}));

  tStatus2 status;
  board.proxy->removeHandler(board.top.get(), status);
  model.window().clearLog();
  board.top.reset();
  EXPECT_EQ(model.window().log(), (tLog{wr(endpoint + 0x2204, 4, 2), rd(endpoint + 0x2200, 4, 0)}));
}

}  // namespace
}  // namespace nInterruptTest
