// Kernel stand-in: spin locks and the interrupt request level (IRQL), kept
// per thread. Raising to DISPATCH level by a spin lock and then waiting on
// anything is a bug on the target; here it aborts so a test cannot miss it.
#pragma once

#include <atomic>
#include <cstdint>

using KIRQL = uint8_t;
inline constexpr KIRQL PASSIVE_LEVEL = 0;
inline constexpr KIRQL APC_LEVEL = 1;
inline constexpr KIRQL DISPATCH_LEVEL = 2;
inline constexpr KIRQL DEVICE_LEVEL = 5;  // where a service routine runs here

struct KSPIN_LOCK {
  std::atomic<bool> held{false};
};

KIRQL KeGetCurrentIrql();
// Raising lowers nothing and lowering raises nothing: a mismatch aborts.
void KeRaiseIrql(KIRQL newIrql, KIRQL* oldIrql);
void KeLowerIrql(KIRQL newIrql);

void KeInitializeSpinLock(KSPIN_LOCK* lock);
// Raises to DISPATCH level and spins until the lock is free.
void KeAcquireSpinLock(KSPIN_LOCK* lock, KIRQL* oldIrql);
void KeReleaseSpinLock(KSPIN_LOCK* lock, KIRQL oldIrql);
// For callers already at DISPATCH level (deferred routines).
void KeAcquireSpinLockAtDpcLevel(KSPIN_LOCK* lock);
void KeReleaseSpinLockFromDpcLevel(KSPIN_LOCK* lock);

namespace nPlatformHarness {
// What the target would bug-check on: reported with the current IRQL, then
// the process aborts (death tests catch it).
[[noreturn]] void bugCheck(const char* what);
// Every blocking wait calls this first: waiting above APC level aborts with
// the name of what was waited on.
void assertMayWait(const char* what);
}  // namespace nPlatformHarness
