// The generated-sample count the remote controller asks the device for, the
// event subscriptions arm and disarm make and take back, the device events
// and what they reach, and construction under failing allocations.
#include <functional>

#include "braidOutTestSupport.h"
#include "testkit/sweep.h"

namespace nBraidOutTest {
namespace {

// Shape of fillSettings: first 100, later 50, 3 segments: 200 per cycle.
TEST(tRemoteCount, FromThePositionsTheDeviceGives) {
  struct tCase {
    const char* name;
    uint32_t u, s;
    uint8_t cycleEnded;
    uint32_t e;
    int32_t code;
    uint64_t count;
    // The timing methods one query is expected to send, in order: 19 for the positions, 24 to
    // acknowledge an ended cycle, 23 for the cycle count. Method 24 goes out just when the
    // positions came back with the cycle flag set.
    std::vector<uint8_t> methods;
  };
  // Comes from the preparatory query in the loop: update position 76 in the first segment of cycle
  // 0 gives 100 - 76 - 1 = 23. The two refused rows must hand this value back together with their
  // error.
  const uint64_t kBefore = 23;  // the count of the query before
  // How a count comes about, for 2 full cycles and the first segment at update position 30: 2 *
  // 200 + 100 - 30 - 1 = 469. The segment position runs downwards, so with 3 segments 2 means the
  // first one and 0 the third. With the cycle flag set both positions are ignored and the count is
  // cycles times 200. The last row needs 64-bit arithmetic, since 0xFFFFFFFF * 200 does not fit in
  // 32 bits.
  const tCase cases[] = {
      {"cycle flag set: whole cycles", 7, 1, 1, 2, 0, 400, {19, 24, 23}},
      {"first segment: segmentCount - S = 1", 30, 2, 0, 2, 0, 2 * 200 + 100 - 30 - 1, {19, 23}},
      {"third segment", 10, 0, 0, 1, 0, 200 + 100 + 50 + 50 - 10 - 1, {19, 23}},
      {"a position past the first segment's length", 100, 2, 0, 0, -50005, kBefore, {19, 23}},
      {"a segment position past the count", 0, 3, 0, 0, -50005, kBefore, {19, 23}},
      {"the most cycles the device can report", 0, 2, 1, 0xFFFFFFFF, 0, 0xFFFFFFFFull * 200, {19, 24, 23}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tRig rig;
    tStatus2 status;
    rig.configure(status);
    rig.controller->arm(status);
    // A first good count to fall back on.
    rig.device().updatePosition = 76;
    rig.device().segmentPosition = 2;
    EXPECT_EQ(rig.controller->getGeneratedSampleCount(status), kBefore);
    ASSERT_EQ(status.getCode(), 0);
    // The query that set up the 23 has sent requests of its own. Clearing here makes the note
    // comparison below cover a single query.
    rig.board.clearLog();
    rig.device().updatePosition = c.u;
    rig.device().segmentPosition = c.s;
    rig.device().cycleEnded = c.cycleEnded;
    rig.device().cycles = c.e;
    // A fresh status, because a count query on a status that already holds an error sends nothing.
    tStatus2 query;
    EXPECT_EQ(rig.controller->getGeneratedSampleCount(query), c.count);
    EXPECT_EQ(query.getCode(), c.code);
    std::vector<std::string> expected;
    // The refused rows expect method 23 as well, so positions out of range are rejected after the
    // cycle count has been fetched and not before.
    for (uint8_t m : c.methods) expected.push_back(timingNote(0, m));
    EXPECT_EQ(rig.notes(), expected);
    // Acknowledging an ended cycle during a count query also marks the segment event as seen. A
    // poll can therefore set this flag without a device event arriving.
    EXPECT_EQ(rig.controller->getSegmentEventSeen(), c.cycleEnded != 0 ? 1u : 0u);
  }
}

TEST(tRemoteCount, AFailedQueryKeepsTheCount) {
  struct tCase {
    const char* name;
    uint8_t failingMethod;
    std::vector<uint8_t> methods;
  };
  // Each row cuts the sequence 19, 24, 23 at the refused method, which shows that the query stops
  // at its first error. The refused method itself is in the list because the board did receive it.
  const tCase cases[] = {
      {"positions refused", 19, {19}},
      {"cycle acknowledge refused", 24, {19, 24}},
      {"cycle count refused", 23, {19, 24, 23}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tRig rig;
    tStatus2 status;
    rig.configure(status);
    rig.controller->arm(status);
    rig.device().updatePosition = 76;
    rig.device().segmentPosition = 2;
    ASSERT_EQ(rig.controller->getGeneratedSampleCount(status), 23u);
    rig.board.clearLog();
    // With these values a query that succeeded would give 9 * 200 = 1800, so a kept 23 cannot be
    // mistaken for a fresh result.
    rig.device().cycleEnded = 1;
    rig.device().cycles = 9;
    rig.board.output().statusFor(1376, c.failingMethod, -200500);
    tStatus2 query;
    // If the refused reply were read as zeros, the formula would take them for the start of the
    // third segment of cycle 0 and give 100 + 50 + 50 - 0 - 1 = 199. The error must leave the
    // stored count alone.
    EXPECT_EQ(rig.controller->getGeneratedSampleCount(query), 23u) << "not a count from zeros";
    EXPECT_EQ(query.getCode(), -200500);
    std::vector<std::string> expected;
    for (uint8_t m : c.methods) expected.push_back(timingNote(0, m));
    EXPECT_EQ(rig.notes(), expected);
  }
}

TEST(tRemoteCount, FrozenAfterStopAndNothingAsked) {
  tRig rig;
  tStatus2 status;
  rig.configure(status);
  rig.controller->arm(status);
  rig.controller->start(status);
  // Cycle 1, first segment, position 40: 200 + 100 - 40 - 1 = 259, the count the stop has to keep.
  rig.device().updatePosition = 40;
  rig.device().segmentPosition = 2;
  rig.device().cycles = 1;
  rig.board.clearLog();
  rig.controller->stop(status);
  EXPECT_EQ(status.getCode(), 0);
  // No method 24 here, since the device's cycle flag is clear. The stop request has to come first,
  // so that the count is read after the device was told to stop.
  EXPECT_EQ(rig.notes(), (std::vector<std::string>{timingNote(0, 13), timingNote(0, 19), timingNote(0, 23)}))
      << "the stop, then one last count";
  rig.board.clearLog();
  // Moves the device on after the stop. A query that still asked it would give 5 * 200 + 59 = 1059
  // and not the frozen 259.
  rig.device().cycles = 5;
  EXPECT_EQ(rig.controller->getGeneratedSampleCount(status), 259u);
  EXPECT_EQ(rig.controller->getGeneratedSampleCount(status), 259u);
  EXPECT_TRUE(rig.notes().empty()) << "no request after the stop";
  // Arming ends the freeze without a start. The simulated device still has its old positions, so
  // the count is 1059 from the new cycle number.
  rig.controller->arm(status);
  EXPECT_EQ(rig.controller->getGeneratedSampleCount(status), 1000u + 59u) << "a new arm counts again";
}

// ---------------------------------------------------------------------------
// Subscriptions

struct tObserved {
  // Segment and FIFO events share one sink type, so two separate sinks are kept to tell which path
  // delivered a call. The observers are handed over as raw pointers.
  tRecordingOutputTimingSink segment;
  tRecordingOutputTimingSink fifoSink;
  tRecordingSampleCountObserver counts;
};

// Settings that use segment events (update-clock mode 0, segment-event
// mode 1) and FIFO events (flag 13).
void eventSettings(tRig& rig, tStatus2& status) {
  tOutputTimingSettingsData settings;
  fillSettings(settings);
  // With this mode an arm insists on a segment observer and fails with -50150 when there is none.
  // A test that uses these settings has to attach one, directly or through the event notifier,
  // before it arms.
  settings.updateClockMode = 0;
  rig.controller->setSettings(settings, status);
  rig.controller->setProgrammingParams(kParams, status);
}

// Follows one rig through four steps: a first arm, a repeated arm, an arm after the sample-count
// observer was taken away, and a disarm. The log is cleared between the steps, so each comparison
// shows what that step alone added or removed.
TEST(tRemoteSubscriptions, ArmDisarmAndAnArmWithoutTheSampleCountObserver) {
  tRig rig(0, tKind::kBase, true);
  tObserved o;
  tStatus2 status;
  eventSettings(rig, status);
  rig.controller->attachSegmentObserver(&o.segment, status);
  rig.fifo->attachEventObserver(&o.fifoSink, status);
  rig.controller->setSampleCountObserver(&o.counts, status);
  rig.controller->arm(status);
  ASSERT_EQ(status.getCode(), 0);
  // Entries read class/object/event: 1377 is the FIFO and 1376 the timing controller. The order
  // matters for the rollback test further down, which refuses registrations by their position in
  // this list.
  EXPECT_EQ(rig.recorder.log, (std::vector<std::string>{
                                  "add 1377/0/2 kind 4096 flag 0",
                                  "add 1377/0/1 kind 4096 flag 0",
                                  "add 1376/0/1 kind 4096 flag 1",
                                  "add 1376/0/2 kind 4096 flag 1",
                                  "add 1376/0/3 kind 4096 flag 1",
                              }));
  for (const auto& c : rig.recorder.live) {
    // The two classes are expected to register different objects as observers. The cast gives both
    // arms of the conditional a common pointer type, and it makes the comparison use the
    // base-class address, which may differ from the address of the whole object.
    const nVQBXL100::iEventObserver* expected =
        c.classId == 1377 ? static_cast<nVQBXL100::iEventObserver*>(rig.fifo.get()) : rig.controller.get();
    EXPECT_EQ(c.observer, expected) << tRecordingEvents::name(c);
  }
  EXPECT_EQ(rig.device().armSampleCountFlag, 1u);

  rig.recorder.log.clear();
  rig.controller->arm(status);
  EXPECT_TRUE(rig.recorder.log.empty()) << "an arm again registers nothing twice";

  // Taking the observer away must reach the device too: the next arm drops events 2 and 3 and
  // sends the sample-count flag as 0. The segment and FIFO registrations stay, as their observers
  // are still attached.
  rig.controller->setSampleCountObserver(nullptr, status);
  rig.controller->arm(status);
  EXPECT_EQ(rig.recorder.log, (std::vector<std::string>{"remove 1376/0/2 kind 4096 flag 1",
                                                        "remove 1376/0/3 kind 4096 flag 1"}));
  EXPECT_EQ(rig.device().armSampleCountFlag, 0u);

  rig.recorder.log.clear();
  rig.controller->disarm(status);
  EXPECT_EQ(status.getCode(), 0);
  // The FIFO's two events come off in the reverse of the order they were added, then the segment
  // event. The sample-count pair is absent because the arm before has already removed it.
  EXPECT_EQ(rig.recorder.log, (std::vector<std::string>{"remove 1377/0/1 kind 4096 flag 0",
                                                        "remove 1377/0/2 kind 4096 flag 0",
                                                        "remove 1376/0/1 kind 4096 flag 1"}));
  EXPECT_TRUE(rig.recorder.live.empty());
  EXPECT_EQ(rig.device().disarms, 1u);
}

TEST(tRemoteSubscriptions, TheFIFOFlagFollowsTheBusKind) {
  tRig rig(1, tKind::kBase, true, true, 9);
  tRecordingOutputTimingSink sink;
  tStatus2 status;
  rig.fifo->attachEventObserver(&sink, status);
  // Subscribes directly on the FIFO, without an arm, so the recorder holds the FIFO's two
  // registrations and nothing from the controller. Compared with the other rigs, whose FIFO
  // entries carry flag 0, this one must give flag 1.
  rig.fifo->subscribe(status);
  EXPECT_EQ(rig.recorder.names(),
            (std::vector<std::string>{"1377/1/2 kind 4096 flag 1", "1377/1/1 kind 4096 flag 1"}));
}

// A registration that fails takes back the one before it, and the arm is
// rolled back by a disarm: nothing stays registered.
TEST(tRemoteSubscriptions, ARefusedRegistrationIsRolledBack) {
  struct tCase {
    const char* name;
    // Counted from 1 in the order of the adds. The refused add still shows up in the log, but it
    // must not get a matching remove.
    uint32_t refuse;  // which add is refused
    std::vector<std::string> log;
  };
  // In the last row the fifth add fails. The sample-count subscription first takes back its own
  // event 2, then the disarm removes the FIFO's events 1 and 2 and finally the segment event. In
  // the first row the FIFO cleans up after itself and the disarm finds nothing more to remove.
  const tCase cases[] = {
      {"the FIFO's second", 2,
       {"add 1377/0/2 kind 4096 flag 0", "add 1377/0/1 kind 4096 flag 0", "remove 1377/0/2 kind 4096 flag 0"}},
      {"the segment subscription", 3,
       {"add 1377/0/2 kind 4096 flag 0", "add 1377/0/1 kind 4096 flag 0", "add 1376/0/1 kind 4096 flag 1",
        "remove 1377/0/1 kind 4096 flag 0", "remove 1377/0/2 kind 4096 flag 0"}},
      {"the sample-count error event", 5,
       {"add 1377/0/2 kind 4096 flag 0", "add 1377/0/1 kind 4096 flag 0", "add 1376/0/1 kind 4096 flag 1",
        "add 1376/0/2 kind 4096 flag 1", "add 1376/0/3 kind 4096 flag 1", "remove 1376/0/2 kind 4096 flag 1",
        "remove 1377/0/1 kind 4096 flag 0", "remove 1377/0/2 kind 4096 flag 0", "remove 1376/0/1 kind 4096 flag 1"}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tRig rig(0, tKind::kBase, true);
    tObserved o;
    tStatus2 status;
    eventSettings(rig, status);
    rig.controller->attachSegmentObserver(&o.segment, status);
    rig.fifo->attachEventObserver(&o.fifoSink, status);
    rig.controller->setSampleCountObserver(&o.counts, status);
    rig.recorder.refuseAdd = c.refuse;
    rig.controller->arm(status);
    EXPECT_EQ(status.getCode(), -50352);
    EXPECT_EQ(rig.recorder.log, c.log);
    EXPECT_TRUE(rig.recorder.live.empty());
    // The subscribed flags must agree with the recorder. A flag left set would make a later arm
    // skip the registration, as a repeated arm adds nothing for what it believes is registered.
    EXPECT_FALSE(rig.fifo->isSubscribed());
    EXPECT_FALSE(rig.controller->segmentSubscribed());
    EXPECT_FALSE(rig.controller->sampleCountSubscribed());
    // The device is armed before the events are registered, so a failure in the registrations has
    // to undo an arm that already took effect.
    EXPECT_EQ(rig.device().disarms, 1u) << "the armed device is disarmed again";
    EXPECT_EQ(rig.pool->freeCount(), 3u);
  }
}

TEST(tRemoteSubscriptions, ArmWithoutASegmentObserverDisarmsAgain) {
  tRig rig(0, tKind::kBase, true);
  tRecordingOutputTimingSink fifoSink;
  tStatus2 status;
  eventSettings(rig, status);
  rig.fifo->attachEventObserver(&fifoSink, status);
  rig.controller->arm(status);
  EXPECT_EQ(status.getCode(), -50150);
  // The code -50150 is shared by several refusals in these classes, so the source name and the
  // line are what identify the missing segment observer.
  EXPECT_EQ(fileOf(status), "tBraidQTM3OutputTimingControllerPrimitive");
  EXPECT_EQ(lineOf(status), 299u);
  // The missing observer is noticed after the arm request went out. The disarm must be sent
  // although the caller's status already holds the error, and a plain disarm call on that status
  // would send nothing.
  EXPECT_EQ(rig.notes(), (std::vector<std::string>{timingNote(0, 11), timingNote(0, 14)}))
      << "armed, then disarmed again";
  EXPECT_TRUE(rig.recorder.live.empty()) << "the FIFO is not left subscribed";
  EXPECT_FALSE(rig.fifo->isSubscribed());
}

TEST(tRemoteSubscriptions, TheDestructorsTakeBackWhatIsRegistered) {
  {
    tRig rig(0, tKind::kEduLAB, true);
    tObserved o;
    tStatus2 status;
    eventSettings(rig, status);
    rig.controller->attachSegmentObserver(&o.segment, status);
    rig.fifo->attachEventObserver(&o.fifoSink, status);
    rig.controller->setSampleCountObserver(&o.counts, status);
    rig.controller->arm(status);
    ASSERT_EQ(status.getCode(), 0);
    // A student device adds one registration to the five of the base controller. The count has to
    // be 6 before the destructors run, or an empty list afterwards would prove nothing.
    EXPECT_EQ(rig.recorder.live.size(), 6u) << "FIFO 2, segment, sample count 2, the student device's faults";
    EXPECT_EQ(rig.board.output().powerTaskQueries, 1u);
    // No disarm comes before this, so the destructors themselves have to remove the registrations.
    // The controller goes first because it is built with a pointer to the FIFO.
    rig.controller.reset();
    rig.fifo.reset();
    EXPECT_TRUE(rig.recorder.live.empty());
  }
}

TEST(tRemoteSubscriptions, TheStudentDevicesFaultsFromArmToDisarm) {
  tRig rig(0, tKind::kEduLAB, true);
  tStatus2 status;
  rig.configure(status);
  rig.controller->arm(status);
  ASSERT_EQ(status.getCode(), 0);
  // 57005 is 0xDEAD, the fault event of class 3217. It stands alone because these settings do not
  // ask for segment events and no other observer is attached.
  EXPECT_EQ(rig.recorder.names(), (std::vector<std::string>{"3217/0/57005 kind 4096 flag 1"}));
  EXPECT_EQ(rig.notes(), (std::vector<std::string>{timingNote(0, 11), "class 3218 object 0 method 9"}));
  rig.controller->disarm(status);
  EXPECT_TRUE(rig.recorder.live.empty());

  // A refused power-task request disarms again.
  rig.board.clearLog();
  // Makes the step after the arm request fail: method 9 of class 3218 is refused, so the device is
  // already armed and method 14 has to follow.
  rig.board.output().statusFor(3218, 9, -200400);
  tStatus2 refused;
  rig.controller->arm(refused);
  EXPECT_EQ(refused.getCode(), -200400);
  EXPECT_TRUE(rig.recorder.live.empty());
  EXPECT_EQ(rig.notes(), (std::vector<std::string>{timingNote(0, 11), "class 3218 object 0 method 9",
                                                  timingNote(0, 14)}));
}

// ---------------------------------------------------------------------------
// Events

TEST(tRemoteEvents, FIFOEventsSetTheFlagsOnlyWithAnObserver) {
  struct tCase {
    const char* name;
    std::vector<uint16_t> events;
    bool observer;
    uint32_t state1, bit26, bit25;
    uint32_t calls;
  };
  // Each event replaces the flags and does not add to them: event 2 sets state 1 and bit 26, a
  // following event 1 leaves bit 25 alone set, and an unknown event 7 leaves none. The observer is
  // called for the unknown event too, hence 2 calls in the last row.
  const tCase cases[] = {
      {"no observer: nothing changes", {2}, false, 0, 0, 0, 0},
      {"event 2: state 1 and bit 26", {2}, true, 1, 1, 0, 1},
      {"event 2 then event 1: only bit 25", {2, 1}, true, 0, 0, 1, 2},
      {"an event of another id clears them", {2, 7}, true, 0, 0, 0, 2},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tRig rig(0, tKind::kBase, true);
    tRecordingOutputTimingSink sink;
    tStatus2 status;
    if (c.observer) rig.fifo->attachEventObserver(&sink, status);
    for (uint16_t e : c.events) {
      tStatus2 good;
      // The return value 1 does not depend on an observer, while the status does matter: on one
      // that holds an error the same call gives 0, as checked at the end of the loop.
      EXPECT_EQ(rig.fifo->onDeviceEvent(1377, 0, e, 0, nullptr, nullptr, good), 1u);
    }
    tStatus2 look;
    EXPECT_EQ(rig.fifo->isState1(look) ? 1u : 0u, c.state1);
    EXPECT_EQ(rig.fifo->getStatusBit26(look), c.bit26);
    EXPECT_EQ(rig.fifo->getStatusBit25Flag(), c.bit25);
    // The controller has to report the same bit 25 as the FIFO, which is where the event arrived.
    EXPECT_EQ(rig.controller->getStatusBit25(look), c.bit25);
    EXPECT_EQ(sink.interrupts(), c.calls);
    EXPECT_EQ(sink.events(), c.calls);
    tStatus2 earlier;
    fail(earlier);
    EXPECT_EQ(rig.fifo->onDeviceEvent(1377, 0, 2, 0, nullptr, nullptr, earlier), 0u);
  }
}

TEST(tRemoteEvents, TimingEventsReachTheirObservers) {
  tRig rig(0, tKind::kBase, true);
  tRecordingOutputTimingSink segment;
  segment.answer(1);
  tRecordingSampleCountObserver counts;
  nTestFakes::tRecordingHardwareObserver observer;
  tStatus2 status;
  rig.configure(status);
  rig.controller->eventNotifier()->attachObserver(&observer, status);
  ASSERT_EQ(status.getCode(), 0);
  // Feeds an event straight into the controller as the event source would, with a clean status
  // each time so that one event cannot block the next.
  auto event = [&](uint16_t id) {
    tStatus2 good;
    return rig.controller->onDeviceEvent(1376, 0, id, 0, nullptr, nullptr, good);
  };
  // Without observers.
  EXPECT_EQ(event(1), 1u);
  EXPECT_EQ(rig.controller->getSegmentEventSeen(), 1u);
  EXPECT_EQ(event(2), 1u);
  // Sample-count events are counted even while nobody observes them. That is why the observer
  // attached later sees 1 as its first value.
  EXPECT_EQ(rig.controller->sampleCountEvents(), 1u);
  // With them.
  rig.controller->attachSegmentObserver(&segment, status);
  rig.controller->setSampleCountObserver(&counts, status);
  EXPECT_EQ(event(1), 1u);
  EXPECT_EQ(segment.interrupts(), 1u);
  EXPECT_EQ(segment.events(), 0u) << "only an answer of 2 asks for the event itself";
  segment.answer(2);
  event(1);
  EXPECT_EQ(segment.events(), 1u);
  event(2);
  event(2);
  // One event came before the observer was attached, so the counter stood at 1. The two events
  // here report 1 and then 2 and leave it at 3.
  EXPECT_EQ(counts.counts(), (std::vector<uint64_t>{1, 2})) << "the counter before each increment";
  EXPECT_FALSE(counts.statusGiven());
  EXPECT_EQ(event(3), 1u);
  // Event 3 goes to the notifier's observer as code -200992 and not to the sample-count observer.
  EXPECT_EQ(observer.events(), (std::vector<int32_t>{-200992}));
  EXPECT_EQ(event(9), 1u);
  EXPECT_EQ(observer.events().size(), 1u) << "another event is nothing";
  tStatus2 earlier;
  fail(earlier);
  EXPECT_EQ(rig.controller->onDeviceEvent(1376, 0, 3, 0, nullptr, nullptr, earlier), 0u);
  EXPECT_EQ(observer.events().size(), 1u);
}

TEST(tRemoteEvents, TheStudentDevicesFaultToTheFirstClaimant) {
  struct tCase {
    const char* name;
    uint16_t classId;
    uint16_t eventId;
    int32_t value;
    std::vector<int32_t> codes;
  };
  // A negative value sent with 0xDEAD is taken as the error code itself. Zero and positive values
  // are not errors, so the claimant gets -50006 in their place, as it does for another event of
  // class 3217. Class 1376 bypasses the claimant and sets the segment flag.
  const tCase cases[] = {
      {"0xDEAD with -50150 passes it through", 3217, 0xDEAD, -50150, {-50150}},
      {"0xDEAD with 0", 3217, 0xDEAD, 0, {-50006}},
      {"0xDEAD with a positive value", 3217, 0xDEAD, 5, {-50006}},
      {"another event of the class", 3217, 1, -50150, {-50006}},
      {"the timing object's events go to the base", 1376, 1, -50150, {}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tRig rig(0, tKind::kEduLAB, true);
    tRecordingPLLObserver claimant;
    tStatus2 status;
    rig.controller->claimFirst(&claimant, status);
    tStatus2 good;
    EXPECT_EQ(rig.controller->onDeviceEvent(c.classId, 0, c.eventId, c.value, nullptr, nullptr, good), 1u);
    EXPECT_EQ(claimant.codes(), c.codes);
    if (c.classId == 1376) {
      EXPECT_EQ(rig.controller->getSegmentEventSeen(), 1u);
    }
  }
  tRig rig(0, tKind::kEduLAB, true);
  tStatus2 good;
  // The fault is still accepted with a return of 1 when the first claim slot is empty.
  EXPECT_EQ(rig.controller->onDeviceEvent(3217, 0, 0xDEAD, -1, nullptr, nullptr, good), 1u) << "no claimant";
}

// The whole road over the transport: the board fires, the notifier's
// observer hears the codes the local path reports.
TEST(tRemoteEvents, OverTheTransportToTheNotifiersObserver) {
  struct tCase {
    const char* name;
    uint16_t objectId;
    std::function<void(nSim::tSimBraidBoard&)> fire;
    std::vector<int32_t> codes;
    uint32_t segments;
  };
  // Object 0 and object 1 give different codes for the same FIFO event 1. The row with another
  // object's FIFO fires on object 1 while the rig sits on object 0, so it checks that the
  // registration filters by object.
  const tCase cases[] = {
      {"the FIFO ran dry", 0, [](auto& b) { nSim::fireOutputFIFOEvent(b, 0, 2); }, {-200621}, 0},
      {"the AO block's error", 0, [](auto& b) { nSim::fireOutputFIFOEvent(b, 0, 1); }, {-200018}, 0},
      {"the CDO block's error", 1, [](auto& b) { nSim::fireOutputFIFOEvent(b, 1, 1); }, {-200716}, 0},
      {"another object's FIFO is not ours", 0, [](auto& b) { nSim::fireOutputFIFOEvent(b, 1, 2); }, {}, 0},
      {"a segment", 0, [](auto& b) { nSim::fireOutputTimingEvent(b, 0, 1); }, {}, 1},
      {"a sample-count error", 0, [](auto& b) { nSim::fireOutputTimingEvent(b, 0, 3); }, {-200992}, 0},
      {"a student fault on a board that is not one", 0, [](auto& b) { nSim::fireStudentFault(b, -5); }, {}, 0},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tRig rig(c.objectId);
    nTestFakes::tRecordingHardwareObserver observer;
    tRecordingSampleCountObserver counts;
    tStatus2 status;
    eventSettings(rig, status);
    rig.controller->setSampleCountObserver(&counts, status);
    // No segment observer is attached by hand, yet these settings require one. Attaching to the
    // notifier is what lets the arm below succeed, so it has to come first.
    rig.controller->eventNotifier()->attachObserver(&observer, status);
    rig.controller->arm(status);
    ASSERT_EQ(status.getCode(), 0);
    c.fire(rig.board);
    EXPECT_EQ(observer.events(), c.codes);
    EXPECT_EQ(observer.segments(), c.segments);
    EXPECT_EQ(rig.device(c.objectId).stops, 0u) << "a USB board's controller is not stopped by an event";
    rig.controller->disarm(status);
    rig.controller->eventNotifier()->detachObserver(status);
    EXPECT_EQ(status.getCode(), 0);
    // The same event once more, after the disarm and the detach: the recorded codes must be
    // unchanged.
    c.fire(rig.board);
    EXPECT_EQ(observer.events(), c.codes) << "nothing after the disarm";
  }
}

TEST(tRemoteEvents, AStudentFaultDuringTheStartReachesTheClaimant) {
  tRig rig(0, tKind::kEduLAB);
  tRecordingPLLObserver claimant;
  tStatus2 status;
  rig.configure(status);
  rig.controller->claimFirst(&claimant, status);
  rig.controller->arm(status);
  // Queues the fault to follow the reply to method 12, the start request, so it arrives while the
  // start is under way. Its code must go to the claimant and stay out of the status of the start.
  rig.board.output().fireAfter(1376, 12, {3217, 0, 0xDEAD, -200999});
  rig.controller->start(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(claimant.codes(), (std::vector<int32_t>{-200999}));
  rig.controller->disarm(status);
  nSim::fireStudentFault(rig.board, -1);
  EXPECT_EQ(claimant.codes().size(), 1u) << "unsubscribed at disarm";
}

// ---------------------------------------------------------------------------
// Construction under failing allocations

TEST(tRemoteConstruction, EveryFailingAllocationLeavesNothingBehind) {
  nSim::tSimBraidBoard board;
  tStatus2 setup;
  nVQBXL100::tBraidTransport* transport = nVQBXL100::tBraidTransport::create(board, {}, setup);
  nVQBXL100::iBTIDPool* pool = nVQBXL100::tBTIDPoolFactory::create(setup);
  const uint8_t ids[] = {1, 2};
  pool->initialize(ids, 2, -88710, setup);
  ASSERT_EQ(setup.getCode(), 0);
  tBusDescriptor bus{kBusKindUSB};
  tProductCapsRecord caps{};
  caps.bus = &bus;
  // Board, transport, pool and PLL object live outside the sweep and serve all runs. Anything a
  // failed construction leaves registered or held in them would carry over into the next run.
  nVQQTM3R100::tPLLPrimitive pll;
  for (tKind kind : {tKind::kBase, tKind::kEduLAB}) {
    SCOPED_TRACE(kind == tKind::kBase ? "base" : "student device");
    nTestSupport::tSweepOptions options;
    // These two numbers are what a construction can change in the shared objects. A PLL observer
    // left attached or a transfer id not given back would alter the text.
    options.snapshot = [&] {
      return "PLL observers " + std::to_string(pll.observerCount()) + ", free ids " +
             std::to_string(pool->freeCount());
    };
    const uint64_t runs = nTestSupport::sweepAllocationFailures(
        [&](const nTestSupport::tSweepRun&) {
          tStatus2 status;
          // The declaration order matters: the sink is destroyed after the FIFO that points to it,
          // and the FIFO after the controller that is built on it.
          tRecordingOutputTimingSink sink;
          tBraidQTM3OutputFIFOPrimitive fifo(transport, transport, pool, 0, &caps, status);
          auto exercise = [&](tBraidQTM3OutputTimingControllerPrimitive& controller) {
            // Looks at the faults so far, before the subscription below. When the failing
            // allocation belongs to the subscription, the construction has succeeded and must meet
            // the full set of checks.
            if (!nPlatformHarness::tAllocationFaults::fired()) {
              EXPECT_EQ(status.getCode(), 0);
              EXPECT_NE(controller.eventNotifier(), nullptr);
              EXPECT_NE(controller.pllAdapter(), nullptr);
              EXPECT_NE(controller.reserver(), nullptr);
              EXPECT_NE(fifo.reserver(), nullptr);
            } else {
              EXPECT_TRUE(status.isFatal()) << "a failed construction says so";
            }
            // What was built works with what there is, and is taken back.
            tStatus2 use;
            fifo.attachEventObserver(&sink, use);
            fifo.subscribe(use);
          };
          // On the stack: the test's own allocations are not the ones swept.
          if (kind == tKind::kEduLAB) {
            tEduLAB_BraidQTM3OutputTimingControllerPrimitive controller(&caps, transport, transport, pool, &fifo,
                                                                        nullptr, 0, &pll, status);
            exercise(controller);
          } else {
            tBraidQTM3OutputTimingControllerPrimitive controller(&caps, transport, transport, pool, &fifo, nullptr,
                                                                 0, &pll, status);
            exercise(controller);
          }
        },
        options);
    // Guards the sweep itself: with too few runs it would have ended before it reached the
    // allocations of the inner parts.
    EXPECT_GT(runs, 4u) << "reservers, notifier, adapter and the subscriptions allocate";
  }
  nVQBXL100::tBTIDPoolFactory::destroy(pool);
  nVQBXL100::tBraidTransport::destroy(transport);
}

}  // namespace
}  // namespace nBraidOutTest
