// Replies and events from a Braid board, as arbitrary bytes. The first byte
// picks the reader (bits 0 to 2) and, for the raw call, the result length
// (bits 3 to 7); the rest is the frame the board sends, whose first two
// bytes are made to match the request so the transport hands it over.
//
//   0 status block only   1 u8 result      2 u32 result     3 byte block
//   4 version record      5 endpoint description (five arrays), also
//                           read by the endpoint discovery, which must make
//                           records only from equal arrays of distinct ids
//   6 raw call            7 an event, delivered to an observer that reads
//                           its payload as u32, byte block, u16 and u32 array
//
// Each reply goes through the whole call (transport, pending request, reply
// reader) and is also read directly from its bytes; the two must agree, no
// read may leave the frame, a reply longer than its method's results is
// refused, and whatever parsed must write back as exactly the bytes it was
// read from.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "braid/client/braidCall.h"
#include "braid/client/braidClasses.h"
#include "braid/transport/tUSB_DMAEndpointInfo.h"
#include "braidBoard.h"
#include "braidtransport/transport.h"
#include "harness/clock.h"

namespace {

using namespace nVQBXL100;

using tFuzzBoard = nFuzzBraid::tFrameBoard;

[[noreturn]] void broken() { __builtin_trap(); }

// The discovery over the same reply: records only from a good reply of
// equal arrays with distinct ids, one per element, in order; none after an
// error.
void discover(tFuzzBoard& board) {
  tStatus2 setup;
  tBraidTransport* transport = tBraidTransport::create(board, tTransportParameters{}, setup);
  iBTIDPool* pool = tBTIDPoolFactory::create(setup);
  const uint8_t ids[] = {1};
  if (pool != nullptr) pool->initialize(ids, 1, -88710, setup);
  if (transport != nullptr && pool != nullptr && !setup.isFatal()) {
    tStatus2 status;
    tU32Vector words;
    tU16Vector arrays[4];
    tControl::getDMAEndpointDescription(tRemoteObjectProxy{1, 0, transport}, words, arrays[0], arrays[1], arrays[2],
                                        arrays[3], status);
    tStatus2 found;
    nVQTESSP100::tUSB_DMAEndpointInfo info(transport, pool, nullptr, nullptr, found);
    const auto& records = info.records();
    if (found.isFatal() && !records.empty()) broken();
    if (!found.isFatal() && found.getCode() == status.getCode()) {
      if (records.size() != arrays[0].size()) broken();
      for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].endpointId != arrays[0][i] || records[i].value != words[i]) broken();
        for (size_t j = 0; j < i; ++j)
          if (records[j].endpointId == records[i].endpointId) broken();
      }
    }
  }
  tBTIDPoolFactory::destroy(pool);
  tBraidTransport::destroy(transport);
}

// Writes the values back and checks they are the bytes they came from.
template <class tWrite>
void mustReencode(const uint8_t* from, const uint8_t* to, tWrite&& write) {
  std::vector<uint8_t> again(static_cast<size_t>(to - from) + 8);
  tStatus2 status;
  tBraidDataWriter writer(again.data(), again.data() + again.size());
  write(writer, status);
  if (status.isFatal()) return;  // the writer refuses lengths past 16 bits
  if (static_cast<size_t>(writer.cursor() - again.data()) != static_cast<size_t>(to - from)) broken();
  if (std::memcmp(again.data(), from, static_cast<size_t>(to - from)) != 0) broken();
}

// The reply read straight from its bytes, as the reader of `kind` reads it.
struct tDirect {
  int32_t code = 0;
  uint32_t scalar = 0;
  uint8_t raw[32] = {};
  tByteVector block;
  tU32Vector words;
  tU16Vector arrays[4];
};

void readDirect(const uint8_t* frame, size_t size, uint8_t kind, uint8_t rawLength, tDirect& out) {
  tStatus2 status;
  const uint8_t* end = frame + size;
  tBraidDataReader reader(size >= 6 ? frame + 6 : end, end);
  tStatus2 block;
  reader.readStatusBlock(block, status);
  mergeStatus(status, block);
  if (reader.cursor() > end) broken();
  if (!status.isFatal()) {
    const uint8_t* results = reader.cursor();
    switch (kind) {
      case 1: out.scalar = reader.readU8(status); break;
      case 2: out.scalar = reader.readU32(status); break;
      case 3:
        reader.readByteBlock(out.block, status);
        if (!status.isFatal())
          mustReencode(results, reader.cursor(), [&](auto& w, auto& s) { w.writeByteBlock(out.block, s); });
        break;
      case 4: {
        uint16_t a = reader.readU16(status), b = reader.readU16(status);
        uint32_t c = reader.readU32(status), d = reader.readU32(status);
        reader.readByteBlock(out.block, status);
        out.scalar = c ^ d ^ a ^ b;
        if (!status.isFatal())
          mustReencode(results, reader.cursor(), [&](auto& w, auto& s) {
            w.writeU16(a, s);
            w.writeU16(b, s);
            w.writeU32(c, s);
            w.writeU32(d, s);
            w.writeByteBlock(out.block, s);
          });
        break;
      }
      case 5:
        reader.readU32Array(out.words, status);
        for (tU16Vector& a : out.arrays) reader.readU16Array(a, status);
        if (!status.isFatal())
          mustReencode(results, reader.cursor(), [&](auto& w, auto& s) {
            w.writeU32Array(out.words, s);
            for (tU16Vector& a : out.arrays) w.writeU16Array(a, s);
          });
        break;
      case 6:
        for (uint8_t i = 0; i < rawLength; ++i) out.raw[i] = reader.readU8(status);
        break;
      default: break;
    }
    if (reader.cursor() > end) broken();
    // A method's reply ends with its results; the raw call takes its length
    // and leaves the rest.
    if (kind != 6 && !status.isFatal() && reader.remaining() != 0)
      status.setCode(kErrBraidBufferOverflow, "fuzz", "braidReply", __LINE__);
  }
  out.code = status.getCode();
}

class tReadingObserver final : public iEventObserver {
 public:
  uint32_t onDeviceEvent(uint16_t, uint16_t, uint16_t, int32_t, const uint8_t* payload, const uint8_t* payloadEnd,
                         tStatus2& status) override {
    ++calls;
    tBraidDataReader reader(payload, payloadEnd);
    reader.readU32(status);
    tByteVector block;
    reader.readByteBlock(block, status);
    tU16Vector u16s;
    reader.readU16Array(u16s, status);
    tU32Vector u32s;
    reader.readU32Array(u32s, status);
    if (reader.cursor() > payloadEnd || reader.cursor() < payload) broken();
    return 1;
  }
  int calls = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  nPlatformHarness::tVirtualClockScope virtualClock;  // a reply that never matches ends at once
  uint8_t kind = data[0] & 7;
  uint8_t rawLength = data[0] >> 3;
  tFuzzBoard board;
  board.frame = data + 1;
  board.size = size - 1;
  tStatus2 setup;
  tBraidTransport* transport = tBraidTransport::create(board, tTransportParameters{}, setup);
  if (transport == nullptr) return 0;

  if (kind == 7) {
    tReadingObserver observer;
    if (board.size >= 12) {
      auto be16 = [&](size_t at) { return static_cast<uint16_t>(board.frame[at] << 8 | board.frame[at + 1]); };
      tEventSubscription subscription(&observer, kEventSubscriptionKind, be16(6), be16(8), be16(10), setup, 0);
      transport->add(subscription, setup);
      board.sink->onBoardFrame(board.frame, board.size);
      bool isEvent = board.size >= 16 && board.frame[2] == 1;
      if (observer.calls != (isEvent ? 1 : 0)) broken();
      transport->remove(subscription, setup);
    } else {
      board.sink->onBoardFrame(board.frame, board.size);
    }
    tBraidTransport::destroy(transport);
    return 0;
  }

  tRemoteObjectProxy proxy{1, 0, transport};
  tStatus2 status;
  tDirect viaCall;
  switch (kind) {
    case 0: callMethod(proxy, 766, 9, status); break;
    case 1: {
      uint8_t v = 0;
      tReplyReader reply{[](tRequestContext& c, void* o, tStatus2& s) { readReplyU8(c, *static_cast<uint8_t*>(o), s); }, &v};
      callRemote(proxy, tBraidArguments<>().request(766, 9), reply, status);
      viaCall.scalar = v;
      break;
    }
    case 2: {
      uint32_t v = 0;
      tReplyReader reply{[](tRequestContext& c, void* o, tStatus2& s) { readReplyU32(c, *static_cast<uint32_t*>(o), s); },
                         &v};
      callRemote(proxy, tBraidArguments<>().request(766, 9), reply, status);
      viaCall.scalar = v;
      break;
    }
    case 3: {
      tReplyReader reply{[](tRequestContext& c, void* o, tStatus2& s) { readReplyByteBlock(c, *static_cast<tByteVector*>(o), s); },
                         &viaCall.block};
      callRemote(proxy, tBraidArguments<>().request(766, 9), reply, status);
      break;
    }
    case 4: {
      uint16_t a = 0, b = 0;
      uint32_t c = 0, d = 0;
      Global_Class::getVersionRecord(proxy, a, b, c, d, viaCall.block, status);
      viaCall.scalar = c ^ d ^ a ^ b;
      break;
    }
    case 5:
      tControl::getDMAEndpointDescription(proxy, viaCall.words, viaCall.arrays[0], viaCall.arrays[1],
                                          viaCall.arrays[2], viaCall.arrays[3], status);
      break;
    case 6:
      tBraidAccess::rawCall(transport, 1, 766, 0, 9, 0, rawLength, nullptr, viaCall.raw, status);
      break;
  }
  tBraidTransport::destroy(transport);
  if (kind == 5) discover(board);

  // The transport hands over a frame only when it is a reply; then the call
  // must read exactly what the direct read reads.
  bool delivered = board.size >= 6 && board.size <= tTransportParameters{}.maxFrameBytes && board.frame[2] == 0;
  if (!delivered) {
    if (status.getCode() != kCodeReplyTimedOut) broken();
    return 0;
  }
  tDirect direct;
  readDirect(board.frame, board.size, kind, rawLength, direct);
  if (direct.code != status.getCode()) broken();
  if (status.isFatal()) return 0;
  if ((kind == 1 || kind == 2 || kind == 4) && direct.scalar != viaCall.scalar) broken();
  if (kind == 6 && std::memcmp(direct.raw, viaCall.raw, rawLength) != 0) broken();
  if ((kind == 3 || kind == 4) &&
      (direct.block.size() != viaCall.block.size() ||
       (direct.block.size() != 0 && std::memcmp(direct.block.data(), viaCall.block.data(), direct.block.size()) != 0)))
    broken();
  if (kind == 5 && direct.words.size() != viaCall.words.size()) broken();
  return 0;
}
