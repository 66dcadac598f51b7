// Driver-framework stand-in: the resource pool, where board drivers park
// their leaf pools by identifier and supervisors reserve them.
//
// The pool keeps its own copy of each identifier it is given (drivers
// rename one identifier between additions). A reservation names a pool by
// its chain's head: the newest entry whose identifier is equal to the head
// (entry.equalTo(head): an entry under a device GUID stands for every
// resource of its device, as a load-failure record must) gets the rest of
// the chain. Removal is the other way round: every entry the given
// identifier is equal to goes (a device GUID removes a whole board).
//
// The pool records who holds what (entry and owner), so a release by an
// owner that holds nothing there is refused instead of freeing someone
// else's reservation, and a harness can see what a task left reserved.
#pragma once

#include <cstdint>
#include <mutex>

#include "framework/identifiers.h"
#include "framework/reservation.h"
#include "framework/tFrameworkList.h"
#include "status/tStatus2.h"

namespace nVQWEG100 {

class iRuntimeFacade;

class tResourcePool {
 public:
  tResourcePool() = default;
  ~tResourcePool();
  tResourcePool(const tResourcePool&) = delete;
  tResourcePool& operator=(const tResourcePool&) = delete;

  // The framework's pool, or null with kErrFrameworkNotRunning while none is
  // running.
  static tResourcePool* instance(tStatus2& status);

  // Parks a leaf pool (which stays the caller's) under a copy of the
  // identifier's head. An entry that is already equal both ways gives
  // kErrResourceAlreadyAdded; a null pool, kErrMissingObject; no memory,
  // kErrOutOfMemory.
  void addResource(const iResourceIdentifier& identifier, iLeafResourcePool* pool, tStatus2& status);
  // Removes every entry the pattern is equal to, with its reservation
  // records (a later release of one of them finds nothing: kErrNoSuchResource).
  // Runs whatever the status holds: a driver going away must leave no
  // pointer to its pools behind.
  void removeResource(const iResourceIdentifier& pattern, tStatus2& status);

  // The leaf pool now held by the owner, or null: no entry kErrNoSuchResource,
  // the strategy's refusal, or no memory for the record (kErrOutOfMemory,
  // nothing held).
  iLeafResourcePool* reserveResource(iResourceIdentifier& identifier, iRuntimeFacade* owner, tStatus2& status);
  // Gives back one reservation the owner holds under the identifier. The
  // record goes when the leaf pool released without an error. Runs
  // whatever the status holds (a teardown step).
  void releaseResource(iResourceIdentifier& identifier, iRuntimeFacade* owner, tStatus2& status);

  // What is parked and held now (harness, tests).
  uint32_t entryCount() const;
  uint32_t reservationCount() const;
  uint32_t reservationCount(const iRuntimeFacade* owner) const;

 private:
  struct tEntry {
    iResourceIdentifier* identifier;  // owned copy of the head
    iLeafResourcePool* pool;
  };
  struct tRecord {
    const iResourceIdentifier* entry;  // the entry's identifier
    const iRuntimeFacade* owner;
    uint32_t count;
  };

  // Under the lock.
  const tEntry* findEntry(const iResourceIdentifier& head) const;
  tRecord* findRecord(const iResourceIdentifier* entry, const iRuntimeFacade* owner);

  mutable std::mutex _lock;
  tFrameworkList<tEntry> _entries;
  tFrameworkList<tRecord> _records;
};

}  // namespace nVQWEG100

namespace nPlatformHarness {
// Which resource pool the framework runs with (null: none). The harness
// installs its own for the life of a task.
void setFrameworkResourcePool(nVQWEG100::tResourcePool* pool);
}  // namespace nPlatformHarness

using nVQWEG100::tResourcePool;
