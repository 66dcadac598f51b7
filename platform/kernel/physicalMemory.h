// The physical-memory model behind kernel/mdl.h, and the test control over it.
//
// Physical memory is a set of 4096-byte frames, each backed by one host page.
// Which frame numbers the memory manager hands out is the test's to choose:
// planned frames first, then a placement rule (adjacent, or scattered with a
// stride, below or above 4 GiB). A simulated device reaches host memory only
// through the physical addresses it was given (read, write, hostAddress), as
// real bus masters do.
//
// What the model hands out is counted in the allocation harness
// (harness/faults.h) under its own tags, and each allocation can be made to
// fail there, so tests see every leak and sweep every failure:
//   kContiguousMemoryTag  one per block of contiguous memory
//   kPagesForMdlTag       one per set of pages allocated for an MDL
//   kKernelMdlTag         the MDLs the kernel allocates (pool blocks)
//   kSystemMappingTag     one per live mapping of an MDL
//   kLockedPagesTag       one per MDL whose pages are locked
//
// Model limit: an MDL maps only when its pages are consecutive in host
// memory. That holds for every MDL the kernel calls build (the pages of one
// allocation, or any part of them); the model aborts on any other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "kernel/poolTag.h"

namespace nPlatformHarness {

inline constexpr uint32_t kContiguousMemoryTag = makePoolTag("MmCo");
inline constexpr uint32_t kPagesForMdlTag = makePoolTag("MmPg");
inline constexpr uint32_t kKernelMdlTag = makePoolTag("MmMd");
inline constexpr uint32_t kSystemMappingTag = makePoolTag("MmMa");
inline constexpr uint32_t kLockedPagesTag = makePoolTag("MmLk");

inline constexpr uint64_t kFirstFrameAbove4G = 0x100000;

class tPhysicalMemory {
 public:
  // Where frames come from when no planned frame fits: from `firstFrame` on,
  // every `stride`-th free frame (1: adjacent pages; 2 or more: no two pages
  // adjacent). A request whose highest acceptable address the rule cannot
  // meet takes adjacent free frames from 16 MiB up instead.
  static void setPlacement(uint64_t firstFrame, uint64_t stride);
  // The frames handed out next, in order. A page allocation takes the first
  // planned frame at or below its highest acceptable address; contiguous
  // memory takes its first frame this way and the frames after it.
  static void planFrames(std::initializer_list<uint64_t> frames);
  static void planFrames(const uint64_t* frames, size_t count);
  // The next MmAllocatePagesForMdl delivers at most this many pages.
  static void limitNextPagesForMdl(uint64_t pages);
  // Back to the defaults: adjacent frames from 256 MiB, nothing planned, no
  // limit. Live memory stays as it is.
  static void resetPlacement();

  // Gives a caller's buffer frames (by the placement rule), so that an MDL
  // over it can be locked or built for non-paged memory. The buffer must
  // start on a host page boundary and stay until forgotten.
  static void adoptHostRange(void* base, size_t bytes);
  static void forgetHostRange(void* base);

  // The device's view: false (nothing copied) when any byte of the range
  // lies in a frame nobody holds. The copy goes in address order, aligned
  // words as one access, each store a release and each load an acquire, so
  // a driver reading what a device writes (and the reverse) is ordered.
  static bool read(uint64_t physicalAddress, void* into, size_t bytes);
  static bool write(uint64_t physicalAddress, const void* from, size_t bytes);
  // The host byte behind a physical address, null when its frame is not held.
  static uint8_t* hostAddress(uint64_t physicalAddress);
  static bool isFrameLive(uint64_t frame);
  static uint64_t liveFrames();
};

}  // namespace nPlatformHarness
