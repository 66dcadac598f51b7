/*
 * Holds at most one endpoint manager out of the pool and passes the transfer steps on to it. The
 * expected order is reserve, start transfer, start streaming, stop streaming, stop transfer,
 * release. The four transfer steps get their endpoint through held(), which turns a missing
 * reservation into an error. _endpoint is only a borrowed pointer; the reservation behind it
 * belongs to _reserver.
 */
#include "braid/transport/tBraidCtrBulkTransferManager.h"

#include "support/status.h"

namespace nVQTESSP100 {

tBraidCtrBulkTransferManager::tBraidCtrBulkTransferManager(const tGUID& device, tStatus2& status)
    : _endpointIdentifier(device, kEndpointResourceType, 0) {
  if (failed(status)) return;
  if (!_endpointIdentifier.isSound()) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
}

tBraidCtrBulkTransferManager::~tBraidCtrBulkTransferManager() {
  tStatus2 dropped;  // a destructor has no one to tell
  releaseEndpoint(dropped);
  // The identifier points at _anyMember, a member of this same object, so the link is cut before
  // the members are destroyed.
  _endpointIdentifier.setNextIdentifier(nullptr);
}

void tBraidCtrBulkTransferManager::reserveEndpoint(iRuntimeFacade* facade, tStatus2& status) {
  if (failed(status)) return;
  if (_endpoint != nullptr) return void(setStatus(status, kErrNotAllowed, kSource, __LINE__));
  // Every reservation asks for any member, whichever one the last one got.
  _anyMember.setRequestedIndex(nVQTESSL100::tMutableNumberIdentifier::kAnyMember);
  _endpointIdentifier.setNextIdentifier(&_anyMember);
  _reserver.setFacade(facade);
  _reserver.setIdentifier(&_endpointIdentifier);
  _reserver.reserve(status);
  if (failed(status)) return;
  iBraidEndpointManager* member = _reserver.getResource();
  _endpoint = member == nullptr ? nullptr : member->boardEndpoint();
  if (_endpoint == nullptr) {
    // The reservation worked but gave a member of no use here. It goes back at once:
    // reserveEndpoint checks only _endpoint, so a later call would otherwise reserve over a member
    // still held.
    tScratchStatus back(status);
    _reserver.release(back.status());
    setStatus(status, kErrWrongClass, kSource, __LINE__);
  }
}

tBraidEndpointManager* tBraidCtrBulkTransferManager::held(tStatus2& status) {
  if (failed(status)) return nullptr;
  if (_endpoint == nullptr) setStatus(status, kErrMissingObject, kSource, __LINE__);
  return _endpoint;
}

uint32_t tBraidCtrBulkTransferManager::getEndpointId() { return _endpoint == nullptr ? 0 : _endpoint->endpointId(); }

nVQYAWQT100::iAdditiveTransferCountStrategy* tBraidCtrBulkTransferManager::getStreamingStrategy() {
  return _endpoint == nullptr ? nullptr : _endpoint->streamingStrategy();
}

void tBraidCtrBulkTransferManager::startTransfer(uint32_t mode, tStatus2& status) {
  tBraidEndpointManager* endpoint = held(status);
  if (endpoint == nullptr) return;
  // Must come before open, which sends the mode to the device and picks the interface setting from
  // it.
  endpoint->setOpenParameters(mode, tBraidEndpointManager::kDefaultOpenSize);
  // Together with the first-report flag that activate sets, this makes the first count after a
  // start a call that waits.
  if (endpoint->streamingStrategy() != nullptr) endpoint->streamingStrategy()->setSynchronousMode(true);
  endpoint->open(status);
}

void tBraidCtrBulkTransferManager::startStreaming(tStatus2& status) {
  if (tBraidEndpointManager* endpoint = held(status)) endpoint->activate(status);
}

void tBraidCtrBulkTransferManager::stopStreaming(tStatus2& status) {
  if (tBraidEndpointManager* endpoint = held(status)) endpoint->deactivate(status);
}

void tBraidCtrBulkTransferManager::stopTransfer(tStatus2& status) {
  tBraidEndpointManager* endpoint = held(status);
  if (endpoint == nullptr) return;
  endpoint->close(status);
  if (endpoint->streamingStrategy() != nullptr) endpoint->streamingStrategy()->setSynchronousMode(false);
}

// Asks the reserver, not _endpoint, whether anything is held, and releases on a status of its own,
// so an earlier error does not keep the endpoint reserved.
void tBraidCtrBulkTransferManager::releaseEndpoint(tStatus2& status) {
  if (_reserver.getResource() == nullptr) return;
  tScratchStatus step(status);
  _reserver.release(step.status());
  _endpoint = nullptr;
}

}  // namespace nVQTESSP100
