/*
 * Builds the board's AI objects in dependency order and takes them down again. The later objects
 * receive raw pointers to the earlier ones, so a member must stay alive until those built on it
 * are gone. The public constructor delegates everything but the front end to the protected one,
 * then adds its own front end. One status runs through all steps, and a failure ends construction
 * early without an exception, so the destructor must cope with a half-built object.
 */
#include "primitives/quartz/tQuartzAISubsystem.h"

#include "support/status.h"

namespace nVQTESSP100 {

tQuartzAISubsystem::tQuartzAISubsystem(const tProductCapsRecord* product, tLintelQuartzQTM3Bus* bus,
                                       uint32_t singlePointA, uint32_t singlePointB,
                                       tQTM3AIInterruptDispatcher* dispatcher, tLintelInterruptProxy* proxy,
                                       nVQQTM3R100::iPLLPrimitive* pll, uint32_t keepHardwareState, tStatus2& status)
    : tQuartzAISubsystem(product, bus, singlePointA, singlePointB, dispatcher, proxy, pll, keepHardwareState,
                         tWithoutFrontEnd{kLineNoProxy}, status) {
  // An early return in the delegated constructor still arrives here, with the failure visible in
  // the status alone. Without this test a null bus would be dereferenced on the next line.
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
  // One test covers the three lookups above, before their pointers are handed on.
  if (failed(status)) return;

  if (!holdNew(_translator, moduleNew<tQuartzAITranslator>(ai, dispatcher, board), status, kSource, __LINE__)) return;
  if (!holdNew(_fifo,
               new tQuartzAI_FIFOPrimitive(board, ai, boardServices, record, _translator.get(),
                                           &dispatcher->inTimer(), keepHardwareState, status),
               status, kSource, __LINE__))
    return;
  if (!holdNew(_timingController,
               new tQuartzAITimingControllerPrimitive(board, boardServices, record, _translator.get(), dispatcher,
                                                      _fifo.get(), pll, status),
               status, kSource, __LINE__))
    return;

  // Kept only once the timing controller took it.
  auto* notifier = new tInputHardwareEventNotifier(_timingController.get(), product);
  if (notifier != nullptr) _timingController->attachEventNotifier(notifier, status);
  if (!holdNew(_notifier, notifier, status, kSource, __LINE__)) return;

  if (proxy == nullptr) {
    // The line reported comes from the caller: 107 on the public path, another value if a derived
    // family passes its own.
    setStatus(status, kErrMissingObject, kSource, path.noProxyLine);
    return;
  }
  // Kept only once the proxy took it.
  auto* handler = new tQuartzAIInterruptHandler(_notifier.get(), board);
  if (handler != nullptr) proxy->addHandler(handler, kHandlerOffset, status);
  if (!holdNew(_handler, handler, status, kSource, __LINE__)) return;

  tStatusPushMemoryManager* statusPush = qtm3.getStatusPushMemoryManager(status);
  tStreamCircuitRegMap* circuit = qtm3.getStreamCircuit(0, status);
  tLintelDMAChannel* channel = qtm3.getDMAChannel(0, status);
  if (failed(status)) return;
  // The resolver is a member passed by address, so it must outlive this controller.
  holdNew(_singlePoint,
          new tQuartzInputHWTSPControllerPrimitive(statusPush, 0, circuit, channel, singlePointA, singlePointB,
                                                   _timingController.get(), _timingController.get(), &_resolver,
                                                   &qtm3.dmaAllocator(), board, status),
          status, kSource, __LINE__);
}

// Ownership passes in here even when the status has already failed, so the caller must not delete
// the pointer afterwards.
void tQuartzAISubsystem::keepFrontEnd(tQuartzAIScanningFrontEndPrimitive* frontEnd, tStatus2& status) {
  holdNew(_frontEnd, frontEnd, status, kSource, __LINE__);
}

// The order is spelled out because implicit destruction would not do: `_resolver` is declared
// after `_singlePoint` and would die first, and the handler would be deleted while still on the
// proxy.
tQuartzAISubsystem::~tQuartzAISubsystem() {
  _frontEnd.reset();
  _singlePoint.reset();
  if (_handler.get() != nullptr && _proxy != nullptr) {
    tStatus2 dropped;  // a removal has nothing to fail on that the teardown could mend
    _proxy->removeHandler(_handler.get(), dropped);
  }
  // The handler holds the notifier's pointer and the notifier the timing controller's, so they go
  // in this order.
  _handler.reset();
  _notifier.reset();
  _timingController.reset();
  _fifo.reset();
  _translator.reset();
}

}  // namespace nVQTESSP100
