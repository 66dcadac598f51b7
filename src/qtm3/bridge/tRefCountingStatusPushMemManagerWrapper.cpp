/*
 * Counts the users of each status-push slot and passes only the first acquire and the last release
 * on to the manager. Two acquires of a slot return 1 and 0, and the two matching releases return 0
 * and 1. Every public operation that touches a count holds _mutex, and the manager takes its own
 * mutex inside it, so code holding the manager's mutex must not call in here.
 */
#include "qtm3/bridge/tRefCountingStatusPushMemManagerWrapper.h"

#include "qtm3/bridge/tStatusPushMemoryManager.h"
#include "regmaps/qtm3/tQtmEndpointRegMap.h"
#include "support/status.h"

tRefCountingStatusPushMemManagerWrapper::tRefCountingStatusPushMemManagerWrapper(tStatusPushMemoryManager* manager,
                                                                                 tQtmEndpointRegMap* endpoint,
                                                                                 tStatus2& status)
    : _manager(manager), _endpoint(endpoint) {
  if (failed(status)) return;
  // Room for the counters is reserved up front; if this or the mutex fails, _counts stays empty
  // and usable refuses later calls.
  if (!_counts.reserve(kSlotCount) || _counts.failed()) {
    setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
    return;
  }
  _mutex.create(status);
  if (failed(status)) return;
  _counts.resize(kSlotCount, 0);
}

// The limit differs by caller: acquire and release pass the size of the count table, the control
// bit passes the number of slot registers. The caller's line is passed in so that an error points
// to the operation refused.
bool tRefCountingStatusPushMemManagerWrapper::usable(uint32_t slot, uint32_t limit, tStatus2& status, uint32_t line) {
  if (failed(status)) return false;
  // A construction that failed left no mutex to wait for, or no counts: the
  // counts would change unserialised, or be read where there are none.
  if (!_mutex.exists()) {
    setStatus(status, kErrSupportAllocationFailed, kSource, line);
    return false;
  }
  if (_counts.size() != kSlotCount) {
    setStatus(status, kErrOutOfMemory, kSource, line);
    return false;
  }
  if (slot >= limit) {
    setStatus(status, kErrIndexOutOfRange, kSource, line);
    return false;
  }
  return true;
}

int32_t tRefCountingStatusPushMemManagerWrapper::acquireSlot(uint32_t slot, tStatus2& status, bool* counted) {
  if (counted != nullptr) *counted = false;
  if (!usable(slot, kSlotCount, status, __LINE__)) return 0;
  if (_manager == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return 0;
  }
  // Held across enableSlot, so a second user cannot be told the slot is shared before the first
  // enable has finished.
  tKernelMutexLock lock(_mutex);
  int32_t enabled = 0;
  if (_counts[slot] == 0) {
    _manager->enableSlot(slot, status);
    enabled = 1;
  }
  ++_counts[slot];
  if (counted != nullptr) *counted = true;
  return enabled;
}

int32_t tRefCountingStatusPushMemManagerWrapper::releaseSlot(uint32_t slot, tStatus2& status) {
  if (!usable(slot, kSlotCount, status, __LINE__)) return 0;
  if (_manager == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return 0;
  }
  tKernelMutexLock lock(_mutex);
  // The count is unsigned, so taking one from 0 would wrap to 0xFFFFFFFF and the slot would look
  // held.
  if (_counts[slot] > 0) --_counts[slot];
  if (_counts[slot] != 0) return 0;
  _manager->disableSlot(slot, status);
  return 1;
}

void tRefCountingStatusPushMemManagerWrapper::setSlotControlBit2(uint32_t slot, tStatus2& status) {
  // The control registers are the endpoint's 16.
  if (!usable(slot, nStatusPush::kMaxSlots, status, __LINE__)) return;
  if (_endpoint == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // The check and the write share one lock; otherwise the last holder could release the slot
  // between them.
  tKernelMutexLock lock(_mutex);
  if (_counts[slot] == 0) {
    setStatus(status, kErrSlotNotAcquired, kSource, kNotAcquiredLine);
    return;
  }
  _endpoint->regArray2080[slot].writeBit2(1, &status, false);
}

uint32_t tRefCountingStatusPushMemManagerWrapper::useCount(uint32_t slot) {
  if (slot >= _counts.size() || !_mutex.exists()) return 0;
  tKernelMutexLock lock(_mutex);
  return _counts[slot];
}
