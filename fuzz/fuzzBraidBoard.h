// The board behind the Braid fuzz targets: it answers every request with
// the fuzzer's frame, its first two bytes made to match the request so the
// transport hands it over; control and descriptor requests stall.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "braidtransport/peer.h"
#include "braidtransport/transport.h"

class tFuzzBraidBoard final : public nVQBXL100::iBoardPeer {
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
  int32_t controlTransfer(const nVQBXL100::tUsbSetupPacket&, uint8_t*, uint32_t* transferred) override {
    *transferred = 0;
    return -50401;
  }
  int32_t getDescriptor(uint8_t, uint8_t, uint16_t, uint8_t*, uint32_t, uint32_t* length) override {
    *length = 0;
    return -50401;
  }
  nVQBXL100::iBoardPeerSink* sink = nullptr;
  const uint8_t* frame = nullptr;
  size_t size = 0;
};
