#include "qtm3/engine/registerBus.h"

#include <new>

#include "kernel/pool.h"
#include "kernel/poolTag.h"
#include "support/status.h"

namespace {

constexpr ULONG kLockRecordTag = makePoolTag("ahob");
constexpr size_t kLockRecordBytes = 16;
constexpr const char* kLockSource = "quarks/memory";
constexpr const char* kBusSource = "tmemorymappedregisterbus";

template <class T>
T loadAt(volatile uint8_t* window, uint32_t offset) {
  return nKernelRegisters::readRegister(nRegisterAccess::at<T>(window + offset));
}

template <class T>
void writeAt(volatile uint8_t* window, uint32_t offset, T value) {
  nKernelRegisters::writeRegister(nRegisterAccess::at<T>(window + offset), value);
}

}  // namespace

// A kernel spin lock followed by the IRQL that acquire saved, or
// kTakenAtDpcLevel when it was taken by a caller already at DISPATCH level
// (a deferred routine), which has no IRQL to raise or give back.
struct tMemoryMappedRegisterBus::tLockRecord {
  static constexpr KIRQL kTakenAtDpcLevel = 0xFF;
  KSPIN_LOCK lock;
  KIRQL savedIrql;
};

tMemoryMappedRegisterBus::tMemoryMappedRegisterBus(volatile void* mappedBase, uint64_t windowSize,
                                                   uint32_t readBackOffset, tStatus2* status)
    : _windowSize(windowSize), _readBackOffset(readBackOffset) {
  _directWindow = static_cast<volatile uint8_t*>(mappedBase);
  if (failed(status)) return;
  constexpr size_t bytes = kLockRecordBytes > sizeof(tLockRecord) ? kLockRecordBytes : sizeof(tLockRecord);
  void* block = ExAllocatePoolWithTag(NonPagedPoolNx, bytes, kLockRecordTag);
  if (block == nullptr) {
    setStatus(status, kErrSupportAllocationFailed, kLockSource, __LINE__);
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

uint8_t tMemoryMappedRegisterBus::read8(uint32_t offset, tStatus2*) { return loadAt<uint8_t>(_directWindow, offset); }
uint16_t tMemoryMappedRegisterBus::read16(uint32_t offset, tStatus2*) {
  return loadAt<uint16_t>(_directWindow, offset);
}
uint32_t tMemoryMappedRegisterBus::read32(uint32_t offset, tStatus2*) {
  return loadAt<uint32_t>(_directWindow, offset);
}
uint64_t tMemoryMappedRegisterBus::read64(uint32_t offset, tStatus2*) {
  return loadAt<uint64_t>(_directWindow, offset);
}
void tMemoryMappedRegisterBus::write8(uint32_t offset, uint8_t value, tStatus2*) {
  writeAt(_directWindow, offset, value);
}
void tMemoryMappedRegisterBus::write16(uint32_t offset, uint16_t value, tStatus2*) {
  writeAt(_directWindow, offset, value);
}
void tMemoryMappedRegisterBus::write32(uint32_t offset, uint32_t value, tStatus2*) {
  writeAt(_directWindow, offset, value);
}
void tMemoryMappedRegisterBus::write64(uint32_t offset, uint64_t value, tStatus2*) {
  writeAt(_directWindow, offset, value);
}

uint32_t tMemoryMappedRegisterBus::acquire(tStatus2* status) {
  if (failed(status)) return 0;
  if (_lock == nullptr) {
    // The bus was built without its lock record; its owner should have
    // dropped it, so taking the lock is refused rather than faked.
    setStatus(status, kErrMissingObject, kBusSource, __LINE__);
    return 0;
  }
  if (KeGetCurrentIrql() == DISPATCH_LEVEL) {
    KeAcquireSpinLockAtDpcLevel(&_lock->lock);
    _lock->savedIrql = tLockRecord::kTakenAtDpcLevel;
    return 1;
  }
  KIRQL previous;
  KeAcquireSpinLock(&_lock->lock, &previous);
  _lock->savedIrql = previous;
  return 1;
}

// Releases whatever status it is handed: a lock left held would be worse
// than anything a failed status could report.
void tMemoryMappedRegisterBus::release(tStatus2*) {
  if (_lock == nullptr) return;
  if (_lock->savedIrql == tLockRecord::kTakenAtDpcLevel) {
    KeReleaseSpinLockFromDpcLevel(&_lock->lock);
  } else {
    KeReleaseSpinLock(&_lock->lock, _lock->savedIrql);
  }
}

void tMemoryMappedRegisterBus::runUnderLock(iRegisterBusOperation& operation, tStatus2* status) {
  if (acquire(status) == 0) return;
  operation.run(status);
  release(status);
}

uint32_t tMemoryMappedRegisterBus::readBack(tStatus2*) { return loadAt<uint32_t>(_directWindow, _readBackOffset); }
