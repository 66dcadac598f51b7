// Braid transport stand-in: a board served by another process over a local
// socket (the device simulator's own program). The host side of the link:
// what the transport and the USB device object send goes out as frames
// (braid/socketFraming.h); a reader thread hands replies and events to the
// sink and answers the control and descriptor requests, each of which waits
// at most the link's bound.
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
  // The socket's frames carry Braid messages, control transfers and
  // descriptors only: no bulk pipe out of the host, so bulkOutSize and
  // bulkOut keep the interface's refusal (kBoardPeerNoBulkOut).

  // Cuts the connection as a pulled cable would (tests of a lost link).
  void cut();
  bool lost() const;

 private:
  struct tState;
  explicit tSocketBoardPeer(tState* state);
  ~tSocketBoardPeer();
  int32_t exchange(uint8_t kind, const uint8_t* body, size_t length, uint8_t answerKind,
                   std::vector<uint8_t>& answer);

  tState* _state;
};

}  // namespace nVQBXL100
