/*
 * Builds the link step by step in the constructor: control stream, both bulk pipes, message
 * dispatcher, serial number, interrupt pipe, event dispatcher. A step runs only while the status
 * is good, and a failure leads to tearDown, which the destructor also uses. tearDown goes by which
 * pointers are set, so it can handle a link built only in part. Streams opened through the public
 * openStream are not recorded here; whoever opens one has to close it.
 */
#include "braid/transport/tUSBBraidStreamManager.h"

#include "braid/client/usbControlMessage.h"
#include "braidtransport/dispatcherFactory.h"
#include "support/status.h"

using namespace nVQBXL100;
using namespace nVQYOQZ100;

namespace nVQTESSP100 {

namespace {

// The product's pipes, in the bus descriptor's order.
constexpr uint32_t kFirstBulkPipe = 0;   // into the host
constexpr uint32_t kSecondBulkPipe = 1;  // out of the host
constexpr uint32_t kInterruptPipe = 2;

void closeAndClear(iUSBDevice* device, iUSBStream*& stream, tStatus2& status) {
  // This check comes before the device is used, so tearDown also works when no device was found:
  // every stream is then still null.
  if (stream == nullptr) return;
  tScratchStatus own(status);
  device->closeStream(stream, own);
  stream = nullptr;
}

}  // namespace

tUSBBraidStreamManager::tUSBBraidStreamManager(const tTesselDeviceContext& context, const tProductCapsRecord* product,
                                               tStatus2& status) {
  if (failed(status)) return;
  iDeviceTree* tree = iDeviceTree::getDeviceTree();
  _device = tree == nullptr ? nullptr : getUSBDevice(*tree, context.nodeId);
  if (_device == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // Nothing has been opened yet, so a plain return is enough here and tearDown is not needed.
  if (product == nullptr || product->bus == nullptr) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  const uint32_t* pipes = product->bus->pipes;

  _control = _device->openStream(tControlStreamParameterUSB{kControlStreamKind, 0}, status);
  if (!failed(status)) _firstBulk = _device->openStream(tBulkStreamParameterUSB{kPipeIntoHost, pipes[kFirstBulkPipe]}, status);
  if (!failed(status))
    _secondBulk = _device->openStream(tBulkStreamParameterUSB{kPipeOutOfHost, pipes[kSecondBulkPipe]}, status);
  if (!failed(status)) {
    // The stream order is control, out of the host, into the host, so _secondBulk stands before
    // _firstBulk. Both have the same type, and the compiler would not notice a swap.
    const tMessageDispatcherParameterUSB messages{
        0, kMessageBufferSize, kWaitForever, _control, _secondBulk, _firstBulk, kMessagePayloadBound, 0};
    _messages = tMessageDispatcherFactory::createMessageDispatcher(messages, status);
  }
  if (!failed(status)) {
    // A serial number that cannot be published fails the whole construction and takes down the
    // streams and the message dispatcher already made.
    tUSBControlMessage message(_device);
    tUSBSerialNumberPublisher::publish(message, status);
  }
  if (!failed(status))
    _interrupt = _device->openStream(tInterruptStreamParameterUSB{kPipeIntoHost, pipes[kInterruptPipe]}, status);
  if (!failed(status)) {
    const tEventDispatcherParameterUSBInterrupt events{0, kWaitForever, kInterruptPacketSize, _interrupt, kWaitForever, 0};
    _events = tMessageDispatcherFactory::createEventDispatcher(_messages, events, status);
  }
  // The status has already failed here; the steps of tearDown still run because each works on its
  // own.
  if (failed(status)) tearDown(status);
}

tUSBBraidStreamManager::~tUSBBraidStreamManager() {
  tStatus2 dropped;  // a manager going away has nobody to report to
  tearDown(dropped);
}

void tUSBBraidStreamManager::tearDown(tStatus2& status) {
  // The dispatchers were made over the streams and must go before them. The function passed has to
  // belong to the factory that created the event dispatcher, which is a different one from the
  // simulated board's.
  destroyDispatchers(&tMessageDispatcherFactory::destroyEventDispatcher, status);
  closeAndClear(_device, _secondBulk, status);
  closeAndClear(_device, _firstBulk, status);
  closeAndClear(_device, _control, status);
  closeAndClear(_device, _interrupt, status);
}

iUSBStream* tUSBBraidStreamManager::openStream(const tBulkStreamParameterUSB& parameter, tStatus2& status) {
  if (failed(status)) return nullptr;
  if (_device == nullptr) return setStatus(status, kErrMissingObject, kSource, __LINE__), nullptr;
  return _device->openStream(parameter, status);
}

void tUSBBraidStreamManager::closeStream(iUSBStream* stream, tStatus2& status) {
  // A caller cleaning up after an error should pass a fresh status, since a failed one makes this
  // return with the stream still open.
  if (failed(status) || stream == nullptr) return;
  if (_device == nullptr) return void(setStatus(status, kErrMissingObject, kSource, __LINE__));
  _device->closeStream(stream, status);
}

}  // namespace nVQTESSP100
