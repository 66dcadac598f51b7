// An endpoint's cycle against the board served over a local socket, the way
// the simulator program serves it: the same requests and interface
// selections as in process, and a close after the link is gone that ends
// within the transport's bound instead of waiting for a board that left.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "braid/transport/tBraidEndpointManager.h"
#include "braid/transport/tUSB_DMAEndpointInfo.h"
#include "braiddevice/simBoardSocketServer.h"
#include "braidtransport/socketPeer.h"
#include "testkit/tempDir.h"
#include "transportTestSupport.h"
#include "usb/usbDevice.h"

namespace nTransportTest {
namespace {

using nSim::tSimEndpointState;
using nVQTESSP100::tBraidEndpointManager;
using nVQTESSP100::tUSB_DMAEndpointInfo;

// Derives from testing::Test and not from tTransportFixture, so live allocation counts are not
// compared in these tests.
class EndpointOverSocket : public testing::Test {
 protected:
  // The order follows the dependencies: the server must listen before the peer can connect to its
  // address, and the USB device object and the transport are both built over the connected peer.
  void SetUp() override {
    ASSERT_TRUE(directory.made());
    std::string error;
    ASSERT_TRUE(server.start("unix:" + directory.path() + "/board.sock", error)) << error;
    int32_t code = 0;
    peer = nVQBXL100::tSocketBoardPeer::connect(server.address(), 2000, &code);
    ASSERT_NE(peer, nullptr) << code;
    node = &tree.addUsbBoard(7, 0x7272);
    usbDevice = std::make_unique<nPlatformHarness::tUSBDeviceStandIn>(tree, 7, *peer);
    nVQBXL100::tTransportParameters parameters;
    // Kept short because one test waits for this bound to run out on a close that gets no answer.
    parameters.replyBoundMilliseconds = 200;
    tStatus2 status;
    transport = nVQBXL100::tBraidTransport::create(*peer, parameters, status);
    pool = nVQBXL100::tBTIDPoolFactory::create(status);
    const uint8_t ids[] = {1, 2, 3, 4, 5, 6};
    pool->initialize(ids, 6, -88710, status);
    ASSERT_EQ(status.getCode(), 0);
  }
  // The transport and the USB device object refer to the peer, so they go before it; the server
  // stops last, once its client is gone.
  void TearDown() override {
    nVQBXL100::tBTIDPoolFactory::destroy(pool);
    nVQBXL100::tBraidTransport::destroy(transport);
    usbDevice.reset();
    nVQBXL100::tSocketBoardPeer::destroy(peer);
    server.stop();
  }

  // Members are destroyed in reverse order of declaration. The directory holding the socket comes
  // first so that it outlasts the server, and the board precedes the endpoints and the server that
  // refer to it.
  nTestSupport::tTempDir directory{"braid-endpoint"};
  nSim::tSimBraidBoard board;
  nSim::tSimEndpoints endpoints{board, {1, 2}};
  nSim::tSimBoardSocketServer server{board};
  nPlatformHarness::tDeviceTreeStandIn tree;
  nPlatformHarness::tDeviceTreeStandIn::tNode* node = nullptr;
  nVQBXL100::tSocketBoardPeer* peer = nullptr;
  std::unique_ptr<nPlatformHarness::tUSBDeviceStandIn> usbDevice;
  nVQBXL100::tBraidTransport* transport = nullptr;
  nVQBXL100::iBTIDPool* pool = nullptr;
  tUsbProduct product;
};

TEST_F(EndpointOverSocket, TheDescribedEndpointsRunTheirCycle) {
  tStatus2 status;
  tUSB_DMAEndpointInfo info(&transport->messageDispatcher(), pool, &product.record, node, status);
  ASSERT_EQ(status.getCode(), 0);
  // The board has endpoints 1 and 2, so two records come back; checked with an assertion because
  // element 1 is used next.
  ASSERT_EQ(info.records().size(), 2u);
  tBraidEndpointManager endpoint(&transport->messageDispatcher(), pool, &product.record, node, info.records()[1],
                                 status);
  // Mode 4 takes the record's third word as the setting. The record is the one the board
  // described, not one written by hand, and the log at the end shows it names interface 2.
  endpoint.setOpenParameters(4, 32);
  endpoint.streamingStrategy()->setSynchronousMode(true);
  endpoint.open(status);
  endpoint.activate(status);
  EXPECT_EQ(endpoints.endpoint(2).state, tSimEndpointState::kStarted);
  EXPECT_TRUE(endpoint.streamingStrategy()->reportCount(64, status));
  EXPECT_TRUE(endpoint.streamingStrategy()->reportCount(64, status));
  endpoint.deactivate(status);
  endpoint.close(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(endpoints.endpoint(2).state, tSimEndpointState::kClosed);
  EXPECT_EQ(endpoints.endpoint(2).mode, 4);
  // In synchronous mode the first count after the start is a call and the second is one-way. The
  // size is asserted first because the entries are indexed.
  ASSERT_EQ(endpoints.counts().size(), 2u);
  EXPECT_TRUE(endpoints.counts()[0].called);
  EXPECT_FALSE(endpoints.counts()[1].called);
  EXPECT_EQ(selectionsOf(board), "2/2 2/0") << "interface 2 at the non-zero mode's setting, then back to 0";
}

TEST_F(EndpointOverSocket, ACloseTheBoardNeverAnswersEndsAtTheBound) {
  tStatus2 status;
  // Interface 0 selects nothing, so the close depends on the device endpoint's own answer alone.
  tBraidEndpointManager endpoint(&transport->messageDispatcher(), pool, &product.record, node,
                                 nVQTESSP100::tUSBEndpointRecord{1, 0, 0, 0, 0}, status);
  endpoint.open(status);
  ASSERT_EQ(status.getCode(), 0);
  // Scripted after the open so that the open is still answered and the status is 0 before the
  // close.
  board.script(nSim::tSimScript::drop(764).onMethod(11));
  endpoint.close(status);
  EXPECT_EQ(status.getCode(), -50808) << "the link is taken as lost";
  EXPECT_FALSE(endpoint.streamingStrategy()->prepared()) << "the strategy's transfers still end";
  // A close that fails still gives its transfer ids back: six were handed to the pool and six are
  // free.
  EXPECT_EQ(pool->freeCount(), 6u);
}

TEST_F(EndpointOverSocket, ACloseAfterTheConnectionIsCutReportsTheCut) {
  tStatus2 status;
  tBraidEndpointManager endpoint(&transport->messageDispatcher(), pool, &product.record, node,
                                 nVQTESSP100::tUSBEndpointRecord{1, 0, 0, 0, 0}, status);
  endpoint.open(status);
  ASSERT_EQ(status.getCode(), 0);
  // The loop below waits until the transport has noticed the cut. Without it the close could start
  // on a link that still looks alive.
  server.dropConnection();
  while (!transport->linkLost()) std::this_thread::yield();
  endpoint.close(status);
  // A different code from the -50808 of a board that stays silent, so a caller can tell a cut
  // connection from an expired bound.
  EXPECT_EQ(status.getCode(), -50405);
  EXPECT_FALSE(endpoint.streamingStrategy()->prepared());
}

}  // namespace
}  // namespace nTransportTest
