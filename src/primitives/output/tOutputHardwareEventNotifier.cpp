/*
 * Links one observer to an output controller's events. Attaching takes both claim slots, publishes
 * the observer, then registers the segment and FIFO sinks as the settings ask; detaching walks
 * back what the flags and the kept FIFO pointer record. Events arrive through the sinks or
 * onPLLEvent and read the observer from an atomic, so one that finds it null is dropped.
 */
#include "primitives/output/tOutputHardwareEventNotifier.h"

#include "support/status.h"

namespace nVQTESSP100 {

namespace {
// The second remote bus kind; the capability list does not use it yet.
constexpr uint32_t kBusKindRemoteEvents = 9;
}  // namespace

tOutputHardwareEventNotifier::tOutputHardwareEventNotifier(iOutputTimingController* controller,
                                                           const tProductCapsRecord* caps)
    : _controller(controller), _caps(caps) {}

void tOutputHardwareEventNotifier::attachObserver(nVQQTM3R100::iHardwareEventObserver* observer, tStatus2& status) {
  if (failed(status)) return;
  if (_controller == nullptr || observer == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // The claims first: they are what tells that the controller is taken, and
  // until they hold nothing has changed.
  _controller->claimSecond(this, status);
  if (failed(status)) return;
  _controller->claimFirst(this, status);
  if (failed(status)) {
    // The caller's status already holds the error, and a release given that status would do
    // nothing.
    tStatus2 dropped;
    _controller->releaseSecond(dropped);
    return;
  }
  // Set before the sinks are registered, since detachObserver returns at once without it and could
  // not undo a half-finished attach.
  _claimed = true;
  _observer.store(observer);
  if (_controller->usesSegmentEvents()) {
    _controller->attachSegmentObserver(&_segmentSink, status);
    _segmentAttached = !failed(status);
  }
  if (!failed(status) && _controller->usesFIFOEvents()) {
    iOutputFIFOPrimitive* fifo = _controller->getFIFO();
    if (fifo == nullptr) {
      setStatus(status, kErrMissingObject, kSource, __LINE__);
    } else {
      fifo->attachEventObserver(&_fifoSink, status);
      // Kept so that detaching goes to this same FIFO without asking the controller again.
      if (!failed(status)) _fifoAttached = fifo;
    }
  }
  if (failed(status)) {
    tStatus2 dropped;
    detachObserver(dropped);
  }
}

void tOutputHardwareEventNotifier::detachObserver(tStatus2& status) {
  if (failed(status) || !_claimed) return;
  if (_fifoAttached != nullptr) {
    // Each step gets a scratch status, so a failure in one does not keep the later ones from
    // running.
    tScratchStatus step(status);
    _fifoAttached->detachEventObserver(step);
    _fifoAttached = nullptr;
  }
  {
    tScratchStatus step(status);
    _controller->releaseSecond(step);
  }
  {
    tScratchStatus step(status);
    _controller->releaseFirst(step);
  }
  if (_segmentAttached) {
    tScratchStatus step(status);
    _controller->detachSegmentObserver(step);
    _segmentAttached = false;
  }
  _claimed = false;
  _observer.store(nullptr);
}

void tOutputHardwareEventNotifier::onPLLEvent(tStatus2& status) {
  // Loaded once, so the pointer tested is the pointer called even if a detach clears it meanwhile.
  if (nVQQTM3R100::iHardwareEventObserver* observer = _observer.load()) observer->onHardwareEvent(status.getCode());
}

bool tOutputHardwareEventNotifier::stopsOnEvent() const {
  const uint32_t kind = _caps != nullptr ? _caps->busKind() : 0;
  return kind != kBusKindUSB && kind != kBusKindRemoteEvents;
}

void tOutputHardwareEventNotifier::onFIFOError() {
  if (_controller == nullptr) return;
  int32_t code;
  {
    // What the hardware says decides the code; a failed read is no reason
    // to report nothing.
    tStatus2 look;
    iOutputFIFOPrimitive* fifo = _controller->getFIFO();
    if (fifo != nullptr && fifo->getStatusBit26(look) != 0) {
      // Both reads share one status: if the FIFO read fails, bit 25 then reads 1 and the block's
      // own error code is reported.
      code = kFIFOUnderflowCode;
    } else if (_controller->getStatusBit25(look) != 0) {
      code = _controller->getBlockErrorCode();
    } else {
      code = kUnexplainedFIFOEventCode;
    }
  }
  if (stopsOnEvent()) {
    // A fresh status, so a failed read above does not suppress the stop, which comes before the
    // observer is told.
    tStatus2 stop;
    _controller->stop(stop);
  }
  if (nVQQTM3R100::iHardwareEventObserver* observer = _observer.load()) observer->onHardwareEvent(code);
}

void tOutputHardwareEventNotifier::tSegmentSink::onEvent() {
  if (nVQQTM3R100::iHardwareEventObserver* observer = _owner._observer.load()) observer->onSegmentEvent();
}

}  // namespace nVQTESSP100
