/*
 * Refuses locks for both kinds of manager and destroys the dispatchers, events before messages,
 * setting each pointer to null afterwards so that a second call finds nothing left to destroy.
 */
#include "braid/transport/iBraidStreamManager.h"

#include "braidtransport/dispatcherFactory.h"
#include "support/status.h"

namespace nVQTESSP100 {

iSync* iBraidStreamManager::createLock(tStatus2& status) {
  setStatus(status, kErrUnsupported, "iBraidStreamManager", __LINE__);
  return nullptr;
}

void iBraidStreamManager::destroyDispatchers(tDestroyEvents destroyEvents, tStatus2& status) {
  if (_events != nullptr) {
    tScratchStatus own(status);
    destroyEvents(_events, own);
    _events = nullptr;
  }
  if (_messages != nullptr) {
    tScratchStatus own(status);
    nVQBXL100::tMessageDispatcherFactory::destroyMessageDispatcher(_messages, own);
    _messages = nullptr;
  }
}

}  // namespace nVQTESSP100
