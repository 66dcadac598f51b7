/*
 * Unpacks replies to Braid calls into the caller's variables. takeReply finds the reply bytes of
 * the context's pending request and skips the transport's header; the reader it returns passes
 * through the readReply template, which handles the status block and then runs the lambda given by
 * each function here. Those lambdas hold only the order and width of the results.
 */
#include "braid/client/braidReply.h"

namespace {
constexpr const char* kSource = "braid/tRequestContext";
}

tBraidDataReader takeReply(nVQBXL100::tRequestContext& context, tStatus2& status) {
  if (failed(status)) return {};
  nVQBXL100::iPendingRequest* pending = context.getPendingRequest();
  if (pending == nullptr) {
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return {};
  }
  const uint8_t* start = nullptr;
  const uint8_t* end = nullptr;
  pending->reply(&start, &end);
  // A missing, reversed or too short reply gives an empty reader, so the pointer never moves past
  // the end. A 12-byte reply leaves 6 bytes, starting at the status block length.
  if (start == nullptr || end == nullptr || end < start || static_cast<size_t>(end - start) < kBraidReplyHeaderBytes)
    return tBraidDataReader(end, end);
  return tBraidDataReader(start + kBraidReplyHeaderBytes, end);
}

// Runs after the results are read, and an earlier error stays as it is. With a status block of 2
// bytes, a u8 reply ends at byte 9; a tenth byte is refused.
void refuseTrailingBytes(const tBraidDataReader& reader, tStatus2& status) {
  if (failed(status) || reader.remaining() == 0) return;
  setStatus(status, kErrBraidBufferOverflow, kSource, __LINE__);
}

void checkReplyStatus(nVQBXL100::tRequestContext& context, tStatus2& status) {
  readReply(context, status, [](tBraidDataReader&, tStatus2&) {});
}

// The lambda does not run when the board reports an error, so value then keeps what it held.
void readReplyU8(nVQBXL100::tRequestContext& context, uint8_t& value, tStatus2& status) {
  readReply(context, status, [&](tBraidDataReader& reader, tStatus2& s) { value = reader.readU8(s); });
}

void readReplyU32(nVQBXL100::tRequestContext& context, uint32_t& value, tStatus2& status) {
  readReply(context, status, [&](tBraidDataReader& reader, tStatus2& s) { value = reader.readU32(s); });
}

void readReplyByteBlock(nVQBXL100::tRequestContext& context, tByteVector& bytes, tStatus2& status) {
  readReply(context, status, [&](tBraidDataReader& reader, tStatus2& s) { reader.readByteBlock(bytes, s); });
}

void readVersionRecord(nVQBXL100::tRequestContext& context, uint16_t& first, uint16_t& second, uint32_t& current,
                       uint32_t& oldestCompatible, tByteVector& trailer, tStatus2& status) {
  // All reads advance one reader, so their order is the wire order: 12 fixed bytes, then the
  // block.
  readReply(context, status, [&](tBraidDataReader& reader, tStatus2& s) {
    first = reader.readU16(s);
    second = reader.readU16(s);
    current = reader.readU32(s);
    oldestCompatible = reader.readU32(s);
    reader.readByteBlock(trailer, s);
  });
}
