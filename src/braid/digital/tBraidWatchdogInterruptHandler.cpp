/*
 * Turns the device's watchdog expiry event into expired marks on the line objects that follow the
 * watchdog, and takes them back on rearm. The constructor copies both lists, opens a lock and
 * fills in a subscription; attach hands that subscription to the event dispatcher, after which
 * onDeviceEvent walks the lists and sets _fired last. rearm goes the other way: the owner's reset,
 * then the fired mark, then the lines. configure, rearm and setExtraTargets share the two extra
 * lists with the event path through _lock, while enable and disable are plain requests that touch
 * none of this state.
 */
#include "braid/digital/tBraidWatchdogInterruptHandler.h"

#include "braid/client/braidCall.h"
#include "braid/client/braidClasses.h"
#include "qtm3/engine/mapLock.h"
#include "support/status.h"

using namespace nVQBXL100;

namespace nVQTESSP100 {

namespace {

// The device delivers the watchdog event with the subscription's flag set.
constexpr uint32_t kSubscriptionFlag = 1;

}  // namespace

tBraidWatchdogInterruptHandler::tBraidWatchdogInterruptHandler(iMessageDispatcher* transport, iEventDispatcher* events,
                                                               iBTIDPool* pool, iQTM3WatchdogOwner* owner,
                                                               iWatchdogExpiryPlanner* planner,
                                                               const tWatchdogTargetList& portTargets,
                                                               const tWatchdogLineCounts& lineCounts,
                                                               tStatus2& status) {
  if (failed(status)) return;
  if (owner == nullptr || planner == nullptr || events == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  if (portTargets.failed() || lineCounts.failed() || !copyWatchdogList(_portTargets, portTargets) ||
      !copyWatchdogList(_lineCounts, lineCounts)) {
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return;
  }
  tSyncParameters lock;  // kind 1, variant 0: a lock without time limit
  int32_t code = 0;
  _lock = syncOpen(lock, &code);
  if (_lock == nullptr) {
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return;
  }
  // The pointers are stored only once the checks, the copies and the lock have succeeded. After an
  // early return they are still null, so attach and configure answer kErrMissingObject instead of
  // working with a half-built handler.
  _transport = transport;
  _events = events;
  _owner = owner;
  _planner = planner;
  if (pool != nullptr) _reserver = makeAttachedReserver(pool, kSource, status);
  // The subscription is filled in here but not yet added. attach adds this same object and detach
  // or the destructor removes it, so its fields must not change while _subscribed is 1.
  _subscription.setObserver(this, status);
  _subscription.setKind(kEventSubscriptionKind, status);
  _subscription.setClassID(nBraidClass::kWatchdog, status);
  _subscription.setObjectID(kObjectId, status);
  _subscription.setEventID(kExpiredEvent, status);
  _subscription.setFlag(kSubscriptionFlag, status);
}

tBraidWatchdogInterruptHandler::~tBraidWatchdogInterruptHandler() {
  // Unsubscribing comes before the lock is closed: until the removal an event can still enter
  // onDeviceEvent, which takes _lock and walks the lists.
  if (_subscribed != 0) {
    tStatus2 dropped;  // teardown: nobody is left to hear of it
    _events->remove(_subscription, dropped);
    _subscribed = 0;
  }
  if (_reserver != nullptr) tBTIDReserverFactory::destroy(_reserver);
  _reserver = nullptr;
  if (_lock != nullptr) syncClose(_lock);
  _lock = nullptr;
}

// Sends a request without arguments to object 0 of the watchdog class; the empty reply reader
// takes no values back, so the status is the whole result.
void tBraidWatchdogInterruptHandler::call(uint8_t methodId, tStatus2& status) {
  if (failed(status)) return;
  tBraidArguments<> none;
  reservedCall(_reserver, kObjectId, _transport, none.request(nBraidClass::kWatchdog, methodId), tReplyReader{},
               status);
}

void tBraidWatchdogInterruptHandler::attach(tStatus2& status) {
  if (failed(status) || _subscribed != 0) return;
  if (_events == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  _events->add(_subscription, status);
  // Set only after a successful add, so a failed attach can be tried again and the destructor does
  // not remove a subscription that was never made.
  if (!failed(status)) _subscribed = 1;
}

void tBraidWatchdogInterruptHandler::detach(tStatus2& status) {
  if (failed(status) || _subscribed == 0) return;
  _events->remove(_subscription, status);
  _subscribed = 0;
}

void tBraidWatchdogInterruptHandler::enable(tStatus2& status) { call(kEnableEventMethod, status); }

void tBraidWatchdogInterruptHandler::disable(tStatus2& status) { call(kDisableEventMethod, status); }

void tBraidWatchdogInterruptHandler::configure(const nVQKAZ000::tWatchdogExpiryEntry* table, uint32_t entryCount,
                                               tStatus2& status) {
  if (failed(status)) return;
  if (_planner == nullptr || _lock == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  tWatchdogTargetList extra[2];
  if (!copyExtraTargets(extra, status)) return;
  // The ports' targets and line counts go in uncopied because nothing writes them after
  // construction; the extra lists can be replaced at any time, hence the copies.
  _planner->applyExpiryMasks(table, entryCount, _portTargets, _lineCounts, extra[0], extra[1], status);
}

bool tBraidWatchdogInterruptHandler::copyExtraTargets(tWatchdogTargetList (&extra)[2], tStatus2& status) const {
  bool copied = true;
  {
    // Both lists are copied under one hold of the lock, so setExtraTargets cannot slip in between
    // and the pair belongs to one moment. The scope ends before the status is written.
    tSyncScope locked(_lock);
    copied = copyWatchdogList(extra[0], _extra[0]) && copyWatchdogList(extra[1], _extra[1]);
  }
  if (!copied) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  return copied;
}

void tBraidWatchdogInterruptHandler::rearm(tStatus2& status) {
  // A handler that has not fired returns without contacting the owner.
  if (failed(status) || _fired.load() == 0) return;
  if (_owner == nullptr || _lock == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // The device is reset before any local state changes. If this or the copy below fails, _fired
  // stays 1 and the next rearm starts again from the reset.
  _owner->resetState(status);
  if (failed(status)) return;
  tWatchdogTargetList extra[2];
  if (!copyExtraTargets(extra, status)) return;
  // Cleared before the walk, not after it: a new expiry that arrives while the lines are being
  // cleared sets the mark to 1 again, and a later store of 0 would lose it.
  _fired.store(0);
  for (const tWatchdogTargetList* list : {&_portTargets, &extra[0], &extra[1]}) {
    for (iWatchdogExpiryTarget* target : *list) {
      if (target == nullptr) continue;
      tScratchStatus line(status);
      target->clearExpiry(line);
    }
  }
}

uint32_t tBraidWatchdogInterruptHandler::hasFired(tStatus2& status) {
  // The 0 given for a failed status says nothing about the watchdog; read the result together with
  // the status.
  if (failed(status)) return 0;
  return _fired.load();
}

void tBraidWatchdogInterruptHandler::setExtraTargets(uint32_t port, const tWatchdogTargetList& targets,
                                                     tStatus2& status) {
  if (failed(status)) return;
  if (port > 1) {
    setStatus(status, kErrIndexOutOfRange, kSource, __LINE__);
    return;
  }
  if (_lock == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  tSyncScope locked(_lock);
  if (targets.failed() || !copyWatchdogList(_extra[port], targets)) {
    // After a failed copy the port has no extra targets at all, neither the former ones nor part
    // of the new ones, so a later event marks none for it.
    _extra[port].clear();
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  }
}

uint32_t tBraidWatchdogInterruptHandler::onDeviceEvent(uint16_t, uint16_t, uint16_t eventId, int32_t,
                                                       const uint8_t*, const uint8_t*, tStatus2& status) {
  // Class and object ids are not looked at, since the subscription already names them. Without a
  // lock even event 1 is left unhandled, because the lists could not be walked.
  if (failed(status) || eventId != kExpiredEvent || _lock == nullptr) return 0;
  {
    tSyncScope locked(_lock);
    // The member lists are walked in place under the lock, unlike in rearm, which walks copies.
    for (const tWatchdogTargetList* list : {&_portTargets, &_extra[0], &_extra[1]}) {
      for (iWatchdogExpiryTarget* target : *list) {
        if (target == nullptr) continue;
        tStatus2 line;  // each line's own; nobody on the event thread to hear of it
        target->expire(line);
      }
    }
  }
  // Stored after the walk, so a caller that sees hasFired return 1 can rely on expire having been
  // called for the non-null targets.
  _fired.store(1);
  return 1;
}

}  // namespace nVQTESSP100
