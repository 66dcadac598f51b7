// Reading a Braid reply. The transport hands the reply back as bytes:
//
//   offset  width  field
//   0       6      the transport's; not read here
//   6       2      status block length L, counting its own two bytes
//   8       4      the board's status, signed; present only when L > 2
//   6 + L   ...    results, in the order the method defines them
//
// Every reader runs the same steps: take the reply of the context's pending
// request, read the status block, merge the board's status into the
// caller's (the merge rule: an error is never replaced, an error replaces a
// warning, a warning replaces only success), and only while the caller's
// status then holds no error read the results into the caller's places.
// Every method's results have a fixed shape, so a reply with bytes left
// after them is not the method's reply: kErrBraidBufferOverflow. (A refused
// call's results are not read, nor its length checked.)
#pragma once

#include <cstdint>

#include "braid/client/braidData.h"
#include "braidtransport/transport.h"
#include "support/status.h"

inline constexpr size_t kBraidReplyHeaderBytes = 6;

// A reader over the reply from its byte 6. An empty one when the status
// holds an error (without asking) or the context holds no pending request
// (kErrOutOfMemory).
tBraidDataReader takeReply(nVQBXL100::tRequestContext& context, tStatus2& status);

// kErrBraidBufferOverflow when the reader has not reached the reply's end.
void refuseTrailingBytes(const tBraidDataReader& reader, tStatus2& status);

// The shared steps for a reply whose shape is not the module's (the raw
// pass-through): `results(reader, status)` reads what the caller wants and
// what follows is left unread.
template <class tResults>
void readReplyPrefix(nVQBXL100::tRequestContext& context, tStatus2& status, tResults&& results) {
  tBraidDataReader reader = takeReply(context, status);
  tStatus2 block;
  reader.readStatusBlock(block, status);
  mergeStatus(status, block);
  if (!failed(status)) results(reader, status);
}

// The same for a method's reply, which must end with its results.
template <class tResults>
void readReply(nVQBXL100::tRequestContext& context, tStatus2& status, tResults&& results) {
  readReplyPrefix(context, status, [&](tBraidDataReader& reader, tStatus2& s) {
    results(reader, s);
    refuseTrailingBytes(reader, s);
  });
}

void checkReplyStatus(nVQBXL100::tRequestContext& context, tStatus2& status);
void readReplyU8(nVQBXL100::tRequestContext& context, uint8_t& value, tStatus2& status);
void readReplyU32(nVQBXL100::tRequestContext& context, uint32_t& value, tStatus2& status);
void readReplyByteBlock(nVQBXL100::tRequestContext& context, tByteVector& bytes, tStatus2& status);
// u16, u16, u32 current version, u32 oldest compatible version, byte block.
void readVersionRecord(nVQBXL100::tRequestContext& context, uint16_t& first, uint16_t& second, uint32_t& current,
                       uint32_t& oldestCompatible, tByteVector& trailer, tStatus2& status);
