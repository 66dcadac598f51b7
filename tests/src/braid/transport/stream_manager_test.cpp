// The stream managers: what a USB board's manager opens and makes, in
// order, and tears down, in order; a failure at any step leaves no
// dispatcher and no stream open (one table, then every allocation); the
// simulated board's manager, which has dispatchers and no streams.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "braid/transport/tBraidStreamManager.h"
#include "braid/transport/tUSBBraidStreamManager.h"
#include "braidtransport/dispatcherFactory.h"
#include "braidtransport/simulatedEventDispatcher.h"
#include "transportTestSupport.h"

namespace {

using nTransportTest::tTransportFixture;
using nTransportTest::tUsbProduct;
using nVQTESSP100::tBraidStreamManager;
using nVQTESSP100::tUSBBraidStreamManager;

// The tree node, the USB device object and the context have to share this id; with another id in
// the context the manager ends with -50004.
constexpr uint32_t kNode = 7;

// A USB board's node with its USB device object over a simulated board.
struct tUsbBoard {
  tUsbBoard() : usb(tree, kNode, board) {
    node = &tree.addUsbBoard(kNode, 0x7272);
    board.setSerialNumber("00C0FFEE");
    context.nodeId = kNode;
    context.node = node;
  }
  // Reads back the serial number the manager puts on the node. The fallback value differs from the
  // board's serial, so a property that was not set cannot pass for a published one.
  uint32_t published() {
    int32_t code = 0;
    const uint32_t value = node->getU32Property(kDevicePropertySerialNumber, code);
    return code == 0 ? value : 0xBAD0BAD0;
  }

  // The tree and the board are declared before usb because its initializer takes both; changing
  // the order would hand it objects not yet constructed.
  nPlatformHarness::tDeviceTreeStandIn tree;
  nPlatformHarness::tDeviceTreeStandIn::tNode* node = nullptr;
  nSim::tSimBraidBoard board;
  nPlatformHarness::tUSBDeviceStandIn usb;
  tUsbProduct product;
  tTesselDeviceContext context;
};

// The addresses come from the product's pipes: 0x81, 0x03 and 0x82 in that order. The failure
// table counts into this list, so the order here matters to it.
const std::vector<std::string> kOpened = {"open control 0", "open bulk in 0x81", "open bulk out 0x03",
                                          "open interrupt in 0x82"};
// Not simply the opening order reversed: the two bulk pipes and the control stream go in reverse,
// and the interrupt pipe, opened last, is closed last.
const std::vector<std::string> kClosed = {"close bulk out 0x03", "close bulk in 0x81", "close control 0",
                                          "close interrupt in 0x82"};

class tStreamManagers : public tTransportFixture {};

TEST_F(tStreamManagers, USBManagerOpensInOrderAndTearsDownInOrder) {
  tUsbBoard b;
  // Declared outside the block so that it can still be read after the manager's destructor has
  // run.
  tStatus2 status;
  {
    tUSBBraidStreamManager manager(b.context, &b.product.record, status);
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_EQ(b.usb.streamLog(), kOpened);
    // The board's serial text "00C0FFEE" is read as hexadecimal and published as the number
    // 0x00C0FFEE.
    EXPECT_EQ(b.published(), 0x00C0FFEEu);
    ASSERT_NE(manager.messageDispatcher(), nullptr);
    // Goes from the dispatcher back to its transport, to show that it talks to this board and that
    // the event dispatcher belongs to the same transport.
    nVQBXL100::tBraidTransport* transport = nVQBXL100::tMessageDispatcherFactory::transport(manager.messageDispatcher());
    EXPECT_EQ(&transport->peer(), &b.board);
    EXPECT_EQ(manager.eventDispatcher(), &transport->eventDispatcher());

    // A data mover's pipe goes through the board's USB device object.
    nVQYOQZ100::iUSBStream* pipe = manager.openStream({nVQYOQZ100::kPipeIntoHost, 0x84}, status);
    ASSERT_NE(pipe, nullptr);
    manager.closeStream(pipe, status);
    // A separate status, because the refusal's -50256 would otherwise stay in the one expected to
    // be 0 at the end.
    tStatus2 lock;
    EXPECT_EQ(manager.createLock(lock), nullptr);
    EXPECT_EQ(lock.getCode(), -50256);
    // Drops the four opens and the data pipe's entries, so the log compared after the block holds
    // just the teardown.
    b.usb.clearStreamLog();
  }
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(b.usb.streamLog(), kClosed);
  EXPECT_EQ(b.usb.openStreams(), 0u);
}

// Each row fails one step; what was opened before it is closed again, in
// the teardown's order.
struct tStepCase {
  const char* name;
  std::function<void(tUsbBoard&)> arrange;
  int32_t code;
  size_t opened;  // how many of the four streams opened before the failure
  bool serialPublished;
};

// The number given to failStreamOpen counts opens from 1: failing the third leaves two streams to
// close. The serial number is read after the third stream and before the interrupt pipe, so both
// failures have three opened but differ in whether the serial was published. Address 0x02 lacks
// the direction bit 0x80, and that pipe is refused before an open is tried.
const tStepCase kSteps[] = {
    {"the control stream", [](tUsbBoard& b) { b.usb.failStreamOpen(1, -50401); }, -50401, 0, false},
    {"the first bulk pipe", [](tUsbBoard& b) { b.usb.failStreamOpen(2, -50401); }, -50401, 1, false},
    {"the second bulk pipe", [](tUsbBoard& b) { b.usb.failStreamOpen(3, -50401); }, -50401, 2, false},
    {"the serial number", [](tUsbBoard& b) { b.usb.failDeviceDescriptor(-50401); }, -50401, 3, false},
    {"the interrupt pipe", [](tUsbBoard& b) { b.usb.failStreamOpen(4, -50401); }, -50401, 3, true},
    {"a product whose interrupt pipe is out of the host", [](tUsbBoard& b) { b.product.bus.pipes[2] = 0x02; }, -50005,
     3, true},
    {"a product without a bus descriptor", [](tUsbBoard& b) { b.product.record.bus = nullptr; }, -50150, 0, false},
};

TEST_F(tStreamManagers, AFailureAtEachStepLeavesNothingOpen) {
  for (const tStepCase& c : kSteps) {
    SCOPED_TRACE(c.name);
    tUsbBoard b;
    c.arrange(b);
    tStatus2 status;
    // The manager is still alive during the checks below, so it is the constructor that has to
    // close what it opened.
    tUSBBraidStreamManager manager(b.context, &b.product.record, status);
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_EQ(manager.messageDispatcher(), nullptr);
    EXPECT_EQ(manager.eventDispatcher(), nullptr);
    EXPECT_EQ(b.usb.openStreams(), 0u);
    // Builds the expected log from the opens that succeeded and their closes in kClosed order,
    // matching names once "open " and "close " are cut off. With two opened: control 0, bulk in
    // 0x81, then close bulk in 0x81, close control 0.
    std::vector<std::string> expected(kOpened.begin(), kOpened.begin() + static_cast<long>(c.opened));
    for (const std::string& line : kClosed)
      for (size_t i = 0; i < c.opened; ++i)
        if (line.substr(6) == kOpened[i].substr(5)) expected.push_back(line);
    EXPECT_EQ(b.usb.streamLog(), expected);
    EXPECT_EQ(b.published() == 0x00C0FFEEu, c.serialPublished);
  }
}

TEST_F(tStreamManagers, ANodeWithoutAUSBDeviceObject) {
  tUsbBoard b;
  tTesselDeviceContext other = b.context;
  // Only the id changes; the context still points at the first board's node. The USB device object
  // is therefore looked up by id.
  other.nodeId = kNode + 1;
  tStatus2 status;
  tUSBBraidStreamManager manager(other, &b.product.record, status);
  EXPECT_EQ(status.getCode(), -50004);
  EXPECT_EQ(manager.messageDispatcher(), nullptr);
}

TEST_F(tStreamManagers, EveryAllocationOfTheUSBManagerFailsCleanly) {
  tUsbBoard b;
  const uint64_t runs = nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
    b.usb.clearStreamLog();
    tStatus2 status;
    {
      tUSBBraidStreamManager manager(b.context, &b.product.record, status);
      // Compares both ways: a failed status must come with no dispatcher, and a good status must
      // come with one.
      EXPECT_EQ(failed(status), manager.messageDispatcher() == nullptr);
      EXPECT_EQ(failed(status), manager.eventDispatcher() == nullptr);
      if (failed(status)) {
        // Checked inside the block, before the destructor could close a stream that a failed
        // constructor left open.
        EXPECT_EQ(b.usb.openStreams(), 0u);
      }
    }
    EXPECT_EQ(b.usb.openStreams(), 0u);
  });
  // Every stream and both dispatchers allocate.
  EXPECT_GT(runs, 5u);
}

TEST_F(tStreamManagers, SimulatedManagerHasDispatchersAndNoStreams) {
  nSim::tSimBraidBoard board;
  tTesselDeviceContext context;
  context.nodeId = kNode;
  {
    tStatus2 status;
    // No simulated board is attached to the node yet, so the manager finds nothing to talk to.
    tBraidStreamManager alone(context, status);
    EXPECT_EQ(status.getCode(), -50004);
    EXPECT_EQ(alone.messageDispatcher(), nullptr);
    EXPECT_EQ(alone.eventDispatcher(), nullptr);
  }
  // Attaches the board to the node id; it has to exist before the manager is made and to outlive
  // it.
  nPlatformHarness::tSimulatedBoardStandIn attached(kNode, board);
  tStatus2 status;
  tBraidStreamManager manager(context, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(&nVQBXL100::tMessageDispatcherFactory::transport(manager.messageDispatcher())->peer(), &board);
  nVQBXL100::tSimulatedEventDispatcher* events = nVQBXL100::tEventDispatcherFactory::simulated(manager.eventDispatcher());
  ASSERT_NE(events, nullptr);
  EXPECT_EQ(events->nodeId(), kNode);
  EXPECT_EQ(events->transport(), manager.messageDispatcher());

  // One status per call, so that each refusal is seen with its own code and none is hidden by an
  // earlier one.
  tStatus2 open, close, lock;
  EXPECT_EQ(manager.openStream({nVQYOQZ100::kPipeIntoHost, 0x81}, open), nullptr);
  manager.closeStream(nullptr, close);
  EXPECT_EQ(manager.createLock(lock), nullptr);
  EXPECT_EQ(open.getCode(), -50256);
  EXPECT_EQ(close.getCode(), -50256);
  EXPECT_EQ(lock.getCode(), -50256);
}

TEST_F(tStreamManagers, EveryAllocationOfTheSimulatedManagerFailsCleanly) {
  nSim::tSimBraidBoard board;
  nPlatformHarness::tSimulatedBoardStandIn attached(kNode, board);
  tTesselDeviceContext context;
  context.nodeId = kNode;
  const uint64_t runs = nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
    // Status and manager are new in each run, so the destructor also runs on a manager whose
    // construction failed partway.
    tStatus2 status;
    tBraidStreamManager manager(context, status);
    EXPECT_EQ(failed(status), manager.messageDispatcher() == nullptr);
    EXPECT_EQ(failed(status), manager.eventDispatcher() == nullptr);
  });
  EXPECT_GT(runs, 2u);
}

}  // namespace
