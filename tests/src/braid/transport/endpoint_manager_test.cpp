// One data endpoint through its cycle over the simulated board: the
// interface settings its open mode selects, the device endpoint's states,
// the counts its streaming strategy reports, and what a destructor leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "braid/transport/tBraidEndpointManager.h"
#include "src/braid/client/braidTestSupport.h"
#include "transportTestSupport.h"
#include "usb/usbDevice.h"

namespace nTransportTest {
namespace {

using nSim::tSimEndpointState;
using nVQTESSP100::tBraidEndpointManager;
using nVQTESSP100::tUSBEndpointRecord;

// The board's link with one interface of settings 0, 2 and 3.
class tUsbEndpointBoard : public tUsbLink {
 public:
  // The one interface is number 1 and it has no setting 5, which the test of a refused selection
  // relies on. Setting 0 is the one a close goes back to.
  tUsbEndpointBoard() { board.usb().interfaces = {{1, {0, 2, 3}}}; }
  std::string selections() const { return selectionsOf(board); }
};

class EndpointManager : public tTransportFixture {};

TEST_F(EndpointManager, TheOpenModeChoosesTheAlternateSettingAndCloseGoesBackTo0) {
  struct tCase {
    const char* name;
    uint32_t mode;
    uint32_t interfaceNumber;
    const char* selections;
  };
  // The record below is {2, interface, 2, 3, 0}, so its third word is setting 2 and its fourth is
  // setting 3. Mode 4 on interface 1 therefore logs "1/2" at the open and "1/0" at the close,
  // while mode 0 logs "1/3" first.
  const tCase cases[] = {
      {"mode 0 takes the record's fourth word", 0, 1, "1/3 1/0"},
      {"mode 4 takes the record's third word", 4, 1, "1/2 1/0"},
      {"interface 0 selects nothing", 4, 0, ""},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new link for each row: selections() reads the board's control log from its start, so a
    // shared board would carry one row's selections into the next.
    tUsbEndpointBoard link;
    tStatus2 status;
    tBraidEndpointManager endpoint(link.dispatcher(), link.pool, &link.product.record, link.node,
                                   tUSBEndpointRecord{2, c.interfaceNumber, 2, 3, 0}, status);
    // The parameters have to be set before open, the call that hands them to the device; the
    // checks that follow find the mode and the 32 on the device's side.
    endpoint.setOpenParameters(c.mode, 32);
    endpoint.open(status);
    EXPECT_EQ(link.endpoints.endpoint(2).state, tSimEndpointState::kOpen);
    EXPECT_EQ(link.endpoints.endpoint(2).mode, c.mode);
    EXPECT_EQ(link.endpoints.endpoint(2).size, 32);
    endpoint.activate(status);
    EXPECT_EQ(link.endpoints.endpoint(2).state, tSimEndpointState::kStarted);
    endpoint.deactivate(status);
    // Closed by hand while the manager is still in scope, so the checks below see what close did
    // and not what the destructor would do.
    endpoint.close(status);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_EQ(link.endpoints.endpoint(2).state, tSimEndpointState::kClosed);
    EXPECT_EQ(link.selections(), c.selections);
    EXPECT_FALSE(endpoint.streamingStrategy()->prepared()) << "close ends the strategy's transfers";
  }
}

TEST_F(EndpointManager, ASettingTheInterfaceDoesNotHaveFailsTheOpen) {
  tUsbEndpointBoard link;
  tStatus2 status;
  // Mode 4 takes the third word, here 5, and interface 1 has no such setting.
  tBraidEndpointManager endpoint(link.dispatcher(), link.pool, &link.product.record, link.node,
                                 tUSBEndpointRecord{2, 1, 5, 3, 0}, status);
  endpoint.setOpenParameters(4, 32);
  // The interface is selected before the device endpoint is opened, so a stall there ends the open
  // early; the opens count of 0 shows that order.
  endpoint.open(status);
  EXPECT_EQ(status.getCode(), -50401) << "the board stalls the selection";
  EXPECT_EQ(link.endpoints.endpoint(2).opens, 0u) << "the device endpoint is not opened";
}

TEST_F(EndpointManager, ACloseTheDeviceAnswersWithNoSuchEndpointIsASuccess) {
  tUsbEndpointBoard link;
  tStatus2 status;
  tBraidEndpointManager endpoint(link.dispatcher(), link.pool, &link.product.record, link.node,
                                 tUSBEndpointRecord{3, 0, 0, 0, 0}, status);
  endpoint.open(status);
  // Armed after the open, for the next close. If the device no longer knows the endpoint there is
  // nothing left to close, so the answer becomes a success and the strategy's transfers still end.
  link.endpoints.answerNextCloseUnsupported(3);
  endpoint.close(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_FALSE(endpoint.streamingStrategy()->prepared());
}

TEST_F(EndpointManager, TheDestructorClosesAnEndpointLeftOpen) {
  tUsbEndpointBoard link;
  {
    tStatus2 status;
    // No open parameters are set, so the "1/3" expected below also shows that the default picks
    // the fourth word, as mode 0 does.
    tBraidEndpointManager endpoint(link.dispatcher(), link.pool, &link.product.record, link.node,
                                   tUSBEndpointRecord{1, 1, 2, 3, 0}, status);
    endpoint.open(status);
    endpoint.activate(status);
    ASSERT_EQ(status.getCode(), 0);
  }
  // The manager is gone by now, so these are the destructor's results. The pool was given six ids
  // and has six free, so no transfer kept one.
  EXPECT_EQ(link.endpoints.endpoint(1).state, tSimEndpointState::kClosed);
  EXPECT_EQ(link.selections(), "1/3 1/0");
  EXPECT_EQ(link.pool->freeCount(), 6u);
}

TEST_F(EndpointManager, InSynchronousModeTheFirstCountAfterAStartIsACall) {
  tUsbEndpointBoard link;
  tStatus2 status;
  // The low byte of 0x102 is 2, which is the object id in the text expected at the end.
  tBraidEndpointManager endpoint(link.dispatcher(), link.pool, &link.product.record, link.node,
                                 tUSBEndpointRecord{0x102, 0, 0, 0, 0}, status);
  // Set once: the mode survives the deactivate and activate below.
  endpoint.streamingStrategy()->setSynchronousMode(true);
  endpoint.open(status);
  endpoint.activate(status);
  EXPECT_TRUE(endpoint.streamingStrategy()->reportCount(100, status));
  EXPECT_TRUE(endpoint.streamingStrategy()->reportCount(200, status));
  EXPECT_TRUE(endpoint.streamingStrategy()->reportSecondaryCount(300, status));
  // A stop and a start make the next count a first one again, so 400 goes as a call although the
  // endpoint was not closed in between.
  endpoint.deactivate(status);
  endpoint.activate(status);
  EXPECT_TRUE(endpoint.streamingStrategy()->reportCount(400, status));
  endpoint.close(status);
  EXPECT_EQ(status.getCode(), 0);
  std::string seen;
  // An entry reads object:method:count:kind. Method 8 carries reportCount and method 9
  // reportSecondaryCount, so the 300 shows up as "2:9:300:one-way".
  for (const nSim::tSimStreamingCount& c : link.endpoints.counts())
    seen += (seen.empty() ? "" : " ") + std::to_string(c.objectId) + ":" + std::to_string(c.methodId) + ":" +
            std::to_string(c.count) + (c.called ? ":call" : ":one-way");
  EXPECT_EQ(seen, "2:8:100:call 2:8:200:one-way 2:9:300:one-way 2:8:400:call")
      << "the streaming object is the endpoint id's low byte";
}

TEST_F(EndpointManager, ACountWhileTheLastIsInFlightAnswersFalseAndSendsNothing) {
  nBraidTest::tRecordingTransport transport;
  transport.busy = true;
  tStatus2 status;
  tUsbProduct product;
  tBraidEndpointManager endpoint(&transport, nullptr, &product.record, nullptr, tUSBEndpointRecord{4, 0, 0, 0, 0},
                                 status);
  status.clear();  // no pool: the endpoint's own calls are not under test here
  // Called directly because this endpoint is not opened; endTransfers at the end of the test is
  // the counterpart.
  endpoint.streamingStrategy()->setUp(status);
  ASSERT_EQ(status.getCode(), 0);
  // Captures the transport by reference, so it counts what the log holds when it is called, both
  // before and after busy is cleared.
  auto sends = [&transport] { return std::count(transport.log.begin(), transport.log.end(), "send @0"); };
  EXPECT_FALSE(endpoint.streamingStrategy()->reportCount(7, status));
  EXPECT_FALSE(endpoint.streamingStrategy()->reportSecondaryCount(7, status));
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(sends(), 0) << "nothing sent";
  EXPECT_EQ(std::count(transport.log.begin(), transport.log.end(), "rearm"), 0);
  transport.busy = false;
  // One send, not three: the two refused counts were not queued, so a caller that gets false has
  // to report again.
  EXPECT_TRUE(endpoint.streamingStrategy()->reportCount(7, status));
  EXPECT_EQ(sends(), 1);
  endpoint.streamingStrategy()->endTransfers(status);
}

TEST_F(EndpointManager, EveryFailedAllocationOfACycleLeavesNothingBehindAndTheEndpointUsable) {
  // Built before the sweep, so its own allocations are not among those that fail, and whatever one
  // run leaves on the board meets the next run.
  tUsbEndpointBoard link;
  const uint64_t runs = nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
    tStatus2 status;
    {
      tBraidEndpointManager endpoint(link.dispatcher(), link.pool, &link.product.record, link.node,
                                     tUSBEndpointRecord{1, 1, 2, 3, 0}, status);
      endpoint.open(status);
      endpoint.activate(status);
      // After a failed allocation there may be no strategy to report to.
      if (endpoint.streamingStrategy() != nullptr) endpoint.streamingStrategy()->reportCount(1, status);
      // The block has no close on purpose: the destructor has to do it, also when an earlier step
      // failed.
      endpoint.deactivate(status);
    }
    // A close the allocation failure cut short leaves the device's endpoint
    // open; the next user's close still reaches it. Past the failed
    // allocation every later one succeeds.
    if (nPlatformHarness::tAllocationFaults::fired()) {
      // A fresh status, since the first one may still hold the allocation failure.
      tStatus2 again;
      tBraidEndpointManager next(link.dispatcher(), link.pool, &link.product.record, link.node,
                                 tUSBEndpointRecord{1, 1, 2, 3, 0}, again);
      if (link.endpoints.endpoint(1).state != tSimEndpointState::kClosed) next.close(again);
      next.open(again);
      next.close(again);
      EXPECT_EQ(again.getCode(), 0);
    } else {
      EXPECT_EQ(status.getCode(), 0);
    }
    EXPECT_EQ(link.endpoints.endpoint(1).state, tSimEndpointState::kClosed);
  });
  EXPECT_GT(runs, 5u);
  // One pool serves the whole sweep, so an id lost in any run would show here.
  EXPECT_EQ(link.pool->freeCount(), 6u);
}

}  // namespace
}  // namespace nTransportTest
