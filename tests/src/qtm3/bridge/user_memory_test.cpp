// The user memory handle over the platform's processes and its user-mode
// mapping of locked pages: mapping from the owning process and refusal
// from another, unmapping, nothing to map, a failed mapping, the refused
// re-assignment of a mapped handle, and the block's shared references.
#include <gtest/gtest.h>

#include <cstring>

#include "hwtspTestSupport.h"
#include "kernel/process.h"
#include "qtm3/bridge/tQTM3UserMemoryHandle.h"

namespace nHWTSPTest {
namespace {

using nPlatformHarness::tProcesses;
using nPlatformHarness::tProcessScope;

// Two different, nonzero ids: 0 is what a handle reports as its owner after an unmap.
constexpr uint64_t kOwner = 0x4D2;
constexpr uint64_t kOther = 0x10E1;

class tUserMemory : public nBusTest::tBusFixture {
 protected:
  void SetUp() override {
    tBusFixture::SetUp();
    // The count is compared with this starting value in TearDown, so each test must remove the
    // mappings it makes.
    _mappingsBefore = tProcesses::liveUserMappings();
  }
  void TearDown() override {
    EXPECT_EQ(tProcesses::liveUserMappings(), _mappingsBefore) << "a user mapping left behind";
    // The injected failure is global state and would otherwise carry over into the next test.
    tProcesses::failUserMappings(0);
    tBusFixture::TearDown();
  }
  // A page list of `bytes` whose kernel view holds a pattern.
  static void fill(tQTM3PageList& list, uint64_t bytes, uint8_t seed) {
    tStatus2 status;
    list.allocate(bytes, tStatusRef::of(status));
    auto* kernel = static_cast<uint8_t*>(list.getKernelPointer(tStatusRef::of(status)));
    ASSERT_EQ(status.getCode(), 0);
    // Byte k holds seed + k modulo 256, so with seed 0x30 byte 5 reads 0x35. Different seeds tell
    // two blocks apart through their mappings.
    for (uint64_t k = 0; k < bytes; ++k) kernel[k] = static_cast<uint8_t>(seed + k);
  }

 private:
  uint64_t _mappingsBefore = 0;
};

TEST_F(tUserMemory, TheOwnerMapsOnceAndAnotherProcessIsRefused) {
  tQTM3PageList memory;
  fill(memory, 704, 0x30);
  tQTM3UserMemoryHandle handle;
  tStatus2 status;
  void* address = nullptr;
  {
    tProcessScope owner(kOwner);
    handle.assign(memory, status);
    address = handle.map(status);
    ASSERT_EQ(status.getCode(), 0);
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(address)[5], 0x35) << "the process sees the driver's memory";
    // A repeated map() from the owner hands back the stored address and makes no second mapping,
    // so a single unmap() is enough.
    EXPECT_EQ(handle.map(status), address) << "the same mapping again";
    EXPECT_EQ(tProcesses::liveUserMappings(kOwner), 1u) << "mapped once";
    EXPECT_EQ(handle.ownerProcessId(), kOwner);
  }
  {
    tProcessScope other(kOther);
    EXPECT_EQ(handle.map(status), nullptr);
    EXPECT_EQ(status.getCode(), kErrUserMemoryOtherProcess);
    EXPECT_EQ(fileOf(status), tQTM3UserMemoryHandle::kSource);
    // `status` still carries the refusal from map(), so unmap() gets a new one; a failed status
    // would make it return false for another reason.
    tStatus2 clean;
    EXPECT_FALSE(handle.unmap(clean)) << "not its mapping";
    EXPECT_EQ(clean.getCode(), 0) << "and nothing reported";
    EXPECT_EQ(tProcesses::liveUserMappings(kOwner), 1u) << "the mapping is kept for its owner";
  }
  {
    tProcessScope owner(kOwner);
    // fresh() makes the failed status usable again; without it map() would do nothing and return
    // null.
    EXPECT_EQ(handle.map(fresh(status)), address) << "the owner still gets its address";
    EXPECT_TRUE(handle.unmap(status));
    EXPECT_EQ(handle.userAddress(), nullptr);
    EXPECT_EQ(handle.ownerProcessId(), 0u);
    EXPECT_EQ(tProcesses::liveUserMappings(), 0u);
    EXPECT_TRUE(handle.unmap(status)) << "nothing mapped: true";
  }
  // Once unmapped, any process may map it.
  tProcessScope other(kOther);
  // The block was assigned while kOwner was current, yet kOther can map it now: ownership comes
  // from the mapping, not from assign().
  EXPECT_NE(handle.map(status), nullptr);
  EXPECT_EQ(handle.ownerProcessId(), kOther);
  EXPECT_TRUE(handle.unmap(status));
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(tUserMemory, AHandleNeverMappedUnmapsToTrue) {
  tQTM3UserMemoryHandle handle;
  tStatus2 status;
  EXPECT_TRUE(handle.unmap(status));
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(tUserMemory, NothingToMapIsRefused) {
  tQTM3PageList empty;
  tQTM3UserMemoryHandle handle;
  tStatus2 status;
  tProcessScope owner(kOwner);
  EXPECT_EQ(handle.map(status), nullptr) << "never assigned";
  EXPECT_EQ(status.getCode(), kErrUserMemoryNothingToMap);
  handle.assign(empty, fresh(status));
  EXPECT_EQ(handle.map(status), nullptr);
  EXPECT_EQ(status.getCode(), kErrUserMemoryNothingToMap);
  // The owner is recorded before the block is checked, so a nonzero owner does not prove that a
  // mapping exists; userAddress() tells that.
  EXPECT_EQ(handle.ownerProcessId(), kOwner) << "the caller is taken as the owner first";
  EXPECT_EQ(tProcesses::liveUserMappings(), 0u);
}

TEST_F(tUserMemory, AFailedMappingLeavesTheHandleUnmapped) {
  tQTM3PageList memory;
  fill(memory, 4096, 1);
  tQTM3UserMemoryHandle handle;
  tStatus2 status;
  tProcessScope owner(kOwner);
  handle.assign(memory, status);
  // Fails one mapping. The retry below then succeeds with the same block still assigned.
  tProcesses::failUserMappings(1);
  EXPECT_EQ(handle.map(status), nullptr);
  EXPECT_EQ(status.getCode(), kErrUserMemoryMapFailed);
  EXPECT_EQ(handle.userAddress(), nullptr);
  EXPECT_NE(handle.map(fresh(status)), nullptr) << "the next try maps";
  EXPECT_TRUE(handle.unmap(status));
}

TEST_F(tUserMemory, AMappedHandleRefusesANewBlockAndUnmapsTheOneItMapped) {
  tQTM3PageList first;
  tQTM3PageList second;
  fill(first, 704, 0x10);
  fill(second, 8192, 0x80);
  tQTM3UserMemoryHandle handle;
  tStatus2 status;
  tProcessScope owner(kOwner);
  handle.assign(first, status);
  void* address = handle.map(status);
  ASSERT_NE(address, nullptr);
  // Kept to show that the refused assign() leaves the block in place: the pages have to be
  // unmapped with the MDL they were mapped with, so the block must not change while mapped.
  MDL* mapped = handle.block().getMdl();

  handle.assign(second, status);
  EXPECT_EQ(status.getCode(), kErrNotAllowed);
  EXPECT_EQ(handle.block().getMdl(), mapped) << "still the block it mapped";
  EXPECT_EQ(handle.size(), 704u);
  // The one reference is the page list's own. After the accepted assign() below, the handle's
  // makes it 2.
  EXPECT_EQ(second.getBlock().getReferenceCount(), 1u) << "no reference taken";
  EXPECT_EQ(handle.userAddress(), address);

  // The unmap goes through the MDL the mapping was made from (the stand-in
  // would stop on any other).
  EXPECT_TRUE(handle.unmap(fresh(status)));
  handle.assign(second, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(first.getBlock().getReferenceCount(), 1u) << "the old reference dropped";
  EXPECT_EQ(second.getBlock().getReferenceCount(), 2u);
  EXPECT_EQ(handle.size(), 8192u);
  void* again = handle.map(status);
  ASSERT_NE(again, nullptr);
  // 0x80 + 1 = 0x81 is the second list's pattern; the first would show 0x11.
  EXPECT_EQ(static_cast<uint8_t*>(again)[1], 0x81);
  EXPECT_TRUE(handle.unmap(status));
}

TEST_F(tUserMemory, TheHandleSharesTheBlockUntilItGoes) {
  tQTM3PageList memory;
  fill(memory, 704, 0);
  {
    // Declared before the handle and therefore destroyed after it, so the handle's destructor
    // still runs in the owning process and can remove the mapping left in place below.
    tProcessScope owner(kOwner);
    tQTM3UserMemoryHandle handle;
    tStatus2 status;
    handle.assign(memory, status);
    handle.assign(memory, status);
    EXPECT_EQ(memory.getBlock().getReferenceCount(), 2u) << "assigning again drops the earlier reference";
    EXPECT_NE(handle.map(status), nullptr);
  }
  EXPECT_EQ(memory.getBlock().getReferenceCount(), 1u);
  EXPECT_EQ(tProcesses::liveUserMappings(), 0u) << "the owner's mapping went with the handle";
}

TEST_F(tUserMemory, EveryOperationDoesNothingOnAFailedStatus) {
  tQTM3PageList memory;
  fill(memory, 704, 0);
  tQTM3UserMemoryHandle handle;
  tStatus2 status;
  fail(status);
  handle.assign(memory, status);
  EXPECT_EQ(handle.size(), 0u);
  EXPECT_EQ(handle.map(status), nullptr);
  // False, although nothing is mapped: the failed status is checked before the case that answers
  // true for an unmapped handle.
  EXPECT_FALSE(handle.unmap(status));
  EXPECT_EQ(status.getCode(), -50150);
}

using tUserMemoryDeathTest = tUserMemory;

TEST_F(tUserMemoryDeathTest, TheStandInStopsAnUnmapFromAnotherProcess) {
  // In this style the child process runs the test again from its start instead of going on from a
  // fork, so it makes its own mapping before it reaches the statement that should die.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // No system mapping of these pages, so the address names the user one
  // only.
  tQTM3PageList memory;
  tStatus2 status;
  memory.allocate(704, tStatusRef::of(status));
  MDL* mdl = memory.getBlock().getMdl();
  void* address = nullptr;
  {
    tProcessScope owner(kOwner);
    // A UserMode mapping goes into the address space of the current process, so the scope around
    // this call decides who owns it.
    address = MmMapLockedPagesSpecifyCache(mdl, UserMode, MmCached, nullptr, 0, NormalPagePriority);
    ASSERT_NE(address, nullptr);
  }
  EXPECT_DEATH(
      {
        tProcessScope other(kOther);
        MmUnmapLockedPages(address, mdl);
      },
      "another process");
  // The fatal unmap happened in the child process. The mapping in this one still exists and must
  // be removed by its owner, or TearDown would count it as left behind.
  tProcessScope owner(kOwner);
  MmUnmapLockedPages(address, mdl);
}

}  // namespace
}  // namespace nHWTSPTest
