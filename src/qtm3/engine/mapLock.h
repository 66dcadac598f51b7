// A lock that a map opens for the users who share one of its registers and
// must keep each other's edits of it apart. The map never takes it itself.
// Like the sync objects of the register arrays, a lock the platform cannot
// make fails the owning map's initialisation (kErrOutOfMemory): a map whose
// users could not keep their edits apart is not handed out.
#pragma once

#include "hob/sync.h"
#include "qtm3/engine/registerMap.h"

class tMapLock {
 public:
  explicit tMapLock(tRegisterMap& owner) {
    tSyncParameters lock;  // kind 1, variant 0: a lock without time limit
    _sync = syncOpen(lock, nullptr);
    owner.noteLockOpened(_sync);
  }
  ~tMapLock() {
    if (_sync != nullptr) syncClose(_sync);
  }
  tMapLock(const tMapLock&) = delete;
  tMapLock& operator=(const tMapLock&) = delete;

  iSync* sync() const { return _sync; }

 private:
  iSync* _sync = nullptr;
};

// Holds a sync object (a map lock, a register array's) for one scope.
class tSyncScope {
 public:
  explicit tSyncScope(iSync* sync) : _sync(sync) {
    if (_sync != nullptr) _sync->acquire();
  }
  explicit tSyncScope(const tMapLock& lock) : tSyncScope(lock.sync()) {}
  ~tSyncScope() {
    if (_sync != nullptr) _sync->release();
  }
  tSyncScope(const tSyncScope&) = delete;
  tSyncScope& operator=(const tSyncScope&) = delete;

 private:
  iSync* _sync;
};
