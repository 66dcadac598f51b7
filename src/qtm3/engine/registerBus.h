// The register bus: 8-, 16-, 32- and 64-bit reads and writes at a byte
// offset in one mapped window, a spin lock, and a read-back register that
// pushes posted writes out to the device.
#pragma once

#include <cstdint>

#include "kernel/registers.h"
#include "kernel/spinlock.h"
#include "status/tStatus2.h"
#include "support/moduleNew.h"
#include "support/status.h"

// ---------------------------------------------------------------------------
// Register accesses by width. A register's width (8, 16, 32 or 64 bits) is
// turned into the type of its accesses in one place, byWidth; every access
// by width (the bus's, and a map's direct loads and stores) goes through it.
// A width known at compile time folds the dispatch away.

namespace nRegisterAccess {

template <class tVisit>
inline decltype(auto) byWidth(unsigned width, tVisit&& visit) {
  switch (width) {
    case 8:
      return visit(uint8_t{});
    case 16:
      return visit(uint16_t{});
    case 32:
      return visit(uint32_t{});
    default:
      return visit(uint64_t{});
  }
}

template <class T>
inline volatile T* at(volatile uint8_t* address) {
  return reinterpret_cast<volatile T*>(address);
}

// A load through the kernel's register access call, zero-extended.
inline uint64_t load(unsigned width, volatile uint8_t* address) {
  return byWidth(width, [&](auto type) -> uint64_t {
    return nKernelRegisters::readRegister(at<decltype(type)>(address));
  });
}

// The store alone: the caller fences before anything that must follow it.
inline void store(unsigned width, volatile uint8_t* address, uint64_t value) {
  byWidth(width, [&](auto type) {
    using T = decltype(type);
    nKernelRegisters::storeRegister(at<T>(address), static_cast<T>(value));
  });
}

// A store followed by the full fence, as every register write is.
inline void write(unsigned width, volatile uint8_t* address, uint64_t value) {
  store(width, address, value);
  nKernelRegisters::registerFence();
}

}  // namespace nRegisterAccess

// An operation run under a bus's spin lock (`runUnderLock`). It runs at
// DISPATCH level and must not wait.
class iRegisterBusOperation {
 public:
  virtual ~iRegisterBusOperation() = default;
  virtual void run(tStatus2* status) = 0;
};

class iRegisterBus {
 public:
  // What a bus answers when it cannot tell the size of its window: the maps
  // attached to it are then not checked against it.
  static constexpr uint64_t kUnknownWindowSize = ~uint64_t{0};

  virtual ~iRegisterBus() = default;

  // Offsets are byte offsets from the start of the bus's window; reads are
  // zero-extended. The status may be null.
  virtual uint8_t read8(uint32_t offset, tStatus2* status) = 0;
  virtual uint16_t read16(uint32_t offset, tStatus2* status) = 0;
  virtual uint32_t read32(uint32_t offset, tStatus2* status) = 0;
  virtual uint64_t read64(uint32_t offset, tStatus2* status) = 0;
  virtual void write8(uint32_t offset, uint8_t value, tStatus2* status) = 0;
  virtual void write16(uint32_t offset, uint16_t value, tStatus2* status) = 0;
  virtual void write32(uint32_t offset, uint32_t value, tStatus2* status) = 0;
  virtual void write64(uint32_t offset, uint64_t value, tStatus2* status) = 0;

  // Nothing when the status holds an error; otherwise the operation's run
  // with the spin lock held.
  virtual void runUnderLock(iRegisterBusOperation& operation, tStatus2* status) = 0;
  // 1 when the lock was taken, 0 when not (the status held an error).
  virtual uint32_t acquire(tStatus2* status) = 0;
  virtual void release(tStatus2* status) = 0;
  // One 32-bit read of the read-back register.
  virtual uint32_t readBack(tStatus2* status) = 0;

  // The bytes a map attached to this bus may occupy, from offset 0.
  virtual uint64_t windowSize() const { return kUnknownWindowSize; }

  // One access of `width` bits through the operation of that width.
  uint64_t read(unsigned width, uint32_t offset, tStatus2* status) {
    return nRegisterAccess::byWidth(width, [&](auto type) -> uint64_t { return readAs(type, offset, status); });
  }
  void write(unsigned width, uint32_t offset, uint64_t value, tStatus2* status) {
    nRegisterAccess::byWidth(width, [&](auto type) { writeAs(static_cast<decltype(type)>(value), offset, status); });
  }

  // The start of the mapped window when this bus is the memory-mapped one,
  // null otherwise: register maps then load and store there directly, with
  // the same effect as the virtual operations and without the call.
  volatile uint8_t* directWindow() const { return _directWindow; }

 protected:
  volatile uint8_t* _directWindow = nullptr;

 private:
  uint8_t readAs(uint8_t, uint32_t offset, tStatus2* status) { return read8(offset, status); }
  uint16_t readAs(uint16_t, uint32_t offset, tStatus2* status) { return read16(offset, status); }
  uint32_t readAs(uint32_t, uint32_t offset, tStatus2* status) { return read32(offset, status); }
  uint64_t readAs(uint64_t, uint32_t offset, tStatus2* status) { return read64(offset, status); }
  void writeAs(uint8_t value, uint32_t offset, tStatus2* status) { write8(offset, value, status); }
  void writeAs(uint16_t value, uint32_t offset, tStatus2* status) { write16(offset, value, status); }
  void writeAs(uint32_t value, uint32_t offset, tStatus2* status) { write32(offset, value, status); }
  void writeAs(uint64_t value, uint32_t offset, tStatus2* status) { write64(offset, value, status); }
};

// The one implementation of the bus: a view of a mapped window. Reads and
// writes neither look at nor set the status, so an access never fails here.
class tMemoryMappedRegisterBus final : public iRegisterBus, public tModuleObject {
 public:
  // The lock record comes from non-paged pool; when it cannot be had the
  // status takes kErrSupportAllocationFailed and the bus exists without a
  // lock.
  tMemoryMappedRegisterBus(volatile void* mappedBase, uint64_t windowSize, uint32_t readBackOffset,
                           tStatus2* status);
  ~tMemoryMappedRegisterBus() override;
  tMemoryMappedRegisterBus(const tMemoryMappedRegisterBus&) = delete;
  tMemoryMappedRegisterBus& operator=(const tMemoryMappedRegisterBus&) = delete;

  uint8_t read8(uint32_t offset, tStatus2* status) override;
  uint16_t read16(uint32_t offset, tStatus2* status) override;
  uint32_t read32(uint32_t offset, tStatus2* status) override;
  uint64_t read64(uint32_t offset, tStatus2* status) override;
  void write8(uint32_t offset, uint8_t value, tStatus2* status) override;
  void write16(uint32_t offset, uint16_t value, tStatus2* status) override;
  void write32(uint32_t offset, uint32_t value, tStatus2* status) override;
  void write64(uint32_t offset, uint64_t value, tStatus2* status) override;
  void runUnderLock(iRegisterBusOperation& operation, tStatus2* status) override;
  uint32_t acquire(tStatus2* status) override;
  void release(tStatus2* status) override;
  uint32_t readBack(tStatus2* status) override;
  uint64_t windowSize() const override { return _windowSize; }

  volatile uint8_t* mappedBase() const { return _directWindow; }
  uint32_t readBackOffset() const { return _readBackOffset; }
  bool hasLock() const { return _lock != nullptr; }

 private:
  struct tLockRecord;
  uint64_t _windowSize;
  uint32_t _readBackOffset;
  tLockRecord* _lock = nullptr;
};

// Takes a bus's spin lock for a scope. The release runs on a scratch status
// that is merged into the caller's afterwards, so an error raised while the
// lock is held never leaves it held.
class tRegisterBusLock {
 public:
  tRegisterBusLock(iRegisterBus& bus, tStatus2* status) : _bus(bus), _status(status) {
    _held = bus.acquire(status) != 0;
  }
  ~tRegisterBusLock() {
    if (!_held) return;
    tScratchStatus scratch(_status);
    _bus.release(scratch);
  }
  tRegisterBusLock(const tRegisterBusLock&) = delete;
  tRegisterBusLock& operator=(const tRegisterBusLock&) = delete;
  bool held() const { return _held; }

 private:
  iRegisterBus& _bus;
  tStatus2* _status;
  bool _held;
};
