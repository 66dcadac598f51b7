/*
 * Runs a device's input timing engine through remote calls and turns the device's events into
 * local flags and callbacks. bindDevice comes first, since it gives the FIFO its settings. commit
 * encodes settings and routes into one payload and programs the FIFO; arm registers the event
 * subscriptions before it tells the device to arm; start and stop then run the task. onDeviceEvent
 * raises error flags that checkStatus reads without a remote call. disarm and uncommit undo the
 * two set-up steps and also clean up when one of them fails halfway.
 */
#include "braid/input/tBraidQTM3InputTimingControllerPrimitive.h"

#include "braid/client/braidCall.h"
#include "braid/client/braidReply.h"
#include "primitives/input/tInputHardwareEventNotifier.h"
#include "primitives/translators/inputEnumTranslators.h"
#include "support/status.h"

using namespace nVQBXL100;

namespace nVQTESSP100 {

namespace {

// Marks the routes that have no entry, so that they differ from route 4, whose entry really is 0.
constexpr uint32_t kNoEntry = 0xFFFFFFFFu;
// Route id -> route-block entry (the routable's numbering; 13 and 14 have
// none).
constexpr uint32_t kEntryOfRoute[16] = {11, 12, 9, 10, 0, 1, 4, 5, 2, 3, 6, 7, 8, kNoEntry, kNoEntry, 13};

// Method 9's arguments, in the order they go.
struct tCommitPayload {
  // sendCommit fills these in the order clock B first and reload count, clock A first and reload
  // count, sample count, second count.
  uint32_t counts[6] = {};
  uint16_t divideCount = 0;
  uint8_t bytes[25] = {};
};
// 24 + 2 + 25 = 51 bytes. It is spelled out because sizeof would also count the padding that the
// u32 alignment adds at the end of the struct. It must agree with what writeCommitPayload writes.
constexpr size_t kCommitPayloadBytes = 6 * 4 + 2 + 25;

// The arguments pointer must point to a tCommitPayload, as the cast cannot check it. Writing field
// by field keeps the struct's padding out of the message.
void writeCommitPayload(const void* arguments, tBraidDataWriter& writer, tStatus2& status) {
  const auto& p = *static_cast<const tCommitPayload*>(arguments);
  for (uint32_t v : p.counts) writer.writeU32(v, status);
  writer.writeU16(p.divideCount, status);
  for (uint8_t v : p.bytes) writer.writeU8(v, status);
}

// The byte offsets of method 9's u8 fields, from the first of them (34).
enum : uint32_t {
  // Each enumerator is an index into tCommitPayload::bytes, and the bytes are written in index
  // order. Adding, removing or moving one therefore shifts the position of the fields behind it in
  // the message.
  kAuxiliaryEnable, kDivideEnable, kRoute15, kClock2Select, kClock2Polarity, kRoute12, kClock1Select,
  kClock1Polarity, kInTimerSelect, kRoute11, kStartOnArm, kTimerBit24, kTriggerASelect, kTriggerAPolarity,
  kStartSelect, kStartPolarity, kFinite, kTriggerBSelect, kTriggerBPolarity, kEndMode, kModeSelect2,
  kModeSelect1, kModeSelect0, kRepeat, kSecondClock
};
// Ties the enumerators to the 25 elements of the byte array: they run from 0 to 24, so a changed
// list stops the build instead of shifting the payload unnoticed.
static_assert(kSecondClock == 24);

using tTranslate = uint32_t (*)(uint32_t, const tStatusRef&);

// One set of translators per kind of engine. sendCommit picks a member and need not know which
// object it is encoding for.
struct tEncoders {
  tTranslate clockSelect;
  tTranslate triggerASelect;  // route 4, the select at bits 16..21
  tTranslate startSelect;     // route 8, bits 0..5
  tTranslate triggerBSelect;  // route 6, bits 8..13
  tTranslate polarity;
};

// Has the translators' signature so that it fits the table. 0 and 1 pass unchanged; a 2, for
// example, reports kErrNotAllowed and yields 0.
uint32_t checkGenericPolarity(uint32_t value, const tStatusRef& status) {
  if (value <= 1) return value;
  status.setCode(kErrNotAllowed, kModuleComponent, kInputEnumTranslatorsSource,
                 tBraidQTM3InputTimingControllerPrimitive::kGenericPolarityLine);
  return 0;
}

// The tables are static, so the returned pointer stays valid after the call. Object ids above 3
// have no table and get null, which sendCommit reports as kErrNotAllowed.
const tEncoders* encodersFor(uint16_t objectId) {
  static constexpr tEncoders kGeneric{&translateGenericClockSelect, &translateGenericTriggerASelect,
                                      &translateGenericStartSelect, &translateGenericTriggerBSelect,
                                      &checkGenericPolarity};
  static constexpr tEncoders kAI{&translateAIClockSelect, &translateAITriggerASelect, &translateAIStartSelect,
                                 &translateAITriggerBSelect, &translateAIPolarity};
  static constexpr tEncoders kDI{&translateDIClockSelect, &translateDITriggerASelect, &translateDIStartSelect,
                                 &translateDITriggerBSelect, &translateDIPolarity};
  switch (objectId) {
    case 0:
    case 1:
      return &kGeneric;
    case 2:
      return &kAI;
    case 3:
      return &kDI;
    default:
      return nullptr;
  }
}

// Both bytes start at 0, so a stop call that brings no reply does not look like a run that was
// stopped early.
struct tStopReply {
  uint8_t first = 0;
  uint8_t second = 0;
};

// The outputs pointer is the tStopReply that stop() put into its reply reader. The two bytes must
// be read in this order, as the reader moves on with each read.
void readStopReply(tRequestContext& context, void* outputs, tStatus2& status) {
  readReply(context, status, [&](tBraidDataReader& reader, tStatus2& s) {
    auto* r = static_cast<tStopReply*>(outputs);
    r->first = reader.readU8(s);
    r->second = reader.readU8(s);
  });
}

uint32_t be32(const uint8_t* p) {
  // Each byte is widened to unsigned before the shift, because a plain uint8_t becomes a signed
  // int and 0x80 << 24 would not fit it. The bytes 12 34 56 78 give 0x12345678.
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

}  // namespace

uint32_t tBraidQTM3InputTimingControllerPrimitive::entryOfRoute(uint32_t routeId) {
  // Route 2 gives entry 9 and route 12 entry 8. Routes 13 and 14 and ids from 16 up fall back to
  // 0, which is also route 4's entry, so callers should pass only ids that have an entry.
  return routeId < 16 && kEntryOfRoute[routeId] != kNoEntry ? kEntryOfRoute[routeId] : 0;
}

// --- Construction ---------------------------------------------------------------

tBraidQTM3InputTimingControllerPrimitive::tBraidQTM3InputTimingControllerPrimitive() = default;

tBraidQTM3InputTimingControllerPrimitive::tBraidQTM3InputTimingControllerPrimitive(
    iMessageDispatcher* messages, iEventDispatcher* events, iBTIDPool* pool, tBraidQTM3InputFIFOPrimitive* fifo,
    uint16_t objectId, nVQQTM3R100::iPLLPrimitive* pll, tStatus2& status)
    : _messages(messages), _events(events), _fifo(fifo), _objectId(objectId), _pll(pll) {
  if (failed(status)) return;
  iBTIDReserver* reserver = makeAttachedReserver(pool, kSource, status);
  if (reserver == nullptr) return;
  _reserver = reserver;
  // Only fills the records, stopping at the first failure; nothing is registered with the
  // dispatcher until arm.
  for (uint32_t i = 0; i < kSubscriptions && !failed(status); ++i) subscribe(i, status);
}

tBraidQTM3InputTimingControllerPrimitive::~tBraidQTM3InputTimingControllerPrimitive() {
  tStatus2 dropped;
  // A controller that goes while armed must not be called again.
  for (uint32_t i = 0; i < kSubscriptions; ++i) unregisterSubscription(i, dropped);
  if (_reserver != nullptr) tBTIDReserverFactory::destroy(_reserver);
  _reserver = nullptr;
  // The PLL was given the bare adapter pointer, so the adapter has to be taken off there before it
  // is deleted.
  if (_pll != nullptr && _adapter.get() != nullptr) _pll->removeObserver(_adapter.get(), dropped);
  _adapter.reset();
}

void tBraidQTM3InputTimingControllerPrimitive::subscribe(uint32_t which, tStatus2& status) {
  tEventSubscription& s = _subscriptions[which];
  s.setObserver(this, status);
  s.setKind(kEventSubscriptionKind, status);
  // The change detection errors come from a different class on the device; the other subscriptions
  // use the timing engine's own class.
  s.setClassID(which == kChangeDetectionErrors ? kChangeDetectionClassId : kClassId, status);
  s.setEventID(kEventOf[which], status);
  s.setObjectID(_objectId, status);
  // A starting value: registerSubscription puts the real flag in at arm, except for kEvent9Values,
  // which keeps 0.
  s.setFlag(0, status);
}

void tBraidQTM3InputTimingControllerPrimitive::registerSubscription(uint32_t which, uint32_t flag, tStatus2& status) {
  if (failed(status)) return;
  tEventSubscription& s = _subscriptions[which];
  if (which != kEvent9Values) s.setFlag(flag, status);
  if (failed(status)) return;
  if (_events == nullptr) return void(setStatus(status, kErrMissingObject, kSource, __LINE__));
  // One bit per subscription, for example 1 << 3 = 8 for index 3. A set bit means the dispatcher
  // already has it, so arming twice does not add it twice.
  if ((_registered & (1u << which)) != 0) return;
  _events->add(s, status);
  // The bit is set only after the add succeeded, so unregisterSubscription does not remove
  // something the dispatcher refused.
  if (!failed(status)) _registered |= 1u << which;
}

void tBraidQTM3InputTimingControllerPrimitive::unregisterSubscription(uint32_t which, tStatus2& status) {
  if ((_registered & (1u << which)) == 0) return;
  // The bit goes down before the removal, so a removal that fails is not tried again by a later
  // disarm or the destructor.
  _registered &= ~(1u << which);
  if (_events != nullptr) _events->remove(_subscriptions[which], status);
}

void tBraidQTM3InputTimingControllerPrimitive::bindDevice(const tProductCapsRecord* product, tStatus2& status) {
  if (failed(status)) return;
  _product = product;
  callNoArguments(kBindMethod, status);
  // The FIFO gets its settings only after the device accepted the bind. The pointer leads into
  // this object's _settings, so later changes reach the next commit without another bind, and the
  // controller must live as long as the FIFO may be programmed.
  if (!failed(status) && _fifo != nullptr) _fifo->setSettingsSource(&_settings.fifo);
}

void tBraidQTM3InputTimingControllerPrimitive::attachEventNotifier(tInputHardwareEventNotifier* notifier,
                                                                   tStatus2& status) {
  if (failed(status)) return;
  if (notifier == nullptr) return void(setStatus(status, kErrMissingObject, kSource, kMissingNotifierLine));
  // Stored before the adapter is registered, because device error events go to the notifier
  // directly and do not pass through the PLL.
  _notifier = notifier;
  // Kept only once the PLL took it.
  auto* adapter = new tPLLObserverAdapter(static_cast<nVQQTM3R100::iPLLObserver*>(notifier), status);
  if (adapter != nullptr && !failed(status) && _pll != nullptr) _pll->addObserver(adapter, status);
  holdNew(_adapter, adapter, status, kSource, __LINE__);
}

// --- Remote calls ----------------------------------------------------------------

void tBraidQTM3InputTimingControllerPrimitive::call(const tRequestShape& request, const tReplyReader& reply,
                                                    tStatus2& status) {
  if (failed(status)) return;
  // The id is held until the remote call returns. If there is none to be had, nothing is sent and
  // the reply's outputs keep their initial values.
  tAutoBTIDReserver holder(_reserver, status);
  if (!holder.held()) return;
  if (_messages == nullptr) return void(setStatus(status, kErrMissingObject, kSource, __LINE__));
  callRemote(tRemoteObjectProxy{holder.btid(), _objectId, _messages}, request, reply, status);
}

void tBraidQTM3InputTimingControllerPrimitive::callNoArguments(uint8_t methodId, tStatus2& status) {
  tBraidArguments<> none;
  call(none.request(kClassId, methodId), tReplyReader{}, status);
}

// --- Commit ----------------------------------------------------------------------

void tBraidQTM3InputTimingControllerPrimitive::commit(tStatus2& status) {
  if (failed(status)) return;
  const tInputTimingSettingsData& s = _settings;
  _modeSelect = 2;
  // With count mode 2, a second count of 100 selects 1 and a second count of 0 selects 0; other
  // count modes keep 2. The result is a member because arm reads it to decide on event 9, so
  // commit has to run before arm.
  if (s.countMode == 2) _modeSelect = s.secondCount != 0 ? 1 : 0;
  if (s.mirrorClockRoute != 0) {
    // Routes 2 and 3 take over the values of routes 0 and 1, and route 12 is cleared. This changes
    // _routes itself, so the values remain after the commit. As the two clocks are then equal,
    // sendCommit works out secondClock as 0.
    _routes[entryOfRoute(2)] = route(0);
    _routes[entryOfRoute(3)] = route(1);
    _routes[entryOfRoute(12)] = 0;
  }
  sendCommit(status);
  // program() returns at once on a failed status, so a timing commit that was refused does not
  // reach the FIFO.
  if (_fifo != nullptr)
    _fifo->program(status);
  else
    setStatus(status, kErrMissingObject, kSource, __LINE__);
  // A failure of either half takes the whole commit back. uncommit gets a fresh status, since it
  // would send nothing on the failed one, and the caller keeps the first error.
  if (failed(status)) {
    tStatus2 dropped;
    uncommit(dropped);
  }
}

void tBraidQTM3InputTimingControllerPrimitive::sendCommit(tStatus2& status) {
  const tInputTimingSettingsData& s = _settings;
  // The second clock counts only if it is asked for and differs from the first in source or
  // polarity. With equal sources and polarities 0 and 1 this is 1; with both pairs equal it is 0.
  uint32_t secondClock = s.separateClockB != 0 && !(route(0) == route(2) && route(1) == route(3)) ? 1 : 0;

  tAutoBTIDReserver holder(_reserver, status);
  if (!holder.held()) return;

  tCommitPayload p;
  uint8_t* b = p.bytes;
  // The translators report through this reference, so a refused value ends up in the caller's
  // status.
  const tStatusRef ref = tStatusRef::of(status);
  auto byte = [](uint32_t v) { return static_cast<uint8_t>(v); };
  const tEncoders* encoders = encodersFor(_objectId);
  // The member pointer names the translator, and the object's table supplies the function. Without
  // a table every call reports the unknown object and yields 0.
  auto encode = [&](tTranslate tEncoders::*which, uint32_t value) -> uint8_t {
    if (encoders == nullptr) {
      setStatus(status, kErrNotAllowed, kSource, kUnknownObjectLine);
      return 0;
    }
    return byte((encoders->*which)(value, ref));
  };
  // In this order, so that the first refusal is the one reported; encoding
  // goes on after it.
  b[kEndMode] = byte(translateInputEndMode(static_cast<uint32_t>(s.endMode), ref));
  b[kTriggerBPolarity] = encode(&tEncoders::polarity, route(7));
  b[kTriggerBSelect] = encode(&tEncoders::triggerBSelect, route(6));
  b[kStartPolarity] = encode(&tEncoders::polarity, route(9));
  b[kStartSelect] = encode(&tEncoders::startSelect, route(8));
  b[kTriggerAPolarity] = encode(&tEncoders::polarity, route(5));
  b[kTriggerASelect] = encode(&tEncoders::triggerASelect, route(4));
  b[kTimerBit24] = byte(checkTimerBit24Enable(static_cast<uint32_t>(s.timerBit24Enable), ref));
  b[kRoute11] = byte(checkInputRoute11(route(11), ref));
  b[kInTimerSelect] = byte(translateInTimerSelect(route(10), ref));
  b[kClock1Polarity] = encode(&tEncoders::polarity, route(1));
  b[kClock1Select] = encode(&tEncoders::clockSelect, route(0));
  b[kRoute12] = byte(checkInputRoute12(route(12), ref));
  b[kClock2Polarity] = encode(&tEncoders::polarity, route(3));
  b[kClock2Select] = encode(&tEncoders::clockSelect, route(2));
  b[kRoute15] = byte(checkInputRoute15(route(15), ref));
  b[kDivideEnable] = byte(checkDivideEnable(static_cast<uint32_t>(s.divideEnable), ref));
  b[kAuxiliaryEnable] = byte(checkAuxiliaryEnable(static_cast<uint32_t>(s.auxiliaryEnable), ref));
  // All the encoded fields are checked by now, so a single refused value keeps the whole request
  // from being sent.
  if (failed(status)) return;

  p.counts[0] = s.clockBFirstCount;
  p.counts[1] = s.clockBReloadCount;
  p.counts[2] = s.clockAFirstCount;
  p.counts[3] = s.clockAReloadCount;
  p.counts[4] = s.sampleCount;
  p.counts[5] = s.secondCount;
  // The field is 16 bits wide in the message, so only the low 16 bits of the setting travel.
  p.divideCount = static_cast<uint16_t>(s.divideCount);
  b[kStartOnArm] = byte(s.startOnArm);
  b[kFinite] = s.countMode == 2 ? 1 : 0;
  // Exactly one of these three bytes is 1, as _modeSelect is 0, 1 or 2. A finite task with a
  // second count sends kFinite = 1, kModeSelect1 = 1 and the other two as 0.
  b[kModeSelect2] = _modeSelect == 2 ? 1 : 0;
  b[kModeSelect1] = _modeSelect == 1 ? 1 : 0;
  b[kModeSelect0] = _modeSelect == 0 ? 1 : 0;
  b[kRepeat] = byte(s.repeatEnable);
  b[kSecondClock] = byte(secondClock);

  tRequestShape request;
  request.classId = kClassId;
  request.methodId = kCommitMethod;
  request.payloadSize = kCommitPayloadBytes;
  request.writePayload = &writeCommitPayload;
  // The request keeps only a pointer to the payload, so p has to stay in scope until callRemote
  // returns.
  request.arguments = &p;
  if (_messages == nullptr) return void(setStatus(status, kErrMissingObject, kSource, __LINE__));
  callRemote(tRemoteObjectProxy{holder.btid(), _objectId, _messages}, request, tReplyReader{}, status);
}

void tBraidQTM3InputTimingControllerPrimitive::uncommit(tStatus2& status) { callNoArguments(kUncommitMethod, status); }

// --- Arm and disarm ----------------------------------------------------------------

void tBraidQTM3InputTimingControllerPrimitive::arm(tStatus2& status) {
  if (failed(status)) return;
  const uint32_t flag = eventFlagForBusKind(_product != nullptr ? _product->busKind() : 0);
  // A source counts as used when it has an observer or a counter. The same two results choose the
  // subscriptions here and form the arguments of the second remote call below.
  const bool source12 = _s12.observerFlag != 0 || _s12.counterFlag != 0;
  const bool block13 = _b13.observerFlag != 0 || _b13.counterFlag != 0;
  if (source12) registerSubscription(kSource12Events, flag, status);
  if (block13) registerSubscription(kBlockSource13Events, flag, status);
  if (source12 || block13) registerSubscription(kDeviceErrors, flag, status);
  if (_s9ObserverFlag != 0) registerSubscription(kSource9Events, flag, status);
  // Event 9 is wanted only for a finite task with a second count (mode select 1), and only where
  // the bus kind yields a flag.
  if (flag != 0 && _modeSelect == 1) registerSubscription(kEvent9Values, flag, status);
  // These three error subscriptions do not depend on any observer, because checkStatus and the
  // notifier need them on every arm.
  registerSubscription(kSource14Errors, flag, status);
  registerSubscription(kBlockSource8Errors, flag, status);
  registerSubscription(kChangeDetectionErrors, flag, status);

  if (_fifo != nullptr) _fifo->enableInterrupt(status);
  if (!failed(status)) {
    // Errors left from the previous run are cleared after the subscriptions are in place but
    // before the device is armed, so what this run reports is not wiped out.
    _s14Error.store(0);
    _b8Error.store(0);
    _event9.store(0);
  }
  if (!failed(status)) {
    tAutoBTIDReserver holder(_reserver, status);
    if (holder.held()) {
      if (_messages == nullptr) {
        setStatus(status, kErrMissingObject, kSource, __LINE__);
      } else {
        // Both calls go out under the same transfer id. The second tells the device which sources
        // to report: (1, 0) when only source 12 has an observer or counter.
        tRemoteObjectProxy proxy{holder.btid(), _objectId, _messages};
        tBraidArguments<> none;
        callRemote(proxy, none.request(kClassId, kArmMethod), tReplyReader{}, status);
        tBraidArguments<uint8_t, uint8_t> sources(uint8_t{source12 ? uint8_t{1} : uint8_t{0}},
                                                  uint8_t{block13 ? uint8_t{1} : uint8_t{0}});
        callRemote(proxy, sources.request(kClassId, kArmSourcesMethod), tReplyReader{}, status);
      }
    }
  }
  if (!failed(status) && _pll != nullptr && _adapter.get() != nullptr) {
    // The else branch matters too: it switches off an adapter that an earlier arm with followPLL
    // set may have left active.
    if (_settings.followPLL != 0)
      _pll->activateObserver(_adapter.get(), status);
    else
      _pll->deactivateObserver(_adapter.get(), status);
  }
  if (failed(status)) {
    tStatus2 dropped;
    // disarm does nothing on a failed status, so it gets a fresh one. It then removes whatever
    // subscriptions were registered before the failure.
    disarm(dropped);
  }
}

void tBraidQTM3InputTimingControllerPrimitive::disarm(tStatus2& status) {
  if (failed(status)) return;
  if (_pll != nullptr && _adapter.get() != nullptr && _settings.followPLL != 0) {
    // Each step below works on a scratch status of its own, because the functions called return
    // early on a failed status and one failing step would otherwise stop the rest of the clean-up.
    tScratchStatus step(status);
    _pll->deactivateObserver(_adapter.get(), step);
  }
  {
    tScratchStatus step(status);
    callNoArguments(kDisarmMethod, step);
  }
  // The device is disarmed before the subscriptions go, so events it sends up to then still have a
  // receiver. The list covers each subscription arm can register, and those that were not
  // registered are skipped.
  static constexpr uint32_t kOrder[] = {kEvent9Values,  kSource9Events,         kDeviceErrors,   kSource12Events,
                                        kBlockSource13Events, kChangeDetectionErrors, kSource14Errors,
                                        kBlockSource8Errors};
  for (uint32_t which : kOrder) {
    tScratchStatus step(status);
    unregisterSubscription(which, step);
  }
  if (_fifo != nullptr) {
    tScratchStatus step(status);
    _fifo->disableInterrupt(step);
  }
}

// --- Run -------------------------------------------------------------------------------

void tBraidQTM3InputTimingControllerPrimitive::start(tStatus2& status) {
  if (failed(status)) return;
  // Both counters restart before the device does; resetting them afterwards could lose the first
  // events.
  _s12.events.store(0);
  _b13.events.store(0);
  callNoArguments(kStartMethod, status);
}

uint32_t tBraidQTM3InputTimingControllerPrimitive::stop(tStatus2& status) {
  if (failed(status)) return 0;
  tStopReply reply;
  tBraidArguments<> none;
  call(none.request(kClassId, kStopMethod), tReplyReader{&readStopReply, &reply}, status);
  // The warning needs a finite task, a non-zero first byte in the reply and a status code of
  // exactly 0, so it replaces neither an error nor an earlier warning.
  if (_settings.countMode == 2 && reply.first != 0 && status.getCode() == 0)
    setStatus(status, kWarnStoppedBeforeFinished, kSource, kStoppedEarlyLine);
  return 0;
}

uint32_t tBraidQTM3InputTimingControllerPrimitive::setClockAReloadCount(uint32_t count, tStatus2& status) {
  if (failed(status)) return 0;
  // The new count goes to the device only. _settings keeps its own value, and the next commit
  // sends that one again.
  tBraidArguments<uint32_t> arguments(count);
  call(arguments.request(kClassId, kClockAReloadMethod), tReplyReader{}, status);
  return 0;
}

void tBraidQTM3InputTimingControllerPrimitive::checkStatus(tStatus2& status) {
  if (failed(status)) return;
  // Only local flags are read here, so an error shows up once its event has arrived. An overflow
  // is reported first and hides the two timer errors.
  if (_fifo != nullptr && _fifo->overflowed() != 0)
    return void(setStatus(status, kErrInputFIFOOverflow, kSource, kOverflowLine));
  if (_s14Error.load() != 0) {
    setStatus(status, errorForStatusBit11(), kSource, kStatusBit11Line);
  } else if (_b8Error.load() != 0) {
    setStatus(status, errorForStatusBit15(), kSource, kStatusBit15Line);
  }
}

// Only objects 2 and 3 have a code of their own for this error; the generic objects 0 and 1 get
// kErrNotAllowed.
int32_t tBraidQTM3InputTimingControllerPrimitive::errorForStatusBit11() {
  switch (_objectId) {
    case 2:
      return kErrInputTimerStatusBit11;
    case 3:
      return kErrDIInputTimerStatusBit11;
    default:
      return kErrNotAllowed;
  }
}

int32_t tBraidQTM3InputTimingControllerPrimitive::errorForStatusBit15() {
  return _objectId == 2 ? kErrInputTimerStatusBit15 : kErrNotAllowed;
}

// --- What has no remote counterpart ------------------------------------------------

bool tBraidQTM3InputTimingControllerPrimitive::waitForTrigger(uint32_t, uint64_t&, tStatus2& status) {
  // This refusal and those that follow keep an earlier failure, ignore their arguments and send
  // nothing. The returned false or 0 carries no information.
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, kWaitForTriggerLine);
  return false;
}

uint64_t tBraidQTM3InputTimingControllerPrimitive::getPosition(tStatus2& status) {
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, kPositionLine);
  return 0;
}

void tBraidQTM3InputTimingControllerPrimitive::startTimeout(uint64_t, int32_t, tStatus2& status) {
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, kStartTimeoutLine);
}

bool tBraidQTM3InputTimingControllerPrimitive::isTimeoutRunning(tStatus2& status) {
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, kTimeoutRunningLine);
  return false;
}

void tBraidQTM3InputTimingControllerPrimitive::setRegister04Bit10(uint32_t, tStatus2& status) {
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, kRegister04Bit10Line);
}

uint32_t tBraidQTM3InputTimingControllerPrimitive::setRegister34Fields(uint32_t, uint32_t, uint32_t, uint32_t,
                                                                       tStatus2& status) {
  if (!failed(status)) setStatus(status, kErrUnsupported, kSource, kRegister34Line);
  return 0;
}

// --- Device events -------------------------------------------------------------------

void tBraidQTM3InputTimingControllerPrimitive::countEvent(tCountingSlot& slot, uint32_t argument) {
  if (iInputTimingEventSink* observer = slot.observer.load()) {
    (void)observer->onInterrupt();
    // onEvent follows whatever onInterrupt answers, unlike event 5, where only the answer 2 leads
    // on to it.
    observer->onEvent();
  }
  // As the local controller counts: the counter sees the count before this
  // event and may change it.
  uint64_t count = slot.events.load();
  // The counter works on a local copy, and what it leaves there is used. At a count of 4 it sees 4
  // and 5 is stored; if it sets the copy to 0, 1 is stored.
  if (iInputTimingEventCounter* counter = slot.counter.load()) counter->onCount(&count, argument);
  slot.events.store(count + 1);
}

uint32_t tBraidQTM3InputTimingControllerPrimitive::onDeviceEvent(uint16_t, uint16_t, uint16_t eventId, int32_t,
                                                                 const uint8_t* payload, const uint8_t* payloadEnd,
                                                                 tStatus2& status) {
  // The event is ignored on a failed status but answered with 1 like any other.
  if (failed(status)) return 1;
  switch (eventId) {
    case 1:
      countEvent(_s12, _s12.argument.load());
      break;
    case 2:
      countEvent(_b13, 0);
      break;
    case 5: {
      // Recorded whether or not there is an observer.
      _s9Fired.store(1);
      iInputTimingEventSink* observer = _s9Observer.load();
      // A missing observer counts as the answer 1, so only a real observer that answers 2 gets
      // onEvent.
      uint32_t r = observer != nullptr ? observer->onInterrupt() : 1;
      if (r == 2 && observer != nullptr) observer->onEvent();
      break;
    }
    case 6:
      // The flag is raised before the observer is told, so a checkStatus made from the observer
      // already finds it. It stays up until the next arm.
      _s14Error.store(1);
      if (iInputTimingEventSink* observer = _s14Observer.load()) observer->onEvent();
      break;
    case 7:
      _b8Error.store(1);
      if (iInputTimingEventSink* observer = _b8Observer.load()) observer->onEvent();
      break;
    case 3:
    case 8:
      if (_notifier != nullptr) {
        // Both event ids get the same report, in a status of its own so that the dispatcher's
        // status is not changed.
        tStatus2 report;
        setStatus(report, kErrRemoteTimingDeviceError, kSource, kDeviceErrorLine);
        static_cast<nVQQTM3R100::iPLLObserver*>(_notifier)->onPLLEvent(report);
      }
      break;
    // The bytes 00 00 00 05 00 00 00 01 are low word 5 and high word 1, stored as 0x100000005.
    // Storing both words at once keeps a reader from seeing halves of two values.
    case 9:
      // Two u32, low word first; a payload too short for them is not the
      // device's value and is dropped.
      if (payload != nullptr && payloadEnd != nullptr && payloadEnd - payload >= 8)
        _event9.store(static_cast<uint64_t>(be32(payload + 4)) << 32 | be32(payload));
      break;
    // Unknown event ids are ignored, yet they too are answered with 1.
    default:
      break;
  }
  return 1;
}

}  // namespace nVQTESSP100
