// Running in another process's context: an attach makes that process the
// current one until the matching detach (the pairs nest), so a driver can
// undo that process's user mapping from anywhere; a read-only user mapping
// is known as such to the process that made it.
#include <gtest/gtest.h>

#include "kernel/mdl.h"
#include "kernel/process.h"
#include "src/support/dmaTestSupport.h"

namespace {

using nPlatformHarness::tProcesses;
using nPlatformHarness::tProcessScope;

constexpr uint64_t kOwner = 0x4D2;
constexpr uint64_t kOther = 0x10E1;

class ProcessAttach : public nDMATest::tDMAFixture {};

TEST_F(ProcessAttach, AttachingMakesAProcessCurrentUntilTheDetachAndNests) {
  tProcessScope other(kOther);
  KAPC_STATE outer;
  KeStackAttachProcess(kOwner, &outer);
  EXPECT_EQ(PsGetCurrentProcessId(), kOwner);
  KAPC_STATE inner;
  KeStackAttachProcess(0x77, &inner);
  EXPECT_EQ(PsGetCurrentProcessId(), 0x77u);
  KeUnstackDetachProcess(&inner);
  EXPECT_EQ(PsGetCurrentProcessId(), kOwner);
  KeUnstackDetachProcess(&outer);
  EXPECT_EQ(PsGetCurrentProcessId(), kOther);
}

TEST_F(ProcessAttach, AMappingIsUndoneFromAnotherProcessByAttachingToItsOwner) {
  MDL* mdl = MmAllocatePagesForMdl(PHYSICAL_ADDRESS{0}, PHYSICAL_ADDRESS{-1}, PHYSICAL_ADDRESS{0}, 4096);
  ASSERT_NE(mdl, nullptr);
  void* address = nullptr;
  {
    tProcessScope owner(kOwner);
    address = MmMapLockedPagesSpecifyCache(mdl, UserMode, MmCached, nullptr, 0,
                                           NormalPagePriority | MdlMappingNoExecute | MdlMappingNoWrite);
    ASSERT_NE(address, nullptr);
    EXPECT_TRUE(tProcesses::userMappingIsReadOnly(mdl, reinterpret_cast<uintptr_t>(address)));
  }
  {
    tProcessScope other(kOther);
    EXPECT_FALSE(tProcesses::userMappingIsReadOnly(mdl, reinterpret_cast<uintptr_t>(address))) << "not its mapping";
    KAPC_STATE attached;
    KeStackAttachProcess(kOwner, &attached);
    MmUnmapLockedPages(address, mdl);
    KeUnstackDetachProcess(&attached);
  }
  EXPECT_EQ(tProcesses::liveUserMappings(kOwner), 0u);
  MmFreePagesFromMdl(mdl);
  ExFreePool(mdl);
}

}  // namespace
