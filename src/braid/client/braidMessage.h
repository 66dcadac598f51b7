// A Braid request as the module fills it: the 8-byte header and the payload
// behind it, in a buffer the transport handed out.
//
//   offset  width  field
//   0       2      the transport's; never written here
//   2       1      reply requested: 1 the sender waits for a reply, 0 one-way
//   3       1      method id
//   4       2      class id of the remote object
//   6       2      object id of the remote object
//   8       n      payload: the arguments in order (braid/braidData.h)
//
// A sealed message takes no more writes: its tail beyond the builder's bytes
// is zero and the transport may send it.
#pragma once

#include <cstdint>

#include "braid/client/braidData.h"
#include "braidtransport/transport.h"
#include "status/tStatus2.h"

inline constexpr size_t kBraidRequestHeaderBytes = 8;

class tRequestMessage {
 public:
  explicit tRequestMessage(nVQBXL100::tMessage& message) : _message(message) {}

  // Each: nothing when the status holds an error; kErrNotAllowed when sealed;
  // kErrBraidBufferOverflow when the buffer is too short for the field.
  void setRequestFlag(uint8_t flag, tStatus2& status);
  void setMethodID(uint8_t methodId, tStatus2& status);
  void setClassID(uint16_t classId, tStatus2& status);
  void setObjectID(uint16_t objectId, tStatus2& status);

  bool isSealed() const { return _message.isSealed(); }
  // The writer of the payload, from offset 8 to the buffer's end;
  // kErrNotAllowed (and a writer that takes nothing) when sealed.
  tBraidDataWriter payloadWriter(tStatus2& status);
  // Zero-fills the tail the transport set aside and seals, also when the
  // fill did not fit (kErrBraidBufferOverflow). kErrNotAllowed when already
  // sealed or bufferless.
  void seal(tStatus2& status);

 private:
  tBraidDataWriter fieldWriter(size_t offset, tStatus2& status);

  nVQBXL100::tMessage& _message;
};
