// The input hardware-event notifier over the controller and FIFO: what each
// sink does on each kind of bus, events without an observer, PLL events
// through the controller's adapter; and a failing allocation at each step
// of building the path and attaching the notifier.
#include <gtest/gtest.h>

#include <set>

#include "harness/faults.h"
#include "src/primitives/qtm3/input/inTimingTestSupport.h"
#include "testkit/sweep.h"

namespace {

using namespace nInTimingTest;

// Each test gets its own rig, built with the fixture and with its register log cleared in SetUp,
// so a test that looks at register writes sees only those it caused itself.
class Notifier : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(buildStatus.getCode(), 0);
    rig.aiSim.window.clearLog();
  }
  // The returned record points at the fixture's bus member and holds no bus of its own. A second
  // call with another kind therefore also changes what a record from an earlier call leads to.
  tProductCapsRecord product(uint32_t busKind) {
    bus.kind = busKind;
    tProductCapsRecord record{};
    record.bus = &bus;
    return record;
  }
  // Counts the writes to the timer's offset 0x00 whose value is exactly bit 13, 0x2000. A write
  // that sets bit 13 together with other bits is not counted.
  size_t stops() {
    size_t n = 0;
    for (uint64_t v : rig.aiSim.window.writesAt(kT + 0x00)) n += v == (1u << 13);
    return n;
  }
  tVirtualClockScope clock;
  tStatus2 buildStatus;
  // Declared after buildStatus because members are initialised in declaration order and the rig's
  // constructor reports into that status.
  tInTimingRig rig{buildStatus};
  tBusDescriptor bus{};
  tRecordingHardwareObserver observer;
};

TEST_F(Notifier, AttachRegistersTheSinksAndDetachTakesThemBack) {
  tProductCapsRecord pcie = product(1);
  tInputHardwareEventNotifier notifier(rig.controller.get(), &pcie);
  tStatus2 status;
  notifier.attachObserver(&observer, status);
  ASSERT_EQ(status.getCode(), 0);
  // Commit installs what the notifier's sinks asked for: sources 6, 8, 14.
  rig.controller->commit(status);
  ASSERT_EQ(status.getCode(), 0);
  // Source 9 is bound without the notifier too, as the last check of this test shows; 6, 8 and 14
  // are what attaching added.
  EXPECT_EQ(rig.boundSources(), (std::vector<uint32_t>{6, 8, 9, 14}));
  rig.controller->uncommit(status);
  notifier.detachObserver(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(notifier.observer(), nullptr);
  // The second commit binds from scratch, so a sink that detach had left registered would show up
  // again beside source 9.
  rig.controller->commit(status);
  EXPECT_EQ(rig.boundSources(), (std::vector<uint32_t>{9}));
}

struct tBusCase {
  const char* name;
  uint32_t kind;
  bool stops;
};

class FIFOEventOnBus : public Notifier, public testing::WithParamInterface<tBusCase> {};

// The stop depends on the bus kind: 1 and 7 are stopped, 4 and 9 are not. The error mark and the
// report to the observer come in all four cases.
TEST_P(FIFOEventOnBus, StopsUnlessTheDeviceStopsItselfAndAlwaysReports) {
  const tBusCase& k = GetParam();
  tProductCapsRecord record = product(k.kind);
  tInputHardwareEventNotifier notifier(rig.controller.get(), &record);
  tStatus2 status;
  notifier.attachObserver(&observer, status);
  // The sink is called directly, without commit, arm or dispatcher, so the result depends on the
  // notifier's own handling alone.
  notifier.fifoSink().onEvent();
  EXPECT_EQ(stops(), k.stops ? 1u : 0u);
  // The mark does not follow the stop command: on kind 4 no stop is written and the mark is still
  // 1.
  EXPECT_EQ(rig.controller->stoppedByError(), 1u);
  EXPECT_EQ(observer.events(), (std::vector<int32_t>{kErrInputFIFOOverflow}));
  EXPECT_EQ(status.getCode(), 0);
}

// The last argument turns each case's name into the test's suffix. Google Test needs these to be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, FIFOEventOnBus,
                         testing::Values(tBusCase{"PCIe", 1, true}, tBusCase{"USB", 4, false},
                                         tBusCase{"Nine", 9, false}, tBusCase{"Seven", 7, true}),
                         [](const testing::TestParamInfo<tBusCase>& info) { return std::string(info.param.name); });

// Kind 7 is a bus on which the notifier stops the controller, so the two timing events leave two
// stop writes, one for each sink called.
TEST_F(Notifier, TimingSinksReportTheTranslatorsCodes) {
  tProductCapsRecord pcie = product(7);
  tInputHardwareEventNotifier notifier(rig.controller.get(), &pcie);
  tStatus2 status;
  notifier.attachObserver(&observer, status);
  notifier.source14Sink().onEvent();
  notifier.blockSource8Sink().onEvent();
  EXPECT_EQ(observer.events(), (std::vector<int32_t>{-200019, -201319}));
  EXPECT_EQ(stops(), 2u);
  EXPECT_EQ(notifier.fifoSink().onInterrupt(), 2u);
}

TEST_F(Notifier, AFIFOEventWithNoObserverStillStopsAndMarksTheError) {
  tProductCapsRecord pcie = product(1);
  tInputHardwareEventNotifier notifier(rig.controller.get(), &pcie);
  notifier.fifoSink().onEvent();
  EXPECT_EQ(stops(), 1u);
  EXPECT_EQ(rig.controller->stoppedByError(), 1u);
  // A later trigger wait that times out tells what stopped the task.
  tStatus2 status;
  rig.controller->commit(status);
  // The mark is set by hand after the commit, so the wait below does not depend on whether commit
  // keeps the one the event left.
  rig.controller->setStoppedByError(1);
  uint64_t position = 0;
  // The wait ends without a trigger, but the status carries the FIFO overflow and not a plain
  // timeout, because the error mark is set.
  EXPECT_FALSE(rig.controller->waitForTrigger(10, position, status));
  EXPECT_EQ(status.getCode(), kErrInputFIFOOverflow);
}

TEST_F(Notifier, AFIFOInterruptReachesTheObserverThroughDispatch) {
  tProductCapsRecord pcie = product(1);
  tInputHardwareEventNotifier notifier(rig.controller.get(), &pcie);
  tStatus2 status;
  notifier.attachObserver(&observer, status);
  // The observer is attached before this commit, since commit is what binds the sinks to their
  // interrupt sources. Attached later, the sink for source 6 would not be bound when the interrupt
  // fires.
  rig.controller->commit(status);
  rig.controller->arm(status);
  ASSERT_EQ(status.getCode(), 0);
  // The argument is a mask of pending sources: bit 6, value 0x40, is source 6, which leads to the
  // FIFO sink.
  rig.fire(1u << 6);
  EXPECT_EQ(observer.events(), (std::vector<int32_t>{kErrInputFIFOOverflow}));
  rig.controller->disarm(status);
  rig.controller->uncommit(status);
  notifier.detachObserver(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_TRUE(rig.boundSources().empty());
}

TEST_F(Notifier, APLLEventArrivesThroughTheAdapterWithCodeZero) {
  tProductCapsRecord pcie = product(1);
  tInputHardwareEventNotifier notifier(rig.controller.get(), &pcie);
  tStatus2 status;
  // This is the step that creates the PLL adapter and adds it to the PLL; attaching the observer
  // afterwards only gives the events somewhere to go.
  rig.controller->attachEventNotifier(&notifier, status);
  notifier.attachObserver(&observer, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig.controller->getEventNotifier(), &notifier);
  EXPECT_TRUE(rig.pll.isAdded(rig.controller->pllAdapter()));
  tInputTimingSettingsData settings;
  // Following the PLL has to be asked for before the arm, which switches the adapter on; disarm
  // switches it off again but leaves it added.
  settings.followPLL = 1;
  rig.controller->setSettings(settings);
  rig.controller->commit(status);
  rig.controller->arm(status);
  ASSERT_EQ(status.getCode(), 0);
  // The result is the number of observers reached. The PLL's code -12345 is dropped on the way:
  // the observer below sees 0.
  EXPECT_EQ(rig.pll.fire(-12345), 1u);
  EXPECT_EQ(observer.events(), (std::vector<int32_t>{0}));
  rig.controller->disarm(status);
  EXPECT_FALSE(rig.pll.isActive(rig.controller->pllAdapter()));
  // Kept because the controller cannot be asked once it is gone. After the reset the pointer
  // dangles and serves only as a value to look up.
  tPLLObserverAdapter* adapter = rig.controller->pllAdapter();
  rig.controller.reset();
  EXPECT_FALSE(rig.pll.isAdded(adapter)) << "the controller removes its adapter";
}

TEST_F(Notifier, AttachingNoNotifierIsRefused) {
  tStatus2 status;
  rig.controller->attachEventNotifier(nullptr, status);
  EXPECT_EQ(status.getCode(), kErrMissingObject);
  EXPECT_EQ(nTestStatus::lineOf(status), tQTM3InputTimingControllerPrimitive::kMissingNotifierLine);
  // The adapter comes with a notifier, so a refused attach leaves the PLL without an observer.
  EXPECT_EQ(rig.pll.observerCount(), 0u);
}

TEST(InputPathAllocationFailures, EachOneFailsTheStepThatNeededItAndLeaksNothing) {
  std::set<int32_t> codes;
  tBusDescriptor bus{1};
  tProductCapsRecord pcie{};
  pcie.bus = &bus;
  // The block, its maps and dispatcher are the board's; the sweep covers
  // what the subsystem builds over them.
  tStatus2 buildStatus;
  tInTimingRig rig(buildStatus);
  ASSERT_EQ(buildStatus.getCode(), 0);
  // The rig's own controller goes first, so that the controllers made in the sweep are the only
  // ones that can add an observer to the PLL.
  rig.controller.reset();
  nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
    tStatus2 status;
    auto controller = std::make_unique<tQTM3InputTimingControllerPrimitive>(
        rig.brd.get(), &rig.record, rig.translator.get(), rig.dispatcher.get(), &rig.dispatcher->inTimer(),
        rig.fifo.get(), &rig.pll, status);
    if (controller == nullptr) return;  // the module's new gave nothing: nothing to undo
    tInputHardwareEventNotifier notifier(controller.get(), &pcie);
    // Called even when construction has already failed. The one status covers both steps, so the
    // branch below need not know which of them lost its allocation.
    controller->attachEventNotifier(&notifier, status);
    if (nPlatformHarness::tAllocationFaults::fired()) {
      EXPECT_TRUE(failed(status));
      codes.insert(status.getCode());
      EXPECT_EQ(controller->pllAdapter(), nullptr);
      EXPECT_EQ(rig.pll.observerCount(), 0u);
    } else {
      EXPECT_EQ(status.getCode(), 0);
      EXPECT_TRUE(rig.pll.isAdded(controller->pllAdapter()));
      // The input notifier accepts a null observer: the status is still 0 after the commit.
      notifier.attachObserver(nullptr, status);
      controller->commit(status);
      EXPECT_EQ(status.getCode(), 0);
      controller->uncommit(status);
    }
    // Destroyed here and not at the end of the run, so the count below shows that the destructor
    // took the adapter back.
    controller.reset();
    EXPECT_EQ(rig.pll.observerCount(), 0u);
  });
  // The trigger event opens without a status of its own: the controller
  // names its loss kErrOutOfMemory; the done event and the adapter carry the
  // platform's allocation code or -50352.
  EXPECT_EQ(codes, (std::set<int32_t>{kErrSupportAllocationFailed, kErrOutOfMemory}));
}

TEST(InputPathAllocationFailures, ATriggerEventThatCannotBeOpenedFailsConstruction) {
  tStatus2 buildStatus;
  tInTimingRig rig(buildStatus);
  ASSERT_EQ(buildStatus.getCode(), 0);
  rig.controller.reset();
  rig.aiSim.window.clearLog();
  // The controller itself is the first allocation, its trigger event the second.
  nPlatformHarness::tAllocationFaults::failNth(2);
  tStatus2 status;
  auto controller = std::make_unique<tQTM3InputTimingControllerPrimitive>(
      rig.brd.get(), &rig.record, rig.translator.get(), rig.dispatcher.get(), &rig.dispatcher->inTimer(),
      rig.fifo.get(), &rig.pll, status);
  ASSERT_TRUE(nPlatformHarness::tAllocationFaults::fired());
  // Fault injection ends before the checks, which build strings and may allocate themselves.
  nPlatformHarness::tAllocationFaults::disarm();
  // The object's own memory was granted and only a step inside its constructor failed, so there is
  // a controller to call, and its state must make it refuse.
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(status.getCode(), kErrOutOfMemory);
  EXPECT_EQ(nTestStatus::fileOf(status), std::string(tQTM3InputTimingControllerPrimitive::kSource));
  EXPECT_EQ(rig.aiSim.window.accessCount(), 0u) << "nothing was programmed";
  // A controller that was not built refuses everything.
  tStatus2 commit;
  controller->commit(commit);
  EXPECT_EQ(commit.getCode(), kErrMissingObject);
}

}  // namespace
