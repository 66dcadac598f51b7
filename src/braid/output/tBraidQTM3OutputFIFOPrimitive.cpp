/*
 * Turns the calls made on an output FIFO into requests to its device object, and the device's
 * events back into flags and observer calls. The timing controller hands over a settings pointer
 * that program reads, so that pointer has to be set first. An event observer has to be attached
 * before subscribe does anything. From then on onDeviceEvent updates the flags the status getters
 * return and wakes the observer. Operations with no device method behind them refuse through one
 * helper, which keeps an earlier error.
 */
#include "braid/output/tBraidQTM3OutputFIFOPrimitive.h"

#include "braid/client/braidCall.h"
#include "braid/client/braidClasses.h"
#include "primitives/translators/outputEnumTranslators.h"
#include "support/byteVector.h"
#include "support/status.h"

using namespace nVQBXL100;

namespace nVQTESSP100 {

tBraidQTM3OutputFIFOPrimitive::tBraidQTM3OutputFIFOPrimitive(iMessageDispatcher* transport, iEventDispatcher* events,
                                                             iBTIDPool* pool, uint16_t objectId,
                                                             const tProductCapsRecord* caps, tStatus2& status)
    : _caps(caps), _transport(transport), _events(events), _objectId(objectId) {
  // An error on entry leaves the reserver null and both subscriptions unfilled; the pointers and
  // the object id are already stored by the initialiser list.
  if (failed(status)) return;
  _reserver = makeAttachedReserver(pool, kSource, status);
  fillSubscription(_underflowSubscription, kUnderflowEvent, status);
  fillSubscription(_blockErrorSubscription, kBlockErrorEvent, status);
}

tBraidQTM3OutputFIFOPrimitive::~tBraidQTM3OutputFIFOPrimitive() {
  if (_reserver != nullptr) tBTIDReserverFactory::destroy(_reserver);
  _reserver = nullptr;
  // The event dispatcher is not owned, so it has to outlive a FIFO that is still subscribed. Each
  // removal has its own status, so an error from the first is not carried into the second.
  if (_subscribed != 0 && _events != nullptr) {
    tStatus2 dropped;
    _events->remove(_underflowSubscription, dropped);
    tStatus2 alsoDropped;
    _events->remove(_blockErrorSubscription, alsoDropped);
  }
  _subscribed = 0;
}

// Describes one event of this very object by kind, class, event id and object id, with this FIFO
// as the receiver. Nothing is registered here: subscribe and unsubscribe pass the filled records
// to the dispatcher.
void tBraidQTM3OutputFIFOPrimitive::fillSubscription(tEventSubscription& subscription, uint16_t eventId,
                                                     tStatus2& status) {
  subscription.setObserver(this, status);
  subscription.setKind(kEventSubscriptionKind, status);
  subscription.setClassID(nBraidClass::kOutputFIFO, status);
  subscription.setEventID(eventId, status);
  subscription.setObjectID(_objectId, status);
  // Without a product record the flag is worked out for bus kind 0.
  subscription.setFlag(eventFlagForBusKind(_caps != nullptr ? _caps->busKind() : 0), status);
}

// The line is one of the header's fixed constants, not the place of the call, so the reported
// position does not move when this file is edited.
void tBraidQTM3OutputFIFOPrimitive::refuse(uint32_t line, tStatus2& status) const {
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, line);
}

uint32_t tBraidQTM3OutputFIFOPrimitive::writeSamples(const uint8_t* buffer, uint32_t byteCount, tStatus2& status) {
  if (failed(status)) return 0;
  // A null buffer is accepted with a count of 0. An empty block is then still sent, and the result
  // is 0, so the status and not the return value tells success from failure.
  if (buffer == nullptr && byteCount != 0) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return 0;
  }
  // The block's length field would wrap and tell the device another size
  // than the bytes behind it; nothing goes out.
  if (byteCount > kLargestBlock) {
    setStatus(status, kErrBraidBufferOverflow, kSource, __LINE__);
    return 0;
  }
  // A buffer of this call's own: a failed allocation stays with this call.
  tByteVector samples;
  if (byteCount != 0 && !samples.insert(0, byteCount, 0)) {
    setStatus(status, kErrOutOfMemory, kSource, kSampleBufferLine);
    return 0;
  }
  // The buffer was sized above, so indexing stays within it. With four bytes 01 02 03 04, i = 0
  // takes buffer[3] and the block goes out as 04 03 02 01.
  for (uint32_t i = 0; i < byteCount; ++i) samples[i] = buffer[byteCount - 1 - i];
  bool sent = false;
  {
    tAutoBTIDReserver holder(_reserver, status);
    if (holder.held()) {
      tBraidArguments<tByteBlockArgument> arguments(blockOf(samples));
      callRemote(tRemoteObjectProxy{holder.btid(), _objectId, _transport},
                 arguments.request(nBraidClass::kOutputFIFO, kWriteSamplesMethod), tReplyReader{}, status);
      sent = true;
    }
  }
  // The sent flag says only that an id was held and the call was made; the status decides whether
  // the bytes count as written.
  return sent && !failed(status) ? byteCount : 0;
}

// Reads the local flag without asking the device. startIfNotStarted and an underflow event set it,
// and a block-error event clears it while an observer is attached.
bool tBraidQTM3OutputFIFOPrimitive::isState1(tStatus2& status) { return !failed(status) && _state1.load() != 0; }

bool tBraidQTM3OutputFIFOPrimitive::isState3(tStatus2& status) {
  refuse(kIsState3Line, status);
  return false;
}

bool tBraidQTM3OutputFIFOPrimitive::isState2(tStatus2& status) {
  refuse(kIsState2Line, status);
  return false;
}

uint32_t tBraidQTM3OutputFIFOPrimitive::getStatusBit17(tStatus2& status) {
  refuse(kGetStatusBit17Line, status);
  return 0;
}

uint32_t tBraidQTM3OutputFIFOPrimitive::getStatusBit26(tStatus2& status) {
  return failed(status) ? 0 : _bit26.load();
}

void tBraidQTM3OutputFIFOPrimitive::start(tStatus2& status) { refuse(kStartLine, status); }

void tBraidQTM3OutputFIFOPrimitive::startIfNotStarted(tStatus2& status) {
  if (failed(status)) return;
  tAutoBTIDReserver holder(_reserver, status);
  if (!holder.held()) return;
  tBraidArguments<> none;
  callRemote(tRemoteObjectProxy{holder.btid(), _objectId, _transport},
             none.request(nBraidClass::kOutputFIFO, kStartMethod), tReplyReader{}, status);
  _state1.store(1);
}

void tBraidQTM3OutputFIFOPrimitive::setTransferEnable(uint8_t value, tStatus2& status) {
  if (failed(status)) return;
  tBraidArguments<uint8_t> arguments(value);
  reservedCall(_reserver, _objectId, _transport, arguments.request(nBraidClass::kOutputFIFO, kSetTransferEnableMethod),
               tReplyReader{}, status);
}

// Only recorded here. The timing controller sends the low byte with its arm request, so a change
// made after arm reaches the device at the next arm.
void tBraidQTM3OutputFIFOPrimitive::setEndpoint(uint32_t value, tStatus2& status) {
  if (!failed(status)) _endpoint = value;
}

void tBraidQTM3OutputFIFOPrimitive::resetEndpoint(tStatus2& status) {
  if (!failed(status)) _endpoint = kNoEndpoint;
}

void tBraidQTM3OutputFIFOPrimitive::attachEventObserver(iOutputTimingEventSink* observer, tStatus2& status) {
  if (failed(status)) return;
  if (observer == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  _observer.store(observer);
}

// The subscriptions stay in place. Events that arrive afterwards are still answered with 1 but
// leave the flags as they were.
void tBraidQTM3OutputFIFOPrimitive::detachEventObserver(tStatus2& status) {
  if (!failed(status)) _observer.store(nullptr);
}

void tBraidQTM3OutputFIFOPrimitive::acknowledgeEvents(tStatus2& status) { refuse(kAcknowledgeEventsLine, status); }

void tBraidQTM3OutputFIFOPrimitive::enableEvents(tStatus2& status) { refuse(kEnableEventsLine, status); }

void tBraidQTM3OutputFIFOPrimitive::disableEvents(tStatus2& status) { refuse(kDisableEventsLine, status); }

void tBraidQTM3OutputFIFOPrimitive::program(tStatus2& status) {
  if (failed(status)) return;
  // Cleared ahead of the checks, so even a programming that is refused drops an underflow left
  // from an earlier run.
  _bit26.store(0);
  if (_settings == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  const tVector<uint32_t>& order = _settings->extraWords;
  if (order.failed()) {
    setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
    return;
  }
  // Each channel takes one byte of the block, so the limit of 65533 bytes is also the limit on
  // channels.
  if (order.size() > kLargestBlock) {
    setStatus(status, kErrBraidBufferOverflow, kSource, __LINE__);
    return;
  }
  tByteVector channels;
  if (!channels.reserve(order.size())) {
    setStatus(status, kErrOutOfMemory, kSource, kChannelOrderLine);
    return;
  }
  // A word of 0x0102 goes out as 0x02. The space was reserved above, so a failed allocation has
  // already been reported by this point.
  for (size_t i = 0; i < order.size(); ++i) channels.push_back(static_cast<uint8_t>(order[i] & 0xFF));
  // The id is taken before the mode is translated, so a missing id is reported ahead of a bad
  // mode. The holder gives the id back on the early return below.
  tAutoBTIDReserver holder(_reserver, status);
  if (!holder.held()) return;
  const uint32_t mode =
      translateOutputFIFOMode(static_cast<uint32_t>(_settings->fifoMode), tStatusRef::of(status));
  if (failed(status)) return;
  tBraidArguments<tByteBlockArgument, uint8_t, uint8_t> arguments(
      blockOf(channels), static_cast<uint8_t>(mode), static_cast<uint8_t>(_settings->fifoFlag & 0xFF));
  callRemote(tRemoteObjectProxy{holder.btid(), _objectId, _transport},
             arguments.request(nBraidClass::kOutputFIFO, kProgramMethod), tReplyReader{}, status);
}

void tBraidQTM3OutputFIFOPrimitive::subscribe(tStatus2& status) {
  // Having no observer, or being subscribed already, is not an error: the call does nothing, so
  // arm can make it on every run.
  if (failed(status) || _observer.load() == nullptr || _subscribed != 0) return;
  if (_events == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  _events->add(_underflowSubscription, status);
  if (failed(status)) return;
  _events->add(_blockErrorSubscription, status);
  if (failed(status)) {
    // The undo has a status of its own, so the caller sees the error of the failed registration.
    // The subscribed mark stays 0 and a later call tries both again.
    tStatus2 dropped;
    _events->remove(_underflowSubscription, dropped);
    return;
  }
  _subscribed = 1;
}

void tBraidQTM3OutputFIFOPrimitive::unsubscribe(tStatus2& status) {
  if (_subscribed == 0) return;
  if (_events != nullptr) {
    _events->remove(_blockErrorSubscription, status);
    _events->remove(_underflowSubscription, status);
  }
  // Dropped whatever the removals report, so neither a second call nor the destructor repeats
  // them.
  _subscribed = 0;
}

uint32_t tBraidQTM3OutputFIFOPrimitive::onDeviceEvent(uint16_t, uint16_t, uint16_t eventId, int32_t, const uint8_t*,
                                                      const uint8_t*, tStatus2& status) {
  if (failed(status)) return 0;
  iOutputTimingEventSink* observer = _observer.load();
  if (observer == nullptr) return 1;
  // All three flags are rewritten so that they describe the latest event alone: event 1 leaves bit
  // 25 set and the others 0, event 2 leaves state 1 and bit 26 set and bit 25 at 0.
  _state1.store(0);
  _bit26.store(0);
  _bit25.store(0);
  if (eventId == kBlockErrorEvent) {
    _bit25.store(1);
  } else if (eventId == kUnderflowEvent) {
    _state1.store(1);
    _bit26.store(1);
  }
  // The observer comes last because its handling may read the flags just written. A result of 2
  // from onInterrupt asks for onEvent, which runs at once on the same thread.
  if (observer->onInterrupt() == 2) observer->onEvent();
  return 1;
}

}  // namespace nVQTESSP100
