// Braid transport stand-in: a board served by another process over a local
// socket (the device simulator's own program). The host side of the link:
// what the transport and the USB device object send goes out as frames
// (braid/socketFraming.h); a reader thread hands replies and events to the
// sink and answers the control, descriptor and bulk-out requests, each of
// which waits at most the link's bound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "braidtransport/peer.h"

namespace nVQBXL100 {

class tSocketBoardPeer final : public iBoardPeer {
 public:
  // Null, with a code (kErrCancelled for an address that cannot be reached,
  // kErrValueTooLarge for one this transport refuses,
  // kErrSupportAllocationFailed without memory), when no link could be made.
  static tSocketBoardPeer* connect(const std::string& address, uint32_t boundMilliseconds, int32_t* code);
  static void destroy(tSocketBoardPeer* peer);

  void attachSink(iBoardPeerSink* sink) override;
  int32_t sendBraid(const uint8_t* bytes, size_t length) override;
  int32_t controlTransfer(const tUsbSetupPacket& setup, uint8_t* data, uint32_t* transferred) override;
  int32_t getDescriptor(uint8_t type, uint8_t index, uint16_t language, uint8_t* buffer, uint32_t capacity,
                        uint32_t* length) override;
  // The board's answer, never more than one frame carries
  // (nSocket::kMaxBulkBytes).
  int32_t bulkOutSize(uint8_t endpoint, uint32_t* size) override;
  // More bytes than one frame carries, or none to send from, are refused
  // with kCodeBadValue and nothing is sent.
  int32_t bulkOut(uint8_t endpoint, const uint8_t* bytes, uint32_t length) override;

  // Cuts the connection as a pulled cable would (tests of a lost link).
  void cut();
  bool lost() const;
  // The board behind the socket is a simulator: asks it to play a link
  // fault (nSocket::tLinkFault). 0 when the request left; the link then
  // goes. A link already gone: kCodeLinkCut.
  int32_t askLinkFault(uint8_t fault);
  // Drops the present connection and connects anew to the same address,
  // trying for at most `withinMilliseconds` (a rebooting board listens
  // again after a while). 0, or kCodeLinkCut with the link left lost.
  int32_t reconnect(uint32_t withinMilliseconds);

 private:
  struct tState;
  explicit tSocketBoardPeer(tState* state);
  ~tSocketBoardPeer();
  // Reads the board's frames until the connection ends or a frame is one
  // nobody asked for; then the link is lost.
  static void readBoard(tState* state);
  void closeConnection();
  int32_t exchange(uint8_t kind, const uint8_t* body, size_t length, uint8_t answerKind,
                   std::vector<uint8_t>& answer);

  tState* _state;
};

}  // namespace nVQBXL100
