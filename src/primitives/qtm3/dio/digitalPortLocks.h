// The two locks of an immediate digital port. Writes take the writer lock,
// reads the reader lock, and configuration (kinds, resets, the watchdog's
// masks and clear) the writer lock and then the reader lock, always in that
// order, so that a reader never waits behind a write and no two
// configurations interleave. Both are waited for without time limit.
#pragma once

#include "hob/sync.h"
#include "qtm3/engine/mapLock.h"
#include "status/tStatus2.h"

namespace nVQTESSP100 {

class tDigitalPortLocks {
 public:
  tDigitalPortLocks() = default;
  ~tDigitalPortLocks() {
    if (_reader != nullptr) syncClose(_reader);
    if (_writer != nullptr) syncClose(_writer);
  }
  tDigitalPortLocks(const tDigitalPortLocks&) = delete;
  tDigitalPortLocks& operator=(const tDigitalPortLocks&) = delete;

  // Opens both (kind 1, variant 0) while the status holds no error; a lock
  // the platform cannot make gives its code at the caller's place.
  void open(tStatus2& status, const char* file, uint32_t line);
  bool opened() const { return _writer != nullptr && _reader != nullptr; }
  iSync* writer() const { return _writer; }
  iSync* reader() const { return _reader; }

 private:
  iSync* _writer = nullptr;
  iSync* _reader = nullptr;
};

// Both locks for one configuration operation, writer first.
class tConfigurationScope {
 public:
  explicit tConfigurationScope(const tDigitalPortLocks& locks) : _writer(locks.writer()), _reader(locks.reader()) {}

 private:
  tSyncScope _writer;
  tSyncScope _reader;
};

}  // namespace nVQTESSP100
