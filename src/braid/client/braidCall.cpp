/*
 * Carries one request to a USB device and brings its reply back. A call starts from a transfer id,
 * held through a small guard object, builds and seals a message in a request transfer, sends it,
 * waits on the pending request, reads the reply and completes the transfer. Shaped requests and
 * raw byte calls differ only in how they build and read, so both go through the same call
 * sequence. One status travels through all the steps, and the first failure stops the building of
 * the message.
 */
#include "braid/client/braidCall.h"

using namespace nVQBXL100;

namespace {

constexpr const char* kCallSource = "braid/tBraidCall";
constexpr const char* kReserverSource = "braid/tAutoBTIDReserver";
constexpr const char* kAccessSource = "braid/tBraidAccess";
constexpr uint32_t kCallerSetsNoLimit = 0xFFFFFFFFu;

// Steps 1, 2 and 4 to 9 around a builder and a reply reader.
template <class tBuild, class tRead>
void runCall(const tRemoteObjectProxy& proxy, tStatus2& status, tBuild&& build, tRead&& read) {
  // Declared outside the inner block so that it outlives the transfer, which refers to it.
  tRequestContext context(proxy.btid, status, kCallerSetsNoLimit);
  {
    tRequestTransfer transfer(context, status);
    // A failed build does not return early: the remaining steps still run with the failed status,
    // so complete is reached on that path too.
    if (!failed(status)) build(transfer, status);
    proxy.transport->enqueue(transfer, status);
    proxy.transport->send(transfer, status);
    if (!failed(status)) {
      // A send that succeeded but left no pending request has nothing to wait on; it is reported
      // as kErrOutOfMemory so the call cannot pass for an answered one.
      if (iPendingRequest* pending = context.getPendingRequest())
        pending->wait(kCallerSetsNoLimit, status);
      else
        setStatus(status, kErrOutOfMemory, kCallSource, __LINE__);
    }
    // Reading comes before complete, while the transfer is still open, and also runs after a
    // failed send or wait, with that status.
    read(context, status);
    {
      tScratchStatus completion(status);
      proxy.transport->complete(transfer, completion);
    }
  }
}

}  // namespace

// Header fields first, then the payload, and the seal last. Any failure on the way returns early
// and leaves the message unsealed.
void writeRequest(tMessage& message, const tRequestShape& request, uint16_t objectId, tStatus2& status) {
  if (failed(status)) return;
  tRequestMessage m(message);
  m.setClassID(request.classId, status);
  m.setObjectID(objectId, status);
  m.setMethodID(request.methodId, status);
  m.setRequestFlag(request.replyRequested, status);
  if (failed(status)) return;
  if (m.isSealed()) return void(setStatus(status, kErrNotAllowed, kCallSource, __LINE__));
  // With payloadSize 6 and 10 bytes between cursor and end, the writer is cut to the first 6. A
  // payloadSize larger than the space leaves the writer's own end in place.
  tBraidDataWriter writer = m.payloadWriter(status);
  // Only the bytes the builder asked for are the payload's; what lies
  // behind them is the sealed tail.
  if (request.payloadSize <= static_cast<size_t>(writer.end() - writer.cursor()))
    writer = tBraidDataWriter(writer.cursor(), writer.cursor() + request.payloadSize);
  if (request.writePayload != nullptr) request.writePayload(request.arguments, writer, status);
  if (failed(status)) return;
  m.seal(status);
}

void buildRequest(tRequestTransfer& transfer, const tRequestShape& request, uint16_t objectId, tStatus2& status) {
  if (failed(status)) return;
  iMessageSource* source = transfer.getMessageSource();
  if (source == nullptr) return void(setStatus(status, kErrOutOfMemory, kCallSource, __LINE__));
  // The message must hold header and payload together, so the header's size is added to what the
  // request asks for.
  tMessage* message = source->getMessage(kBraidRequestHeaderBytes + request.payloadSize, status);
  if (failed(status)) return;
  if (message == nullptr) return void(setStatus(status, kErrMissingObject, kCallSource, __LINE__));
  writeRequest(*message, request, objectId, status);
}

void callRemote(const tRemoteObjectProxy& proxy, const tRequestShape& request, const tReplyReader& reply,
                tStatus2& status) {
  if (failed(status)) return;
  if (proxy.transport == nullptr) return void(setStatus(status, kErrMissingObject, kCallSource, __LINE__));
  runCall(
      proxy, status,
      [&](tRequestTransfer& transfer, tStatus2& s) { buildRequest(transfer, request, proxy.objectId, s); },
      [&](tRequestContext& context, tStatus2& s) {
        // A one-way message has no reply to read.
        if (request.replyRequested == 0) return;
        // Without a reader the reply's status is still checked, so an error sent by the device
        // reaches the caller.
        if (reply.read != nullptr)
          reply.read(context, reply.outputs, s);
        else
          checkReplyStatus(context, s);
      });
}

// --- Transfer ids ----------------------------------------------------------------

iBTIDReserver* makeAttachedReserver(iBTIDPool* pool, const char* source, tStatus2& status) {
  if (failed(status)) return nullptr;
  if (pool == nullptr) {
    setStatus(status, kErrMissingObject, source, __LINE__);
    return nullptr;
  }
  iBTIDReserver* reserver = tBTIDReserverFactory::create(status);
  if (reserver == nullptr) {
    // A code already set by create is kept; the general one only fills in when it gave none.
    if (!failed(status)) setStatus(status, kErrOutOfMemory, source, __LINE__);
    return nullptr;
  }
  reserver->attach(pool, status);
  if (failed(status)) {
    // A reserver that could not be attached is destroyed here, so the caller gets either an
    // attached one or null.
    tBTIDReserverFactory::destroy(reserver);
    return nullptr;
  }
  return reserver;
}

// The status is kept by reference for the destructor, so it must outlive this object.
tAutoBTIDReserver::tAutoBTIDReserver(iBTIDReserver* reserver, tStatus2& status, uint32_t abortable)
    : _status(status), _reserver(reserver) {
  if (failed(status)) return;
  if (reserver == nullptr) {
    setStatus(status, kErrMissingObject, kReserverSource, __LINE__);
    return;
  }
  _reserved = reserver->reserve(abortable, status);
  if (_reserved == 0) {
    // The reserver may have said why; if it did not, the call must not look
    // as if it had been made.
    if (!failed(status)) setStatus(status, kErrBraidNoTransferId, kReserverSource, __LINE__);
    return;
  }
  // Only the low byte is kept: 0x0105 would become 0x05.
  _btid = static_cast<uint8_t>(reserver->currentBTID(status) & 0xFF);
}

tAutoBTIDReserver::~tAutoBTIDReserver() {
  // Zero also covers a null reserver and a constructor that returned early, so neither is touched
  // here.
  if (_reserved == 0) return;
  tScratchStatus release(_status);
  _reserver->release(release);
}

tAutoBTIDAborter::tAutoBTIDAborter(iMessageDispatcher* transport, iBTIDReserver* reserver, tStatus2& status) {
  if (failed(status)) return;
  if (reserver == nullptr) {
    setStatus(status, kErrMissingObject, kReserverSource, __LINE__);
    return;
  }
  // Nothing abortable is no error, and the transport is then not even looked at.
  if (reserver->hasAbortable(status) == 0) return;
  uint8_t btid = static_cast<uint8_t>(reserver->currentBTID(status) & 0xFF);
  if (transport == nullptr) {
    setStatus(status, kErrMissingObject, kReserverSource, __LINE__);
    return;
  }
  transport->abort(btid, status, 0);
  // The abortable id is released on a scratch status, whether or not the abort succeeded.
  tScratchStatus release(status);
  reserver->releaseAbortable(release);
}

void reservedCall(iBTIDReserver* reserver, uint16_t objectId, iMessageDispatcher* transport,
                  const tRequestShape& request, const tReplyReader& reply, tStatus2& status, bool abortable) {
  if (failed(status)) return;
  // The holder passed in is a temporary that lives until the call returns, so the id is released
  // only after the reply has been read and the transfer completed.
  auto call = [&](const tAutoBTIDReserver& holder) {
    if (holder.held()) callRemote(tRemoteObjectProxy{holder.btid(), objectId, transport}, request, reply, status);
  };
  if (abortable)
    call(tAutoAbortableBTIDReserver(reserver, status));
  else
    call(tAutoBTIDReserver(reserver, status));
}

// --- Raw calls ---------------------------------------------------------------------

void tBraidAccess::rawCall(iMessageDispatcher* transport, uint8_t btid, uint16_t classId, uint16_t objectId,
                           uint8_t methodId, uint16_t payloadLength, uint16_t resultLength, const uint8_t* payload,
                           uint8_t* result, tStatus2& status) {
  if (failed(status)) return;
  // A null pointer is accepted when its length is 0.
  if (transport == nullptr || (payload == nullptr && payloadLength != 0) || (result == nullptr && resultLength != 0))
    return void(setStatus(status, kErrMissingObject, kAccessSource, __LINE__));
  tRemoteObjectProxy proxy{btid, objectId, transport};
  runCall(
      proxy, status,
      [&](tRequestTransfer& transfer, tStatus2& s) {
        iMessageSource* source = transfer.getMessageSource();
        if (source == nullptr) return void(setStatus(s, kErrOutOfMemory, kAccessSource, __LINE__));
        tMessage* message = source->getMessage(size_t{payloadLength} + kBraidRequestHeaderBytes, s);
        if (failed(s)) return;
        if (message == nullptr) return void(setStatus(s, kErrMissingObject, kAccessSource, __LINE__));
        tRequestMessage m(*message);
        m.setClassID(classId, s);
        m.setObjectID(objectId, s);
        m.setMethodID(methodId, s);
        // A reply is requested every time, because the reader below runs for every raw call.
        m.setRequestFlag(1, s);
        if (failed(s)) return;
        if (m.isSealed()) return void(setStatus(s, kErrNotAllowed, kAccessSource, __LINE__));
        tBraidDataWriter writer = m.payloadWriter(s);
        // Write errors gather in the status and are checked once after the loop, before the seal.
        for (uint16_t i = 0; i < payloadLength; ++i) writer.writeU8(payload[i], s);
        if (failed(s)) return;
        m.seal(s);
      },
      [&](tRequestContext& context, tStatus2& s) {
        // Exactly the result length is taken: the caller knows the shape.
        readReplyPrefix(context, s, [&](tBraidDataReader& reader, tStatus2& r) {
          for (uint16_t i = 0; i < resultLength; ++i) result[i] = reader.readU8(r);
        });
      });
}
