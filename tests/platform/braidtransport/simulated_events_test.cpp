// The simulated board's own event dispatcher: events reach the observers
// subscribed to them in the order they subscribed, a removed one is not
// called again (also when it removes itself while being called), and the
// dispatcher gives back every subscription it still holds when it goes.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "braidtransport/simulatedEventDispatcher.h"
#include "braiddevice/simBraidBoard.h"
#include "harness/faults.h"
#include "testkit/recordingEventObserver.h"
#include "testkit/sweep.h"

namespace {

using nVQBXL100::iEventDispatcher;
using nVQBXL100::tEventDispatcherFactory;
using nVQBXL100::tEventDispatcherParameterSimulated;
using nVQBXL100::tEventSubscription;

// Removes its own subscription the first time it is called.
class tLeavingObserver final : public nVQBXL100::iEventObserver {
 public:
  uint32_t onDeviceEvent(uint16_t, uint16_t, uint16_t, int32_t, const uint8_t*, const uint8_t*,
                         tStatus2&) override {
    ++calls;
    // Runs while the dispatcher is still delivering an event, so the dispatcher must cope with its
    // subscriptions changing midway. The pointer is cleared afterwards, which keeps a further call
    // from removing the same subscription twice.
    if (subscription != nullptr) dispatcher->remove(*subscription, status);
    subscription = nullptr;
    return 1;
  }
  // Neither pointer is owned. The test sets dispatcher before subscription, because a non-null
  // subscription makes the next event call through dispatcher.
  iEventDispatcher* dispatcher = nullptr;
  const tEventSubscription* subscription = nullptr;
  tStatus2 status;
  uint32_t calls = 0;
};

// Keeps a board, a transport over it and an event dispatcher over that transport alive for one
// test. Construction goes in that order and the destructor undoes it backwards, dispatcher first,
// while the transport it was made from still exists.
struct tDispatcher {
  tDispatcher() {
    tEventDispatcherParameterSimulated parameters;
    parameters.nodeId = 9;
    dispatcher = tEventDispatcherFactory::createEventDispatcher(&transport->messageDispatcher(), parameters, status);
  }
  ~tDispatcher() {
    tStatus2 dropped;
    tEventDispatcherFactory::destroyEventDispatcher(dispatcher, dropped);
    nVQBXL100::tBraidTransport::destroy(transport);
  }
  // Called from a member initializer, before the constructor body, so it may rely only on members
  // declared above transport; board is one of them.
  nVQBXL100::tBraidTransport* makeTransport() {
    tStatus2 s;
    return nVQBXL100::tBraidTransport::create(board, {}, s);
  }
  nSim::tSimBraidBoard board;
  tStatus2 status;
  nVQBXL100::tBraidTransport* transport = makeTransport();
  iEventDispatcher* dispatcher = nullptr;
};

TEST(SimulatedEvents, EventsReachTheirSubscribersInOrderUntilRemoved) {
  tDispatcher d;
  ASSERT_NE(d.dispatcher, nullptr);
  auto* own = tEventDispatcherFactory::simulated(d.dispatcher);
  EXPECT_EQ(own->nodeId(), 9u);
  nTestFakes::tRecordingEventObserver first, second;
  tLeavingObserver leaving;
  leaving.dispatcher = d.dispatcher;
  tStatus2 status;
  tEventSubscription a(&first, 4096, 1329, 0, 1, status, 0);
  tEventSubscription b(&leaving, 4096, 1329, 0, 1, status, 0);
  tEventSubscription c(&second, 4096, 1329, 0, 1, status, 0);
  tEventSubscription other(&second, 4096, 1282, 0, 1, status, 0);
  // Set only now because b has to exist first; from here on the first matching event makes the
  // observer leave.
  leaving.subscription = &b;
  for (const tEventSubscription* s : {&a, &b, &c, &other}) d.dispatcher->add(*s, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(own->subscriptionCount(), 4u);

  const uint8_t payload[] = {1, 2, 3};
  // Of the four subscriptions a, b and c match 1329 on object 0, while other waits for 1282, hence
  // 3. During this call b removes itself, leaving 2 for the next post.
  EXPECT_EQ(own->post(1329, 0, 1, -7, payload, sizeof payload), 3u);
  EXPECT_EQ(own->post(1329, 0, 1, 5, nullptr, 0), 2u);  // the leaving one is gone
  EXPECT_EQ(own->post(1329, 1, 1, 5, nullptr, 0), 0u);  // no one on object 1
  EXPECT_EQ(leaving.calls, 1u);
  ASSERT_EQ(first.count(), 2u);
  EXPECT_EQ(first.events()[0].value, -7);
  EXPECT_EQ(first.events()[0].payload, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(second.count(), 2u);

  // With a removed only c still matches, so the post reaches one observer. The count has gone from
  // 4 to 2: b left by itself, a here.
  d.dispatcher->remove(a, status);
  EXPECT_EQ(own->post(1329, 0, 1, 5, nullptr, 0), 1u);
  EXPECT_EQ(own->subscriptionCount(), 2u);  // destroyed with the two it still holds
}

TEST(SimulatedEvents, RefusesWhatItCannotServe) {
  tStatus2 status;
  EXPECT_EQ(tEventDispatcherFactory::createEventDispatcher(nullptr, {}, status), nullptr);
  EXPECT_EQ(status.getCode(), nVQBXL100::kCodeMissingObject);
  tDispatcher d;
  tStatus2 add;
  // A subscription without an observer can be built; the missing-object code is expected once it
  // has been offered to the dispatcher.
  tEventSubscription empty(nullptr, 4096, 1, 0, 1, add, 0);
  d.dispatcher->add(empty, add);
  EXPECT_EQ(add.getCode(), nVQBXL100::kCodeMissingObject);
}

TEST(SimulatedEvents, SurvivesEveryFailedAllocation) {
  // Transport and observer are built outside the lambda, so each run repeats only the creation of
  // a dispatcher, the subscription and their removal.
  tDispatcher d;
  nTestFakes::tRecordingEventObserver observer;
  nTestSupport::sweepAllocationFailures(
      [&](const nTestSupport::tSweepRun&) {
        tStatus2 status;
        iEventDispatcher* dispatcher =
            tEventDispatcherFactory::createEventDispatcher(&d.transport->messageDispatcher(), {}, status);
        tEventSubscription s(&observer, 4096, 1329, 0, 1, status, 0);
        // Creation may have failed in this run, so add is skipped on null, yet the destroy call
        // below is made either way. It comes before s goes out of scope.
        if (dispatcher != nullptr) dispatcher->add(s, status);
        tStatus2 dropped;
        tEventDispatcherFactory::destroyEventDispatcher(dispatcher, dropped);
      },
      nTestSupport::tSweepOptions{});
}

}  // namespace
