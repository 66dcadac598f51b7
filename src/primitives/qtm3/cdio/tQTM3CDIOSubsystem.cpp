/*
 * Builds the correlated digital input and output chains over one bus and ties them to the static
 * digital ports. Each chain runs from translator to FIFO to timing controller, and the
 * single-point controllers and the immediate port sit on top of the timing controllers. The
 * constructor stops at the first error and leaves the remaining members null. wireCDIOSubsystem is
 * a separate, later step, since it needs port 0 from the other bundle.
 */
#include "primitives/qtm3/cdio/tQTM3CDIOSubsystem.h"

#include "support/status.h"

namespace nVQTESSP100 {

namespace {

// The member built by `make` is kept only when it was built and reported
// nothing; a failed one is deleted here and its pointer stays null.
template <class T, class tMake>
void buildMember(tModulePtr<T>& member, tStatus2& status, tMake make) {
  // With an error pending, make is not run at all. That is why the lambdas below can dereference
  // members built by earlier steps without testing them.
  if (failed(status)) return;
  holdNew(member, make(), status, tQTM3CDIOSubsystem::kSource, __LINE__);
}

}  // namespace

tQTM3CDIOSubsystem::tQTM3CDIOSubsystem(const tProductCapsRecord* caps, tLintelQTM3Bus* bus, uint32_t singlePointA,
                                       uint32_t singlePointB, tQTM3DIInterruptDispatcher* diDispatcher,
                                       tQTM3OutTimerInterruptDispatcher* doDispatcher,
                                       nVQQTM3R100::iPLLPrimitive* pll, tStatus2& status) {
  if (failed(status)) return;
  if (bus == nullptr || diDispatcher == nullptr || doDispatcher == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  tInTimerRecord* diRecord = bus->getDIInTimer(status);
  tOutTimerRecord* doRecord = bus->getDOOutTimer(status);
  tDO* outputs = bus->getDO(status);
  tBrdServices* services = bus->getBrdServices(status);
  tBusInterface* busInterface = bus->getBusInterface(status);
  tStatusPushMemoryManager* statusPush = bus->getStatusPushMemoryManager(status);
  // The circuit and the DMA channel are fetched with the same index, so that both belong to one
  // stream.
  tStreamCircuitRegMap* circuit = bus->getStreamCircuit(kStreamIndex, status);
  tLintelDMAChannel* channel = bus->getDMAChannel(kStreamIndex, status);
  if (failed(status)) return;

  // The DI block.
  buildMember(_cdiTranslator, status, [&] { return new tQTM3CDITranslator(diDispatcher, diRecord, status); });
  buildMember(_cdiFIFO, status,
              [&] { return new tQTM3InputFIFOPrimitive(diRecord, _cdiTranslator.get(), &diDispatcher->inTimer()); });
  buildMember(_cdiTiming, status, [&] {
    return new tQTM3InputTimingControllerPrimitive(services, diRecord, _cdiTranslator.get(), diDispatcher,
                                                   &diDispatcher->inTimer(), _cdiFIFO.get(), pll, status);
  });
  buildMember(_cdiNotifier, status, [&] {
    auto* notifier = new tInputHardwareEventNotifier(_cdiTiming.get(), caps);
    // The timing controller learns of the notifier here and hands it out later through
    // getCDIEventNotifier.
    if (notifier != nullptr) _cdiTiming->attachEventNotifier(notifier, status);
    return notifier;
  });
  buildMember(_diSinglePoint, status, [&] {
    // The input timing controller is passed twice, filling two separate parameters.
    return new tQTM3InputHWTSPControllerPrimitive(statusPush, kDIStatusPushSlot, circuit, channel, singlePointA,
                                                  singlePointB, _cdiTiming.get(), _cdiTiming.get(), &_resolver,
                                                  &bus->dmaAllocator(), status);
  });

  // The DO block.
  buildMember(_cdoTranslator, status, [&] { return new tQTM3CDOTranslator(doRecord, status); });
  buildMember(_cdoFIFO, status,
              [&] { return new tQTM3CDO_FIFOPrimitive(doRecord, _cdoTranslator.get(), doDispatcher, status); });
  buildMember(_cdoTiming, status, [&] {
    return new tQTM3CDOTimingControllerPrimitive(caps, doRecord, _cdoTranslator.get(), _cdoFIFO.get(),
                                                 &bus->deviceGuid(), busInterface, pll, status);
  });
  // Needed because the next lines use _cdoTiming outside buildMember, where a failed build would
  // have left it null.
  if (failed(status)) return;
  if (!_expiryTargets.push_back(_cdoTiming.get())) {
    setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
    return;
  }
  // Runs after the controller is already held, unlike a step inside a make function: if it fails,
  // _cdoTiming stays set, and only the single-point controller and the immediate port are left
  // unbuilt.
  _cdoTiming->initialize(doDispatcher, status);
  buildMember(_doSinglePoint, status, [&] {
    return new tQTM3DO_HWTSPControllerPrimitive(_cdoTiming.get(), doRecord->timer, outputs, statusPush, status);
  });
  buildMember(_immediate, status, [&] { return new tQTM3CDIOImmedDigPrimitive(_cdoTiming.get(), status); });
}

tQTM3CDIOSubsystem::~tQTM3CDIOSubsystem() {
  // Users go before what they use: the immediate port and the single-point controller hold the
  // timing controller's pointer, and that controller holds the FIFO's and the translator's. The
  // input chain follows in the same manner.
  _immediate.reset();
  _doSinglePoint.reset();
  _cdoTiming.reset();
  // The list holds plain pointers, so clearing it drops the entry for the controller just deleted
  // without deleting anything itself.
  _expiryTargets.clear();
  _cdoFIFO.reset();
  _cdoTranslator.reset();
  _diSinglePoint.reset();
  _cdiNotifier.reset();
  _cdiTiming.reset();
  _cdiFIFO.reset();
  _cdiTranslator.reset();
}

tInputHardwareEventNotifier* tQTM3CDIOSubsystem::getCDIEventNotifier() const {
  // Asks the timing controller instead of returning _cdiNotifier, so the answer is whatever is
  // attached there.
  return _cdiTiming ? _cdiTiming->getEventNotifier() : nullptr;
}

nVQQTM3R100::iHardwareEventNotifier* tQTM3CDIOSubsystem::getCDOEventNotifier() const {
  return _cdoTiming ? _cdoTiming->getEventNotifier() : nullptr;
}

void tQTM3CDIOSubsystem::attachImmedDigPrimitive(nVQHUQ100::iImmedDigPrim*, tStatus2& status) {
  // Port 0 comes from wireCDIOSubsystem, so attaching one this way is refused; an earlier error is
  // left in place.
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, __LINE__);
}

void wireCDIOSubsystem(tQTM3CDIOSubsystem& cdio, tQTM3DIOSubsystem& dio, tStatus2& status) {
  if (failed(status)) return;
  tQTM3ImmedDigPrimitive* port0 = dio.getPort0();
  tQTM3CDOTimingControllerPrimitive* controller = cdio.cdoTimingController();
  tQTM3CDIOImmedDigPrimitive* immediate = cdio.immediatePort();
  // The parts are all checked before any link is made, so a refusal leaves both bundles untouched.
  if (port0 == nullptr || controller == nullptr || immediate == nullptr || cdio.getExpiryTargets().empty()) {
    setStatus(status, kErrMissingObject, tQTM3CDIOSubsystem::kSource, __LINE__);
    return;
  }
  // From here port 0 and the immediate port reach each other's side through plain pointers: port 0
  // knows the controller, and the immediate port knows port 0.
  port0->setCDOTimingController(controller);
  immediate->setPort0(port0);
  // The only one of the three links that can report an error; if it does, the two made above
  // remain.
  dio.setWatchdogExpiryTargets(cdio.getExpiryTargets(), status);
}

}  // namespace nVQTESSP100
