// What the stand-in's IRQL model refuses on the interrupt path, as the
// target would bug-check: paged pool above APC level (allocated or freed),
// any pool above DISPATCH level, where the service routine's claim runs.
#include <gtest/gtest.h>

#include "hob/memory.h"
#include "kernel/pool.h"
#include "kernel/spinlock.h"

namespace {

constexpr ULONG kTag = makePoolTag("Tirq");

// Runs the body at the IRQL and comes back to where it was.
template <class tBody>
void atIrql(KIRQL irql, tBody body) {
  KIRQL old;
  KeRaiseIrql(irql, &old);
  body();
  KeLowerIrql(old);
}

TEST(IrqlModelDeathTest, PoolRefusesWhatTheIrqlDoesNotAllow) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(atIrql(DISPATCH_LEVEL, [] { (void)ExAllocatePoolWithTag(PagedPool, 16, kTag); }),
               "paged pool allocated above APC level at IRQL 2");
  EXPECT_DEATH(
      {
        void* block = ExAllocatePoolWithTag(PagedPool, 16, kTag);
        atIrql(DISPATCH_LEVEL, [&] { ExFreePoolWithTag(block, kTag); });
      },
      "paged pool freed above APC level at IRQL 2");
  EXPECT_DEATH(atIrql(DEVICE_LEVEL, [] { (void)ExAllocatePoolWithTag(NonPagedPoolNx, 16, kTag); }),
               "pool allocated above DISPATCH level at IRQL 5");
  EXPECT_DEATH(atIrql(DISPATCH_LEVEL, [] { (void)_memNewUsingCRT(16, 0); }), "paged pool allocated above APC level");
}

TEST(IrqlModel, PoolServesWhatTheIrqlAllows) {
  atIrql(APC_LEVEL, [] { ExFreePoolWithTag(ExAllocatePoolWithTag(PagedPool, 16, kTag), kTag); });
  atIrql(DISPATCH_LEVEL, [] {
    ExFreePoolWithTag(ExAllocatePoolWithTag(NonPagedPoolNx, 16, kTag), kTag);
    ExFreePoolWithTag(ExAllocatePoolWithTag(NonPagedPool, 16, kTag), kTag);
    _memDelete(_memNewUsingCRT(16, kMemNonPaged));
  });
  // Non-paged memory taken at passive level may be given back at DISPATCH.
  void* block = ExAllocatePoolWithTag(NonPagedPoolNx, 16, kTag);
  atIrql(DISPATCH_LEVEL, [&] { ExFreePoolWithTag(block, kTag); });
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
}

}  // namespace
