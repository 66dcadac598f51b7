/*
 * Drives an output FIFO through its block's output timer and reports FIFO events to up to two
 * observers. Setting the first observer binds the callbacks of source 13 and clearing the last one
 * unbinds them; enabling the source is a separate call. A start primes an empty FIFO, strobes it,
 * marks it started and waits for it to settle. The interrupt side shares only the atomic observer
 * slots and the two notifier records with the calling side. Public operations that touch hardware
 * or records first pass through usable().
 */
#include "primitives/qtm3/output/tQTM3OutputFIFOPrimitive.h"

#include "hob/time.h"
#include "primitives/qtm3/output/observerSlot.h"
#include "primitives/qtm3/output/outTimerSequences.h"
#include "primitives/translators/outputEnumTranslators.h"
#include "support/status.h"

namespace nVQTESSP100 {

using namespace nOutTimerSequences;

namespace {
// What a callback A answers when no sink is there to ask.
constexpr uint32_t kNotClaimed = 2;
}  // namespace

tQTM3OutputFIFOPrimitive::tQTM3OutputFIFOPrimitive(tOutTimerRecord* binding, iOutputBlockTranslator* translator,
                                                   tQTM3OutTimerInterruptDispatcher* dispatcher, tStatus2& status) {
  if (failed(status)) return;
  if (binding == nullptr || binding->timer == nullptr || translator == nullptr || dispatcher == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  tQTM3InterruptNotifier* trigger2 = dispatcher->notifier(kTrigger2Source, status);
  tQTM3InterruptNotifier* fifo = dispatcher->notifier(kFIFOSource, status);
  if (failed(status)) return;
  // Members are filled in only after every check has passed. A refused construction therefore
  // leaves _fifoRecord null, which is what usable() tests.
  _binding = binding;
  _translator = translator;
  _dispatcher = dispatcher;
  _trigger2Record = trigger2;
  _fifoRecord = fifo;
}

tQTM3OutputFIFOPrimitive::~tQTM3OutputFIFOPrimitive() {
  // A refused construction never registers, so this return also keeps the null dispatcher from
  // being used below.
  if (_registered == 0) return;
  // Nobody is told about a failure to unbind at teardown; the callbacks are
  // cleared whatever happens.
  tStatus2 dropped;
  _dispatcher->unbind(kFIFOSource, dropped);
  _registered = 0;
}

bool tQTM3OutputFIFOPrimitive::usable(tStatus2& status) const {
  if (failed(status)) return false;
  if (_fifoRecord != nullptr) return true;
  setStatus(status, kErrMissingObject, kSource, __LINE__);
  return false;
}

uint32_t tQTM3OutputFIFOPrimitive::fifoState(tStatus2& status) {
  // The 0 given on failure matches none of states 1, 2 and 3, so every isState query answers
  // false.
  if (failed(status) || !usable(status)) return 0;
  return decodeFIFOState(timer(), status);
}

uint32_t tQTM3OutputFIFOPrimitive::getStatusBit17(tStatus2& status) {
  // A 0 can mean a clear bit or a refusal; only the status tells them apart.
  if (!usable(status)) return 0;
  return statusBit(timer(), 17, 0, status);
}

uint32_t tQTM3OutputFIFOPrimitive::getStatusBit26(tStatus2& status) {
  if (!usable(status)) return 0;
  return statusBit(timer(), 26, 0, status);
}

void tQTM3OutputFIFOPrimitive::start(tStatus2& status) {
  if (!usable(status)) return;
  // A failed state read answers false here, so nothing is primed on a bad status.
  if (isState1(status)) prime(status);
  timer().writeConfigStrobe(kConfigFIFOStrobe, &status);
  if (!failed(status)) timer().readBack(&status);
  if (failed(status)) return;
  // Set before the settling wait: if that wait fails the FIFO still counts as started, and
  // startIfNotStarted will not strobe it again until clearStarted.
  _started = 1;

  _settle.reset();
  _settle.setTimeout(kSettleNanoseconds, kTimerNanoseconds, &status);
  _settle.start(&status);
  if (failed(status)) return;
  // A spinning wait can only end early on a timer that cannot run; that is
  // a failure, a counter that went backwards is not.
  tStatus2 wait;
  bool settled = _settle.waitSpinning(&wait);
  _settle.stop(nullptr);
  // A wait that ends unsettled without an error of its own is let through.
  if (!settled && failed(wait)) mergeStatus(status, wait);
}

void tQTM3OutputFIFOPrimitive::startIfNotStarted(tStatus2& status) {
  if (failed(status) || _started != 0) return;
  start(status);
}

void tQTM3OutputFIFOPrimitive::setTransferEnable(uint8_t, tStatus2& status) {
  // The argument is ignored, and a failure already in the status is kept rather than replaced.
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, kSetTransferEnableLine);
}

void tQTM3OutputFIFOPrimitive::setEndpoint(uint32_t, tStatus2& status) {
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, kSetEndpointLine);
}

void tQTM3OutputFIFOPrimitive::resetEndpoint(tStatus2& status) {
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, kResetEndpointLine);
}

void tQTM3OutputFIFOPrimitive::bindCallbacks(tStatus2& status) {
  // Callers have passed usable(), so _fifoRecord is not null here. A second observer finds the
  // callbacks bound and changes nothing.
  if (failed(status) || _registered != 0) return;
  // The record is this FIFO's alone; callbacks found there belong to
  // someone else and are not overwritten.
  if (_fifoRecord->callbackA() != nullptr || _fifoRecord->callbackB() != nullptr) {
    setStatus(status, kErrInUse, kSource, __LINE__);
    return;
  }
  _fifoRecord->setCallbacks(&_callbackA, &_callbackB);
  _registered = 1;
}

void tQTM3OutputFIFOPrimitive::unbindCallbacks(tStatus2& status) {
  // Either observer keeps the callbacks bound, so removing one does not cut off the other.
  if (_registered == 0 || _eventObserver.load() != nullptr || _sampleCountObserver.load() != nullptr) return;
  tScratchStatus unbind(status);
  _dispatcher->unbind(kFIFOSource, unbind);
  _registered = 0;
}

void tQTM3OutputFIFOPrimitive::attachEventObserver(iOutputTimingEventSink* observer, tStatus2& status) {
  if (!usable(status)) return;
  // Null is refused here because a null in the slot means no observer; detachEventObserver is the
  // way to clear it.
  if (observer == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  setObserverSlot(_eventObserver, observer, [this](tStatus2& s) { bindCallbacks(s); },
                  [this](tStatus2& s) { unbindCallbacks(s); }, status);
}

void tQTM3OutputFIFOPrimitive::detachEventObserver(tStatus2& status) {
  if (!usable(status)) return;
  // The type is spelled out because it cannot be deduced from nullptr.
  setObserverSlot<iOutputTimingEventSink>(_eventObserver, nullptr, [this](tStatus2& s) { bindCallbacks(s); },
                                          [this](tStatus2& s) { unbindCallbacks(s); }, status);
}

void tQTM3OutputFIFOPrimitive::setSampleCountObserver(iSampleCountObserver* observer, tStatus2& status) {
  if (!usable(status)) return;
  setObserverSlot(_sampleCountObserver, observer, [this](tStatus2& s) { bindCallbacks(s); },
                  [this](tStatus2& s) { unbindCallbacks(s); }, status);
}

void tQTM3OutputFIFOPrimitive::acknowledgeEvents(tStatus2& status) {
  if (!usable(status)) return;
  _dispatcher->acknowledge(kFIFOSource, status);
}

void tQTM3OutputFIFOPrimitive::enableEvents(tStatus2& status) {
  if (!usable(status)) return;
  // Zeroed before the source is enabled, so an event arriving straight after is not wiped from the
  // count.
  _fifoRecord->resetCounts();
  _dispatcher->setEnabled(kFIFOSource, true, status);
}

void tQTM3OutputFIFOPrimitive::disableEvents(tStatus2& status) {
  if (!usable(status)) return;
  _dispatcher->setEnabled(kFIFOSource, false, status);
}

void tQTM3OutputFIFOPrimitive::program(tStatus2& status) {
  if (!usable(status)) return;
  if (_settings == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // The record is read through the pointer at each call, so changes made to it since setSettings
  // take effect here.
  const uint32_t mode = translateOutputFIFOMode(static_cast<uint32_t>(_settings->fifoMode), tStatusRef::of(status));
  programFIFOFields(timer(), mode, _settings->fifoFlag, _settings->fifoEnable, status);
}

void tQTM3OutputFIFOPrimitive::tCallbackA::onInterrupt() {
  // Loaded once, so the null test and the call use the same pointer even if the slot is cleared in
  // between.
  iOutputTimingEventSink* observer = _owner._eventObserver.load();
  // The answer is advisory; the dispatcher goes on to callback B either way.
  (void)(observer != nullptr ? observer->onInterrupt() : kNotClaimed);
}

void tQTM3OutputFIFOPrimitive::tCallbackB::onInterrupt() {
  // The event observer hears of the event before the sample count is reported.
  if (iOutputTimingEventSink* observer = _owner._eventObserver.load()) observer->onEvent();
  if (iSampleCountObserver* counter = _owner._sampleCountObserver.load()) {
    // Trigger-2 events less one, plus FIFO events (this one counted
    // already), in 32 bits as the dispatcher counts them.
    const uint32_t taken = _owner._trigger2Record->countA() - 1 + _owner._fifoRecord->countA();
    // One trigger-2 event and three FIFO events give 1 - 1 + 3 = 3. With no trigger-2 event and
    // one FIFO event, the unsigned subtraction wraps and the sum comes back to 0. Widening adds no
    // range: after 4294967295 the reported count begins again at 0.
    const uint64_t count = taken;
    counter->onSampleCount(count, nullptr);
  }
}

}  // namespace nVQTESSP100
