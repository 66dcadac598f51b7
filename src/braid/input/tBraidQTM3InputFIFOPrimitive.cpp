/*
 * Drives a device's input FIFO by remote calls and passes the device's FIFO events on to a local
 * observer and notifier. The constructor only fills the subscriptions; setting an observer or
 * notifier adds them to the event dispatcher, and clearing it takes them off. program() needs a
 * settings source first, then sends the settings with the current endpoint. Events set the atomic
 * overflow flag, which stays up until enableInterrupt. The student variant adds a fault
 * subscription that follows enable and disable and handles that class before the base sees the
 * event.
 */
#include "braid/input/tBraidQTM3InputFIFOPrimitive.h"

#include "braid/client/braidCall.h"
#include "primitives/input/inputSettingsData.h"
#include "primitives/translators/inputEnumTranslators.h"
#include "support/status.h"

using namespace nVQBXL100;

namespace nVQTESSP100 {

namespace {

uint32_t flagFor(const tProductCapsRecord* product) {
  // Without a product record the bus kind counts as 0, so a flag can still be worked out.
  return eventFlagForBusKind(product != nullptr ? product->busKind() : 0);
}

// The event dispatcher's answer is not the caller's business where the
// interface gives no status (the observer setters): a dispatcher that cannot
// take the subscription leaves the observer without events, nothing worse.
void addSubscription(iEventDispatcher* events, const tEventSubscription& s, tStatus2& status) {
  if (events != nullptr) events->add(s, status);
}
void removeSubscription(iEventDispatcher* events, const tEventSubscription& s, tStatus2& status) {
  if (events != nullptr) events->remove(s, status);
}

}  // namespace

tBraidQTM3InputFIFOPrimitive::tBraidQTM3InputFIFOPrimitive(iMessageDispatcher* messages, iEventDispatcher* events,
                                                           iBTIDPool* pool, uint16_t objectId,
                                                           const tProductCapsRecord* product, tStatus2& status)
    : _events(events), _product(product), _messages(messages), _objectId(objectId) {
  if (failed(status)) return;
  iBTIDReserver* reserver = makeAttachedReserver(pool, kSource, status);
  if (reserver == nullptr) return;
  _reserver = reserver;
  subscribe(_overflowSubscription, kOverflowEvent, status);
  subscribe(_errorSubscription, kErrorEvent, status);
}

tBraidQTM3InputFIFOPrimitive::~tBraidQTM3InputFIFOPrimitive() {
  // A FIFO that goes while still subscribed must not be called again.
  tStatus2 dropped;
  // A non-null observer pointer stands for a subscription that was handed to the dispatcher; there
  // is no separate flag for it. The same holds for the notifier below.
  if (_observer.load() != nullptr) removeSubscription(_events, _overflowSubscription, dropped);
  if (_notifier.load() != nullptr) removeSubscription(_events, _errorSubscription, dropped);
  if (_reserver != nullptr) tBTIDReserverFactory::destroy(_reserver);
  _reserver = nullptr;
}

void tBraidQTM3InputFIFOPrimitive::subscribe(tEventSubscription& s, uint16_t eventId, tStatus2& status) {
  // Fills the record only. The dispatcher does not hear of it until setObserver or
  // setEventNotifier adds it.
  s.setObserver(this, status);
  s.setKind(kEventSubscriptionKind, status);
  s.setClassID(kClassId, status);
  s.setEventID(eventId, status);
  s.setObjectID(_objectId, status);
  s.setFlag(flagFor(_product), status);
}

uint32_t tBraidQTM3InputFIFOPrimitive::refuse(tStatus2& status, uint32_t line) {
  // An earlier failure stays the one reported. The 0 is a filler that lets the refused reads
  // return this call directly.
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, line);
  return 0;
}

uint32_t tBraidQTM3InputFIFOPrimitive::clear(tStatus2& status) {
  flush(status);
  return 0;
}

void tBraidQTM3InputFIFOPrimitive::flush(tStatus2& status) {
  if (failed(status)) return;
  // The transfer id belongs to this scope, so it is held across the remote call and given up on
  // each way out.
  tAutoBTIDReserver holder(_reserver, status);
  if (!holder.held()) return;
  if (_messages == nullptr) return void(setStatus(status, kErrMissingObject, kSource, kNoDispatcherLine));
  tBraidArguments<> none;
  callRemote(tRemoteObjectProxy{holder.btid(), _objectId, _messages}, none.request(kClassId, kFlushMethod),
             tReplyReader{}, status);
}

void tBraidQTM3InputFIFOPrimitive::program(tStatus2& status) {
  if (failed(status)) return;
  // The timing controller points the FIFO at its settings when it binds the
  // device; a FIFO programmed before that has nothing to send.
  const tInputFIFOSettingsData* settings = _settings;
  if (settings == nullptr) return void(setStatus(status, kErrMissingObject, kSource, __LINE__));
  tAutoBTIDReserver holder(_reserver, status);
  if (!holder.held()) return;
  if (_messages == nullptr) return void(setStatus(status, kErrMissingObject, kSource, kNoDispatcherLine));
  // The mode is translated before the request is built, so a mode the translator refuses sends
  // nothing.
  uint32_t mode = translateInputFIFOMode(static_cast<uint32_t>(settings->fifoMode), tStatusRef::of(status));
  if (failed(status)) return;
  // The template types set the width of each value: five u32 and three u8, 23 bytes of values in
  // all. The order is the method's argument order and must not change. The endpoint is cut to one
  // byte, so kNoEndpoint (0xFFFFFFFF) goes out as 0xFF.
  tBraidArguments<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint8_t, uint8_t, uint8_t> arguments(
      mode, settings->field3, static_cast<uint32_t>(settings->field8), settings->field9, uint32_t{0},
      static_cast<uint8_t>(_endpoint.load()), static_cast<uint8_t>(settings->field4),
      static_cast<uint8_t>(settings->field7));
  callRemote(tRemoteObjectProxy{holder.btid(), _objectId, _messages}, arguments.request(kClassId, kProgramMethod),
             tReplyReader{}, status);
}

void tBraidQTM3InputFIFOPrimitive::enableInterrupt(tStatus2& status) {
  // Clearing the flag here keeps an overflow of the previous run from failing the next run's
  // status check.
  if (!failed(status)) _overflow.store(0);
}

void tBraidQTM3InputFIFOPrimitive::setObserver(iInputTimingEventSink* observer) {
  // Registered once per observer that is set: a second set replaces the
  // observer behind the same subscription.
  iInputTimingEventSink* before = _observer.exchange(observer);
  if (before != nullptr || observer == nullptr) return;
  tStatus2 dropped;
  addSubscription(_events, _overflowSubscription, dropped);
}

void tBraidQTM3InputFIFOPrimitive::clearObserver() {
  tStatus2 dropped;
  // The pointer is cleared last because it tells whether there is a subscription to remove. An
  // event that arrives in between still finds the observer, so the observer must stay valid until
  // this returns.
  if (_observer.load() != nullptr) removeSubscription(_events, _overflowSubscription, dropped);
  _observer.store(nullptr);
}

void tBraidQTM3InputFIFOPrimitive::setEventNotifier(nVQQTM3R100::iPLLObserver* notifier) {
  // The exchange swaps and tests in one step, as in setObserver: only the change from null to a
  // notifier adds the subscription, and a replacement reuses the one already there.
  nVQQTM3R100::iPLLObserver* before = _notifier.exchange(notifier);
  if (before != nullptr || notifier == nullptr) return;
  tStatus2 dropped;
  addSubscription(_events, _errorSubscription, dropped);
}

void tBraidQTM3InputFIFOPrimitive::clearEventNotifier() {
  tStatus2 dropped;
  if (_notifier.load() != nullptr) removeSubscription(_events, _errorSubscription, dropped);
  _notifier.store(nullptr);
}

uint32_t tBraidQTM3InputFIFOPrimitive::onDeviceEvent(uint16_t, uint16_t, uint16_t eventId, int32_t, const uint8_t*,
                                                     const uint8_t*, tStatus2&) {
  if (eventId == kOverflowEvent) {
    // The flag goes up before the observer is called, so an observer that checks for overflow
    // already sees it.
    _overflow.store(1);
    if (iInputTimingEventSink* observer = _observer.load()) {
      // Only the answer 2 leads on to onEvent; with any other answer the event ends at
      // onInterrupt.
      if (observer->onInterrupt() == 2) observer->onEvent();
    }
  } else if (eventId == kErrorEvent) {
    if (nVQQTM3R100::iPLLObserver* notifier = _notifier.load()) {
      // The error travels in a status of its own, so the status passed in with the event is left
      // untouched.
      tStatus2 report;
      setStatus(report, kErrRemoteInputFIFOError, kSource, kErrorEventLine);
      notifier->onPLLEvent(report);
    }
  }
  return 1;
}

// --- The student device's FIFO ------------------------------------------------

tEduLAB_BraidQTM3InputFIFOPrimitive::tEduLAB_BraidQTM3InputFIFOPrimitive(
    iMessageDispatcher* messages, iEventDispatcher* events, iBTIDPool* pool, uint16_t, const tProductCapsRecord* product,
    tStatus2& status)
    : tBraidQTM3InputFIFOPrimitive(messages, events, pool, kObjectId, product, status),
      _faultSubscription(this, kEventSubscriptionKind, kFaultClassId, 0, kFaultEvent, status, 1) {}

tEduLAB_BraidQTM3InputFIFOPrimitive::~tEduLAB_BraidQTM3InputFIFOPrimitive() {
  tStatus2 dropped;
  // This runs before the base destructor, while the dispatcher pointer can still be read. The
  // exchange makes the removal happen only if the subscription was added and not yet dropped.
  if (_subscribed.exchange(0) != 0) removeSubscription(eventDispatcher(), _faultSubscription, dropped);
}

void tEduLAB_BraidQTM3InputFIFOPrimitive::enableInterrupt(tStatus2& status) {
  if (failed(status)) return;
  // A fault subscription without contents is reported as out of memory before the dispatcher is
  // asked to take it.
  if (_faultSubscription.contents() == nullptr) return void(setStatus(status, kErrOutOfMemory, kSource, __LINE__));
  // Once, however often the controller arms without disarming.
  if (_subscribed.load() == 0) {
    addSubscription(eventDispatcher(), _faultSubscription, status);
    // Marked only after the add succeeded, so a failed add is tried again at the next arm and is
    // not removed at disarm.
    if (!failed(status)) _subscribed.store(1);
  }
  clearOverflow();
}

void tEduLAB_BraidQTM3InputFIFOPrimitive::disableInterrupt(tStatus2& status) {
  if (failed(status)) return;
  // Taking the mark down with an exchange makes a second disarm without an arm in between do
  // nothing.
  if (_subscribed.exchange(0) != 0) removeSubscription(eventDispatcher(), _faultSubscription, status);
}

uint32_t tEduLAB_BraidQTM3InputFIFOPrimitive::onDeviceEvent(uint16_t classId, uint16_t objectId, uint16_t eventId,
                                                            int32_t value, const uint8_t* payload,
                                                            const uint8_t* payloadEnd, tStatus2& status) {
  if (failed(status)) return 0;
  // The base looks at the event id alone, so the class has to be sorted out first. Otherwise a
  // fault event could be taken for an overflow or FIFO error with the same id.
  if (classId != kFaultClassId)
    return tBraidQTM3InputFIFOPrimitive::onDeviceEvent(classId, objectId, eventId, value, payload, payloadEnd, status);
  // Without a notifier the fault is dropped, and the event is still answered with 1.
  if (nVQQTM3R100::iPLLObserver* notifier = eventNotifier()) {
    tStatus2 report;
    setStatus(report, eduLABFaultCode(eventId, value), kSource, kFaultLine);
    notifier->onPLLEvent(report);
  }
  return 1;
}

}  // namespace nVQTESSP100
