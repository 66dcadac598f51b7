// An observer slot whose interrupt callbacks are bound while any slot of
// the owner holds an observer. The owner says how its callbacks are bound
// and unbound; the slot keeps the order that makes a failed bind leave
// things as they were.
#pragma once

#include <atomic>

#include "status/tStatus2.h"
#include "support/status.h"

namespace nVQTESSP100 {

// A non-null observer takes the slot and the callbacks are bound; if the
// bind fails the previous observer comes back. A null one empties the slot
// and, if it held an observer, lets the owner unbind.
template <class tObserver, class tBind, class tUnbind>
void setObserverSlot(std::atomic<tObserver*>& slot, tObserver* observer, tBind bind, tUnbind unbind,
                     tStatus2& status) {
  if (observer != nullptr) {
    tObserver* previous = slot.exchange(observer);
    bind(status);
    if (failed(status)) slot.store(previous);
    return;
  }
  if (slot.exchange(nullptr) == nullptr) return;
  unbind(status);
}

}  // namespace nVQTESSP100
