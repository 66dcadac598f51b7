// A lock that a map opens for the users who share one of its registers and
// must keep each other's edits of it apart. The map never takes it itself;
// like the sync objects of the register arrays, it stays null when the
// platform cannot make one, and is then never taken.
#pragma once

#include "hob/sync.h"

class tMapLock {
 public:
  tMapLock() {
    tSyncParameters lock;  // kind 1, variant 0: a lock without time limit
    _sync = syncOpen(lock, nullptr);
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
