// What the Braid fuzz targets' boards share: a peer that speaks Braid only
// (its USB control requests are refused as a board without them refuses
// them), a board that answers with the fuzzer's frame, and the reading of a
// reply straight from its bytes, as a method's reply reader reads it, for
// comparison with what a call made of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "braid/client/braidData.h"
#include "braidtransport/peer.h"
#include "braidtransport/transport.h"
#include "status/tStatus2.h"
#include "support/status.h"

namespace nFuzzBraid {

class tBraidOnlyPeer : public nVQBXL100::iBoardPeer {
 public:
  int32_t controlTransfer(const nVQBXL100::tUsbSetupPacket&, uint8_t*, uint32_t* transferred) override {
    *transferred = 0;
    return -50401;
  }
  int32_t getDescriptor(uint8_t, uint8_t, uint16_t, uint8_t*, uint32_t, uint32_t* length) override {
    *length = 0;
    return -50401;
  }
};

// Answers every request with the fuzzer's frame, its first two bytes made
// to match the request so the transport hands it to the waiting call.
class tFrameBoard final : public tBraidOnlyPeer {
 public:
  void attachSink(nVQBXL100::iBoardPeerSink* s) override { sink = s; }
  int32_t sendBraid(const uint8_t* bytes, size_t length) override {
    if (length < 2 || sink == nullptr) return 0;
    std::vector<uint8_t> reply(frame, frame + size);
    if (reply.size() >= 2) {
      reply[0] = bytes[0];
      reply[1] = bytes[1];
    }
    sink->onBoardFrame(reply.data(), reply.size());
    return 0;
  }
  nVQBXL100::iBoardPeerSink* sink = nullptr;
  const uint8_t* frame = nullptr;
  size_t size = 0;
};

// The code a reply frame (from its transfer id on) gives a method whose
// results `readResults(reader, status)` reads: the board's status block
// merged, then the results, and nothing after them (-228700).
template <class tReadResults>
int32_t replyCodeOf(const uint8_t* frame, size_t size, tReadResults&& readResults) {
  tStatus2 status;
  const uint8_t* end = frame + size;
  tBraidDataReader reader(size >= nVQBXL100::kReplyHeaderBytes ? frame + nVQBXL100::kReplyHeaderBytes : end, end);
  tStatus2 block;
  reader.readStatusBlock(block, status);
  mergeStatus(status, block);
  if (!status.isFatal()) {
    readResults(reader, status);
    if (!status.isFatal() && reader.remaining() != 0)
      status.setCode(kErrBraidBufferOverflow, "fuzz", "replyCodeOf", __LINE__);
  }
  return status.getCode();
}

}  // namespace nFuzzBraid
