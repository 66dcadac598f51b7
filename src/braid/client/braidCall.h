// One remote call on an object of a USB board, as every remote class of the
// module makes it, and the transfer ids that calls run under.
//
// A call, in this order (each step does nothing once the status holds an
// error, unless it says otherwise):
//   1. a request context for the proxy's transfer id, with the timeout
//      0xFFFFFFFF (the transport bounds the wait with its own limit);
//   2. a request transfer over it;
//   3. the request: a message of 8 + payload bytes from the transfer's
//      source (none: kErrOutOfMemory; no message: kErrMissingObject), header,
//      payload, seal;
//   4. the transport's enqueue and 5. send, called whatever the status;
//   6. the wait on the pending request (none: kErrOutOfMemory);
//   7. the reply: status block merged, then the results;
//   8. the transport's complete, on a fresh status merged into the caller's,
//      called whatever the status;
//   9. the transfer and then the context go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>

#include "braid/client/braidData.h"
#include "braid/client/braidMessage.h"
#include "braid/client/braidReply.h"
#include "braidtransport/transport.h"
#include "support/status.h"

struct tRemoteObjectProxy {
  uint8_t btid = 0;
  uint16_t objectId = 0;
  nVQBXL100::iMessageDispatcher* transport = nullptr;
};

// The request of a call: which method of which class, whether a reply is
// wanted, and the payload with its size.
struct tRequestShape {
  uint16_t classId = 0;
  uint8_t methodId = 0;
  uint8_t replyRequested = 1;
  size_t payloadSize = 0;
  void (*writePayload)(const void* arguments, tBraidDataWriter& writer, tStatus2& status) = nullptr;
  const void* arguments = nullptr;
};

// How a call reads its reply; with no reader, the status block only.
struct tReplyReader {
  void (*read)(nVQBXL100::tRequestContext& context, void* outputs, tStatus2& status) = nullptr;
  void* outputs = nullptr;
};

// Header, payload and seal into a message the transport handed out.
void writeRequest(nVQBXL100::tMessage& message, const tRequestShape& request, uint16_t objectId, tStatus2& status);
// Step 3: the message from the transfer's source, then writeRequest.
void buildRequest(nVQBXL100::tRequestTransfer& transfer, const tRequestShape& request, uint16_t objectId,
                  tStatus2& status);
// The whole call. A proxy without transport is kErrMissingObject and nothing is
// sent.
void callRemote(const tRemoteObjectProxy& proxy, const tRequestShape& request, const tReplyReader& reply,
                tStatus2& status);

// --- Typed arguments ---------------------------------------------------------

struct tByteBlockArgument {
  const uint8_t* bytes;
  size_t count;
};
struct tU16ArrayArgument {
  const uint16_t* values;
  size_t count;
};
struct tU32ArrayArgument {
  const uint32_t* values;
  size_t count;
};
inline tU16ArrayArgument arrayOf(const tU16Vector& v) { return {v.begin(), v.size()}; }
inline tU32ArrayArgument arrayOf(const tU32Vector& v) { return {v.begin(), v.size()}; }
inline tByteBlockArgument blockOf(const tByteVector& v) { return {v.data(), v.size()}; }

namespace nBraidArguments {
constexpr size_t sizeOf(uint8_t) { return nBraidEncoding::kU8; }
constexpr size_t sizeOf(uint16_t) { return nBraidEncoding::kU16; }
constexpr size_t sizeOf(uint32_t) { return nBraidEncoding::kU32; }
constexpr size_t sizeOf(const tByteBlockArgument& a) { return nBraidEncoding::byteBlock(a.count); }
constexpr size_t sizeOf(const tU16ArrayArgument& a) { return nBraidEncoding::u16Array(a.count); }
constexpr size_t sizeOf(const tU32ArrayArgument& a) { return nBraidEncoding::u32Array(a.count); }
inline void write(tBraidDataWriter& w, uint8_t v, tStatus2& s) { w.writeU8(v, s); }
inline void write(tBraidDataWriter& w, uint16_t v, tStatus2& s) { w.writeU16(v, s); }
inline void write(tBraidDataWriter& w, uint32_t v, tStatus2& s) { w.writeU32(v, s); }
inline void write(tBraidDataWriter& w, const tByteBlockArgument& a, tStatus2& s) { w.writeByteBlock(a.bytes, a.count, s); }
inline void write(tBraidDataWriter& w, const tU16ArrayArgument& a, tStatus2& s) { w.writeU16Array(a.values, a.count, s); }
inline void write(tBraidDataWriter& w, const tU32ArrayArgument& a, tStatus2& s) { w.writeU32Array(a.values, a.count, s); }
}  // namespace nBraidArguments

// A method's arguments in declaration order, held for the builder. Each
// type must be exactly u8, u16, u32 or one of the argument structs above,
// so a literal of the wrong width does not compile.
template <class... tArgs>
class tBraidArguments {
 public:
  explicit tBraidArguments(const tArgs&... args) : _values(args...) {}

  tRequestShape request(uint16_t classId, uint8_t methodId, uint8_t replyRequested = 1) const {
    tRequestShape shape;
    shape.classId = classId;
    shape.methodId = methodId;
    shape.replyRequested = replyRequested;
    shape.payloadSize = std::apply([](const auto&... v) { return (size_t{0} + ... + nBraidArguments::sizeOf(v)); }, _values);
    shape.writePayload = &writeAll;
    shape.arguments = this;
    return shape;
  }

 private:
  static void writeAll(const void* self, tBraidDataWriter& writer, tStatus2& status) {
    std::apply([&](const auto&... v) { (nBraidArguments::write(writer, v, status), ...); },
               static_cast<const tBraidArguments*>(self)->_values);
  }

  std::tuple<tArgs...> _values;
};

// A call whose results are only the status block.
template <class... tArgs>
void callMethod(const tRemoteObjectProxy& proxy, uint16_t classId, uint8_t methodId, tStatus2& status,
                const tArgs&... args) {
  tBraidArguments<tArgs...> arguments(args...);
  callRemote(proxy, arguments.request(classId, methodId), tReplyReader{}, status);
}

// --- Transfer ids ----------------------------------------------------------------

// A reserver of the object's own, attached to the pool: what every remote
// primitive that makes calls holds, destroyed with tBTIDReserverFactory.
// Null when the status already holds an error, without a pool
// (kErrMissingObject), without memory (kErrOutOfMemory) or when the attach
// fails (its code); `source` names the caller in the report.
nVQBXL100::iBTIDReserver* makeAttachedReserver(nVQBXL100::iBTIDPool* pool, const char* source, tStatus2& status);

// Holds one transfer id from an object's reserver for one call and gives it
// back, on a fresh status merged into the caller's, when it goes. A missing
// reserver is kErrMissingObject. When no id could be had the holder holds none
// and the call is not made; that is an error (the pool's code,
// kErrBraidNoTransferId), never a silent success.
class tAutoBTIDReserver {
 public:
  tAutoBTIDReserver(nVQBXL100::iBTIDReserver* reserver, tStatus2& status) : tAutoBTIDReserver(reserver, status, 0) {}
  ~tAutoBTIDReserver();
  tAutoBTIDReserver(const tAutoBTIDReserver&) = delete;
  tAutoBTIDReserver& operator=(const tAutoBTIDReserver&) = delete;

  bool held() const { return _reserved != 0; }
  uint8_t btid() const { return _btid; }

 protected:
  tAutoBTIDReserver(nVQBXL100::iBTIDReserver* reserver, tStatus2& status, uint32_t abortable);

 private:
  tStatus2& _status;
  nVQBXL100::iBTIDReserver* _reserver;
  uint32_t _reserved = 0;
  uint8_t _btid = 0;
};

// The same, with a reservation that another thread may abort.
class tAutoAbortableBTIDReserver : public tAutoBTIDReserver {
 public:
  tAutoAbortableBTIDReserver(nVQBXL100::iBTIDReserver* reserver, tStatus2& status)
      : tAutoBTIDReserver(reserver, status, 1) {}
};

// Aborts, from another thread, the call that holds the reserver's abortable
// reservation: the transport ends every transfer of that id, then the
// reservation is given back (on a fresh status merged into the caller's).
// Nothing when there is no abortable reservation; a missing reserver is
// kErrMissingObject.
class tAutoBTIDAborter {
 public:
  tAutoBTIDAborter(nVQBXL100::iMessageDispatcher* transport, nVQBXL100::iBTIDReserver* reserver, tStatus2& status);
  tAutoBTIDAborter(const tAutoBTIDAborter&) = delete;
  tAutoBTIDAborter& operator=(const tAutoBTIDAborter&) = delete;
};

// The call every remote object makes: a transfer id from its reserver, the
// call under it, the id given back.
void reservedCall(nVQBXL100::iBTIDReserver* reserver, uint16_t objectId, nVQBXL100::iMessageDispatcher* transport,
                  const tRequestShape& request, const tReplyReader& reply, tStatus2& status, bool abortable = false);

// --- Raw calls and events ----------------------------------------------------------

// Any method of any class by its ids, for the driver's pass-through: the
// payload bytes go out as they are, and exactly resultLength bytes are
// taken from behind the status block (a short reply is kErrBraidBufferOverflow
// and 255 for each byte that was missing).
struct tBraidAccess {
  static void rawCall(nVQBXL100::iMessageDispatcher* transport, uint8_t btid, uint16_t classId, uint16_t objectId,
                      uint8_t methodId, uint16_t payloadLength, uint16_t resultLength, const uint8_t* payload,
                      uint8_t* result, tStatus2& status);
};

// Event subscriptions of the remote objects.
inline constexpr uint16_t kEventSubscriptionKind = 4096;
// Subscribers that take their flag from the product record: 1 on bus kind 9.
constexpr uint32_t eventFlagForBusKind(uint32_t busKind) { return busKind == 9 ? 1 : 0; }
