/*
 * Runs one output timing object on the device through its commit, arm, start, stop and disarm
 * cycle. Settings and routing parameters are stored first; commit packs them into one request and
 * then programs the FIFO. Arm tells the device which endpoint feeds it and registers for the
 * events this run needs, and disarm takes both back. Device events return through onDeviceEvent to
 * the segment observer, the sample count observer or the notifier. The requests share one reserver
 * that holds a single id at a time, so a method must give its id back before it calls another that
 * needs one.
 */
#include "braid/output/tBraidQTM3OutputTimingControllerPrimitive.h"

#include <new>

#include "braid/client/braidClasses.h"
#include "braid/client/braidReply.h"
#include "primitives/output/generatedSampleCount.h"
#include "primitives/output/outputEventParts.h"
#include "primitives/translators/outputEnumTranslators.h"
#include "support/status.h"

using namespace nVQBXL100;

namespace nVQTESSP100 {

namespace {

// The subscriptions of this controller name the flag 1 whatever the bus.
constexpr uint32_t kSubscriptionFlag = 1;

// Where each field of method 10 lies in the payload (offset in the request
// minus the 8-byte header).
constexpr size_t at(size_t requestOffset) { return requestOffset - kBraidRequestHeaderBytes; }

// Carries the payload through the request's untyped argument pointer. It borrows the array on
// commit's stack, so a request built over it must not be used after that block ends.
struct tCommitArguments {
  const uint8_t* bytes;
};

// The size is fixed and the cast is unchecked, so the request's arguments must point to a
// tCommitArguments over a full payload.
void writeCommitPayload(const void* arguments, tBraidDataWriter& writer, tStatus2& status) {
  const uint8_t* bytes = static_cast<const tCommitArguments*>(arguments)->bytes;
  writer.writeBytes(bytes, tBraidQTM3OutputTimingControllerPrimitive::kCommitPayloadBytes, status);
}

// Stores the highest byte first whatever the host's own byte order: 0x01020304 becomes 01 02 03
// 04.
void store32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Goes through unsigned so that a negative value has a defined result: -1 becomes 0xFF. Higher
// bits are dropped, so 0x0102 becomes 0x02.
uint8_t lowByte(int32_t v) { return static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFF); }
uint8_t lowByte(uint32_t v) { return static_cast<uint8_t>(v & 0xFF); }

// Receives the reply to the positions request, with members in the order they are read. A non-zero
// cycleEnded makes updateGeneratedSampleCount send a further request before it reads the cycle
// count.
struct tPositions {
  uint32_t update = 0;
  uint32_t segment = 0;
  uint8_t cycleEnded = 0;
};

}  // namespace

tBraidQTM3OutputTimingControllerPrimitive::tBraidQTM3OutputTimingControllerPrimitive(
    const tProductCapsRecord* caps, iMessageDispatcher* transport, iEventDispatcher* events, iBTIDPool* pool,
    tBraidQTM3OutputFIFOPrimitive* fifo, const tGUID* deviceGuid, uint16_t objectId, nVQQTM3R100::iPLLPrimitive* pll,
    tStatus2& status)
    : _fifo(fifo), _transport(transport), _deviceGuid(deviceGuid), _events(events), _objectId(objectId), _pll(pll) {
  if (failed(status)) return;
  makeOutputEventNotifier(this, caps, _notifier, status);
  // Stopping here leaves the reserver and the adapter null, which the destructor and
  // switchPLLTracking both check for.
  if (failed(status)) return;
  _reserver = makeAttachedReserver(pool, kSource, status);
  // The adapter is given the notifier's address, so the notifier has to exist first and has to
  // outlive the adapter; the destructor resets them in the opposite order.
  addPLLAdapter(pll, _notifier.get(), _adapter, status);
  // The three records are filled once and reused for every run; arm and disarm only add them to
  // the dispatcher or remove them.
  for (const uint16_t eventId : {kSegmentEvent, kSampleCountEvent, kSampleCountErrorEvent}) {
    tEventSubscription& subscription = *subscriptionFor(eventId);
    subscription.setObserver(this, status);
    subscription.setKind(kEventSubscriptionKind, status);
    subscription.setClassID(nBraidClass::kOutputTiming, status);
    subscription.setEventID(eventId, status);
    subscription.setObjectID(_objectId, status);
    subscription.setFlag(kSubscriptionFlag, status);
  }
}

// An id other than the first two yields the error subscription, so callers must pass one of the
// three event ids the constructor fills.
tEventSubscription* tBraidQTM3OutputTimingControllerPrimitive::subscriptionFor(uint16_t eventId) {
  if (eventId == kSegmentEvent) return &_segmentSubscription;
  return eventId == kSampleCountEvent ? &_sampleCountSubscription : &_sampleCountErrorSubscription;
}

tBraidQTM3OutputTimingControllerPrimitive::~tBraidQTM3OutputTimingControllerPrimitive() {
  if (_reserver != nullptr) tBTIDReserverFactory::destroy(_reserver);
  _reserver = nullptr;
  // The adapter is withdrawn from the PLL while it still exists, so the PLL is not left with a
  // pointer to a destroyed observer.
  removePLLAdapter(_pll, _adapter);
  if (_notifier && _notifier->isAttached()) {
    tStatus2 dropped;
    _notifier->detachObserver(dropped);
  }
  _adapter.reset();
  _notifier.reset();
  // Still set when a run was not disarmed or when disarm could not remove the subscription. There
  // is no caller left to report to, so the errors of these removals are dropped.
  if (_segmentSubscribed != 0) {
    tStatus2 dropped;
    subscribeTo(kSegmentEvent, false, dropped);
    _segmentSubscribed = 0;
  }
  tStatus2 dropped;
  unsubscribeSampleCount(dropped);
}

// Sends one request under an id taken for it and reads no reply data. It must not be used while a
// tAutoBTIDReserver is alive in the caller, because the reserver's single id is then taken.
void tBraidQTM3OutputTimingControllerPrimitive::call(const tRequestShape& request, tStatus2& status) {
  reservedCall(_reserver, _objectId, _transport, request, tReplyReader{}, status);
}

void tBraidQTM3OutputTimingControllerPrimitive::setSettings(const tOutputTimingSettingsData& settings,
                                                            tStatus2& status) {
  if (!replaceOutputTimingSettings(_settings, settings, status)) return;
  // The FIFO gets the address of this object's own copy, not of the caller's, so it sees later
  // changes to the copy and must not use the pointer once this controller is gone.
  if (_fifo != nullptr) _fifo->setSettings(&_settings);
}

void tBraidQTM3OutputTimingControllerPrimitive::setProgrammingParams(const tOutputProgrammingParams& params,
                                                                     tStatus2& status) {
  if (failed(status)) return;
  // The entries go in pairs of selection and polarity: 0 and 1 for trigger 1, 2 and 3 for the
  // start trigger, 4 and 5 for the update clock, 6 and 7 for trigger 2. They reach the device at
  // the next commit.
  for (uint32_t i = 0; i < kOutputProgrammingParamCount; ++i) _params[i] = params[i];
}

// Fills the payload from the stored settings and parameters and sends nothing. A refused
// translation shows only in the status, and the bytes are still written, so the caller has to
// check the status before it sends them.
void tBraidQTM3OutputTimingControllerPrimitive::encodeCommit(uint8_t (&payload)[kCommitPayloadBytes],
                                                             tStatus2& status) const {
  const tStatusRef ref = tStatusRef::of(status);
  // Object id 0 selects the AO translators and other ids the CDO ones. The clock and mode
  // translators are the same for both.
  const bool ao = _objectId == 0;
  const tOutputTimingSettingsData& s = _settings;
  // The translations in the device's order, which decides whose refusal is
  // the first; the bytes are placed afterwards.
  const uint32_t startTriggerMode = translateStartTriggerMode(static_cast<uint32_t>(s.startTriggerMode), ref);
  const uint32_t trigger2Polarity =
      ao ? translateAOTriggerPolarity(_params[7], ref) : translateCDOTriggerPolarity(_params[7], ref);
  const uint32_t trigger2Select =
      ao ? translateAOTrigger2Select(_params[6], ref) : translateCDOTrigger2Select(_params[6], ref);
  const uint32_t flag13 = translateOutputModeFlag(static_cast<uint32_t>(s.flag13), ref);
  const uint32_t flag12 = translateOutputModeFlag(static_cast<uint32_t>(s.flag12), ref);
  const uint32_t flag11 = translateOutputModeFlag(static_cast<uint32_t>(s.flag11), ref);
  const uint32_t clockMode = translateUpdateClockMode(static_cast<uint32_t>(s.updateClockMode), ref);
  const uint32_t clockPolarity = translateUpdateClockPolarity(_params[5], ref);
  const uint32_t clockSelect = translateUpdateClockSelect(_params[4], ref);
  const uint32_t startPolarity =
      ao ? translateAOTriggerPolarity(_params[3], ref) : translateCDOTriggerPolarity(_params[3], ref);
  const uint32_t startSelect =
      ao ? translateAOStartTriggerSelect(_params[2], ref) : translateCDOStartTriggerSelect(_params[2], ref);
  const uint32_t trigger1Polarity =
      ao ? translateAOTrigger1Polarity(_params[1], ref) : translateCDOTrigger1Polarity(_params[1], ref);
  const uint32_t trigger1Select =
      ao ? translateAOTrigger1Select(_params[0], ref) : translateCDOTrigger1Select(_params[0], ref);

  // Offsets count from the start of the request, so offset 8 is payload byte 0. The five 32-bit
  // values fill bytes 0 to 19 and the single bytes begin at 20, which is offset 28.
  store32(payload + at(8), s.segmentCount);
  store32(payload + at(12), s.firstSegmentLength);
  store32(payload + at(16), s.initialDelay);
  store32(payload + at(20), s.updateInterval);
  store32(payload + at(24), s.segmentLength);
  payload[at(28)] = lowByte(trigger1Select);
  payload[at(29)] = lowByte(trigger1Polarity);
  // Derived from the untranslated selection: 0 means no trigger 1 and gives 0, any other value
  // gives 1. The byte at offset 44 does the same for trigger 2 with parameter 6.
  payload[at(30)] = _params[0] != 0 ? 1 : 0;
  payload[at(31)] = lowByte(startSelect);
  payload[at(32)] = lowByte(startPolarity);
  payload[at(33)] = lowByte(s.startTriggerOption);
  payload[at(34)] = lowByte(s.field6);
  payload[at(35)] = lowByte(s.field7);
  payload[at(36)] = lowByte(clockSelect);
  payload[at(37)] = lowByte(clockPolarity);
  payload[at(38)] = lowByte(s.segmentEventMode);
  payload[at(39)] = lowByte(clockMode);
  payload[at(40)] = lowByte(flag11);
  payload[at(41)] = lowByte(flag12);
  payload[at(42)] = lowByte(flag13);
  payload[at(43)] = lowByte(s.fifoEnable);
  payload[at(44)] = _params[6] != 0 ? 1 : 0;
  payload[at(45)] = lowByte(trigger2Select);
  payload[at(46)] = lowByte(trigger2Polarity);
  payload[at(47)] = lowByte(s.field35);
  payload[at(48)] = lowByte(startTriggerMode);
  // The last byte, payload index 41, is a constant 0, so the array has to hold at least 42 bytes.
  payload[at(49)] = 0;
}

void tBraidQTM3OutputTimingControllerPrimitive::commit(tStatus2& status) {
  if (failed(status)) return;
  bool held = false;
  {
    tAutoBTIDReserver holder(_reserver, status);
    // Copied out of the block because the undo further down has to know whether an id was ever
    // had. Without one nothing was sent, and an uncommit would have nothing to take back.
    held = holder.held();
    if (held) {
      uint8_t payload[kCommitPayloadBytes] = {};
      encodeCommit(payload, status);
      // A refused translation skips the request, yet it still leads to the uncommit below, since
      // that looks only at the id and the status.
      if (!failed(status)) {
        tCommitArguments arguments{payload};
        tRequestShape request;
        request.classId = nBraidClass::kOutputTiming;
        request.methodId = kCommitMethod;
        request.payloadSize = kCommitPayloadBytes;
        request.writePayload = &writeCommitPayload;
        request.arguments = &arguments;
        callRemote(tRemoteObjectProxy{holder.btid(), _objectId, _transport}, request, tReplyReader{}, status);
      }
    }
  }
  // The commit's id is back before the undo, so that the undo can have one
  // (the reserver holds one at a time). What the undo meets is not
  // reported over the error that made it necessary.
  if (held && failed(status)) {
    // uncommit returns at once on a failed status, so it has to be given a fresh one to send
    // anything.
    tStatus2 undo;
    uncommit(undo);
  }
  if (_fifo == nullptr) {
    if (!failed(status)) setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // program returns at once on a failed status, so the FIFO is left alone after a commit that
  // failed.
  _fifo->program(status);
}

void tBraidQTM3OutputTimingControllerPrimitive::uncommit(tStatus2& status) {
  if (failed(status)) return;
  tBraidArguments<> none;
  call(none.request(nBraidClass::kOutputTiming, kUncommitMethod), status);
}

// The two directions treat an earlier error differently: an add is skipped, while a removal is
// still passed on so that cleanup can go ahead. The caller keeps the mark that says what is
// registered.
void tBraidQTM3OutputTimingControllerPrimitive::subscribeTo(uint16_t eventId, bool add, tStatus2& status) {
  if (add && failed(status)) return;
  if (_events == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  const tEventSubscription& subscription = *subscriptionFor(eventId);
  if (add) {
    _events->add(subscription, status);
  } else {
    _events->remove(subscription, status);
  }
}

void tBraidQTM3OutputTimingControllerPrimitive::unsubscribeSampleCount(tStatus2& status) {
  // One mark stands for both registrations. Each removal has a scratch status, so an error in the
  // first does not keep the second from being tried.
  if (_sampleCountSubscribed == 0) return;
  {
    tScratchStatus step(status);
    subscribeTo(kSampleCountEvent, false, step);
  }
  {
    tScratchStatus step(status);
    subscribeTo(kSampleCountErrorEvent, false, step);
  }
  // After a failure the mark stays, so the next disarm, or the destructor, tries both removals
  // again.
  if (!failed(status)) _sampleCountSubscribed = 0;
}

void tBraidQTM3OutputTimingControllerPrimitive::arm(tStatus2& status) {
  if (failed(status)) return;
  // Without a FIFO the byte is 0xFF, which is also the low byte of the FIFO's kNoEndpoint value,
  // so the device is told the same in both cases.
  const uint8_t endpoint = _fifo != nullptr ? lowByte(_fifo->endpoint()) : 0xFF;
  tBraidArguments<uint8_t, uint8_t> arguments(endpoint, lowByte(_sampleCountObserverSet));
  call(arguments.request(nBraidClass::kOutputTiming, kArmMethod), status);
  if (!failed(status)) {
    // The run's state is reset only once the device has accepted the arm. From here
    // getGeneratedSampleCount asks the device instead of returning the stored value.
    _generated = 0;
    _running = 1;
    _segmentEventSeen.store(0);
    if (_fifo != nullptr) _fifo->subscribe(status);
  }
  if (!failed(status) && usesSegmentEvents()) {
    if (_segmentObserver.load() == nullptr) {
      // The device is armed and the FIFO subscribed by now: the rollback
      // below takes both back.
      setStatus(status, kErrNotAllowed, kSource, kNoSegmentObserverLine);
    } else if (_segmentSubscribed == 0) {
      subscribeTo(kSegmentEvent, true, status);
      if (!failed(status)) _segmentSubscribed = 1;
    }
  }
  if (!failed(status)) {
    if (_sampleCountObserverSet != 0) {
      // Restarted for every run, so the first event after arm is reported as number 0.
      _sampleCountEvents.store(0);
      if (_sampleCountSubscribed == 0) {
        subscribeTo(kSampleCountEvent, true, status);
        if (!failed(status)) {
          subscribeTo(kSampleCountErrorEvent, true, status);
          if (failed(status)) {
            // The two events are registered together or not at all, since one mark covers both.
            // The removal has its own status so that the second add's error is the one that stays.
            tStatus2 dropped;
            subscribeTo(kSampleCountEvent, false, dropped);
          } else {
            _sampleCountSubscribed = 1;
          }
        }
      }
    } else {
      // With no observer this time, registrations left over from an earlier run are taken away.
      tScratchStatus step(status);
      unsubscribeSampleCount(step);
    }
  }
  if (failed(status)) {
    // disarm does nothing on a failed status, so the rollback gets a clean one, and the caller
    // keeps the error that caused it.
    tStatus2 rollback;
    disarm(rollback);
    return;
  }
  // Comes last, when no earlier step can fail and call for a rollback any more. A setting of 0
  // switches tracking off explicitly, which clears what an earlier run with other settings may
  // have left.
  switchPLLTracking(_settings.pllTracking != 0, status);
}

void tBraidQTM3OutputTimingControllerPrimitive::switchPLLTracking(bool on, tStatus2& status) {
  // A board without a PLL, or without an adapter, has nothing to switch, and that is not an error.
  if (failed(status) || _pll == nullptr || !_adapter) return;
  if (on) {
    _pll->activateObserver(_adapter.get(), status);
  } else {
    _pll->deactivateObserver(_adapter.get(), status);
  }
}

void tBraidQTM3OutputTimingControllerPrimitive::start(tStatus2& status) {
  if (failed(status)) return;
  // This setting travels with the start request and is not in the commit payload, so a changed
  // value takes effect without a new commit.
  tBraidArguments<uint8_t> arguments(lowByte(_settings.waitIdleAtStart));
  call(arguments.request(nBraidClass::kOutputTiming, kStartMethod), status);
}

void tBraidQTM3OutputTimingControllerPrimitive::stop(tStatus2& status) {
  if (failed(status)) return;
  // The local stop happens whatever the device said: a teardown goes on,
  // and the first error is the one reported.
  {
    tScratchStatus step(status);
    tBraidArguments<> none;
    call(none.request(nBraidClass::kOutputTiming, kStopMethod), step);
  }
  // A repeated stop still sends the request above but does not read the count again.
  if (_running == 0) return;
  _running = 0;
  tScratchStatus step(status);
  // Takes the final count while the device can still be asked. Later calls to
  // getGeneratedSampleCount return this stored value because the running mark is now 0.
  updateGeneratedSampleCount(step);
}

void tBraidQTM3OutputTimingControllerPrimitive::disarm(tStatus2& status) {
  if (failed(status)) return;
  if (_settings.pllTracking != 0) switchPLLTracking(false, status);
  // Declared outside the block because the holder still uses it when it is destroyed at the
  // block's end.
  tStatus2 release;
  {
    // The steps collect their errors separately, so a failure in one does not keep the later ones
    // from running. Nothing in this block may go through call, which would need the id the holder
    // has.
    tStatus2 scratch;
    if (_fifo != nullptr) _fifo->unsubscribe(scratch);
    // The id is kept until the subscriptions are gone; what its release
    // meets is not reported.
    tAutoBTIDReserver holder(_reserver, release);
    // Merged right after the reservation, so failing to get an id is reported although an error
    // from giving it back is not.
    mergeStatus(scratch, release);
    if (holder.held()) {
      tBraidArguments<> none;
      callRemote(tRemoteObjectProxy{holder.btid(), _objectId, _transport},
                 none.request(nBraidClass::kOutputTiming, kDisarmMethod), tReplyReader{}, scratch);
    }
    mergeStatus(status, scratch);
    if (_segmentSubscribed != 0) {
      tStatus2 step;
      subscribeTo(kSegmentEvent, false, step);
      // Cleared only when the removal worked, so that a later disarm or the destructor can try
      // again.
      if (!failed(step)) _segmentSubscribed = 0;
      mergeStatus(status, step);
    }
    tStatus2 step;
    unsubscribeSampleCount(step);
    mergeStatus(status, step);
  }
}

void tBraidQTM3OutputTimingControllerPrimitive::setTrigger1Enable(uint32_t value, tStatus2& status) {
  if (failed(status)) return;
  tBraidArguments<uint8_t> arguments(lowByte(value));
  call(arguments.request(nBraidClass::kOutputTiming, kTrigger1EnableMethod), status);
}

void tBraidQTM3OutputTimingControllerPrimitive::strobeCommandBit16WhenIdle(tStatus2& status) {
  if (failed(status)) return;
  tBraidArguments<> none;
  call(none.request(nBraidClass::kOutputTiming, kStrobeMethod), status);
}

void tBraidQTM3OutputTimingControllerPrimitive::setUpdateInterval(uint32_t interval, tStatus2& status) {
  if (failed(status)) return;
  tBraidArguments<uint32_t> arguments(interval);
  call(arguments.request(nBraidClass::kOutputTiming, kUpdateIntervalMethod), status);
  // Follows the device only on success, so the stored interval stays the one the device last
  // accepted and the next commit sends that same value.
  if (!failed(status)) _settings.updateInterval = interval;
}

void tBraidQTM3OutputTimingControllerPrimitive::updateGeneratedSampleCount(tStatus2& status) {
  if (failed(status)) return;
  tPositions positions;
  uint32_t cycles = 0;
  {
    // One id covers up to three requests in a row: the positions, the cycle-seen request and the
    // cycle count.
    tAutoBTIDReserver holder(_reserver, status);
    if (!holder.held()) return;
    const tRemoteObjectProxy proxy{holder.btid(), _objectId, _transport};
    tBraidArguments<> none;
    // The reader gets its target as an untyped pointer, so the cast has to match the address given
    // after it. The reads follow the layout of the reply: two 32-bit values, then one byte.
    tReplyReader readPositions{[](tRequestContext& context, void* places, tStatus2& s) {
                                 auto* p = static_cast<tPositions*>(places);
                                 readReply(context, s, [p](tBraidDataReader& reader, tStatus2& r) {
                                   p->update = reader.readU32(r);
                                   p->segment = reader.readU32(r);
                                   p->cycleEnded = reader.readU8(r);
                                 });
                               },
                               &positions};
    callRemote(proxy, none.request(nBraidClass::kOutputTiming, kPositionsMethod), readPositions, status);
    // Sent only when the reply showed an ended cycle, and before the count is read, so that the
    // count requested next is taken after it.
    if (!failed(status) && positions.cycleEnded != 0)
      callRemote(proxy, none.request(nBraidClass::kOutputTiming, kCycleSeenMethod), tReplyReader{}, status);
    tReplyReader readCycles{[](tRequestContext& context, void* place, tStatus2& s) {
                              readReplyU32(context, *static_cast<uint32_t*>(place), s);
                            },
                            &cycles};
    if (!failed(status))
      callRemote(proxy, none.request(nBraidClass::kOutputTiming, kCycleCountMethod), readCycles, status);
  }
  // A count from positions the device never gave would pass for a real one.
  if (failed(status)) return;
  // The same mark the segment event sets, so an ended cycle is recorded even in a run that has no
  // segment event registered.
  if (positions.cycleEnded != 0) _segmentEventSeen.store(1);
  const tGenerationShape shape{_settings.firstSegmentLength, _settings.segmentLength, _settings.segmentCount};
  const tGenerationProgress progress{cycles, positions.cycleEnded != 0, positions.update, positions.segment};
  // The device's positions are outside input: ones this shape cannot show
  // leave the last good count.
  if (!computeGeneratedSampleCount(shape, progress, _generated))
    setStatus(status, kErrValueTooLarge, kSource, __LINE__);
}

// Asks the device only during a run. After stop, or on a failed status, it returns the last stored
// count. The reference is to the member itself, so its value changes with the next update or arm;
// copy it to keep it.
const uint64_t& tBraidQTM3OutputTimingControllerPrimitive::getGeneratedSampleCount(tStatus2& status) {
  if (!failed(status) && _running != 0) updateGeneratedSampleCount(status);
  return _generated;
}

uint32_t tBraidQTM3OutputTimingControllerPrimitive::getStatusBit21(tStatus2& status) {
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, kGetStatusBit21Line);
  return 0;
}

// Reports 0 without touching the status, unlike bit 21, which refuses.
uint32_t tBraidQTM3OutputTimingControllerPrimitive::getStatusBit23(tStatus2&) { return 0; }

uint32_t tBraidQTM3OutputTimingControllerPrimitive::getStatusBit25(tStatus2&) {
  // No FIFO to ask counts as the block's error, as an unreadable bit does.
  return _fifo != nullptr ? _fifo->getStatusBit25Flag() : 1;
}

// Refused like the other trigger 2 and bus strobe operations here: an error already in the status
// stays, otherwise kErrUnsupported is set with a fixed line constant.
uint32_t tBraidQTM3OutputTimingControllerPrimitive::acknowledgeTrigger2Event(tStatus2& status) {
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, kAcknowledgeTrigger2EventLine);
  return 0;
}

void tBraidQTM3OutputTimingControllerPrimitive::enableTrigger2Events(tStatus2& status) {
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, kEnableTrigger2EventsLine);
}

void tBraidQTM3OutputTimingControllerPrimitive::disableTrigger2Events(tStatus2& status) {
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, kDisableTrigger2EventsLine);
}

// The strobe argument is not read, since the operation is refused whatever it holds.
void tBraidQTM3OutputTimingControllerPrimitive::armWithBusStrobe(uint16_t, tStatus2& status) {
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, kArmWithBusStrobeLine);
}

uint32_t tBraidQTM3OutputTimingControllerPrimitive::disarmWithBusStrobe(tStatus2& status) {
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, kDisarmWithBusStrobeLine);
  return 0;
}

// Tests the stored settings, not their translated values. When both conditions hold, arm insists
// on a segment observer and registers for the event.
bool tBraidQTM3OutputTimingControllerPrimitive::usesSegmentEvents() const {
  return _settings.updateClockMode == 0 && _settings.segmentEventMode == 1;
}

bool tBraidQTM3OutputTimingControllerPrimitive::usesFIFOEvents() const { return _settings.flag13 == 1; }

void tBraidQTM3OutputTimingControllerPrimitive::attachSegmentObserver(iOutputTimingEventSink* observer,
                                                                      tStatus2& status) {
  // A null observer is accepted here; it is arm that refuses to run without one when segment
  // events are used.
  if (!failed(status)) _segmentObserver.store(observer);
}

void tBraidQTM3OutputTimingControllerPrimitive::detachSegmentObserver(tStatus2& status) {
  if (!failed(status)) _segmentObserver.store(nullptr);
}

// The newest claim replaces the one before it without a check, unlike the second slot.
void tBraidQTM3OutputTimingControllerPrimitive::claimFirst(nVQQTM3R100::iPLLObserver* reporter, tStatus2& status) {
  if (!failed(status)) _firstClaimant.store(reporter);
}

void tBraidQTM3OutputTimingControllerPrimitive::releaseFirst(tStatus2& status) {
  if (!failed(status)) _firstClaimant.store(nullptr);
}

void tBraidQTM3OutputTimingControllerPrimitive::claimSecond(nVQQTM3R100::iPLLObserver* reporter, tStatus2& status) {
  if (failed(status)) return;
  // The second slot has to be released before it can be claimed again, even by the same reporter,
  // and a null claim is refused.
  if (reporter == nullptr || _secondClaimant != nullptr) {
    setStatus(status, kErrNotAllowed, kSource, kClaimSecondLine);
    return;
  }
  _secondClaimant = reporter;
}

void tBraidQTM3OutputTimingControllerPrimitive::releaseSecond(tStatus2& status) {
  // Empties the slot whoever holds it, so only the current holder should call this.
  if (!failed(status)) _secondClaimant = nullptr;
}

void tBraidQTM3OutputTimingControllerPrimitive::attachTrigger2Observer(iOutputTimingEventSink*, tStatus2& status) {
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, kAttachTrigger2ObserverLine);
}

void tBraidQTM3OutputTimingControllerPrimitive::detachTrigger2Observer(tStatus2& status) {
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, kDetachTrigger2ObserverLine);
}

// Has to be called before arm, which sends the mark to the device and decides from it whether to
// register for the count events. The pointer is atomic because onDeviceEvent reads it too; the
// mark is used by arm alone.
void tBraidQTM3OutputTimingControllerPrimitive::setSampleCountObserver(iSampleCountObserver* observer,
                                                                       tStatus2& status) {
  if (failed(status)) return;
  _sampleCountObserver.store(observer);
  _sampleCountObserverSet = observer != nullptr ? 1 : 0;
}

// Ids 0 and 1 have a block error of their own; any other id gets kErrNotAllowed.
int32_t tBraidQTM3OutputTimingControllerPrimitive::getBlockErrorCode() const {
  if (_objectId == 0) return kErrAOBlockUnderflow;
  if (_objectId == 1) return kErrCDOBlockError;
  return kErrNotAllowed;
}

void tBraidQTM3OutputTimingControllerPrimitive::sendMethod8(uint32_t, tStatus2& status) {
  if (failed(status)) return;
  // The parameter is not used: the request carries the bytes 1 and 0 whatever is passed.
  tBraidArguments<uint8_t, uint8_t> arguments(uint8_t{1}, uint8_t{0});
  call(arguments.request(nBraidClass::kOutputTiming, kMethod8), status);
}

void tBraidQTM3OutputTimingControllerPrimitive::sendMethod9(const tVector<uint32_t>& words, tStatus2& status) {
  if (failed(status)) return;
  // A list that failed to allocate earlier may lack entries, so it is reported instead of being
  // sent short.
  if (words.failed()) {
    setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
    return;
  }
  tBraidArguments<tU32ArrayArgument> arguments(arrayOf(words));
  call(arguments.request(nBraidClass::kOutputTiming, kMethod9), status);
}

uint32_t tBraidQTM3OutputTimingControllerPrimitive::onDeviceEvent(uint16_t, uint16_t, uint16_t eventId, int32_t,
                                                                  const uint8_t*, const uint8_t*, tStatus2& status) {
  if (failed(status)) return 0;
  switch (eventId) {
    case kSegmentEvent:
      // Recorded before the observer is called, and also when there is none.
      _segmentEventSeen.store(1);
      if (iOutputTimingEventSink* observer = _segmentObserver.load()) {
        // The same two-step protocol as in the FIFO: onEvent follows only when onInterrupt returns
        // 2.
        if (observer->onInterrupt() == 2) observer->onEvent();
      }
      break;
    case kSampleCountEvent:
      if (iSampleCountObserver* observer = _sampleCountObserver.load()) {
        // The count is read before it is raised, so three events after arm are reported as 0, 1
        // and 2. An event that finds no observer is counted as well.
        const uint64_t count = _sampleCountEvents.load();
        observer->onSampleCount(count, nullptr);
      }
      _sampleCountEvents.fetch_add(1);
      break;
    case kSampleCountErrorEvent:
      if (_notifier) {
        // The error is built in a status of its own and goes to the notifier as a PLL event would.
        // The caller's status stays untouched and the event is still answered with 1.
        tStatus2 error;
        setStatus(error, kErrRemoteSampleCountEvent, kSource, kSampleCountEventLine);
        _notifier->onPLLEvent(error);
      }
      break;
    default:
      break;
  }
  return 1;
}

}  // namespace nVQTESSP100
