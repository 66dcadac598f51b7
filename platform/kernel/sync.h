// Kernel stand-in: dispatcher objects (events, kernel mutexes), fast mutexes
// and the interlocked operations. The objects are plain data, as on the
// target, so they work in pool memory once initialised; one dispatcher lock
// behind them all keeps them simple. Misuse that would be a bug check on the
// target (waiting at DISPATCH level, releasing a mutex not owned, taking a
// fast mutex twice) aborts.
#pragma once

#include <cstdint>

#include "kernel/spinlock.h"
#include "kernel/types.h"

using KPRIORITY = LONG;

enum KWAIT_REASON : int32_t { Executive = 0 };
enum KPROCESSOR_MODE : int8_t { KernelMode = 0, UserMode = 1 };
enum EVENT_TYPE : int32_t { NotificationEvent = 0, SynchronizationEvent = 1 };

// Common head of the objects KeWaitForSingleObject accepts.
struct DISPATCHER_HEADER {
  uint8_t type;
  LONG signalState;
};

struct KEVENT {
  DISPATCHER_HEADER header;
};

struct KMUTEX {
  DISPATCHER_HEADER header;  // signalled while nobody owns it
  uintptr_t owner;
  ULONG recursion;
  ULONG level;
};

struct FAST_MUTEX {
  uint32_t initialized;
  uint32_t held;
  uintptr_t owner;
  KIRQL oldIrql;
};

// A notification event stays signalled until reset; a synchronization event
// lets one waiter through and clears itself.
void KeInitializeEvent(KEVENT* event, EVENT_TYPE type, BOOLEAN state);
// Returns the previous state.
LONG KeSetEvent(KEVENT* event, KPRIORITY increment, BOOLEAN wait);
LONG KeResetEvent(KEVENT* event);
void KeClearEvent(KEVENT* event);
LONG KeReadStateEvent(const KEVENT* event);

void KeInitializeMutex(KMUTEX* mutex, ULONG level);
// The owner may take it again; each take needs its release. Returns the
// previous signal state. Releasing a mutex this thread does not own aborts.
LONG KeReleaseMutex(KMUTEX* mutex, BOOLEAN wait);
LONG KeReadStateMutex(const KMUTEX* mutex);

// Waits on an event or a kernel mutex. Timeout in 100 ns: null waits without
// limit, a negative value is relative, 0 only tests, a positive value is an
// absolute time on the interrupt-time scale (KeQueryInterruptTime). Returns
// kStatusSuccess or kStatusTimeout. A wait that can block aborts above APC
// level. Under the virtual clock a bounded wait that is not satisfied moves
// the clock to its deadline and times out at once.
NTSTATUS KeWaitForSingleObject(void* object, KWAIT_REASON reason, KPROCESSOR_MODE mode, BOOLEAN alertable,
                               const LARGE_INTEGER* timeout);

// 100 ns counts since an arbitrary origin (the platform clock).
ULONGLONG KeQueryInterruptTime();

// Raises to APC level while held and restores the caller's level on release.
// Callers must be at APC level or below; not recursive.
void ExInitializeFastMutex(FAST_MUTEX* mutex);
void ExAcquireFastMutex(FAST_MUTEX* mutex);
void ExReleaseFastMutex(FAST_MUTEX* mutex);
// True when taken without waiting.
BOOLEAN ExTryToAcquireFastMutex(FAST_MUTEX* mutex);

// Interlocked operations: full barriers; the increments and decrements
// return the new value, the exchanges the old one.
inline LONG InterlockedIncrement(volatile LONG* target) { return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(volatile LONG* target) { return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(volatile LONG* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchangeAdd(volatile LONG* target, LONG value) {
  return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
inline LONG InterlockedOr(volatile LONG* target, LONG value) { return __atomic_fetch_or(target, value, __ATOMIC_SEQ_CST); }
inline LONG InterlockedAnd(volatile LONG* target, LONG value) {
  return __atomic_fetch_and(target, value, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedIncrement64(volatile LONGLONG* target) {
  return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedDecrement64(volatile LONGLONG* target) {
  return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedExchange64(volatile LONGLONG* target, LONGLONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedCompareExchange64(volatile LONGLONG* target, LONGLONG exchange, LONGLONG comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
inline void* InterlockedExchangePointer(void* volatile* target, void* value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline void* InterlockedCompareExchangePointer(void* volatile* target, void* exchange, void* comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
