/*
 * Builds the event objects of an output timing controller and unhooks them again. The notifier
 * comes first, because the PLL adapter is constructed over it.
 */
#include "primitives/output/outputEventParts.h"

#include "support/status.h"

namespace nVQTESSP100 {

void makeOutputEventNotifier(iOutputTimingController* controller, const tProductCapsRecord* caps,
                             tModulePtr<tOutputHardwareEventNotifier>& notifier, tStatus2& status) {
  holdNew(notifier, new tOutputHardwareEventNotifier(controller, caps), status, kAllocatorSource, kAllocatorLine);
}

void addPLLAdapter(nVQQTM3R100::iPLLPrimitive* pll, tOutputHardwareEventNotifier* notifier,
                   tModulePtr<tPLLObserverAdapter>& adapter, tStatus2& status) {
  if (failed(status) || pll == nullptr) return;
  // Kept only once the PLL took it.
  auto* made = new tPLLObserverAdapter(notifier, status);
  // The outcome lands in the status that holdNew gets next, which is how a refusal by the PLL
  // reaches it.
  if (made != nullptr) pll->addObserver(made, status);
  holdNew(adapter, made, status, kAllocatorSource, kAllocatorLine);
}

void removePLLAdapter(nVQQTM3R100::iPLLPrimitive* pll, const tModulePtr<tPLLObserverAdapter>& adapter) {
  if (pll == nullptr || !adapter) return;
  // A status of its own lets the removal run whatever error the caller already holds.
  tStatus2 dropped;
  pll->removeObserver(adapter.get(), dropped);
}

}  // namespace nVQTESSP100
