// Allocation sweeps over the whole interrupt path on a bus in the module's
// simulated mode: the proxy with its lists, the dispatchers, the watchdog
// handler with its copies, one interrupt and the teardown. Every failing
// allocation is either reported or absorbed where the platform absorbs it
// (a status's details), and every run gives back all it took.
#include "testkit/sweep.h"

#include <gtest/gtest.h>

#include "interruptTestSupport.h"
#include "qtm3/bridge/tLintelInterruptProxy.h"
#include "qtm3/bridge/tQTM3WatchdogInterruptHandler.h"
#include "src/qtm3/bridge/busTestSupport.h"
#include "testkit/watchdogFakes.h"

namespace nInterruptTest {
namespace {

using nTestSupport::sweepAllocationFailures;
using nTestSupport::sweepStickyAllocationFailures;
using nTestSupport::tSweepRun;

using nTestFakes::tRecordingExpiryPlanner;
using nTestFakes::tRecordingExpiryTarget;
using nTestFakes::tRecordingWatchdogOwner;

class tOffsetHandler final : public iLintelInterruptHandler {
 public:
  // Returns the running count, so the one interrupt of a run yields 1, a nonzero result.
  uint32_t dispatch(const volatile uint8_t*, tStatus2&) override { return ++calls; }
  uint32_t calls = 0;
};

// Called again for each run of the sweep with a different allocation failing, so any step may find
// `status` already failed. Later steps take the same status and must cope with that. Expectations
// about the outcome wait until everything inside the block has been destroyed.
void interruptPathUpAndDown(const tSweepRun&) {
  nPlatformHarness::tPlatformDeviceStandIn device;
  tStatus2 status;
  auto bus = nBusTest::bringUp(1, device, nBusTest::oneInstance(), status);
  if (!bus) setStatus(status, kErrOutOfMemory, "sweep", 1);  // no memory for the bus itself
  tRecordingExpiryTarget port0;
  std::vector<tCall> aiCalls;
  tRecordingCallback onAI("AI", aiCalls);
  tOffsetHandler at24;
  bool served = false;
  if (!failed(status)) {
    tLintelInterruptProxy proxy(bus->interruptController(), bus->bridgeBlock(), &device, 1, status);
    tQTM3InterruptDispatcher top(bus->getEndpoint(status), status);
    tQTM3AIInterruptDispatcher ai(bus->getAI(status), status);
    tQTM3GeneralInterruptDispatcher general(bus->getBrdServices(status), status);
    top.setBlockDispatcher(0, &ai, status);
    top.setBlockDispatcher(10, &general, status);
    tWatchdogTargetList targets;
    tWatchdogLineCounts counts;
    // push_back() reports a failed allocation by its return value alone, so it is carried over
    // into the status here.
    if (!targets.push_back(&port0) || !counts.push_back(8)) setStatus(status, kErrOutOfMemory, "sweep", 1);
    tRecordingWatchdogOwner owner;
    tRecordingExpiryPlanner planner;
    tQTM3WatchdogInterruptHandler watchdog(&general, &owner, targets, counts, &planner, status);
    // The same list serves as port targets and as extra targets of port 0, which is why one
    // interrupt expires port0 twice.
    watchdog.setExtraTargets(0, targets, status);
    if (tQTM3InterruptNotifier* n = failed(status) ? nullptr : ai.inTimer().notifier(6, status)) n->setCallbackA(&onAI);
    watchdog.attach(status);
    proxy.addHandler(&top, 0, status);
    proxy.addHandler(&at24, 24, status);
    proxy.connect(status);
    if (!failed(status)) {
      volatile uint8_t* block = bus->interruptController()->unit().pushBlock() + 24;
      // Bit 6 in byte 0 reaches block 0, the AI dispatcher, as its source 6, where onAI is bound.
      // Byte 20 belongs to block 10, the general dispatcher, which fits two bytes a block; its bit
      // 0 is the watchdog's source.
      block[0] = 1u << 6;
      block[20] = 1;
      nBridgeRegisters::write32(*bus->bridgeBlock(), 0x5C, 0x80000000u);
      served = device.fireInterrupt();
    }
    // The teardown has its own status, because calls given the failed one could do nothing and
    // leave handlers bound. Disconnecting comes first, so no interrupt can arrive while handlers
    // are being removed.
    tStatus2 teardown;
    proxy.disconnect(teardown);
    proxy.removeHandler(&at24, teardown);
    proxy.removeHandler(&top, teardown);
    watchdog.detach(teardown);
    EXPECT_FALSE(device.interruptConnected());
  }
  if (!failed(status)) {
    EXPECT_TRUE(served);
    EXPECT_EQ(aiCalls.size(), 1u);
    EXPECT_EQ(at24.calls, 1u);
    EXPECT_EQ(port0.expiries(), 2u) << "as a port target and as an extra one";
  } else {
    // The interrupt is fired on a good status only, so a failed run must not have reached the
    // callback, and its code must be one of the two below.
    EXPECT_EQ(aiCalls.size(), 0u);
    EXPECT_TRUE(status.getCode() == -50352 || status.getCode() == -52000) << status.getCode();
  }
}

TEST(InterruptSweep, EveryAllocationOfThePathCanFail) {
  uint64_t runs = sweepAllocationFailures(interruptPathUpAndDown, {});
  // Guards against a sweep that stops early and passes without having failed much of the path.
  EXPECT_GT(runs, 10u);
}

TEST(InterruptSweep, MemoryThatStaysGone) { sweepStickyAllocationFailures(interruptPathUpAndDown, {}); }

}  // namespace
}  // namespace nInterruptTest
