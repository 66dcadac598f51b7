// Shared pieces of the USB transport tests: a simulated board with its data
// endpoints behind the in-process transport, a pool of transfer ids, the
// board's device-tree node (real or simulated), a product record with a
// default endpoint list, and the allocation check every test ends with.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "braiddevice/simBraidBoard.h"
#include "braiddevice/simEndpoints.h"
#include "braidtransport/transport.h"
#include "caps/tProductCapsRecord.h"
#include "harness/faults.h"
#include "hob/deviceTree.h"
#include "testkit/sweep.h"
#include "usb/usbDevice.h"

namespace nTransportTest {

// A USB product with the default endpoints 4 and 9, streaming in through
// pipe 0x81, written through 0x03, its events on 0x82.
struct tUsbProduct {
  tUsbProduct() {
    bus.kind = kBusKindUSB;
    bus.pipes[0] = 0x81;
    bus.pipes[1] = 0x03;
    bus.pipes[2] = 0x82;
    bus.defaultEndpoints = defaults;
    record.bus = &bus;
  }
  tUsbProduct(const tUsbProduct&) = delete;
  tUsbProduct& operator=(const tUsbProduct&) = delete;

  tDefaultEndpoint four{4};
  tDefaultEndpoint nine{9};
  const tDefaultEndpoint* defaults[3] = {&four, &nine, nullptr};
  tBusDescriptor bus{};
  tProductCapsRecord record{};
};

class tUsbLink {
 public:
  explicit tUsbLink(bool simulatedNode = false) : endpoints(board, {1, 2, 3, 0x102}), usbDevice(tree, 7, board) {
    node = simulatedNode ? &tree.addSimulatedBoard(7) : &tree.addUsbBoard(7, 0x7272);
    tStatus2 status;
    transport = nVQBXL100::tBraidTransport::create(board, {}, status);
    pool = nVQBXL100::tBTIDPoolFactory::create(status);
    const uint8_t ids[] = {1, 2, 3, 4, 5, 6};
    if (pool != nullptr) pool->initialize(ids, 6, -88710, status);
    EXPECT_EQ(status.getCode(), 0);
  }
  ~tUsbLink() {
    nVQBXL100::tBTIDPoolFactory::destroy(pool);
    nVQBXL100::tBraidTransport::destroy(transport);
  }
  tUsbLink(const tUsbLink&) = delete;
  tUsbLink& operator=(const tUsbLink&) = delete;

  nVQBXL100::iMessageDispatcher* dispatcher() { return &transport->messageDispatcher(); }
  uint32_t requestsTo(uint16_t classId) const {
    uint32_t n = 0;
    for (const nSim::tSimExchange& e : board.exchanges())
      if (e.request.size() >= 8 && (e.request[4] << 8 | e.request[5]) == classId) ++n;
    return n;
  }

  nPlatformHarness::tDeviceTreeStandIn tree;
  nPlatformHarness::tDeviceTreeStandIn::tNode* node = nullptr;
  nSim::tSimBraidBoard board;
  nSim::tSimEndpoints endpoints;
  // The USB device object of the node, over the same board.
  nPlatformHarness::tUSBDeviceStandIn usbDevice;
  nVQBXL100::tBraidTransport* transport = nullptr;
  nVQBXL100::iBTIDPool* pool = nullptr;
  tUsbProduct product;
};

// "interface/setting" of every interface selection the board was asked
// for, from the control exchange `from` on.
inline std::string selectionsOf(const nSim::tSimBraidBoard& board, size_t from = 0) {
  std::string text;
  const std::vector<nSim::tSimControlExchange> log = board.controlExchanges();
  for (size_t i = from; i < log.size(); ++i) {
    const nVQBXL100::tUsbSetupPacket& s = log[i].setup;
    if (s.requestType != nVQBXL100::kUsbStandardInterfaceRequest || s.request != nVQBXL100::kUsbSetInterface) continue;
    text += (text.empty() ? "" : " ") + std::to_string(s.index) + "/" + std::to_string(s.value);
  }
  return text;
}

// The module's allocations are back where they were when the test ends.
class tTransportFixture : public testing::Test {
 protected:
  void SetUp() override { _before = nPlatformHarness::tAllocationFaults::liveCounts(); }
  void TearDown() override {
    EXPECT_EQ(nTestSupport::liveCountChanges(_before, nPlatformHarness::tAllocationFaults::liveCounts()), "");
    nPlatformHarness::tAllocationFaults::disarm();
  }

 private:
  std::map<uint32_t, int64_t> _before;
};

}  // namespace nTransportTest
