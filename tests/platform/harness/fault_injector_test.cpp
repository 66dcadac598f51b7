/*
 * Arms the allocation fault injector, makes pool allocations and checks which of them came back
 * null and what the injector counted. Its state is reached through static calls, so the tests
 * share it, and the fixture disarms it after each one. Live block counts are compared around
 * allocate and free calls, for the platform allocator as well as for the pool. The last test arms
 * nothing and checks that a free must name the tag the block was allocated with.
 */
#include <gtest/gtest.h>

#include <vector>

#include "harness/faults.h"
#include "hob/memory.h"
#include "kernel/pool.h"

namespace {

using nPlatformHarness::poolTag;
using nPlatformHarness::tAllocationFaults;

constexpr uint32_t kTagA = poolTag("tstA");
constexpr uint32_t kTagB = poolTag("tstB");

class FaultInjector : public testing::Test {
 protected:
  // Runs even when an ASSERT has left the test body early, so an armed fault can't reach the next
  // test.
  void TearDown() override { tAllocationFaults::disarm(); }
};

// Allocates `count` blocks with the tag, reports which ones failed, frees all.
std::vector<bool> allocateBlocks(uint32_t tag, int count) {
  std::vector<bool> failed;
  std::vector<void*> blocks;
  for (int i = 0; i < count; ++i) {
    void* block = ExAllocatePoolWithTag(NonPagedPoolNx, 16, tag);
    failed.push_back(block == nullptr);
    if (block != nullptr) blocks.push_back(block);
  }
  // Freeing waits until the loop is over, so every attempt is made while the earlier blocks are
  // still held.
  for (void* block : blocks) ExFreePoolWithTag(block, tag);
  return failed;
}

TEST_F(FaultInjector, FailNthFailsExactlyThatOne) {
  // Attempts count from 1, so the third one is index 2 in the result. Counting goes on after the
  // fault, hence 5 attempts.
  tAllocationFaults::failNth(3);
  EXPECT_EQ(allocateBlocks(kTagA, 5), (std::vector<bool>{false, false, true, false, false}));
  EXPECT_TRUE(tAllocationFaults::fired());
  EXPECT_EQ(tAllocationFaults::attempts(), 5u);
}

TEST_F(FaultInjector, FailFromFailsEveryLaterOne) {
  tAllocationFaults::failFrom(2);
  EXPECT_EQ(allocateBlocks(kTagA, 4), (std::vector<bool>{false, true, true, true}));
}

TEST_F(FaultInjector, TagFilterCountsOnlyItsTag) {
  // b2 is the fourth allocation but only the second with kTagB, so it is the one that fails, and
  // attempts() leaves out the two made with kTagA.
  tAllocationFaults::failNth(2, kTagB);
  void* a1 = ExAllocatePoolWithTag(NonPagedPoolNx, 8, kTagA);
  void* b1 = ExAllocatePoolWithTag(NonPagedPoolNx, 8, kTagB);
  void* a2 = ExAllocatePoolWithTag(NonPagedPoolNx, 8, kTagA);
  void* b2 = ExAllocatePoolWithTag(NonPagedPoolNx, 8, kTagB);
  EXPECT_NE(a1, nullptr);
  EXPECT_NE(b1, nullptr);
  EXPECT_NE(a2, nullptr);
  EXPECT_EQ(b2, nullptr);
  EXPECT_EQ(tAllocationFaults::attempts(), 2u);
  ExFreePoolWithTag(a1, kTagA);
  ExFreePoolWithTag(b1, kTagB);
  ExFreePoolWithTag(a2, kTagA);
}

TEST_F(FaultInjector, PlatformAllocatorIsCountedAndFailsToo) {
  // A baseline instead of zero, so blocks already live under this tag don't disturb the check.
  int64_t before = tAllocationFaults::live(nPlatformHarness::kPlatformAllocatorTag);
  void* block = _memNewUsingCRT(32, kMemNonPaged);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(tAllocationFaults::live(nPlatformHarness::kPlatformAllocatorTag), before + 1);
  _memDelete(block);
  EXPECT_EQ(tAllocationFaults::live(nPlatformHarness::kPlatformAllocatorTag), before);

  tAllocationFaults::failNth(1, nPlatformHarness::kPlatformAllocatorTag);
  // Starts at 0 so that the value checked below can only come from the failed call.
  int32_t status = 0;
  EXPECT_EQ(_memNewUsingCRT(32, kMemNonPaged, &status), nullptr);
  EXPECT_EQ(status, -52000);
}

TEST_F(FaultInjector, LiveCountsPerTagAndInTotal) {
  int64_t total = tAllocationFaults::liveTotal();
  void* a = ExAllocatePoolWithTag(PagedPool, 8, kTagA);
  void* b = ExAllocatePoolWithTag(PagedPool, 8, kTagB);
  void* c = ExAllocatePoolWithTag(PagedPool, 8, kTagB);
  EXPECT_EQ(tAllocationFaults::live(kTagA), 1);
  EXPECT_EQ(tAllocationFaults::live(kTagB), 2);
  EXPECT_EQ(tAllocationFaults::liveTotal(), total + 3);
  ExFreePoolWithTag(a, kTagA);
  ExFreePoolWithTag(b, kTagB);
  ExFreePoolWithTag(c, kTagB);
  EXPECT_EQ(tAllocationFaults::liveTotal(), total);
}

TEST_F(FaultInjector, DisarmedAfterDisarmAndFailedBlocksAreNotCounted) {
  int64_t before = tAllocationFaults::live(kTagA);
  tAllocationFaults::failNth(1, kTagA);
  // A refused allocation leaves nothing to free, so the live count must not move.
  EXPECT_EQ(ExAllocatePoolWithTag(PagedPool, 8, kTagA), nullptr);
  EXPECT_EQ(tAllocationFaults::live(kTagA), before);
  tAllocationFaults::disarm();
  EXPECT_FALSE(tAllocationFaults::fired());
  EXPECT_EQ(allocateBlocks(kTagA, 3), (std::vector<bool>{false, false, false}));
}

TEST(PoolDeathTest, FreeWithTheWrongTagAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  void* block = ExAllocatePoolWithTag(PagedPool, 8, kTagA);
  // The bad free happens in the death test's child process. The parent still owns the block and
  // frees it with the right tag.
  EXPECT_DEATH(ExFreePoolWithTag(block, kTagB), "freed with tag");
  ExFreePoolWithTag(block, kTagA);
}

}  // namespace
