/*
 * Ties the watchdog's general interrupt source to the objects that expire with it. The constructor
 * copies its lists, setExtraTargets can fill the extra ones until attach, attach hands two
 * callbacks to the source's notifier, and enable lets the interrupt through. An interrupt then
 * ends in onWatchdogInterrupt, which tells the targets and sets _fired; hasFired reads that mark
 * and rearm takes it back. The three target lists are walked without a lock of their own, so they
 * must stay unchanged while attached.
 */
#include "qtm3/bridge/tQTM3WatchdogInterruptHandler.h"

#include "support/status.h"

tQTM3WatchdogInterruptHandler::tQTM3WatchdogInterruptHandler(tQTM3GeneralInterruptDispatcher* dispatcher,
                                                             iQTM3WatchdogOwner* owner,
                                                             const tWatchdogTargetList& portTargets,
                                                             const tWatchdogLineCounts& lineCounts,
                                                             iWatchdogExpiryPlanner* planner, tStatus2& status) {
  if (failed(status)) return;
  if (dispatcher == nullptr || owner == nullptr || planner == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // A list that lost an entry while it was being built would still copy without error, only
  // shorter, so the sources are checked before the copies are made.
  if (portTargets.failed() || lineCounts.failed()) {
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return;
  }
  bool copied = copyWatchdogList(_portTargets, portTargets) && copyWatchdogList(_lineCounts, lineCounts);
  if (!copied) {
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return;
  }
  // The pointers are stored last. After a failed construction they are still null, and attach,
  // enable, disable and configure answer with kErrMissingObject.
  _dispatcher = dispatcher;
  _owner = owner;
  _planner = planner;
}

tQTM3WatchdogInterruptHandler::~tQTM3WatchdogInterruptHandler() {
  // A nonzero _attached also proves that _dispatcher is set, since attach checks it first; the
  // calls below rely on that.
  if (_attached == 0) return;
  tStatus2 dropped;  // teardown: nobody is left to hear of it
  _dispatcher->setEnabled(kWatchdogSource, false, dropped);
  tStatus2 unbound;  // as above, and whatever the disable reported
  _dispatcher->unbind(kWatchdogSource, unbound);
  _attached = 0;
}

void tQTM3WatchdogInterruptHandler::attach(tStatus2& status) {
  if (failed(status) || _attached != 0) return;
  if (_dispatcher == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  tQTM3InterruptNotifier* notifier = _dispatcher->notifier(kWatchdogSource, status);
  // _attached stays 0 here, so a later attach can try again and the destructor has nothing to
  // unbind.
  if (notifier == nullptr) return;
  notifier->setCallbackA(&_callbackA);
  notifier->setCallbackB(&_callbackB);
  _attached = 1;
}

void tQTM3WatchdogInterruptHandler::detach(tStatus2& status) {
  if (failed(status) || _attached == 0) return;
  _dispatcher->unbind(kWatchdogSource, status);
  _attached = 0;
}

void tQTM3WatchdogInterruptHandler::enable(tStatus2& status) {
  if (failed(status)) return;
  if (_dispatcher == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // The order matters: with the source enabled first, an event still pending from earlier could be
  // delivered at once as a new expiry.
  _dispatcher->acknowledge(kWatchdogSource, status);
  _dispatcher->setEnabled(kWatchdogSource, true, status);
}

void tQTM3WatchdogInterruptHandler::disable(tStatus2& status) {
  if (failed(status)) return;
  if (_dispatcher == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  _dispatcher->setEnabled(kWatchdogSource, false, status);
}

void tQTM3WatchdogInterruptHandler::configure(const nVQKAZ000::tWatchdogExpiryEntry* table, uint32_t entryCount,
                                              tStatus2& status) {
  if (failed(status)) return;
  // A null table is accepted together with a count of 0, and that empty table still goes to the
  // planner.
  if (_planner == nullptr || (table == nullptr && entryCount != 0)) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  _planner->applyExpiryMasks(table, entryCount, _portTargets, _lineCounts, _extra[0], _extra[1], status);
}

void tQTM3WatchdogInterruptHandler::rearm(tStatus2& status) {
  if (failed(status) || _fired.load() == 0) return;
  _owner->resetState(status);
  // _fired is still 1 at this point, so a rearm whose owner step failed can be repeated.
  if (failed(status)) return;
  // Cleared before the walk: an expiry that arrives during the loop sets it to 1 again, whereas a
  // store after the loop would wipe out that mark.
  _fired.store(0);
  for (const tWatchdogTargetList* list : {&_portTargets, &_extra[0], &_extra[1]}) {
    for (iWatchdogExpiryTarget* target : *list) {
      if (target == nullptr) continue;
      tScratchStatus line(status);
      target->clearExpiry(line);
    }
  }
}

uint32_t tQTM3WatchdogInterruptHandler::hasFired(tStatus2& status) {
  // A 0 under a failed status says nothing about the watchdog; callers must look at status first.
  if (failed(status)) return 0;
  return _fired.load();
}

void tQTM3WatchdogInterruptHandler::setExtraTargets(uint32_t port, const tWatchdogTargetList& targets,
                                                    tStatus2& status) {
  if (failed(status)) return;
  if (port > 1) {
    setStatus(status, kErrIndexOutOfRange, kSource, __LINE__);
    return;
  }
  if (_attached != 0) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  if (targets.failed() || !copyWatchdogList(_extra[port], targets)) {
    // A copy that broke off may have left some entries, so the port ends up with no extra targets;
    // the earlier list is gone too.
    _extra[port].clear();
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  }
}

void tQTM3WatchdogInterruptHandler::onWatchdogInterrupt() {
  for (const tWatchdogTargetList* list : {&_portTargets, &_extra[0], &_extra[1]}) {
    for (iWatchdogExpiryTarget* target : *list) {
      if (target == nullptr) continue;
      tStatus2 local;  // each line's own; nobody in the interrupt path to hear of it
      target->expire(local);
    }
  }
  // Set after the walk, so a rearm that sees this mark finds the targets already told. Set first,
  // it could let rearm clear a target that expire reaches only afterwards, leaving it expired with
  // _fired at 0.
  _fired.store(1);
}
