// The physical-memory model behind the MDL calls: frames as planned,
// translation back to host memory, and misuse that the target would
// bug-check on.
#include <cstdlib>

#include "src/support/dmaTestSupport.h"

using namespace nDMATest;

namespace {

// Adds only a suite name to tDMAFixture. The alias further down gives the same class a death-test
// name.
class PhysicalMemoryModel : public tDMAFixture {};

constexpr uint64_t kHighFrame = nPlatformHarness::kFirstFrameAbove4G + 5;

// The value is signed, so address(-1) sets every bit and, as an upper limit, excludes no frame.
PHYSICAL_ADDRESS address(int64_t value) { return PHYSICAL_ADDRESS{value}; }

TEST_F(PhysicalMemoryModel, PlannedFramesComeFirstWithinTheLimit) {
  tPhysicalMemory::planFrames({kHighFrame, 0x321, 0x777});
  // The limit is the last byte below 4 GiB, so kHighFrame is passed over and the two pages take
  // 0x321 and 0x777 in planned order.
  MDL* mdl = MmAllocatePagesForMdl(address(0), address(0xFFFFFFFF), address(0), 2 * 4096);
  ASSERT_NE(mdl, nullptr);
  EXPECT_EQ(MmGetMdlPfnArray(mdl)[0], 0x321u) << "the high frame does not fit below 4 GiB";
  EXPECT_EQ(MmGetMdlPfnArray(mdl)[1], 0x777u);
  MDL* high = MmAllocatePagesForMdl(address(0), address(-1), address(0), 4096);
  ASSERT_NE(high, nullptr);
  EXPECT_EQ(MmGetMdlPfnArray(high)[0], kHighFrame) << "a skipped planned frame waits for a request it fits";
  // Gives back the pages only; the MDL itself is a separate block that ExFreePool must release
  // afterwards.
  MmFreePagesFromMdl(high);
  ExFreePool(high);
  MmFreePagesFromMdl(mdl);
  ExFreePool(mdl);
}

TEST_F(PhysicalMemoryModel, PlacementStrideAndShortDelivery) {
  // Frames start at 0x5000 and go up by 4, so the second page gets 0x5004.
  tPhysicalMemory::setPlacement(0x5000, 4);
  // A short delivery still returns an MDL, so a caller learns of it only from the byte count.
  tPhysicalMemory::limitNextPagesForMdl(2);
  MDL* mdl = MmAllocatePagesForMdl(address(0), address(-1), address(0), 3 * 4096);
  ASSERT_NE(mdl, nullptr);
  EXPECT_EQ(MmGetMdlByteCount(mdl), 2 * 4096u) << "fewer pages than asked for";
  EXPECT_EQ(MmGetMdlPfnArray(mdl)[0], 0x5000u);
  EXPECT_EQ(MmGetMdlPfnArray(mdl)[1], 0x5004u);
  MmFreePagesFromMdl(mdl);
  ExFreePool(mdl);
}

TEST_F(PhysicalMemoryModel, DeviceReachesHeldFramesOnly) {
  tPhysicalMemory::planFrames({0x600, 0x601});
  void* memory = MmAllocateContiguousMemory(2 * 4096, address(-1));
  ASSERT_NE(memory, nullptr);
  uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Offset 0xFFC leaves 4 bytes in frame 0x600, and the other 4 go to the start of frame 0x601.
  ASSERT_TRUE(tPhysicalMemory::write(0x600FFC, data, sizeof data)) << "across a frame boundary";
  EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(memory) + 0xFFC, data, sizeof data), 0);
  EXPECT_EQ(tPhysicalMemory::hostAddress(0x601010), static_cast<uint8_t*>(memory) + 0x1010);
  uint8_t back[8] = {};
  // The first 4 bytes lie in held frame 0x601 and the rest would be in 0x602. The read is refused
  // as a whole, so even the reachable part isn't copied.
  EXPECT_FALSE(tPhysicalMemory::read(0x601FFC, back, sizeof back)) << "runs into a frame nobody holds";
  EXPECT_EQ(back[0], 0) << "nothing copied";
  EXPECT_EQ(tPhysicalMemory::hostAddress(0x602000), nullptr);
  MmFreeContiguousMemory(memory);
  EXPECT_FALSE(tPhysicalMemory::read(0x600000, back, 1)) << "freed memory is out of reach";
}

TEST_F(PhysicalMemoryModel, PartialMdlDescribesItsPartOfTheSource) {
  tPhysicalMemory::planFrames({0x700, 0x702, 0x704});
  MDL* source = MmAllocatePagesForMdl(address(0), address(-1), address(0), 3 * 4096);
  ASSERT_NE(source, nullptr);
  // 5000 is one page plus 904 bytes. From there 4000 bytes end at 4904, past the page's end, so
  // the partial MDL needs the source's second and third frames, 0x702 and 0x704.
  void* start = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(MmGetMdlVirtualAddress(source)) + 5000);
  // The size depends on the start address as well as the length, since the offset decides how many
  // pages are touched. The memory comes from malloc and so goes back through std::free, not
  // ExFreePool.
  auto* partial = static_cast<MDL*>(std::malloc(MmSizeOfMdl(start, 4000)));
  // IoBuildPartialMdl works on an MDL whose header is already set up, so this has to come first.
  MmInitializeMdl(partial, start, 4000);
  IoBuildPartialMdl(source, partial, start, 4000);
  EXPECT_EQ(MmGetMdlByteOffset(partial), 5000u - 4096);
  EXPECT_EQ(MmGetMdlByteCount(partial), 4000u);
  EXPECT_EQ(MmGetMdlPfnArray(partial)[0], 0x702u);
  EXPECT_EQ(MmGetMdlPfnArray(partial)[1], 0x704u);
  EXPECT_NE(partial->MdlFlags & MDL_PARTIAL, 0);
  void* mapped = MmMapLockedPagesSpecifyCache(partial, KernelMode, MmCached, nullptr, 0, NormalPagePriority);
  ASSERT_NE(mapped, nullptr);
  // The mapping starts at the described byte, 904 into frame 0x702, not at the start of the page.
  EXPECT_EQ(mapped, tPhysicalMemory::hostAddress((0x702u << 12) + 5000 - 4096));
  EXPECT_NE(partial->MdlFlags & MDL_PARTIAL_HAS_BEEN_MAPPED, 0);
  // Has to come before the source's pages are freed, because freeing pages that are still mapped
  // aborts.
  MmUnmapLockedPages(mapped, partial);
  EXPECT_EQ(partial->MdlFlags & (MDL_PARTIAL_HAS_BEEN_MAPPED | MDL_MAPPED_TO_SYSTEM_VA), 0);
  std::free(partial);
  MmFreePagesFromMdl(source);
  ExFreePool(source);
}

using PhysicalMemoryModelDeathTest = PhysicalMemoryModel;

TEST_F(PhysicalMemoryModelDeathTest, MisuseAborts) {
  // The blocks below run in child processes that die, so their allocations, and the placement set
  // in the last one, never reach the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        MDL* mdl = MmAllocatePagesForMdl(address(0), address(-1), address(0), 4096);
        MmUnmapLockedPages(reinterpret_cast<void*>(0x1000), mdl);
      },
      "not a mapping of this MDL");
  EXPECT_DEATH(
      {
        MDL* mdl = MmAllocatePagesForMdl(address(0), address(-1), address(0), 4096);
        MmMapLockedPagesSpecifyCache(mdl, KernelMode, MmCached, nullptr, 0, NormalPagePriority);
        MmFreePagesFromMdl(mdl);
      },
      "still mapped");
  // The source describes a single page of 4096 bytes, so asking for 4097 goes one byte too far.
  EXPECT_DEATH(
      {
        MDL* source = MmAllocatePagesForMdl(address(0), address(-1), address(0), 4096);
        alignas(MDL) uint8_t small[sizeof(MDL) + 8];
        auto* target = reinterpret_cast<MDL*>(small);
        MmInitializeMdl(target, nullptr, 100);
        IoBuildPartialMdl(source, target, nullptr, 4096 + 1);
      },
      "runs past the source");
  // The first allocation gets frame 0x800 by placement and keeps it, so planning the same frame
  // for the next request is a conflict.
  EXPECT_DEATH(
      {
        tPhysicalMemory::setPlacement(0x800, 1);
        MDL* first = MmAllocatePagesForMdl(address(0), address(-1), address(0), 4096);
        (void)first;
        tPhysicalMemory::planFrames({0x800});
        MmAllocatePagesForMdl(address(0), address(-1), address(0), 4096);
      },
      "planned frame is already in use");
}

}  // namespace
