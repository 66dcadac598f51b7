// The USB board's bulk output transfer: the device FIFO's transfers on at
// arm and off again, the wait at start for the coordinator's first data,
// the completion told once per run (stop, the controller's error reporter or
// the notifier's observer, from another thread), the hardware code the task
// sees, and the supervisor's endpoint with its direction and width. The
// endpoints are recording doubles of their four operations.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "braid/output/tBraidOutputBulkTransferPrimitive.h"
#include "braid/output/tBraidOutputBulkTransferSupervisor.h"
#include "dmacoordination/transferCoordinator.h"
#include "framework/tResourcePool.h"
#include "harness/clock.h"
#include "supervisors/tInterchangeableResourcePool.h"
#include "supervisors/tSettingsFrame.h"
#include "support/statusCodes.h"
#include "testkit/sweep.h"
#include "testkit/bulkTransferFakes.h"

namespace {

using nBulkTest::tCoordinatorPeer;
using nBulkTest::tIdlePeer;
using nBulkTest::tJournal;
using tEndpoint = nBulkTest::tRecordingEndpoint;
using nVQTESSL100::tBraidOutputBulkTransferSupervisorOf;
using nVQTESSL100::tInterchangeableResourcePool;
using nVQTESSP100::iBraidEndpointManager;
using nVQTESSP100::iOutputFIFOPrimitive;
using nVQTESSP100::iOutputTimingController;
using nVQTESSP100::iOutputTimingEventSink;
using nVQTESSP100::tBraidEndpointLeafPool;
using nVQTESSP100::tBraidOutputBulkTransferPrimitive;
using nVQTESSP100::tBulkOutputTransferWords;
using tPrimitive = tBraidOutputBulkTransferPrimitive;

// The same board id and type string appear in the settings' identifier and in the fixture's
// registration of the endpoint pool. The supervisor finds its endpoints by that match, so change
// them together.
const tGUID kBoard{{0x00C0FFEE, 1, 2, 3}};
constexpr const char* kEndpointType = "BraidEndpointManager";
// Peer ids that the settings carry and tMap resolves. They only have to differ from each other and
// agree between the two places.
constexpr uint32_t kCoordinator = 1;
constexpr uint32_t kTiming = 2;

// A device FIFO that records two things: transfers being switched, in the shared journal, and the
// last endpoint number set. The other operations do nothing or return zero, so a test cannot see
// whether they were called.
class tFIFO final : public iOutputFIFOPrimitive {
 public:
  explicit tFIFO(tJournal& j) : _j(j) {}
  uint32_t writeSamples(const uint8_t*, uint32_t, tStatus2&) override { return 0; }
  bool isState1(tStatus2&) override { return false; }
  bool isState3(tStatus2&) override { return false; }
  bool isState2(tStatus2&) override { return false; }
  uint32_t getStatusBit17(tStatus2&) override { return 0; }
  uint32_t getStatusBit26(tStatus2&) override { return 0; }
  void start(tStatus2&) override {}
  void startIfNotStarted(tStatus2&) override {}
  // Under a fatal status the call leaves no trace, so a journal entry proves the switch was made
  // with a usable status. The entry carries the value, as in "transfers 1" for on and "transfers
  // 0" for off.
  void setTransferEnable(uint8_t value, tStatus2& s) override {
    if (!s.isFatal()) _j.add("transfers " + std::to_string(value));
  }
  void setEndpoint(uint32_t value, tStatus2& s) override {
    if (!s.isFatal()) endpoint = value;
  }
  void resetEndpoint(tStatus2&) override {}
  void attachEventObserver(iOutputTimingEventSink*, tStatus2&) override {}
  void detachEventObserver(tStatus2&) override {}
  void acknowledgeEvents(tStatus2&) override {}
  void enableEvents(tStatus2&) override {}
  void disableEvents(tStatus2&) override {}
  // Starts at 0xFFFFFFFF, the value the task test expects again after teardown. As resetEndpoint
  // is empty here, that value can only come back through setEndpoint.
  uint32_t endpoint = 0xFFFFFFFF;

 private:
  tJournal& _j;
};

// Holds one observer, which the tests call directly to play the hardware. Attaching needs a status
// that is not fatal, but detaching clears the pointer whatever the status, so a null observer
// afterwards shows that a detach was made.
class tNotifier final : public nVQQTM3R100::iHardwareEventNotifier {
 public:
  void attachObserver(nVQQTM3R100::iHardwareEventObserver* o, tStatus2& s) override {
    if (!s.isFatal()) observer = o;
  }
  void detachObserver(tStatus2&) override { observer = nullptr; }
  nVQQTM3R100::iHardwareEventObserver* observer = nullptr;
};

// A timing controller reduced to what the bulk transfer touches: its FIFO, its notifier, the first
// claim and the segment event flag. It shares the journal with its FIFO, so claims and transfer
// switches appear in one list in the order they happened.
class tController final : public iOutputTimingController {
 public:
  // The FIFO is declared before _j and so is built first. It therefore takes the constructor's
  // parameter, not the member, which is not yet bound at that point.
  explicit tController(tJournal& j) : fifo(j), _j(j) {}
  tFIFO fifo;
  tNotifier notifier;
  // The reporter from the latest claim, null while nothing is claimed. Tests call it to report an
  // error the way the controller would.
  nVQQTM3R100::iPLLObserver* first = nullptr;
  // Set by the test before the run. With 1, a stop completes with code 0; with 0, it completes
  // with kWarnStoppedBeforeFinished unless stopWarning is 1.
  uint32_t segmentSeen = 0;

  void setSettings(const tOutputTimingSettingsData&, tStatus2&) override {}
  void setProgrammingParams(const nVQTESSP100::tOutputProgrammingParams&, tStatus2&) override {}
  void commit(tStatus2&) override {}
  void arm(tStatus2&) override {}
  void start(tStatus2&) override {}
  void stop(tStatus2&) override {}
  void disarm(tStatus2&) override {}
  void uncommit(tStatus2&) override {}
  void setTrigger1Enable(uint32_t, tStatus2&) override {}
  void strobeCommandBit16WhenIdle(tStatus2&) override {}
  void setUpdateInterval(uint32_t, tStatus2&) override {}
  // The interface returns a reference, so the count has to be a member that outlives the call; a
  // local zero would dangle.
  const uint64_t& getGeneratedSampleCount(tStatus2&) override { return _count; }
  uint32_t getStatusBit21(tStatus2&) override { return 0; }
  uint32_t getStatusBit23(tStatus2&) override { return 0; }
  uint32_t getStatusBit25(tStatus2&) override { return 0; }
  uint32_t acknowledgeTrigger2Event(tStatus2&) override { return 0; }
  void enableTrigger2Events(tStatus2&) override {}
  void disableTrigger2Events(tStatus2&) override {}
  void armWithBusStrobe(uint16_t, tStatus2&) override {}
  uint32_t disarmWithBusStrobe(tStatus2&) override { return 0; }
  bool usesSegmentEvents() const override { return true; }
  bool usesFIFOEvents() const override { return false; }
  void attachSegmentObserver(iOutputTimingEventSink*, tStatus2&) override {}
  void detachSegmentObserver(tStatus2&) override {}
  uint32_t getSegmentEventSeen() const override { return segmentSeen; }
  // Like the FIFO's switch, the claim and its release act and log only while the status is not
  // fatal. A teardown that passes on a failed status would leave first set, which the allocation
  // sweep checks for.
  void claimFirst(nVQQTM3R100::iPLLObserver* reporter, tStatus2& s) override {
    if (s.isFatal()) return;
    _j.add("claimFirst");
    first = reporter;
  }
  void releaseFirst(tStatus2& s) override {
    if (s.isFatal()) return;
    _j.add("releaseFirst");
    first = nullptr;
  }
  void claimSecond(nVQQTM3R100::iPLLObserver*, tStatus2&) override {}
  void releaseSecond(tStatus2&) override {}
  void attachTrigger2Observer(iOutputTimingEventSink*, tStatus2&) override {}
  void detachTrigger2Observer(tStatus2&) override {}
  void setSampleCountObserver(nVQTESSP100::iSampleCountObserver*, tStatus2&) override {}
  // The getter is const but hands out a mutable FIFO. The cast is well defined because the tests
  // create their controllers as non-const objects; the notifier getter below relies on the same
  // thing.
  iOutputFIFOPrimitive* getFIFO() const override { return const_cast<tFIFO*>(&fifo); }
  nVQQTM3R100::iHardwareEventNotifier* getEventNotifier() const override {
    return const_cast<tNotifier*>(&notifier);
  }
  int32_t getBlockErrorCode() const override { return 0; }

 private:
  tJournal& _j;
  uint64_t _count = 0;
};

// ---- the primitive alone

struct PrimitiveRig {
  // Member order matters. The journal comes before the controller that refers to it, and the
  // primitive comes last, so it is destroyed while the controller and coordinator it points to
  // still exist.
  tJournal journal;
  tController controller{journal};
  tRecordingTransferCoordinator coordinator;
  tPrimitive primitive;

  // Brings the primitive to the committed state. The words, controller and completion target go in
  // before commit, since commit is the step after which the coordinator already holds a data
  // movement observer when waitForData is 1.
  explicit PrimitiveRig(const tBulkOutputTransferWords& words = {}) {
    tStatus2 status;
    primitive.setSettings(words, status);
    primitive.setTimingController(&controller);
    primitive.setCompletionTarget(&coordinator);
    primitive.commit(status);
    EXPECT_EQ(status.getCode(), 0);
  }
  // Each operation gets a fresh status, so a failure in one does not suppress the next. The wait
  // test depends on this: start fails with kErrTimeout, and the following arm still returns 0.
  int32_t run(void (tPrimitive::*op)(tStatus2&)) {
    tStatus2 status;
    (primitive.*op)(status);
    return status.getCode();
  }
};

TEST(BraidBulkOutPrimitive, WithoutTheWaitArmSwitchesTransfersOnAndDisarmOff) {
  PrimitiveRig rig;
  EXPECT_EQ(rig.run(&tPrimitive::arm), 0);
  EXPECT_EQ(rig.run(&tPrimitive::start), 0);
  EXPECT_EQ(rig.run(&tPrimitive::stop), 0);
  EXPECT_EQ(rig.run(&tPrimitive::disarm), 0);
  // Teardown mirrors bring-up: arm switches transfers on, start claims, stop releases and disarm
  // switches transfers off. The claim therefore lies wholly inside the time that transfers are
  // enabled.
  EXPECT_EQ(rig.journal.entries(),
            (std::vector<std::string>{"transfers 1", "claimFirst", "releaseFirst", "transfers 0"}));
  // segmentSeen was left at 0, so the stop counts as early and the warning is the single
  // completion.
  EXPECT_EQ(rig.coordinator.completions(), std::vector<int32_t>{kWarnStoppedBeforeFinished});
  EXPECT_FALSE(rig.coordinator.hasDataMovementObserver());
}

TEST(BraidBulkOutPrimitive, WithTheWaitStartPassesOnTheCoordinatorsReportOfThisRun) {
  nPlatformHarness::tVirtualClockScope clock;
  tBulkOutputTransferWords words;
  words.waitForData = 1;
  PrimitiveRig rig(words);
  // The observer is registered by commit, before any arm, so reports can arrive between runs. That
  // is why arm has to discard an old one.
  EXPECT_TRUE(rig.coordinator.hasDataMovementObserver());
  // A report of an earlier run does not count.
  rig.coordinator.fireDataMovement();
  EXPECT_EQ(rig.run(&tPrimitive::arm), 0);
  // The report fired before arm was dropped, so start finds none and times out. It switches
  // transfers off itself on this path and never reaches the claim, hence no "claimFirst" in the
  // journal.
  EXPECT_EQ(rig.run(&tPrimitive::start), kErrTimeout);
  EXPECT_EQ(rig.journal.entries(), (std::vector<std::string>{"transfers 1", "transfers 0"}));

  rig.journal.clear();
  EXPECT_EQ(rig.run(&tPrimitive::arm), 0);
  // The report arrives after arm and before start. Joining the thread first makes the order
  // certain, so this checks that a report is remembered until start looks for it, not that it
  // wakes a start already waiting.
  std::thread coordinator([&] { rig.coordinator.fireDataMovement(); });
  coordinator.join();
  EXPECT_EQ(rig.run(&tPrimitive::start), 0);
  EXPECT_EQ(rig.run(&tPrimitive::disarm), 0);  // start switched them off already
  // On success start also switches transfers off, and does so before it claims. The later disarm
  // adds no second "transfers 0", so the primitive keeps track of whether they are on.
  EXPECT_EQ(rig.journal.entries(), (std::vector<std::string>{"transfers 1", "transfers 0", "claimFirst"}));
  EXPECT_EQ(rig.run(&tPrimitive::uncommit), 0);
  EXPECT_FALSE(rig.coordinator.hasDataMovementObserver());
  EXPECT_EQ(rig.controller.notifier.observer, nullptr);
}

// Each row runs a new rig through arm, start, one way of ending and then stop, and expects exactly
// one completion. For example, kErrOutTimerStartTimeout through onHardwareEvent becomes
// kErrBulkOutputUnderflow with keepHardwareCode 0 and stays unchanged with 1.
TEST(BraidBulkOutPrimitive, CompletionCases) {
  enum class tVia { kStop, kFirst, kSecond, kReporter };
  struct tCase {
    const char* name;
    // Here 0 asks for the warning on an early stop and 1 suppresses it, so the third row reports 0
    // although no segment event was seen.
    int32_t stopWarning;
    uint32_t keepHardwareCode;
    uint32_t segmentSeen;
    tVia via;
    int32_t code;
    // The code the coordinator must receive. It differs from the code above where the primitive
    // translates it or where the stop itself produces the result.
    int32_t reported;
  };
  const tCase cases[] = {
      {"stop after the segment event", 0, 0, 1, tVia::kStop, 0, 0},
      {"stop before it", 0, 0, 0, tVia::kStop, 0, kWarnStoppedBeforeFinished},
      {"stop before it, no warning asked", 1, 0, 0, tVia::kStop, 0, 0},
      {"start timeout by the first operation", 0, 0, 0, tVia::kFirst, kErrOutTimerStartTimeout,
       kErrBulkOutputUnderflow},
      {"the hardware's own code kept", 0, 1, 0, tVia::kFirst, kErrOutTimerStartTimeout, kErrOutTimerStartTimeout},
      {"the second operation keeps the code", 0, 0, 0, tVia::kSecond, kErrOutTimerStartTimeout,
       kErrOutTimerStartTimeout},
      {"the reporter", 0, 0, 0, tVia::kReporter, kErrOutTimerStartTimeout, kErrOutTimerStartTimeout},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tBulkOutputTransferWords words;
    words.stopWarning = c.stopWarning;
    words.keepHardwareCode = c.keepHardwareCode;
    PrimitiveRig rig(words);
    rig.controller.segmentSeen = c.segmentSeen;
    rig.run(&tPrimitive::arm);
    rig.run(&tPrimitive::start);
    // Reports come from a second thread, as they would from a device. The join before stop makes
    // the report the first to complete the run and lets this thread read the results without a
    // race.
    std::thread device([&] {
      if (c.via == tVia::kFirst) rig.controller.notifier.observer->onHardwareEvent(c.code);
      if (c.via == tVia::kSecond) rig.controller.notifier.observer->onHardwareError(c.code);
      if (c.via == tVia::kReporter) {
        tStatus2 report;
        report.setCode(c.code, "test", "controller", 1);
        rig.controller.first->onPLLEvent(report);
      }
      // A second report changes nothing.
      if (c.via != tVia::kStop) rig.controller.notifier.observer->onHardwareEvent(kErrTimeout);
    });
    device.join();
    // Stop succeeds even when the run ended in an error: the error went to the coordinator, and
    // stop neither returns it nor adds a completion of its own.
    EXPECT_EQ(rig.run(&tPrimitive::stop), 0);
    EXPECT_EQ(rig.coordinator.completions(), std::vector<int32_t>{c.reported});
  }
}

// ---- the supervisor in a task

// The settings as the output bulk supervisor reads them.
class tOutputBulkSettings : public nVQTESSL100::tSettingsFrame<tOutputBulkSettings> {
 public:
  tOutputBulkSettings() = default;
  // tObject is a virtual base, so this most derived class has to initialise it itself. The fields
  // keep their default values until the assignment in the body copies them.
  tOutputBulkSettings(const tOutputBulkSettings& other) : tObject(), tSettingsFrame(other) { *this = other; }
  tOutputBulkSettings& operator=(const tOutputBulkSettings& other) {
    words = other.words;
    peerID1 = other.peerID1;
    peerID2 = other.peerID2;
    primitiveIdentifier = other.primitiveIdentifier;
    trailingID = other.trailingID;
    tSettingsFrame::operator=(other);
    return *this;
  }
  bool isSound() const { return primitiveIdentifier.isSound(); }
  void writeFields(iObjectWriter&, int32_t&) const {}
  void readFields(iObjectReader&, int32_t&) {}
  tBulkOutputTransferWords bulkTransferWords() const { return words; }

  tBulkOutputTransferWords words;
  uint32_t peerID1 = kCoordinator;
  uint32_t peerID2 = kTiming;
  tGeneralIdentifier primitiveIdentifier{kBoard, kEndpointType, 0};
  // With this default the task test sees an endpoint width of 16. Other tests set 3, which is
  // refused, and 4, which becomes the sample size.
  uint32_t trailingID = 0xFFFFFFFF;

  VQ_OBJECT_CASTS(tOutputBulkSettings, tSettingsFrame<tOutputBulkSettings>)
};

// Stands in for the timing supervisor as the second template argument of tSupervisor. It adds only
// the getter that hands over the fake controller.
class tTimingPeer final : public tIdlePeer<iPrimitiveSupervisor> {
 public:
  explicit tTimingPeer(iOutputTimingController* c) : _controller(c) {}
  iOutputTimingController* getTimingController() const { return _controller; }
  VQ_OBJECT_CASTS(tTimingPeer, iPrimitiveSupervisor)

 private:
  iOutputTimingController* _controller;
};

class tMap final : public iPrimitiveSupervisorMap {
 public:
  tMap(iOutputTimingController* c, iTransferCoordinator* t) : timing(c), coordinatorPeer(t) {}
  // An unknown id gives null and leaves the status untouched, so the caller has to notice the null
  // itself.
  iPrimitiveSupervisor* getSupervisor(uint32_t id, tStatus2&) override {
    if (id == kTiming) return &timing;
    if (id == kCoordinator) return &coordinatorPeer;
    return nullptr;
  }
  tTimingPeer timing;
  tCoordinatorPeer coordinatorPeer;
};

using tSupervisor = tBraidOutputBulkTransferSupervisorOf<tOutputBulkSettings, tTimingPeer>;

class BraidBulkOutTask : public testing::Test {
 protected:
  // Two single-endpoint leaves go into one interchangeable pool, which is registered under the
  // identifier the settings name. Reserving takes a member of that pool, and the tests expect the
  // first, endpoint 5.
  void SetUp() override {
    nPlatformHarness::setFrameworkResourcePool(&framework);
    tStatus2 status;
    for (tBraidEndpointLeafPool& leaf : leaves) endpointPool.addMemberPool(&leaf, status);
    framework.addResource(tGeneralIdentifier(kBoard, kEndpointType, 0), &endpointPool, status);
    ASSERT_EQ(status.getCode(), 0);
  }
  // The harness holds a plain pointer to a member of this fixture, so it must be cleared before
  // the fixture is destroyed.
  void TearDown() override { nPlatformHarness::setFrameworkResourcePool(nullptr); }

  tJournal journal;
  tEndpoint endpoints[2] = {{journal, 5}, {journal, 6}};
  tBraidEndpointLeafPool leaves[2] = {tBraidEndpointLeafPool(&endpoints[0]), tBraidEndpointLeafPool(&endpoints[1])};
  tInterchangeableResourcePool endpointPool;
  tResourcePool framework;
  tController controller{journal};
  tRecordingTransferCoordinator coordinator;
  tMap map{&controller, &coordinator};
  tOutputBulkSettings settings;
};

TEST_F(BraidBulkOutTask, ARunAndACancel) {
  tSupervisor s;
  tStatus2 status;
  s.initialize(settings, nullptr, status);
  s.link(map, status);
  s.reserveResource(status);
  s.linkResource(status);
  ASSERT_EQ(status.getCode(), 0);
  ASSERT_EQ(s.getEndpointManager(), &endpoints[0]);
  EXPECT_EQ(endpoints[0].direction, iBraidEndpointManager::kDirectionOut);
  EXPECT_EQ(endpoints[0].width, 16u);
  EXPECT_EQ(endpoints[0].streaming.linked, 0u);
  // The number of the reserved endpoint reaches both ends of the path, the device FIFO and the
  // coordinator. Both must name endpoint 5 or they would not meet.
  EXPECT_EQ(controller.fifo.endpoint, 5u);
  EXPECT_EQ(coordinator.endpointNumber(), 5u);

  for (uint32_t code : {1u, 4100u, 2u}) s.control(code, nullptr, nullptr, status);
  ASSERT_EQ(status.getCode(), 0);
  // Drops the entries from bring-up, so the list below shows only what the cancel does.
  journal.clear();
  s.commitCancel(status);
  EXPECT_EQ(status.getCode(), 0);
  // The cancel unwinds from the inside out: the claim goes first, then the FIFO's transfers, and
  // only then is the endpoint deactivated and closed. Closing it earlier would leave the FIFO
  // enabled towards a closed endpoint.
  EXPECT_EQ(journal.entries(), (std::vector<std::string>{"releaseFirst", "transfers 0", "deactivate 5", "close 5"}));
  EXPECT_EQ(coordinator.completions(), std::vector<int32_t>{kWarnStoppedBeforeFinished});
  EXPECT_EQ(controller.notifier.observer, nullptr);

  // Releases in the reverse order of linkResource, reserveResource and link, so that nothing still
  // refers to the endpoint when its reservation is given back.
  s.unlinkResource(status);
  s.releaseResource(status);
  s.unlink(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(controller.fifo.endpoint, 0xFFFFFFFFu);
  EXPECT_EQ(coordinator.endpointStream(), nullptr);
  EXPECT_EQ(framework.reservationCount(), 0u);
}

// The size is checked in initialize, before anything is linked or reserved, so this test has
// nothing to tear down.
TEST_F(BraidBulkOutTask, AnOddSampleSizeIsRefusedAtDeploy) {
  settings.trailingID = 3;
  tSupervisor s;
  tStatus2 status;
  s.initialize(settings, nullptr, status);
  EXPECT_EQ(status.getCode(), kErrNotAllowed);
}

TEST_F(BraidBulkOutTask, FailingAllocationsLeaveNothingHeldAndTellTheCoordinatorAtMostOnce) {
  auto run = [&] {
    // The coordinator belongs to the fixture and collects completions across all runs of the
    // sweep, so each run is measured against the count at its start.
    const size_t told = coordinator.completions().size();
    {
      tSupervisor s;
      tStatus2 status;
      s.initialize(settings, nullptr, status);
      s.link(map, status);
      s.reserveResource(status);
      s.linkResource(status);
      // The codes continue even after a failure, with the same status carrying the error along.
      // This checks that later steps tolerate a fatal status as well as an early return would.
      for (uint32_t code : {1u, 4100u, 2u, 3u, 4101u, 4u}) s.control(code, nullptr, nullptr, status);
      // Teardown needs a status of its own. The one above may already be fatal, and calls such as
      // releaseFirst do nothing under a fatal status.
      tStatus2 teardown;
      s.unlinkResource(teardown);
      s.releaseResource(teardown);
      s.unlink(teardown);
    }
    // The supervisor has been destroyed at the end of the block above, so these checks cover its
    // destructor too. At most one completion is allowed, since a run that failed early may have
    // none to tell.
    EXPECT_LE(coordinator.completions().size(), told + 1);
    EXPECT_EQ(framework.reservationCount(), 0u);
    EXPECT_EQ(controller.notifier.observer, nullptr);
    EXPECT_EQ(controller.first, nullptr);
  };
  run();  // once whole, so the framework's record list has its storage
  nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) { run(); });
}

}  // namespace

// The registered supervisor reads the bulk output settings record: the
// identifier names the endpoint pool, the trailing id the sample size, and
// peer id 2 (not 0 or 1) the output timing supervisor it links.
TEST_F(BraidBulkOutTask, TheRegisteredSupervisorTakesItsEndpointSizeAndTimingPeerFromTheRecord) {
  nVQTESSL100::tOutputDMATransferSettings record;
  record.identifier = tGeneralIdentifier(kBoard, kEndpointType, 0);
  record.trailingID = 4;
  record.peers[0] = kTiming;
  record.peers[1] = kCoordinator;
  record.peers[2] = kTiming;
  nVQTESSL100::tBraidOutputBulkTransferSupervisor s;
  tStatus2 status;
  s.initialize(record, nullptr, status);
  s.reserveResource(status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(s.getEndpointManager(), &endpoints[0]);
  EXPECT_EQ(s.sampleSize(), 4u);
  // The test's timing peer is no output timing supervisor: linking it by
  // peer id 2 is refused, so the record's peer id 2 is the one looked up.
  s.link(map, status);
  EXPECT_NE(status.getCode(), 0);
  tStatus2 teardown;
  // A fresh status again, because the refused link left an error in the other one. The reservation
  // made before the link must still be returned.
  s.releaseResource(teardown);
  EXPECT_EQ(framework.reservationCount(), 0u);
}
