// DMA memory blocks, the allocator, the MDL helpers and the page list.
#include <cstdlib>

#include "dmaTestSupport.h"
#include "testkit/sweep.h"

using namespace nDMATest;

namespace {

// Checks how DMA memory is obtained, shared, mapped and given back, using the physical-memory
// model to see frames, mappings and injected failures. Most tests allocate a block, look at it
// through its MDL or its contiguous runs, and let the handle go at the end of the scope, after
// which the base fixture compares the live counts. The status member and the reference to it are
// shared by the calls of one test. Since a held error turns later calls into no-ops, tests that
// expect an error in the middle use a local status instead.
class DMAMemoryBlock : public tDMAFixture {
 protected:
  tStatus2 status;
  tStatusRef ref = tStatusRef::of(status);
};

TEST_F(DMAMemoryBlock, ContiguousOnlyAboveOnePage) {
  // The flag alone does not decide the kind. A request of 4096 bytes with it still gets MDL pages,
  // while 5000 bytes need two pages and so become a contiguous block of 8192.
  struct tCase {
    const char* what;
    uint64_t size;
    uint32_t flags;
    tDMAMemoryKind kind;
    uint64_t byteCount;
  } cases[] = {
      {"one page, contiguous asked", 4096, kDMAFlagContiguous, tDMAMemoryKind::pagesForMdl, 4096},
      {"less than a page, contiguous asked", 100, kDMAFlagContiguous, tDMAMemoryKind::pagesForMdl, 100},
      {"two pages, contiguous asked", 8192, kDMAFlagContiguous, tDMAMemoryKind::contiguous, 8192},
      {"contiguous rounds up to pages", 5000, kDMAFlagContiguous, tDMAMemoryKind::contiguous, 8192},
      {"pages for an MDL keep the size", 5000, 0, tDMAMemoryKind::pagesForMdl, 5000},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    tDMAMemoryBlock block;
    block.allocate(c.size, c.flags, 4096, ref);
    // Stops at the first failure, because the status is shared by the rows and a held error would
    // make the following allocations do nothing.
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_EQ(block.getKind(), c.kind);
    EXPECT_EQ(block.getByteCount(), c.byteCount);
    EXPECT_EQ(block.getReferenceCount(), 1u);
  }
}

TEST_F(DMAMemoryBlock, SizeAndAlignmentOutsideTheTableAreRefused) {
  // Sizes run from 1 to 0xFFFFFFFF, the largest 32-bit value. The accepted alignments here are
  // powers of two up to one page; 0, 3 and 8192 fall outside.
  struct tCase {
    const char* what;
    uint64_t size;
    uint32_t alignment;
    int32_t code;
  } cases[] = {
      {"size 0", 0, 4096, kErrDMABadSize},
      {"size above 32 bits", UINT64_C(0x100000000), 4096, kErrDMABadSize},
      {"alignment 3", 4096, 3, kErrDMABadSize},
      {"alignment 0", 4096, 0, kErrDMABadSize},
      {"alignment 8192", 4096, 8192, kErrDMABadSize},
      {"alignment 1", 4096, 1, 0},
      {"alignment 2", 4096, 2, 0},
      {"alignment 512", 4096, 512, 0},
      {"alignment 4096", 4096, 4096, 0},
      {"largest size", UINT64_C(0xFFFFFFFF), 4096, 0},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row needs its own status, since the error of a refused row would keep the next row from
    // allocating.
    tStatus2 local;
    tDMAMemoryBlock block;
    // Large sizes are given no pages at all, so a size that passes the check ends in a different
    // error code from one that is refused, without the model having to find 4 GiB.
    tPhysicalMemory::limitNextPagesForMdl(c.size > 65536 ? 0 : ~UINT64_C(0));
    block.allocate(c.size, 0, c.alignment, tStatusRef::of(local));
    if (c.size > 65536 && c.code == 0) {
      // The model has no 4 GiB to give: the size passed the check and the
      // pages ran out.
      EXPECT_EQ(local.getCode(), kErrSupportAllocationFailed);
    } else {
      EXPECT_EQ(local.getCode(), c.code);
      EXPECT_EQ(block.isEmpty(), c.code != 0);
    }
    // Lifts the limit again, as a request refused before it asks for pages may leave the limit
    // standing.
    tPhysicalMemory::limitNextPagesForMdl(~UINT64_C(0));
  }
}

TEST_F(DMAMemoryBlock, AnErrorAlreadyHeldAllocatesNothing) {
  status.setCode(-1, "test", "here", 1);
  tDMAMemoryBlock block;
  block.allocate(4096, 0, 4096, ref);
  EXPECT_TRUE(block.isEmpty());
  EXPECT_EQ(status.getCode(), -1);
  // The value 1 is a marker that is never dereferenced. It shows that the output pointer is
  // cleared even when the call does nothing because of the held error.
  MDL* mdl = reinterpret_cast<MDL*>(1);
  EXPECT_EQ(mapPartialMdl(block, 4096, mdl, ref), nullptr);
  EXPECT_EQ(mdl, nullptr);
  EXPECT_EQ(buildMdlForBuffer(this, 16, false, ref), nullptr);
}

TEST_F(DMAMemoryBlock, SharedBlockIsFreedByTheLastHolder) {
  tDMAMemoryBlock first;
  first.allocate(8192, 0, 4096, ref);
  ASSERT_EQ(status.getCode(), 0);
  // Copied now, because the list must still be at hand after both handles have let go of the block
  // and its MDL.
  std::vector<uint64_t> frames = framesOf(first);
  {
    tDMAMemoryBlock second;
    second.share(first);
    EXPECT_EQ(first.getReferenceCount(), 2u);
    EXPECT_EQ(second.getMdl(), first.getMdl());
    // Drops the count from 2 to 1, so this handle becomes empty while the frames stay with the
    // other one.
    first.release();
    EXPECT_TRUE(first.isEmpty());
    for (uint64_t frame : frames) EXPECT_TRUE(tPhysicalMemory::isFrameLive(frame)) << "freed while shared";
    EXPECT_EQ(second.getReferenceCount(), 1u);
  }
  // The second handle went out of scope just above and held the last reference, so its destructor
  // freed the frames.
  for (uint64_t frame : frames) EXPECT_FALSE(tPhysicalMemory::isFrameLive(frame));
  first.release();  // an empty handle does nothing
}

TEST_F(DMAMemoryBlock, AllocatingAgainDropsTheHeldBlock) {
  tDMAMemoryBlock block;
  block.allocate(4096, 0, 4096, ref);
  std::vector<uint64_t> old = framesOf(block);
  block.allocate(4096, 0, 4096, ref);
  ASSERT_EQ(status.getCode(), 0);
  // A frame is live while any block holds it, so this shows both that the old block was freed and
  // that the new one was given another frame.
  EXPECT_FALSE(tPhysicalMemory::isFrameLive(old[0]));
  EXPECT_EQ(live(kDMATag), 1) << "one reference count, not two";
}

TEST_F(DMAMemoryBlock, FramesFollowTheAddressLimit) {
  // Placement starts above 4 GiB, so a frame below that limit can only come from a restriction and
  // not from chance.
  tPhysicalMemory::setPlacement(nPlatformHarness::kFirstFrameAbove4G + 16, 1);
  struct tCase {
    const char* what;
    // The mode belongs to the allocator and the flags to the single call. Either one is enough to
    // keep the frames below 4 GiB.
    uint32_t mode;
    uint32_t flags;
    bool below4G;
  } cases[] = {
      {"no limit", tDMAMemoryAllocator::kAll, 0, false},
      {"flag 2", tDMAMemoryAllocator::kAll, kDMAFlagBelow4G, true},
      {"device reaches only 4 GiB", tDMAMemoryAllocator::kBelow4G, 0, true},
      {"contiguous, device reaches only 4 GiB", tDMAMemoryAllocator::kBelow4G, kDMAFlagContiguous, true},
      {"contiguous, no limit", tDMAMemoryAllocator::kAll, kDMAFlagContiguous, false},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    tDMAMemoryAllocator allocator(c.mode);
    tDMAMemoryBlock block;
    allocator.allocate(block, 3 * 4096, c.flags, ref, 4096);
    ASSERT_EQ(status.getCode(), 0);
    for (uint64_t frame : framesOf(block))
      EXPECT_EQ(frame < nPlatformHarness::kFirstFrameAbove4G, c.below4G) << "frame 0x" << std::hex << frame;
    allocator.free(block);
    EXPECT_TRUE(block.isEmpty());
  }
}

TEST_F(DMAMemoryBlock, UnconfiguredAllocatorRefuses) {
  // Built without a mode, the allocator has no address limit to apply and reports an error rather
  // than choosing one.
  tDMAMemoryAllocator allocator;
  tDMAMemoryBlock block;
  allocator.allocate(block, 4096, 0, ref, 4096);
  EXPECT_EQ(status.getCode(), kErrDMANotConfigured);
  EXPECT_TRUE(block.isEmpty());
}

TEST_F(DMAMemoryBlock, ZeroFillAppliesToContiguousMemory) {
  struct tCase {
    const char* what;
    uint32_t flags;
    bool zero;
  } cases[] = {
      {"contiguous, zero-fill", kDMAFlagContiguous | kDMAFlagZeroFill, true},
      {"contiguous as the kernel gives it", kDMAFlagContiguous, false},
      {"pages for an MDL come zeroed", 0, true},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    tDMAMemoryBlock block;
    block.allocate(8192, c.flags, 4096, ref);
    ASSERT_EQ(status.getCode(), 0);
    std::vector<uint8_t> bytes = readBlock(block);
    bool allZero = true;
    for (uint8_t b : bytes) allZero = allZero && b == 0;
    // The row without zero-fill expects at least one non-zero byte, so it relies on the model
    // handing out contiguous memory that is not cleared.
    EXPECT_EQ(allZero, c.zero);
  }
}

TEST_F(DMAMemoryBlock, ShortPagesFailAndAreGivenBack) {
  tDMAMemoryBlock block;
  // Two pages are needed and one is granted. The handle must end up empty, and the fixture's frame
  // count at the end shows that the single page was returned.
  tPhysicalMemory::limitNextPagesForMdl(1);
  block.allocate(8192, 0, 4096, ref);
  EXPECT_EQ(status.getCode(), kErrSupportAllocationFailed);
  EXPECT_TRUE(block.isEmpty());
}

TEST_F(DMAMemoryBlock, EveryAllocationFailureLeavesAnEmptyHandle) {
  // The two flag values cover both ways of allocating; three pages are asked for because the
  // contiguous flag has no effect up to one page.
  for (uint32_t flags : {0u, kDMAFlagContiguous | kDMAFlagZeroFill}) {
    SCOPED_TRACE(flags);
    nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
      tStatus2 local;
      tDMAMemoryBlock block;
      block.allocate(3 * 4096, flags, 4096, tStatusRef::of(local));
      // The body serves both outcomes: when no fault fired in this run, the same allocation has to
      // succeed. The status and handle are new each time, so an earlier failure cannot carry over.
      if (tAllocationFaults::fired()) {
        EXPECT_EQ(local.getCode(), kErrSupportAllocationFailed);
        EXPECT_TRUE(block.isEmpty());
      } else {
        EXPECT_EQ(local.getCode(), 0);
        EXPECT_FALSE(block.isEmpty());
      }
    });
  }
}

TEST_F(DMAMemoryBlock, ContiguousRunStopsAtTheFirstFrameBreakAndAtTheEnd) {
  // Frames 0x200, 0x201, 0x202 adjacent, then a break, then 0x300.
  tPhysicalMemory::planFrames({0x200, 0x201, 0x202, 0x300});
  tDMAMemoryBlock block;
  // The size is 16284 bytes, so the fourth page is used only up to byte 3996. This keeps the frame
  // break at 12288 apart from the end of the block.
  block.allocate(4 * 4096 - 100, 0, 4096, ref);
  ASSERT_EQ(status.getCode(), 0);
  // An address is the frame number times 4096 plus the offset in the page. Offset 1000 gives
  // 0x200000 + 1000 with 12288 - 1000 = 11288 bytes left before the break; offset 16283 lies 3995
  // bytes into frame 0x300 with one byte left. The offset 1 << 40 would become 0 if it were cut to
  // 32 bits, and would then wrongly yield the first run.
  struct tCase {
    const char* what;
    uint64_t offset;
    tDMARun run;
  } cases[] = {
      {"start", 0, {0x200000, 3 * 4096}},
      {"middle of the first page", 1000, {0x200000 + 1000, 3 * 4096 - 1000}},
      {"last byte before the break", 3 * 4096 - 1, {0x202FFF, 1}},
      {"after the break, capped at the end", 3 * 4096, {0x300000, 4096 - 100}},
      {"last byte", 4 * 4096 - 101, {0x300000 + 4096 - 101, 1}},
      {"at the end", 4 * 4096 - 100, {0, 0}},
      {"far past the end", UINT64_C(1) << 40, {0, 0}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    tDMARun run = getContiguousRun(block, c.offset);
    EXPECT_EQ(run.address, c.run.address);
    EXPECT_EQ(run.length, c.run.length);
  }
  tDMAMemoryBlock empty;
  EXPECT_EQ(getContiguousRun(empty, 0).length, 0u);
}

TEST_F(DMAMemoryBlock, ContiguousBlockIsOneRun) {
  tDMAMemoryBlock block;
  block.allocate(5 * 4096, kDMAFlagContiguous, 4096, ref);
  // Without this check, MDL pages that happened to be adjacent could pass the rest of the test.
  ASSERT_EQ(block.getKind(), tDMAMemoryKind::contiguous);
  tDMARun run = getContiguousRun(block, 4097);
  // Offset 4097 is in the second page, and the run still reaches the end of the block: 20480 -
  // 4097 = 16383 bytes.
  EXPECT_EQ(run.length, 5 * 4096 - 4097u);
  std::vector<uint64_t> frames = framesOf(block);
  for (size_t k = 1; k < frames.size(); ++k) EXPECT_EQ(frames[k], frames[0] + k);
}

TEST_F(DMAMemoryBlock, MapPartialMdlMapsOnceAndOnlyWhatItNeeds) {
  int64_t mappings = live(nPlatformHarness::kSystemMappingTag);
  tDMAMemoryBlock pages;
  pages.allocate(3 * 4096, 0, 4096, ref);
  // The fill goes through physical addresses and not through a kernel mapping, so the block is
  // still unmapped when mapPartialMdl first sees it.
  fillBlock(pages, 3);

  MDL* whole = nullptr;
  auto* address = static_cast<uint8_t*>(mapPartialMdl(pages, 3 * 4096, whole, ref));
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(whole, pages.getMdl()) << "the whole block maps its own MDL";
  EXPECT_EQ(live(nPlatformHarness::kSystemMappingTag), mappings + 1);
  // Offset 5000 is in the second page; its byte is (5000 * 7 + 3) mod 256 = 187.
  EXPECT_EQ(address[5000], patternByte(5000, 3)) << "the mapping shows the block's memory";

  MDL* again = nullptr;
  // Both pointers now name the same MDL and the same single mapping, so the one unmap of the whole
  // block below is enough for both.
  EXPECT_EQ(mapPartialMdl(pages, 3 * 4096, again, ref), address);
  EXPECT_EQ(live(nPlatformHarness::kSystemMappingTag), mappings + 1) << "an MDL with a system address is not mapped again";

  MDL* part = nullptr;
  // A length shorter than the block gets an MDL of its own, but no new mapping as long as the
  // block's MDL has a system address.
  auto* first = static_cast<uint8_t*>(mapPartialMdl(pages, 100, part, ref));
  ASSERT_NE(part, nullptr);
  EXPECT_NE(part, pages.getMdl());
  EXPECT_EQ(first, address) << "the partial MDL carries the block's system address over";
  // The partial MDL uses the address of the block's mapping, so it is given up before that mapping
  // is undone.
  unmapPartialMdl(pages, part);
  EXPECT_EQ(part, nullptr);
  unmapPartialMdl(pages, whole);
  EXPECT_EQ(whole, nullptr);
  EXPECT_EQ(live(nPlatformHarness::kSystemMappingTag), mappings);

  // Unmapped block: the partial MDL gets a mapping of its own.
  part = nullptr;
  // One byte more than a page, so the new mapping has to cover the second page as well; the check
  // below reads exactly that last byte.
  first = static_cast<uint8_t*>(mapPartialMdl(pages, 4097, part, ref));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first[4096], patternByte(4096, 3));
  EXPECT_EQ(live(nPlatformHarness::kSystemMappingTag), mappings + 1);
  unmapPartialMdl(pages, part);
  EXPECT_EQ(live(nPlatformHarness::kSystemMappingTag), mappings);

  tDMAMemoryBlock contiguous;
  contiguous.allocate(2 * 4096, kDMAFlagContiguous, 4096, ref);
  MDL* own = nullptr;
  // The result equals the virtual address in the block's MDL, and the mapping count does not move
  // for this kind of memory.
  void* system = mapPartialMdl(contiguous, 2 * 4096, own, ref);
  EXPECT_EQ(system, MmGetMdlVirtualAddress(contiguous.getMdl()));
  EXPECT_EQ(live(nPlatformHarness::kSystemMappingTag), mappings) << "contiguous memory has its address already";
  unmapPartialMdl(contiguous, own);
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(DMAMemoryBlock, MapPartialMdlRefusesLengthsOutsideTheBlock) {
  tDMAMemoryBlock block;
  block.allocate(4096, 0, 4096, ref);
  // These are the nearest values on either side of the valid range, which is 1 to 4096 for this
  // block.
  for (uint64_t length : {UINT64_C(0), UINT64_C(4097)}) {
    tStatus2 local;
    MDL* mdl = nullptr;
    EXPECT_EQ(mapPartialMdl(block, length, mdl, tStatusRef::of(local)), nullptr);
    EXPECT_EQ(local.getCode(), kErrDMABadSize) << length;
    EXPECT_EQ(mdl, nullptr);
  }
  tStatus2 local;
  tDMAMemoryBlock empty;
  MDL* mdl = nullptr;
  // An empty handle is reported as a missing object and not as a bad size, although a length of 1
  // is also more than it holds.
  EXPECT_EQ(mapPartialMdl(empty, 1, mdl, tStatusRef::of(local)), nullptr);
  EXPECT_EQ(local.getCode(), kErrMissingObject);
}

TEST_F(DMAMemoryBlock, FailedMappingFreesThePartialMdl) {
  tDMAMemoryBlock block;
  block.allocate(2 * 4096, 0, 4096, ref);
  // Taken after the allocation, so it already includes what the block itself holds under this tag.
  // A partial MDL left behind would raise it.
  int64_t mdls = live(kDMATag);
  // Asking for 100 of 8192 bytes makes a partial MDL first, and the failure then strikes its
  // mapping, which is the step that must undo the MDL.
  tAllocationFaults::failNth(1, nPlatformHarness::kSystemMappingTag);
  MDL* mdl = reinterpret_cast<MDL*>(1);
  EXPECT_EQ(mapPartialMdl(block, 100, mdl, ref), nullptr);
  EXPECT_EQ(status.getCode(), kErrSupportAllocationFailed);
  EXPECT_EQ(mdl, nullptr);
  EXPECT_EQ(live(kDMATag), mdls);
}

TEST_F(DMAMemoryBlock, BuildMdlForBufferChecksTheSize) {
  EXPECT_EQ(buildMdlForBuffer(this, 0, false, ref), nullptr);
  EXPECT_EQ(status.getCode(), kErrDMABadSize);
  // The shared status now holds the size error, so the next call needs a clean one to do its work.
  tStatus2 local;
  // The address is never accessed: the MDL only describes the range and locks no pages, which is
  // why its flags are 0. The byte offset is the low 12 bits of 0x12345, that is 0x345.
  MDL* mdl = buildMdlForBuffer(reinterpret_cast<void*>(0x12345), 0x2000, false, tStatusRef::of(local));
  ASSERT_NE(mdl, nullptr);
  EXPECT_EQ(MmGetMdlByteOffset(mdl), 0x345u);
  EXPECT_EQ(MmGetMdlByteCount(mdl), 0x2000u);
  EXPECT_EQ(mdl->MdlFlags, 0);
  EXPECT_EQ(MmGetMdlVirtualAddress(mdl), reinterpret_cast<void*>(0x12345));
  // No block has taken this MDL over, so the caller has to free it.
  freeMdl(mdl);
}

TEST_F(DMAMemoryBlock, LockedCallerPagesAreUnlockedByTheLastRelease) {
  // Starting 100 bytes in, 8192 bytes reach to byte 8292 and so touch a third page, hence a buffer
  // of three whole pages.
  void* buffer = std::aligned_alloc(4096, 3 * 4096);
  tPhysicalMemory::adoptHostRange(buffer, 3 * 4096);
  {
    MDL* mdl = buildMdlForBuffer(static_cast<uint8_t*>(buffer) + 100, 2 * 4096, false, ref);
    ASSERT_NE(mdl, nullptr);
    // Locking fills in the frame numbers of the MDL, so it has to come before the block adopts the
    // MDL and looks up runs in it.
    MmProbeAndLockPages(mdl, KernelMode, IoWriteAccess);
    tDMAMemoryBlock block;
    // From here the block owns the MDL and the lock; the test neither unlocks nor frees them
    // itself.
    block.adoptLockedMdl(mdl, ref);
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_EQ(block.getKind(), tDMAMemoryKind::lockedPages);
    EXPECT_EQ(live(nPlatformHarness::kLockedPagesTag), 1);
    tDMARun run = getContiguousRun(block, 0);
    // The run's address includes the 100 bytes of offset, so it leads back to the start of the
    // described range and not to the start of the page.
    EXPECT_EQ(tPhysicalMemory::hostAddress(run.address), static_cast<uint8_t*>(buffer) + 100);

    MDL* whole = nullptr;
    auto* system = static_cast<uint8_t*>(mapPartialMdl(block, 2 * 4096, whole, ref));
    EXPECT_EQ(system, static_cast<uint8_t*>(buffer) + 100);
    // Left mapped on purpose: unlocking undoes the mapping too.
  }
  EXPECT_EQ(live(nPlatformHarness::kLockedPagesTag), 0);
  EXPECT_EQ(status.getCode(), 0);
  // The block has left its scope by now. The buffer may be withdrawn from the model and freed only
  // after its pages are unlocked.
  tPhysicalMemory::forgetHostRange(buffer);
  std::free(buffer);
}

class PageList : public tDMAFixture {
 protected:
  tStatus2 status;
  tStatusRef ref = tStatusRef::of(status);
};

TEST_F(PageList, AllocatesOnceZeroedAndMapsOnce) {
  tQTM3PageList list;
  // 12296 bytes take four pages, but the list reports the size asked for and not the rounded one.
  list.allocate(3 * 4096 + 8, ref);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(list.getSize(), 3 * 4096 + 8u);
  EXPECT_EQ(list.getBlock().getKind(), tDMAMemoryKind::pagesForMdl);

  // The refusal goes into a separate status, so the shared one stays free of errors for the
  // mapping calls below.
  tStatus2 twice;
  list.allocate(4096, tStatusRef::of(twice));
  EXPECT_EQ(twice.getCode(), kErrPageListAllocated);
  EXPECT_EQ(list.getSize(), 3 * 4096 + 8u);

  int64_t mappings = live(nPlatformHarness::kSystemMappingTag);
  auto* pointer = static_cast<uint8_t*>(list.getKernelPointer(ref));
  ASSERT_NE(pointer, nullptr);
  EXPECT_EQ(list.getKernelPointer(ref), pointer);
  EXPECT_EQ(live(nPlatformHarness::kSystemMappingTag), mappings + 1);
  for (uint64_t k = 0; k < list.getSize(); ++k) ASSERT_EQ(pointer[k], 0) << k;

  // Undoes the mapping as well as the allocation and resets the size, which is what lets the same
  // list allocate again.
  list.release();
  EXPECT_EQ(list.getSize(), 0u);
  EXPECT_EQ(live(nPlatformHarness::kSystemMappingTag), mappings);
  list.allocate(4096, ref);
  EXPECT_EQ(status.getCode(), 0) << "a released list allocates again";
}

TEST_F(PageList, NothingToMapBeforeAllocation) {
  tQTM3PageList list;
  EXPECT_EQ(list.getKernelPointer(ref), nullptr);
  EXPECT_EQ(status.getCode(), kErrMissingObject);
}

TEST_F(PageList, DestructorGivesEverythingBack) {
  tQTM3PageList list;
  list.allocate(8192, ref);
  // The returned pointer is not needed: the call is made so that the destructor has a mapping to
  // undo in addition to the pages. The counts compared in TearDown show whether it did.
  list.getKernelPointer(ref);
  EXPECT_EQ(status.getCode(), 0);
}

}  // namespace
