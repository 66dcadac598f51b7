/*
 * Runs a change-detection task on the device and turns the line states it recorded into samples.
 * commit fixes the sample size, start subscribes to the change event and arms the device, read
 * pulls pairs in batches through fetch, and stop undoes start. Device events only count changes
 * and wake the scheduler action; the data itself travels solely through read. _delivered and _done
 * carry a finite task's progress from one read to the next, while _abort links abort, read and the
 * next start.
 */
#include "braid/digital/tBraidQTM3ChangeDetectionPrimitive.h"

#include "braid/client/braidClasses.h"
#include "hob/time.h"
#include "support/status.h"
#include "support/tEfficientTimer.h"

using namespace nVQBXL100;

namespace nVQTESSP100 {

namespace {

constexpr uint32_t kNoTimeout = 0xFFFFFFFFu;

// The cast loses nothing as long as one argument fits in 32 bits, which holds for both calls in
// read: the smaller value then fits too.
uint32_t smaller(uint64_t a, uint64_t b) { return static_cast<uint32_t>(a < b ? a : b); }

}  // namespace

tBraidQTM3ChangeDetectionPrimitive::tBraidQTM3ChangeDetectionPrimitive() = default;

tBraidQTM3ChangeDetectionPrimitive::tBraidQTM3ChangeDetectionPrimitive(
    iMessageDispatcher* transport, iEventDispatcher* events, iBTIDPool* pool, uint32_t maxReplyPayload,
    tBraidSoftwareCachedImmedDigPrimitive* port0Line, tBraidSoftwareCachedImmedDigPrimitive* pfiLine,
    tStatus2& status)
    : _transport(transport),
      _events(events),
      _port0Line(port0Line),
      _pfiLine(pfiLine),
      _maxReplyPayload(maxReplyPayload) {
  // On a failed entry status the pointers above are stored, but there is no reserver and the
  // subscription stays unfilled.
  if (failed(status)) return;
  if (pool != nullptr) _reserver = makeAttachedReserver(pool, kSource, status);
  _subscription.setObserver(this, status);
  _subscription.setKind(kEventSubscriptionKind, status);
  _subscription.setClassID(nBraidClass::kChangeDetection, status);
  _subscription.setEventID(kChangeEvent, status);
  _subscription.setObjectID(kObjectId, status);
  _subscription.setFlag(0, status);
}

tBraidQTM3ChangeDetectionPrimitive::~tBraidQTM3ChangeDetectionPrimitive() {
  // The subscription names this object as observer, so it has to be withdrawn before the object
  // goes away.
  if (_subscribed != 0 && _events != nullptr) {
    tStatus2 dropped;  // teardown: nobody is left to hear of it
    _events->remove(_subscription, dropped);
  }
  _subscribed = 0;
  if (_reserver != nullptr) tBTIDReserverFactory::destroy(_reserver);
  _reserver = nullptr;
}

void tBraidQTM3ChangeDetectionPrimitive::call(const tRequestShape& request, tStatus2& status) {
  reservedCall(_reserver, kObjectId, _transport, request, tReplyReader{}, status);
}

void tBraidQTM3ChangeDetectionPrimitive::commit(tStatus2& status) {
  if (failed(status)) return;
  // read advances through the caller's buffer by this copy, so a sample size changed in the
  // settings takes effect only at the next commit. The masks and the sample limit are read from
  // the settings directly.
  _sampleSize = _settings.sampleSize;
  if (_reserver != nullptr) _reserver->reset(status);
  tBraidArguments<> none;
  call(none.request(nBraidClass::kChangeDetection, kCommitMethod), status);
}

void tBraidQTM3ChangeDetectionPrimitive::start(tStatus2& status) {
  if (failed(status)) return;
  // An aborted read left the reserver refusing ids; this task needs them.
  if (_abort.exchange(0) != 0 && _reserver != nullptr) _reserver->reset(status);
  _delivered = 0;
  _done = 0;
  _eventCount.store(0);
  // Action and subscription come before the start request, so that a change reported right after
  // the device starts already finds its observer. If the action fails to start, the event is not
  // subscribed.
  if (schedulerAction != nullptr) {
    schedulerAction->start(status);
    if (_events == nullptr) {
      setStatus(status, kErrMissingObject, kSource, __LINE__);
    } else if (!failed(status) && _subscribed == 0) {
      _events->add(_subscription, status);
      if (!failed(status)) _subscribed = 1;
    }
  }
  // One reserved id serves both requests below.
  tAutoBTIDReserver holder(_reserver, status);
  if (!holder.held()) return;
  const tRemoteObjectProxy proxy{holder.btid(), kObjectId, _transport};
  tBraidArguments<uint8_t, uint8_t> notify(uint8_t{schedulerAction != nullptr ? uint8_t{1} : uint8_t{0}}, uint8_t{0});
  callRemote(proxy, notify.request(nBraidClass::kChangeDetection, kStartMethod), tReplyReader{}, status);
  tBraidArguments<uint32_t, uint32_t, uint16_t, uint16_t> masks(_settings.port0Rising, _settings.port0Falling,
                                                                 _settings.pfiRising, _settings.pfiFalling);
  callRemote(proxy, masks.request(nBraidClass::kChangeDetection, kMasksMethod), tReplyReader{}, status);
}

void tBraidQTM3ChangeDetectionPrimitive::stop(tStatus2& status) {
  if (failed(status)) return;
  {
    // The requests get a status of their own, so a device that refuses them does not keep the code
    // below from unsubscribing and releasing the action.
    tScratchStatus requests(status);
    // An aborted read left the reserver refusing ids; the stop needs one.
    if (_abort.load() != 0 && _reserver != nullptr) _reserver->reset(requests);
    tAutoBTIDReserver holder(_reserver, requests);
    if (holder.held()) {
      const tRemoteObjectProxy proxy{holder.btid(), kObjectId, _transport};
      tBraidArguments<uint32_t, uint32_t, uint16_t, uint16_t> zero(uint32_t{0}, uint32_t{0}, uint16_t{0},
                                                                    uint16_t{0});
      callRemote(proxy, zero.request(nBraidClass::kChangeDetection, kMasksMethod), tReplyReader{}, requests);
      tBraidArguments<> none;
      callRemote(proxy, none.request(nBraidClass::kChangeDetection, kStopMethod), tReplyReader{}, requests);
    }
  }
  if (schedulerAction == nullptr) return;
  if (_subscribed != 0) {
    tScratchStatus unsubscribe(status);
    _events->remove(_subscription, unsubscribe);
    // Cleared even when the removal failed, so the destructor does not try again.
    _subscribed = 0;
  }
  iSchedulerAction* action = schedulerAction;
  // The member is emptied before the action is stopped, so an event arriving from here on finds no
  // action to notify. A later start without a new action sends notify 0 and does not subscribe.
  schedulerAction = nullptr;
  tScratchStatus released(status);
  action->stop(released);
}

void tBraidQTM3ChangeDetectionPrimitive::uncommit(tStatus2& status) {
  if (failed(status)) return;
  tBraidArguments<> none;
  call(none.request(nBraidClass::kChangeDetection, kUncommitMethod), status);
}

uint32_t tBraidQTM3ChangeDetectionPrimitive::checkAndClearLoss() {
  tStatus2 asked;  // the stream's loss check reports into nothing
  uint8_t lost = 0;
  tBraidArguments<> none;
  reservedCall(_reserver, kObjectId, _transport, none.request(nBraidClass::kChangeDetection, kLossMethod),
               tReplyReader{[](tRequestContext& context, void* place, tStatus2& s) {
                              readReplyU8(context, *static_cast<uint8_t*>(place), s);
                            },
                            &lost},
               asked);
  return !failed(asked) && lost != 0 ? 1 : 0;
}

void tBraidQTM3ChangeDetectionPrimitive::abort(tStatus2& status) {
  if (failed(status)) return;
  // The flag first: a read woken by the abort finds it set.
  _abort.store(1);
  tAutoBTIDAborter end(_transport, _reserver, status);
}

void tBraidQTM3ChangeDetectionPrimitive::setSampleReader(iChangeSampleReader* reader, tStatus2& status) {
  if (failed(status)) return;
  _reader = reader;
}

uint32_t tBraidQTM3ChangeDetectionPrimitive::onDeviceEvent(uint16_t, uint16_t, uint16_t eventId, int32_t,
                                                           const uint8_t*, const uint8_t*, tStatus2& status) {
  if (failed(status)) return 0;
  if (eventId != kChangeEvent) return 1;
  // fetch_add gives the value before the addition, so the first change yields 1. The counter has
  // 64 bits, but the action receives only the low 32.
  const uint64_t count = _eventCount.fetch_add(1) + 1;
  // Read once, so that the test and the call use the same pointer even if stop empties the member
  // in between.
  iSchedulerAction* action = schedulerAction;
  if (action != nullptr) action->notify(static_cast<uint32_t>(count));
  return 1;
}

bool tBraidQTM3ChangeDetectionPrimitive::fetch(const tRemoteObjectProxy& proxy, uint32_t n, uint32_t timeLeft,
                                               tU32Vector& pairs, tStatus2& status) {
  tBraidArguments<uint32_t, uint32_t> arguments(n, timeLeft);
  callRemote(proxy, arguments.request(nBraidClass::kChangeDetection, kReadMethod),
             tReplyReader{[](tRequestContext& context, void* place, tStatus2& s) {
                            readReply(context, s, [&](tBraidDataReader& reader, tStatus2& r) {
                              reader.readU32Array(*static_cast<tU32Vector*>(place), r);
                            });
                          },
                          &pairs},
             status);
  if (failed(status)) return false;
  // A request for 3 pairs must bring exactly 6 values. read indexes up to 2 * n - 1 without
  // further checks and relies on this.
  if (pairs.size() != size_t{2} * n) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return false;
  }
  return true;
}

uint32_t tBraidQTM3ChangeDetectionPrimitive::read(uint32_t count, uint32_t timeoutMilliseconds, void* buffer,
                                                  const uint8_t* mask, nVQTEBQ100::iStreamTimeObserver* observer,
                                                  tStatus2& status) {
  if (failed(status)) return 0;
  if (buffer == nullptr) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return 0;
  }
  // Tested before the zero count, so even a read of nothing fails once a finite task has finished.
  if (_done != 0) {
    setStatus(status, kErrChangeDetectionFinished, kSource, __LINE__);
    return 0;
  }
  // Whole pairs only: a payload of 60 bytes gives 60 / 8 = 7 pairs, and the other 4 bytes stay
  // unused.
  const uint32_t perRequest = _maxReplyPayload / kPairBytes;
  // No reply could carry a pair: every request would ask for none.
  if (perRequest == 0) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return 0;
  }
  if (count == 0) return 0;
  const tAbsTime128 startTime = observer != nullptr ? tHOBSysInfo::getTime() : tAbsTime128{};
  const bool timed = timeoutMilliseconds != kNoTimeout;
  tEfficientTimer timer;
  // One timer spans the whole read, so each batch is given only the time that earlier batches left
  // over.
  if (timed) timer.initializeAndStart(timeoutMilliseconds);
  uint32_t taken = 0;
  {
    tAutoAbortableBTIDReserver holder(_reserver, status);
    tU32Vector pairs;
    if (holder.held() && !pairs.reserve(size_t{2} * perRequest)) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    const tRemoteObjectProxy proxy{holder.btid(), kObjectId, _transport};
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (holder.held() && taken < count && !failed(status) && _abort.load() == 0) {
      // Example: 10 samples wanted, 7 pairs per request, a finite limit of 9 and none delivered
      // yet. The first batch is 7; the second wants 3 but only 2 remain, so n is 2. _delivered
      // reaches 9, _done is set and the read returns 9.
      uint32_t n = smaller(count - taken, perRequest);
      if (_settings.finite != 0) {
        // The comparison keeps the unsigned subtraction from wrapping when the limit is already
        // reached.
        const uint64_t remaining = _settings.sampleLimit > _delivered ? _settings.sampleLimit - _delivered : 0;
        if (remaining > 0xFFFFFFFFu) {
          setStatus(status, kErrCountTooLarge, kSource, __LINE__);
          break;
        }
        n = smaller(n, remaining);
        // Reached without a request when the limit is 0, for instance: this read returns what it
        // has, and the next one fails as finished.
        if (n == 0) {
          _done = 1;
          break;
        }
      }
      const uint32_t timeLeft = timed ? timer.getRemaining() : kNoTimeout;
      if (!fetch(proxy, n, timeLeft, pairs, status)) break;
      uint32_t produced = 0;
      for (; produced < n; ++produced) {
        // Both lines must hold this pair before the reader runs, because the sample is built from
        // their cached values.
        if (_port0Line != nullptr) _port0Line->setCachedValue(pairs[2 * produced]);
        if (_pfiLine != nullptr) _pfiLine->setCachedValue(pairs[2 * produced + 1]);
        if (!takeSampleFrom(_reader, out, _sampleSize, mask, kSource, status)) break;
        out += _sampleSize;
      }
      // A sample the reader refused is not in produced, so the count covers complete samples only,
      // also when the status now holds an error.
      taken += produced;
      if (_settings.finite != 0) {
        _delivered += produced;
        if (_delivered >= _settings.sampleLimit) _done = 1;
      }
      if (produced < n || _done != 0) break;
    }
  }
  if (observer != nullptr && taken > 0) {
    // A fresh status lets the times be set even after a failed batch; it is merged afterwards.
    tStatus2 times;
    observer->setStartTime(startTime, times);
    observer->setEndTime(tAbsTime128{}, times);
    mergeStatus(status, times);
  }
  return taken;
}

}  // namespace nVQTESSP100
