/*
 * Implements waits on events and kernel mutexes, and fast mutexes, over one process-wide mutex and
 * one condition variable. Setting an event or freeing a mutex happens under that lock and wakes
 * the sleepers, which then test their own object again and take it in the same locked step.
 * trySatisfy does this for events and kernel mutexes, tryTakeFastMutex for fast mutexes. An object
 * has to be initialised first, because its type byte or magic value is checked when it is waited
 * on or taken.
 */
#include "kernel/sync.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "harness/clock.h"

namespace {

using nPlatformHarness::tClock;

// Type bytes of the dispatcher header; anything else is an object that was
// never initialised.
constexpr uint8_t kNotificationEventType = 0x11;
constexpr uint8_t kSynchronizationEventType = 0x12;
constexpr uint8_t kMutexType = 0x13;
constexpr uint32_t kFastMutexMagic = 0x4D747346;  // "FstM"

std::mutex& dispatcherLock() {
  static std::mutex lock;
  return lock;
}

std::condition_variable& dispatcherChanged() {
  static std::condition_variable changed;
  return changed;
}

uintptr_t currentThread() {
  // The address of a thread's own variable differs between live threads and is not null, so owner
  // 0 can mean unowned.
  static thread_local char identity;
  return reinterpret_cast<uintptr_t>(&identity);
}

using nPlatformHarness::bugCheck;

// Tests the object and, when it is satisfied, takes it (a synchronization
// event clears, a mutex gets its owner). Under the dispatcher lock.
bool trySatisfy(DISPATCHER_HEADER* header) {
  switch (header->type) {
    case kNotificationEventType:
      return header->signalState != 0;
    case kSynchronizationEventType:
      if (header->signalState == 0) return false;
      header->signalState = 0;
      return true;
    case kMutexType: {
      auto* mutex = reinterpret_cast<KMUTEX*>(header);
      // Signal state 0 means owned; the owner passes anyway and only deepens the recursion count.
      if (header->signalState == 0 && mutex->owner != currentThread()) return false;
      header->signalState = 0;
      mutex->owner = currentThread();
      ++mutex->recursion;
      return true;
    }
    default:
      bugCheck("wait on an object that is not an initialised event or mutex");
  }
}

uint64_t saturatingTimes100(uint64_t ticks) { return ticks > UINT64_MAX / 100 ? UINT64_MAX : ticks * 100; }

// The deadline of a bounded wait, in clock nanoseconds.
uint64_t deadlineOf(LONGLONG timeout) {
  uint64_t now = tClock::nowNanoseconds();
  // A positive timeout is already absolute, so the current time is not added: 50 gives 5000 ns.
  if (timeout > 0) return saturatingTimes100(static_cast<uint64_t>(timeout));
  // Negating INT64_MIN would overflow, so its magnitude 2^63 is written out. A timeout of
  // -10000000 gives 1000000000 ns, one second from now.
  uint64_t relative = saturatingTimes100(timeout == INT64_MIN ? uint64_t{1} << 63 : static_cast<uint64_t>(-timeout));
  return relative > UINT64_MAX - now ? UINT64_MAX : now + relative;
}

}  // namespace

void KeInitializeEvent(KEVENT* event, EVENT_TYPE type, BOOLEAN state) {
  std::lock_guard<std::mutex> guard(dispatcherLock());
  event->header.type = type == SynchronizationEvent ? kSynchronizationEventType : kNotificationEventType;
  event->header.signalState = state != 0 ? 1 : 0;
}

LONG KeSetEvent(KEVENT* event, KPRIORITY, BOOLEAN) {
  std::lock_guard<std::mutex> guard(dispatcherLock());
  LONG previous = event->header.signalState;
  event->header.signalState = 1;
  // Waiters on different objects share the condition variable, so waking just one could pick a
  // thread whose object did not change. For a synchronization event, the first waiter to get the
  // lock clears it and the others sleep again.
  dispatcherChanged().notify_all();
  return previous;
}

LONG KeResetEvent(KEVENT* event) {
  std::lock_guard<std::mutex> guard(dispatcherLock());
  LONG previous = event->header.signalState;
  event->header.signalState = 0;
  return previous;
}

void KeClearEvent(KEVENT* event) { KeResetEvent(event); }

LONG KeReadStateEvent(const KEVENT* event) {
  std::lock_guard<std::mutex> guard(dispatcherLock());
  return event->header.signalState;
}

void KeInitializeMutex(KMUTEX* mutex, ULONG level) {
  std::lock_guard<std::mutex> guard(dispatcherLock());
  mutex->header.type = kMutexType;
  mutex->header.signalState = 1;
  mutex->owner = 0;
  mutex->recursion = 0;
  mutex->level = level;
}

LONG KeReleaseMutex(KMUTEX* mutex, BOOLEAN) {
  std::lock_guard<std::mutex> guard(dispatcherLock());
  if (mutex->header.type != kMutexType) bugCheck("release of an object that is not an initialised mutex");
  if (mutex->owner != currentThread() || mutex->recursion == 0) bugCheck("mutex released by a thread that does not own it");
  LONG previous = mutex->header.signalState;
  // After two takes, the first release only drops the count to 1; the second frees the mutex and
  // wakes the waiters.
  if (--mutex->recursion == 0) {
    mutex->owner = 0;
    mutex->header.signalState = 1;
    dispatcherChanged().notify_all();
  }
  return previous;
}

LONG KeReadStateMutex(const KMUTEX* mutex) {
  std::lock_guard<std::mutex> guard(dispatcherLock());
  return mutex->header.signalState;
}

NTSTATUS KeWaitForSingleObject(void* object, KWAIT_REASON, KPROCESSOR_MODE, BOOLEAN, const LARGE_INTEGER* timeout) {
  auto* header = static_cast<DISPATCHER_HEADER*>(object);
  bool testOnly = timeout != nullptr && timeout->QuadPart == 0;
  // A zero timeout cannot block, so it skips this check and may be used at DISPATCH level.
  if (!testOnly) nPlatformHarness::assertMayWait("wait on a dispatcher object");
  std::unique_lock<std::mutex> guard(dispatcherLock());
  if (trySatisfy(header)) return kStatusSuccess;
  if (testOnly) return kStatusTimeout;
  if (timeout == nullptr) {
    dispatcherChanged().wait(guard, [header] { return trySatisfy(header); });
    return kStatusSuccess;
  }
  uint64_t deadline = deadlineOf(timeout->QuadPart);
  // No real sleep happens here: the clock jumps to the deadline, or stays put if that has already
  // passed.
  if (tClock::isVirtual()) {
    uint64_t now = tClock::nowNanoseconds();
    if (deadline > now) tClock::advance(deadline - now);
    return kStatusTimeout;
  }
  for (;;) {
    uint64_t now = tClock::nowNanoseconds();
    if (now >= deadline) return kStatusTimeout;
    uint64_t left = deadline - now;
    constexpr uint64_t kLongest = static_cast<uint64_t>(INT64_MAX);
    // The time left is capped so the cast to a signed count cannot turn negative. After a wake or
    // a timeout the object is tested before the deadline is checked again, so a signal at the last
    // moment still counts.
    dispatcherChanged().wait_for(guard, std::chrono::nanoseconds(static_cast<int64_t>(left < kLongest ? left : kLongest)));
    if (trySatisfy(header)) return kStatusSuccess;
  }
}

ULONGLONG KeQueryInterruptTime() { return tClock::nowNanoseconds() / 100; }

void ExInitializeFastMutex(FAST_MUTEX* mutex) {
  std::lock_guard<std::mutex> guard(dispatcherLock());
  mutex->initialized = kFastMutexMagic;
  mutex->held = 0;
  mutex->owner = 0;
  mutex->oldIrql = PASSIVE_LEVEL;
}

namespace {

// Under the dispatcher lock; the caller has raised to APC level.
bool tryTakeFastMutex(FAST_MUTEX* mutex) {
  if (mutex->initialized != kFastMutexMagic) bugCheck("fast mutex used before it was initialised");
  // Waiting here would never end, as the thread that has to release the mutex is the one asking
  // for it.
  if (mutex->held != 0 && mutex->owner == currentThread()) bugCheck("fast mutex acquired twice by one thread");
  if (mutex->held != 0) return false;
  mutex->held = 1;
  mutex->owner = currentThread();
  return true;
}

}  // namespace

void ExAcquireFastMutex(FAST_MUTEX* mutex) {
  if (KeGetCurrentIrql() > APC_LEVEL) bugCheck("fast mutex acquired above APC level");
  KIRQL old;
  KeRaiseIrql(APC_LEVEL, &old);
  std::unique_lock<std::mutex> guard(dispatcherLock());
  dispatcherChanged().wait(guard, [mutex] { return tryTakeFastMutex(mutex); });
  // Written only after the mutex is taken, since until then the field may hold the level saved by
  // the current holder.
  mutex->oldIrql = old;
}

BOOLEAN ExTryToAcquireFastMutex(FAST_MUTEX* mutex) {
  if (KeGetCurrentIrql() > APC_LEVEL) bugCheck("fast mutex acquired above APC level");
  KIRQL old;
  KeRaiseIrql(APC_LEVEL, &old);
  std::lock_guard<std::mutex> guard(dispatcherLock());
  if (!tryTakeFastMutex(mutex)) {
    KeLowerIrql(old);
    return 0;
  }
  mutex->oldIrql = old;
  return 1;
}

void ExReleaseFastMutex(FAST_MUTEX* mutex) {
  KIRQL old;
  {
    std::lock_guard<std::mutex> guard(dispatcherLock());
    if (mutex->initialized != kFastMutexMagic || mutex->held == 0 || mutex->owner != currentThread())
      bugCheck("fast mutex released by a thread that does not hold it");
    // Read before the unlock, because the next holder overwrites it.
    old = mutex->oldIrql;
    mutex->held = 0;
    mutex->owner = 0;
    dispatcherChanged().notify_all();
  }
  KeLowerIrql(old);
}
