#include "primitives/quartz/tQuartzAISubsystem.h"

#include "support/status.h"

namespace nVQTESSP100 {

tQuartzAISubsystem::tQuartzAISubsystem(const tProductCapsRecord* product, tLintelQuartzQTM3Bus* bus,
                                       uint32_t singlePointA, uint32_t singlePointB,
                                       tQTM3AIInterruptDispatcher* dispatcher, tLintelInterruptProxy* proxy,
                                       nVQQTM3R100::iPLLPrimitive* pll, uint32_t keepHardwareState, tStatus2& status)
    : tQuartzAISubsystem(product, bus, singlePointA, singlePointB, dispatcher, proxy, pll, keepHardwareState,
                         tWithoutFrontEnd{kLineNoProxy}, status) {
  if (failed(status)) return;
  keepFrontEnd(new tQuartzAIScanningFrontEndPrimitive(product, bus->quartz(), keepHardwareState, status), status);
}

tQuartzAISubsystem::tQuartzAISubsystem(const tProductCapsRecord* product, tLintelQuartzQTM3Bus* bus,
                                       uint32_t singlePointA, uint32_t singlePointB,
                                       tQTM3AIInterruptDispatcher* dispatcher, tLintelInterruptProxy* proxy,
                                       nVQQTM3R100::iPLLPrimitive* pll, uint32_t keepHardwareState,
                                       tWithoutFrontEnd path, tStatus2& status)
    : _proxy(proxy), _keepHardwareState(keepHardwareState) {
  if (failed(status)) return;
  if (bus == nullptr || dispatcher == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  tLintelQTM3Bus& qtm3 = bus->qtm3();
  tQuartz* board = bus->quartz();
  tInTimerRecord* record = qtm3.getAIInTimer(status);
  tAI* ai = qtm3.getAI(status);
  tBrdServices* boardServices = qtm3.getBrdServices(status);
  if (failed(status)) return;

  tModulePtr<tQuartzAITranslator> translator(moduleNew<tQuartzAITranslator>(ai, dispatcher, board));
  if (translator.get() == nullptr) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  if (failed(status)) return;
  _translator = static_cast<tModulePtr<tQuartzAITranslator>&&>(translator);

  tModulePtr<tQuartzAI_FIFOPrimitive> fifo(new tQuartzAI_FIFOPrimitive(
      board, ai, boardServices, record, _translator.get(), &dispatcher->inTimer(), keepHardwareState, status));
  if (fifo.get() == nullptr) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  if (failed(status)) return;
  _fifo = static_cast<tModulePtr<tQuartzAI_FIFOPrimitive>&&>(fifo);

  tModulePtr<tQuartzAITimingControllerPrimitive> controller(new tQuartzAITimingControllerPrimitive(
      board, boardServices, record, _translator.get(), dispatcher, _fifo.get(), pll, status));
  if (controller.get() == nullptr) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  if (failed(status)) return;
  _timingController = static_cast<tModulePtr<tQuartzAITimingControllerPrimitive>&&>(controller);

  tModulePtr<tInputHardwareEventNotifier> notifier(new tInputHardwareEventNotifier(_timingController.get(), product));
  if (notifier.get() == nullptr) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  if (failed(status)) return;
  _timingController->attachEventNotifier(notifier.get(), status);
  if (failed(status)) return;
  _notifier = static_cast<tModulePtr<tInputHardwareEventNotifier>&&>(notifier);

  if (proxy == nullptr) {
    setStatus(status, kErrMissingObject, kSource, path.noProxyLine);
    return;
  }
  tModulePtr<tQuartzAIInterruptHandler> handler(new tQuartzAIInterruptHandler(_notifier.get(), board));
  if (handler.get() == nullptr) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  if (failed(status)) return;
  proxy->addHandler(handler.get(), kHandlerOffset, status);
  if (failed(status)) return;
  _handler = static_cast<tModulePtr<tQuartzAIInterruptHandler>&&>(handler);

  tStatusPushMemoryManager* statusPush = qtm3.getStatusPushMemoryManager(status);
  tStreamCircuitRegMap* circuit = qtm3.getStreamCircuit(0, status);
  tLintelDMAChannel* channel = qtm3.getDMAChannel(0, status);
  if (failed(status)) return;
  tModulePtr<tQuartzInputHWTSPControllerPrimitive> singlePoint(new tQuartzInputHWTSPControllerPrimitive(
      statusPush, 0, circuit, channel, singlePointA, singlePointB, _timingController.get(), _timingController.get(),
      &_resolver, &qtm3.dmaAllocator(), board, status));
  if (singlePoint.get() == nullptr) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  if (failed(status)) return;
  _singlePoint = static_cast<tModulePtr<tQuartzInputHWTSPControllerPrimitive>&&>(singlePoint);
}

void tQuartzAISubsystem::keepFrontEnd(tQuartzAIScanningFrontEndPrimitive* frontEnd, tStatus2& status) {
  tModulePtr<tQuartzAIScanningFrontEndPrimitive> made(frontEnd);
  if (made.get() == nullptr) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  if (failed(status)) return;
  _frontEnd = static_cast<tModulePtr<tQuartzAIScanningFrontEndPrimitive>&&>(made);
}

tQuartzAISubsystem::~tQuartzAISubsystem() {
  _frontEnd.reset();
  _singlePoint.reset();
  if (_handler.get() != nullptr && _proxy != nullptr) {
    tStatus2 dropped;  // a removal has nothing to fail on that the teardown could mend
    _proxy->removeHandler(_handler.get(), dropped);
  }
  _handler.reset();
  _notifier.reset();
  _timingController.reset();
  _fifo.reset();
  _translator.reset();
}

}  // namespace nVQTESSP100
