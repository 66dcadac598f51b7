#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "harness/clock.h"
#include "hob/sync.h"
#include "hob/time.h"
#include "kernel/spinlock.h"
#include "kernel/sync.h"

namespace {

using nPlatformHarness::tClock;
using nPlatformHarness::tVirtualClockScope;

// A negative timeout counts from now, in units of 100 ns, so 50'000 ticks are 5 ms. Zero only
// polls, and a positive value is an absolute time.
LARGE_INTEGER relative100ns(LONGLONG ticks) { return LARGE_INTEGER{-ticks}; }

// Every way of waiting aborts at DISPATCH level, the way the target would
// bug-check; a zero-timeout test of an event is allowed there.
TEST(IrqlDeathTest, WaitingAtDispatchLevelAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Taking the spin lock is what raises the IRQL to DISPATCH_LEVEL. The release is reached only
  // when wait() returns, as in the zero-timeout case.
  auto atDispatch = [](auto&& wait) {
    KSPIN_LOCK lock;
    KeInitializeSpinLock(&lock);
    KIRQL old;
    KeAcquireSpinLock(&lock, &old);
    wait();
    KeReleaseSpinLock(&lock, old);
  };
  KEVENT event;
  KeInitializeEvent(&event, NotificationEvent, 0);
  KMUTEX mutex;
  KeInitializeMutex(&mutex, 0);
  FAST_MUTEX fast;
  ExInitializeFastMutex(&fast);

  // A null timeout would wait forever on this unset event, so the level has to be checked before
  // the wait begins.
  EXPECT_DEATH(atDispatch([&] { KeWaitForSingleObject(&event, Executive, KernelMode, 0, nullptr); }), "IRQL 2");
  EXPECT_DEATH(atDispatch([&] {
                 LARGE_INTEGER t = relative100ns(10);
                 // The mutex is free and could be taken at once. It still aborts, because the rule
                 // is about the level and a nonzero timeout, not about whether the wait would
                 // block.
                 KeWaitForSingleObject(&mutex, Executive, KernelMode, 0, &t);
               }),
               "IRQL 2");
  EXPECT_DEATH(atDispatch([&] { ExAcquireFastMutex(&fast); }), "above APC");
  EXPECT_DEATH(atDispatch([] { tThreadUtility::sleep(1); }), "slept");
  EXPECT_DEATH(atDispatch([] { tThreadUtility::yield(); }), "yielded");
  EXPECT_DEATH(atDispatch([] {
                 // A local parameter block that hides the KEVENT of the same name.
                 tSyncParameters event{1, 2, 12, 0};
                 iSync* sync = syncOpen(event, nullptr);
                 sync->wait(1);
               }),
               "waited on");

  atDispatch([&] {
    LARGE_INTEGER zero{0};
    EXPECT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, 0, &zero), kStatusTimeout);
  });
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
}

TEST(IrqlDeathTest, MisusedLocksAbort) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  KMUTEX mutex;
  KeInitializeMutex(&mutex, 0);
  EXPECT_DEATH(KeReleaseMutex(&mutex, 0), "does not own");
  FAST_MUTEX fast;
  ExInitializeFastMutex(&fast);
  // Unlike a kernel mutex, a fast mutex can't be taken again by its holder. Both acquires happen
  // in the child, so in the parent the mutex is still free for the release check below.
  EXPECT_DEATH(
      {
        ExAcquireFastMutex(&fast);
        ExAcquireFastMutex(&fast);
      },
      "twice");
  EXPECT_DEATH(ExReleaseFastMutex(&fast), "does not hold");
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  // KeRaiseIrql may only go up. The call runs in the child, so the parent's old still holds the
  // level to return to.
  EXPECT_DEATH(KeRaiseIrql(PASSIVE_LEVEL, &old), "lower level");
  KeLowerIrql(old);
}

TEST(KernelSync, FastMutexRaisesToApcAndRestores) {
  FAST_MUTEX fast;
  ExInitializeFastMutex(&fast);
  ExAcquireFastMutex(&fast);
  EXPECT_EQ(KeGetCurrentIrql(), APC_LEVEL);
  std::atomic<bool> otherGotIt{false};
  std::thread other([&] {
    // The IRQL belongs to each thread: the holder is at APC_LEVEL while this one stays at
    // PASSIVE_LEVEL, and a failed try must leave it there.
    otherGotIt = ExTryToAcquireFastMutex(&fast) != 0;
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
  });
  other.join();
  EXPECT_FALSE(otherGotIt);
  ExReleaseFastMutex(&fast);
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
}

TEST(KernelSync, FastMutexExcludesOtherThreads) {
  FAST_MUTEX fast;
  ExInitializeFastMutex(&fast);
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        ExAcquireFastMutex(&fast);
        int seen = counter;
        // Yielding between the read and the write invites another thread in. Without exclusion
        // increments would be lost and the sum would fall short of 4 * 2000.
        std::this_thread::yield();
        counter = seen + 1;
        ExReleaseFastMutex(&fast);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 8000);
}

TEST(KernelSync, KernelMutexIsRecursiveForItsOwnerOnly) {
  KMUTEX mutex;
  KeInitializeMutex(&mutex, 0);
  // 1 means free. Each acquire by the owner takes one off, so two of them give -1, and the
  // releases go back through 0, still owned, to 1.
  EXPECT_EQ(KeReadStateMutex(&mutex), 1);
  ASSERT_EQ(KeWaitForSingleObject(&mutex, Executive, KernelMode, 0, nullptr), kStatusSuccess);
  ASSERT_EQ(KeWaitForSingleObject(&mutex, Executive, KernelMode, 0, nullptr), kStatusSuccess);
  NTSTATUS fromOther = kStatusSuccess;
  std::thread other([&] {
    // The owner is about to block in join(), so a wait without a limit here would deadlock.
    LARGE_INTEGER zero{0};
    fromOther = KeWaitForSingleObject(&mutex, Executive, KernelMode, 0, &zero);
  });
  other.join();
  EXPECT_EQ(fromOther, kStatusTimeout);
  KeReleaseMutex(&mutex, 0);
  EXPECT_EQ(KeReadStateMutex(&mutex), 0);
  KeReleaseMutex(&mutex, 0);
  EXPECT_EQ(KeReadStateMutex(&mutex), 1);
}

TEST(KernelSync, EventKindsAndStates) {
  LARGE_INTEGER zero{0};
  KEVENT notification;
  KeInitializeEvent(&notification, NotificationEvent, 0);
  EXPECT_EQ(KeWaitForSingleObject(&notification, Executive, KernelMode, 0, &zero), kStatusTimeout);
  // Returns the state before the call, which is why the second set gives 1.
  EXPECT_EQ(KeSetEvent(&notification, 0, 0), 0);
  EXPECT_EQ(KeSetEvent(&notification, 0, 0), 1);
  EXPECT_EQ(KeWaitForSingleObject(&notification, Executive, KernelMode, 0, &zero), kStatusSuccess);
  // Succeeds again because a wait doesn't reset a notification event. The synchronization event
  // below lets one wait through and is then unset.
  EXPECT_EQ(KeWaitForSingleObject(&notification, Executive, KernelMode, 0, &zero), kStatusSuccess);
  EXPECT_EQ(KeResetEvent(&notification), 1);
  EXPECT_EQ(KeReadStateEvent(&notification), 0);

  KEVENT synchronization;
  KeInitializeEvent(&synchronization, SynchronizationEvent, 1);
  EXPECT_EQ(KeWaitForSingleObject(&synchronization, Executive, KernelMode, 0, &zero), kStatusSuccess);
  EXPECT_EQ(KeWaitForSingleObject(&synchronization, Executive, KernelMode, 0, &zero), kStatusTimeout);
  KeSetEvent(&synchronization, 0, 0);
  KeClearEvent(&synchronization);
  EXPECT_EQ(KeWaitForSingleObject(&synchronization, Executive, KernelMode, 0, &zero), kStatusTimeout);
}

TEST(KernelSync, EventWakesAWaiterOnAnotherThread) {
  KEVENT event;
  KeInitializeEvent(&event, NotificationEvent, 0);
  std::thread setter([&] {
    // Gives the main thread time to block first. If the set wins the race anyway, the event stays
    // set and the wait still succeeds.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    KeSetEvent(&event, 0, 0);
  });
  // 100'000'000 * 100 ns is 10 s, so a lost wake-up fails the test instead of hanging it.
  LARGE_INTEGER tenSeconds = relative100ns(100'000'000);
  EXPECT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, 0, &tenSeconds), kStatusSuccess);
  setter.join();
}

// Under the virtual clock a bounded wait ends at once at its deadline.
TEST(KernelSync, TimedWaitsFollowTheVirtualClock) {
  tVirtualClockScope virtualClock;
  KEVENT event;
  KeInitializeEvent(&event, NotificationEvent, 0);
  uint64_t start = tClock::nowNanoseconds();
  LARGE_INTEGER fiveMs = relative100ns(50'000);
  EXPECT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, 0, &fiveMs), kStatusTimeout);
  // The clock lands exactly on the deadline: 50'000 * 100 ns is 5'000'000 ns.
  EXPECT_EQ(tClock::nowNanoseconds() - start, 5'000'000u);

  // A positive value is a point on the interrupt-time scale, here 30 ticks or 3 µs ahead.
  LARGE_INTEGER absolute{static_cast<LONGLONG>(KeQueryInterruptTime() + 30)};
  EXPECT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, 0, &absolute), kStatusTimeout);
  EXPECT_EQ(KeQueryInterruptTime(), static_cast<ULONGLONG>(absolute.QuadPart));

  // Tick 1 is long gone after the waits above, so this one times out without moving the clock.
  LARGE_INTEGER past{1};
  uint64_t before = tClock::nowNanoseconds();
  EXPECT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, 0, &past), kStatusTimeout);
  EXPECT_EQ(tClock::nowNanoseconds(), before);

  KeSetEvent(&event, 0, 0);
  // An event that is already set ends the wait before its timeout matters, so no virtual time
  // passes.
  EXPECT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, 0, &fiveMs), kStatusSuccess);
  EXPECT_EQ(tClock::nowNanoseconds(), before);
}

TEST(KernelSync, InterlockedOperations) {
  volatile LONG value = 5;
  // Increment and decrement return the new value, while the exchange, compare, or and and calls
  // return the old one.
  EXPECT_EQ(InterlockedIncrement(&value), 6);
  EXPECT_EQ(InterlockedDecrement(&value), 5);
  EXPECT_EQ(InterlockedExchange(&value, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&value, 3), 9);
  // The last argument is the comparand: 7 doesn't match 9 + 3 = 12, so nothing is stored. With 12
  // in the next call the 1 goes in, then 1 | 6 = 7 and 7 & 5 = 5.
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 7), 12);
  EXPECT_EQ(value, 12);
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 12), 12);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(InterlockedOr(&value, 6), 1);
  EXPECT_EQ(InterlockedAnd(&value, 5), 7);
  EXPECT_EQ(value, 5);

  // Needs more than 32 bits, so an operation that worked on the low half alone would be noticed.
  volatile LONGLONG wide = INT64_C(0x100000000);
  EXPECT_EQ(InterlockedIncrement64(&wide), INT64_C(0x100000001));
  EXPECT_EQ(InterlockedCompareExchange64(&wide, 3, INT64_C(0x100000001)), INT64_C(0x100000001));
  EXPECT_EQ(wide, 3);

  int a = 0, b = 0;
  void* volatile slot = &a;
  // Null doesn't match, so the slot keeps &a, as the next exchange confirms by returning it.
  EXPECT_EQ(InterlockedCompareExchangePointer(&slot, &b, nullptr), &a);
  EXPECT_EQ(InterlockedExchangePointer(&slot, &b), &a);
  EXPECT_EQ(slot, &b);

  volatile LONG shared = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) InterlockedIncrement(&shared);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(shared, 40000);
}

}  // namespace
