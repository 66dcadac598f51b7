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
// serial (or a forged reply's kForged, which nothing can tell from a real
// one); nothing leaks or hangs; the board never gets two requests with the
// same transfer id and tag while a reply for the first may still come.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "braid/client/braidCall.h"
#include "braidtransport/transport.h"
#include "harness/clock.h"

using namespace nVQBXL100;

namespace {

[[noreturn]] void broken() { __builtin_trap(); }

constexpr uint32_t kForged = 0xF0F0F0F0u;
constexpr size_t kMostOpen = 8;

class tFuzzBoard final : public iBoardPeer {
 public:
  struct tRequest {
    uint8_t btid;
    uint8_t tag;
    uint32_t serial;
  };

  void attachSink(iBoardPeerSink* s) override { sink = s; }
  int32_t sendBraid(const uint8_t* bytes, size_t length) override {
    if (length < 8) broken();
    // A tag is used again only after some reply with it came back.
    bool& waiting = mayStillReply[bytes[0]][bytes[1] >> 2];
    if (waiting) broken();
    waiting = true;
    requests.push_back({bytes[0], bytes[1], nextSerial});
    return 0;
  }
  int32_t controlTransfer(const tUsbSetupPacket&, uint8_t*, uint32_t* transferred) override {
    *transferred = 0;
    return -50401;
  }
  int32_t getDescriptor(uint8_t, uint8_t, uint16_t, uint8_t*, uint32_t, uint32_t* length) override {
    *length = 0;
    return -50401;
  }

  void reply(uint8_t btid, uint8_t tag, uint32_t value) {
    const uint8_t frame[] = {btid, tag, kFrameKindReply, 0, 0, 0, 0, 2,
                             static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                             static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    deliver(frame, sizeof frame);
  }
  void deliver(const uint8_t* frame, size_t length) {
    if (length >= kReplyHeaderBytes && frame[2] == kFrameKindReply) mayStillReply[frame[0]][frame[1] >> 2] = false;
    sink->onBoardFrame(frame, length);
  }

  iBoardPeerSink* sink = nullptr;
  std::vector<tRequest> requests;
  uint32_t nextSerial = 0;
  bool mayStillReply[256][64] = {};
};

class tCall {
 public:
  tCall(tBraidTransport* transport, uint8_t btid, uint32_t serial)
      : _transport(transport), _serial(serial), _context(btid, _status, kWaitForever), _transfer(_context, _status) {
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
    if (!failed(_status) && value != _serial && value != kForged) broken();
  }

 private:
  tBraidTransport* _transport;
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
          open.push_back(std::make_unique<tCall>(transport, btid, board.nextSerial));
          ++board.nextSerial;
          break;
        }
        case 1: {
          if (board.requests.empty()) break;
          const tFuzzBoard::tRequest& r = board.requests[next() % board.requests.size()];
          board.reply(r.btid, r.tag, r.serial);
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
          board.deliver(data + at, take);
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
