/*
 * Routes hardware events of an input timing controller to one observer. Attach hooks the sinks
 * into the controller and its FIFO; a sink event then stops the controller where the bus needs it
 * and reports a code, while a PLL event is reported without a stop.
 */
#include "primitives/input/tInputHardwareEventNotifier.h"

#include "support/status.h"

namespace nVQTESSP100 {

void tInputHardwareEventNotifier::attachObserver(nVQQTM3R100::iHardwareEventObserver* observer, tStatus2& status) {
  if (failed(status)) return;
  if (_controller == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // Stored before the sinks are registered, so the first event already finds its observer.
  _observer.store(observer);
  _controller->setSource14Observer(&_source14Sink);
  _controller->setBlockSource8Observer(&_blockSource8Sink);
  iInputFIFOPrimitive* fifo = _controller->getFIFO();
  // A controller without a FIFO still attaches, with its two block sources only.
  if (fifo == nullptr) return;
  fifo->setObserver(&_fifoSink);
  fifo->setEventNotifier(this);
}

void tInputHardwareEventNotifier::detachObserver(tStatus2& status) {
  if (failed(status)) return;
  if (_controller != nullptr) {
    if (iInputFIFOPrimitive* fifo = _controller->getFIFO()) {
      fifo->clearEventNotifier();
      fifo->clearObserver();
    }
    _controller->clearBlockSource8Observer();
    _controller->clearSource14Observer();
  }
  // Cleared last, after the sources are unhooked, even when there is no controller.
  _observer.store(nullptr);
}

void tInputHardwareEventNotifier::onPLLEvent(tStatus2& status) { report(status.getCode()); }

void tInputHardwareEventNotifier::report(int32_t code) {
  // Loaded once, so a concurrent detach cannot null the pointer between test and call.
  if (nVQQTM3R100::iHardwareEventObserver* observer = _observer.load()) observer->onHardwareEvent(code);
}

void tInputHardwareEventNotifier::onSinkEvent(tKind kind) {
  if (_controller == nullptr) return;
  // Without a product record the bus counts as 0, so the controller is stopped.
  uint32_t bus = _product != nullptr ? _product->busKind() : 0;
  if (bus != kUSBBus && bus != kSelfStoppingBus) {
    tStatus2 dropped;
    (void)_controller->stop(dropped);
  }
  switch (kind) {
    case tKind::fifo:
      _controller->setStoppedByError(1);
      report(kErrInputFIFOOverflow);
      break;
    case tKind::source14:
      report(_controller->errorForStatusBit11());
      break;
    case tKind::blockSource8:
      report(_controller->errorForStatusBit15());
      break;
  }
}

}  // namespace nVQTESSP100
