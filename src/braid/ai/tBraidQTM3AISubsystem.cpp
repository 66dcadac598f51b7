/*
 * Builds the parts of the AI path one after another under a single status and stops at the first
 * failure. The order follows the dependencies: the timing controller is given the FIFO, and the
 * notifier the timing controller, both as plain pointers. Destruction therefore runs backwards,
 * and isComplete tells whether construction reached its end.
 */
#include "braid/ai/tBraidQTM3AISubsystem.h"

#include "support/status.h"

using namespace nVQBXL100;

namespace nVQTESSP100 {

namespace {

// Reads the product without a null test, so the caller must have checked it. The new object may
// have reported an error in the status, which the caller's holdNew has to judge.
tBaseAIScanningFrontEndPrimitive* makeFrontEnd(const tProductCapsRecord* product, iMessageDispatcher* transport,
                                               iBTIDPool* pool, uint32_t maxPayload, tStatus2& status) {
  if (product->familyIs("onyx"))
    return new tBraidQTM3AIScanningFrontEndPrimitive(product->aiFrontEnd(), transport, pool, maxPayload, status);
  if (product->familyIs("jspr"))
    return new tBraidJasperAINonScanningFrontEndPrimitive(product, transport, pool, maxPayload, status);
  return new tBraidQTM3AINonScanningFrontEndPrimitive(product, transport, pool, maxPayload, status);
}

}  // namespace

tBraidQTM3AISubsystem::tBraidQTM3AISubsystem(const tProductCapsRecord* product, iMessageDispatcher* transport,
                                             iEventDispatcher* events, iBTIDPool* pool, uint16_t maxReplySize,
                                             uint32_t maxPayload, const tBraidImmediateTransferConstruction& immediate,
                                             nVQQTM3R100::iPLLPrimitive* pll, tStatus2& status) {
  if (failed(status)) return;
  if (product == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  if (!holdNew(_frontEnd, makeFrontEnd(product, transport, pool, maxPayload, status), status, kSource, __LINE__))
    return;

  // Only the FIFO's class and object number depend on the student device; the timing controller
  // below uses kAITimingObject in both cases.
  tBraidQTM3InputFIFOPrimitive* fifo =
      product->studentBlock != nullptr
          ? new tEduLAB_BraidQTM3InputFIFOPrimitive(transport, events, pool, kStudentFIFOObject, product, status)
          : new tBraidQTM3InputFIFOPrimitive(transport, events, pool, kAIFIFOObject, product, status);
  if (!holdNew(_fifo, fifo, status, kSource, __LINE__)) return;

  if (!holdNew(_timing,
               new tBraidQTM3InputTimingControllerPrimitive(transport, events, pool, _fifo.get(), kAITimingObject,
                                                            pll, status),
               status, kSource, __LINE__))
    return;
  _timing->bindDevice(product, status);
  if (failed(status)) {
    // holdNew has already accepted the controller, so a failed bindDevice must remove it by hand
    // to keep the rule that a failed step leaves its member null.
    _timing.reset();
    return;
  }

  // Kept only once the timing controller took it.
  auto* notifier = new tInputHardwareEventNotifier(_timing.get(), product);
  if (notifier != nullptr) _timing->attachEventNotifier(notifier, status);
  if (!holdNew(_notifier, notifier, status, kSource, __LINE__)) return;

  // The result is not tested because nothing follows. A failure stays in the status and leaves
  // _immediate null.
  holdNew(_immediate, new tBraidInputImmediateTransferPrimitive(transport, pool, maxReplySize, immediate, 0, status),
          status, kSource, __LINE__);
}

tBraidQTM3AISubsystem::~tBraidQTM3AISubsystem() {
  // Each object goes before the one it points to: the notifier before the timing controller, and
  // that before the FIFO.
  _immediate.reset();
  _notifier.reset();
  _timing.reset();
  _fifo.reset();
  _frontEnd.reset();
}

bool tBraidQTM3AISubsystem::isComplete() const {
  // The notifier is not tested, yet its failure still shows: the constructor then returns before
  // _immediate is built.
  return _frontEnd.get() != nullptr && _timing.get() != nullptr && _fifo.get() != nullptr &&
         _immediate.get() != nullptr;
}

}  // namespace nVQTESSP100
