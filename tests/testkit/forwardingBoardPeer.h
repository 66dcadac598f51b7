// A link between the transport and a simulated board that passes every
// message, control transfer, descriptor request and board frame through. A
// test derives from it to fail, cut or drop what it chooses; the board's
// frames come back through onBoardFrame and onLinkLost, which a derived link
// may override too.
#pragma once

#include <cstddef>
#include <cstdint>

#include "braidtransport/peer.h"

namespace nTestSupport {

class tForwardingBoardPeer : public nVQBXL100::iBoardPeer, protected nVQBXL100::iBoardPeerSink {
 public:
  explicit tForwardingBoardPeer(nVQBXL100::iBoardPeer& board) : _board(board) { _board.attachSink(this); }
  virtual ~tForwardingBoardPeer() { _board.attachSink(nullptr); }
  tForwardingBoardPeer(const tForwardingBoardPeer&) = delete;
  tForwardingBoardPeer& operator=(const tForwardingBoardPeer&) = delete;

  void attachSink(nVQBXL100::iBoardPeerSink* sink) override { _sink = sink; }
  int32_t sendBraid(const uint8_t* bytes, size_t length) override { return _board.sendBraid(bytes, length); }
  int32_t controlTransfer(const nVQBXL100::tUsbSetupPacket& setup, uint8_t* data, uint32_t* transferred) override {
    return _board.controlTransfer(setup, data, transferred);
  }
  int32_t getDescriptor(uint8_t type, uint8_t index, uint16_t language, uint8_t* buffer, uint32_t capacity,
                        uint32_t* length) override {
    return _board.getDescriptor(type, index, language, buffer, capacity, length);
  }
  int32_t bulkOutSize(uint8_t endpoint, uint32_t* size) override { return _board.bulkOutSize(endpoint, size); }
  int32_t bulkOut(uint8_t endpoint, const uint8_t* bytes, uint32_t length) override {
    return _board.bulkOut(endpoint, bytes, length);
  }

 protected:
  void onBoardFrame(const uint8_t* bytes, size_t length) override {
    if (_sink != nullptr) _sink->onBoardFrame(bytes, length);
  }
  void onLinkLost(int32_t code) override {
    if (_sink != nullptr) _sink->onLinkLost(code);
  }

  nVQBXL100::iBoardPeer& _board;
  nVQBXL100::iBoardPeerSink* _sink = nullptr;
};

}  // namespace nTestSupport
