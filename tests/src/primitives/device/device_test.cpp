// The board device base (finding the node and product record, refusing a
// bus kind the family does not run on, building nothing on a failed
// status) and the two board-services adaptors.
#include <gtest/gtest.h>

#include <optional>

#include "boardBusTestSupport.h"
#include "primitives/device/tAnalogTriggerSourceAdaptor.h"
#include "primitives/device/tCalRegisterWriteAdaptor.h"
#include "primitives/device/tTesselDevice.h"
#include "regmaps/qtm3/tBrdServices.h"

namespace nBoardBusTest {
namespace {

using nPlatformHarness::tDeviceTreeStandIn;

// A bridge-board family whose bring-up only counts itself.
class tCountingDevice final : public tTesselDevice {
 public:
  using tTesselDevice::tTesselDevice;
  // Bridge kinds alone are accepted, so a board with a valid record but another bus kind passes
  // construction and is turned away at initialize.
  bool isSupportedBusKind(uint32_t kind) const override { return isBridgeBusKind(kind); }
  uint32_t bringUps = 0;

 protected:
  // Leaves the status alone, so a code seen after initialize comes from the base class and not
  // from the bring-up.
  void initializeHardware(tStatus2&) override { ++bringUps; }
};

enum class tNode { none, quartzPCIe, berylPXIe, usbOnyx, unknownBridge };

// One status runs through construction and initialize, so `initialized` repeats `constructed`
// wherever construction failed; the USB row alone gets its error from the second step.
struct tDeviceCase {
  const char* name;
  bool tree;
  tNode node;
  bool context;
  bool failedBefore;
  int32_t constructed;  // the code after construction
  int32_t initialized;  // after initialize
  uint32_t bringUps;
  uint32_t productId;  // 0: no record
};

TEST(tTesselDeviceBase, ConstructionAndInitializeByWhatTheBoardIs) {
  // A bridge record's id holds the added number in its upper half: a node added as 0x7141 is
  // expected back as 0x7141C4C4. The USB record has the bare 0x6002.
  const tDeviceCase cases[] = {
      {"a PCIe Quartz board", true, tNode::quartzPCIe, true, false, 0, 0, 1, 0x7141C4C4},
      {"a PXIe Beryl board", true, tNode::berylPXIe, true, false, 0, 0, 1, 0x8151C4C4},
      {"a USB board on a bridge family: bus kind 4", true, tNode::usbOnyx, true, false, 0, -50150, 0, 0x6002},
      {"no device tree", false, tNode::quartzPCIe, true, false, -50352, -50352, 0, 0},
      {"a product the list does not hold", true, tNode::unknownBridge, true, false, -223747, -223747, 0, 0},
      {"no node of that id", true, tNode::none, true, false, -50004, -50004, 0, 0},
      {"no driver context", true, tNode::quartzPCIe, false, false, -50004, -50004, 0, 0},
      {"a status that already held an error", true, tNode::quartzPCIe, true, true, -50150, -50150, 0, 0},
  };
  for (const tDeviceCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<tDeviceTreeStandIn> tree;
    if (c.tree) tree.emplace();
    if (tree) {
      // The device below asks for node 3. For `none` a known product sits at node 4, so the lookup
      // fails on the id and not on the product.
      switch (c.node) {
        case tNode::quartzPCIe: tree->addBridgeBoard(3, 0x7141); break;
        case tNode::berylPXIe: tree->addBridgeBoard(3, 0x8151); break;
        case tNode::usbOnyx: tree->addUsbBoard(3, 0x6002); break;
        case tNode::unknownBridge: tree->addBridgeBoard(3, 0x7FFF); break;
        case tNode::none: tree->addBridgeBoard(4, 0x7141); break;
      }
    }
    tTesselDeviceContext context;
    context.nodeId = 3;
    // Set to 1 so that the check of simulatedFlag can tell a flag taken from the context from the
    // 0 that a device without one reports.
    context.simulated = 1;
    tStatus2 status;
    if (c.failedBefore) fail(status);
    tCountingDevice device(3, kGuid, c.context ? &context : nullptr, status);
    EXPECT_EQ(status.getCode(), c.constructed);
    EXPECT_EQ(device.deviceGuid(), kGuid) << "the GUID is the device's in any case";
    EXPECT_EQ(device.productRecord() != nullptr, c.productId != 0);
    if (device.productRecord() != nullptr) {
      EXPECT_EQ(device.productRecord()->productId, c.productId);
    }
    // Holds for failed constructions too: without a device tree the status is -50352, yet the flag
    // still reads 1.
    EXPECT_EQ(device.simulatedFlag(), c.context ? 1u : 0u);

    device.initialize(status);
    EXPECT_EQ(status.getCode(), c.initialized);
    EXPECT_EQ(device.bringUps, c.bringUps) << "an unsupported kind or a failed status builds nothing";
    // Null even after a successful bring-up, because the counting family's initializeHardware
    // builds neither object.
    EXPECT_EQ(device.analogTrigger(), nullptr);
    EXPECT_EQ(device.aoPrimitive(), nullptr);
  }
}

// A caller that clears the status of a failed construction and initializes
// anyway finds no record to read the bus kind from.
TEST(tTesselDeviceBase, InitializeWithoutAProductRecordIsRefused) {
  tDeviceTreeStandIn tree;
  tree.addBridgeBoard(3, 0x7FFF);
  tTesselDeviceContext context;
  tStatus2 status;
  tCountingDevice device(3, kGuid, &context, status);
  ASSERT_EQ(status.getCode(), -223747);
  // With the error still held, initialize would keep -223747, as the table above shows, and the
  // missing record would not be what stops it.
  status.clear();
  device.initialize(status);
  EXPECT_EQ(status.getCode(), -50004);
  EXPECT_EQ(device.bringUps, 0u);
}

// ---------------------------------------------------------------------------
// The adaptors, over a board-services block in a simulated window.

struct tBrdServicesBlock {
  // The members below are initialized before this body runs, so the bus and the status are ready
  // for buildMap. The map is declared last and so is destroyed first, while the bus still exists.
  tBrdServicesBlock() { map = buildMap<tBrdServices>(sim.bus, &setup); }
  tSimulatedBus sim{0x80, 0x60};
  tStatus2 setup;
  std::unique_ptr<tBrdServices> map;
};

TEST(tAnalogTriggerSourceAdaptorTest, EachSourceWritesItsElementOnlyWhenItChangesAndReadsBackEveryTime) {
  struct tCase {
    uint8_t index;
    uint32_t offset;
  };
  for (const tCase& c : {tCase{0, 0x24}, tCase{1, 0x26}}) {
    SCOPED_TRACE(c.offset);
    tBrdServicesBlock block;
    ASSERT_EQ(block.setup.getCode(), 0);
    // take() hands over the log and empties it; this call drops whatever building the map logged,
    // so later comparisons see the adaptor's accesses alone.
    block.sim.take();
    tAnalogTriggerSourceAdaptor adaptor(block.map.get(), c.index);
    tStatus2 status;
    adaptor.setSource(0x1234, status);
    adaptor.setSource(0x1234, status);
    EXPECT_EQ(status.getCode(), 0);
    // Two calls with one value give one 2-byte write but two 4-byte reads at 0x60. The reads
    // return 0, not 0x1234, and the status stays 0, so the read-back is not compared with the
    // source.
    EXPECT_EQ(block.sim.take(), (tLog{wr(c.offset, 2, 0x1234), rd(0x60, 4, 0), rd(0x60, 4, 0)}));
    adaptor.setSource(0, status);
    EXPECT_EQ(block.sim.take(), (tLog{wr(c.offset, 2, 0), rd(0x60, 4, 0)}));
  }
}

TEST(tAnalogTriggerSourceAdaptorTest, RefusalsTouchNothing) {
  tBrdServicesBlock block;
  block.sim.take();
  struct tCase {
    const char* name;
    tBrdServices* map;
    uint8_t index;
    bool failedBefore;
    int32_t code;
  };
  const tCase cases[] = {
      {"no map", nullptr, 0, false, -50004},
      {"an element that is no trigger source", block.map.get(), 2, false, -50003},
      {"a failed status", block.map.get(), 0, true, -50150},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The constructor takes no status, so a null map or an index of 2 is reported by setSource.
    tAnalogTriggerSourceAdaptor adaptor(c.map, c.index);
    tStatus2 status;
    if (c.failedBefore) fail(status);
    adaptor.setSource(7, status);
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_TRUE(block.sim.take().empty());
  }
}

TEST(tCalRegisterWriteAdaptorTest, AnUnchangedValueOnACleanRegisterTouchesNothing) {
  tBrdServicesBlock block;
  block.sim.take();
  tCalRegisterWriteAdaptor adaptor(block.map.get());
  tStatus2 status;
  adaptor.write(0, status);
  EXPECT_EQ(block.sim.take(), (tLog{wr(0x20, 4, 0)})) << "a fresh map's register is dirty: written once";
  adaptor.write(0, status);
  EXPECT_TRUE(block.sim.take().empty());
  adaptor.write(0xCAFE, status);
  adaptor.write(0xCAFE, status);
  EXPECT_EQ(block.sim.take(), (tLog{wr(0x20, 4, 0xCAFE)})) << "no read-back either";
  EXPECT_EQ(status.getCode(), 0);

  tStatus2 failedBefore;
  fail(failedBefore);
  // 1 differs from the 0xCAFE last written, so the empty log at the end comes from the failed
  // status and not from an unchanged value.
  adaptor.write(1, failedBefore);
  tCalRegisterWriteAdaptor unbound(nullptr);
  tStatus2 missing;
  unbound.write(1, missing);
  EXPECT_EQ(missing.getCode(), -50004);
  EXPECT_TRUE(block.sim.take().empty());
}

}  // namespace
}  // namespace nBoardBusTest
