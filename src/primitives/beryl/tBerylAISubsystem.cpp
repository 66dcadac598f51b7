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
  tLintelQTM3Bus& qtm3 = bus->qtm3();
  (void)qtm3.getAIInTimer(status);
  tAI* ai = qtm3.getAI(status);
  if (failed(status)) return;
  tBerylSyeoRegMap* board = bus->boardMap() != nullptr ? &bus->boardMap()->berylSyeoRegMap : nullptr;
  if (board == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }

  tModulePtr<tQTM3AITranslator> translator(moduleNew<tQTM3AITranslator>(ai, dispatcher));
  if (translator.get() == nullptr) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  if (failed(status)) return;
  _translator = static_cast<tModulePtr<tQTM3AITranslator>&&>(translator);

  tModulePtr<tBerylAI_FIFOPrimitive> fifo(new tBerylAI_FIFOPrimitive(board, aiDataWindow, bus->boardStreamCircuit()));
  if (fifo.get() == nullptr) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  if (failed(status)) return;
  _fifo = static_cast<tModulePtr<tBerylAI_FIFOPrimitive>&&>(fifo);

  tModulePtr<tBerylAITimingControllerPrimitive> controller(
      new tBerylAITimingControllerPrimitive(bus, _translator.get(), dispatcher, _fifo.get(), pll, status));
  if (controller.get() == nullptr) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  if (failed(status)) return;
  _timingController = static_cast<tModulePtr<tBerylAITimingControllerPrimitive>&&>(controller);

  tModulePtr<tInputHardwareEventNotifier> notifier(new tInputHardwareEventNotifier(_timingController.get(), product));
  if (notifier.get() == nullptr) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  if (failed(status)) return;
  _timingController->attachEventNotifier(notifier.get(), status);
  if (failed(status)) return;
  _notifier = static_cast<tModulePtr<tInputHardwareEventNotifier>&&>(notifier);

  if (proxy == nullptr) {
    setStatus(status, kErrMissingObject, kSource, kLineNoProxy);
    return;
  }
  tModulePtr<tBerylAIInterruptHandler> handler(new tBerylAIInterruptHandler(_notifier.get(), board));
  if (handler.get() == nullptr) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  if (failed(status)) return;
  proxy->addHandler(handler.get(), tBerylAIInterruptHandler::kStatusByteOffset, status);
  if (failed(status)) return;
  _handler = static_cast<tModulePtr<tBerylAIInterruptHandler>&&>(handler);

  tModulePtr<tBerylAIScanningFrontEndPrimitive> frontEnd(
      new tBerylAIScanningFrontEndPrimitive(product, board, keepHardwareState, status));
  if (frontEnd.get() == nullptr) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  if (failed(status)) return;
  _frontEnd = static_cast<tModulePtr<tBerylAIScanningFrontEndPrimitive>&&>(frontEnd);
}

tBerylAISubsystem::~tBerylAISubsystem() {
  if (_handler.get() != nullptr && _proxy != nullptr) {
    tStatus2 dropped;  // a removal has nothing to fail on that the teardown could mend
    _proxy->removeHandler(_handler.get(), dropped);
  }
  _frontEnd.reset();
  _handler.reset();
  _notifier.reset();
  _timingController.reset();
  _fifo.reset();
  _translator.reset();
}

}  // namespace nVQTESSP100
