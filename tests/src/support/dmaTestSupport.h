// Shared by the DMA tests: a fixture that puts the physical-memory model in
// a known state and checks every live count per tag at the end, and a reader
// that follows a scatter-gather ring through physical memory only, as the
// bridge's DMA engine does.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "harness/faults.h"
#include "kernel/mdl.h"
#include "kernel/physicalMemory.h"
#include "qtm3/bridge/tLintelSGL.h"
#include "status/tStatus2.h"
#include "support/statusCodes.h"
#include "support/tDMAMemory.h"
#include "support/tDirectDMAMap.h"
#include "support/tStatusRecord.h"

// Segments compare and print in test messages (found by lookup in the
// global namespace, where the type lives).
inline bool operator==(const tDMASegment& a, const tDMASegment& b) {
  return a.address == b.address && a.length == b.length;
}
inline std::ostream& operator<<(std::ostream& out, const tDMASegment& s) {
  return out << "{0x" << std::hex << s.address << ", 0x" << s.length << std::dec << "}";
}

namespace nDMATest {

using nPlatformHarness::tAllocationFaults;
using nPlatformHarness::tPhysicalMemory;

inline constexpr uint32_t kDMATag = makePoolTag("ahob");
inline constexpr uint64_t k4G = UINT64_C(0x100000000);

struct tTrackedTag {
  uint32_t tag;
  const char* name;
};
inline constexpr tTrackedTag kTrackedTags[] = {
    {kDMATag, "ahob"},
    {nPlatformHarness::kPlatformAllocatorTag, "HOBm"},
    {nPlatformHarness::kContiguousMemoryTag, "MmCo"},
    {nPlatformHarness::kPagesForMdlTag, "MmPg"},
    {nPlatformHarness::kKernelMdlTag, "MmMd"},
    {nPlatformHarness::kSystemMappingTag, "MmMa"},
    {nPlatformHarness::kLockedPagesTag, "MmLk"},
};

// Objects under test live inside the test body, so that they are gone when
// TearDown counts what is still held.
class tDMAFixture : public testing::Test {
 protected:
  void SetUp() override {
    tPhysicalMemory::resetPlacement();
    Mm64BitPhysicalAddress = 0;
    for (size_t k = 0; k < std::size(kTrackedTags); ++k) _before[k] = tAllocationFaults::live(kTrackedTags[k].tag);
    _framesBefore = tPhysicalMemory::liveFrames();
  }
  void TearDown() override {
    for (size_t k = 0; k < std::size(kTrackedTags); ++k)
      EXPECT_EQ(tAllocationFaults::live(kTrackedTags[k].tag), _before[k]) << "leak under tag " << kTrackedTags[k].name;
    EXPECT_EQ(tPhysicalMemory::liveFrames(), _framesBefore) << "frames still held";
    tAllocationFaults::disarm();
    tPhysicalMemory::resetPlacement();
    Mm64BitPhysicalAddress = 0;
  }

  static int64_t live(uint32_t tag) { return tAllocationFaults::live(tag); }

 private:
  int64_t _before[std::size(kTrackedTags)] = {};
  uint64_t _framesBefore = 0;
};

// The frames of a block, from its MDL.
inline std::vector<uint64_t> framesOf(const tDMAMemoryBlock& block) {
  std::vector<uint64_t> frames;
  const MDL* mdl = block.getMdl();
  if (mdl == nullptr) return frames;
  uint64_t pages = ADDRESS_AND_SIZE_TO_SPAN_PAGES(MmGetMdlVirtualAddress(mdl), MmGetMdlByteCount(mdl));
  for (uint64_t k = 0; k < pages; ++k) frames.push_back(MmGetMdlPfnArray(mdl)[k]);
  return frames;
}

inline std::vector<tDMASegment> segmentsOf(tDirectDMAMap& map) {
  std::vector<tDMASegment> segments;
  map.rewind();
  while (map.hasMoreSegments()) segments.push_back(map.nextSegment());
  map.rewind();
  return segments;
}

// Fills a block through physical memory with bytes that depend on their
// offset and a seed, and reads it back the same way.
inline void fillBlock(const tDMAMemoryBlock& block, uint8_t seed) {
  for (uint64_t offset = 0; offset < block.getByteCount(); ++offset) {
    tDMARun run = getContiguousRun(block, offset);
    uint8_t value = static_cast<uint8_t>(offset * 7 + seed);
    ASSERT_TRUE(tPhysicalMemory::write(run.address, &value, 1));
  }
}
inline std::vector<uint8_t> readBlock(const tDMAMemoryBlock& block) {
  std::vector<uint8_t> bytes(block.getByteCount());
  for (uint64_t offset = 0; offset < bytes.size(); ++offset) {
    tDMARun run = getContiguousRun(block, offset);
    EXPECT_TRUE(tPhysicalMemory::read(run.address, &bytes[offset], 1));
  }
  return bytes;
}
inline uint8_t patternByte(uint64_t offset, uint8_t seed) { return static_cast<uint8_t>(offset * 7 + seed); }

// What the device reads of a scatter-gather ring.
struct tDeviceEntry {
  uint32_t byteCount;
  uint32_t flags;
  uint64_t address;
};
inline bool operator==(const tDeviceEntry& a, const tDeviceEntry& b) {
  return a.byteCount == b.byteCount && a.flags == b.flags && a.address == b.address;
}
inline std::ostream& operator<<(std::ostream& out, const tDeviceEntry& e) {
  return out << "{" << e.byteCount << ", 0x" << std::hex << e.flags << ", 0x" << e.address << std::dec << "}";
}

struct tDevicePage {
  uint64_t address;
  uint32_t byteCount;  // as the device was told (by the start or the previous link)
  tDeviceEntry link;
  std::vector<tDeviceEntry> entries;
};

struct tDeviceRing {
  std::vector<tDevicePage> pages;
  bool closed = false;  // the last link leads back to the first page
};

inline uint32_t le32(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}
inline uint64_t le64(const uint8_t* at) {
  uint64_t v;
  std::memcpy(&v, at, 8);
  return v;
}

// Follows the ring from the start descriptor through physical memory.
inline tDeviceRing readRing(tLintelSGLStart start, size_t maxPages = 4096) {
  tDeviceRing ring;
  uint64_t address = start.deviceAddress;
  uint32_t byteCount = start.byteCount;
  while (ring.pages.size() < maxPages) {
    tDevicePage page{address, byteCount, {}, {}};
    if (byteCount < kSGLHeaderBytes) {
      ADD_FAILURE() << "page at 0x" << std::hex << address << " has byte count " << std::dec << byteCount;
      return ring;
    }
    std::vector<uint8_t> bytes(byteCount);
    if (!tPhysicalMemory::read(address, bytes.data(), bytes.size())) {
      ADD_FAILURE() << "page at 0x" << std::hex << address << " is not in held memory";
      return ring;
    }
    page.link = {le32(&bytes[0]), le32(&bytes[4]), le64(&bytes[8])};
    for (uint32_t at = kSGLHeaderBytes; at < byteCount;) {
      tDeviceEntry entry{le32(&bytes[at]), le32(&bytes[at + 4]), 0};
      uint32_t length = entry.flags != 0 ? 8 : 16;
      if (at + length > byteCount) {
        ADD_FAILURE() << "entry cut by the page end";
        return ring;
      }
      if (length == 16) entry.address = le64(&bytes[at + 8]);
      page.entries.push_back(entry);
      at += length;
    }
    ring.pages.push_back(page);
    if ((page.link.flags & kSGLFlagEnd) != 0 || page.link.address == 0) return ring;
    if (page.link.address == start.deviceAddress) {
      ring.closed = true;
      if (page.link.byteCount != start.byteCount) ADD_FAILURE() << "last link gives the first page another byte count";
      return ring;
    }
    address = page.link.address;
    byteCount = page.link.byteCount;
  }
  ADD_FAILURE() << "ring does not close";
  return ring;
}

inline std::vector<tDeviceEntry> dataEntries(const std::vector<tDMASegment>& segments) {
  std::vector<tDeviceEntry> entries;
  for (const tDMASegment& s : segments) entries.push_back({static_cast<uint32_t>(s.length), 0, s.address});
  return entries;
}

inline std::vector<tDeviceEntry> concatenated(const tDeviceRing& ring) {
  std::vector<tDeviceEntry> all;
  for (const tDevicePage& page : ring.pages) all.insert(all.end(), page.entries.begin(), page.entries.end());
  return all;
}

// Frames for a buffer: every third frame from the first, so no two adjacent.
inline std::vector<uint64_t> scatteredFrames(uint64_t first, size_t count) {
  std::vector<uint64_t> frames;
  for (size_t k = 0; k < count; ++k) frames.push_back(first + 3 * k);
  return frames;
}

}  // namespace nDMATest
