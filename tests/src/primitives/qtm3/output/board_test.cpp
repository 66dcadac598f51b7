// The output path on a simulated bridge board: the board bus brought up
// over the bridge model hands out the AO block's timer record, the AO map
// and the bus-interface map; the out-timer model sits at the AO block's
// place in the bridge window. Output timing is committed, armed, started,
// counted, stopped, disarmed and uncommitted there. And an allocation sweep
// over building and using the path: every failure is reported, nothing is
// left behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "outTimingTestSupport.h"
#include "src/qtm3/bridge/busTestSupport.h"
#include "support/status.h"
#include "testkit/sweep.h"

using namespace nOutTimingTest;
using nBusTest::bringUp;
using nBusTest::oneInstance;
using nBusTest::tBusFixture;
using nTestSupport::sweepAllocationFailures;
using nTestSupport::tSweepRun;

namespace {

class tOutputTimingOnABoard : public tBusFixture {};

TEST_F(tOutputTimingOnABoard, RunsAGenerationThroughEveryStep) {
  nBusTest::tModel board;
  tStatus2 status;
  auto bus = bringUp(0, board.device(), oneInstance(), status);
  ASSERT_EQ(status.getCode(), 0);
  tOutTimerRecord* record = bus->getAOOutTimer(0, status);
  tAO* ao = bus->getAO(status);
  tBusInterface* busInterface = bus->getBusInterface(status);
  ASSERT_EQ(status.getCode(), 0);
  ASSERT_EQ(record->timer, &ao->outTimer);

  tOutTimerModel timer(board.window(), tOutTimerModel::tLayout::ao(board.qtm3(kAOBlock)));
  tBusDescriptor kind{kBusKindPCIe};
  tProductCapsRecord caps{};
  caps.bus = &kind;
  nVQQTM3R100::tPLLPrimitive pll;
  {
    tModulePtr<tQTM3OutTimerInterruptDispatcher> dispatcher(new tQTM3OutTimerInterruptDispatcher(&ao->outTimer, status));
    tModulePtr<tQTM3AOTranslator> translator(new tQTM3AOTranslator(record, status));
    std::unique_ptr<tQTM3AO_FIFOPrimitive> fifo(
        new tQTM3AO_FIFOPrimitive(record, translator.get(), dispatcher.get(), status));
    std::unique_ptr<tQTM3OutputTimingControllerPrimitive> controller(new tQTM3OutputTimingControllerPrimitive(
        &caps, record, translator.get(), fifo.get(), &bus->deviceGuid(), busInterface, &pll, status));
    controller->initialize(dispatcher.get(), status);
    ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
    timer.setDispatch([&](uint32_t word) {
      tStatus2 dispatch;
      dispatcher->dispatch(word, dispatch);
    });
    tRecordingHardwareObserver observer;

    tOutputTimingSettingsData settings;
    fillStandardSettings(settings);
    settings.pllTracking = 1;
    controller->setSettings(settings, status);
    controller->setProgrammingParams({}, status);
    controller->commit(status);
    ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
    EXPECT_EQ(board.window().writtenValue(board.qtm3(kMode1C), 4), 0x1F010060u);
    EXPECT_EQ(board.window().writtenValue(board.qtm3(kCount14), 4), 2u);

    controller->arm(status);
    controller->getEventNotifier()->attachObserver(&observer, status);
    controller->start(status);
    ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
    EXPECT_TRUE(timer.running());
    EXPECT_TRUE(pll.isActive(controller->pllAdapter()));

    timer.setFill(10000);
    timer.tick(181);
    // The first count after the cycle's end is the whole cycle, the next
    // one reads the counters again.
    EXPECT_EQ(controller->getGeneratedSampleCount(status), 180u);
    EXPECT_EQ(controller->getGeneratedSampleCount(status), 181u);
    EXPECT_EQ(observer.log(), (std::vector<std::string>{"segment"}));

    controller->stop(status);
    EXPECT_FALSE(timer.running());
    EXPECT_FALSE(timer.enabled(10));
    EXPECT_FALSE(timer.enabled(13));
    controller->disarm(status);
    controller->getEventNotifier()->detachObserver(status);
    controller->uncommit(status);
    ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
    EXPECT_EQ((board.window().writtenValue(board.qtm3(kMode1C), 4) >> 22) & 0x1F, 28u);
    EXPECT_FALSE(controller->segmentUnit().callbacksBound());
    EXPECT_EQ(record->useCount, 0u);
    EXPECT_EQ(record->startFlag1 | record->startFlag2 | record->startFlag3, 0u);
    controller.reset();
    fifo.reset();
  }
  EXPECT_EQ(pll.observerCount(), 0u);
  bus.reset();
}

// ---------------------------------------------------------------------------
// Allocation failures

void buildAndRun(tRig& rig, const tSweepRun&) {
  nVQQTM3R100::tPLLPrimitive pll;
  tStatus2 status;
  {
    tModulePtr<tQTM3OutTimerInterruptDispatcher> dispatcher(
        new tQTM3OutTimerInterruptDispatcher(&rig.ao->outTimer, status));
    if (!dispatcher) return;
    tModulePtr<tQTM3AOTranslator> translator(new tQTM3AOTranslator(&rig.record, status));
    if (!translator) return;
    std::unique_ptr<tQTM3AO_FIFOPrimitive> fifo(
        new tQTM3AO_FIFOPrimitive(&rig.record, translator.get(), dispatcher.get(), status));
    if (!fifo) return;
    std::unique_ptr<tQTM3OutputTimingControllerPrimitive> controller(new tQTM3OutputTimingControllerPrimitive(
        &rig.caps, &rig.record, translator.get(), fifo.get(), &rig.guid, rig.busInterface.get(), &pll, status));
    if (!controller) return;
    controller->initialize(dispatcher.get(), status);
    tOutputTimingSettingsData settings;
    fillStandardSettings(settings);
    if (!settings.failed()) {
      controller->setSettings(settings, status);
      controller->setProgrammingParams({}, status);
      controller->commit(status);
      controller->arm(status);
      tRecordingHardwareObserver observer;
      if (nVQQTM3R100::iHardwareEventNotifier* notifier = controller->getEventNotifier()) {
        notifier->attachObserver(&observer, status);
        tStatus2 detach;
        notifier->detachObserver(detach);
      }
      controller->uncommit(status);
    }
    const int32_t code = status.getCode();
    if (!nPlatformHarness::tAllocationFaults::fired()) {
      EXPECT_EQ(code, 0) << nTestStatus::whereOf(status);
    } else {
      EXPECT_TRUE(code == 0 || code == -50352 || code == -52000) << code << " " << nTestStatus::whereOf(status);
    }
    controller.reset();
    fifo.reset();
    // Whatever was bound on this dispatcher went with its owners.
    for (uint32_t source : {10u, 12u, 13u}) {
      tStatus2 look;
      tQTM3InterruptNotifier* notifier = dispatcher->notifier(source, look);
      EXPECT_EQ(notifier->callbackA(), nullptr) << source;
    }
  }
  EXPECT_EQ(pll.observerCount(), 0u);
}

TEST(OutputTimingSweep, EveryFailedAllocationIsReportedAndNothingStays) {
  tRig rig;
  const uint64_t runs = sweepAllocationFailures([&](const tSweepRun& run) { buildAndRun(rig, run); });
  // The dispatcher, translator, FIFO, controller, notifier, adapter and the
  // lists of the settings at the least.
  EXPECT_GT(runs, 7u);
  nTestSupport::sweepStickyAllocationFailures([&](const tSweepRun& run) { buildAndRun(rig, run); });
}

}  // namespace
