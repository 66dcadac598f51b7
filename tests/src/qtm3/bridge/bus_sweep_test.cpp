// Every partial build of the bus is torn down without a leak: allocation N
// fails, for N = 1, 2, ..., over bring-up and teardown in the module's
// simulated mode, over the bridge model, and with a descriptor that also
// lists generic timers. A bring-up that reports success has built
// everything: the only allocations it may survive are those the register
// maps tolerate (a register array's sync object).
#include <gtest/gtest.h>

#include "busTestSupport.h"
#include "qtm3/bridge/tLintelInterruptController.h"
#include "testkit/sweep.h"

namespace nBusTest {
namespace {

using nTestSupport::sweepAllocationFailures;
using nTestSupport::sweepStickyAllocationFailures;
using nTestSupport::tSweepRun;

using tBusSweep = tBusFixture;

// Every kind present, generic timers too (two, at a free place).
tQTM3InstanceDescriptor everyKind() {
  tQTM3InstanceDescriptor d = kQTM3InstanceDescriptor;
  tQTM3BlockEntry& timers = d.blocks[static_cast<uint32_t>(tQTM3Block::genericTimers)];
  timers.count = 2;
  timers.base = 0x3000;
  timers.windowSize = 0x4A;
  timers.stride = 0x100;
  timers.readBackOffset = 0;
  return d;
}

void expectComplete(tLintelQTM3Bus& bus, const tDescriptors& descriptors) {
  const tQTM3InstanceDescriptor& d = *descriptors.entries[0];
  for (uint32_t k = 0; k < kQTM3BlockKinds; ++k) {
    auto block = static_cast<tQTM3Block>(k);
    EXPECT_EQ(bus.blockCount(block), d.blocks[k].count * descriptors.count) << qtm3BlockName(block);
  }
  ASSERT_NE(bus.interruptController(), nullptr);
  EXPECT_TRUE(bus.interruptController()->unit().isProgrammed());
  EXPECT_EQ(bus.dmaChannelCount(), descriptors.count > 1 && bus.isSimulated() ? 16u : 8u);
  EXPECT_EQ(bus.statusPushManagerCount(), descriptors.count);
  EXPECT_NE(bus.configPortHelper(), nullptr);
  EXPECT_NE(bus.bridgeMutexRecord(), nullptr);
}

void bringUpAndDown(uint32_t simulated, const tDescriptors& descriptors, const tSweepRun&) {
  tModel model;
  nPlatformHarness::tPlatformDeviceStandIn simulatedDevice;
  iPlatformDevice& device = simulated != 0 ? static_cast<iPlatformDevice&>(simulatedDevice) : model.device();
  tStatus2 status;
  auto bus = bringUp(simulated, device, descriptors, status);
  bool fired = tAllocationFaults::fired();
  if (!fired) {
    EXPECT_EQ(status.getCode(), 0);
  }
  if (bus && !failed(status)) expectComplete(*bus, descriptors);
  bus.reset();
  EXPECT_EQ(model.device().barResourcesHeld(), 0);
  EXPECT_EQ(simulatedDevice.barResourcesHeld(), 0);
}

TEST_F(tBusSweep, SimulatedBoard) {
  uint64_t runs = sweepAllocationFailures([](const tSweepRun& run) { bringUpAndDown(1, oneInstance(), run); });
  EXPECT_GT(runs, 100u);
}

TEST_F(tBusSweep, SimulatedBoardWithTwoInstances) {
  sweepAllocationFailures([](const tSweepRun& run) { bringUpAndDown(1, twoInstances(), run); });
}

TEST_F(tBusSweep, ModelBoard) {
  uint64_t runs = sweepAllocationFailures([](const tSweepRun& run) { bringUpAndDown(0, oneInstance(), run); });
  EXPECT_GT(runs, 100u);
}

TEST_F(tBusSweep, ModelBoardWithGenericTimers) {
  const tQTM3InstanceDescriptor d = everyKind();
  sweepAllocationFailures([&](const tSweepRun& run) { bringUpAndDown(0, oneInstance(d), run); });
}

TEST_F(tBusSweep, ModelBoardWhileMemoryStaysGone) {
  sweepStickyAllocationFailures([](const tSweepRun& run) { bringUpAndDown(0, oneInstance(), run); });
}

}  // namespace
}  // namespace nBusTest
