/*
 * Maps identifiers to leaf pools and counts, per entry and owner, the reservations those pools
 * grant. A reservation or release finds the entry by the head of the chain, then the owner's
 * record, and passes the rest of the chain to the leaf pool. One lock covers both lists and is
 * held across the leaf pool's own call, so a leaf pool must not call back into this pool on the
 * same thread. Pointers into the lists hold only while the lock is held and the list is not
 * changed.
 */
#include "framework/tResourcePool.h"

#include <atomic>

#include "framework/frameworkStatus.h"

namespace nVQWEG100 {

namespace {

constexpr const char* kFile = "tResourcePool";

std::atomic<tResourcePool*> gInstance{nullptr};

}  // namespace

tResourcePool::~tResourcePool() {
  // Only the identifier copies are owned; the leaf pools belong to whoever added them.
  for (size_t i = 0; i < _entries.size(); ++i) delete _entries[i].identifier;
}

tResourcePool* tResourcePool::instance(tStatus2& status) {
  if (frameworkFailed(status)) return nullptr;
  tResourcePool* pool = gInstance.load();
  if (pool == nullptr) frameworkRaise(status, kFrameworkNotRunning, kFile, __LINE__);
  return pool;
}

const tResourcePool::tEntry* tResourcePool::findEntry(const iResourceIdentifier& head) const {
  // Newest first, so a later entry hides an older one that also matches the head.
  for (size_t i = _entries.size(); i-- > 0;)
    if (_entries[i].identifier->equalTo(&head)) return &_entries[i];
  return nullptr;
}

// Matches the entry by the address of its identifier copy, not by equalTo, so entries that are
// equal in one direction keep separate records.
tResourcePool::tRecord* tResourcePool::findRecord(const iResourceIdentifier* entry, const iRuntimeFacade* owner) {
  for (size_t i = 0; i < _records.size(); ++i)
    if (_records[i].entry == entry && _records[i].owner == owner) return &_records[i];
  return nullptr;
}

void tResourcePool::addResource(const iResourceIdentifier& identifier, iLeafResourcePool* pool, tStatus2& status) {
  if (frameworkFailed(status)) return;
  if (pool == nullptr) {
    frameworkRaise(status, kFrameworkMissingObject, kFile, __LINE__);
    return;
  }
  std::lock_guard<std::mutex> guard(_lock);
  for (size_t i = 0; i < _entries.size(); ++i) {
    const iResourceIdentifier& existing = *_entries[i].identifier;
    // Both directions are tested because equalTo can be one-sided: a general entry and a specific
    // one may sit side by side, and only a true duplicate is refused.
    if (existing.equalTo(&identifier) && identifier.equalTo(&existing)) {
      frameworkRaise(status, kFrameworkResourceAlreadyAdded, kFile, __LINE__);
      return;
    }
  }
  if (!identifier.isSound()) {
    frameworkRaise(status, kFrameworkOutOfMemory, kFile, __LINE__);
    return;
  }
  iResourceIdentifier* copy = identifier.cloneLink(status);
  if (copy == nullptr) return;
  if (!_entries.append(tEntry{copy, pool})) {
    // The list didn't take the copy, so it is still this method's to free.
    delete copy;
    frameworkRaise(status, kFrameworkOutOfMemory, kFile, __LINE__);
  }
}

void tResourcePool::removeResource(const iResourceIdentifier& pattern, tStatus2&) {
  std::lock_guard<std::mutex> guard(_lock);
  for (size_t i = _entries.size(); i-- > 0;) {
    iResourceIdentifier* entry = _entries[i].identifier;
    if (!pattern.equalTo(entry)) continue;
    // Records go before the identifier is freed, as they hold its address; a later copy allocated
    // at the same address would otherwise inherit them.
    for (size_t r = _records.size(); r-- > 0;)
      if (_records[r].entry == entry) _records.removeAt(r);
    _entries.removeAt(i);
    delete entry;
  }
}

iLeafResourcePool* tResourcePool::reserveResource(iResourceIdentifier& identifier, iRuntimeFacade* owner,
                                                  tStatus2& status) {
  if (frameworkFailed(status)) return nullptr;
  // A name the caller's copy could not keep is its allocation's failure,
  // not a resource that is not there.
  if (!identifier.isSound()) {
    frameworkRaise(status, kFrameworkOutOfMemory, kFile, __LINE__);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(_lock);
  const tEntry* entry = findEntry(identifier);
  if (entry == nullptr) {
    frameworkRaise(status, kFrameworkNoSuchResource, kFile, __LINE__);
    return nullptr;
  }
  tRecord* record = findRecord(entry->identifier, owner);
  if (record == nullptr) {
    // The record first, so that a grant is never left without one.
    if (!_records.append(tRecord{entry->identifier, owner, 0})) {
      frameworkRaise(status, kFrameworkOutOfMemory, kFile, __LINE__);
      return nullptr;
    }
    // Looked up after the append, since growth moves the records to a new block.
    record = &_records[_records.size() - 1];
  }
  iLeafResourcePool* held = entry->pool->reserveResource(identifier.getNextIdentifier(), owner, status);
  if (held != nullptr && !frameworkFailed(status)) {
    ++record->count;
    return held;
  }
  // A pool returned along with an error is given back under a separate status, so the caller keeps
  // the first error.
  if (held != nullptr) {
    tStatus2 dropped;
    entry->pool->releaseResource(identifier.getNextIdentifier(), owner, dropped);
  }
  // A count of 0 means the record was added by this call; one with earlier grants stays, so their
  // releases still find it.
  if (record->count == 0) {
    for (size_t r = 0; r < _records.size(); ++r) {
      if (&_records[r] == record) {
        _records.removeAt(r);
        break;
      }
    }
  }
  if (!frameworkFailed(status)) frameworkRaise(status, kFrameworkMissingObject, kFile, __LINE__);
  return nullptr;
}

void tResourcePool::releaseResource(iResourceIdentifier& identifier, iRuntimeFacade* owner, tStatus2& status) {
  std::lock_guard<std::mutex> guard(_lock);
  const tEntry* entry = findEntry(identifier);
  if (entry == nullptr) {
    frameworkRaise(status, kFrameworkNoSuchResource, kFile, __LINE__);
    return;
  }
  tRecord* record = findRecord(entry->identifier, owner);
  if (record == nullptr || record->count == 0) {
    frameworkRaise(status, kFrameworkNotReserved, kFile, __LINE__);
    return;
  }
  // Kept apart from the caller's status, so an earlier error there doesn't stop the count from
  // dropping after a successful release.
  tStatus2 local;
  entry->pool->releaseResource(identifier.getNextIdentifier(), owner, local);
  if (!frameworkFailed(local) && --record->count == 0) {
    for (size_t r = 0; r < _records.size(); ++r) {
      if (&_records[r] == record) {
        _records.removeAt(r);
        break;
      }
    }
  }
  if (statusMergeTakes(status.getCode(), local.getCode())) status._assign(local);
}

uint32_t tResourcePool::entryCount() const {
  std::lock_guard<std::mutex> guard(_lock);
  return static_cast<uint32_t>(_entries.size());
}

uint32_t tResourcePool::reservationCount() const {
  std::lock_guard<std::mutex> guard(_lock);
  uint32_t total = 0;
  for (size_t r = 0; r < _records.size(); ++r) total += _records[r].count;
  return total;
}

uint32_t tResourcePool::reservationCount(const iRuntimeFacade* owner) const {
  std::lock_guard<std::mutex> guard(_lock);
  uint32_t total = 0;
  for (size_t r = 0; r < _records.size(); ++r)
    if (_records[r].owner == owner) total += _records[r].count;
  return total;
}

}  // namespace nVQWEG100

namespace nPlatformHarness {
void setFrameworkResourcePool(nVQWEG100::tResourcePool* pool) { nVQWEG100::gInstance.store(pool); }
}  // namespace nPlatformHarness
