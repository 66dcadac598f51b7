// One remote call against a recording transport: the order of the
// transport's operations and the status each is handed, what a failure at
// each step leaves behind, the raw pass-through, transfer ids and the
// aborter.
#include <gtest/gtest.h>

#include "braid/client/braidCall.h"
#include "braid/client/braidClasses.h"
#include "braidTestSupport.h"
#include "harness/faults.h"

using namespace nBraidTest;
using nPlatformHarness::tAllocationFaults;

namespace {

using tLog = std::vector<std::string>;

// Each test gets a new transport, status and proxy. The proxy carries transfer id 3, object 0x0102
// and the transport to call. Tests that loop over cases make their own transport for each one, so
// that the logs do not mix.
class BraidCall : public testing::Test {
 protected:
  tRecordingTransport transport;
  tStatus2 status;
  tRemoteObjectProxy proxy{3, 0x0102, &transport};
};

TEST_F(BraidCall, RunsTheTransportInOrderAndReadsTheReply) {
  // 00 02 is a status block that is just its own length, which stands for no error; the result 00
  // 00 00 2A, or 42, follows it.
  transport.nextReply = reply("00 02 00 00 00 2A");
  uint32_t result = 0;
  tReplyReader read;
  read.outputs = &result;
  // The reader receives its destination as a void pointer, so the type in the cast must be the
  // type that outputs points to; the compiler cannot check it.
  read.read = [](nVQBXL100::tRequestContext& c, void* out, tStatus2& s) { readReplyU32(c, *static_cast<uint32_t*>(out), s); };
  tBraidArguments<uint16_t> arguments(uint16_t{0x1234});
  callRemote(proxy, arguments.request(1312, 11), read, status);

  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(result, 42u);
  // The number after @ is the status code the step was handed. The wait's 4294967295 is
  // 0xFFFFFFFF, the timeout checked below.
  EXPECT_EQ(transport.log, (tLog{"enqueue @0", "send @0", "wait 4294967295 @0", "reply", "complete @0"}));
  ASSERT_EQ(transport.requests.size(), 1u);
  // 0B is method 11, 05 20 class 1312, 01 02 the object and 12 34 the argument. With the two
  // transport bytes cut off here that makes 10 bytes, and two zeros bring the message to 12.
  EXPECT_EQ(hexOf(transport.request()), "01 0B 05 20 01 02 12 34 00 00") << "the sealed tail to a whole word";
  EXPECT_TRUE(transport.sealed[0]) << "the transport gets a sealed message";
  EXPECT_EQ(transport.btids[0], 3);
  EXPECT_EQ(transport.timeouts[0], 0xFFFFFFFFu) << "the module sets no limit of its own";
}

TEST_F(BraidCall, ABuilderFailureStillRunsEveryTransportStepAndLeaksNothing) {
  tU16Vector tooMany;
  // 40000 elements of two bytes are 80000 bytes, more than the 65535 a 16-bit length can hold.
  ASSERT_TRUE(tooMany.resize(40000));  // its length field would wrap 16 bits
  // Taken after the vector has its memory, so the vector counts on both sides of the comparison
  // and just the call's own blocks can make a difference.
  int64_t live = tAllocationFaults::liveTotal();
  callMethod(proxy, 1312, 9, status, arrayOf(tooMany));
  EXPECT_EQ(status.getCode(), -228700);
  // The wait and the reply are missing: with a failed status there is no answer to wait for, but
  // the transfer is still completed.
  EXPECT_EQ(transport.log, (tLog{"enqueue @-228700", "send @-228700", "complete @0"}))
      << "enqueue and send see the failed status; complete gets a fresh one";
  EXPECT_TRUE(transport.requests.empty()) << "nothing reached the board";
  status.clear();  // the record that carries the code is the caller's, not a leak
  EXPECT_EQ(tAllocationFaults::liveTotal(), live) << "transfer and context are gone";
}

TEST_F(BraidCall, EachFailureOnTheWayReachesTheCaller) {
  // arrange spoils one thing on a fresh transport; log is the exact list of steps that must
  // follow.
  struct tCase {
    const char* what;
    std::function<void(tRecordingTransport&)> arrange;
    int32_t code;
    tLog log;
  };
  // The code reaches the caller by a different path in each row. With no pending request the
  // transport reports nothing, so the call itself has to supply -50352. A failed complete comes
  // last, after the reply was read, and still replaces the success. In the board error 00 06 is
  // the block's length, 2 + 4, and FF FF 3C AC is -50004 as a signed 32-bit number.
  const tCase cases[] = {
      {"no pending request at the wait", [](auto& t) { t.noPendingRequest = true; }, -50352,
       {"enqueue @0", "send @0", "complete @0"}},
      {"the transport refuses the enqueue", [](auto& t) { t.failEnqueueWith = -50150; }, -50150,
       {"enqueue @0", "send @-50150", "complete @0"}},
      {"the wait fails (the link is gone)", [](auto& t) { t.waitCode = -50808; }, -50808,
       {"enqueue @0", "send @0", "wait 4294967295 @0", "complete @0"}},
      {"complete's own failure is merged", [](auto& t) { t.completeWith = -50405; }, -50405,
       {"enqueue @0", "send @0", "wait 4294967295 @0", "reply", "complete @0"}},
      {"a board error", [](auto& t) { t.nextReply = reply("00 06 FF FF 3C AC"); }, -50004,
       {"enqueue @0", "send @0", "wait 4294967295 @0", "reply", "complete @0"}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    tRecordingTransport t;
    c.arrange(t);
    tStatus2 local;
    callMethod(tRemoteObjectProxy{1, 0, &t}, 766, 9, local);
    EXPECT_EQ(local.getCode(), c.code);
    EXPECT_EQ(t.log, c.log);
  }
}

// Memory the call cannot have is reported as such, whichever of the
// transfer's two blocks it is: the message source, or the request buffer
// it hands out. Nothing reaches the board and nothing stays allocated.
TEST_F(BraidCall, MemoryForTheRequestThatCannotBeHadIsReportedAsSuch) {
  // The call's first allocation is the message source and its second the request buffer, so
  // failing the n-th one picks the block.
  for (const uint64_t nth : {1u, 2u}) {
    SCOPED_TRACE(nth == 1 ? "the message source" : "the request buffer");
    tRecordingTransport t;
    tStatus2 local;
    const int64_t live = tAllocationFaults::liveTotal();
    // Armed directly before the call, after the transport exists, so that the count begins with
    // the call's own allocations.
    tAllocationFaults::failNth(nth);
    callMethod(tRemoteObjectProxy{1, 0, &t}, 766, 9, local);
    // Shows that the chosen allocation was really asked for, and so that the error below has the
    // cause this pass is about.
    EXPECT_TRUE(tAllocationFaults::fired());
    tAllocationFaults::disarm();
    EXPECT_EQ(local.getCode(), -50352);
    EXPECT_TRUE(t.requests.empty());
    // The transfer is completed even when it never got its memory.
    EXPECT_EQ(t.log.back(), "complete @0");
    // Gives up the record behind the error code, which would otherwise count as memory left over
    // by the call.
    local.clear();
    EXPECT_EQ(tAllocationFaults::liveTotal(), live);
  }
}

TEST_F(BraidCall, ABoardErrorLeavesTheOutputsAndAWarningLetsThemBeRead) {
  tBraidVersionRecord record{11, 12, 13, 14};
  // The reply holds full results behind the error code. The record keeping its 13 therefore shows
  // that the call chose not to read them, not that they were absent.
  transport.nextReply = reply("00 06 FF FF 3C AC 00 01 00 02 00 00 00 03 00 00 00 04 00 02");
  Global_Class::getVersionRecord(proxy, record, status);
  EXPECT_EQ(status.getCode(), -50004);
  EXPECT_EQ(record.current, 13u) << "an error leaves the caller's places as they were";

  tRecordingTransport warned;
  // 00 00 03 E8 is 1000, and a positive code is a warning, so reading goes on: current comes from
  // 00 00 00 03 and oldestCompatible from 00 00 00 04.
  warned.nextReply = reply("00 06 00 00 03 E8 00 01 00 02 00 00 00 03 00 00 00 04 00 02");
  tStatus2 local;
  Global_Class::getVersionRecord(tRemoteObjectProxy{0, 0, &warned}, record, local);
  EXPECT_EQ(local.getCode(), 1000);
  EXPECT_EQ(record.current, 3u);
  EXPECT_EQ(record.oldestCompatible, 4u);
}

// Each reader's reply exactly as long as the method's results, and one byte
// longer: a reply with bytes after the results is not this method's reply.
// A refused call reads no result, so its length is not looked at.
TEST_F(BraidCall, AReplyLongerThanItsMethodsResultsIsRefused) {
  // call hides the different signatures, so one loop can try the readers in turn; the values they
  // read are dropped, as just the status matters here.
  struct tCase {
    const char* reader;
    void (*call)(const tRemoteObjectProxy& proxy, tStatus2& status);
    const char* exact;  // from byte 6
  };
  // Lengths inside a reply count themselves. In the byte block 00 04 is 2 + 2 for AA BB. In the
  // endpoint description 00 00 00 06 covers one 32-bit entry, 2 + 4, and the four 00 02 after it
  // are empty vectors.
  const tCase cases[] = {
      {"status block only", [](const tRemoteObjectProxy& p, tStatus2& s) { callMethod(p, 766, 9, s); }, "00 02"},
      {"status with a code", [](const tRemoteObjectProxy& p, tStatus2& s) { callMethod(p, 766, 9, s); },
       "00 06 00 00 00 00"},
      {"u8",
       [](const tRemoteObjectProxy& p, tStatus2& s) {
         uint8_t v;
         tReplyReader r{[](nVQBXL100::tRequestContext& c, void* o, tStatus2& t) {
                          readReplyU8(c, *static_cast<uint8_t*>(o), t);
                        },
                        &v};
         callRemote(p, tBraidArguments<>().request(766, 9), r, s);
       },
       "00 02 07"},
      {"u32",
       [](const tRemoteObjectProxy& p, tStatus2& s) {
         uint32_t v;
         tReplyReader r{[](nVQBXL100::tRequestContext& c, void* o, tStatus2& t) {
                          readReplyU32(c, *static_cast<uint32_t*>(o), t);
                        },
                        &v};
         callRemote(p, tBraidArguments<>().request(766, 9), r, s);
       },
       "00 02 00 00 00 2A"},
      {"byte block",
       [](const tRemoteObjectProxy& p, tStatus2& s) {
         tByteVector v;
         tReplyReader r{[](nVQBXL100::tRequestContext& c, void* o, tStatus2& t) {
                          readReplyByteBlock(c, *static_cast<tByteVector*>(o), t);
                        },
                        &v};
         callRemote(p, tBraidArguments<>().request(1287, 8), r, s);
       },
       "00 02 00 04 AA BB"},
      {"version record",
       [](const tRemoteObjectProxy& p, tStatus2& s) {
         tBraidVersionRecord record;
         Global_Class::getVersionRecord(p, record, s);
       },
       "00 02 00 01 00 02 00 00 00 03 00 00 00 04 00 02"},
      {"endpoint description",
       [](const tRemoteObjectProxy& p, tStatus2& s) {
         tU32Vector a;
         tU16Vector b, c, d, e;
         tControl::getDMAEndpointDescription(p, a, b, c, d, e, s);
       },
       "00 02 00 00 00 06 00 00 00 01 00 02 00 02 00 02 00 02"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.reader);
    // The empty tail is the accepted case. A single zero byte is refused, and so are four: extra
    // bytes are not taken for padding, even when they are zeros and make a whole word.
    for (const char* tail : {"", " 00", " 00 00 00 00"}) {
      tRecordingTransport t;
      t.nextReply = reply(std::string(c.exact) + tail);
      tStatus2 local;
      c.call(tRemoteObjectProxy{3, 0, &t}, local);
      EXPECT_EQ(local.getCode(), *tail == 0 ? 0 : kErrBraidBufferOverflow) << "tail '" << tail << "'";
    }
    tRecordingTransport refused;
    // Three bytes follow the error code to show that the board's code wins over the length error
    // they would otherwise cause.
    refused.nextReply = reply("00 06 FF FF 3C AC 01 02 03");
    tStatus2 local;
    c.call(tRemoteObjectProxy{3, 0, &refused}, local);
    EXPECT_EQ(local.getCode(), -50004) << "the board's refusal, whatever follows it";
  }
}

TEST_F(BraidCall, WithoutTransportNothingIsSent) {
  // A null transport ends all three ways of calling, plain, with results and raw, with the same
  // code. Each gets its own status, so no code is carried over from the one before.
  tRemoteObjectProxy none{1, 0, nullptr};
  callMethod(none, 766, 9, status);
  EXPECT_EQ(status.getCode(), -50004);
  tStatus2 version;
  Global_Class::getVersionRecord(none, *std::make_unique<tBraidVersionRecord>(), version);
  EXPECT_EQ(version.getCode(), -50004);
  tStatus2 raw;
  tBraidAccess::rawCall(nullptr, 0, 0, 0, 0, 0, 0, nullptr, nullptr, raw);
  EXPECT_EQ(raw.getCode(), -50004);
}

TEST_F(BraidCall, AStatusThatAlreadyHoldsAnErrorMakesNoCall) {
  fail(status, -50150);
  callMethod(proxy, 766, 9, status);
  uint8_t result[2] = {7, 7};
  tBraidAccess::rawCall(&transport, 0, 1, 2, 3, 0, 2, nullptr, result, status);
  // Not even enqueue is logged. This differs from a failure while the request is built, where the
  // transport's steps still run.
  EXPECT_TRUE(transport.log.empty());
  // The caller's bytes keep the 7 they were given, though a result length of 2 was asked for.
  EXPECT_EQ(result[0], 7);
  EXPECT_EQ(status.getCode(), -50150);
}

// --- The raw pass-through ------------------------------------------------------------

struct tRawCase {
  // reply is given from byte 6 on; result is what the caller's three bytes must hold afterwards,
  // whether they were written or not.
  const char* what;
  std::string reply;
  uint16_t resultLength;
  int32_t code;
  std::string result;  // the caller's result bytes afterwards
};

TEST_F(BraidCall, RawCallsSendThePayloadAsItIsAndTakeExactlyTheResultLength) {
  // The raw call takes as many bytes as it was asked for and leaves the rest: DD after three
  // result bytes is no error here, while the typed readers refuse extra bytes. A short reply is
  // filled up: AA for a length of 3 gives AA FF FF together with the error.
  const tRawCase cases[] = {
      {"result length 0 reads nothing", "00 02 AA BB", 0, 0, "11 11 11"},
      {"exactly the result length", "00 02 AA BB CC DD", 3, 0, "AA BB CC"},
      {"a short reply: -228700 and 255 for each missing byte", "00 02 AA", 3, -228700, "AA FF FF"},
      {"a board error reads no result", "00 06 FF FC 8F 24 AA BB CC", 3, -225500, "11 11 11"},
  };
  const uint8_t payload[] = {0xDE, 0xAD, 0x00, 0x01, 0xFF};
  for (const tRawCase& c : cases) {
    SCOPED_TRACE(c.what);
    tRecordingTransport t;
    t.nextReply = reply(c.reply);
    // The pattern 11 tells untouched bytes from ones that were read and from the FF written for
    // missing ones.
    uint8_t result[3] = {0x11, 0x11, 0x11};
    tStatus2 local;
    // The numbers are the transfer id 5, class 1329, object 7 and method 12, then the two lengths.
    tBraidAccess::rawCall(&t, 5, 1329, 7, 12, sizeof payload, c.resultLength, payload, result, local);
    EXPECT_EQ(local.getCode(), c.code);
    EXPECT_EQ(hexOf(result, 3), hexOf(hex(c.result)));
    ASSERT_EQ(t.requests.size(), 1u);
    // Six header bytes and five of payload, with the two transport bytes in front, make 13, so
    // three zeros fill the message up to 16. The payload itself is not swapped or given a length.
    EXPECT_EQ(hexOf(t.request()), "01 0C 05 31 00 07 DE AD 00 01 FF 00 00 00") << "payload, then the sealed tail";
    EXPECT_EQ(t.btids[0], 5);
  }
}

// --- Transfer ids -------------------------------------------------------------------

class tRecordingReserver final : public nVQBXL100::iBTIDReserver {
 public:
  void attach(nVQBXL100::iBTIDPool*, tStatus2&) override { log.push_back("attach"); }
  // A refusal returns 0 and leaves the status as it was, so the caller has to find an error code
  // of its own.
  uint32_t reserve(uint32_t abortable, tStatus2& status) override {
    log.push_back("reserve " + std::to_string(abortable) + " @" + std::to_string(status.getCode()));
    held = grant;
    heldAbortable = grant && abortable != 0;
    return grant ? 1 : 0;
  }
  void release(tStatus2& status) override {
    log.push_back("release @" + std::to_string(status.getCode()));
    held = false;
    if (releaseWith != 0) status.setCode(releaseWith, "vqbxlk", "reserver", 1);
  }
  uint32_t hasAbortable(tStatus2&) override { return heldAbortable ? 1 : 0; }
  // Ends the whole reservation, not just its abortable side: afterwards held is false as well.
  void releaseAbortable(tStatus2& status) override {
    log.push_back("releaseAbortable @" + std::to_string(status.getCode()));
    heldAbortable = false;
    held = false;
  }
  void reset(tStatus2&) override { log.push_back("reset"); }
  // With an id held the value is 0x104, whose low byte is 4. A caller that passed on the number
  // unmasked would show up in the tests.
  uint32_t currentBTID(tStatus2&) override { return held ? 0x104u : 0xFFu; }  // only the low byte counts

  bool grant = true;
  bool held = false;
  bool heldAbortable = false;
  int32_t releaseWith = 0;
  tLog log;
};

TEST_F(BraidCall, AReservedCallRunsUnderTheHeldIdAndGivesItBack) {
  tRecordingReserver reserver;
  // 9 is the object number, the 00 09 at the end of the request. The call takes its transfer id
  // from the reserver instead of from a proxy.
  reservedCall(&reserver, 9, &transport, tBraidArguments<>().request(1377, 11), tReplyReader{}, status);
  EXPECT_EQ(status.getCode(), 0);
  // The 0 asks for an ordinary reservation, not an abortable one.
  EXPECT_EQ(reserver.log, (tLog{"reserve 0 @0", "release @0"}));
  ASSERT_EQ(transport.btids.size(), 1u);
  EXPECT_EQ(transport.btids[0], 4) << "the low byte of the held id";
  EXPECT_EQ(hexOf(transport.request()), "01 0B 05 61 00 09");

  // The release's own failure reaches the caller, by the merge rule.
  tRecordingReserver failingRelease;
  // The call itself succeeds here, so the release's code is the one error there is and must not be
  // lost.
  failingRelease.releaseWith = -50405;
  tStatus2 local;
  reservedCall(&failingRelease, 9, &transport, tBraidArguments<>().request(1377, 11), tReplyReader{}, local);
  EXPECT_EQ(local.getCode(), -50405);
}

TEST_F(BraidCall, NoFreeTransferIdMeansNoCallAndAnError) {
  tRecordingReserver reserver;
  reserver.grant = false;  // says nothing of why
  reservedCall(&reserver, 9, &transport, tBraidArguments<>().request(1377, 11), tReplyReader{}, status);
  EXPECT_EQ(status.getCode(), -88710) << "a call that was never made must not look like a success";
  EXPECT_TRUE(transport.log.empty());
  // A release without a grant would give back an id that was never taken.
  EXPECT_EQ(reserver.log, (tLog{"reserve 0 @0"})) << "nothing held, nothing released";

  // The transport's own pool reports its code the same way.
  tStatus2 setup;
  nVQBXL100::iBTIDPool* pool = nVQBXL100::tBTIDPoolFactory::create(setup);
  const uint8_t ids[] = {1};
  // A pool with one id, and the code it reports when that id is gone.
  pool->initialize(ids, 1, -88710, setup);
  nVQBXL100::iBTIDReserver* first = nVQBXL100::tBTIDReserverFactory::create(setup);
  nVQBXL100::iBTIDReserver* second = nVQBXL100::tBTIDReserverFactory::create(setup);
  first->attach(pool, setup);
  second->attach(pool, setup);
  ASSERT_EQ(setup.getCode(), 0);
  tStatus2 outer;
  {
    // Holds the pool's single id for the length of this block, so the second reserver finds none.
    // The end of the block gives it back, which the free count after it confirms.
    tAutoBTIDReserver holding(first, outer);
    ASSERT_TRUE(holding.held());
    EXPECT_EQ(holding.btid(), 1);
    tStatus2 inner;
    reservedCall(second, 0, &transport, tBraidArguments<>().request(766, 9), tReplyReader{}, inner);
    EXPECT_EQ(inner.getCode(), -88710);
  }
  EXPECT_EQ(pool->freeCount(), 1u) << "the holder gave its id back";
  // The reservers are attached to the pool, so they go before it does.
  nVQBXL100::tBTIDReserverFactory::destroy(first);
  nVQBXL100::tBTIDReserverFactory::destroy(second);
  nVQBXL100::tBTIDPoolFactory::destroy(pool);
  EXPECT_TRUE(transport.log.empty());

  tStatus2 missing;
  // A null reserver is refused with the same code as a null transport.
  reservedCall(nullptr, 0, &transport, tBraidArguments<>().request(766, 9), tReplyReader{}, missing);
  EXPECT_EQ(missing.getCode(), -50004);
}

TEST_F(BraidCall, TheAborterEndsOnlyAnAbortableReservation) {
  tRecordingReserver reserver;
  {
    // The block makes the aborter's destructor run before the logs are read, so both ends of its
    // life are shown to do nothing.
    tAutoBTIDAborter nothingToAbort(&transport, &reserver, status);
  }
  EXPECT_TRUE(transport.log.empty());
  EXPECT_TRUE(reserver.log.empty());

  tRecordingReserver plain;
  {
    tAutoBTIDReserver holder(&plain, status);
    // The reservation is held but was made without the abortable flag, so hasAbortable answers 0
    // and no abort goes out.
    tAutoBTIDAborter aborter(&transport, &plain, status);
  }
  EXPECT_TRUE(transport.log.empty()) << "an ordinary reservation is not abortable";

  tAutoAbortableBTIDReserver holder(&reserver, status);
  ASSERT_TRUE(holder.held());
  // The abort is sent by the constructor: the log is checked while the aborter is still alive.
  tAutoBTIDAborter aborter(&transport, &reserver, status);
  // 4 is the low byte of the reserver's 0x104.
  EXPECT_EQ(transport.log, (tLog{"abort 4 flags 0 @0"}));
  // Read before holder goes out of scope, so whatever its destructor does is not part of this
  // list.
  EXPECT_EQ(reserver.log, (tLog{"reserve 1 @0", "releaseAbortable @0"}));
  EXPECT_EQ(status.getCode(), 0);

  tStatus2 missing;
  tAutoBTIDAborter none(&transport, nullptr, missing);
  EXPECT_EQ(missing.getCode(), -50004);
}

TEST(BraidEvents, TheFlagFollowsTheBusKind) {
  // Of the three kinds tried here, 9 gives the flag 1, and 4 and 7 give 0.
  EXPECT_EQ(eventFlagForBusKind(9), 1u);
  EXPECT_EQ(eventFlagForBusKind(4), 0u);
  EXPECT_EQ(eventFlagForBusKind(7), 0u);

  tStatus2 status;
  nVQBXL100::tEventSubscription subscription;
  // The setters share one status, which is checked once after the last of them.
  subscription.setKind(kEventSubscriptionKind, status);
  subscription.setClassID(1282, status);
  subscription.setObjectID(0, status);
  subscription.setEventID(0xDEAD, status);
  subscription.setFlag(eventFlagForBusKind(9), status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(subscription.contents()->kind, 4096);
  EXPECT_EQ(subscription.contents()->flag, 1u);

  // An observer record without its implementation refuses every setter.
  tAllocationFaults::failNth(1);
  // The constructor takes no status, so a failed allocation cannot be reported here; it shows at
  // the first setter.
  nVQBXL100::tEventSubscription empty;
  // Disarmed before the setter runs, so its -50352 comes from the missing implementation and not
  // from another allocation made to fail.
  tAllocationFaults::disarm();
  tStatus2 refused;
  empty.setClassID(1, refused);
  EXPECT_EQ(refused.getCode(), -50352);
}

}  // namespace
