// The USB board's bulk input transfer: its primitive tells the transfer
// coordinator exactly once per run whichever of the source-9 event, a
// hardware error or stop comes first (the event from another thread, as the
// device's event context delivers it), and its supervisor reserves a free
// endpoint, hands it to the coordinator and steps it with the generic codes.
// The endpoints are recording doubles of their four operations.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "braid/bulk/iBraidEndpointManager.h"
#include "braid/input/tBraidInputBulkTransferPrimitive.h"
#include "braid/input/tBraidInputBulkTransferSupervisor.h"
#include "braid/input/tBraidInputImmediateTransferSupervisor.h"
#include "braid/input/tBraidQTM3InputFIFOPrimitive.h"
#include "braid/input/tBraidQTM3InputTimingControllerPrimitive.h"
#include "braidInTestSupport.h"
#include "dmacoordination/transferCoordinator.h"
#include "framework/tResourcePool.h"
#include "primitives/input/tInputHardwareEventNotifier.h"
#include "supervisors/tInterchangeableResourcePool.h"
#include "support/statusCodes.h"
#include "testkit/bulkTransferFakes.h"
#include "testkit/sweep.h"

namespace {

using nBulkTest::tCoordinatorPeer;
using nBulkTest::tIdlePeer;
using nBulkTest::tJournal;
using tEndpoint = nBulkTest::tRecordingEndpoint;
using nVQTESSL100::tBraidInputBulkTransferSupervisor;
using nVQTESSL100::tInputDMATransferSettings;
using nVQTESSL100::tInterchangeableResourcePool;
using nVQTESSP100::iBraidEndpointManager;
using nVQTESSP100::iInputFIFOPrimitive;
using nVQTESSP100::iInputTimingEventCounter;
using nVQTESSP100::iInputTimingEventSink;
using nVQTESSP100::tBraidEndpointLeafPool;
using nVQTESSP100::tBraidInputBulkTransferPrimitive;
using nVQTESSP100::tBraidQTM3InputFIFOPrimitive;
using nVQTESSP100::tInputHardwareEventNotifier;
using tPrimitive = tBraidInputBulkTransferPrimitive;

const tGUID kBoard{{0x00C0FFEE, 1, 2, 3}};
constexpr const char* kEndpointType = "BraidEndpointManager";
// The two ids that tMap resolves. The settings carry them into link, and an id outside this pair
// finds no supervisor, which the wrong-peer test uses by setting 99.
constexpr uint32_t kTiming = 1;
constexpr uint32_t kCoordinator = 2;

// The device FIFO itself, inert (built on a failed status: it keeps only the
// endpoint it is told).
struct tInertFIFO {
  struct tRefusal {
    tRefusal() { status.setCode(kErrMissingObject, "test", "fifo", 1); }
    tStatus2 status;
  };
  tInertFIFO() : fifo(nullptr, nullptr, nullptr, 2, nullptr, refusal.status) {}
  // Must stay declared before fifo: members are built in declaration order, and the FIFO's
  // constructor has to receive this status already failed.
  tRefusal refusal;
  tBraidQTM3InputFIFOPrimitive fifo;
};

// The timing controller as the transfer sees it: the source-9 sink it was
// given, whether the event fired, a real notifier, the device FIFO.
class tController final : public nVQTESSP100::iInputTimingControllerPrimitive {
 public:
  explicit tController(tJournal& j) : _j(j), _notifier(this, nullptr) {}

  // The device's event: the controller notes it, then calls the sink.
  void fireSource9() {
    // The flag goes up before the sink is called, so a sink that asks hasSource9Fired from inside
    // onEvent reads 1. With no sink attached, the flag is the event's only trace.
    fired.store(1);
    // The pointer is loaded once into a local, so the null check and the call use the same value
    // even if clearSource9Observer stores null between them on another thread.
    if (iInputTimingEventSink* sink = source9.load()) sink->onEvent();
  }
  tInertFIFO inert;
  iInputFIFOPrimitive* fifoOrNull = &inert.fifo;
  // Atomic, like the flag below, because the race test fires the event on a second thread while
  // the test thread is in stop.
  std::atomic<iInputTimingEventSink*> source9{nullptr};
  std::atomic<uint32_t> fired{0};
  tInputHardwareEventNotifier& notifier() { return _notifier; }
  // Makes getEventNotifier answer null while notifier() still reaches the real object, so a test
  // can check afterwards that no observer was left on it.
  bool withoutNotifier = false;

  // Attaching and detaching are journaled whatever the outcome, because the tests compare their
  // order with the entries of the endpoints and the action stream in the same journal.
  void setSource9Observer(iInputTimingEventSink* o) override {
    _j.add("setSource9Observer");
    source9.store(o);
  }
  void clearSource9Observer() override {
    _j.add("clearSource9Observer");
    source9.store(nullptr);
  }
  // Reading the flag does not clear it; it stays at 1 until PrimitiveRig::arm stores 0 for the
  // next run.
  uint32_t hasSource9Fired() override { return fired.load(); }
  void setSource12Observer(iInputTimingEventSink*) override {}
  void clearSource12Observer() override {}
  void setSource12Counter(iInputTimingEventCounter*, uint32_t) override {}
  void setBlockSource13Observer(iInputTimingEventSink*) override {}
  void clearBlockSource13Observer() override {}
  void setBlockSource13Counter(iInputTimingEventCounter*) override {}
  void setSource14Observer(iInputTimingEventSink*) override {}
  void clearSource14Observer() override {}
  int32_t errorForStatusBit11() override { return 0; }
  void setBlockSource8Observer(iInputTimingEventSink*) override {}
  void clearBlockSource8Observer() override {}
  int32_t errorForStatusBit15() override { return 0; }
  tInputHardwareEventNotifier* getEventNotifier() override { return withoutNotifier ? nullptr : &_notifier; }
  bool waitForTrigger(uint32_t, uint64_t&, tStatus2&) override { return false; }
  void setStoppedByError(uint32_t) override {}
  void setSettings(const tInputTimingSettingsData&) override {}
  void commit(tStatus2&) override {}
  void arm(tStatus2&) override {}
  void start(tStatus2&) override {}
  uint32_t stop(tStatus2&) override { return 0; }
  void disarm(tStatus2&) override {}
  void uncommit(tStatus2&) override {}
  uint32_t setClockAReloadCount(uint32_t, tStatus2&) override { return 0; }
  void checkStatus(tStatus2&) override {}
  iInputFIFOPrimitive* getFIFO() override { return fifoOrNull; }
  uint64_t getPosition(tStatus2&) override { return 0; }
  bool isFiniteWithoutRepeat() override { return true; }
  void startTimeout(uint64_t, int32_t, tStatus2&) override {}
  bool isTimeoutRunning(tStatus2&) override { return false; }
  void abort(tStatus2&) override {}

 private:
  tJournal& _j;
  tInputHardwareEventNotifier _notifier;
};

// Records calls only when they arrive with a status that is not fatal, so a journaled registration
// or write also shows that nothing had failed before it. The text "write isDone" is fixed: the
// action handed to write is not looked at.
class tActionStream final : public iSoftwareActionStreamWritable {
 public:
  explicit tActionStream(tJournal& j) : _j(j) {}
  void write(tSoftwareAction&, tStatus2& status) override {
    if (!status.isFatal()) _j.add("write isDone");
  }
  void registerSource(uint32_t kind, tStatus2& status) override {
    if (!status.isFatal()) _j.add("registerSource " + std::to_string(kind));
  }
  void unregisterSource(uint32_t kind, tStatus2& status) override {
    if (!status.isFatal()) _j.add("unregisterSource " + std::to_string(kind));
  }
  VQ_OBJECT_CASTS(tActionStream, iSoftwareActionStreamWritable)

 private:
  tJournal& _j;
};

// ---- the primitive alone

struct PrimitiveRig {
  tJournal journal;
  tController controller{journal};
  tActionStream stream{journal};
  tRecordingTransferCoordinator coordinator;
  tPrimitive primitive;

  // Mode, controller, stream and target are all set before commit, since commit is the step that
  // attaches to them. With the default mode the journal already holds "setSource9Observer" and
  // "registerSource 1" when this returns, so tests that compare whole journals have to count those
  // two.
  explicit PrimitiveRig(uint32_t mode = tPrimitive::kCompleteOnSource9) {
    tStatus2 status;
    primitive.setSettings(mode, 0, status);
    primitive.setTimingController(&controller);
    primitive.setActionStream(&stream);
    primitive.setCompletionTarget(&coordinator);
    primitive.commit(status);
    EXPECT_EQ(status.getCode(), 0);
  }
  // The fired flag is reset before the primitive is armed. One rig is armed many times over, and a
  // flag left at 1 by the previous round would look like an event of the new run.
  void arm() {
    tStatus2 status;
    controller.fired.store(0);
    primitive.arm(status);
  }
  int32_t stop() {
    tStatus2 status;
    primitive.stop(status);
    return status.getCode();
  }
};

TEST(BraidBulkInPrimitive, CompletionCases) {
  struct tCase {
    const char* name;
    uint32_t mode;
    int32_t errorBefore;  // reported through the observer before anything else (0: none)
    bool eventBeforeStop;
    int32_t reported;
    size_t isDoneWrites;
  };
  // Whatever finishes the run first decides the reported code. In the fourth row the overflow
  // comes in first, then source 9 fires, then stop runs: the coordinator hears the overflow once,
  // not 0, and one isDone is written. The row in mode 0 still reports a completion, with code 0,
  // but writes no isDone.
  const tCase cases[] = {
      {"event, then stop", 2, 0, true, 0, 1},
      {"stop before the event in mode 2", 2, 0, false, kWarnStoppedBeforeFinished, 1},
      {"stop in another mode", 0, 0, false, 0, 0},
      {"an error, then the event", 2, kErrInputFIFOOverflow, true, kErrInputFIFOOverflow, 1},
      {"an error, then stop", 2, kErrInputFIFOOverflow, false, kErrInputFIFOOverflow, 1},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    PrimitiveRig rig(c.mode);
    rig.arm();
    // The error goes through the observer registered on the notifier rather than straight to the
    // primitive, so these rows also depend on commit having attached it.
    if (c.errorBefore != 0) rig.controller.notifier().observer()->onHardwareEvent(c.errorBefore);
    if (c.eventBeforeStop) rig.controller.fireSource9();
    // Stop returns 0 in every row, even where the run ended with an overflow or a warning: the
    // outcome goes to the coordinator, not into the status of the caller who stops.
    EXPECT_EQ(rig.stop(), 0);
    rig.controller.fireSource9();  // late: changes nothing
    rig.primitive.onHardwareEvent(kErrInputFIFOOverflow);
    // The whole list is compared, so a second completion caused by the late event or the late
    // error above would fail here as surely as a wrong code.
    EXPECT_EQ(rig.coordinator.completions(), std::vector<int32_t>{c.reported});
    EXPECT_EQ(rig.journal.count("write isDone"), c.isDoneWrites);
  }
}

TEST(BraidBulkInPrimitive, TheCoordinatorIsToldOnceWhenTheEventRacesStop) {
  PrimitiveRig rig;
  // Placement 0 fires the event before stop on this thread, 1 fires it on the device thread while
  // stop may be running, and 2 fires it after stop has returned. The two fixed orders pin down the
  // codes that the racing one may produce.
  for (int placement = 0; placement < 3; ++placement) {
    for (int round = 0; round < 100; ++round) {
      rig.arm();
      // The rig lives through all 300 rounds, so completions and writes pile up and each round is
      // judged by its increase.
      const size_t before = rig.coordinator.completions().size();
      const size_t writesBefore = rig.journal.count("write isDone");
      if (placement == 0) rig.controller.fireSource9();
      std::thread device([&] {
        if (placement == 1) rig.controller.fireSource9();
      });
      rig.stop();
      // The join comes before the completions are read, because in placement 1 the event may still
      // be on its way when stop returns. It also keeps a slow event from spilling into the next
      // round's arm.
      device.join();
      if (placement == 2) rig.controller.fireSource9();
      const std::vector<int32_t> told = rig.coordinator.completions();
      // Fatal on purpose: told.back() below needs at least one entry, and a round with a wrong
      // count makes the later counts meaningless.
      ASSERT_EQ(told.size(), before + 1) << "placement " << placement << " round " << round;
      const int32_t code = told.back();
      // Placement 0 must report 0, since the event came first. Placement 2 must report
      // kWarnStoppedBeforeFinished, since stop came first. In placement 1 either side may win, so
      // both codes are accepted, but no other.
      const bool expected = placement == 0   ? code == 0
                            : placement == 2 ? code == kWarnStoppedBeforeFinished
                                             : code == 0 || code == kWarnStoppedBeforeFinished;
      EXPECT_TRUE(expected) << "placement " << placement << " reported " << code;
      EXPECT_EQ(rig.journal.count("write isDone"), writesBefore + 1);
    }
  }
}

TEST(BraidBulkInPrimitive, ACommitThatCannotAttachLeavesNothingAttached) {
  struct tCase {
    const char* name;
    bool stream;
    bool notifier;
  };
  // Each row takes away one thing commit needs: the stream is simply not set, and the notifier is
  // hidden by the controller's flag.
  const tCase cases[] = {{"no action stream in mode 2", false, true}, {"no notifier", true, false}};
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tJournal journal;
    tController controller(journal);
    controller.withoutNotifier = !c.notifier;
    tActionStream stream(journal);
    tPrimitive primitive;
    primitive.setTimingController(&controller);
    if (c.stream) primitive.setActionStream(&stream);
    tStatus2 status;
    primitive.commit(status);
    EXPECT_EQ(status.getCode(), kErrMissingObject);
    // An empty journal asks for more than null pointers do: a commit that attached the sink and
    // then took it back would pass the checks below but leave set and clear entries here. The
    // missing object has to be noticed before anything is attached.
    EXPECT_TRUE(journal.entries().empty());
    EXPECT_EQ(controller.source9.load(), nullptr);
    EXPECT_EQ(controller.notifier().observer(), nullptr);
  }
}

TEST(BraidBulkInPrimitive, UncommitDetachesEverything) {
  PrimitiveRig rig;
  EXPECT_EQ(rig.controller.notifier().observer(), &rig.primitive);
  tStatus2 status;
  rig.primitive.uncommit(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig.controller.source9.load(), nullptr);
  EXPECT_EQ(rig.controller.notifier().observer(), nullptr);
  // Both ways the controller's sink is handled first and the action stream's source second. The
  // run was not armed, so no isDone appears between them.
  EXPECT_EQ(rig.journal.entries(), (std::vector<std::string>{"setSource9Observer", "registerSource 1",
                                                             "clearSource9Observer", "unregisterSource 1"}));
}

// ---- the supervisor in a task

class tFacade final : public iRuntimeFacade {
 public:
  // Hands out the stream for exactly one class token. Any other service, or an unset stream, gives
  // null without touching the status.
  tObject* getService(tClassToken token, tStatus2&) override {
    return stream != nullptr && token == classTokenOf<iSoftwareActionStreamWritable>() ? stream : nullptr;
  }
  iSoftwareActionStreamWritable* stream = nullptr;
};

class tTimingPeer final : public tIdlePeer<iPrimitiveSupervisor>, public nVQTESSL100::iInputTimingControllerSupervisor {
 public:
  explicit tTimingPeer(nVQTESSP100::iInputTimingControllerPrimitive* c) : _controller(c) {}
  nVQTESSP100::iInputTimingControllerPrimitive* getTimingController() const override { return _controller; }
  // The map hands this object out as a plain iPrimitiveSupervisor, so the cast list has to name
  // the timing interface too for a cast to reach getTimingController.
  VQ_OBJECT_CASTS(tTimingPeer, iPrimitiveSupervisor, nVQTESSL100::iInputTimingControllerSupervisor)

 private:
  nVQTESSP100::iInputTimingControllerPrimitive* _controller;
};

class tMap final : public iPrimitiveSupervisorMap {
 public:
  iPrimitiveSupervisor* getSupervisor(uint32_t id, tStatus2&) override {
    if (id == kTiming) return &timing;
    if (id == kCoordinator) return &coordinatorPeer;
    // An unknown id gives null and leaves the status as it was, so the error seen for a wrong peer
    // has to come from the supervisor's own link.
    return nullptr;
  }
  tTimingPeer timing;
  tCoordinatorPeer coordinatorPeer;
  tMap(nVQTESSP100::iInputTimingControllerPrimitive* c, iTransferCoordinator* t) : timing(c), coordinatorPeer(t) {}
};

class BraidBulkInTask : public testing::Test {
 protected:
  void SetUp() override {
    nPlatformHarness::setFrameworkResourcePool(&framework);
    tStatus2 status;
    // The three leaves become members of one interchangeable pool, which is parked under a single
    // identifier. A reservation by that identifier therefore gets a free endpoint, not a named
    // one: the first goes to the first supervisor and the second to the next.
    for (tBraidEndpointLeafPool& leaf : leaves) endpointPool.addMemberPool(&leaf, status);
    framework.addResource(tGeneralIdentifier(kBoard, kEndpointType, 0), &endpointPool, status);
    ASSERT_EQ(status.getCode(), 0);
    facade.stream = &stream;
    settings.endpointIdentifier = tGeneralIdentifier(kBoard, kEndpointType, 0);
    settings.timingSupervisorID = kTiming;
    settings.coordinatorSupervisorID = kCoordinator;
  }
  // Runs before the fixture's members are destroyed, so the framework is not left with the address
  // of a pool that is about to go.
  void TearDown() override { nPlatformHarness::setFrameworkResourcePool(nullptr); }

  // initialize through linkResource.
  int32_t setUp(tBraidInputBulkTransferSupervisor& s) {
    // One status is passed through the four steps, so a step after a failure is entered with that
    // failure in it. A caller that gets an error still has to call tearDown, because earlier steps
    // may have taken something.
    tStatus2 status;
    s.initialize(settings, &facade, status);
    s.link(map, status);
    s.reserveResource(status);
    s.linkResource(status);
    return status.getCode();
  }
  int32_t control(tBraidInputBulkTransferSupervisor& s, uint32_t code) {
    // A fresh status for each code keeps one refused step from blocking the next, which lets the
    // allocation sweep send its whole sequence even when a code in the middle fails.
    tStatus2 status;
    s.control(code, nullptr, nullptr, status);
    return status.getCode();
  }
  // Undoes setUp in reverse order. It starts from a clean status, so it does its work after a
  // failed setUp as well, and the tests call it in that state.
  int32_t tearDown(tBraidInputBulkTransferSupervisor& s) {
    tStatus2 status;
    s.unlinkResource(status);
    s.releaseResource(status);
    s.unlink(status);
    return status.getCode();
  }

  // The order of these members matters. The endpoints, the controller and the stream refer to the
  // journal, the leaves to the endpoints, the pools to what is added to them, and the map to the
  // controller and the coordinator. Each is therefore built after, and destroyed before, what it
  // points at.
  tJournal journal;
  tEndpoint endpoints[3] = {{journal, 1}, {journal, 2}, {journal, 3}};
  tBraidEndpointLeafPool leaves[3] = {tBraidEndpointLeafPool(&endpoints[0]), tBraidEndpointLeafPool(&endpoints[1]),
                                      tBraidEndpointLeafPool(&endpoints[2])};
  tInterchangeableResourcePool endpointPool;
  tResourcePool framework;
  tController controller{journal};
  tActionStream stream{journal};
  tRecordingTransferCoordinator coordinator;
  tMap map{&controller, &coordinator};
  tFacade facade;
  tInputDMATransferSettings settings;
};

TEST_F(BraidBulkInTask, ARunStepsTheEndpointWithTheCodesAndTellsTheCoordinatorOnce) {
  // Another task holds the first endpoint.
  tBraidInputBulkTransferSupervisor other;
  ASSERT_EQ(setUp(other), 0);
  tBraidInputBulkTransferSupervisor s;
  ASSERT_EQ(setUp(s), 0);
  ASSERT_EQ(s.getEndpointManager(), &endpoints[1]);
  EXPECT_EQ(endpoints[1].direction, iBraidEndpointManager::kDirectionIn);
  EXPECT_EQ(endpoints[1].width, 16u);
  EXPECT_EQ(endpoints[1].streaming.linked, 1u);
  // The device FIFO is told the number of the endpoint that was actually reserved. The other
  // supervisor holds endpoint 1, so this one must be 2.
  EXPECT_EQ(controller.inert.fifo.endpoint(), 2u);
  EXPECT_EQ(coordinator.endpointStream(), &endpoints[1].streaming);
  EXPECT_EQ(coordinator.endpointContext(), 0x102u);

  journal.clear();
  // Code 1 attaches the primitive and then opens the endpoint, and the endpoint is activated
  // before the event is fired. The event comes before code 3, so the run is already complete when
  // it is stopped.
  for (uint32_t code : {1u, 4100u, 2u}) EXPECT_EQ(control(s, code), 0) << code;
  controller.fireSource9();
  for (uint32_t code : {3u, 4101u, 4u}) EXPECT_EQ(control(s, code), 0) << code;
  // The single isDone stands between activate and deactivate, and the endpoint is closed last,
  // after the sink and the source are detached.
  EXPECT_EQ(journal.entries(),
            (std::vector<std::string>{"setSource9Observer", "registerSource 1", "open 2", "activate 2", "write isDone",
                                      "deactivate 2", "clearSource9Observer", "unregisterSource 1", "close 2"}));
  // One entry with 0: the stop that followed the event added no second completion.
  EXPECT_EQ(coordinator.completions(), std::vector<int32_t>{0});

  EXPECT_EQ(tearDown(s), 0);
  EXPECT_EQ(endpoints[1].streaming.linked, 0u);
  EXPECT_EQ(controller.inert.fifo.endpoint(), tBraidQTM3InputFIFOPrimitive::kNoEndpoint);
  EXPECT_EQ(coordinator.endpointStream(), nullptr);
  EXPECT_EQ(tearDown(other), 0);
  // This count covers both supervisors, so it can be 0 only after the other task's endpoint has
  // been given back too.
  EXPECT_EQ(framework.reservationCount(), 0u);
}

TEST_F(BraidBulkInTask, AnEndpointThatFailsToOpenUndoesTheCommit) {
  tBraidInputBulkTransferSupervisor s;
  ASSERT_EQ(setUp(s), 0);
  // Set after setUp, so the endpoint is reserved and linked normally and only the open made by
  // code 1 is refused.
  endpoints[0].refuse = "open";
  journal.clear();
  EXPECT_EQ(control(s, 1), kErrTimeout);
  // The primitive attaches before the open, so a failing open must detach it again, or the
  // controller would keep a sink of a run that did not commit. The refused open leaves no entry of
  // its own.
  EXPECT_EQ(journal.entries(), (std::vector<std::string>{"setSource9Observer", "registerSource 1",
                                                         "clearSource9Observer", "unregisterSource 1"}));
  EXPECT_EQ(controller.notifier().observer(), nullptr);
  EXPECT_EQ(tearDown(s), 0);
}

TEST_F(BraidBulkInTask, ACancelStopsThenDeactivatesThenUncommitsThenCloses) {
  tBraidInputBulkTransferSupervisor s;
  ASSERT_EQ(setUp(s), 0);
  for (uint32_t code : {1u, 4100u, 2u}) ASSERT_EQ(control(s, code), 0);
  journal.clear();
  tStatus2 status;
  s.requestCancel(status);
  // The request by itself touches neither primitive nor endpoint; all of the unwinding happens in
  // commitCancel.
  EXPECT_TRUE(journal.entries().empty());
  s.commitCancel(status);
  EXPECT_EQ(status.getCode(), 0);
  // Source 9 did not fire, so stopping the primitive is what ends the run: it writes isDone and
  // reports the warning before the endpoint is deactivated. The close again follows the detaching.
  EXPECT_EQ(journal.entries(), (std::vector<std::string>{"write isDone", "deactivate 1", "clearSource9Observer",
                                                         "unregisterSource 1", "close 1"}));
  EXPECT_EQ(coordinator.completions(), std::vector<int32_t>{kWarnStoppedBeforeFinished});
  EXPECT_EQ(tearDown(s), 0);
}

TEST_F(BraidBulkInTask, SampleSizesGiveTheEndpointWidth) {
  struct tCase {
    uint32_t size;
    int32_t code;
    uint32_t width;
  };
  // The width is eight times the size, as 4 gives 32, and an unset size counts as 2 and gives 16.
  // The last row is about overflow: 0x20000002 times 8 is 0x100000010, which wraps in 32 bits to
  // 16, a valid width. The size itself has to be checked, not the product.
  const tCase cases[] = {{1, 0, 8},
                         {2, 0, 16},
                         {4, 0, 32},
                         {tInputDMATransferSettings::kSampleSizeUnset, 0, 16},
                         {3, kErrNotAllowed, 0},
                         {0, kErrNotAllowed, 0},
                         {0x20000002, kErrNotAllowed, 0}};
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.size);
    settings.sampleSize = c.size;
    // Cleared in each row, so the expected width 0 of a refused size means that the endpoint was
    // not configured, not that it kept an older value.
    endpoints[0].width = 0;
    tBraidInputBulkTransferSupervisor s;
    EXPECT_EQ(setUp(s), c.code);
    EXPECT_EQ(endpoints[0].width, c.width);
    // Also needed after a refused size. The count below must return to 0, and the next row relies
    // on endpoint 1 being free again.
    tearDown(s);
    EXPECT_EQ(framework.reservationCount(), 0u);
  }
}

TEST_F(BraidBulkInTask, CodesAreCheckedBeforeThePrimitive) {
  tBraidInputBulkTransferSupervisor s;
  tStatus2 status;
  s.initialize(settings, &facade, status);
  // Nothing is reserved here either, yet the answer is "unsupported" rather than "missing object",
  // which shows that the code is checked first.
  EXPECT_EQ(control(s, 0x1007), kErrUnsupported);
  EXPECT_EQ(control(s, 1), kErrMissingObject);  // enabled, but nothing reserved
}

TEST_F(BraidBulkInTask, PeersOfAnotherClassAreRefusedAtLink) {
  // Breaks one peer id at a time and puts it back afterwards, so the second pass has a valid
  // timing peer and can only fail on the coordinator.
  for (uint32_t* id : {&settings.timingSupervisorID, &settings.coordinatorSupervisorID}) {
    const uint32_t kept = *id;
    *id = 99;
    tBraidInputBulkTransferSupervisor s;
    tStatus2 status;
    s.initialize(settings, &facade, status);
    s.link(map, status);
    EXPECT_EQ(status.getCode(), kErrWrongClass);
    *id = kept;
  }
}

TEST_F(BraidBulkInTask, FailingAllocationsLeaveNothingHeldAndTellTheCoordinatorAtMostOnce) {
  auto run = [&] {
    // The coordinator is shared by all runs of the sweep, so the limit of one completion is
    // measured from the count at the start of each run.
    const size_t told = coordinator.completions().size();
    {
      tBraidInputBulkTransferSupervisor s;
      if (setUp(s) == 0) {
        // The results are ignored because any step may be the one whose allocation fails; what
        // matters is the state left afterwards.
        for (uint32_t code : {1u, 4100u, 2u, 3u, 4101u, 4u}) control(s, code);
      }
      tearDown(s);
    }
    // At most one rather than exactly one: a run that fails before it is started has nothing to
    // report. The supervisor has left its scope by now, so these checks also cover its destructor.
    EXPECT_LE(coordinator.completions().size(), told + 1);
    EXPECT_EQ(framework.reservationCount(), 0u);
    EXPECT_EQ(endpoints[0].streaming.linked, 0u);
    EXPECT_EQ(controller.source9.load(), nullptr);
  };
  run();  // once whole, so the framework's record list has its storage
  nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) { run(); });
}

}  // namespace

namespace {

using nVQTESSL100::tBraidInputImmediateTransferSupervisor;

// The remote immediate supervisor reserves its transfer by the settings'
// identifier from the pool the remote driver parks it in, and arms.
TEST(BraidInputImmediateSupervisor, ReservesTheParkedTransferAndEnablesArmOnly) {
  tResourcePool framework;
  nPlatformHarness::setFrameworkResourcePool(&framework);
  tJournal journal;
  tActionStream stream(journal);
  tFacade facade;
  facade.stream = &stream;
  nVQTESSL100::tInputImmediateTransferSettings settings;
  settings.primitiveIdentifier = tGeneralIdentifier(kBoard, "AIImmediateTransfer", 0);

  tBraidInputImmediateTransferSupervisor s;
  tStatus2 status;
  s.initialize(settings, &facade, status);
  ASSERT_EQ(status.getCode(), 0);
  // Initialize alone decides which generic codes the supervisor accepts: 4100 is enabled and its
  // counterpart 4101 is not.
  EXPECT_TRUE(s.getTracker().isEnabled4100());
  EXPECT_FALSE(s.getTracker().isEnabled4101());
  // Nothing parked under the identifier yet.
  s.reserveResource(status);
  // The status was still 0 before the reservation, so this code comes from looking up an
  // identifier under which nothing is parked. The failure must leave neither a primitive nor a
  // counted reservation.
  EXPECT_EQ(status.getCode(), kErrNoSuchResource);
  EXPECT_EQ(s.getPrimitive(), nullptr);
  EXPECT_EQ(framework.reservationCount(), 0u);
  // The pool is a local of this test, so the framework has to let go of it before the scope ends.
  nPlatformHarness::setFrameworkResourcePool(nullptr);
}

}  // namespace

namespace {

// Over the device itself: the Braid timing controller on the simulated
// board, its source-9 event fired on another thread while the task stops.
TEST(BraidBulkInOverTheDevice, TheTriggerAndStopRaceAndTheCoordinatorIsToldOnce) {
  for (int round = 0; round < 20; ++round) {
    // A new board, controller and coordinator for each round, so the counts below are absolute and
    // not increases.
    nBraidInTest::tRig rig;
    tStatus2 status;
    tBraidQTM3InputFIFOPrimitive fifo(rig.transport, rig.events.get(), rig.pool, 2, &rig.product, status);
    nVQTESSP100::tBraidQTM3InputTimingControllerPrimitive controller(rig.transport, rig.events.get(), rig.pool, &fifo,
                                                                     2, &rig.pll, status);
    tInputHardwareEventNotifier notifier(&controller, &rig.product);
    controller.bindDevice(&rig.product, status);
    // Has to come before the primitive's commit, which fails with kErrMissingObject when the
    // controller has no notifier.
    controller.attachEventNotifier(&notifier, status);
    ASSERT_EQ(status.getCode(), 0);

    tJournal journal;
    tActionStream stream(journal);
    tRecordingTransferCoordinator coordinator;
    tPrimitive primitive;
    primitive.setTimingController(&controller);
    primitive.setActionStream(&stream);
    primitive.setCompletionTarget(&coordinator);
    // The primitive commits before the controller and is armed before the controller starts, so
    // its sink is in place and ready by the time a trigger can fire.
    primitive.commit(status);
    controller.commit(status);
    controller.arm(status);
    primitive.arm(status);
    controller.start(status);
    ASSERT_EQ(status.getCode(), 0);

    // The first round lets the event land before stop: it must arrive.
    std::thread device([&] { rig.device.fireTrigger(2); });
    // The thread is joined exactly once on either path: before stop in round 0, after it in the
    // others. A std::thread destroyed while still joinable ends the process, and the completions
    // may be read only once the event has been delivered.
    if (round == 0) device.join();
    primitive.stop(status);
    if (round != 0) device.join();
    EXPECT_EQ(status.getCode(), 0);
    const std::vector<int32_t> told = coordinator.completions();
    ASSERT_EQ(told.size(), 1u) << "round " << round;
    EXPECT_TRUE(round != 0 || controller.hasSource9Fired() == 1u);
    // Round 0 must report 0, because its event was delivered before stop. In later rounds stop may
    // win, and then the warning is just as correct.
    EXPECT_TRUE(told[0] == 0 || (round != 0 && told[0] == kWarnStoppedBeforeFinished)) << told[0];
    EXPECT_EQ(journal.count("write isDone"), 1u);
    primitive.uncommit(status);
    EXPECT_EQ(status.getCode(), 0);
    // The primitive is destroyed before the notifier, as locals go in reverse order, so an
    // observer left here would point at a dead object.
    EXPECT_EQ(notifier.observer(), nullptr);
  }
}

}  // namespace
