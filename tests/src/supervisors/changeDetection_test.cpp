// The change-detection supervisors over a recording change-detection
// primitive: when the record reaches the primitive, the scheduler-action
// observer, the codes each supervisor answers, the done action before the
// stop, the source registration that never outlives a failed reservation,
// the release under the identifier reserved with, and the settings' form.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "externalForm.h"
#include "src/supervisors/digitalSupervisorTestSupport.h"
#include "supervisors/tCDIOImmedDigSupervisor.h"
#include "supervisors/tQTM3ChangeDetectionSupervisor.h"
#include "support/status.h"

namespace nDigitalSupervisorTests {
namespace {

using nVQTESSL100::tQTM3ChangeDetectionSettings;
using nVQTESSL100::tQTM3ChangeDetectionSupervisor;
using nVQTESSL100::tQTM3ProgIOChangeDetectionSupervisor;

// Resource type under which both recording primitives are parked, at index 0 and 1. The tests
// switch the index to see which of the two a supervisor really uses.
constexpr const char* kChange = "ChangeDetectionPrim";

// Logs the calls it gets into the fixture's list with the prefix "cd.", whichever instance was
// called. To tell the two instances apart, look at their settings, not at the log.
class tRecordingChangeDetection final : public nVQTESSP100::tQTM3ChangeDetectionPrimitive {
 public:
  explicit tRecordingChangeDetection(tCalls& calls, nTaskHarness::tTaskHarness* harness = nullptr)
      : _calls(calls), _harness(harness) {}

  // Pulls the samples through the reader the supervisor has set, so a test can follow the path
  // from here to the peer's port. Sample n lands at byte 4 * n, and the buffer must hold 4 * count
  // bytes. Without a reader it returns 0.
  uint32_t read(uint32_t count, uint32_t, void* buffer, const uint8_t*, nVQTEBQ100::iStreamTimeObserver*,
                tStatus2& status) override {
    uint32_t taken = 0;
    for (; taken < count && reader != nullptr && !status.isFatal(); ++taken)
      reader->read(taken, static_cast<uint8_t*>(buffer) + taken * 4, 4, 0, status);
    return taken;
  }
  // With failSettings the call is logged but the record is not stored, so settings() keeps the
  // previous one. Otherwise the base class stores it, which is what the tests read back.
  void setSettings(const nVQTESSP100::tChangeDetectionSettings& settings, tStatus2& status) override {
    if (log("setSettings", status) && failSettings) {
      setStatus(status, kErrValueTooLarge, "test", 1);
      return;
    }
    tQTM3ChangeDetectionPrimitive::setSettings(settings, status);
  }
  void commit(tStatus2& status) override { log("commit", status); }
  void start(tStatus2& status) override { log("start", status); }
  void stop(tStatus2& status) override {
    // The number of done events is taken at the moment of the stop and becomes part of the log
    // line. That is how a test can prove that the done action ran before the stop and not after
    // it.
    log("stop after " + std::to_string(_harness == nullptr ? 0 : _harness->facade().actions().isDoneEvents()) +
            " done",
        status);
  }
  void uncommit(tStatus2& status) override { log("uncommit", status); }
  // Each call uses up one queued answer, and an empty queue means no loss. A loss queued once is
  // therefore reported once.
  uint32_t checkAndClearLoss() override {
    if (losses.empty()) return 0;
    const uint32_t loss = losses.front();
    losses.pop_front();
    return loss;
  }
  void abort(tStatus2& status) override { log("abort", status); }
  void setSampleReader(nVQTESSP100::iChangeSampleReader* r, tStatus2& status) override {
    // The reader changes only when the status is not fatal, as with the logging. A supervisor that
    // clears the reader under a failed status would leave the old one in place, and the test would
    // see it.
    if (log(r == nullptr ? "setSampleReader null" : "setSampleReader", status)) reader = r;
  }

  bool failSettings = false;
  std::deque<uint32_t> losses;
  nVQTESSP100::iChangeSampleReader* reader = nullptr;

 private:
  bool log(const std::string& what, tStatus2& status) {
    // A call handed a fatal status counts as not made: it is left out of the log, and the false
    // return tells callers to skip their effect.
    if (status.isFatal()) return false;
    _calls.push_back("cd." + what);
    return true;
  }
  tCalls& _calls;
  nTaskHarness::tTaskHarness* _harness;
};

// A peer that offers a scheduler action (only that face is used).
class tActionPeer final : public nVQTESSL100::tCDIOImmedDigSupervisor, public nVQWUX100::iSchedulerActionSupervisor {
 public:
  // Hands out the address of its own member, so the tests can compare pointers, and the peer has
  // to outlive any primitive that still holds the action.
  nVQTEBQ100::iSchedulerAction* getSchedulerAction(tStatus2&) override { return &action; }
  struct tAction final : nVQTEBQ100::iSchedulerAction {
    void notify(uint32_t) override {}
  } action;
  VQ_OBJECT_CASTS(tActionPeer, nVQTESSL100::tCDIOImmedDigSupervisor, nVQWUX100::iSchedulerActionSupervisor)
};

class tMap final : public iPrimitiveSupervisorMap {
 public:
  // An unknown id yields null and leaves the status alone. Whatever error a test then sees comes
  // from the supervisor doing the linking.
  iPrimitiveSupervisor* getSupervisor(uint32_t id, tStatus2&) override {
    auto it = peers.find(id);
    return it == peers.end() ? nullptr : it->second;
  }
  std::map<uint32_t, iPrimitiveSupervisor*> peers;
};

// Parks the two primitives and offers two peers by id: 7 can be read, 8 has a scheduler action. A
// test picks its peers by writing these ids into the settings before initialize or deploy.
class ChangeDetection : public tDigitalTask {
 protected:
  void SetUp() override {
    tDigitalTask::SetUp();
    tStatus2 status;
    harness.park(tGeneralIdentifier(kBoard, kChange, 0), changePool, status);
    harness.park(tGeneralIdentifier(kBoard, kChange, 1), secondPool, status);
    ASSERT_EQ(status.getCode(), 0);
    cd.primitiveIdentifier() = tGeneralIdentifier(kBoard, kChange, 0);
    cd.record.port0Rising = 0x3;
    lines(0x0F);
    map.peers[7] = &readable;
    map.peers[8] = &actionPeer;
  }
  // The readable peer: a port-0 task reserved on the recording port.
  void reserveReadable(tStatus2& status) {
    readable.initialize(settings, &harness.facade(), status);
    readable.reserveResource(status);
  }

  // Only this one knows the harness and can count done events; the second would always log 0 on a
  // stop.
  tRecordingChangeDetection change{calls, &harness};
  tRecordingChangeDetection second{calls};
  nVQTESSL100::tChangeDetectionLeafPool changePool{&change};
  nVQTESSL100::tChangeDetectionLeafPool secondPool{&second};
  tQTM3ChangeDetectionSettings cd;
  nVQTESSL100::tQTM3CDIOImmedDigSupervisor readable;
  tActionPeer actionPeer;
  tMap map;
};

TEST_F(ChangeDetection, PlainSupervisorPushesTheRecordAtOnceAndHandsTheObserver) {
  cd.schedulerActionSupervisorID = 8;
  tQTM3ChangeDetectionSupervisor sup;
  tStatus2 status;
  sup.initialize(cd, &harness.facade(), status);
  // Linking comes before reserving: it finds the peer, and the reservation then hands the peer's
  // action to the primitive.
  sup.link(map, status);
  sup.reserveResource(status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(change.schedulerAction, &actionPeer.action);
  cd.record.port0Rising = 0x30;
  // The deployed settings now name index 1 while index 0 is held. The new record must still go to
  // the held primitive, and the release must give back index 0; using the current settings for it
  // would leave a reservation behind.
  cd.primitiveIdentifier().setIndex(1);
  sup.deploy(cd, status);
  EXPECT_EQ(change.settings().port0Rising, 0x30u);
  EXPECT_EQ(take(), (tCalls{"cd.setSettings", "cd.setSettings"}));
  sup.releaseResource(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(change.schedulerAction, nullptr);
  EXPECT_EQ(harness.pool().reservationCount(), 0u) << "given back under the identifier reserved with";
}

TEST_F(ChangeDetection, PlainSupervisorWithoutAPeerLeavesNoObserver) {
  tQTM3ChangeDetectionSupervisor sup;
  tStatus2 status;
  sup.initialize(cd, &harness.facade(), status);
  sup.link(map, status);
  sup.reserveResource(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(change.schedulerAction, nullptr);
  // Deploy accepts an id that no peer has. The lookup happens in link, where the null from the map
  // becomes kErrWrongClass.
  cd.schedulerActionSupervisorID = 99;
  sup.deploy(cd, status);
  tStatus2 missing;
  sup.link(map, missing);
  EXPECT_EQ(missing.getCode(), kErrWrongClass);
  sup.releaseResource(status);
}

TEST_F(ChangeDetection, EachSupervisorAnswersItsCodes) {
  tStatus2 status;
  reserveReadable(status);
  cd.digReadableSupervisorID = 7;
  tQTM3ChangeDetectionSupervisor plain;
  tQTM3ProgIOChangeDetectionSupervisor progIO;
  plain.initialize(cd, &harness.facade(), status);
  plain.reserveResource(status);
  // The plain supervisor already holds index 0, so the second one takes the other primitive. Its
  // readable peer was reserved above and is looked up in link.
  cd.primitiveIdentifier().setIndex(1);
  progIO.initialize(cd, &harness.facade(), status);
  progIO.link(map, status);
  progIO.reserveResource(status);
  ASSERT_EQ(status.getCode(), 0);
  struct tCase {
    uint32_t code;
    int32_t plainCode;
    int32_t progIOCode;
  };
  // Code 256 is accepted even without an output block. The other two codes are refused by both
  // supervisors. Each gets a new status per code, so a refusal can't leak into the next round.
  for (const tCase& c : {tCase{256, 0, 0}, tCase{999, kErrUnsupported, kErrUnsupported},
                         tCase{4100, kErrUnsupported, kErrUnsupported}}) {
    tStatus2 a, b;
    plain.control(c.code, nullptr, nullptr, a);
    progIO.control(c.code, nullptr, nullptr, b);
    EXPECT_EQ(a.getCode(), c.plainCode) << c.code;
    EXPECT_EQ(b.getCode(), c.progIOCode) << c.code;
  }
  progIO.releaseResource(status);
  plain.releaseResource(status);
  readable.releaseResource(status);
  EXPECT_EQ(harness.pool().reservationCount(), 0u);
}

TEST_F(ChangeDetection, ProgIOTaskSamplesItsPeerAndReportsLossOnce) {
  port.levels = 0x5;
  cd.digReadableSupervisorID = 7;
  cd.schedulerActionSupervisorID = 8;
  tQTM3ProgIOChangeDetectionSupervisor sup;
  tStatus2 status;
  reserveReadable(status);
  sup.initialize(cd, &harness.facade(), status);
  sup.link(map, status);
  sup.reserveResource(status);
  // This supervisor registers itself as a source while reserving, so the count is already 1 before
  // linkResource is called.
  EXPECT_EQ(harness.facade().actions().sources(tQTM3ProgIOChangeDetectionSupervisor::kSourceKind), 1);
  sup.linkResource(status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(change.schedulerAction, &actionPeer.action);
  uint32_t sample = 0;
  EXPECT_EQ(change.read(1, 0, &sample, nullptr, nullptr, status), 1u);
  EXPECT_EQ(sample, 0x5u);
  EXPECT_EQ(sup.getInputStream(status), &change);

  // One loss is queued and asked for twice. Each answer takes four bytes and the second is
  // appended to the first, so byte 0 holds 1 and byte 4 holds 0.
  change.losses = {1};
  tControlParameterBlock out;
  ASSERT_TRUE(out.resize(8));
  sup.control(256, nullptr, &out, status);
  sup.control(256, nullptr, &out, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(out.getData()[0], 1);
  EXPECT_EQ(out.getData()[4], 0);

  take();
  // Codes 1, 2 and 3 commit, start and stop. "after 1 done" shows that the single done event had
  // been raised by the time the primitive was stopped.
  sup.control(1, nullptr, nullptr, status);
  sup.control(2, nullptr, nullptr, status);
  sup.control(3, nullptr, nullptr, status);
  EXPECT_EQ(take(), (tCalls{"cd.commit", "cd.start", "cd.stop after 1 done"}));
  sup.requestCancel(status);
  // Takes back the reader and the observer while the primitive is still reserved. The release then
  // removes the source, and the peer goes last because the reader samples its port.
  sup.unlinkResource(status);
  EXPECT_EQ(change.reader, nullptr);
  EXPECT_EQ(change.schedulerAction, nullptr);
  sup.releaseResource(status);
  sup.unlink(status);
  readable.releaseResource(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(harness.facade().actions().sources(tQTM3ProgIOChangeDetectionSupervisor::kSourceKind), 0);
  EXPECT_EQ(harness.pool().reservationCount(), 0u);
}

// The primitive refuses the record in the middle of the reservation. Although the status is fatal
// by then, the supervisor has to undo what it did; a source left registered would be counted by
// the task without ever being done.
TEST_F(ChangeDetection, ProgIOFailedReservationLeavesNoSourceAndNothingReserved) {
  change.failSettings = true;
  cd.digReadableSupervisorID = 7;
  tQTM3ProgIOChangeDetectionSupervisor sup;
  tStatus2 status;
  sup.initialize(cd, &harness.facade(), status);
  sup.reserveResource(status);
  EXPECT_EQ(status.getCode(), kErrValueTooLarge);
  EXPECT_EQ(harness.facade().actions().sources(tQTM3ProgIOChangeDetectionSupervisor::kSourceKind), 0);
  EXPECT_FALSE(sup.isSourceRegistered());
  EXPECT_EQ(harness.pool().reservationCount(), 0u);
}

TEST_F(ChangeDetection, ProgIODeployWaitsForTheNextReservation) {
  cd.digReadableSupervisorID = 7;
  tQTM3ProgIOChangeDetectionSupervisor sup;
  tStatus2 status;
  sup.initialize(cd, &harness.facade(), status);
  sup.reserveResource(status);
  take();
  cd.record.port0Rising = 0x30;
  cd.primitiveIdentifier().setIndex(1);
  // Unlike the plain supervisor, this one only keeps the new settings while it is reserved: the
  // held primitive stays at 0x3. The release goes to index 0, and the next reservation picks up
  // index 1 and pushes 0x30 to the second primitive.
  sup.deploy(cd, status);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(change.settings().port0Rising, 0x3u);
  sup.releaseResource(status);
  EXPECT_EQ(harness.pool().reservationCount(), 0u) << "given back under the identifier reserved with";
  sup.reserveResource(status);
  EXPECT_EQ(second.settings().port0Rising, 0x30u);
  sup.releaseResource(status);
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(ChangeDetection, ProgIONeedsAReadablePeer) {
  tQTM3ProgIOChangeDetectionSupervisor sup;
  tStatus2 status;
  sup.initialize(cd, &harness.facade(), status);
  // No readable peer has been named, which is refused with another code than a peer of the wrong
  // kind, tried next with id 9.
  sup.link(map, status);
  EXPECT_EQ(status.getCode(), kErrNotAllowed);
  tQTM3ChangeDetectionSupervisor notReadable;
  map.peers[9] = &notReadable;
  cd.digReadableSupervisorID = 9;
  tQTM3ProgIOChangeDetectionSupervisor other;
  tStatus2 wrong;
  other.initialize(cd, &harness.facade(), wrong);
  other.link(map, wrong);
  EXPECT_EQ(wrong.getCode(), kErrWrongClass);
  // Comes last because it changes the harness for whatever follows. Without the services,
  // initialize itself already fails, before any link.
  harness.facade().offerServices(false);
  tQTM3ProgIOChangeDetectionSupervisor noStream;
  tStatus2 none;
  noStream.initialize(cd, &harness.facade(), none);
  EXPECT_EQ(none.getCode(), kErrWrongClass);
}

TEST(ChangeDetectionSettings, TheFormKeepsEveryFieldAndTheWaitModesSign) {
  tQTM3ChangeDetectionSettings a;
  // Neighbouring fields have different values, so two swapped in the form would show. The last one
  // needs more than 32 bits: cut to 32 it would read back as 2.
  a.record = {1, 0, 20, 0x0F, 0xF0, 0x0003, 0x0300, 4, 1, 0x1'0000'0002ULL};
  a.setWaitMode(-2);
  a.primitiveIdentifier() = tGeneralIdentifier(kBoard, kChange, 3);
  a.schedulerActionSupervisorID = 5;
  a.digReadableSupervisorID = 6;
  a.thirdWord = 7;
  a.fourthWord = 8;
  a.setRuntimePrimitiveID(9);
  nTaskHarness::tByteFormWriter writer;
  int32_t code = 0;
  a.writeExternal(writer, code);
  tQTM3ChangeDetectionSettings b;
  const std::vector<uint8_t> form = writer.bytes();
  nTaskHarness::tByteFormReader reader(form);
  b.readExternal(reader, code);
  EXPECT_EQ(code, 0);
  // Nothing may be left over: reader and writer have to agree on the length of the form as well as
  // on its fields.
  EXPECT_EQ(reader.bytesLeft(), 0u);
  EXPECT_EQ(b.waitMode(), -2);
  EXPECT_EQ(std::memcmp(&a.record, &b.record, sizeof a.record), 0);
  EXPECT_TRUE(b.getIdentifier().equalTo(&a.getIdentifier()));
  EXPECT_EQ(b.schedulerActionSupervisorID, 5u);
  EXPECT_EQ(b.digReadableSupervisorID, 6u);
  EXPECT_EQ(b.thirdWord, 7u);
  EXPECT_EQ(b.fourthWord, 8u);
  EXPECT_EQ(b.getRuntimePrimitiveID(), 9u);
}

}  // namespace
}  // namespace nDigitalSupervisorTests
