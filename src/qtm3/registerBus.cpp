/*
 * Turns bus reads and writes into volatile accesses at a byte offset from a mapped base, and
 * guards longer sequences with a spin lock kept in its own pool block. The single accesses ignore
 * the status they are handed and take no lock. A caller that needs several of them to stay
 * together brackets them with acquire and release, passes an operation to runUnderLock, or lets
 * tRegisterBusLock release at scope end. A bus whose lock record could not be allocated can still
 * access registers, but acquire refuses.
 */
#include "qtm3/registerBus.h"

#include <new>

#include "kernel/poolTag.h"
#include "kernel/pool.h"
#include "support/status.h"

namespace {

constexpr ULONG kLockRecordTag = makePoolTag("ahob");
constexpr size_t kLockRecordBytes = 16;
constexpr const char* kLockSource = "quarks/memory";
constexpr const char* kBusSource = "tmemorymappedregisterbus";

template <class T>
volatile T* at(volatile uint8_t* base, uint32_t offset) {
  return reinterpret_cast<volatile T*>(base + offset);
}

}  // namespace

// A kernel spin lock followed by the IRQL that acquire saved.
struct tMemoryMappedRegisterBus::tLockRecord {
  // KeReleaseSpinLock needs the level that acquire saved, so the two travel in one record.
  // savedIrql belongs to whoever holds the lock.
  KSPIN_LOCK lock;
  KIRQL savedIrql;
};
static_assert(sizeof(tMemoryMappedRegisterBus) > 0 && kLockRecordBytes >= 2);

tMemoryMappedRegisterBus::tMemoryMappedRegisterBus(volatile void* mappedBase, uint64_t windowSize,
                                                   uint32_t readBackOffset, tStatus2* status)
    : _windowSize(windowSize), _readBackOffset(readBackOffset) {
  // Set before the status check, so the window is in place even when construction stops early
  // without a lock.
  _directWindow = static_cast<volatile uint8_t*>(mappedBase);
  if (failed(status)) return;
  // The block must be nonpaged because the lock is touched at DISPATCH_LEVEL, where a page fault
  // cannot be served. The size is the larger of 16 and the record: an 8-byte lock plus a 1-byte
  // level pads to 16 on x64.
  void* block = ExAllocatePoolWithTag(NonPagedPoolNx, kLockRecordBytes > sizeof(tLockRecord) ? kLockRecordBytes
                                                                                              : sizeof(tLockRecord),
                                      kLockRecordTag);
  if (block == nullptr) {
    if (status != nullptr) setStatus(*status, -52000, kLockSource, __LINE__);
    return;
  }
  _lock = ::new (block) tLockRecord{};
  KeInitializeSpinLock(&_lock->lock);
  _lock->savedIrql = PASSIVE_LEVEL;
}

tMemoryMappedRegisterBus::~tMemoryMappedRegisterBus() {
  if (_lock == nullptr) return;
  _lock->~tLockRecord();
  ExFreePoolWithTag(_lock, kLockRecordTag);
}

uint8_t tMemoryMappedRegisterBus::read8(uint32_t offset, tStatus2*) {
  return READ_REGISTER_UCHAR(at<UCHAR>(_directWindow, offset));
}
uint16_t tMemoryMappedRegisterBus::read16(uint32_t offset, tStatus2*) {
  return READ_REGISTER_USHORT(at<USHORT>(_directWindow, offset));
}
uint32_t tMemoryMappedRegisterBus::read32(uint32_t offset, tStatus2*) {
  return READ_REGISTER_ULONG(at<ULONG>(_directWindow, offset));
}
uint64_t tMemoryMappedRegisterBus::read64(uint32_t offset, tStatus2*) {
  return READ_REGISTER_ULONG64(at<ULONG64>(_directWindow, offset));
}
void tMemoryMappedRegisterBus::write8(uint32_t offset, uint8_t value, tStatus2*) {
  WRITE_REGISTER_UCHAR(at<UCHAR>(_directWindow, offset), value);
}
void tMemoryMappedRegisterBus::write16(uint32_t offset, uint16_t value, tStatus2*) {
  WRITE_REGISTER_USHORT(at<USHORT>(_directWindow, offset), value);
}
void tMemoryMappedRegisterBus::write32(uint32_t offset, uint32_t value, tStatus2*) {
  WRITE_REGISTER_ULONG(at<ULONG>(_directWindow, offset), value);
}
void tMemoryMappedRegisterBus::write64(uint32_t offset, uint64_t value, tStatus2*) {
  WRITE_REGISTER_ULONG64(at<ULONG64>(_directWindow, offset), value);
}

// Returns 1 with the lock held and 0 without it; release must follow a 1 only. The lock is not
// recursive, so a second acquire by the holder would spin forever.
uint32_t tMemoryMappedRegisterBus::acquire(tStatus2* status) {
  if (failed(status)) return 0;
  if (_lock == nullptr) {
    // The bus was built without its lock record; its owner should have
    // dropped it, so taking the lock is refused rather than faked.
    if (status != nullptr) setStatus(*status, -50004, kBusSource, __LINE__);
    return 0;
  }
  KIRQL previous;
  KeAcquireSpinLock(&_lock->lock, &previous);
  // Stored after the lock is owned: a processor still spinning must not overwrite the level the
  // current holder will restore.
  _lock->savedIrql = previous;
  return 1;
}

// Releases whatever status it is handed: a lock left held would be worse
// than anything a failed status could report.
void tMemoryMappedRegisterBus::release(tStatus2*) {
  if (_lock == nullptr) return;
  KeReleaseSpinLock(&_lock->lock, _lock->savedIrql);
}

// The operation runs at DISPATCH_LEVEL, so it must not wait or touch pageable memory. Its failure
// does not skip the release.
void tMemoryMappedRegisterBus::runUnderLock(iRegisterBusOperation& operation, tStatus2* status) {
  if (failed(status)) return;
  if (acquire(status) == 0) return;
  operation.run(status);
  release(status);
}

uint32_t tMemoryMappedRegisterBus::readBack(tStatus2*) {
  return READ_REGISTER_ULONG(at<ULONG>(_directWindow, _readBackOffset));
}

// Release gets a status of its own, which is then merged into the caller's if there is one.
tRegisterBusLock::~tRegisterBusLock() {
  if (!_held) return;
  tStatus2 local;
  _bus.release(&local);
  if (_status != nullptr) mergeStatus(*_status, local);
}
