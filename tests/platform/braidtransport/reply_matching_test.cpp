// Which reply completes which call: a board that answers late, twice, on the
// wrong transfer id or out of order never completes a call with another
// call's reply; what matches no waiting call is dropped and counted.
#include <gtest/gtest.h>

#include <vector>

#include "braid/client/braidCall.h"
#include "braidtransport/transport.h"
#include "harness/clock.h"
#include "support/statusCodes.h"

using namespace nVQBXL100;

namespace {

constexpr uint16_t kClass = 1299;
constexpr uint8_t kMethod = 9;

// A board that answers only when the test says so: each reply echoes the
// transport's two bytes of the call it answers and carries one u32.
class tScriptedPeer final : public iBoardPeer {
 public:
  struct tSent {
    uint8_t btid;
    uint8_t tag;
  };

  void attachSink(iBoardPeerSink* sink) override { _sink = sink; }
  int32_t sendBraid(const uint8_t* bytes, size_t) override {
    sent.push_back({bytes[0], bytes[1]});
    return 0;
  }
  int32_t controlTransfer(const tUsbSetupPacket&, uint8_t*, uint32_t*) override { return kErrUnsupported; }
  int32_t getDescriptor(uint8_t, uint8_t, uint16_t, uint8_t*, uint32_t, uint32_t*) override {
    return kErrUnsupported;
  }

  void answer(tSent to, uint32_t value) {
    const uint8_t frame[] = {to.btid, to.tag, kFrameKindReply, 0, 0, 0, 0, 6, 0, 0, 0, 0,
                             static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                             static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    _sink->onBoardFrame(frame, sizeof frame);
  }
  void answer(size_t call, uint32_t value) { answer(sent.at(call), value); }

  std::vector<tSent> sent;

 private:
  iBoardPeerSink* _sink = nullptr;
};

// One call split into its steps, so a test can send several before any
// reply comes.
class tCall {
 public:
  tCall(tBraidTransport* transport, uint8_t btid)
      : _transport(transport), _context(btid, status, kWaitForever), _transfer(_context, status) {
    tBraidArguments<> none;
    buildRequest(_transfer, none.request(kClass, kMethod), 0, status);
    _transport->enqueue(_transfer, status);
    _transport->send(_transfer, status);
  }
  ~tCall() { end(); }
  tCall(const tCall&) = delete;
  tCall& operator=(const tCall&) = delete;

  // Waits (the virtual clock ends an unanswered wait at once), reads the
  // value and completes.
  uint32_t finish() {
    uint32_t value = 0;
    if (!failed(status)) {
      if (iPendingRequest* pending = _context.getPendingRequest()) pending->wait(kWaitForever, status);
      readReplyU32(_context, value, status);
    }
    end();
    return value;
  }

 private:
  void end() {
    if (_ended) return;
    _ended = true;
    tStatus2 completion;
    _transport->complete(_transfer, completion);
  }

  tBraidTransport* _transport;

 public:
  tStatus2 status;

 private:
  tRequestContext _context;
  tRequestTransfer _transfer;
  bool _ended = false;
};

class BraidReplyMatching : public testing::Test {
 protected:
  void SetUp() override {
    transport = tBraidTransport::create(peer, tTransportParameters{}, setup);
    ASSERT_EQ(setup.getCode(), 0);
  }
  void TearDown() override { tBraidTransport::destroy(transport); }

  nPlatformHarness::tVirtualClockScope clock;
  tScriptedPeer peer;
  tStatus2 setup;
  tBraidTransport* transport = nullptr;
};

// The board holds the reply of a call on transfer id 1 until `later` calls
// on that id have passed, and sends it just before the last one's own.
TEST_F(BraidReplyMatching, AHeldBackReplyIsNeverTakenForALaterCallsReply) {
  for (uint32_t later : {1u, 2u, 63u, 64u, 65u, 128u, 200u}) {
    SCOPED_TRACE(later);
    tBraidTransport::destroy(transport);
    transport = tBraidTransport::create(peer, tTransportParameters{}, setup);
    peer.sent.clear();
    {
      tCall held(transport, 1);
      held.finish();
      EXPECT_EQ(held.status.getCode(), kCodeReplyTimedOut);
    }
    const tScriptedPeer::tSent heldBack = peer.sent.at(0);
    for (uint32_t k = 1; k <= later; ++k) {
      tCall call(transport, 1);
      if (k == later) peer.answer(heldBack, 0xDEADu);
      peer.answer(k, k);
      EXPECT_EQ(call.finish(), k);
      ASSERT_EQ(call.status.getCode(), 0) << "call " << k;
    }
    EXPECT_EQ(transport->discardedFrames(), 1u) << "the held-back reply, dropped and counted";
  }
}

TEST_F(BraidReplyMatching, WhatIsNotTheWaitingCallsReplyIsDroppedAndCounted) {
  struct tCase {
    const char* name;
    // Sends the board's frames for call 0 (on transfer id 1) given the
    // calls made so far; the call then finishes.
    void (*board)(tScriptedPeer& peer);
    int32_t code;
    uint32_t value;
    uint64_t discarded;
  };
  const tCase cases[] = {
      {"its own reply", [](tScriptedPeer& p) { p.answer(size_t{0}, 7); }, 0, 7, 0},
      {"on another transfer id first",
       [](tScriptedPeer& p) {
         p.answer(tScriptedPeer::tSent{2, p.sent[0].tag}, 9);
         p.answer(size_t{0}, 7);
       },
       0, 7, 1},
      {"with another tag first",
       [](tScriptedPeer& p) {
         p.answer(tScriptedPeer::tSent{1, static_cast<uint8_t>(p.sent[0].tag + 4)}, 9);
         p.answer(size_t{0}, 7);
       },
       0, 7, 1},
      {"twice", [](tScriptedPeer& p) {
         p.answer(size_t{0}, 7);
         p.answer(size_t{0}, 8);
       },
       0, 7, 1},
      {"only on another transfer id", [](tScriptedPeer& p) { p.answer(tScriptedPeer::tSent{2, p.sent[0].tag}, 9); },
       kCodeReplyTimedOut, 0, 1},
      {"dropped", [](tScriptedPeer&) {}, kCodeReplyTimedOut, 0, 0},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tBraidTransport::destroy(transport);
    transport = tBraidTransport::create(peer, tTransportParameters{}, setup);
    peer.sent.clear();
    uint32_t value;
    int32_t code;
    {
      tCall call(transport, 1);
      c.board(peer);
      value = call.finish();
      code = call.status.getCode();
    }
    EXPECT_EQ(code, c.code);
    if (c.code == 0) {
      EXPECT_EQ(value, c.value);
    }
    EXPECT_EQ(transport->discardedFrames(), c.discarded);
    // And the next call on the id gets its own reply, whatever came before.
    tCall next(transport, 1);
    peer.answer(peer.sent.size() - 1, 11);
    EXPECT_EQ(next.finish(), 11u);
    EXPECT_EQ(next.status.getCode(), 0);
  }
}

TEST_F(BraidReplyMatching, RepliesInAnotherOrderReachTheirOwnCalls) {
  tCall first(transport, 1);
  tCall second(transport, 2);
  tCall third(transport, 1);  // a second call on the same id, as a board sees it
  peer.answer(2, 30);
  peer.answer(1, 20);
  peer.answer(size_t{0}, 10);
  EXPECT_EQ(third.finish(), 30u);
  EXPECT_EQ(second.finish(), 20u);
  EXPECT_EQ(first.finish(), 10u);
  EXPECT_EQ(first.status.getCode(), 0);
  EXPECT_EQ(second.status.getCode(), 0);
  EXPECT_EQ(third.status.getCode(), 0);
  EXPECT_EQ(transport->discardedFrames(), 0u);
}

// A board that answers nothing on an id: once every tag of it belongs to an
// unanswered call the id takes no new call, and one late reply frees a tag.
TEST_F(BraidReplyMatching, AnIdWhoseEveryTagIsUnansweredTakesNoNewCall) {
  for (int i = 0; i < 64; ++i) {
    tCall call(transport, 3);
    call.finish();
    ASSERT_EQ(call.status.getCode(), kCodeReplyTimedOut);
  }
  {
    tCall refused(transport, 3);
    EXPECT_EQ(refused.status.getCode(), kCodeReplyTimedOut);
    EXPECT_EQ(peer.sent.size(), 64u) << "nothing more reached the board";
  }
  tCall other(transport, 4);
  peer.answer(peer.sent.size() - 1, 5);
  EXPECT_EQ(other.finish(), 5u) << "other ids are not affected";

  peer.answer(size_t{10}, 99);  // one late reply comes after all
  tCall again(transport, 3);
  EXPECT_EQ(again.status.getCode(), 0);
  EXPECT_EQ(peer.sent.back().tag, peer.sent[10].tag) << "the one tag that is free again";
  peer.answer(peer.sent.size() - 1, 6);
  EXPECT_EQ(again.finish(), 6u);
}

}  // namespace
