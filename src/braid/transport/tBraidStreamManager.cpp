/*
 * Builds the simulated link in two steps, the message dispatcher first and then the event
 * dispatcher that is made over it, and takes it down in the opposite order. Each dispatcher is
 * destroyed through the factory that made it. Requests for streams are refused whatever the
 * arguments.
 */
#include "braid/transport/tBraidStreamManager.h"

#include "braidtransport/dispatcherFactory.h"
#include "braidtransport/simulatedEventDispatcher.h"
#include "support/status.h"

using namespace nVQBXL100;

namespace nVQTESSP100 {

tBraidStreamManager::tBraidStreamManager(const tTesselDeviceContext& context, tStatus2& status) {
  if (failed(status)) return;
  _messages = tMessageDispatcherFactory::createMessageDispatcher(
      tMessageDispatcherParameterSimulated{0, kWaitForever, context.nodeId, 0}, status);
  if (!failed(status)) {
    tEventDispatcherParameterSimulated events;
    events.nodeId = context.nodeId;
    _events = tEventDispatcherFactory::createEventDispatcher(_messages, events, status);
  }
  // Removes a message dispatcher left alone by a failed second step. The constructor still returns
  // normally, so the destructor runs later and finds both pointers null.
  if (failed(status)) destroyDispatchers(&tEventDispatcherFactory::destroyEventDispatcher, status);
}

tBraidStreamManager::~tBraidStreamManager() {
  tStatus2 dropped;  // a manager going away has nobody to report to
  destroyDispatchers(&tEventDispatcherFactory::destroyEventDispatcher, dropped);
}

nVQYOQZ100::iUSBStream* tBraidStreamManager::openStream(const nVQYOQZ100::tBulkStreamParameterUSB&,
                                                        tStatus2& status) {
  setStatus(status, kErrUnsupported, kSource, __LINE__);
  return nullptr;
}

void tBraidStreamManager::closeStream(nVQYOQZ100::iUSBStream*, tStatus2& status) {
  setStatus(status, kErrUnsupported, kSource, __LINE__);
}

}  // namespace nVQTESSP100
