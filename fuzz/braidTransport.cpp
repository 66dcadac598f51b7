// The transport against a board that answers when it likes: late, twice,
// out of order, on the wrong transfer id, not at all, or with frames that
// are no reply. The input is a list of steps; each answer the board gives
// for a request it really got carries that request's serial number, so a
// call that reads a value must read its own.
//
//   step byte & 7:
//   0 begin a call on transfer id (next byte & 3)
//   1 answer request (next byte) of those sent so far, with its serial
//   2 a forged reply: transfer id and tag from the next two bytes, the
//     value kForged
//   3 finish call (next byte) of those open: wait (an unanswered wait ends
//     at once on the virtual clock), read the u32, complete
//   4 abort transfer id (next byte & 3)
//   5 a frame of (next byte & 31) bytes that follow, sent as it is
//   6 finish every open call
//
// What must hold: a call that reads a value without error read its own
// serial (or what a forged reply or raw frame carried, which nothing can
// tell from a real one, or a duplicate answer: see mayRead); nothing leaks or hangs; the board never gets two requests with the
// same transfer id and tag while a reply for the first may still come.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "braid/client/braidCall.h"
#include "braidBoard.h"
#include "braidtransport/transport.h"
#include "harness/clock.h"

using namespace nVQBXL100;

namespace {

[[noreturn]] void broken() { __builtin_trap(); }

constexpr uint32_t kForged = 0xF0F0F0F0u;
constexpr size_t kMostOpen = 8;

class tFuzzBoard final : public nFuzzBraid::tBraidOnlyPeer {
 public:
  struct tRequest {
    uint8_t btid;
    uint8_t tag;
    uint32_t serial;
    uint32_t answers = 0;
    bool tagFreedByAnother = false;  // another frame with its tag came first
  };

  void attachSink(iBoardPeerSink* s) override { sink = s; }
  int32_t sendBraid(const uint8_t* bytes, size_t length) override {
    if (length < 8) broken();
    // A tag is used again only after some reply with it came back.
    bool& waiting = mayStillReply[bytes[0]][bytes[1] >> 2];
    if (waiting) broken();
    waiting = true;
    requests.push_back({bytes[0], bytes[1], nextSerial, 0});
    return 0;
  }

  void reply(uint8_t btid, uint8_t tag, uint32_t value, const tRequest* own = nullptr) {
    const uint8_t frame[] = {btid, tag, kFrameKindReply, 0, 0, 0, 0, 2,
                             static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                             static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    deliver(frame, sizeof frame, own);
  }
  void deliver(const uint8_t* frame, size_t length, const tRequest* own = nullptr) {
    if (length >= kReplyHeaderBytes && frame[2] == kFrameKindReply) {
      mayStillReply[frame[0]][frame[1] >> 2] = false;
      for (size_t i = requests.size(); i-- > 0;) {
        tRequest& r = requests[i];
        if (r.btid != frame[0] || r.tag >> 2 != frame[1] >> 2) continue;
        if (&r != own && r.answers == 0) r.tagFreedByAnother = true;
        break;
      }
    }
    sink->onBoardFrame(frame, length);
  }
  // A frame of the input's own that may pass for a reply: what a call
  // would read from it (a u32 behind its status block) is forged too.
  void deliverRaw(const uint8_t* frame, size_t length) {
    if (length >= 8) {
      const size_t block = static_cast<size_t>(frame[6] << 8 | frame[7]);
      const size_t at = 6 + block;
      if (at + 4 <= length)
        forged.push_back(uint32_t{frame[at]} << 24 | uint32_t{frame[at + 1]} << 16 | uint32_t{frame[at + 2]} << 8 |
                         frame[at + 3]);
    }
    deliver(frame, length);
  }
  // What a call may read besides its own serial: what was forged, and the
  // serial of a request the board answered more than once or whose tag
  // another frame freed first. A tag has six bits: once a frame with the
  // tag of a call that ended unanswered has come, the tag is free again, so
  // a second frame with it (a duplicate, or the real reply after a forged
  // one) can pass for the reply of a later call that took the tag; nothing
  // else can.
  bool mayRead(uint32_t value) const {
    if (value == kForged) return true;
    for (uint32_t f : forged)
      if (f == value) return true;
    for (const tRequest& r : requests)
      if (r.serial == value && (r.answers > 1 || r.tagFreedByAnother)) return true;
    return false;
  }

  iBoardPeerSink* sink = nullptr;
  std::vector<tRequest> requests;
  uint32_t nextSerial = 0;
  bool mayStillReply[256][64] = {};
  std::vector<uint32_t> forged;
};

class tCall {
 public:
  tCall(tBraidTransport* transport, const tFuzzBoard& board, uint8_t btid, uint32_t serial)
      : _transport(transport), _board(board), _serial(serial), _context(btid, _status, kWaitForever), _transfer(_context, _status) {
    tBraidArguments<> none;
    buildRequest(_transfer, none.request(1299, 9), 0, _status);
    _transport->enqueue(_transfer, _status);
    _transport->send(_transfer, _status);
  }
  ~tCall() {
    tStatus2 completion;
    _transport->complete(_transfer, completion);
  }
  tCall(const tCall&) = delete;
  tCall& operator=(const tCall&) = delete;

  void finish() {
    uint32_t value = 0;
    if (!failed(_status)) {
      if (iPendingRequest* pending = _context.getPendingRequest()) pending->wait(kWaitForever, _status);
      readReplyU32(_context, value, _status);
    }
    if (!failed(_status) && value != _serial && !_board.mayRead(value)) broken();
  }

 private:
  tBraidTransport* _transport;
  const tFuzzBoard& _board;
  uint32_t _serial;
  tStatus2 _status;
  tRequestContext _context;
  tRequestTransfer _transfer;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nPlatformHarness::tVirtualClockScope virtualClock;
  tFuzzBoard board;
  tStatus2 setup;
  tBraidTransport* transport = tBraidTransport::create(board, tTransportParameters{}, setup);
  if (transport == nullptr) return 0;
  {
    std::vector<std::unique_ptr<tCall>> open;
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    auto finish = [&](size_t index) {
      open[index]->finish();
      open.erase(open.begin() + static_cast<std::ptrdiff_t>(index));
    };
    while (at < size && board.requests.size() < 4096) {
      switch (next() & 7) {
        case 0: {
          const uint8_t btid = next() & 3;
          if (open.size() == kMostOpen) finish(0);
          open.push_back(std::make_unique<tCall>(transport, board, btid, board.nextSerial));
          ++board.nextSerial;
          break;
        }
        case 1: {
          if (board.requests.empty()) break;
          tFuzzBoard::tRequest& r = board.requests[next() % board.requests.size()];
          board.reply(r.btid, r.tag, r.serial, &r);
          ++r.answers;
          break;
        }
        case 2: {
          const uint8_t btid = next();
          board.reply(btid, next(), kForged);
          break;
        }
        case 3:
          if (!open.empty()) finish(next() % open.size());
          break;
        case 4: {
          tStatus2 aborting;
          transport->abort(next() & 3, aborting, 0);
          break;
        }
        case 5: {
          const size_t length = next() & 31;
          const size_t take = length < size - at ? length : size - at;
          board.deliverRaw(data + at, take);
          at += take;
          break;
        }
        case 6:
          while (!open.empty()) finish(0);
          break;
        default: break;
      }
    }
  }
  tBraidTransport::destroy(transport);
  return 0;
}
