// Scatter-gather lists, read back the way the bridge's DMA engine reads them:
// from the start descriptor, through physical memory only.
#include "src/support/dmaTestSupport.h"
#include "testkit/sweep.h"

using namespace nDMATest;

namespace {

// A frame number, not an address: setPlacement takes frames of 4096 bytes.
constexpr uint64_t kHigh = nPlatformHarness::kFirstFrameAbove4G;

class ScatterGatherList : public tDMAFixture {
 protected:
  // Block and map calls report through ref, list calls through status. Both lead to the same
  // tStatus2, so one check covers a whole chain of calls. The status has to be declared before
  // ref, which is made from it.
  tStatus2 status;
  tStatusRef ref = tStatusRef::of(status);
  tDMAMemoryAllocator all{tDMAMemoryAllocator::kAll};
  tDMAMemoryAllocator low{tDMAMemoryAllocator::kBelow4G};

  // A buffer of `pages` pages, no two adjacent, mapped whole.
  void mapScattered(tDMAMemoryBlock& block, tDirectDMAMap& map, uint64_t pages, uint64_t firstFrame = 0x2000) {
    // A stride of three frames leaves a gap after each page, so neighbours cannot merge into one
    // segment. The count checked at the end relies on this.
    tPhysicalMemory::setPlacement(firstFrame, 3);
    block.allocate(pages * 4096, 0, 4096, ref);
    // Ends the scattering once the buffer has its frames, so that it does not carry over to what
    // the list allocates later.
    tPhysicalMemory::resetPlacement();
    map.map(block, 0, pages * 4096, kDMADeviceToHost, ref);
    ASSERT_EQ(status.getCode(), 0);
    ASSERT_EQ(map.getSegmentCount(), pages);
  }
  // The entries expected for a buffer from mapScattered, so the default frame and the stride of 3
  // must match the ones there. Entry 1, for example, lies at frame 0x2003, address 0x2003000.
  static std::vector<tDeviceEntry> entriesFor(uint64_t count, uint64_t firstFrame = 0x2000) {
    std::vector<tDeviceEntry> entries;
    for (uint64_t k = 0; k < count; ++k) entries.push_back({4096, 0, (firstFrame + 3 * k) << 12});
    return entries;
  }
  static std::vector<size_t> entriesPerPage(const tDeviceRing& ring) {
    std::vector<size_t> counts;
    for (const tDevicePage& page : ring.pages) counts.push_back(page.entries.size());
    return counts;
  }
};

TEST_F(ScatterGatherList, OnePageIsRepeatedToFillATwoPageRing) {
  struct tCase {
    uint32_t pageSize;
    size_t first, second;
  } cases[] = {
      // 31 entries: ten whole repetitions and one entry of the eleventh; the
      // second page carries on with entries 2 and 3.
      {512, 31, 29},
      // 255 entries are 85 whole repetitions: nothing continues.
      {4096, 255, 255},
      // Pages larger than 4096 bytes come from contiguous memory.
      {8192, 511, 509},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.pageSize);
    tDMAMemoryBlock block;
    tDirectDMAMap map(&all);
    mapScattered(block, map, 3);
    tLintelSGL list;
    list.initialize(&all, c.pageSize, status);
    map.rewind();
    list.addDMAMap(map, status);
    // Still one page here: the second page of the ring comes from finalize.
    ASSERT_EQ(list.getPageCount(), 1u);
    list.finalize(status);
    ASSERT_EQ(status.getCode(), 0);

    tDeviceRing ring = readRing(list.getStart());
    ASSERT_TRUE(ring.closed);
    ASSERT_EQ(ring.pages.size(), 2u);
    EXPECT_EQ(entriesPerPage(ring), (std::vector<size_t>{c.first, c.second}));
    EXPECT_EQ(ring.pages[0].link.flags, 0u);
    EXPECT_EQ(ring.pages[1].link.flags, kSGLFlagLoop) << "two pages loop";
    std::vector<tDeviceEntry> expected = entriesFor(3);
    // This vector hides the fixture's allocator of the same name for the rest of the loop body.
    std::vector<tDeviceEntry> all = concatenated(ring);
    // The totals are 31 + 29 = 60, 255 + 255 = 510 and 511 + 509 = 1020, each a multiple of 3.
    // Otherwise the jump back to the first page would break the sequence.
    EXPECT_EQ(all.size() % 3, 0u) << "the ring ends where the sequence does";
    for (size_t k = 0; k < all.size(); ++k) ASSERT_EQ(all[k], expected[k % 3]) << "entry " << k;
  }
}

TEST_F(ScatterGatherList, EntryOfSizeZeroIsRefusedAndChangesNothing) {
  tLintelSGL list;
  list.initialize(&all, 512, status);
  list.addEntry(0x1000, 100, status);
  tLintelSGLPosition position = list.addEntry(0x2000, 0, status);
  EXPECT_EQ(status.getCode(), kErrDMABadSize);
  EXPECT_EQ(position.link, nullptr);
  // 32 bytes are the 16 of the link entry and the 16 of the one entry accepted before. The refused
  // entry took no room.
  EXPECT_EQ(list.getCurrentPage()->used, 32u);
  EXPECT_EQ(list.getPageCount(), 1u);
}

TEST_F(ScatterGatherList, ThirtySecondEntryOpensANewPage) {
  tLintelSGL list;
  list.initialize(&all, 512, status);
  tLintelSGLPosition position{};
  // A 512-byte page has 32 slots of 16 bytes and the link takes one of them, so 31 entries bring
  // used to 512.
  for (uint32_t k = 0; k < 31; ++k) position = list.addEntry(0x10000 + k * 0x1000, 0x1000, status);
  EXPECT_EQ(position.link, list.getFirstPage());
  EXPECT_EQ(list.getFirstPage()->used, 512u);
  position = list.addEntry(0x90000, 0x1000, status);
  ASSERT_EQ(status.getCode(), 0);
  // The returned position names the page that received the entry, which is how the test sees the
  // change of page.
  EXPECT_NE(position.link, list.getFirstPage());
  EXPECT_EQ(list.getPageCount(), 2u);
  EXPECT_EQ(position.link->deviceAddress, list.getFirstPage()->deviceAddress + 512) << "next page of the same chunk";

  list.finalize(status);
  tDeviceRing ring = readRing(list.getStart());
  ASSERT_TRUE(ring.closed);
  // The last page used 32 bytes, so ((512 - 32) >> 4) / 2 = 15 entries' room is left free on it:
  // 512 - 15 * 16 = 272 bytes, a link and 16 entries. The first page keeps the other 16.
  EXPECT_EQ(entriesPerPage(ring), (std::vector<size_t>{16, 16})) << "balanced";
  EXPECT_EQ(ring.pages[1].link.flags, kSGLFlagLoop);
  std::vector<tDeviceEntry> all = concatenated(ring);
  ASSERT_EQ(all.size(), 32u);
  for (uint32_t k = 0; k < 31; ++k) EXPECT_EQ(all[k], (tDeviceEntry{0x1000, 0, 0x10000 + k * 0x1000u})) << k;
  EXPECT_EQ(all[31], (tDeviceEntry{0x1000, 0, 0x90000}));
}

TEST_F(ScatterGatherList, ThreePagesOf31And31And1AreRebalancedTo21Each) {
  tDMAMemoryBlock block;
  tDirectDMAMap map(&all);
  mapScattered(block, map, 63);
  tLintelSGL list;
  list.initialize(&all, 512, status);
  list.addDMAMap(map, status);
  // 63 entries at 31 to a page fill two pages and put one entry on a third.
  ASSERT_EQ(list.getPageCount(), 3u);
  list.finalize(status);
  ASSERT_EQ(status.getCode(), 0);

  tDeviceRing ring = readRing(list.getStart());
  ASSERT_TRUE(ring.closed);
  // The last page used 32 bytes, so k = ((512 - 32) >> 4) / 3 = 10. The trailing pages get 31 - 10
  // = 21 entries each, and 63 - 42 leaves 21 for the first.
  EXPECT_EQ(entriesPerPage(ring), (std::vector<size_t>{21, 21, 21}));
  for (const tDevicePage& page : ring.pages) {
    EXPECT_EQ(page.byteCount, 352u) << "T = 512 - 10 * 16";
    EXPECT_EQ(page.link.flags, 0u) << "three pages do not loop";
    EXPECT_EQ(page.address % kSGLPageAlignment, 0u);
  }
  EXPECT_EQ(concatenated(ring), entriesFor(63)) << "balancing keeps the order";
}

TEST_F(ScatterGatherList, AddDMAMapTakesTheRestOfTheWalkThroughEitherInterface) {
  struct tCase {
    const char* what;
    bool throughBase;
    uint64_t alreadyWalked;
  } cases[] = {
      {"direct map, whole walk", false, 0},
      {"direct map, walk begun", false, 2},
      {"any map, whole walk", true, 0},
      {"any map, walk begun", true, 2},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    tDMAMemoryBlock block;
    tDirectDMAMap map(&all);
    mapScattered(block, map, 40);
    // Advancing the map by two segments makes the list start at the third, because addDMAMap does
    // not rewind.
    for (uint64_t k = 0; k < c.alreadyWalked; ++k) map.nextSegment();
    tLintelSGL list;
    list.initialize(&all, 512, status);
    // The cast selects the overload for the base class. Both overloads must give the same entries.
    if (c.throughBase) list.addDMAMap(static_cast<tDMAMap&>(map), status);
    else list.addDMAMap(map, status);
    EXPECT_FALSE(map.hasMoreSegments()) << "the walk is used up";
    list.finalize(status);
    ASSERT_EQ(status.getCode(), 0);
    std::vector<tDeviceEntry> expected = entriesFor(40);
    // With two segments already walked, 38 of the 40 entries remain, beginning with entry 2.
    expected.erase(expected.begin(), expected.begin() + static_cast<long>(c.alreadyWalked));
    EXPECT_EQ(concatenated(readRing(list.getStart())), expected);
  }
}

TEST_F(ScatterGatherList, LinkEntriesNameTheNextPageAndItsByteCount) {
  tDMAMemoryBlock block;
  tDirectDMAMap map(&all);
  mapScattered(block, map, 200);
  tLintelSGL list;
  list.initialize(&all, 512, status);
  list.addDMAMap(map, status);
  list.finalize(status);
  ASSERT_EQ(status.getCode(), 0);

  tDeviceRing ring = readRing(list.getStart());
  ASSERT_TRUE(ring.closed);
  // 200 entries are six full pages of 31 and a seventh with 14.
  ASSERT_EQ(ring.pages.size(), 7u);
  for (size_t k = 0; k < ring.pages.size(); ++k) {
    // The modulo makes the first page the successor of the last, so the link that closes the ring
    // is checked too.
    const tDevicePage& next = ring.pages[(k + 1) % ring.pages.size()];
    EXPECT_EQ(ring.pages[k].link.address, next.address) << "page " << k;
    // The count covers the next page's own link as well as its entries. The closing link, for
    // example, names the first page with 16 + 16 * 26 = 432 bytes.
    EXPECT_EQ(ring.pages[k].link.byteCount, 16 + 16 * next.entries.size()) << "page " << k;
  }
  EXPECT_EQ(concatenated(ring), entriesFor(200));
  // 200 entries over 7 pages: the last page had 14; k = ((512 - 240) >> 4) / 7 = 2,
  // so the trailing pages hold 480 bytes (29 entries) and the first keeps the rest.
  EXPECT_EQ(entriesPerPage(ring), (std::vector<size_t>{26, 29, 29, 29, 29, 29, 29}));
}

TEST_F(ScatterGatherList, LastPageMoreThanHalfFullIsLeftAlone) {
  tLintelSGL list;
  list.initialize(&all, 512, status);
  // The 20 entries on the second page use 16 + 20 * 16 = 336 bytes, more than half of 512.
  // Balancing would have made the pages 25 and 26, so the result of 31 and 20 shows that it was
  // skipped.
  for (uint32_t k = 0; k < 31 + 20; ++k) list.addEntry(0x100000 + k * 0x1000, 0x800, status);
  list.finalize(status);
  tDeviceRing ring = readRing(list.getStart());
  EXPECT_EQ(entriesPerPage(ring), (std::vector<size_t>{31, 20}));
  EXPECT_EQ(ring.pages[1].link.flags, kSGLFlagLoop);
}

TEST_F(ScatterGatherList, ResetKeepsTheFirstPage) {
  tDMAMemoryBlock block;
  tDirectDMAMap map(&all);
  mapScattered(block, map, 63);
  // Counted after the buffer has been allocated and mapped, so the difference below belongs to the
  // list alone.
  int64_t chunksBefore = live(nPlatformHarness::kPagesForMdlTag);
  tLintelSGL list;
  list.initialize(&all, 512, status);
  list.addDMAMap(map, status);
  list.finalize(status);
  // Saved before the reset, to show later that the list still starts at the same device address.
  tLintelSGLStart start = list.getStart();
  ASSERT_EQ(status.getCode(), 0);

  list.reset();
  EXPECT_FALSE(list.isClosed());
  EXPECT_EQ(list.getPageCount(), 1u);
  EXPECT_EQ(live(nPlatformHarness::kPagesForMdlTag), chunksBefore + 1) << "one chunk stays";
  list.addEntry(0xABC000, 0x123, status);
  EXPECT_EQ(list.getStart().deviceAddress, start.deviceAddress);
  tDeviceEntry written{};
  uint8_t bytes[16];
  // The first 16 bytes of the page are its link entry, so the first data entry begins at offset
  // 16. It is read before finalize, which shows that addEntry writes it to memory at once.
  ASSERT_TRUE(tPhysicalMemory::read(start.deviceAddress + 16, bytes, 16));
  // An entry is little-endian: four bytes of size, four of flags, eight of address.
  written = {le32(bytes), le32(bytes + 4), le64(bytes + 8)};
  EXPECT_EQ(written, (tDeviceEntry{0x123, 0, 0xABC000})) << "the next entry goes where the first one was";

  list.finalize(status);
  ASSERT_EQ(status.getCode(), 0);
  tDeviceRing ring = readRing(list.getStart());
  ASSERT_TRUE(ring.closed);
  // A sequence of one entry can end anywhere, so both pages are filled completely with copies of
  // it.
  EXPECT_EQ(entriesPerPage(ring), (std::vector<size_t>{31, 31}));
  EXPECT_EQ(ring.pages[0].address, start.deviceAddress);
  EXPECT_EQ(ring.pages[1].address, start.deviceAddress + 512) << "the kept chunk hands out its next page";
}

TEST_F(ScatterGatherList, ChunksHoldEightPagesOf512Bytes) {
  int64_t chunks = live(nPlatformHarness::kPagesForMdlTag);
  tLintelSGL list;
  list.initialize(&all, 512, status);
  // 31 * 16 + 1 = 497 entries fill sixteen pages and open a seventeenth. With eight pages to a
  // chunk, that takes a third chunk.
  for (uint32_t k = 0; k < 31 * 16 + 1; ++k) list.addEntry(0x100000 + k * 0x1000, 0x1000, status);
  EXPECT_EQ(list.getPageCount(), 17u);
  EXPECT_EQ(live(nPlatformHarness::kPagesForMdlTag), chunks + 3);
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(ScatterGatherList, WhatCannotBeFinalizedIsRefused) {
  tLintelSGL list;
  list.initialize(&all, 512, status);
  list.finalize(status);
  EXPECT_EQ(status.getCode(), kErrNotAllowed) << "a list without entries";
  EXPECT_FALSE(list.isClosed());

  // A new status is needed, since the first one now holds an error and calls made with it would do
  // nothing. The list itself is still open after the refusal and takes an entry.
  tStatus2 second;
  list.addEntry(0x1000, 0x1000, second);
  list.finalize(second);
  ASSERT_EQ(second.getCode(), 0);
  tLintelSGLStart start = list.getStart();
  list.finalize(second);
  EXPECT_EQ(second.getCode(), kErrNotAllowed) << "a ring finalized again";

  tStatus2 third;
  list.addEntry(0x2000, 0x1000, third);
  EXPECT_EQ(third.getCode(), kErrNotAllowed) << "an entry added to a ring";
  // Read from the start saved before the two refused calls, to show that neither changed the ring
  // in memory.
  tDeviceRing ring = readRing(start);
  EXPECT_TRUE(ring.closed);
  EXPECT_EQ(entriesPerPage(ring), (std::vector<size_t>{31, 31})) << "the ring is as it was";

  tLintelSGL never;
  tStatus2 fourth;
  never.finalize(fourth);
  EXPECT_EQ(fourth.getCode(), kErrNotAllowed);
}

TEST_F(ScatterGatherList, NeedsAnAllocatorAndAUsablePageSize) {
  tLintelSGL list;
  list.initialize(nullptr, 512, status);
  EXPECT_EQ(status.getCode(), kErrDMANoAllocator);
  tStatus2 entry;
  // The failed initialize leaves the list without an allocator, and a later addEntry with a clean
  // status reports the same code.
  list.addEntry(0x1000, 16, entry);
  EXPECT_EQ(entry.getCode(), kErrDMANoAllocator);

  struct tCase {
    uint32_t pageSize;
    int32_t code;
  } cases[] = {{0, kErrValueTooLarge}, {16, kErrValueTooLarge}, {24, kErrValueTooLarge},
               {500, kErrValueTooLarge}, {32, 0}, {528, 0}};
  for (const tCase& c : cases) {
    tStatus2 local;
    tLintelSGL sized;
    sized.initialize(&all, c.pageSize, local);
    EXPECT_EQ(local.getCode(), c.code) << c.pageSize;
    if (c.code != 0) continue;
    // At 32 bytes each page holds one entry, so the five entries need five pages. At 528 bytes
    // they fit on one.
    for (uint32_t k = 0; k < 5; ++k) sized.addEntry(0x1000 * (k + 1), 8, local);
    sized.finalize(local);
    EXPECT_EQ(local.getCode(), 0);
    tDeviceRing ring = readRing(sized.getStart());
    EXPECT_TRUE(ring.closed) << c.pageSize;
  }
}

TEST_F(ScatterGatherList, AnErrorAlreadyHeldChangesNothing) {
  tLintelSGL list;
  list.initialize(&all, 512, status);
  list.addEntry(0x1000, 0x1000, status);
  tStatus2 held;
  held.setCode(-9, "test", "here", 1);
  EXPECT_EQ(list.addEntry(0x2000, 0x1000, held).link, nullptr);
  list.finalize(held);
  list.initialize(&all, 1024, held);
  // The used count and the page size are those from before: the second entry was not added and the
  // list did not take the size of 1024.
  EXPECT_EQ(list.getFirstPage()->used, 32u);
  EXPECT_EQ(list.getPageSize(), 512u);
  EXPECT_FALSE(list.isClosed());
  EXPECT_EQ(held.getCode(), -9);
}

TEST_F(ScatterGatherList, LimitedDeviceGetsEveryAddressBelow4G) {
  Mm64BitPhysicalAddress = 1;
  // The buffer lies above 4 GiB while the map below gets the low allocator, so the transfer has to
  // go through bounce memory.
  tPhysicalMemory::setPlacement(kHigh + 0x1000, 3);
  tDMAMemoryBlock block;
  block.allocate(40 * 4096, 0, 4096, ref);
  // Bounce memory and list pages below 4 GiB, scattered too.
  tPhysicalMemory::setPlacement(0x4000, 2);
  tDirectDMAMap map(&low);
  map.map(block, 0, 40 * 4096, kDMADeviceToHost, ref);
  tLintelSGL list;
  list.initialize(&low, 512, status);
  list.addDMAMap(map, status);
  list.finalize(status);
  ASSERT_EQ(status.getCode(), 0);
  tDeviceRing ring = readRing(list.getStart());
  ASSERT_TRUE(ring.closed);
  uint64_t bytes = 0;
  for (const tDevicePage& page : ring.pages) {
    EXPECT_LT(page.address, k4G);
    for (const tDeviceEntry& entry : page.entries) {
      // The end of an entry may equal 4 GiB, since that address is one past its last byte.
      EXPECT_LE(entry.address + entry.byteCount, k4G);
      bytes += entry.byteCount;
    }
  }
  // The sum has to be exactly 163840 bytes, so a lost entry shows up as well as a repeated one.
  EXPECT_EQ(bytes, 40 * 4096u) << "the bounce memory is one block: the entries cover the buffer once";
}

// Builds, checks and tears down a list over a scattered buffer; under an
// injected failure the one code is kErrSupportAllocationFailed and nothing is left behind.
void buildScatteredList(tDMAMemoryAllocator& allocator, uint64_t firstFrame, uint64_t pages) {
  tStatus2 status;
  tStatusRef ref = tStatusRef::of(status);
  // The previous run of a sweep left the bounce placement set, so each run starts by clearing it.
  tPhysicalMemory::resetPlacement();
  tPhysicalMemory::setPlacement(firstFrame, 3);
  tDMAMemoryBlock block;
  block.allocate(pages * 4096, 0, 4096, ref);
  // Bounce memory, when there is any, is scattered below 4 GiB.
  tPhysicalMemory::setPlacement(0x5000, 2);
  tDirectDMAMap map(&allocator);
  map.map(block, 0, pages * 4096, kDMADeviceToHost, ref);
  // Nothing is checked between the steps. The status keeps the first failure and the later calls
  // do nothing with it, so one check at the end is enough.
  tLintelSGL list;
  list.initialize(&allocator, 512, status);
  map.rewind();
  list.addDMAMap(map, status);
  list.finalize(status);
  // An injected failure may never be reached, when a run makes fewer allocations than its number.
  // Such a run has to build a complete list and goes on to the checks below.
  if (tAllocationFaults::fired()) {
    EXPECT_EQ(status.getCode(), kErrSupportAllocationFailed);
    EXPECT_FALSE(list.isClosed());
    return;
  }
  ASSERT_EQ(status.getCode(), 0);
  tDeviceRing ring = readRing(list.getStart());
  EXPECT_TRUE(ring.closed);
  // In the direct case the 70 segments fill 31 + 31 + 8 slots on three pages, so no repetition is
  // needed and the counts agree.
  EXPECT_EQ(concatenated(ring).size(), map.getSegmentCount());
}

TEST_F(ScatterGatherList, EveryAllocationFailureWhileBuildingIsReportedAndLeavesNothing) {
  uint64_t runs = nTestSupport::sweepAllocationFailures(
      [&](const nTestSupport::tSweepRun&) { buildScatteredList(all, 0x3000, 70); });
  // A lower bound on the runs, so that a sweep which ends early does not pass unnoticed.
  EXPECT_GT(runs, 10u);
}

TEST_F(ScatterGatherList, EveryAllocationFailureWhileBuildingWithBounceBuffers) {
  Mm64BitPhysicalAddress = 1;
  // The buffer's frames start above 4 GiB and the allocator is the low one, so the sweep also
  // covers the allocations made for bounce memory.
  uint64_t runs = nTestSupport::sweepAllocationFailures(
      [&](const nTestSupport::tSweepRun&) { buildScatteredList(low, kHigh + 0x3000, 70); });
  EXPECT_GT(runs, 10u);
}

}  // namespace
