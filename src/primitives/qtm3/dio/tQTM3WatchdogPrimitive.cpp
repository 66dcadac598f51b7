/*
 * Passes watchdog requests on to the board's hardware object after checking that the hardware and
 * the lock exist. Switching the watchdog and asking for expiry also need the interrupt handler,
 * which has to be set after construction. The lock covers the timer parameter, the armed flag and
 * the timer start or stop that goes with them, so the flag and the hardware change together. The
 * hardware must outlive this object, because the destructor still resets it.
 */
#include "primitives/qtm3/dio/tQTM3WatchdogPrimitive.h"

#include "hob/memory.h"
#include "qtm3/engine/mapLock.h"
#include "support/status.h"

namespace nVQTESSP100 {

namespace {

constexpr const char* kSource = "tQTM3WatchdogPrimitive";

}  // namespace

tQTM3WatchdogPrimitive::tQTM3WatchdogPrimitive(iWatchdogHardware* hardware, tStatus2& status) : _hardware(hardware) {
  // Returning here leaves the lock null, so later operations refuse with kErrMissingObject even if
  // they are given a good status.
  if (failed(status)) return;
  if (hardware == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  tSyncParameters lock;  // kind 1, variant 0: a lock without time limit
  int32_t code = 0;
  _lock = syncOpen(lock, &code);
  // A negative code from the open call is reported as it is; a null lock without one becomes
  // kErrSupportAllocationFailed.
  if (_lock == nullptr) setStatus(status, code < 0 ? code : kErrSupportAllocationFailed, kSource, __LINE__);
}

tQTM3WatchdogPrimitive::~tQTM3WatchdogPrimitive() {
  if (_lock != nullptr) syncClose(_lock);
  _lock = nullptr;
  if (_hardware == nullptr) return;
  tStatus2 dropped;  // teardown: nobody is left to hear of it
  _hardware->resetState(dropped);
}

bool tQTM3WatchdogPrimitive::usable(tStatus2& status) const {
  if (failed(status)) return false;
  if (_hardware == nullptr || _lock == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return false;
  }
  return true;
}

uint32_t tQTM3WatchdogPrimitive::setEnabled(uint32_t enable, tStatus2& status) {
  if (!usable(status)) return 0;
  if (_handler == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return 0;
  }
  const uint32_t expired = _handler->hasFired(status);
  if (failed(status)) return 0;
  // A pending expiry is reported through the answer alone, with the status still good, and it
  // blocks disabling as well as enabling.
  if (expired != 0) return expired;
  _hardware->setEnabled(enable, status);
  return 0;
}

uint32_t tQTM3WatchdogPrimitive::setTimeout(uint32_t count, tStatus2& status) {
  if (!usable(status)) return 0;
  return _hardware->setTimeout(count, status);
}

void tQTM3WatchdogPrimitive::writeExpiryStates(const tWatchdogExpiryEntry* table, uint32_t entryCount,
                                               tStatus2& status) {
  if (!usable(status)) return;
  _hardware->writeExpiryStates(table, entryCount, status);
}

uint32_t tQTM3WatchdogPrimitive::service(tStatus2& status) {
  if (!usable(status)) return 0;
  return _hardware->service(status);
}

void tQTM3WatchdogPrimitive::resetState(tStatus2& status) {
  if (!usable(status)) return;
  _hardware->resetState(status);
}

uint32_t tQTM3WatchdogPrimitive::isExpired(tStatus2& status) {
  if (!usable(status)) return 0;
  if (_handler == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return 0;
  }
  return _handler->hasFired(status);
}

void tQTM3WatchdogPrimitive::setTimerParameter(uint32_t parameter, tStatus2& status) {
  if (!usable(status)) return;
  tSyncScope locked(_lock);
  // Kept even while disarmed, when no register is touched; a later arm checks the value and starts
  // the timer with it.
  _timerParameter = parameter;
  if (_armed != 0) _hardware->startTimer(parameter, status);
}

void tQTM3WatchdogPrimitive::arm(tStatus2& status) {
  if (!usable(status)) return;
  tSyncScope locked(_lock);
  // The hardware would start nothing: being armed would be a report of
  // something that did not happen.
  if (_timerParameter > tQTM3WatchdogHardware::kMaxTimerParameter) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  _hardware->startTimer(_timerParameter, status);
  // Set only after a successful start; a failed one leaves the flag as it was.
  if (!failed(status)) _armed = 1;
}

void tQTM3WatchdogPrimitive::disarm(tStatus2& status) {
  if (!usable(status)) return;
  tSyncScope locked(_lock);
  _hardware->stopTimer(status);
  _armed = 0;
}

void tQTM3WatchdogPrimitive::reset(tStatus2& status) {
  if (!usable(status)) return;
  const uint32_t groups = _hardware->getGroupCount(status);
  if (failed(status)) return;
  // Widened to 64 bits before multiplying, so a large group count cannot wrap to a small
  // allocation.
  const uint64_t bytes = uint64_t{groups} * sizeof(tWatchdogExpiryEntry);
  auto* table = static_cast<tWatchdogExpiryEntry*>(groups == 0 ? nullptr : _memNewUsingCRT(bytes, kMemNonPaged));
  if (groups != 0 && table == nullptr) {
    setStatus(status, kErrOutOfMemory, kAllocatorSource, kAllocatorLine);
    return;
  }
  for (uint32_t k = 0; k < groups; ++k) table[k] = tWatchdogExpiryEntry{};
  // A pending expiry makes this call change nothing. Its answer is dropped and the steps below are
  // still tried.
  setEnabled(0, status);
  {
    // Taken only now because setEnabled does not use the lock; it is released again before the
    // state reset and the table write.
    tSyncScope locked(_lock);
    _hardware->stopTimer(status);
    _armed = 0;
  }
  _hardware->resetState(status);
  _hardware->writeExpiryStates(table, groups, status);
  _memDelete(table);
}

}  // namespace nVQTESSP100
