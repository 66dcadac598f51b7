// Calls through the transport stand-in to a board simulated in this
// process: the same bytes a board behind a socket gets. What the tests show:
// replies matched to their request, bounded waits, late replies dropped, an
// abort from another thread, events, and the board refusing a payload of the
// wrong shape with its own code.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "braid/client/braidCall.h"
#include "braid/client/braidClasses.h"
#include "braiddevice/simBraidBoard.h"
#include "harness/clock.h"
#include "src/braid/client/braidTestSupport.h"
#include "testkit/recordingEventObserver.h"
#include "testkit/sweep.h"

using namespace nBraidTest;
using namespace nVQBXL100;
using nSim::tSimScript;

namespace {

// Connects a transport straight to a board in the same process and provides a pool of six transfer
// ids with a reserver on it. Typed calls turn into request frames that the board logs and answers;
// scripts make it hold, delay, drop or alter a reply. Setup and test calls use separate statuses,
// so an error expected in a test does not mix with one from the setup. The reserver draws on the
// pool, so it is destroyed first; the transport goes last.
class BraidTransport : public testing::Test {
 protected:
  void SetUp() override {
    transport = tBraidTransport::create(board, parameters, setup);
    pool = tBTIDPoolFactory::create(setup);
    const uint8_t ids[] = {1, 2, 3, 4, 5, 6};
    // The code -88710 given here is the one that an aborted call reports later on.
    pool->initialize(ids, 6, -88710, setup);
    reserver = tBTIDReserverFactory::create(setup);
    reserver->attach(pool, setup);
    // One check is enough, because the same status went through every step above.
    ASSERT_EQ(setup.getCode(), 0);
  }
  void TearDown() override {
    tBTIDReserverFactory::destroy(reserver);
    tBTIDPoolFactory::destroy(pool);
    tBraidTransport::destroy(transport);
  }

  // tAO_DAC as a later state model would add it: one registration.
  std::vector<std::pair<uint32_t, uint16_t>>& addAODAC() {
    board.addClass(1312, "tAO_DAC").method(9, [this](nSim::tSimCall& call) {
      std::vector<uint32_t> values = call.in.u32Array();
      std::vector<uint16_t> ids = call.in.u16Array();
      // The two arrays are paired by index, so unequal lengths are refused before anything is
      // stored.
      if (call.in.failed() || values.size() != ids.size()) return nSim::kSimMalformedPayload;
      for (size_t i = 0; i < values.size(); ++i) written.emplace_back(values[i], ids[i]);
      return 0;
    });
    return written;
  }

  nSim::tSimBraidBoard board;
  tTransportParameters parameters;
  tStatus2 setup;
  tStatus2 status;
  tBraidTransport* transport = nullptr;
  iBTIDPool* pool = nullptr;
  iBTIDReserver* reserver = nullptr;
  std::vector<std::pair<uint32_t, uint16_t>> written;
};

// Pins the request byte by byte: eight bytes, with the transfer id in byte 0 and, from byte 2, a 1
// that asks for a reply, followed by zeros for class, object and method.
TEST_F(BraidTransport, AVersionQueryReachesTheBoardAndComesBack) {
  board.global().current = 0x1901C006;
  board.global().oldestCompatible = 0x1901C001;
  tBraidVersionRecord record;
  Global_Class::getVersionRecord(tRemoteObjectProxy{kVersionQueryBTID, 0, transport}, record, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(record.current, 0x1901C006u);
  EXPECT_EQ(record.oldestCompatible, 0x1901C001u);
  EXPECT_EQ(record.first, 1);

  auto log = board.exchanges();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].request.size(), 8u);
  EXPECT_EQ(log[0].request[0], 0) << "transfer id 0";
  EXPECT_EQ(hexOf(&log[0].request[2], 6), "01 00 00 00 00 00");
  EXPECT_EQ(log[0].note, "class 0 object 0 method 0");
}

TEST_F(BraidTransport, AnOutdatedBoardIsToldToUpdateItself) {
  board.global().current = 4;
  board.global().oldestCompatible = 4;
  // The host wants version 5 while the board has 4 and its oldest compatible version is 4 as well,
  // so an update is due.
  ASSERT_TRUE(Global_Class::isUpdateRequired(transport, 5, status));
  tControl::beginAutoUpdate(transport, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(board.control().autoUpdatesBegun, 1u);

  tU32Vector words;
  tU16Vector a, b, c, d;
  tControl::getDMAEndpointDescription(tRemoteObjectProxy{1, 0, transport}, words, a, b, c, d, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(words.size(), board.control().endpointWords.size());
  EXPECT_EQ(d.size(), board.control().endpointD.size());
}

TEST_F(BraidTransport, APolyWriteLandsOnTheBoardsDACs) {
  addAODAC();
  tU32Vector values;
  tU16Vector ids;
  for (uint16_t i = 0; i < 8; ++i) {
    // The value carries its index, so a swapped pair would show: for i = 5 it is 0x1000 * 5 + 7 =
    // 0x5007, checked below together with id 5.
    values.push_back(0x1000u * i + 7);
    ids.push_back(i);
  }
  tAO_DAC::writeSeveral(reserver, transport, values, ids, status);
  EXPECT_EQ(status.getCode(), 0);
  ASSERT_EQ(written.size(), 8u);
  EXPECT_EQ(written[5], std::make_pair(0x5007u, uint16_t{5}));
  EXPECT_EQ(pool->freeCount(), 6u) << "the call gave its transfer id back";
}

struct tRefusalCase {
  const char* what;
  uint16_t classId;
  uint16_t objectId;
  uint8_t methodId;
  std::string payload;
  int32_t code;
};

// An array length counts its own two bytes and the elements. One u32 gives 2 + 4 = 6 and one u16
// gives 2 + 2 = 4, as in the well-formed request. The case with 8 counts the whole four-byte word,
// 4 + 4, and is refused; so is a length word whose upper two bytes are not zero.
TEST_F(BraidTransport, TheBoardRefusesWhatItCannotServeWithItsOwnCodes) {
  addAODAC();
  const tRefusalCase cases[] = {
      {"a class the board does not have", 999, 0, 8, "", nSim::kSimUnknownClass},
      {"an object the class does not have", 766, 3, 9, "", nSim::kSimUnknownObject},
      {"a method the class does not have", 766, 0, 10, "", nSim::kSimUnknownMethod},
      {"a u32 argument of two bytes", 766, 0, 19, "00 00", nSim::kSimMalformedPayload},
      {"a byte left over", 766, 0, 9, "00", nSim::kSimMalformedPayload},
      {"a u32 array whose length counts all four bytes", 1312, 0, 9, "00 00 00 08 00 00 00 01 00 04 00 00",
       nSim::kSimMalformedPayload},
      {"a u32 array length with upper bytes", 1312, 0, 9, "00 01 00 06 00 00 00 01 00 04 00 00",
       nSim::kSimMalformedPayload},
      {"the u16 array missing", 1312, 0, 9, "00 00 00 06 00 00 00 01", nSim::kSimMalformedPayload},
      {"the well-formed request", 1312, 0, 9, "00 00 00 06 00 00 00 01 00 04 00 00", 0},
  };
  for (const tRefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    tBytes payload = hex(c.payload);
    tStatus2 local;
    // Sent through rawCall because the typed calls build their own payload and could not produce
    // these shapes. The payload size is passed as it is, wrong or not.
    tBraidAccess::rawCall(transport, 1, c.classId, c.objectId, c.methodId, static_cast<uint16_t>(payload.size()), 0,
                          payload.data(), nullptr, local);
    EXPECT_EQ(local.getCode(), c.code) << board.exchanges().back().note;
  }
  EXPECT_EQ(written.size(), 1u) << "only the well-formed request reached the DAC";
}

TEST_F(BraidTransport, AScriptedBoardStatusJoinsTheCallersStatus) {
  board.script(tSimScript::boardStatus(0, -50004, {0xAA, 0xBB}));
  // The 77s mark the record as untouched: a negative board status ends the call before any result
  // is read into it.
  tBraidVersionRecord record{0, 0, 77, 77};
  Global_Class::getVersionRecord(tRemoteObjectProxy{0, 0, transport}, record, status);
  EXPECT_EQ(status.getCode(), -50004);
  EXPECT_EQ(record.current, 77u);

  // A positive status is a warning, so the results are still read. The two additional bytes
  // lengthen the status block, and the reader has to skip them to find the version.
  board.script(tSimScript::boardStatus(0, 1234, {0xAA, 0xBB}));
  tStatus2 warned;
  Global_Class::getVersionRecord(tRemoteObjectProxy{0, 0, transport}, record, warned);
  EXPECT_EQ(warned.getCode(), 1234) << "a warning is merged and the results behind a long block are read";
  EXPECT_EQ(record.current, board.global().current);
}

TEST_F(BraidTransport, ADroppedReplyEndsTheCallAtTheBoundAsALostLink) {
  // With the virtual clock in place, reaching the reply bound does not have to take real time.
  nPlatformHarness::tVirtualClockScope virtualClock;
  board.script(tSimScript::drop(766));
  tControl::beginAutoUpdate(transport, status);
  EXPECT_EQ(status.getCode(), -50808);
  EXPECT_EQ(board.control().autoUpdatesBegun, 1u) << "the board did the work; only its reply was lost";

  // A fresh status is needed, since the first now holds an error. The script applied to one call
  // only, so this one is answered.
  tStatus2 again;
  tControl::beginAutoUpdate(transport, again);
  EXPECT_EQ(again.getCode(), 0) << "the next call is not disturbed";
}

// Both calls use transfer id 0, so the id alone cannot tell the stale reply from the right one. If
// the first reply were taken for the second call, the record would show version 1.
TEST_F(BraidTransport, ALateReplyIsDroppedAndNotTakenForTheNextCall) {
  board.global().current = 1;
  // Repeated because the second reply has to be held too; otherwise it would arrive before the
  // stale one.
  board.script(tSimScript::hold(0).repeat(2));
  {
    // Confined to this block: the second call waits on the real clock while the test releases the
    // replies.
    nPlatformHarness::tVirtualClockScope virtualClock;
    tBraidVersionRecord record;
    Global_Class::getVersionRecord(tRemoteObjectProxy{0, 0, transport}, record, status);
    EXPECT_EQ(status.getCode(), -50808);
  }
  // The board still holds the first reply (version 1). The second call uses
  // the same transfer id and must get its own answer (version 2).
  board.global().current = 2;
  tStatus2 second;
  tBraidVersionRecord record;
  // Runs on its own thread because it blocks until releaseHeld. The loop that follows waits for
  // the second request to be logged, so that both replies are held when they are released.
  std::thread caller([&] { Global_Class::getVersionRecord(tRemoteObjectProxy{0, 0, transport}, record, second); });
  while (board.exchanges().size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  board.releaseHeld();  // the stale reply goes first
  caller.join();
  EXPECT_EQ(second.getCode(), 0);
  EXPECT_EQ(record.current, 2u);
  EXPECT_EQ(transport->discardedFrames(), 1u);
}

TEST_F(BraidTransport, AReplyWithinTheBoundIsWaitedFor) {
  board.script(tSimScript::delay(766, 30));
  tControl::beginAutoUpdate(transport, status);
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(BraidTransport, TheAborterEndsACallWaitingOnAnotherThread) {
  // A minute is far longer than the test needs, so the wait can end only through the abort. The
  // bound is set before the transport is created, which takes it over then.
  parameters.replyBoundMilliseconds = 60000;
  tBraidTransport* patient = tBraidTransport::create(board, parameters, setup);
  board.script(tSimScript::hold(0));
  tStatus2 waiting;
  std::thread caller([&] {
    tBraidArguments<> none;
    reservedCall(reserver, 0, patient, none.request(0, 0), tReplyReader{}, waiting, true);
  });
  // Two things must be true before the abort: the reserver knows of a call it can abort, and the
  // board has the request. Aborting sooner would not test a call that is already waiting.
  tStatus2 holds;
  while (reserver->hasAbortable(holds) == 0) std::this_thread::yield();
  while (board.exchanges().empty()) std::this_thread::yield();
  tStatus2 aborting;
  { tAutoBTIDAborter aborter(patient, reserver, aborting); }
  caller.join();
  EXPECT_EQ(aborting.getCode(), 0);
  EXPECT_EQ(waiting.getCode(), -88710);
  // The aborted call has to return its transfer id as well.
  EXPECT_EQ(pool->freeCount(), 6u);

  tStatus2 afterwards;
  reservedCall(reserver, 0, patient, tBraidArguments<>().request(0, 0), tReplyReader{}, afterwards);
  EXPECT_EQ(afterwards.getCode(), -88710) << "an aborted reserver takes no new call until it is reset";
  reserver->reset(afterwards);
  // A new status, because afterwards still holds the refusal and would fail the next call before
  // it began.
  tStatus2 reset;
  // Removes any hold still scripted for class 0, since the next call needs its reply.
  board.clearScripts();
  // Global method 0 answers the version record: read it whole.
  tReplyReader versionRecord{[](tRequestContext& context, void*, tStatus2& s) {
                               uint16_t first, second;
                               uint32_t current, oldest;
                               tByteVector trailer;
                               readVersionRecord(context, first, second, current, oldest, trailer, s);
                             },
                             nullptr};
  reservedCall(reserver, 0, patient, tBraidArguments<>().request(0, 0), versionRecord, reset);
  EXPECT_EQ(reset.getCode(), 0);
  // The reply held for the aborted call is let go while its transport still exists, so it is
  // delivered before the destroy and not after.
  board.releaseHeld();
  tBraidTransport::destroy(patient);
}

// The call returns without error although the board sends nothing back; the log shows the request
// with an empty reply.
TEST_F(BraidTransport, AOneWayMessageWaitsForNothing) {
  tBraidArguments<uint32_t> count(uint32_t{64});
  callRemote(tRemoteObjectProxy{kSignalStreamingBTID, 1, transport}, count.request(0, 0, 0), tReplyReader{}, status);
  EXPECT_EQ(status.getCode(), 0);
  auto log = board.exchanges();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].reply.empty());
}

// Four threads share one transport and one pool. The writes draw ids from the pool, while the
// version queries all go out under transfer id 0 at the same time.
TEST_F(BraidTransport, ConcurrentCallersEachGetTheirOwnReply) {
  addAODAC();
  constexpr int kThreads = 4;
  constexpr int kCalls = 50;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Kept for the whole loop, so one error makes every later round count as a failure too.
      tStatus2 local;
      // Each thread has its own reserver. Six ids serve four threads, each holding at most one at
      // a time.
      iBTIDReserver* own = tBTIDReserverFactory::create(local);
      own->attach(pool, local);
      for (int i = 0; i < kCalls; ++i) {
        tU32Vector values;
        tU16Vector ids;
        values.push_back(static_cast<uint32_t>(t * 1000 + i));
        ids.push_back(static_cast<uint16_t>(t));
        tAO_DAC::writeSeveral(own, transport, values, ids, local);
        tBraidVersionRecord record;
        Global_Class::getVersionRecord(tRemoteObjectProxy{0, 0, transport}, record, local);
        if (local.getCode() != 0 || record.current != board.global().current) ++failures;
      }
      tBTIDReserverFactory::destroy(own);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  // 4 threads with 50 writes each make 200 entries. The count would fall short if a write were
  // lost.
  EXPECT_EQ(written.size(), size_t{kThreads * kCalls});
  EXPECT_EQ(pool->freeCount(), 6u);
}

// An event as this test reads it: the value, the payload's u32 and byte
// block, and the status after reading them.
std::string readEvent(const nTestFakes::tRecordingEventObserver::tEvent& event, const uint8_t* payload,
                      const uint8_t* payloadEnd, tStatus2& status) {
  // Reads are bounded by payloadEnd. If the payload is too short, the word comes back as FFFFFFFF,
  // the status turns to an error, and the byte block read after it stays empty.
  tBraidDataReader reader(payload, payloadEnd);
  uint32_t word = reader.readU32(status);
  tByteVector block;
  reader.readByteBlock(block, status);
  char line[128];
  std::snprintf(line, sizeof line, "%u/%u/%u value %d word %X block %zu status %d", event.classId, event.objectId,
                event.eventId, event.value, word, block.size(), status.getCode());
  return line;
}

TEST_F(BraidTransport, EventsReachTheirObserversUntilTheyUnsubscribe) {
  nTestFakes::tRecordingEventObserver observer;
  observer.setReader(readEvent);
  // Subscribes to class 1282, object 0, event 5. An event has to match all three, which the second
  // and third events fired below do not.
  tEventSubscription subscription(&observer, kEventSubscriptionKind, 1282, 0, 5, status, 1);
  transport->add(subscription, status);
  ASSERT_EQ(status.getCode(), 0);

  // The word DEADBEEF comes first, then a block whose length 4 counts its own two bytes, leaving
  // the two bytes 01 02.
  board.fireEvent(1282, 0, 5, -7, hex("DE AD BE EF 00 04 01 02"));
  board.fireEvent(1282, 0, 6, 0, {});  // another event id
  board.fireEvent(1282, 1, 5, 0, {});  // another object
  board.fireEvent(1282, 0, 5, 1, hex("00 00"));  // a payload too short for its fields
  EXPECT_EQ(observer.reads(), (std::vector<std::string>{"1282/0/5 value -7 word DEADBEEF block 2 status 0",
                                                     "1282/0/5 value 1 word FFFFFFFF block 0 status -228700"}));

  // The later event matches in every field, so the count staying at 2 is due to the removal alone.
  // The checks do not wait, so they rely on fireEvent delivering before it returns.
  transport->remove(subscription, status);
  board.fireEvent(1282, 0, 5, 2, {});
  EXPECT_EQ(observer.count(), 2u);
}

TEST_F(BraidTransport, EveryFailingAllocationOfACallIsReportedAndNothingLeaks) {
  // A separate board, so that the exchanges of the many runs do not pile up in the fixture's log.
  nSim::tSimBraidBoard own;
  uint64_t runs = nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
    tStatus2 local;
    tBraidVersionRecord record;
    tBraidTransport* t = tBraidTransport::create(own, parameters, local);
    Global_Class::getVersionRecord(tRemoteObjectProxy{0, 0, t}, record, local);
    // Despite its name, this is true when an injected failure struck during the run. Then the
    // status has to be negative, as a mere warning would not do; a run that no failure struck has
    // to succeed in full.
    bool finished = nPlatformHarness::tAllocationFaults::fired();
    if (!finished) {
      EXPECT_EQ(local.getCode(), 0);
      EXPECT_EQ(record.current, own.global().current);
    } else {
      EXPECT_LT(local.getCode(), 0) << "a failed allocation never passes as success";
    }
    // Done on both paths, so whatever a half-finished run had allocated is given back before the
    // next run starts.
    tBraidTransport::destroy(t);
  });
  EXPECT_GT(runs, 5u) << "transport, request, reply and event objects each came from the allocator";
}

// --- The simulated board alone -------------------------------------------------------

TEST(SimulatedBoard, RefusesFramesTheTransportWouldNotSend) {
  nSim::tSimBraidBoard board;
  const std::pair<const char*, std::string> frames[] = {
      {"a header of six bytes", "01 00 01 00 00 00"},
      {"not a whole number of words", "01 00 01 00 00 00 00 00 00 00"},
      {"padding that is not zero", "01 01 01 00 00 00 00 00 00 00 00 01"},
      {"padding longer than the payload", "01 03 01 00"},
  };
  for (const auto& [what, frame] : frames) {
    SCOPED_TRACE(what);
    tBytes answer = board.answer(hex(frame));
    ASSERT_GE(answer.size(), 12u);
    // The status block starts at byte 6: length 6 is its own two bytes plus a four-byte code, and
    // FFFC8FE8 read as a signed number is -225304.
    EXPECT_EQ(hexOf(&answer[6], 6), "00 06 FF FC 8F E8") << "kSimBadFraming";
  }
  tBytes good = board.answer(hex("01 00 01 00 00 00 00 00"));
  // Success leaves the status block with nothing but its length, 2. Byte 0 repeats the transfer id
  // of the request.
  EXPECT_EQ(hexOf(&good[0], 8), "01 00 00 00 00 00 00 02");
}

}  // namespace

namespace {

// One transfer is built and enqueued once, then sent twice with a changed count. Each round has to
// go in the order re-arm, change, send: the re-arm makes the message writable again and allows the
// next send.
TEST_F(BraidTransport, APreparedOneWayTransferIsSentAgainAfterEachReArm) {
  tRequestContext context(kSignalStreamingBTID, setup, kWaitForever);
  tRequestTransfer transfer(context, setup);
  SignalStreaming::buildOneWayCount(transfer, 9, 1, 0, setup);
  transport->enqueue(transfer, setup);
  ASSERT_EQ(setup.getCode(), 0);
  iPendingRequest* pending = context.getPendingRequest();
  ASSERT_NE(pending, nullptr);
  EXPECT_EQ(pending->isBusy(), 0u) << "nothing sent yet";
  for (uint8_t count : {5, 6}) {
    pending->rearm(status);
    tMessage view = transfer.freshMessageView();
    ASSERT_TRUE(view.hasBuffer());
    EXPECT_FALSE(view.isSealed());
    // Byte 11 is the last of the request: eight bytes of header and a u32 with its high byte
    // first. Writing 5 there replaces the 9 the transfer was built with.
    view.start()[11] = count;
    transport->send(transfer, status);
    EXPECT_EQ(pending->isBusy(), 0u) << "a one-way send is over once the board has it";
  }
  // Kept apart from status, which has to stay clean for the wait and the completion below.
  tStatus2 twice;
  transport->send(transfer, twice);
  EXPECT_EQ(twice.getCode(), -50150) << "a second send without a re-arm";
  pending->wait(kWaitForever, status);
  transport->complete(transfer, status);
  EXPECT_EQ(status.getCode(), 0);
  auto log = board.exchanges();
  // Two entries, so the refused third send never reached the board.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].request.back(), 5);
  EXPECT_EQ(log[1].request.back(), 6);
  EXPECT_EQ(log[1].request[2], 0) << "no reply requested";
}

TEST_F(BraidTransport, AnEnqueuedRequestNeverSentHasNothingToWaitFor) {
  tRequestContext context(kSignalStreamingBTID, setup, kWaitForever);
  tRequestTransfer transfer(context, setup);
  SignalStreaming::buildOneWayCount(transfer, 8, 1, 0, setup);
  transport->enqueue(transfer, setup);
  // Waits without a bound, so the test would hang here if an enqueued but unsent request counted
  // as outstanding.
  context.getPendingRequest()->wait(kWaitForever, status);
  transport->complete(transfer, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_TRUE(board.exchanges().empty());
}

TEST_F(BraidTransport, ARequestWaitingForItsReplyIsBusyAndCannotBeReArmed) {
  // Without the hold the board could answer at once, and the request would no longer be busy when
  // it is checked.
  board.script(tSimScript::hold(0));
  tRequestContext context(1, setup, kWaitForever);
  tRequestTransfer transfer(context, setup);
  tBraidArguments<> none;
  buildRequest(transfer, none.request(0, 0), 0, setup);
  transport->enqueue(transfer, setup);
  transport->send(transfer, setup);
  ASSERT_EQ(setup.getCode(), 0);
  iPendingRequest* pending = context.getPendingRequest();
  pending->updateProgress(status);
  EXPECT_EQ(pending->isBusy(), 1u);
  // Refused with -50150 because the reply is still due; the request itself is left as it was,
  // since the wait below still ends well.
  pending->rearm(status);
  EXPECT_EQ(status.getCode(), -50150);
  // Has to come before the wait, which has no bound and would otherwise never return.
  board.releaseHeld();
  tStatus2 waited;
  pending->wait(kWaitForever, waited);
  EXPECT_EQ(waited.getCode(), 0);
  EXPECT_EQ(pending->isBusy(), 0u);
  transport->complete(transfer, waited);
}

}  // namespace
