// Direct DMA maps: segments over physically contiguous runs, and the bounce
// buffers for a device that reaches only the low 4 GiB.
#include <cstdlib>

#include "dmaTestSupport.h"
#include "testkit/sweep.h"

using namespace nDMATest;

namespace {

// A frame number, not an address. Multiplied by 4096 it gives 4 GiB, and kHigh - 1 is the last
// page below that line.
constexpr uint64_t kHigh = nPlatformHarness::kFirstFrameAbove4G;

class DirectDMAMap : public tDMAFixture {
 protected:
  // Declared before ref, which is bound to it during member initialization. Tests that expect an
  // error use a status of their own, since an error left in this one would stop later calls from
  // doing anything.
  tStatus2 status;
  tStatusRef ref = tStatusRef::of(status);
  // The allocator handed to a map decides what its device can reach. Sources are allocated without
  // a limit, so a block can lie where the `low` device cannot go.
  tDMAMemoryAllocator all{tDMAMemoryAllocator::kAll};
  tDMAMemoryAllocator low{tDMAMemoryAllocator::kBelow4G};

  // A source block of `bytes` on the given frames (no address limit).
  void allocateOn(tDMAMemoryBlock& block, std::vector<uint64_t> frames, uint64_t bytes) {
    // The plan applies to the allocation that follows it. The frames are compared afterwards,
    // because a block placed elsewhere would let a test pass without meeting its case.
    tPhysicalMemory::planFrames(frames.data(), frames.size());
    block.allocate(bytes, 0, 4096, ref);
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(status.getCode(), 0);
    ASSERT_EQ(framesOf(block), frames);
  }
  // Bounce buffers need memory above 4 GiB and a device that cannot reach it.
  void machineWithHighMemory() { Mm64BitPhysicalAddress = 1; }
};

TEST_F(DirectDMAMap, AdjacentPagesMergeAndBreaksSplit) {
  // Frame f starts at f * 4096, so 0x400 is address 0x400000. In the case across a break, offset
  // 4000 leaves 96 bytes in the first page, and the remaining 4904 run through 0x500 and 0x501 as
  // one segment. An empty range that starts exactly at the end of the block is accepted and gives
  // no segments.
  struct tCase {
    const char* what;
    std::vector<uint64_t> frames;
    uint64_t bytes, offset, size;
    std::vector<tDMASegment> segments;
  } cases[] = {
      {"two adjacent pages", {0x400, 0x401}, 8192, 0, 8192, {{0x400000, 8192}}},
      {"two separate pages", {0x400, 0x500}, 8192, 0, 8192, {{0x400000, 4096}, {0x500000, 4096}}},
      {"range inside one run", {0x400, 0x401, 0x500}, 3 * 4096, 100, 8000, {{0x400000 + 100, 8000}}},
      {"range across a break, from mid-page",
       {0x400, 0x500, 0x501},
       3 * 4096,
       4000,
       5000,
       {{0x400000 + 4000, 96}, {0x500000, 4904}}},
      {"every page separate", {0x600, 0x602, 0x604}, 3 * 4096 - 1, 0, 3 * 4096 - 1,
       {{0x600000, 4096}, {0x602000, 4096}, {0x604000, 4095}}},
      {"empty range", {0x400}, 4096, 4096, 0, {}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared before the map so that it is destroyed after it, as the map refers to the block's
    // pages.
    tDMAMemoryBlock block;
    allocateOn(block, c.frames, c.bytes);
    tDirectDMAMap map(&all);
    map.map(block, c.offset, c.size, kDMAHostToDevice, ref);
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_EQ(segmentsOf(map), c.segments);
    EXPECT_EQ(map.getSegmentCount(), c.segments.size());
    map.unmap();
  }
}

TEST_F(DirectDMAMap, ContiguousBlockIsOneSegment) {
  tDMAMemoryBlock block;
  block.allocate(4 * 4096, kDMAFlagContiguous, 4096, ref);
  tDirectDMAMap map(&all);
  // Leaves out 10 bytes at either end, so the single segment neither starts nor ends on a page
  // boundary.
  map.map(block, 10, 4 * 4096 - 20, kDMAHostToDevice, ref);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(segmentsOf(map), (std::vector<tDMASegment>{{framesOf(block)[0] * 4096 + 10, 4 * 4096 - 20}}));
}

TEST_F(DirectDMAMap, ReservationCoversEveryPageARangeCanTouch) {
  struct tCase {
    // The capacity is the size in pages, rounded up, plus one for a start in mid-page, but not
    // more than the number of bytes. 4096 bytes give 1 + 1 = 2, 4097 give 2 + 1 = 3, and a single
    // byte gives 1.
    uint64_t bytes, capacity;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {4095, 2}, {4096, 2}, {4097, 3}, {8192, 3}, {8193, 4}};
  for (const tCase& c : cases) {
    tDirectDMAMap map(&all);
    map.reserveSegments(c.bytes, ref);
    EXPECT_EQ(map.getCapacity(), c.capacity) << c.bytes << " bytes";
  }
  tDirectDMAMap map(&all);
  map.reserveSegments(5 * 4096, ref);
  // On its own this would need 2 entries. The 6 from the reservation before it are kept.
  map.reserveSegments(4096, ref);
  EXPECT_EQ(map.getCapacity(), 6u) << "arrays only grow";
}

TEST_F(DirectDMAMap, WalkEndsWithAnEmptySegmentAndRewinds) {
  tDMAMemoryBlock block;
  allocateOn(block, {0x700, 0x710}, 8192);
  tDirectDMAMap map(&all);
  map.map(block, 0, 8192, kDMAHostToDevice, ref);
  map.rewind();
  EXPECT_EQ(map.nextSegment(), (tDMASegment{0x700000, 4096}));
  EXPECT_TRUE(map.hasMoreSegments());
  EXPECT_EQ(map.nextSegment(), (tDMASegment{0x710000, 4096}));
  EXPECT_FALSE(map.hasMoreSegments());
  // Walking past the end is allowed and keeps returning the empty segment, so a caller may stop at
  // length 0 instead of asking hasMoreSegments first.
  EXPECT_EQ(map.nextSegment(), (tDMASegment{0, 0}));
  EXPECT_EQ(map.nextSegment(), (tDMASegment{0, 0}));
  map.rewind();
  EXPECT_EQ(map.nextSegment(), (tDMASegment{0x700000, 4096}));
  map.unmap();
  EXPECT_EQ(map.getSegmentCount(), 0u);
  EXPECT_FALSE(map.hasMoreSegments());
  EXPECT_EQ(map.getOffset(), 0u);
  EXPECT_EQ(map.getSize(), 0u);
}

TEST_F(DirectDMAMap, RangeOutsideTheSourceIsRefused) {
  tDMAMemoryBlock block;
  block.allocate(8192, 0, 4096, ref);
  // Starting at 8193 is refused even for an empty range. In the last case offset plus size wraps
  // to 3995, which looks as if it were inside the block, so a check on the plain sum would let it
  // through.
  struct tCase {
    const char* what;
    uint64_t offset, size;
  } cases[] = {
      {"runs past the end", 4096, 4097},
      {"starts past the end", 8193, 0},
      {"wraps around", 4096, ~UINT64_C(0) - 100},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    tStatus2 local;
    tDirectDMAMap map(&all);
    map.map(block, c.offset, c.size, kDMAHostToDevice, tStatusRef::of(local));
    EXPECT_EQ(local.getCode(), kErrValueTooLarge);
    EXPECT_EQ(map.getSegmentCount(), 0u);
  }
  tStatus2 local;
  // A block that was never allocated is reported as a missing object, even for a range of no
  // bytes.
  tDMAMemoryBlock empty;
  tDirectDMAMap map(&all);
  map.map(empty, 0, 0, kDMAHostToDevice, tStatusRef::of(local));
  EXPECT_EQ(local.getCode(), kErrMissingObject);
}

TEST_F(DirectDMAMap, AnErrorAlreadyHeldBuildsNothing) {
  tDMAMemoryBlock block;
  block.allocate(8192, 0, 4096, ref);
  tDirectDMAMap map(&all);
  map.map(block, 0, 8192, kDMAHostToDevice, ref);
  ASSERT_EQ(map.getSegmentCount(), 1u);
  tStatus2 held;
  held.setCode(-7, "test", "here", 1);
  // The old mapping is undone before the held error is looked at. A caller that ignores the error
  // then finds no segments rather than those of the previous range.
  map.map(block, 0, 4096, kDMAHostToDevice, tStatusRef::of(held));
  EXPECT_EQ(map.getSegmentCount(), 0u) << "the old mapping is not left behind under the new range";
  map.reserveSegments(1 << 20, tStatusRef::of(held));
  // The 3 entries come from the first map of 8192 bytes, which reserves for the worst case even
  // though it produced one segment. With an error held, the larger reservation does nothing.
  EXPECT_EQ(map.getCapacity(), 3u);
  EXPECT_EQ(held.getCode(), -7);
}

TEST_F(DirectDMAMap, NothingBouncesUnlessTheDeviceIsLimitedAndMemoryIsHigh) {
  struct tCase {
    const char* what;
    bool highMemory;
    bool limitedDevice;
    bool bounces;
  } cases[] = {
      {"limited device, memory above 4 GiB", true, true, true},
      {"limited device, no memory above 4 GiB", false, true, false},
      {"device reaches everything", true, false, false},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The flag is decisive, not the frames: in the second case the page does lie above 4 GiB, yet
    // nothing bounces while the flag is off.
    Mm64BitPhysicalAddress = c.highMemory;
    tDMAMemoryBlock block;
    allocateOn(block, {kHigh + 0x40}, 4096);
    tDirectDMAMap map(c.limitedDevice ? &low : &all);
    EXPECT_EQ(map.isBouncePossible(), c.bounces);
    map.map(block, 0, 4096, kDMADeviceToHost, ref);
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_EQ(map.getBounceEntryCount(), c.bounces ? 1u : 0u);
    std::vector<tDMASegment> segments = segmentsOf(map);
    ASSERT_EQ(segments.size(), 1u);
    // The segment ends at or below 4 GiB exactly when it was bounced, because the source page
    // itself is always above that line.
    EXPECT_EQ(segments[0].address + segments[0].length <= k4G, c.bounces);
  }
}

TEST_F(DirectDMAMap, BounceRuleAtTheFourGigabyteLine) {
  machineWithHighMemory();
  // The last page below 4 GiB and the first above it are adjacent: one run.
  struct tCase {
    const char* what;
    uint64_t offset, size;
    bool bounced;
  } cases[] = {
      {"run ends exactly at 4 GiB", 0, 4096, false},
      {"run ends one byte above", 0, 4097, true},
      {"from mid-page, ends exactly at 4 GiB", 1000, 3096, false},
      {"starts exactly at 4 GiB", 4096, 1, true},
  };
  // The block starts 4096 bytes below 4 GiB. 1000 + 3096 = 4096 ends right on the line, and that
  // still counts as reachable because the end is exclusive.
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    tDMAMemoryBlock block;
    allocateOn(block, {kHigh - 1, kHigh}, 8192);
    tDirectDMAMap map(&low);
    map.map(block, c.offset, c.size, kDMAHostToDevice, ref);
    ASSERT_EQ(status.getCode(), 0);
    std::vector<tDMASegment> segments = segmentsOf(map);
    uint64_t total = 0;
    for (const tDMASegment& s : segments) {
      total += s.length;
      EXPECT_LE(s.address + s.length, k4G) << "the device must reach every segment";
    }
    EXPECT_EQ(total, c.size);
    if (c.bounced) {
      ASSERT_EQ(map.getBounceEntryCount(), 1u);
      EXPECT_EQ(map.getBounceEntry(0).offset, 0u);
      // One byte above the line sends the whole run of 4097 bytes through bounce memory, not just
      // the byte that is out of reach.
      EXPECT_EQ(map.getBounceEntry(0).length, c.size);
      EXPECT_NE(segments[0].address, (kHigh - 1) * 4096 + c.offset) << "a bounced run points at bounce memory";
    } else {
      EXPECT_EQ(map.getBounceEntryCount(), 0u);
      EXPECT_EQ(segments, (std::vector<tDMASegment>{{(kHigh - 1) * 4096 + c.offset, c.size}}));
    }
  }
}

TEST_F(DirectDMAMap, AdjacentBouncedRunsShareOneEntry) {
  machineWithHighMemory();
  struct tCase {
    const char* what;
    std::vector<uint64_t> frames;
    std::vector<tDirectDMAMap::tBounceRange> entries;
    uint64_t bounceMemory;
  } cases[] = {
      {"three separate pages above 4 GiB", {kHigh + 0x10, kHigh + 0x20, kHigh + 0x30}, {{0, 3 * 4096}}, 3 * 4096},
      {"a low page between two high ones", {kHigh + 0x10, 0x800, kHigh + 0x30}, {{0, 4096}, {8192, 4096}}, 2 * 4096},
      {"low, then two adjacent high pages", {0x800, kHigh + 0x10, kHigh + 0x11}, {{4096, 8192}}, 2 * 4096},
  };
  // Entries merge by their position in the range, not by physical address. Three scattered high
  // pages follow each other in the range and make one entry of 12288 bytes. A low page in between
  // splits the entry and takes no bounce memory, which leaves two pages' worth.
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    tDMAMemoryBlock block;
    allocateOn(block, c.frames, 3 * 4096);
    tDirectDMAMap map(&low);
    map.map(block, 0, 3 * 4096, kDMAHostToDevice, ref);
    ASSERT_EQ(status.getCode(), 0);
    ASSERT_EQ(map.getBounceEntryCount(), c.entries.size());
    for (size_t k = 0; k < c.entries.size(); ++k) {
      EXPECT_EQ(map.getBounceEntry(k).offset, c.entries[k].offset) << k;
      EXPECT_EQ(map.getBounceEntry(k).length, c.entries[k].length) << k;
    }
    EXPECT_EQ(map.getBounceMemorySize(), c.bounceMemory);
    for (const tDMASegment& s : segmentsOf(map)) EXPECT_LE(s.address + s.length, k4G);
  }
}

class DirectDMAMapBounce : public DirectDMAMap {
 protected:
  // A high page, a low one, a high one: two bounce entries, {0, 4096} and
  // {8192, 4096}, around a page the device reads directly.
  void SetUp() override {
    DirectDMAMap::SetUp();
    machineWithHighMemory();
  }
  static std::vector<uint64_t> mixedFrames() { return {kHigh + 0x10, 0x900, kHigh + 0x30}; }

  // What the device sees at the range's offsets, through the segments.
  static std::vector<uint8_t> deviceRead(tDirectDMAMap& map) {
    // Segments are read in order by physical address, so byte k of the result is offset k of the
    // range. For a bounced part this is the bounce memory and not the source, which is what makes
    // a missing copy visible.
    std::vector<uint8_t> bytes;
    for (const tDMASegment& s : segmentsOf(map)) {
      std::vector<uint8_t> part(s.length);
      EXPECT_TRUE(tPhysicalMemory::read(s.address, part.data(), part.size()));
      bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
  }
  static void deviceWrite(tDirectDMAMap& map, uint8_t seed) {
    // Runs on across the segments, so the pattern depends on the offset in the range and can be
    // compared with the block afterwards.
    uint64_t position = 0;
    for (const tDMASegment& s : segmentsOf(map)) {
      std::vector<uint8_t> part(s.length);
      for (uint64_t k = 0; k < s.length; ++k) part[k] = patternByte(position + k, seed);
      EXPECT_TRUE(tPhysicalMemory::write(s.address, part.data(), part.size()));
      position += s.length;
    }
  }
};

TEST_F(DirectDMAMapBounce, SyncForDeviceCopiesTheRangeIntoBounceMemory) {
  tDMAMemoryBlock block;
  allocateOn(block, mixedFrames(), 3 * 4096);
  fillBlock(block, 11);
  tDirectDMAMap map(&low);
  map.map(block, 0, 3 * 4096, kDMAHostToDevice, ref);
  ASSERT_EQ(map.getBounceEntryCount(), 2u);
  std::vector<uint8_t> before = deviceRead(map);
  // Byte 0 lies on a bounced page. A byte of the low page in the middle would match even before
  // the sync, since the device reads that page in place.
  EXPECT_NE(before[0], patternByte(0, 11)) << "nothing copied before the sync";
  map.syncForDevice();
  std::vector<uint8_t> seen = deviceRead(map);
  ASSERT_EQ(seen.size(), 3 * 4096u);
  for (uint64_t k = 0; k < seen.size(); ++k) ASSERT_EQ(seen[k], patternByte(k, 11)) << "offset " << k;

  // Only host-to-device maps copy before a transfer.
  tDMAMemoryBlock other;
  allocateOn(other, {kHigh + 0x50}, 4096);
  fillBlock(other, 5);
  tDirectDMAMap inbound(&low);
  inbound.map(other, 0, 4096, kDMADeviceToHost, ref);
  // The direction is device to host, so this call must leave the bounce memory as it is.
  inbound.syncForDevice();
  EXPECT_NE(deviceRead(inbound)[1], patternByte(1, 5));
}

TEST_F(DirectDMAMapBounce, SyncForCpuCopiesBackOnlyWhatWasTransferred) {
  struct tCase {
    const char* what;
    uint64_t bytes;
    uint64_t copiedUpTo;  // offsets below it show the device's data, except the direct page
  } cases[] = {
      {"nothing transferred", 0, 0},
      {"middle of the first entry", 1000, 1000},
      {"first entry and the direct page", 8192, 4096},
      {"into the middle of the second entry", 8192 + 100, 8192 + 100},
      {"everything, said as all ones", ~UINT64_C(0), 3 * 4096},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    tDMAMemoryBlock block;
    allocateOn(block, mixedFrames(), 3 * 4096);
    fillBlock(block, 1);
    tDirectDMAMap map(&low);
    map.map(block, 0, 3 * 4096, kDMADeviceToHost, ref);
    ASSERT_EQ(map.getBounceEntryCount(), 2u);
    // The device fills the complete range whatever the count says, so one byte copied too many
    // shows up with seed 99 where the old content should be.
    deviceWrite(map, 99);
    map.syncForCpu(c.bytes);
    std::vector<uint8_t> host = readBlock(block);
    for (uint64_t k = 0; k < host.size(); ++k) {
      bool direct = k >= 4096 && k < 8192;  // the device wrote it in place
      bool fromDevice = direct || k < c.copiedUpTo;
      ASSERT_EQ(host[k], fromDevice ? patternByte(k, 99) : patternByte(k, 1)) << "offset " << k;
    }
  }
}

TEST_F(DirectDMAMapBounce, SyncForCpuOnlyForDeviceToHost) {
  tDMAMemoryBlock block;
  allocateOn(block, {kHigh + 0x10}, 4096);
  fillBlock(block, 1);
  tDirectDMAMap map(&low);
  map.map(block, 0, 4096, kDMAHostToDevice, ref);
  deviceWrite(map, 50);
  // The bounce memory now differs from the block. Copying it back would overwrite host data that
  // the device was only meant to read.
  map.syncForCpu(~UINT64_C(0));
  EXPECT_EQ(readBlock(block)[7], patternByte(7, 1));
}

TEST_F(DirectDMAMapBounce, RangeWithAnOffsetBouncesItsOwnBytes) {
  tDMAMemoryBlock block;
  allocateOn(block, mixedFrames(), 3 * 4096);
  fillBlock(block, 21);
  tDirectDMAMap map(&low);
  // Offset 4000 leaves 96 bytes in the first high page. The low page then takes range offsets 96
  // to 4191, and 5000 - 96 - 4096 = 808 bytes remain in the last one. Entry offsets count from the
  // start of the range and not of the block.
  map.map(block, 4000, 5000, kDMAHostToDevice, ref);
  ASSERT_EQ(status.getCode(), 0);
  ASSERT_EQ(map.getBounceEntryCount(), 2u);
  EXPECT_EQ(map.getBounceEntry(0).offset, 0u);
  EXPECT_EQ(map.getBounceEntry(0).length, 96u);
  EXPECT_EQ(map.getBounceEntry(1).offset, 96u + 4096);
  EXPECT_EQ(map.getBounceEntry(1).length, 5000u - 96 - 4096);
  map.syncForDevice();
  std::vector<uint8_t> seen = deviceRead(map);
  ASSERT_EQ(seen.size(), 5000u);
  for (uint64_t k = 0; k < seen.size(); ++k) ASSERT_EQ(seen[k], patternByte(4000 + k, 21)) << k;
}

TEST_F(DirectDMAMapBounce, StorageIsReusedAndMappingsUndone) {
  tDMAMemoryBlock block;
  allocateOn(block, mixedFrames(), 3 * 4096);
  tDirectDMAMap map(&low);
  // Taken after the block was allocated, so the differences below come from the map alone.
  int64_t mappings = live(nPlatformHarness::kSystemMappingTag);
  map.map(block, 0, 3 * 4096, kDMAHostToDevice, ref);
  // The bounce block and one partial MDL per entry are mapped.
  EXPECT_EQ(live(nPlatformHarness::kSystemMappingTag), mappings + 3);
  map.unmap();
  EXPECT_EQ(live(nPlatformHarness::kSystemMappingTag), mappings + 1) << "only the bounce block stays mapped";

  for (uint32_t tag : {kDMATag, nPlatformHarness::kPlatformAllocatorTag, nPlatformHarness::kPagesForMdlTag}) {
    tAllocationFaults::failNth(0, tag);  // count only
    // This range holds the low page and one high page, so it needs one entry. The full range
    // mapped next must still find the larger storage in place, which means that a smaller mapping
    // may not shrink it.
    map.map(block, 4096, 2 * 4096, kDMAHostToDevice, ref);
    map.unmap();
    map.map(block, 0, 3 * 4096, kDMAHostToDevice, ref);
    EXPECT_EQ(tAllocationFaults::attempts(), 0u) << "a smaller or equal mapping allocates nothing new";
    map.unmap();
  }
  tAllocationFaults::disarm();
  // Mapping again without unmapping undoes the first mapping.
  map.map(block, 0, 3 * 4096, kDMAHostToDevice, ref);
  map.map(block, 0, 3 * 4096, kDMAHostToDevice, ref);
  // Still three: the partial mappings of the first call are gone before the second one makes its
  // own, and the bounce block is shared.
  EXPECT_EQ(live(nPlatformHarness::kSystemMappingTag), mappings + 3);
  EXPECT_EQ(status.getCode(), 0);
  // Called while the range is mapped, so it has to undo the partial mappings as well as give up
  // the bounce block and the arrays.
  map.releaseSegments();
  EXPECT_EQ(live(nPlatformHarness::kSystemMappingTag), mappings);
  EXPECT_EQ(map.getCapacity(), 0u);
}

TEST_F(DirectDMAMapBounce, ContiguousSourceNeedsNoMappingOfItsOwn) {
  tPhysicalMemory::setPlacement(kHigh + 0x100, 1);
  tDMAMemoryBlock block;
  block.allocate(2 * 4096, kDMAFlagContiguous, 4096, ref);
  // The test rests on this placement. With frames below 4 GiB nothing would bounce, and the
  // comparison would pass without testing the copy.
  ASSERT_GE(framesOf(block)[0], kHigh);
  fillBlock(block, 4);
  tDirectDMAMap map(&low);
  int64_t mappings = live(nPlatformHarness::kSystemMappingTag);
  map.map(block, 0, 2 * 4096, kDMAHostToDevice, ref);
  ASSERT_EQ(status.getCode(), 0);
  // A contiguous block can be reached by the host through the address it already has, so no
  // partial MDL is mapped for its entry.
  EXPECT_EQ(live(nPlatformHarness::kSystemMappingTag), mappings + 1) << "the bounce block only";
  map.syncForDevice();
  std::vector<uint8_t> seen = deviceRead(map);
  for (uint64_t k = 0; k < seen.size(); ++k) ASSERT_EQ(seen[k], patternByte(k, 4)) << k;
}

TEST_F(DirectDMAMapBounce, LockedCallerBufferFromMidPageBounces) {
  auto* buffer = static_cast<uint8_t*>(std::aligned_alloc(4096, 4 * 4096));
  for (uint64_t k = 0; k < 4 * 4096; ++k) buffer[k] = patternByte(k, 77);
  tPhysicalMemory::setPlacement(kHigh + 0x200, 2);
  tPhysicalMemory::adoptHostRange(buffer, 4 * 4096);
  // Undone at once, so the placement applies to the caller's buffer and not to allocations that
  // follow.
  tPhysicalMemory::resetPlacement();
  {
    // Starts 300 bytes into the first page, and 300 + 3 * 4096 still fits the four pages. Mapping
    // at offset 1000 then begins at buffer byte 1300 and touches three pages.
    MDL* mdl = buildMdlForBuffer(buffer + 300, 3 * 4096, false, ref);
    ASSERT_NE(mdl, nullptr);
    MmProbeAndLockPages(mdl, KernelMode, IoReadAccess);
    tDMAMemoryBlock block;
    // The pages must be locked before this call. The block and the map live in the inner scope, so
    // both are gone before the range is forgotten and the buffer is freed.
    block.adoptLockedMdl(mdl, ref);
    tDirectDMAMap map(&low);
    map.map(block, 1000, 2 * 4096, kDMAHostToDevice, ref);
    ASSERT_EQ(status.getCode(), 0);
    ASSERT_EQ(map.getBounceEntryCount(), 1u) << "separate high pages, one bounce entry";
    map.syncForDevice();
    std::vector<uint8_t> seen = deviceRead(map);
    ASSERT_EQ(seen.size(), 2 * 4096u);
    for (uint64_t k = 0; k < seen.size(); ++k) ASSERT_EQ(seen[k], patternByte(300 + 1000 + k, 77)) << k;
  }
  tPhysicalMemory::forgetHostRange(buffer);
  std::free(buffer);
}

TEST_F(DirectDMAMapBounce, FailedMapLeavesItUnmappedAndRetrySucceeds) {
  nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
    tStatus2 local;
    tDMAMemoryBlock block;
    // Drops what an earlier run may have left of its plan when its allocation failed, so that each
    // run starts with the same three frames.
    tPhysicalMemory::resetPlacement();
    tPhysicalMemory::planFrames({kHigh + 0x10, 0x900, kHigh + 0x30});
    block.allocate(3 * 4096, 0, 4096, tStatusRef::of(local));
    tDirectDMAMap map(&low);
    map.map(block, 0, 3 * 4096, kDMAHostToDevice, tStatusRef::of(local));
    if (!tAllocationFaults::fired()) {
      EXPECT_EQ(local.getCode(), 0);
      EXPECT_EQ(map.getSegmentCount(), 3u);
      return;
    }
    // The failure may hit the block or the map. If the block failed, the map finds the error
    // already held, builds nothing and keeps the code, so both cases look the same here.
    EXPECT_EQ(local.getCode(), kErrSupportAllocationFailed);
    EXPECT_EQ(map.getSegmentCount(), 0u);
    EXPECT_EQ(map.getBounceEntryCount(), 0u);
    tAllocationFaults::disarm();
    // Without a source block there is nothing to map again.
    if (block.isEmpty()) return;
    // A new status is needed: with the error still in `local`, the second map would refuse to
    // build anything.
    tStatus2 retry;
    map.map(block, 0, 3 * 4096, kDMAHostToDevice, tStatusRef::of(retry));
    EXPECT_EQ(retry.getCode(), 0);
    EXPECT_EQ(map.getSegmentCount(), 3u);
  });
}

}  // namespace
