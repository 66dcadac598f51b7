/*
 * Keeps an interrupt level for each thread and a spin lock built on one atomic flag. The plain
 * acquire and release wrap the DPC-level pair, adding the raise before the lock and the lowering
 * after it, and a broken rule ends in bugCheck.
 */
#include "kernel/spinlock.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

thread_local KIRQL tCurrentIrql = PASSIVE_LEVEL;

}  // namespace

using nPlatformHarness::bugCheck;

KIRQL KeGetCurrentIrql() { return tCurrentIrql; }

void KeRaiseIrql(KIRQL newIrql, KIRQL* oldIrql) {
  if (newIrql < tCurrentIrql) bugCheck("IRQL raised to a lower level");
  *oldIrql = tCurrentIrql;
  tCurrentIrql = newIrql;
}

void KeLowerIrql(KIRQL newIrql) {
  if (newIrql > tCurrentIrql) bugCheck("IRQL lowered to a higher level");
  tCurrentIrql = newIrql;
}

void KeInitializeSpinLock(KSPIN_LOCK* lock) { lock->held.store(false); }

void KeAcquireSpinLock(KSPIN_LOCK* lock, KIRQL* oldIrql) {
  // A caller already above DISPATCH keeps its level, since raising to a lower one aborts: from 0
  // the level becomes 2, from 5 it stays 5.
  KeRaiseIrql(DISPATCH_LEVEL > tCurrentIrql ? DISPATCH_LEVEL : tCurrentIrql, oldIrql);
  KeAcquireSpinLockAtDpcLevel(lock);
}

void KeReleaseSpinLock(KSPIN_LOCK* lock, KIRQL oldIrql) {
  // The lock goes first, so the thread does not drop below DISPATCH level while still holding it.
  KeReleaseSpinLockFromDpcLevel(lock);
  KeLowerIrql(oldIrql);
}

void KeAcquireSpinLockAtDpcLevel(KSPIN_LOCK* lock) {
  if (tCurrentIrql < DISPATCH_LEVEL) bugCheck("spin lock taken below DISPATCH level");
  while (lock->held.exchange(true, std::memory_order_acquire)) std::this_thread::yield();
}

void KeReleaseSpinLockFromDpcLevel(KSPIN_LOCK* lock) {
  if (!lock->held.load()) bugCheck("spin lock released that was not held");
  lock->held.store(false, std::memory_order_release);
}

namespace nPlatformHarness {
void bugCheck(const char* what) {
  std::fprintf(stderr, "kernel: %s at IRQL %u\n", what, static_cast<unsigned>(tCurrentIrql));
  std::abort();
}

void assertMayWait(const char* what) {
  if (tCurrentIrql > APC_LEVEL) bugCheck(what);
}
}  // namespace nPlatformHarness
