// The interrupt proxy over the bridge model and a real controller: its
// handler lists and their answers, connecting and disconnecting through the
// platform device, the service routine's claim and the deferred routine,
// and list changes made under the controller's lock while interrupts come.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "interruptTestSupport.h"
#include "qtm3/bridge/tLintelInterruptProxy.h"
#include "src/qtm3/bridge/busTestSupport.h"

namespace nInterruptTest {
namespace {

using nPlatformHarness::tAllocationFaults;

// Answers a fixed value and records what it was handed.
class tAnsweringHandler final : public iLintelInterruptHandler {
 public:
  explicit tAnsweringHandler(uint32_t answer = 0, int32_t raise = 0) : _answer(answer), _raise(raise) {}
  uint32_t dispatch(const volatile uint8_t* block, tStatus2& status) override {
    blocks.push_back(block);
    // Read before _raise is applied, so the record holds the status as it was handed in and not
    // the one this handler leaves behind.
    statusCodes.push_back(status.getCode());
    irql = KeGetCurrentIrql();
    if (_raise != 0) status.setCode(_raise, "vqtesslk", "handler", 1);
    // Runs last, on the dispatching thread: the call is already recorded when an action blocks,
    // and dispatch does not return until the action does.
    if (action) action();
    return _answer;
  }
  std::vector<const volatile uint8_t*> blocks;
  std::vector<int32_t> statusCodes;
  KIRQL irql = PASSIVE_LEVEL;
  std::function<void()> action;

 private:
  uint32_t _answer;
  int32_t _raise;
};

// Keeps the index and incoming status of each notification in call order. It leaves the status
// untouched, so it cannot disturb a handler that is called after it.
class tIndexedRecorder final : public iLintelIndexedInterruptHandler {
 public:
  void notify(uint32_t index, tStatus2& status) override {
    indices.push_back(index);
    statusCodes.push_back(status.getCode());
  }
  std::vector<uint32_t> indices;
  std::vector<int32_t> statusCodes;
};

// Puts a real interrupt controller on the register window of a bridge model, so tests can raise
// interrupts through the model and read back the register accesses they cause. Each test builds
// its own proxy as a local, which is gone before TearDown() takes the controller and the model
// away.
class tProxy : public nBusTest::tBusFixture {
 protected:
  void SetUp() override {
    tBusFixture::SetUp();
    _model = std::make_unique<nSim::tLintelBridgeModel>();
    // The block points into the model's own window, so it is usable only while _model lives.
    bridge.base = static_cast<volatile uint8_t*>(_model->window().base());
    bridge.size = 0x10000;
    tStatus2 status;
    controller.reset(new tLintelInterruptController(&bridge, &_allocator, 0, 8, status));
    ASSERT_EQ(status.getCode(), 0);
  }
  void TearDown() override {
    // The controller goes first because it was given the bridge block, whose base lies in the
    // model's window.
    controller.reset();
    _model.reset();
    tBusFixture::TearDown();
  }

  // Builds a proxy that is not yet connected. A construction failure shows only in status, so
  // callers check that and not the pointer.
  tModulePtr<tLintelInterruptProxy> makeProxy(tStatus2& status, uint32_t simulated = 0) {
    return tModulePtr<tLintelInterruptProxy>(
        new tLintelInterruptProxy(controller.get(), &bridge, &_model->device(), simulated, status));
  }
  nSim::tLintelBridgeModel& model() { return *_model; }
  // Values written to the register at 0x5C, oldest first. Reads are not included; tests that care
  // about them compare the whole log.
  std::vector<uint64_t> controlWrites() { return _model->window().writesAt(0x5C); }

  tBridgeBlock bridge;
  tModulePtr<tLintelInterruptController> controller;

 private:
  tDMAMemoryAllocator _allocator{tDMAMemoryAllocator::kAll};
  std::unique_ptr<nSim::tLintelBridgeModel> _model;
};

// Zero answers never overwrite an earlier one: with 3, 0, 4, 0 the result goes 3, 3, 4, 4. The
// handlers are called directly through dispatch(), with no connection or interrupt involved.
TEST_F(tProxy, DispatchAnswersTheLastNonZeroAnswerAndGivesEachHandlerAFreshStatus) {
  struct tCase {
    const char* name;
    std::vector<uint32_t> answers;
    uint32_t result;
  };
  const tCase cases[] = {
      {"5 then 0", {5, 0}, 5},      {"0 then 7", {0, 7}, 7}, {"none", {}, 0},
      {"3 0 4 0", {3, 0, 4, 0}, 4}, {"0 0", {0, 0}, 0},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tStatus2 status;
    auto proxy = makeProxy(status);
    std::vector<std::unique_ptr<tAnsweringHandler>> handlers;
    for (size_t k = 0; k < c.answers.size(); ++k) {
      // Each one fails its status: the next must not see it.
      handlers.push_back(std::make_unique<tAnsweringHandler>(c.answers[k], -50005));
      // Spacing the offsets by two gives each handler its own address, so the third one must see
      // block + 4 and a mix-up of entries would show.
      proxy->addHandler(handlers.back().get(), static_cast<uint32_t>(2 * k), status);
    }
    ASSERT_EQ(status.getCode(), 0);
    uint8_t block[64] = {};
    EXPECT_EQ(proxy->dispatch(block), c.result);
    for (size_t k = 0; k < handlers.size(); ++k) {
      EXPECT_EQ(handlers[k]->blocks, (std::vector<const volatile uint8_t*>{block + 2 * k})) << "in list order";
      // Every handler sets -50005 on its status, yet each one records a single 0.
      EXPECT_EQ(handlers[k]->statusCodes, (std::vector<int32_t>{0}));
    }
  }
}

TEST_F(tProxy, AHandlerAtOffset24GetsThePushedBlockFrom24On) {
  tStatus2 status;
  auto proxy = makeProxy(status);
  tAnsweringHandler at0(1), at24(1);
  proxy->addHandler(&at0, 0, status);
  proxy->addHandler(&at24, 24, status);
  proxy->connect(status);
  ASSERT_EQ(status.getCode(), 0);
  // Byte k holds 0x40 + k, so a wrong offset shows as a wrong value: the byte at 24 is 0x58.
  uint8_t pushed[64];
  for (int k = 0; k < 64; ++k) pushed[k] = static_cast<uint8_t>(0x40 + k);
  EXPECT_TRUE(model().raiseInterrupt({0}, pushed));
  // Two different 24s meet here. The status block given to handlers starts 24 bytes into the push
  // block, and the second handler adds its own offset of 24, which puts it at push block + 48.
  const volatile uint8_t* block = controller->unit().pushBlock() + 24;
  EXPECT_EQ(at0.blocks, (std::vector<const volatile uint8_t*>{block}));
  EXPECT_EQ(at24.blocks, (std::vector<const volatile uint8_t*>{block + 24}));
  EXPECT_EQ(at24.blocks[0][0], pushed[24]);
  // Handlers run in the deferred routine at DISPATCH_LEVEL, where Windows code must not wait or
  // touch pageable memory.
  EXPECT_EQ(at24.irql, DISPATCH_LEVEL);
  proxy->disconnect(status);
}

TEST_F(tProxy, AnOffsetOutsideTheStatusBlockIsRefused) {
  tStatus2 status;
  auto proxy = makeProxy(status);
  tAnsweringHandler last, outside, far;
  // The status block has 64 bytes, so 63 is the highest offset accepted and 64 the first refused.
  proxy->addHandler(&last, 63, status);
  EXPECT_EQ(status.getCode(), 0);
  // Each refusal gets a status of its own, since a call on an already failed status does nothing
  // and would prove nothing.
  tStatus2 refused;
  proxy->addHandler(&outside, 64, refused);
  EXPECT_EQ(refused.getCode(), -50003);
  tStatus2 refusedFar;
  // The largest 32-bit offset: a range check that added to it in 32 bits would wrap round to a
  // small number and let it through.
  proxy->addHandler(&far, 0xFFFFFFFFu, refusedFar);
  EXPECT_EQ(refusedFar.getCode(), -50003);
  EXPECT_EQ(proxy->handlerCount(), 1u);
}

TEST_F(tProxy, ListsRefuseAHandlerTwiceAndKeepTheFirstEntry) {
  tStatus2 status;
  auto proxy = makeProxy(status);
  tAnsweringHandler handler(3);
  proxy->addHandler(&handler, 4, status);
  tStatus2 twice;
  // The offset differs on purpose: an entry is identified by its handler alone, so a new offset
  // does not make it a new entry.
  proxy->addHandler(&handler, 8, twice);
  EXPECT_EQ(twice.getCode(), -50004);
  EXPECT_EQ(fileOf(twice), "tlintelinterruptproxy");
  // The status carries the source line recorded by the proxy, and the tests hold it to that exact
  // number.
  EXPECT_EQ(lineOf(twice), 256u);
  tStatus2 none;
  proxy->addHandler(nullptr, 0, none);
  EXPECT_EQ(none.getCode(), -50004);
  EXPECT_EQ(proxy->handlerCount(), 1u);
  uint8_t block[64] = {};
  EXPECT_EQ(proxy->dispatch(block), 3u);
  EXPECT_EQ(handler.blocks, (std::vector<const volatile uint8_t*>{block + 4})) << "the first entry's offset";

  tIndexedRecorder indexed;
  proxy->addIndexedHandler(&indexed, status);
  tStatus2 indexedTwice;
  proxy->addIndexedHandler(&indexed, indexedTwice);
  EXPECT_EQ(indexedTwice.getCode(), -50004);
  EXPECT_EQ(lineOf(indexedTwice), 305u);
  EXPECT_EQ(proxy->indexedHandlerCount(), 1u);
  // The refused calls used their own statuses, so this one shows that the first add of each kind
  // succeeded.
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(tProxy, RemovingTakesTheEntryOutAndLaterEntriesMoveUp) {
  tStatus2 status;
  auto proxy = makeProxy(status);
  tAnsweringHandler a(1), b(2), c(3);
  proxy->addHandler(&a, 0, status);
  proxy->addHandler(&b, 2, status);
  proxy->addHandler(&c, 4, status);
  proxy->removeHandler(&b, status);
  proxy->removeHandler(&b, status);  // none left: nothing
  uint8_t block[64] = {};
  // The handlers left answer 1 and then 3, so the last non-zero answer is 3. Once c is gone as
  // well, only the 1 remains.
  EXPECT_EQ(proxy->dispatch(block), 3u);
  EXPECT_TRUE(b.blocks.empty());
  proxy->removeHandler(&c, status);
  EXPECT_EQ(proxy->dispatch(block), 1u);
  EXPECT_EQ(proxy->handlerCount(), 1u);
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(tProxy, ConnectingTwiceIsRefusedAndTheFirstConnectionStays) {
  tStatus2 status;
  auto proxy = makeProxy(status);
  tAnsweringHandler handler(1);
  proxy->addHandler(&handler, 0, status);
  model().window().clearLog();
  proxy->connect(status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_TRUE(proxy->isConnected());
  EXPECT_TRUE(model().device().interruptConnected());
  EXPECT_EQ(controlWrites(), (std::vector<uint64_t>{0x80000000u})) << "attached: the board interrupt on";

  // A fresh status is needed here, so that -50150 can come only from the second connect().
  tStatus2 twice;
  proxy->connect(twice);
  EXPECT_EQ(twice.getCode(), -50150);
  EXPECT_EQ(fileOf(twice), "tlintelinterruptproxy");
  EXPECT_EQ(lineOf(twice), 359u);
  EXPECT_TRUE(model().device().interruptConnected());

  // Claimed and masked, serviced and finished, then the deferred routine's 2.
  model().window().clearLog();
  EXPECT_TRUE(model().raiseInterrupt({0}));
  EXPECT_EQ(handler.blocks.size(), 1u);
  // The whole sequence is compared, so an extra, missing or reordered control write fails the
  // test.
  EXPECT_EQ(controlWrites(), (std::vector<uint64_t>{0x40000000u, 0x80000001u, 2u}));

  model().window().clearLog();
  proxy->disconnect(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_FALSE(proxy->isConnected());
  EXPECT_FALSE(model().device().interruptConnected());
  // The complete log is one write and one read of the same register, in that order, with no other
  // access to the window.
  EXPECT_EQ(model().window().log(), (tLog{wr(0x5C, 4, 0x40000000u), rd(0x5C, 4, 0)}));
  EXPECT_EQ(controller->handlerMask(), 0u);
}

TEST_F(tProxy, DisconnectingANeverConnectedProxyReleasesNothingButStillDetachesAndReadsBack) {
  // Somebody else holds the device's interrupt: it must stay theirs.
  ASSERT_EQ(model().device().connectInterrupt([](void*) { return false; }, [](void*) {}, nullptr), 0);
  tStatus2 status;
  auto proxy = makeProxy(status);
  model().window().clearLog();
  proxy->disconnect(status);
  EXPECT_EQ(status.getCode(), 0);
  // The proxy releases the device's interrupt only if it made the connection itself. Otherwise a
  // disconnect would take away another owner's routine.
  EXPECT_TRUE(model().device().interruptConnected());
  EXPECT_EQ(model().window().log(), (tLog{wr(0x5C, 4, 0x40000000u), rd(0x5C, 4, 0)}));
  // The test made this connection, so the test releases it.
  model().device().disconnectInterrupt();
}

TEST_F(tProxy, AConnectionThePlatformRefusesLeavesTheProxyDisconnectedAndDetached) {
  // Takes up the device's interrupt first, which makes the proxy's own connect() fail.
  ASSERT_EQ(model().device().connectInterrupt([](void*) { return false; }, [](void*) {}, nullptr), 0);
  tStatus2 status;
  auto proxy = makeProxy(status);
  model().window().clearLog();
  proxy->connect(status);
  EXPECT_EQ(status.getCode(), -50150) << "the platform's code";
  EXPECT_FALSE(proxy->isConnected());
  EXPECT_EQ(controller->handlerMask(), 0u);
  // The platform connection comes before the attachment to the controller, so a refusal leaves no
  // register write to undo.
  EXPECT_EQ(model().window().accessCount(), 0u) << "never attached";
  model().device().disconnectInterrupt();
}

TEST_F(tProxy, IndexedHandlersAttachTheProxyOnceAndHearAuxiliarySourceZero) {
  tStatus2 status;
  auto proxy = makeProxy(status);
  tIndexedRecorder first, second;
  model().window().clearLog();
  proxy->addIndexedHandler(&first, status);
  EXPECT_TRUE(proxy->auxiliaryAttached());
  EXPECT_EQ(controller->auxiliaryMask(), 0x200u);
  // The one control write comes from attaching the auxiliary handler, before connect() has been
  // called.
  EXPECT_EQ(controlWrites().size(), 1u);
  proxy->addIndexedHandler(&second, status);
  EXPECT_EQ(controlWrites().size(), 1u) << "not attached again";
  proxy->connect(status);
  ASSERT_EQ(status.getCode(), 0);

  EXPECT_TRUE(model().raiseInterrupt({0x40000000u | 0x200, 0x800}));
  EXPECT_EQ(first.indices, (std::vector<uint32_t>{0}));
  EXPECT_EQ(second.indices, (std::vector<uint32_t>{0}));
  EXPECT_EQ(first.statusCodes, (std::vector<int32_t>{0}));

  // The proxy stays attached while another indexed handler is listed: the next interrupt still
  // reaches second, whose count goes from 1 to 2 while first stays at 1.
  proxy->removeIndexedHandler(&first, status);
  EXPECT_TRUE(model().raiseInterrupt({0x200}));
  EXPECT_EQ(first.indices.size(), 1u);
  EXPECT_EQ(second.indices.size(), 2u);
  proxy->disconnect(status);
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(tProxy, DestroyingAConnectedProxyDisconnectsAndDetachesItsAuxiliaryHandler) {
  tStatus2 status;
  {
    auto proxy = makeProxy(status);
    tIndexedRecorder indexed;
    proxy->addIndexedHandler(&indexed, status);
    proxy->connect(status);
    ASSERT_EQ(status.getCode(), 0);
  }
  EXPECT_FALSE(model().device().interruptConnected()) << "no routine left with a dead context";
  EXPECT_EQ(controller->handlerMask(), 0u);
  // Disconnecting clears the handler mask, but the auxiliary attachment is separate and has to be
  // undone by the destructor too.
  EXPECT_EQ(controller->auxiliaryMask(), 0u);
  EXPECT_FALSE(model().raiseInterrupt({0x200})) << "nothing claims it";

  model().window().clearLog();
  { auto simulated = makeProxy(status, 1); }
  // The proxy is built and destroyed before this check, so the single write covers its whole life.
  // It was never connected, and its destruction adds no write.
  EXPECT_EQ(controlWrites(), (std::vector<uint64_t>{0x80000000u})) << "a simulated board's bridge block";
  model().window().clearLog();
  { auto real = makeProxy(status, 0); }
  // An explicit disconnect() on an unconnected proxy writes and reads the control register, but
  // merely destroying one makes no access at all.
  EXPECT_EQ(model().window().accessCount(), 0u);
}

TEST_F(tProxy, AListThatCannotGrowReportsItAndKeepsWhatItHad) {
  tStatus2 status;
  auto proxy = makeProxy(status);
  tAnsweringHandler a(1), b(2), c(3);
  proxy->addHandler(&a, 0, status);
  proxy->addHandler(&b, 0, status);
  ASSERT_EQ(status.getCode(), 0);
  // Fails the next allocation carrying this tag. With two entries listed, the third add needs new
  // storage and runs into it.
  tAllocationFaults::failNth(1, nPlatformHarness::kPlatformAllocatorTag);
  tStatus2 grown;
  proxy->addHandler(&c, 0, grown);
  // Disarmed before anything is checked, so the fault cannot hit a later allocation.
  tAllocationFaults::disarm();
  EXPECT_EQ(grown.getCode(), -50352);
  EXPECT_EQ(proxy->handlerCount(), 2u);
  uint8_t block[64] = {};
  EXPECT_EQ(proxy->dispatch(block), 2u);
  tStatus2 removed;
  proxy->removeHandler(&a, removed);
  // The list remembers its failed growth and reports it on this later call, although the removal
  // itself takes place: the count drops from 2 to 1. Callers cannot read this code as "not
  // removed".
  EXPECT_EQ(removed.getCode(), -50352) << "the recorded failure";
  EXPECT_EQ(proxy->handlerCount(), 1u);

  // The auxiliary list: no room, no attachment.
  tIndexedRecorder indexed;
  tAllocationFaults::failNth(1, nPlatformHarness::kPlatformAllocatorTag);
  tStatus2 noRoom;
  proxy->addIndexedHandler(&indexed, noRoom);
  tAllocationFaults::disarm();
  EXPECT_EQ(noRoom.getCode(), -50352);
  // Room in the list is secured before the proxy attaches to the controller, so a failed add
  // leaves no attachment without a handler behind it.
  EXPECT_FALSE(proxy->auxiliaryAttached());
  EXPECT_EQ(controller->auxiliaryMask(), 0u);
}

TEST_F(tProxy, AProxyBuiltWithoutItsPartsRefusesEverything) {
  struct tCase {
    const char* name;
    bool controller, bridge, device;
  };
  const tCase cases[] = {
      {"no controller", false, true, true}, {"no bridge", true, false, true}, {"no device", true, true, false}};
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tStatus2 status;
    // Built on the stack, so each round also runs the destructor of a proxy that lacks one of its
    // parts.
    tLintelInterruptProxy proxy(c.controller ? controller.get() : nullptr, c.bridge ? &bridge : nullptr,
                                c.device ? &model().device() : nullptr, 0, status);
    EXPECT_EQ(status.getCode(), -50004);
    EXPECT_EQ(lineOf(status), 171u);
    tAnsweringHandler handler;
    tIndexedRecorder indexed;
    for (int op = 0; op < 3; ++op) {
      // Renewed for each operation; a status left failed by one would turn the next into a no-op
      // and hide its own refusal.
      tStatus2 next;
      if (op == 0) proxy.connect(next);
      if (op == 1) proxy.addHandler(&handler, 0, next);
      if (op == 2) proxy.addIndexedHandler(&indexed, next);
      EXPECT_EQ(next.getCode(), -50004);
    }
    EXPECT_FALSE(model().device().interruptConnected());
  }
}

TEST_F(tProxy, EveryOperationOnAFailedStatusDoesNothing) {
  // Kept apart from the failed status, so the proxy is fully built and the calls below do nothing
  // because of the status alone.
  tStatus2 built;
  auto proxy = makeProxy(built);
  tAnsweringHandler handler;
  tIndexedRecorder indexed;
  model().window().clearLog();
  tStatus2 status;
  fail(status);
  proxy->addHandler(&handler, 0, status);
  proxy->addIndexedHandler(&indexed, status);
  proxy->connect(status);
  proxy->removeHandler(&handler, status);
  proxy->removeIndexedHandler(&indexed, status);
  // With a good status this call would write and read the control register even unconnected, which
  // gives the zero access count below its meaning.
  proxy->disconnect(status);
  EXPECT_EQ(status.getCode(), -50150);
  EXPECT_EQ(fileOf(status), "earlier");
  EXPECT_EQ(proxy->handlerCount() + proxy->indexedHandlerCount(), 0u);
  EXPECT_FALSE(model().device().interruptConnected());
  EXPECT_EQ(model().window().accessCount(), 0u);

  tStatus2 failedBefore;
  fail(failedBefore);
  // Missing parts would normally give -50004. The constructor keeps the failure it was handed, so
  // the first error in a chain survives.
  tLintelInterruptProxy unbuilt(nullptr, nullptr, nullptr, 0, failedBefore);
  EXPECT_EQ(failedBefore.getCode(), -50150);
}

// The deferred routine walks the lists under the controller's lock, and a
// list change waits for that walk: adding while a handler runs finishes
// only after it, and a handler removed is never called again.
TEST_F(tProxy, ListChangesWaitForTheDeferredRoutineWalkingTheList) {
  tStatus2 status;
  auto proxy = makeProxy(status);
  tAnsweringHandler slow(1), late(2);
  std::atomic<bool> inside{false}, release{false};
  // Holds the deferred routine inside the list walk, and so inside the controller's lock, until
  // the test sets release.
  slow.action = [&] {
    inside = true;
    while (!release) std::this_thread::yield();
  };
  proxy->addHandler(&slow, 0, status);
  proxy->connect(status);
  ASSERT_EQ(status.getCode(), 0);

  // raiseInterrupt() returns only after the handlers have run, so it needs its own thread while
  // slow is holding the walk.
  std::thread interrupt([&] { EXPECT_TRUE(model().raiseInterrupt({0})); });
  while (!inside) std::this_thread::yield();
  std::atomic<bool> added{false};
  std::thread adder([&] {
    tStatus2 local;
    proxy->addHandler(&late, 0, local);  // grows the list: new storage
    EXPECT_EQ(local.getCode(), 0);
    added = true;
  });
  // Gives the adder time to reach the lock. If it is scheduled too late the check below passes
  // without proving much, but it cannot fail wrongly.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(added) << "the list changed under the walk";
  // Must come before both joins: the interrupt thread spins until it is set, and the adder waits
  // for that thread's walk to end.
  release = true;
  interrupt.join();
  adder.join();
  EXPECT_TRUE(late.blocks.empty()) << "added after that interrupt's walk";

  // Both threads are joined, so no dispatch can be reading action while it is changed.
  slow.action = nullptr;
  EXPECT_TRUE(model().raiseInterrupt({0}));
  EXPECT_EQ(late.blocks.size(), 1u);
  proxy->removeHandler(&late, status);
  EXPECT_TRUE(model().raiseInterrupt({0}));
  EXPECT_EQ(late.blocks.size(), 1u);
  // Three interrupts were raised and slow was listed for all of them; late was listed only for the
  // second, hence its single call.
  EXPECT_EQ(slow.blocks.size(), 3u);
  proxy->disconnect(status);
}

// Lists growing and shrinking while interrupts keep coming (the sanitizer
// build sees any access to storage that was given back).
TEST_F(tProxy, ListsChangeSafelyWhileInterruptsKeepComing) {
  tStatus2 status;
  auto proxy = makeProxy(status);
  tAnsweringHandler first(1);
  proxy->addHandler(&first, 0, status);
  proxy->connect(status);
  ASSERT_EQ(status.getCode(), 0);
  constexpr int kHandlers = 40;
  std::vector<std::unique_ptr<tAnsweringHandler>> handlers;
  for (int k = 0; k < kHandlers; ++k) handlers.push_back(std::make_unique<tAnsweringHandler>(k + 2));

  // Interrupts keep coming until both sides have overlapped: at least
  // kInterrupts of them and two whole rounds of list changes, whichever
  // thread the scheduler happens to favour.
  constexpr int kInterrupts = 500;
  // Upper bound on the wait for two rounds, so a starved list thread ends in a failed check and
  // not in an endless loop.
  constexpr int kMostInterrupts = 200000;
  std::atomic<bool> done{false};
  std::atomic<int> rounds{0};
  std::atomic<int> raised{0};
  // A plain int is enough: only the interrupt thread touches it until the join, and the main
  // thread reads it afterwards.
  int attempts = 0;
  std::thread interrupts([&] {
    // Runs at least 500 times, then goes on only while fewer than two rounds are complete. With
    // one round done at attempt 500 it continues until the second is finished or the cap is
    // reached.
    for (; attempts < kInterrupts || (rounds.load() < 2 && attempts < kMostInterrupts); ++attempts) {
      if (model().raiseInterrupt({0})) ++raised;
    }
    done = true;
  });
  while (!done && rounds.load() < 100000) {
    // Every round adds all 40 handlers and removes them again, so the list grows and shrinks under
    // the interrupts but ends each round with first alone.
    for (auto& handler : handlers) proxy->addHandler(handler.get(), 0, status);
    for (auto& handler : handlers) proxy->removeHandler(handler.get(), status);
    ++rounds;
  }
  interrupts.join();
  EXPECT_GT(rounds.load(), 1);
  // Each attempt must be claimed, even one that arrives in the middle of a list change.
  EXPECT_EQ(raised.load(), attempts);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(proxy->handlerCount(), 1u);
  // first stays listed throughout, so it is called exactly once per interrupt; a walk that skipped
  // or repeated an entry would break the equality. Its vector is filled by the interrupt thread
  // and read only after the join.
  EXPECT_EQ(first.blocks.size(), static_cast<size_t>(raised.load()));
  proxy->disconnect(status);
}

}  // namespace
}  // namespace nInterruptTest
