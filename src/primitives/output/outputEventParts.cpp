#include "primitives/output/outputEventParts.h"

#include "support/status.h"

namespace nVQTESSP100 {

void makeOutputEventNotifier(iOutputTimingController* controller, const tProductCapsRecord* caps,
                             tModulePtr<tOutputHardwareEventNotifier>& notifier, tStatus2& status) {
  tModulePtr<tOutputHardwareEventNotifier> made(new tOutputHardwareEventNotifier(controller, caps));
  if (!made) {
    setStatus(status, kErrOutOfMemory, kAllocatorSource, kAllocatorLine);
    return;
  }
  notifier = static_cast<tModulePtr<tOutputHardwareEventNotifier>&&>(made);
}

void addPLLAdapter(nVQQTM3R100::iPLLPrimitive* pll, tOutputHardwareEventNotifier* notifier,
                   tModulePtr<tPLLObserverAdapter>& adapter, tStatus2& status) {
  if (failed(status) || pll == nullptr) return;
  tModulePtr<tPLLObserverAdapter> made(new tPLLObserverAdapter(notifier, status));
  if (!made) {
    setStatus(status, kErrOutOfMemory, kAllocatorSource, kAllocatorLine);
    return;
  }
  pll->addObserver(made.get(), status);
  if (failed(status)) return;
  adapter = static_cast<tModulePtr<tPLLObserverAdapter>&&>(made);
}

void removePLLAdapter(nVQQTM3R100::iPLLPrimitive* pll, const tModulePtr<tPLLObserverAdapter>& adapter) {
  if (pll == nullptr || !adapter) return;
  tStatus2 dropped;
  pll->removeObserver(adapter.get(), dropped);
}

}  // namespace nVQTESSP100
