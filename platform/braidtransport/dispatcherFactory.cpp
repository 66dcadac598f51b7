#include "braidtransport/dispatcherFactory.h"

#include <mutex>
#include <vector>

namespace nVQBXL100 {
namespace {

constexpr const char* kSource = "braid/dispatcherFactory";

void raise(tStatus2& status, int32_t code, uint32_t line) {
  status.setCode(code, kTransportComponent, kSource, line);
}

struct tSimulatedAttachment {
  uint32_t nodeId;
  iBoardPeer* peer;
};

// Function-local statics are built on first use, so a board attached during static initialisation
// still finds a live mutex and list. Take this lock before touching attachments().
std::mutex& attachmentLock() {
  static std::mutex lock;
  return lock;
}
std::vector<tSimulatedAttachment>& attachments() {
  static std::vector<tSimulatedAttachment> list;
  return list;
}

bool isPipe(nVQYOQZ100::iUSBStream* stream, nVQYOQZ100::tUSBStreamKind kind, uint32_t direction) {
  return stream != nullptr && stream->kind() == kind && stream->direction() == direction;
}

}  // namespace

iMessageDispatcher* tMessageDispatcherFactory::createMessageDispatcher(
    const tMessageDispatcherParameterUSB& parameter, tStatus2& status) {
  using nVQYOQZ100::tUSBStreamKind;
  if (status.isFatal()) return nullptr;
  // Must come before the device lookup below, which dereferences the control stream.
  if (parameter.control == nullptr || parameter.outOfHost == nullptr || parameter.intoHost == nullptr) {
    raise(status, kCodeMissingObject, __LINE__);
    return nullptr;
  }
  nVQYOQZ100::iUSBDevice& device = parameter.control->device();
  // Devices are compared by address, so streams of two separate device objects are refused even if
  // the objects describe the same hardware.
  if (parameter.control->kind() != tUSBStreamKind::kControl ||
      !isPipe(parameter.outOfHost, tUSBStreamKind::kBulk, nVQYOQZ100::kPipeOutOfHost) ||
      !isPipe(parameter.intoHost, tUSBStreamKind::kBulk, nVQYOQZ100::kPipeIntoHost) ||
      &parameter.outOfHost->device() != &device || &parameter.intoHost->device() != &device ||
      parameter.bufferSize == 0 || parameter.payloadBound == 0) {
    raise(status, kCodeBadValue, __LINE__);
    return nullptr;
  }
  // The parameter's buffer size, timeout and payload bound are not passed on; the transport runs
  // on its default parameters.
  tBraidTransport* transport = tBraidTransport::create(device.boardPeer(), tTransportParameters{}, status);
  return transport == nullptr ? nullptr : &transport->messageDispatcher();
}

iMessageDispatcher* tMessageDispatcherFactory::createMessageDispatcher(
    const tMessageDispatcherParameterSimulated& parameter, tStatus2& status) {
  if (status.isFatal()) return nullptr;
  // The list's lock is already released when this returns, so the board must stay attached and its
  // peer alive while the dispatcher is in use.
  iBoardPeer* peer = nPlatformHarness::tSimulatedBoardStandIn::peerOf(parameter.nodeId);
  if (peer == nullptr) {
    raise(status, kCodeMissingObject, __LINE__);
    return nullptr;
  }
  tBraidTransport* transport = tBraidTransport::create(*peer, tTransportParameters{}, status);
  return transport == nullptr ? nullptr : &transport->messageDispatcher();
}

void tMessageDispatcherFactory::destroyMessageDispatcher(iMessageDispatcher* dispatcher, tStatus2&) {
  if (dispatcher != nullptr) tBraidTransport::destroy(transport(dispatcher));
}

iEventDispatcher* tMessageDispatcherFactory::createEventDispatcher(
    iMessageDispatcher* messages, const tEventDispatcherParameterUSBInterrupt& parameter, tStatus2& status) {
  if (status.isFatal()) return nullptr;
  if (messages == nullptr || parameter.interrupt == nullptr) {
    raise(status, kCodeMissingObject, __LINE__);
    return nullptr;
  }
  // The events must come from the board the messages go to.
  tBraidTransport* over = transport(messages);
  // The peer's identity ties events to messages: an interrupt pipe whose device has another peer
  // is refused with kCodeBadValue.
  if (parameter.interrupt->kind() != nVQYOQZ100::tUSBStreamKind::kInterrupt ||
      &parameter.interrupt->device().boardPeer() != &over->peer() || parameter.packetSize == 0) {
    raise(status, kCodeBadValue, __LINE__);
    return nullptr;
  }
  return &over->eventDispatcher();
}

// The transport owns the events face, so freeing it here would break the message dispatcher still
// using it.
void tMessageDispatcherFactory::destroyEventDispatcher(iEventDispatcher*, tStatus2&) {}

}  // namespace nVQBXL100

namespace nPlatformHarness {

tSimulatedBoardStandIn::tSimulatedBoardStandIn(uint32_t nodeId, nVQBXL100::iBoardPeer& peer)
    : _nodeId(nodeId), _peer(peer) {
  std::lock_guard<std::mutex> guard(nVQBXL100::attachmentLock());
  nVQBXL100::attachments().push_back({nodeId, &peer});
}

tSimulatedBoardStandIn::~tSimulatedBoardStandIn() {
  std::lock_guard<std::mutex> guard(nVQBXL100::attachmentLock());
  auto& list = nVQBXL100::attachments();
  for (auto it = list.begin(); it != list.end(); ++it) {
    // Both node and peer must match, since one node can have several attachments. With 7 attached
    // to A and then B, destroying B's entry makes peerOf(7) return A again. The loop must stop
    // after the erase, which invalidates the iterator.
    if (it->nodeId == _nodeId && it->peer == &_peer) {
      list.erase(it);
      break;
    }
  }
}

nVQBXL100::iBoardPeer* tSimulatedBoardStandIn::peerOf(uint32_t nodeId) {
  std::lock_guard<std::mutex> guard(nVQBXL100::attachmentLock());
  const auto& list = nVQBXL100::attachments();
  // The newest attachment of the node.
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (it->nodeId == nodeId) return it->peer;
  return nullptr;
}

}  // namespace nPlatformHarness
