// The watchdog interrupt handler over a general dispatcher on its own
// board-services window: binding to general source 0, switching it, firing
// every line that follows the watchdog and rearming them, with small doubles
// of the watchdog primitive (the owner), the expiry planner and the lines.
#include <gtest/gtest.h>

#include "harness/faults.h"
#include "interruptTestSupport.h"
#include "qtm3/bridge/tQTM3WatchdogInterruptHandler.h"
#include "testkit/watchdogFakes.h"

namespace nInterruptTest {
namespace {

using nPlatformHarness::tAllocationFaults;
using nVQKAZ000::tWatchdogExpiryEntry;

using nTestFakes::tJournal;
using nTestFakes::tRecordingExpiryPlanner;
using nTestFakes::tRecordingExpiryTarget;
using nTestFakes::tRecordingWatchdogOwner;

// Callers name T explicitly: a braced list of tRecordingExpiryTarget pointers would not deduce the
// interface pointer type the list holds.
template <class T>
void fill(tVector<T>& list, std::initializer_list<T> values) {
  for (T value : values) ASSERT_TRUE(list.push_back(value));
}

class tWatchdog : public testing::Test {
 protected:
  tWatchdog() : rig(tBlockKind::general), port0("port0", events), port1("port1", events) {
    // The probe samples the bus lock at the moment port0 is expired, so a test can ask afterwards
    // whether the lock was held during the call.
    port0.setProbe([bus = rig.bus.get()] { return bus->held(); });
    fill<iWatchdogExpiryTarget*>(portTargets, {&port0, &port1});
    fill<uint32_t>(lineCounts, {32, 16});
  }

  tModulePtr<tQTM3WatchdogInterruptHandler> makeHandler(tStatus2& status) {
    return tModulePtr<tQTM3WatchdogInterruptHandler>(
        new tQTM3WatchdogInterruptHandler(general(), &owner, portTargets, lineCounts, &planner, status));
  }
  tQTM3GeneralInterruptDispatcher* general() {
    // Valid because the constructor builds the rig with tBlockKind::general.
    return static_cast<tQTM3GeneralInterruptDispatcher*>(rig.dispatcher.get());
  }
  tQTM3InterruptNotifier* notifier() {
    tStatus2 status;
    return general()->notifier(0, status);
  }
  // The watchdog's interrupt as dispatch delivers it: general source 0.
  void fire() {
    tStatus2 status;
    // Bit 0 of the pending mask is source 0. The return value 1 is the number of sources served,
    // whether or not a handler is bound to it.
    EXPECT_EQ(general()->dispatch(0x1, status), 1u);
    EXPECT_EQ(status.getCode(), 0);
  }

  // The order of these members matters: the ports take a reference to `events` when constructed,
  // and the probe reads rig.bus, so both have to exist before them.
  tBlockRig rig;
  tJournal events;
  tRecordingExpiryTarget port0, port1;
  tWatchdogTargetList portTargets;
  tWatchdogLineCounts lineCounts;
  tRecordingWatchdogOwner owner;
  tRecordingExpiryPlanner planner;
};

TEST_F(tWatchdog, AttachBindsOnceAndDetachWithoutAttachDoesNothing) {
  tStatus2 status;
  auto handler = makeHandler(status);
  ASSERT_EQ(status.getCode(), 0);
  handler->detach(status);
  EXPECT_FALSE(handler->isAttached());
  EXPECT_EQ(notifier()->callbackA(), nullptr);

  handler->attach(status);
  iQTM3InterruptCallback* a = notifier()->callbackA();
  iQTM3InterruptCallback* b = notifier()->callbackB();
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_NE(a, b);
  // Another binding in between: a second attach leaves it.
  std::vector<tCall> calls;
  // A foreign callback in slot A makes a second attach visible: if attach() bound again, it would
  // replace `other`.
  tRecordingCallback other("other", calls);
  notifier()->setCallbackA(&other);
  handler->attach(status);
  EXPECT_EQ(notifier()->callbackA(), &other) << "bound once";
  // The handler's own callback goes back in, so the detach below is checked against the binding
  // that attach() made.
  notifier()->setCallbackA(a);

  handler->detach(status);
  EXPECT_FALSE(handler->isAttached());
  EXPECT_EQ(notifier()->callbackA(), nullptr);
  EXPECT_EQ(notifier()->callbackB(), nullptr);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig.take(), tLog{}) << "binding touches no register";
}

TEST_F(tWatchdog, EnableAcknowledgesThenEnablesAndDisableStrobesTheDisableBit) {
  tStatus2 status;
  auto handler = makeHandler(status);
  handler->enable(status);
  // Source 0 has its acknowledge bit at 16 and its enable bit at 0. The first write clears an
  // event left from before, and the second sets the enable along with the acknowledge, so an old
  // expiry does not fire as soon as the source is on.
  EXPECT_EQ(rig.take(), (tLog{wr(0x70, 4, 0x00010000u), wr(0x70, 4, 0x00010001u)}));
  handler->disable(status);
  EXPECT_EQ(rig.take(), (tLog{wr(0x74, 4, 0x1u)}));
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(tWatchdog, AnInterruptMarksEveryLineExpiredUnderTheBusLockAndRemembersItFired) {
  tStatus2 status;
  auto handler = makeHandler(status);
  tRecordingExpiryTarget extraA("extra0", events), extraB("extra1", events);
  tWatchdogTargetList extra0, extra1;
  // Null stands first in one list and last in the other, so skipping is tested at both ends.
  fill<iWatchdogExpiryTarget*>(extra0, {&extraA, nullptr});
  fill<iWatchdogExpiryTarget*>(extra1, {nullptr, &extraB});
  handler->setExtraTargets(0, extra0, status);
  handler->setExtraTargets(1, extra1, status);
  handler->attach(status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(handler->hasFired(status), 0u);
  rig.take();

  fire();
  // The order is fixed: the port targets, then the extra lines of port 0, then those of port 1.
  EXPECT_EQ(events.entries(), (std::vector<std::string>{"expire port0", "expire port1", "expire extra0", "expire extra1"}))
      << "null entries skipped";
  EXPECT_EQ(port0.expired() + port1.expired() + extraA.expired() + extraB.expired(), 4u);
  // Targets are expired at raised IRQL with a lock held, so an implementation of the expiry call
  // must not wait or touch pageable memory.
  EXPECT_EQ(port0.expiryIrql(), DISPATCH_LEVEL);
  EXPECT_TRUE(port0.expiryProbed()) << "under the board-services bus's lock";
  EXPECT_EQ(handler->hasFired(status), 1u);
  EXPECT_EQ(notifier()->countA(), 1u) << "callback A only counts";
  EXPECT_EQ(notifier()->countB(), 1u);
  EXPECT_EQ(rig.take(), (tLog{wr(0x70, 4, 0x00010000u)})) << "and the source is acknowledged";

  tStatus2 failedBefore;
  fail(failedBefore);
  // The flag is still set here, so 0 together with a failed status says nothing about the
  // watchdog.
  EXPECT_EQ(handler->hasFired(failedBefore), 0u);
}

TEST_F(tWatchdog, AnInterruptWithoutLinesStillMarksItFired) {
  // With both lists empty there is no line to expire, so the flag has to be set independently of
  // the walk over the targets.
  tWatchdogTargetList none;
  tWatchdogLineCounts noCounts;
  tStatus2 status;
  tQTM3WatchdogInterruptHandler handler(general(), &owner, none, noCounts, &planner, status);
  handler.attach(status);
  fire();
  EXPECT_EQ(handler.hasFired(status), 1u);
  handler.detach(status);
}

// The ports' line counts are not lines: they go to the planner only.
TEST_F(tWatchdog, ConfigureHandsTheTableTheLinesAndTheLineCountsToThePlanner) {
  tStatus2 status;
  auto handler = makeHandler(status);
  tRecordingExpiryTarget extraA("extra0", events);
  tWatchdogTargetList extra0;
  fill<iWatchdogExpiryTarget*>(extra0, {&extraA});
  handler->setExtraTargets(0, extra0, status);
  tWatchdogExpiryEntry table[6] = {};
  table[0].participating = 0x0F;
  handler->configure(table, 6, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(planner.calls(), 1u);
  // The caller's table pointer is passed on as it is, unlike the target lists, which the handler
  // copies. The table is therefore read directly from the caller's memory.
  EXPECT_EQ(planner.last().table, table);
  EXPECT_EQ(planner.last().entryCount, 6u);
  EXPECT_EQ(planner.last().targets, (std::vector<iWatchdogExpiryTarget*>{&port0, &port1}));
  EXPECT_EQ(planner.last().counts, (std::vector<uint32_t>{32, 16}));
  EXPECT_EQ(planner.last().extra0, (std::vector<iWatchdogExpiryTarget*>{&extraA}));
  EXPECT_TRUE(planner.last().extra1.empty());

  // The null table is refused before the planner is called, so its call count stays at 1.
  tStatus2 noTable;
  handler->configure(nullptr, 6, noTable);
  EXPECT_EQ(noTable.getCode(), -50004);
  EXPECT_EQ(planner.calls(), 1u);
}

TEST_F(tWatchdog, TheHandlerKeepsCopiesOfTheListsItIsHanded) {
  tStatus2 status;
  auto handler = makeHandler(status);
  tRecordingExpiryTarget extraA("extra0", events);
  {
    tWatchdogTargetList extra0;
    fill<iWatchdogExpiryTarget*>(extra0, {&extraA});
    handler->setExtraTargets(0, extra0, status);
  }
  // Together with the end of extra0's scope, this leaves the handler's copies as the only lists.
  // What is copied are pointers, so the targets themselves still have to outlive their use by the
  // handler.
  portTargets.clear();
  lineCounts.clear();
  handler->attach(status);
  fire();
  EXPECT_EQ(events.entries(), (std::vector<std::string>{"expire port0", "expire port1", "expire extra0"}));
  tWatchdogExpiryEntry table[1] = {};
  handler->configure(table, 1, status);
  EXPECT_EQ(planner.last().counts, (std::vector<uint32_t>{32, 16}));
  handler->detach(status);
}

TEST_F(tWatchdog, RearmingRunsTheOwnersStepAndOnlyThenClearsTheLines) {
  struct tCase {
    const char* name;
    bool fired;
    int32_t ownerFails;
    int32_t lineFails;  // port 0's clearExpiry
    uint32_t resets;
    uint32_t firedAfter;
    std::vector<std::string> clears;
    int32_t code;
  };
  // rearm() does nothing unless the watchdog has fired. Otherwise the owner's reset runs first. If
  // that fails, the fired flag stays 1 and no line is cleared, so rearm() can be tried again. If
  // it succeeds, the flag drops to 0 and every line is cleared; an error from one line is reported
  // without stopping the walk, as in the last case, where port0 fails and port1 and extra1 are
  // still cleared.
  const tCase cases[] = {
      {"not fired: nothing", false, 0, 0, 0, 0, {}, 0},
      {"fired", true, 0, 0, 1, 0, {"clear port0", "clear port1", "clear extra1"}, 0},
      {"the owner's step fails: fired stays", true, -50152, 0, 1, 1, {}, -50152},
      {"one line fails: the others are cleared all the same",
       true,
       0,
       -50005,
       1,
       0,
       {"clear port0", "clear port1", "clear extra1"},
       -50005},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    // Assigned in place rather than replaced, since handlers are built with the address of this
    // member. It sets the reset count back to 0 for the case.
    owner = tRecordingWatchdogOwner{};
    owner.failWith(c.ownerFails);
    port0.failClearWith(c.lineFails);
    tStatus2 status;
    // A new handler per case, because the third one ends with its fired flag still set.
    auto handler = makeHandler(status);
    tRecordingExpiryTarget extraB("extra1", events);
    tWatchdogTargetList extra1;
    fill<iWatchdogExpiryTarget*>(extra1, {nullptr, &extraB});
    handler->setExtraTargets(1, extra1, status);
    handler->attach(status);
    if (c.fired) fire();
    // Drops the "expire" entries from fire(), leaving the clears made by rearm() to compare.
    events.clear();

    tStatus2 rearm;
    handler->rearm(rearm);
    EXPECT_EQ(rearm.getCode(), c.code);
    EXPECT_EQ(owner.resets(), c.resets);
    tStatus2 query;
    EXPECT_EQ(handler->hasFired(query), c.firedAfter);
    EXPECT_EQ(events.entries(), c.clears);
    // port0 is left out of these checks because its clear is the one made to fail in the last
    // case.
    if (c.fired && c.ownerFails == 0) {
      EXPECT_EQ(port1.expired(), 0u);
      EXPECT_EQ(extraB.expired(), 0u);
    }
    handler->detach(status);
  }
  port0.failClearWith(0);
}

TEST_F(tWatchdog, DestroyingAnAttachedHandlerDisablesTheSourceAndUnbinds) {
  tStatus2 status;
  {
    auto handler = makeHandler(status);
    handler->attach(status);
    rig.take();
  }
  // Unlike detach(), which touches no register, destroying an attached handler also strobes the
  // source's disable bit, so the watchdog is not left enabled with nobody bound.
  EXPECT_EQ(rig.take(), (tLog{wr(0x74, 4, 0x1u)}));
  EXPECT_EQ(notifier()->callbackA(), nullptr);
  EXPECT_EQ(notifier()->callbackB(), nullptr);
  // The dispatcher still serves the source, but no callback is left to reach the destroyed
  // handler.
  fire();
  EXPECT_TRUE(events.empty());
  // Discards the acknowledge written by fire(), so the next check sees just what the second
  // handler does.
  rig.take();
  { auto detached = makeHandler(status); }
  EXPECT_EQ(rig.take(), tLog{}) << "a handler never attached leaves the source alone";
}

TEST_F(tWatchdog, ExtraLinesAreReplacedOnlyWhileDetachedAndForPortsZeroAndOne) {
  tStatus2 status;
  auto handler = makeHandler(status);
  tWatchdogTargetList extra;
  tRecordingExpiryTarget line("extra", events);
  fill<iWatchdogExpiryTarget*>(extra, {&line});
  tStatus2 port2;
  // Extra lists exist for indexes 0 and 1; 2 is the first one out of range.
  handler->setExtraTargets(2, extra, port2);
  EXPECT_EQ(port2.getCode(), -50003);
  handler->attach(status);
  tStatus2 attached;
  handler->setExtraTargets(0, extra, attached);
  EXPECT_EQ(attached.getCode(), -50150) << "the interrupt walks these lists";
  fire();
  // The refused list left no trace: the extra line is not expired. The same call succeeds once the
  // handler is detached.
  EXPECT_EQ(events.entries(), (std::vector<std::string>{"expire port0", "expire port1"}));
  handler->detach(status);
  handler->setExtraTargets(0, extra, status);
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(tWatchdog, ConstructionRefusesMissingObjectsAndListsThatFailedToGrow) {
  {
    tStatus2 status;
    tQTM3WatchdogInterruptHandler handler(nullptr, &owner, portTargets, lineCounts, &planner, status);
    EXPECT_EQ(status.getCode(), -50004);
    // The half-built handler can still be called. attach() needs the dispatcher and reports it
    // missing, while rearm() sees that nothing has fired and never reaches a missing object.
    tStatus2 later;
    handler.attach(later);
    EXPECT_EQ(later.getCode(), -50004);
    tStatus2 rearm;
    handler.rearm(rearm);  // never fired: nothing, and nothing to crash on
    EXPECT_EQ(rearm.getCode(), 0);
  }
  {
    tStatus2 status;
    tQTM3WatchdogInterruptHandler handler(general(), nullptr, portTargets, lineCounts, &planner, status);
    EXPECT_EQ(status.getCode(), -50004);
  }
  {
    tStatus2 status;
    tQTM3WatchdogInterruptHandler handler(general(), &owner, portTargets, lineCounts, nullptr, status);
    EXPECT_EQ(status.getCode(), -50004);
  }
  tWatchdogLineCounts broken;
  // The list remembers that it failed to grow. The constructor therefore refuses it with -50352
  // even if whoever filled it ignored the result of push_back().
  tAllocationFaults::failNth(1, nPlatformHarness::kPlatformAllocatorTag);
  EXPECT_FALSE(broken.push_back(8));
  tAllocationFaults::disarm();
  {
    tStatus2 status;
    tQTM3WatchdogInterruptHandler handler(general(), &owner, portTargets, broken, &planner, status);
    EXPECT_EQ(status.getCode(), -50352);
  }
  {
    tStatus2 status;
    // Armed just before construction, so the first platform allocation to fail is one made inside
    // the constructor. The caller's lists were filled earlier and are intact.
    tAllocationFaults::failNth(1, nPlatformHarness::kPlatformAllocatorTag);
    tQTM3WatchdogInterruptHandler handler(general(), &owner, portTargets, lineCounts, &planner, status);
    tAllocationFaults::disarm();
    EXPECT_EQ(status.getCode(), -50352) << "its own copy could not be made";
  }
}

TEST_F(tWatchdog, EveryOperationOnAFailedStatusDoesNothing) {
  tStatus2 built;
  auto handler = makeHandler(built);
  tStatus2 good;
  // Attached and fired first, so there is state that the calls below would change if one of them
  // ignored the failed status.
  handler->attach(good);
  fire();
  events.clear();
  rig.take();
  tStatus2 status;
  fail(status);
  handler->detach(status);
  handler->enable(status);
  handler->disable(status);
  tWatchdogExpiryEntry table[1] = {};
  handler->configure(table, 1, status);
  handler->rearm(status);
  tWatchdogTargetList extra;
  handler->setExtraTargets(0, extra, status);
  EXPECT_EQ(handler->hasFired(status), 0u);
  EXPECT_EQ(status.getCode(), -50150);
  EXPECT_TRUE(handler->isAttached());
  EXPECT_EQ(owner.resets(), 0u);
  EXPECT_EQ(planner.calls(), 0u);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(rig.take(), tLog{});
  // Asked with a good status, the flag is still set, so the rearm() above did not clear it.
  EXPECT_EQ(handler->hasFired(good), 1u);

  tStatus2 failedBefore;
  fail(failedBefore);
  // The earlier error wins: with three null arguments the code stays -50150 and does not turn into
  // the -50004 of a missing object.
  tQTM3WatchdogInterruptHandler unbuilt(nullptr, nullptr, portTargets, lineCounts, nullptr, failedBefore);
  EXPECT_EQ(failedBefore.getCode(), -50150);
}

}  // namespace
}  // namespace nInterruptTest
