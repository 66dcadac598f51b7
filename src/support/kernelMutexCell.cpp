/*
 * Keeps a kernel mutex in nonpaged pool behind a separately allocated pointer cell. Creation makes
 * the cell first and stores the mutex in it, acquire and release reach the mutex through it, and
 * destroy undoes both. Nothing here guards the cell pointer itself, so creation and destruction
 * must not overlap its use.
 */
#include "support/kernelMutexCell.h"

#include "kernel/pool.h"

namespace {

constexpr ULONG kCellTag = makePoolTag("ahob");
constexpr ULONG kMutexTag = makePoolTag("vqzp");

KMUTEX* mutexOf(void** cell) { return cell == nullptr ? nullptr : static_cast<KMUTEX*>(*cell); }

}  // namespace

void** allocatePoolHandle(tStatus& record) {
  if (failed(record)) return nullptr;
  auto* cell = static_cast<void**>(ExAllocatePoolWithTag(NonPagedPoolNx, sizeof(void*), kCellTag));
  if (cell == nullptr) {
    setStatus(tStatusRef::of(record), kErrSupportAllocationFailed, kPoolHandleSource, kPoolHandleLine);
    return nullptr;
  }
  *cell = nullptr;
  return cell;
}

void freePoolHandle(void** cell) {
  if (cell != nullptr) ExFreePoolWithTag(cell, kCellTag);
}

void createKernelMutex(KMUTEX** mutex, tStatus& record) {
  *mutex = nullptr;
  if (failed(record)) return;
  auto* created = static_cast<KMUTEX*>(ExAllocatePoolWithTag(NonPagedPoolNx, sizeof(KMUTEX), kMutexTag));
  if (created == nullptr) {
    setStatus(tStatusRef::of(record), kErrSupportAllocationFailed, kKernelMutexSource, kKernelMutexLine);
    return;
  }
  KeInitializeMutex(created, 0);
  *mutex = created;
}

void freeKernelMutex(KMUTEX* mutex) {
  if (mutex != nullptr) ExFreePoolWithTag(mutex, kMutexTag);
}

void tKernelMutexCell::create(tStatus2& status) {
  // An existing cell ends the call, even one left without a mutex by a failed creation; destroy
  // must run before another attempt.
  if (failed(status) || _cell != nullptr) return;
  tStatusRecordScope scope(status);
  _cell = allocatePoolHandle(scope.record());
  if (_cell == nullptr) return;
  KMUTEX* mutex = nullptr;
  createKernelMutex(&mutex, scope.record());
  *_cell = mutex;
}

void tKernelMutexCell::destroy() {
  if (_cell == nullptr) return;
  // The mutex goes first because its address is read from the cell.
  freeKernelMutex(mutexOf(_cell));
  freePoolHandle(_cell);
  _cell = nullptr;
}

void tKernelMutexCell::acquire() {
  KMUTEX* mutex = mutexOf(_cell);
  // A kernel mutex is recursive: a thread must release it as often as it acquired it.
  if (mutex != nullptr) KeWaitForSingleObject(mutex, Executive, KernelMode, 0, nullptr);
}

void tKernelMutexCell::release() {
  KMUTEX* mutex = mutexOf(_cell);
  if (mutex != nullptr) KeReleaseMutex(mutex, 0);
}
