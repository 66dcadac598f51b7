// A counter's bulk endpoint: reserved from the board's interchangeable pool
// of endpoint managers, first free member first, and the transfer steps the
// counter runtime makes on it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "braid/transport/tBraidCtrBulkTransferManager.h"
#include "framework/tResourcePool.h"
#include "supervisors/tInterchangeableResourcePool.h"
#include "transportTestSupport.h"
#include "usb/usbDevice.h"

namespace nTransportTest {
namespace {

using nSim::tSimEndpointState;
using nVQTESSL100::tInterchangeableResourcePool;
using nVQTESSP100::iBraidEndpointManager;
using nVQTESSP100::tBraidCtrBulkTransferManager;
using nVQTESSP100::tBraidEndpointLeafPool;
using nVQTESSP100::tBraidEndpointManager;
using nVQTESSP100::tUSBEndpointRecord;

// Both the pool registration in the fixture and the counters use this GUID, so a counter built
// with another one does not reach this board's endpoints.
const tGUID kBoard{{0x00C0FFEE, 5, 2, 0}};

class tNoServices final : public iRuntimeFacade {
 public:
  // Answers null for whatever is asked, yet the reservations below succeed with it, so they depend
  // on the framework pool and not on a service from the facade.
  tObject* getService(tClassToken, tStatus2&) override { return nullptr; }
};

// An endpoint that is not the board's own.
class tForeignEndpoint final : public iBraidEndpointManager {
 public:
  // The four steps succeed without touching the status, so when this endpoint is refused the error
  // cannot have come from one of them.
  void open(tStatus2&) override {}
  void activate(tStatus2&) override {}
  void deactivate(tStatus2&) override {}
  void close(tStatus2&) override {}
};

// Two endpoints of the board (ids 1 and 2, interface 1) in the pool the
// driver adds under the board's GUID.
struct tBoardWithEndpoints {
  // The body runs after the members are built, which is why the status of the two endpoint
  // constructions can be checked here together with that of the pool set-up.
  tBoardWithEndpoints() {
    // Interface 1 gets the settings 0, 2 and 3. The endpoint records below name 2 and 3, and 0 is
    // the one selected again when a transfer ends.
    link.board.usb().interfaces = {{1, {0, 2, 3}}};
    nPlatformHarness::setFrameworkResourcePool(&framework);
    tStatus2 status;
    // Members are added in array order, so endpoint 1 is the first candidate and endpoint 2 the
    // next; the ids expected in the tests rest on this.
    for (tBraidEndpointLeafPool& leaf : leaves) endpointPool.addMemberPool(&leaf, status);
    framework.addResource(tGeneralIdentifier(kBoard, "BraidEndpointManager", 0), &endpointPool, status);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_EQ(made.getCode(), 0);
  }
  // The harness holds a plain pointer to the framework pool. It is cleared here because the
  // destructor body runs before the members, the pool among them, are destroyed.
  ~tBoardWithEndpoints() { nPlatformHarness::setFrameworkResourcePool(nullptr); }

  // Declaration order matters from here on: the endpoints use the link, the leaves point at the
  // endpoints, and the pools are handed pointers to the members above them. Destruction runs in
  // reverse, so no holder outlives what it points to.
  tUsbLink link;
  // Has to be declared before the endpoints, since both of their constructors write to it.
  tStatus2 made;
  tBraidEndpointManager endpoints[2] = {
      {link.dispatcher(), link.pool, &link.product.record, link.node, tUSBEndpointRecord{1, 1, 2, 3, 0}, made},
      {link.dispatcher(), link.pool, &link.product.record, link.node, tUSBEndpointRecord{2, 1, 2, 3, 0}, made}};
  tBraidEndpointLeafPool leaves[2] = {tBraidEndpointLeafPool(&endpoints[0]), tBraidEndpointLeafPool(&endpoints[1])};
  tInterchangeableResourcePool endpointPool;
  tResourcePool framework;
};

// The board lives from set-up to tear-down, so the allocation check sees
// all of it given back.
class CtrBulkTransfer : public tTransportFixture {
 protected:
  void SetUp() override {
    tTransportFixture::SetUp();
    // Built after the base set-up and destroyed before the base tear-down, so everything the board
    // allocates falls between the two.
    _world = std::make_unique<tBoardWithEndpoints>();
  }
  void TearDown() override {
    _world.reset();
    tTransportFixture::TearDown();
  }

 private:
  std::unique_ptr<tBoardWithEndpoints> _world;

 protected:
  tUsbLink& link() { return _world->link; }
  tResourcePool& framework() { return _world->framework; }
  tNoServices facade;
};

TEST_F(CtrBulkTransfer, TwoEndpointsServeTwoCountersAndTheFreedOneTheThird) {
  tStatus2 status;
  tBraidCtrBulkTransferManager counters[3] = {{kBoard, status}, {kBoard, status}, {kBoard, status}};
  counters[0].reserveEndpoint(&facade, status);
  counters[1].reserveEndpoint(&facade, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(counters[0].getEndpointId(), 1u);
  EXPECT_EQ(counters[1].getEndpointId(), 2u);
  // A status of its own keeps the expected -50103 out of the shared one, which must still be 0 for
  // the calls that follow.
  tStatus2 third;
  counters[2].reserveEndpoint(&facade, third);
  EXPECT_EQ(third.getCode(), -50103);
  EXPECT_EQ(counters[2].getEndpointId(), 0u) << "nothing held";

  counters[0].releaseEndpoint(status);
  counters[2].reserveEndpoint(&facade, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(counters[2].getEndpointId(), 1u) << "the freed endpoint";

  // At this point counter 2 holds endpoint 1, so releasing counter 1 leaves endpoint 2 as the one
  // free member, and counter 0, which began with endpoint 1, now gets 2.
  counters[1].releaseEndpoint(status);
  counters[0].reserveEndpoint(&facade, status);
  EXPECT_EQ(counters[0].getEndpointId(), 2u) << "any free member, not the one it held before";
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(CtrBulkTransfer, ATransferOpensAtTheModesSettingAndStreamsSynchronously) {
  struct tCase {
    const char* name;
    uint32_t mode;
    const char* selections;
  };
  // Selections read as interface/setting. The records carry 2 for non-zero modes and 3 for mode 0,
  // so mode 4 gives "1/2" and mode 0 gives "1/3"; the closing "1/0" puts the interface back to
  // setting 0.
  const tCase cases[] = {{"mode 0", 0, "1/3 1/0"}, {"mode 4", 4, "1/2 1/0"}};
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tStatus2 status;
    tBraidCtrBulkTransferManager counter(kBoard, status);
    counter.reserveEndpoint(&facade, status);
    // Marks where the exchanges stand, so that the second case does not count the selections of
    // the first.
    const size_t before = link().board.controlExchanges().size();
    counter.startTransfer(c.mode, status);
    // Synchronous mode belongs to the transfer, not to the endpoint: startTransfer turns it on
    // and, as checked further down, stopTransfer turns it off while the endpoint is still
    // reserved.
    EXPECT_TRUE(counter.endpoint()->streamingStrategy()->synchronousMode());
    EXPECT_EQ(link().endpoints.endpoint(1).mode, c.mode);
    EXPECT_EQ(link().endpoints.endpoint(1).size, 32);
    counter.startStreaming(status);
    EXPECT_EQ(link().endpoints.endpoint(1).state, tSimEndpointState::kStarted);
    EXPECT_TRUE(counter.getStreamingStrategy()->reportCount(10, status));
    counter.stopStreaming(status);
    counter.stopTransfer(status);
    EXPECT_FALSE(counter.endpoint()->streamingStrategy()->synchronousMode());
    counter.releaseEndpoint(status);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_EQ(link().endpoints.endpoint(1).state, tSimEndpointState::kClosed);
    EXPECT_EQ(selectionsOf(link().board, before), c.selections);
  }
  // An assertion rather than an expectation, because the next line indexes the first element.
  ASSERT_FALSE(link().endpoints.counts().empty());
  EXPECT_TRUE(link().endpoints.counts()[0].called) << "the first count after a start waits for the device";
}

TEST_F(CtrBulkTransfer, WithoutAnEndpointTheStepsRefuseAndTheGettersAnswerNothing) {
  tStatus2 status;
  tBraidCtrBulkTransferManager counter(kBoard, status);
  EXPECT_EQ(counter.getEndpointId(), 0u);
  EXPECT_EQ(counter.getEndpointNumber(), 0u);
  EXPECT_EQ(counter.getStreamingStrategy(), nullptr);
  EXPECT_EQ(counter.getEndpointContext(), 0u);
  using tStep = void (*)(tBraidCtrBulkTransferManager&, tStatus2&);
  // Lambdas without captures convert to plain function pointers, which lets one loop put the four
  // steps through the same check.
  const tStep steps[] = {
      [](tBraidCtrBulkTransferManager& m, tStatus2& s) { m.startTransfer(0, s); },
      [](tBraidCtrBulkTransferManager& m, tStatus2& s) { m.startStreaming(s); },
      [](tBraidCtrBulkTransferManager& m, tStatus2& s) { m.stopStreaming(s); },
      [](tBraidCtrBulkTransferManager& m, tStatus2& s) { m.stopTransfer(s); },
  };
  for (tStep step : steps) {
    // A new status for each step, so that every refusal is the step's own and not an error left by
    // the one before.
    tStatus2 refused;
    step(counter, refused);
    EXPECT_EQ(refused.getCode(), -50004);
  }
  tStatus2 released;
  // Unlike the steps above, a release without an endpoint succeeds, so clean-up code may call it
  // without asking first.
  counter.releaseEndpoint(released);
  EXPECT_EQ(released.getCode(), 0) << "nothing to give back";
  EXPECT_TRUE(link().board.exchanges().empty());
}

TEST_F(CtrBulkTransfer, ADestroyedManagerGivesItsEndpointBack) {
  tStatus2 status;
  {
    tBraidCtrBulkTransferManager counter(kBoard, status);
    counter.reserveEndpoint(&facade, status);
    ASSERT_EQ(counter.getEndpointId(), 1u);
  }
  // Two counters are needed to prove the point: if endpoint 1 were still held, a single counter
  // would simply get endpoint 2 and succeed.
  tBraidCtrBulkTransferManager first(kBoard, status), second(kBoard, status);
  first.reserveEndpoint(&facade, status);
  second.reserveEndpoint(&facade, status);
  EXPECT_EQ(status.getCode(), 0) << "both endpoints are free again";
}

TEST_F(CtrBulkTransfer, AMemberThatIsNotTheBoardsEndpointManagerIsRefused) {
  // Declared in the order leaf, pool and counters depend on each other, so they are destroyed the
  // other way round.
  tForeignEndpoint foreign;
  tBraidEndpointLeafPool foreignLeaf(&foreign);
  tInterchangeableResourcePool foreignPool;
  tStatus2 status;
  foreignPool.addMemberPool(&foreignLeaf, status);
  const tGUID other{{0x00C0FFEE, 6, 2, 0}};
  framework().addResource(tGeneralIdentifier(other, "BraidEndpointManager", 0), &foreignPool, status);
  tBraidCtrBulkTransferManager counter(other, status);
  counter.reserveEndpoint(&facade, status);
  EXPECT_EQ(status.getCode(), -89000);
  EXPECT_EQ(counter.getEndpointId(), 0u);
  // The foreign pool has one member. Had the first refusal kept it, this reservation would find
  // the pool exhausted and report -50103, as in the first test, instead of -89000.
  tStatus2 again;
  tBraidCtrBulkTransferManager next(other, again);
  next.reserveEndpoint(&facade, again);
  EXPECT_EQ(again.getCode(), -89000) << "the refused member was given back";
  tStatus2 removed;
  // The framework pool outlives this test's locals, so the entry must go before foreignPool is
  // destroyed, or a dangling pointer would stay behind.
  framework().removeResource(tGeneralIdentifier(other, "BraidEndpointManager", 0), removed);
  EXPECT_EQ(removed.getCode(), 0);
}

}  // namespace
}  // namespace nTransportTest
