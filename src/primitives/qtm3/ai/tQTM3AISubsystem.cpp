/*
 * Builds a board's AI path in dependency order and takes it down again. The FIFO is given the
 * translator, the timing controller is given both, and the single-point controller is given the
 * timing controller, so each step relies on pointers made by earlier ones. One status runs through
 * the whole constructor, and a failed step keeps the later ones from being built. The front end
 * comes last, created by class name through the runtime class registry, so it is held as a raw
 * pointer and released through that registry.
 */
#include "primitives/qtm3/ai/tQTM3AISubsystem.h"

#include "objects/tClass.h"
#include "support/status.h"

namespace nVQTESSP100 {

tQTM3AISubsystem::tQTM3AISubsystem(const tProductCapsRecord* product, tLintelQTM3Bus* bus, uint32_t singlePointA,
                                   uint32_t singlePointB, tQTM3AIInterruptDispatcher* dispatcher,
                                   nVQQTM3R100::iPLLPrimitive* pll, tStatus2& status) {
  if (failed(status)) return;
  if (bus == nullptr || dispatcher == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  tInTimerRecord* record = bus->getAIInTimer(status);
  tAI* ai = bus->getAI(status);
  // Both lookups report into the same status, so this one test covers the timer record and the AI
  // map before either is passed on.
  if (failed(status)) return;

  if (!holdNew(_translator, moduleNew<tQTM3AITranslator>(ai, dispatcher), status, kSource, __LINE__)) return;
  if (!holdNew(_fifo, new tQTM3InputFIFOPrimitive(record, _translator.get(), &dispatcher->inTimer()), status, kSource,
               __LINE__))
    return;

  tBrdServices* boardServices = bus->getBrdServices(status);
  if (failed(status)) return;
  if (!holdNew(_timingController,
               new tQTM3InputTimingControllerPrimitive(boardServices, record, _translator.get(), dispatcher,
                                                       &dispatcher->inTimer(), _fifo.get(), pll, status),
               status, kSource, __LINE__))
    return;

  // Kept only once the timing controller took it.
  auto* notifier = new tInputHardwareEventNotifier(_timingController.get(), product);
  // Attaching comes before holdNew has looked at the allocation, hence the null test here; holdNew
  // then judges both the pointer and the outcome of the attach.
  if (notifier != nullptr) _timingController->attachEventNotifier(notifier, status);
  if (!holdNew(_notifier, notifier, status, kSource, __LINE__)) return;

  tStatusPushMemoryManager* statusPush = bus->getStatusPushMemoryManager(status);
  tStreamCircuitRegMap* circuit = bus->getStreamCircuit(0, status);
  tLintelDMAChannel* channel = bus->getDMAChannel(0, status);
  if (failed(status)) return;
  if (!holdNew(_singlePoint,
               new tQTM3InputHWTSPControllerPrimitive(statusPush, 0, circuit, channel, singlePointA, singlePointB,
                                                      _timingController.get(), _timingController.get(), &_resolver,
                                                      &bus->dmaAllocator(), status),
               status, kSource, __LINE__))
    return;

  _frontEnd = createFrontEnd(product, *bus, status);
}

// The explicit resets matter for _resolver: it is declared after _singlePoint, so implicit member
// destruction would end it first, although the single-point controller was given its address. A
// partly built object is fine here, because members that were never built are still null.
tQTM3AISubsystem::~tQTM3AISubsystem() {
  deleteFrontEnd(_frontEnd);
  _frontEnd = nullptr;
  _singlePoint.reset();
  _notifier.reset();
  _timingController.reset();
  _fifo.reset();
  _translator.reset();
}

tOnyxAIScanningFrontEndPrimitive* tQTM3AISubsystem::createFrontEnd(const tProductCapsRecord* product,
                                                                   tLintelQTM3Bus& bus, tStatus2& status) {
  if (failed(status)) return nullptr;
  const tAISubsystemCaps* caps =
      product != nullptr && product->aiCaps != nullptr ? product->aiCaps->subsystem : nullptr;
  if (caps == nullptr || caps->frontEndClass == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return nullptr;
  }
  int32_t code = 0;
  nVQJEX100::tClass* cls = nVQJEX100::tClass::forName(caps->frontEndClass, code);
  tObject* object = cls != nullptr ? cls->newInstance(code) : nullptr;
  // A negative code from the lookup or the creation is passed on as it is; a null object without
  // one is reported as out of memory.
  if (object == nullptr) {
    setStatus(status, code < 0 ? code : kErrOutOfMemory, kSource, __LINE__);
    return nullptr;
  }
  tOnyxAIScanningFrontEndPrimitive* frontEnd = objectCast<tOnyxAIScanningFrontEndPrimitive>(object);
  if (frontEnd == nullptr) {
    int32_t dropped = 0;  // the object is not ours to keep whatever its class says
    cls->deleteInstance(object, dropped);
    setStatus(status, kErrWrongClass, kSource, __LINE__);
    return nullptr;
  }
  // product cannot be null here, since caps was reached through it.
  frontEnd->attachToAIBlock(product->aiFrontEnd(), bus, status);
  if (failed(status)) {
    deleteFrontEnd(frontEnd);
    return nullptr;
  }
  return frontEnd;
}

// Finds the class from the object itself, so it also serves an object whose attach has just
// failed. The code stays local: a release error is not reported to the caller.
void tQTM3AISubsystem::deleteFrontEnd(tOnyxAIScanningFrontEndPrimitive* frontEnd) {
  if (frontEnd == nullptr) return;
  int32_t code = 0;
  nVQJEX100::tClass* cls = frontEnd->getClass(code);
  tObject* object = frontEnd->___JEXGetTObject();
  if (cls != nullptr) {
    cls->deleteInstance(object, code);
  } else {
    delete object;  // no longer registered: the common release does just this
  }
}

}  // namespace nVQTESSP100
