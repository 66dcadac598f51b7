/*
 * Fills in the header fields of a request at fixed offsets, hands out a writer for the payload
 * behind them, and finally seals the message. Each setter takes a fresh writer from fieldWriter,
 * so header fields can be set in any order, and setting one again overwrites it. Sealing comes
 * last, because fieldWriter refuses a sealed message.
 */
#include "braid/client/braidMessage.h"

#include "support/status.h"

namespace {
constexpr const char* kSource = "braid/tRequestMessage";
}

tBraidDataWriter tRequestMessage::fieldWriter(size_t offset, tStatus2& status) {
  // The error is set before the empty writer goes back, so the setter's write sees a failed status
  // and leaves kErrNotAllowed in place.
  if (_message.isSealed()) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return {};
  }
  // No error is set here; the empty writer has no room, so the first write of a byte or more
  // reports kErrBraidBufferOverflow.
  if (!_message.hasBuffer() || offset > _message.messageLength()) return {};
  return tBraidDataWriter(_message.start() + offset, _message.end());
}

void tRequestMessage::setRequestFlag(uint8_t flag, tStatus2& status) {
  if (failed(status)) return;
  fieldWriter(2, status).writeU8(flag, status);
}

void tRequestMessage::setMethodID(uint8_t methodId, tStatus2& status) {
  if (failed(status)) return;
  fieldWriter(3, status).writeU8(methodId, status);
}

void tRequestMessage::setClassID(uint16_t classId, tStatus2& status) {
  if (failed(status)) return;
  fieldWriter(4, status).writeU16(classId, status);
}

void tRequestMessage::setObjectID(uint16_t objectId, tStatus2& status) {
  if (failed(status)) return;
  fieldWriter(6, status).writeU16(objectId, status);
}

tBraidDataWriter tRequestMessage::payloadWriter(tStatus2& status) {
  if (failed(status)) return {};
  // Each call starts again at the first payload byte, so keep one writer for the whole payload.
  return fieldWriter(kBraidRequestHeaderBytes, status);
}

void tRequestMessage::seal(tStatus2& status) {
  if (failed(status)) return;
  if (_message.isSealed() || !_message.hasBuffer()) return void(setStatus(status, kErrNotAllowed, kSource, __LINE__));
  size_t length = _message.messageLength();
  size_t fill = _message.fillOffset();
  size_t reserved = _message.reservedCount();
  // The tail lies between the builder's bytes and what the transport keeps
  // for itself; lengths that leave none (or contradict each other) fill
  // nothing rather than wrap.
  if (fill <= length && reserved <= length - fill) {
    tBraidDataWriter tail(_message.start() + fill, _message.end());
    // With a length of 64, a fill offset of 40 and 4 bytes reserved, 20 zeros are written from
    // offset 40 and the last 4 bytes stay untouched.
    tail.writeZeros(length - fill - reserved, status);
  }
  // Reached even when there was no tail to fill; from here on, a second seal is refused too.
  _message.markSealed();
}
