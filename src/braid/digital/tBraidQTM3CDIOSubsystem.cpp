/*
 * Builds the correlated digital input and output sides of a board, each from its FIFO outward, and
 * joins the output side to the digital bundle. The constructor leaves all work to build, where an
 * object gets raw pointers to ones made earlier, so the order of creation is an order of
 * dependency. Failure shows only in the status and in null members. wireBraidCDIOSubsystem runs on
 * the finished object and connects it to port 0 and the watchdog.
 */
#include "braid/digital/tBraidQTM3CDIOSubsystem.h"

#include "support/status.h"

using namespace nVQBXL100;

namespace nVQTESSP100 {

tBraidQTM3CDIOSubsystem::tBraidQTM3CDIOSubsystem(const tProductCapsRecord* product, const tGUID* device,
                                                 iMessageDispatcher* transport, iEventDispatcher* events,
                                                 iBTIDPool* pool, nVQQTM3R100::iPLLPrimitive* pll, tStatus2& status) {
  build(product, device, transport, events, pool, pll, status);
}

void tBraidQTM3CDIOSubsystem::build(const tProductCapsRecord* product, const tGUID* device,
                                    iMessageDispatcher* transport, iEventDispatcher* events, iBTIDPool* pool,
                                    nVQQTM3R100::iPLLPrimitive* pll, tStatus2& status) {
  if (failed(status)) return;
  if (!holdNew(_cdiFIFO,
               moduleNew<tBraidQTM3InputFIFOPrimitive>(transport, events, pool, kCDIFIFOObject, product, status),
               status, kSource, __LINE__))
    return;
  if (!holdNew(_cdiTiming,
               moduleNew<tBraidQTM3InputTimingControllerPrimitive>(transport, events, pool, _cdiFIFO.get(),
                                                                   kCDITimingObject, pll, status),
               status, kSource, __LINE__))
    return;
  // Unlike a failed creation, a failure here leaves _cdiTiming held, so a getter that answers
  // non-null does not prove that construction succeeded.
  _cdiTiming->bindDevice(product, status);
  if (failed(status)) return;
  if (!holdNew(_cdiNotifier, new tInputHardwareEventNotifier(_cdiTiming.get(), product), status, kSource, __LINE__))
    return;
  _cdiTiming->attachEventNotifier(_cdiNotifier.get(), status);
  if (failed(status)) return;
  if (!holdNew(_cdoFIFO,
               moduleNew<tBraidQTM3OutputFIFOPrimitive>(transport, events, pool, kCDOFIFOObject, product, status),
               status, kSource, __LINE__))
    return;
  if (!holdNew(_cdoTiming,
               moduleNew<tBraidQTM3CDOTimingControllerPrimitive>(product, transport, events, pool, _cdoFIFO.get(),
                                                                 device, pll, status),
               status, kSource, __LINE__))
    return;
  if (!_expiryTargets.push_back(_cdoTiming.get())) {
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return;
  }
  // This must succeed before the redirector is made. On failure the output controller and its list
  // entry stay, and only the null redirector shows that the build ended early.
  _cdoTiming->sendMethod8(0, status);
  if (failed(status)) return;
  holdNew(_redirector, new tBraidImmedDigWriteRedirector(_cdoTiming.get(), status), status, kSource, __LINE__);
}

tBraidQTM3CDIOSubsystem::~tBraidQTM3CDIOSubsystem() {
  _redirector.reset();
  _cdoTiming.reset();
  _expiryTargets.clear();
  _cdoFIFO.reset();
  _cdiNotifier.reset();
  _cdiTiming.reset();
  _cdiFIFO.reset();
}

nVQQTM3R100::iHardwareEventNotifier* tBraidQTM3CDIOSubsystem::getCDOEventNotifier() const {
  return _cdoTiming ? _cdoTiming->getEventNotifier() : nullptr;
}

void tBraidQTM3CDIOSubsystem::attachImmedDigPrimitive(nVQHUQ100::iImmedDigPrim* primitive, tStatus2& status) {
  if (failed(status)) return;
  // The redirector is built last, so a build that failed at an earlier step also ends here.
  if (!_redirector) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  _redirector->attachPrimitive(primitive, status);
}

void wireBraidCDIOSubsystem(tBraidQTM3CDIOSubsystem& cdio, tBraidQTM3DIOSubsystem& dio, tStatus2& status) {
  if (failed(status)) return;
  tBraidTesselImmedDigPrimitive* port0 = dio.getPort0();
  // All three are checked before the first change, so a refusal leaves the digital bundle as it
  // was.
  if (cdio.cdoTimingController() == nullptr || cdio.redirector() == nullptr || port0 == nullptr) {
    setStatus(status, kErrMissingObject, tBraidQTM3CDIOSubsystem::kSource, __LINE__);
    return;
  }
  dio.setWatchdogExpiryTargets(cdio.getExpiryTargets(), status);
  // This call takes no status and runs even when setting the targets failed. The attach below then
  // returns at once, leaving port 0 with the controller but the redirector without port 0.
  port0->setCDOTimingController(cdio.cdoTimingController());
  cdio.attachImmedDigPrimitive(port0, status);
}

}  // namespace nVQTESSP100
