/*
 * Builds the AI objects of one board in dependency order, each taking pointers to those made
 * before it. Constructors report through the shared status, and a step that fails ends the build
 * with the earlier members still held. The destructor first takes the handler off the proxy, then
 * deletes the members in reverse order.
 */
#include "primitives/beryl/tBerylAISubsystem.h"

#include "support/status.h"

namespace nVQTESSP100 {

tBerylAISubsystem::tBerylAISubsystem(const tProductCapsRecord* product, tLintelBerylQTM3Bus* bus,
                                     iRegisterBus* aiDataWindow, tQTM3AIInterruptDispatcher* dispatcher,
                                     tLintelInterruptProxy* proxy, nVQQTM3R100::iPLLPrimitive* pll,
                                     uint32_t keepHardwareState, tStatus2& status)
    : _proxy(proxy), _keepHardwareState(keepHardwareState) {
  if (failed(status)) return;
  if (bus == nullptr || dispatcher == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // The timer itself is not used here; an error from asking for it is caught by the check after
  // getAI.
  tLintelQTM3Bus& qtm3 = bus->qtm3();
  (void)qtm3.getAIInTimer(status);
  tAI* ai = qtm3.getAI(status);
  if (failed(status)) return;
  tBerylSyeoRegMap* board = bus->boardMap() != nullptr ? &bus->boardMap()->berylSyeoRegMap : nullptr;
  if (board == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }

  if (!holdNew(_translator, moduleNew<tQTM3AITranslator>(ai, dispatcher), status, kSource, __LINE__)) return;
  if (!holdNew(_fifo, new tBerylAI_FIFOPrimitive(board, aiDataWindow, bus->boardStreamCircuit()), status, kSource,
               __LINE__))
    return;
  if (!holdNew(_timingController,
               new tBerylAITimingControllerPrimitive(bus, _translator.get(), dispatcher, _fifo.get(), pll, status),
               status, kSource, __LINE__))
    return;

  // Kept only once the timing controller took it.
  auto* notifier = new tInputHardwareEventNotifier(_timingController.get(), product);
  // A failed attach leaves its error in the status, so holdNew then drops the notifier. A null one
  // skips the attach and is reported by holdNew.
  if (notifier != nullptr) _timingController->attachEventNotifier(notifier, status);
  if (!holdNew(_notifier, notifier, status, kSource, __LINE__)) return;

  if (proxy == nullptr) {
    setStatus(status, kErrMissingObject, kSource, kLineNoProxy);
    return;
  }
  // Kept only once the proxy took it.
  auto* handler = new tBerylAIInterruptHandler(_notifier.get(), board);
  if (handler != nullptr) proxy->addHandler(handler, tBerylAIInterruptHandler::kStatusByteOffset, status);
  if (!holdNew(_handler, handler, status, kSource, __LINE__)) return;

  holdNew(_frontEnd, new tBerylAIScanningFrontEndPrimitive(product, board, keepHardwareState, status), status, kSource,
          __LINE__);
}

tBerylAISubsystem::~tBerylAISubsystem() {
  // The proxy holds a plain pointer to the handler, so removal must come before the handler is
  // deleted.
  if (_handler.get() != nullptr && _proxy != nullptr) {
    tStatus2 dropped;  // a removal has nothing to fail on that the teardown could mend
    _proxy->removeHandler(_handler.get(), dropped);
  }
  // The handler points to the notifier, the notifier to the timing controller, and that to the
  // FIFO and translator, so users go before what they use.
  _frontEnd.reset();
  _handler.reset();
  _notifier.reset();
  _timingController.reset();
  _fifo.reset();
  _translator.reset();
}

}  // namespace nVQTESSP100
