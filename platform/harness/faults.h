// Test control over every allocation the platform hands out (kernel pool and
// the platform layer's allocator alike): fail the N-th one, and count what is
// still live per pool tag, so a test can sweep N = 1, 2, ... over an
// operation and check that nothing leaks.
#pragma once

#include <cstdint>
#include <map>

#include "kernel/poolTag.h"

namespace nPlatformHarness {

// Pool tags are the kernel's own (kernel/pool.h); tests name them the same way.
using ::makePoolTag;
constexpr uint32_t poolTag(const char (&text)[5]) { return makePoolTag(text); }

// The tag under which the platform layer's allocator counts its blocks.
inline constexpr uint32_t kPlatformAllocatorTag = poolTag("HOBm");
inline constexpr uint32_t kAnyTag = 0;

class tAllocationFaults {
 public:
  // The n-th allocation from now (1-based) among those carrying the tag
  // (kAnyTag: every allocation) fails; 0 disarms.
  static void failNth(uint64_t n, uint32_t tag = kAnyTag);
  // Every allocation from the n-th on fails, not only the n-th.
  static void failFrom(uint64_t n, uint32_t tag = kAnyTag);
  static void disarm();
  // True once an armed failure has been handed out.
  static bool fired();
  // Allocations counted since the last arm (the ones the filter matches).
  static uint64_t attempts();

  static int64_t live(uint32_t tag);
  static int64_t liveTotal();
  // Every tag with blocks live now (or freed more often than allocated).
  static std::map<uint32_t, int64_t> liveCounts();

  // Called by the allocators: true when this allocation is to fail.
  static bool shouldFail(uint32_t tag);
  static void noteAllocated(uint32_t tag);
  static void noteFreed(uint32_t tag);
};

// Test control over the register seam: the accesses that reach simulated
// hardware (a registered register window) are counted, and from the n-th
// one the hardware answers as a board that stopped answering does: a read
// gives all ones of its width, a write goes nowhere. Only the n-th, or the
// n-th and every later one (the board is gone for good, and every poll of
// it runs into its time limit).
class tRegisterFaults {
 public:
  static void failNth(uint64_t n);
  static void failFrom(uint64_t n);
  static void disarm();
  static bool fired();
  // Accesses counted since the last arm.
  static uint64_t accesses();
  // True while every failed access so far was a read of a register that
  // read all ones anyway (the device still saw the read): a failure
  // nothing could notice.
  static bool unnoticeable();

  // Called by the register seam for each access it hands to a window, and
  // for a failed read with what the register really read.
  static bool shouldFail();
  static void noteFailedRead(bool readAllOnesAnyway);
};

}  // namespace nPlatformHarness
