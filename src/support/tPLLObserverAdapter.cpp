#include "support/tPLLObserverAdapter.h"

#include "support/status.h"

namespace nVQTESSP100 {

tPLLObserverAdapter::tPLLObserverAdapter(nVQQTM3R100::iPLLObserver* target, tStatus2& status) : _target(target) {
  if (!failed(status) && target == nullptr) setStatus(status, kErrMissingObject, kSource, kMissingTargetLine);
}

void tPLLObserverAdapter::onPLLEvent(tStatus2&) {
  if (_target == nullptr) return;
  // Whatever the target makes of the event stays with this status.
  tStatus2 event;
  _target->onPLLEvent(event);
}

}  // namespace nVQTESSP100
