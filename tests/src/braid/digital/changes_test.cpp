// Change detection on the USB board against the simulated board's change
// detection: the requests of commit, start and stop, the batches a read
// asks for, finite and continuous tasks, replies that do not match the
// request, the sample mask, the change event and its scheduler action, an
// abort from another thread while a reply is held, a reply payload too
// small for one pair, a pool without free ids, and the registration by
// name.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "braid/digital/tBraidQTM3ChangeDetectionPrimitive.h"
#include "braidDigitalTestSupport.h"
#include "registry/initializerTable.h"
#include "support/statusCodes.h"
#include "testkit/digitalFakes.h"

using namespace nBraidDigitalTest;
using nVQTESSP100::iChangeSampleReader;
using nVQTESSP100::tBraidQTM3ChangeDetectionPrimitive;
using nVQTESSP100::tBraidSoftwareCachedImmedDigPrimitive;
using nVQTESSP100::tChangeDetectionSettings;
using tPairs = std::vector<std::pair<uint32_t, uint32_t>>;

namespace {

// The time limit given to reads, which reaches the device unchanged. The abort test also uses it
// as a start value that no read returns.
constexpr uint32_t kForever = 0xFFFFFFFFu;

using nTestFakes::tCachedLinesReader;

// Keeps starts, stops and notifications in one list, so a test can check their order relative to
// each other as well as the counts passed on.
class tRecordingAction final : public iSchedulerAction {
 public:
  void notify(uint32_t count) override { log.push_back("notify " + std::to_string(count)); }
  void start(tStatus2&) override { log.push_back("start"); }
  void stop(tStatus2&) override { log.push_back("stop"); }
  std::vector<std::string> log;
};

// The four masks differ so that a swapped field shows up in the payload of the start request. A
// finite value of 0 makes the task continuous, and the limit then has no effect.
tChangeDetectionSettings settingsOf(uint32_t sampleSize, uint32_t finite = 0, uint64_t limit = 0) {
  tChangeDetectionSettings s;
  s.port0Rising = 0x0000000F;
  s.port0Falling = 0x000000F0;
  s.pfiRising = 0x0101;
  s.pfiFalling = 0x0202;
  s.sampleSize = sampleSize;
  s.finite = finite;
  s.sampleLimit = limit;
  return s;
}

// The two cached ports and the setup status come before the primitive because its constructor is
// given all three. The reader refers to the same two ports, so it sees the states the primitive
// stores there for each change.
struct tChanges {
  explicit tChanges(tRig& rig, uint32_t maxReplyPayload = 256)
      : changes(rig.transport, rig.transport, rig.pool, maxReplyPayload, &port0, &pfi, setup), reader(port0, pfi) {
    changes.setSampleReader(&reader, setup);
  }
  // Committed and started with the settings, the log cleared.
  void run(tRig& rig, const tChangeDetectionSettings& settings) {
    tStatus2 status;
    changes.setSettings(settings, status);
    changes.commit(status);
    changes.start(status);
    // ASSERT returns from this function only. The calling test goes on after a failed start, with
    // the log not cleared.
    ASSERT_EQ(status.getCode(), 0) << whereOf(status);
    rig.board.clearLog();
  }
  tStatus2 setup;
  tBraidSoftwareCachedImmedDigPrimitive port0;
  tBraidSoftwareCachedImmedDigPrimitive pfi;
  tBraidQTM3ChangeDetectionPrimitive changes;
  tCachedLinesReader reader;
};

// pairsFrom(1, 2) gives {1, 0x101} and {2, 0x102}: port 0 states first, PFI states second. The
// offset of 0x100 tells the two halves apart.
tPairs pairsFrom(uint32_t first, uint32_t count) {
  tPairs pairs;
  for (uint32_t k = 0; k < count; ++k) pairs.emplace_back(first + k, 0x100 + first + k);
  return pairs;
}

// The (asked, time left) of each read request.
std::vector<uint32_t> asked(tRig& rig) {
  std::vector<uint32_t> out;
  for (const auto& r : rig.device.changes().reads) out.push_back(r.first);
  return out;
}

TEST(BraidChangeDetection, CommitStartAndStopSendTheirRequests) {
  tRig rig;
  tChanges c(rig);
  ASSERT_EQ(c.setup.getCode(), 0);
  tStatus2 status;
  c.changes.setSettings(settingsOf(4), status);
  c.changes.commit(status);
  c.changes.start(status);
  c.changes.stop(status);
  c.changes.uncommit(status);
  EXPECT_EQ(status.getCode(), 0) << whereOf(status);
  // In order: commit sends method 9; start sends 10 and then 8 with the masks; stop sends 8 again
  // and then 12; uncommit sends 13. The payload indexes below follow from this order.
  EXPECT_EQ(rig.calls(), (std::vector<std::string>{"1329.9@0", "1329.10@0", "1329.8@0", "1329.8@0", "1329.12@0",
                                                   "1329.13@0"}));
  const std::vector<std::string> payloads = rig.payloads();
  // Start without a scheduler action: notify 0, and no subscription.
  EXPECT_EQ(payloads[1], "00 00");
  // Two 32-bit masks for port 0, rising then falling, followed by two 16-bit masks for PFI in the
  // same order, each with the high byte first.
  EXPECT_EQ(payloads[2], "00 00 00 0F 00 00 00 F0 01 01 02 02");
  // Stop: the masks to zero before method 12.
  EXPECT_EQ(payloads[3], "00 00 00 00 00 00 00 00 00 00 00 00");
  EXPECT_FALSE(c.changes.isSubscribed());
  EXPECT_EQ(c.changes.sampleSize(), 4u);
}

// A pair takes 8 bytes of reply, so the payload limit divided by 8 gives the largest batch: 256
// allows 32 pairs, 32 allows 4 and 8 allows 1. A read of 10 with batches of 4 therefore asks for
// 4, 4 and the remaining 2.
TEST(BraidChangeDetection, AReadAsksForWhatOneReplyHolds) {
  const struct {
    const char* name;
    uint32_t maxReplyPayload;
    uint32_t count;
    std::vector<uint32_t> asked;
  } cases[] = {
      {"a read of 10 in one reply of 32 pairs", 256, 10, {10}},
      {"a read of 10 in replies of 4 pairs", 32, 10, {4, 4, 2}},
      {"a reply of exactly one pair", 8, 3, {1, 1, 1}},
  };
  for (const auto& k : cases) {
    tRig rig;
    tChanges c(rig, k.maxReplyPayload);
    c.run(rig, settingsOf(4));
    // More changes are queued than any case reads, so the batch sizes depend on the reply limit
    // and not on a shortage of data.
    rig.device.queueChanges(pairsFrom(1, 20));
    // Four bytes per sample, as set by the sample size. The low byte comes first in the buffer,
    // which is why checking byte 4 * s is enough for these small values.
    std::vector<uint8_t> buffer(4 * k.count);
    tStatus2 status;
    EXPECT_EQ(c.changes.read(k.count, kForever, buffer.data(), nullptr, nullptr, status), k.count) << k.name;
    EXPECT_EQ(status.getCode(), 0) << k.name << whereOf(status);
    EXPECT_EQ(asked(rig), k.asked) << k.name;
    // Each sample is port 0's states at its change.
    for (uint32_t s = 0; s < k.count; ++s) EXPECT_EQ(buffer[4 * s], 1 + s) << k.name;
    EXPECT_EQ(rig.device.changes().reads.front().second, kForever) << k.name;
  }
}

TEST(BraidChangeDetection, AFiniteTaskEndsAtItsSampleCount) {
  tRig rig;
  tChanges c(rig);
  c.run(rig, settingsOf(4, 1, 5));
  rig.device.queueChanges(pairsFrom(1, 20));
  std::vector<uint8_t> buffer(40);
  tStatus2 status;
  // The task has 5 samples left, so the read cuts its request from 10 to 5. Ending short in this
  // way is a success with a smaller count, not an error.
  EXPECT_EQ(c.changes.read(10, kForever, buffer.data(), nullptr, nullptr, status), 5u);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(asked(rig), std::vector<uint32_t>{5});
  EXPECT_TRUE(c.changes.isDone());
  // With nothing left, the read fails with its own code and does not go to the device: the list of
  // read requests still has one entry.
  EXPECT_EQ(c.changes.read(10, kForever, buffer.data(), nullptr, nullptr, status), 0u);
  EXPECT_EQ(status.getCode(), kErrChangeDetectionFinished);
  EXPECT_EQ(asked(rig).size(), 1u);
  // The next start begins a new task.
  tStatus2 again;
  c.changes.start(again);
  EXPECT_FALSE(c.changes.isDone());
}

TEST(BraidChangeDetection, AContinuousTaskAsksWithoutLimit) {
  tRig rig;
  tChanges c(rig, 64);
  // A sample count in the settings does not limit a continuous task.
  c.run(rig, settingsOf(1, 0, 3));
  rig.device.queueChanges(pairsFrom(1, 30));
  std::vector<uint8_t> buffer(30);
  tStatus2 status;
  // 64 bytes hold 8 pairs, so 10 samples are asked for as 8 + 2 and the next 20 as 8 + 8 + 4.
  // Batches start afresh with each read; the 2 left over does not carry on into the next one.
  EXPECT_EQ(c.changes.read(10, kForever, buffer.data(), nullptr, nullptr, status), 10u);
  EXPECT_EQ(c.changes.read(20, kForever, buffer.data() + 10, nullptr, nullptr, status), 20u);
  EXPECT_EQ(status.getCode(), 0) << whereOf(status);
  EXPECT_EQ(asked(rig), (std::vector<uint32_t>{8, 2, 8, 8, 4}));
  EXPECT_FALSE(c.changes.isDone());
  // Samples are one byte here and the second read was pointed 10 bytes further on, so the last
  // byte holds the thirtieth change.
  EXPECT_EQ(buffer[29], 30);
}

TEST(BraidChangeDetection, TheMaskKeepsOnlyItsBitsOfEachSample) {
  tRig rig;
  tChanges c(rig);
  c.run(rig, settingsOf(1));
  rig.device.queueChanges({{0xA5, 0}, {0x3C, 0}});
  uint8_t buffer[2] = {};
  const uint8_t mask[1] = {0x0F};
  tStatus2 status;
  // The mask has one byte for each byte of a sample and applies to every sample: 0xA5 & 0x0F =
  // 0x05 and 0x3C & 0x0F = 0x0C.
  EXPECT_EQ(c.changes.read(2, kForever, buffer, mask, nullptr, status), 2u);
  EXPECT_EQ(buffer[0], 0x05);
  EXPECT_EQ(buffer[1], 0x0C);
}

TEST(BraidChangeDetection, AReplyThatIsNotThePairsAskedForIsRefused) {
  tRig rig;
  tChanges c(rig);
  c.run(rig, settingsOf(4));
  // Two pairs asked for, three values answered.
  rig.board.script(nSim::tSimScript::rawReply(1329, {0x00, 0x02, 0x00, 0x00, 0x00, 0x0E, 0, 0, 0, 1, 0, 0, 0, 2, 0,
                                                     0, 0, 3})
                       .onMethod(11));
  // Two pairs need four values and the reply has three. The 0xEE filling shows that no part of
  // such a reply is copied, and the cached value of port 0 shows that its first pair is not stored
  // there either.
  std::vector<uint8_t> buffer(8, 0xEE);
  tStatus2 status;
  EXPECT_EQ(c.changes.read(2, kForever, buffer.data(), nullptr, nullptr, status), 0u);
  EXPECT_EQ(status.getCode(), kErrNotAllowed);
  EXPECT_EQ(buffer, std::vector<uint8_t>(8, 0xEE));
  EXPECT_EQ(c.port0.cachedValue(), 0u);
}

TEST(BraidChangeDetection, ADeviceErrorKeepsTheSamplesAlreadyRead) {
  tRig rig;
  // 16 bytes allow 2 pairs per reply, so a read of 6 needs three requests and the scripted error
  // lands on the second.
  tChanges c(rig, 16);
  c.run(rig, settingsOf(4));
  rig.device.queueChanges(pairsFrom(1, 10));
  // The first read is served as it is, the second refused.
  rig.board.script(nSim::tSimScript::boardStatus(1329, 0).onMethod(11));
  rig.board.script(nSim::tSimScript::boardStatus(1329, -201200).onMethod(11));
  std::vector<uint8_t> buffer(40);
  tStatus2 status;
  // 2 pairs per reply: the first reply's two samples stay, the second ends
  // the read.
  EXPECT_EQ(c.changes.read(6, kForever, buffer.data(), nullptr, nullptr, status), 2u);
  EXPECT_EQ(status.getCode(), -201200);
}

TEST(BraidChangeDetection, ARefusalBeforeAnythingIsSent) {
  const struct {
    const char* name;
    uint32_t maxReplyPayload;
    bool buffer;
    int32_t code;
  } cases[] = {
      // Zero pairs a request: the read would never end.
      {"a reply payload smaller than a pair", 7, true, kErrNotAllowed},
      {"no buffer", 256, false, kErrNotAllowed},
  };
  // A limit of 7 gives 7 / 8 = 0 pairs per request. Both refusals come before the first request,
  // so the log that run() cleared stays empty.
  for (const auto& k : cases) {
    tRig rig;
    tChanges c(rig, k.maxReplyPayload);
    c.run(rig, settingsOf(4));
    rig.device.queueChanges(pairsFrom(1, 4));
    uint8_t buffer[16];
    tStatus2 status;
    EXPECT_EQ(c.changes.read(4, kForever, k.buffer ? buffer : nullptr, nullptr, nullptr, status), 0u) << k.name;
    EXPECT_EQ(status.getCode(), k.code) << k.name;
    EXPECT_TRUE(rig.calls().empty()) << k.name;
  }
}

TEST(BraidChangeDetection, NoFreeTransferIdIsReportedAndNothingSent) {
  tRig rig;
  tChanges c(rig);
  tStatus2 settings;
  // The settings are made while ids are still available. The empty log at the end covers this call
  // too, since it is never cleared in this test: neither building the primitive nor setting it up
  // sends a request.
  c.changes.setSettings(settingsOf(4), settings);
  rig.noFreeIds(true);
  tStatus2 status;
  c.changes.start(status);
  EXPECT_EQ(status.getCode(), kErrBraidNoTransferId);
  // The start left its error in the other status, so the read gets a new one to show that it
  // reports the missing id itself.
  tStatus2 reading;
  uint8_t buffer[4];
  EXPECT_EQ(c.changes.read(1, kForever, buffer, nullptr, nullptr, reading), 0u);
  EXPECT_EQ(reading.getCode(), kErrBraidNoTransferId);
  EXPECT_TRUE(rig.calls().empty());
}

TEST(BraidChangeDetection, TheChangeEventCountsAndTellsTheSchedulerAction) {
  tRig rig;
  tChanges c(rig);
  tRecordingAction action;
  // Has to be set before the start. With an action present, start subscribes to the event and asks
  // the device for notifications (1 instead of 0).
  c.changes.schedulerAction = &action;
  c.run(rig, settingsOf(4));
  EXPECT_TRUE(c.changes.isSubscribed());
  EXPECT_EQ(rig.device.changes().notify, 1);
  rig.board.fireEvent(1329, 0, 2, 0);  // not a change
  EXPECT_EQ(c.changes.eventCount(), 0u);
  // Each queued pair raises one event, so the count goes from 0 to 2 and the action hears the
  // running counts 1 and 2. The unrelated event above left no entry in its log.
  rig.device.queueChanges(pairsFrom(1, 2));
  EXPECT_EQ(c.changes.eventCount(), 2u);
  tStatus2 status;
  c.changes.stop(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(action.log, (std::vector<std::string>{"start", "notify 1", "notify 2", "stop"}));
  // Stop also lets go of the action, so it has to be set again before another start that should
  // notify. It also means the primitive no longer points to the local action, which is destroyed
  // before it.
  EXPECT_EQ(c.changes.schedulerAction, nullptr);
  EXPECT_FALSE(c.changes.isSubscribed());
  // Unsubscribed: a later change reaches nobody.
  rig.device.queueChanges(pairsFrom(3, 1));
  EXPECT_EQ(c.changes.eventCount(), 2u);
}

TEST(BraidChangeDetection, AnAbortEndsAReadWhoseReplyIsHeld) {
  tRig rig;
  tChanges c(rig, 16);
  c.run(rig, settingsOf(4));
  // Three changes are queued and a reply holds two, so the first request is served in full and the
  // read has to send a second one.
  rig.device.queueChanges(pairsFrom(1, 3));
  // The first reply (two pairs) goes; the second is held by the board.
  rig.board.script(nSim::tSimScript::boardStatus(1329, 0).onMethod(11));
  rig.board.script(nSim::tSimScript::hold(1329).onMethod(11));
  std::vector<uint8_t> buffer(40);
  std::atomic<uint32_t> read{kForever};
  tStatus2 readStatus;
  // The read blocks, so it runs on its own thread. The loop below waits until the board has
  // received the second read request; only then is the abort certain to meet a read waiting for
  // its reply.
  std::thread reader([&] { read = c.changes.read(10, kForever, buffer.data(), nullptr, nullptr, readStatus); });
  while (rig.device.changeReadsServed() < 2) std::this_thread::yield();
  tStatus2 status;
  c.changes.abort(status);
  // The join comes before the held reply is released, so the read can only have returned because
  // of the abort. If the abort did not wake it, the test would hang here.
  reader.join();
  rig.board.releaseHeld();
  EXPECT_EQ(status.getCode(), 0) << whereOf(status);
  // The two samples of the first reply still count, even though the read was cut short.
  EXPECT_EQ(read.load(), 2u);
  EXPECT_TRUE(c.changes.isAborted());
  // The task still stops, and the next start clears the abort.
  tStatus2 stopping;
  c.changes.stop(stopping);
  EXPECT_EQ(stopping.getCode(), 0) << whereOf(stopping);
  c.changes.start(stopping);
  EXPECT_FALSE(c.changes.isAborted());
}

TEST(BraidChangeDetection, RegisteredByNameWithoutADevice) {
  const tInitializerEntry* registration = nullptr;
  // Entries may have no name, so that is checked before the string is built from it.
  for (const tInitializerEntry& e : staticInitializerTable()) {
    if (e.name != nullptr && std::string(e.name) == "nVQTESSP100::tBraidQTM3ChangeDetectionPrimitive")
      registration = &e;
  }
  ASSERT_NE(registration, nullptr);
  EXPECT_EQ(registration->kind, tInitializerKind::kClassRegistration);
  EXPECT_FALSE(registration->isAbstract);
  int32_t code = 0;
  tObject* object = registration->create(code);
  ASSERT_NE(object, nullptr);
  // The object comes back as a plain tObject. It must be castable both to its own class and,
  // below, to the base class by which callers may ask for it.
  auto* created = objectCast<tBraidQTM3ChangeDetectionPrimitive>(object);
  ASSERT_NE(created, nullptr);
  EXPECT_NE(objectCast<nVQTESSP100::tQTM3ChangeDetectionPrimitive>(object), nullptr);
  tStatus2 s;
  // An object created by name has no transport or pool, and a commit must report that as a missing
  // object.
  created->commit(s);
  EXPECT_EQ(s.getCode(), kErrMissingObject) << "no reserver, no device";
  // Given back through the same entry that created it. Neither object nor created may be used
  // after this call.
  registration->release(object, code);
  EXPECT_EQ(code, 0);
}

}  // namespace
