// A kernel mutex behind an 8-byte pool cell, the way the bridge's support
// objects hold theirs: the cell (tag "ahob") holds the pointer to the mutex
// (tag "vqzp"). Creation reports into a status record; a failed creation
// leaves whatever part was made, and destroy frees what exists.
#pragma once

#include <cstdint>

#include "kernel/sync.h"
#include "support/tStatusRecord.h"

// Fixed report places of the two allocations (peers compare against them).
inline constexpr const char* kPoolHandleSource = "quarks/memory";
inline constexpr uint32_t kPoolHandleLine = 520;
inline constexpr const char* kKernelMutexSource = "quarks/synchronization";
inline constexpr uint32_t kKernelMutexLine = 532;

// Null (and kErrSupportAllocationFailed in the record) when the pool is
// exhausted; nothing when the record already holds an error.
void** allocatePoolHandle(tStatus& record);
void freePoolHandle(void** cell);
// A kernel mutex initialised at level 0 into *mutex (null on failure, with
// kErrSupportAllocationFailed in the record).
void createKernelMutex(KMUTEX** mutex, tStatus& record);
void freeKernelMutex(KMUTEX* mutex);

class tKernelMutexCell {
 public:
  tKernelMutexCell() = default;
  ~tKernelMutexCell() { destroy(); }
  tKernelMutexCell(const tKernelMutexCell&) = delete;
  tKernelMutexCell& operator=(const tKernelMutexCell&) = delete;

  // Cell and mutex, in a record scope merged into the status. Nothing when
  // the status already holds an error.
  void create(tStatus2& status);
  // Frees the mutex, then the cell.
  void destroy();
  bool exists() const { return _cell != nullptr && *_cell != nullptr; }

  // A wait without time-out (passive level), and its release. A cell
  // without a mutex takes nothing.
  void acquire();
  void release();

 private:
  void** _cell = nullptr;
};

// Holds a mutex cell's mutex for a scope.
class tKernelMutexLock {
 public:
  explicit tKernelMutexLock(tKernelMutexCell& cell) : _cell(cell) { _cell.acquire(); }
  ~tKernelMutexLock() { _cell.release(); }
  tKernelMutexLock(const tKernelMutexLock&) = delete;
  tKernelMutexLock& operator=(const tKernelMutexLock&) = delete;

 private:
  tKernelMutexCell& _cell;
};
