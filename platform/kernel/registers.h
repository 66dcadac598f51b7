// Kernel stand-in: the register access calls. Every load and store the
// module makes into a mapped register window goes through these, so this is
// the one place where simulated hardware can step in.
//
// A plain memory window (the module's own simulated-board mode, or any
// buffer a test hands to a bus) costs one relaxed load and a branch that is
// never taken: the simulated-window lookup runs only while at least one
// simulated window is registered. Writes end with a full fence, so writes
// reach the device in program order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kernel/types.h"

using ULONG64 = uint64_t;

namespace nPlatformHarness {

// What simulated hardware implements to take the accesses of a window. The
// offset is the byte offset from the window's start; the width is 1, 2, 4
// or 8 bytes, exactly as the module accessed it.
class iSimulatedRegisterWindow {
 public:
  virtual uint64_t readRegister(uint32_t offset, uint32_t width) = 0;
  virtual void writeRegister(uint32_t offset, uint32_t width, uint64_t value) = 0;

 protected:
  ~iSimulatedRegisterWindow() = default;
};

// Accesses to [base, base + size) go to the handler from now on, until it is
// unregistered. Windows must not overlap. Returns false when the registry is
// full or the range overlaps a registered window.
bool registerSimulatedRegisterWindow(volatile void* base, size_t size, iSimulatedRegisterWindow* handler);
void unregisterSimulatedRegisterWindow(iSimulatedRegisterWindow* handler);

// Number of registered windows; the access calls test it before anything else.
extern std::atomic<uint32_t> gSimulatedRegisterWindows;

// The slow path: true when a registered window took the access.
bool simulatedRegisterRead(const volatile void* address, uint32_t width, uint64_t* value);
bool simulatedRegisterWrite(volatile void* address, uint32_t width, uint64_t value);

// The benchmarks' plain-access build (VQ_PLAIN_REGISTER_ACCESS) compiles
// every register call as the bare volatile access the target makes, so a
// figure taken there does not pay the look below; a simulated window is
// refused there (registerSimulatedRegisterWindow says so and returns false).
#if defined(VQ_PLAIN_REGISTER_ACCESS)
constexpr bool anySimulatedRegisterWindow() { return false; }
#else
inline bool anySimulatedRegisterWindow() {
  return __builtin_expect(gSimulatedRegisterWindows.load(std::memory_order_relaxed) != 0, 0);
}
#endif

}  // namespace nPlatformHarness

namespace nKernelRegisters {

template <class T>
inline T readRegister(const volatile T* address) {
  if (nPlatformHarness::anySimulatedRegisterWindow()) {
    uint64_t value;
    if (nPlatformHarness::simulatedRegisterRead(address, sizeof(T), &value)) return static_cast<T>(value);
  }
  return *address;
}

// The store alone, for a caller that issues the fence itself before its
// next store (a run of register writes that prepares each next write while
// the previous one drains). Every other writer uses writeRegister.
template <class T>
inline void storeRegister(volatile T* address, T value) {
  if (!nPlatformHarness::anySimulatedRegisterWindow() ||
      !nPlatformHarness::simulatedRegisterWrite(address, sizeof(T), value)) {
    *address = value;
  }
}

// The store of storeRegister for a run of stores made after one look at
// anySimulatedRegisterWindow() found none: a loop of register writes takes
// the look once rather than per store.
template <class T>
inline void storeRegisterUnsimulated(volatile T* address, T value) {
  *address = value;
}

// The thread sanitizer does not model a stand-alone fence (gcc refuses one
// outright under it), so a sanitized build orders with a sequentially
// consistent read-modify-write instead: a full barrier on the machine as
// well. Its cell is the thread's own, so it tells the sanitizer of no order
// between threads that the fence would not give either, and hides no race.
#if defined(__SANITIZE_THREAD__)
#define VQ_REGISTER_FENCE_BY_EXCHANGE 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VQ_REGISTER_FENCE_BY_EXCHANGE 1
#endif
#endif

#if defined(VQ_REGISTER_FENCE_BY_EXCHANGE)
inline void registerFence() {
  static thread_local std::atomic<uint32_t> cell{0};
  cell.fetch_add(0, std::memory_order_seq_cst);
}
#else
inline void registerFence() { std::atomic_thread_fence(std::memory_order_seq_cst); }
#endif

template <class T>
inline void writeRegister(volatile T* address, T value) {
  storeRegister(address, value);
  registerFence();
}

}  // namespace nKernelRegisters

inline UCHAR READ_REGISTER_UCHAR(volatile UCHAR* address) { return nKernelRegisters::readRegister(address); }
inline USHORT READ_REGISTER_USHORT(volatile USHORT* address) { return nKernelRegisters::readRegister(address); }
inline ULONG READ_REGISTER_ULONG(volatile ULONG* address) { return nKernelRegisters::readRegister(address); }
inline ULONG64 READ_REGISTER_ULONG64(volatile ULONG64* address) { return nKernelRegisters::readRegister(address); }

inline void WRITE_REGISTER_UCHAR(volatile UCHAR* address, UCHAR value) {
  nKernelRegisters::writeRegister(address, value);
}
inline void WRITE_REGISTER_USHORT(volatile USHORT* address, USHORT value) {
  nKernelRegisters::writeRegister(address, value);
}
inline void WRITE_REGISTER_ULONG(volatile ULONG* address, ULONG value) {
  nKernelRegisters::writeRegister(address, value);
}
inline void WRITE_REGISTER_ULONG64(volatile ULONG64* address, ULONG64 value) {
  nKernelRegisters::writeRegister(address, value);
}
