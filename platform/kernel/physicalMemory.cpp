/*
 * Keeps one process-wide table of held frame numbers and the host page behind each, and runs both
 * the MDL calls and the simulated device's transfers on it. Allocating or adopting memory picks
 * frames, ties them to consecutive host pages and records the backing; MDL frame arrays are filled
 * from that record, and mapping turns the frame numbers back into a host address. Device reads and
 * writes look up the same table. One mutex guards this state, and the helpers that take a tState
 * expect the caller to hold it. Pages allocated for an MDL must be unmapped before they are freed,
 * and freed before the MDL itself.
 */
#include "kernel/physicalMemory.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "harness/faults.h"
#include "kernel/mdl.h"
#include "kernel/pool.h"
#include "kernel/process.h"
#include "kernel/spinlock.h"

namespace nPlatformHarness {
namespace {

constexpr uint64_t kDefaultFirstFrame = 0x10000;    // 256 MiB
constexpr uint64_t kFallbackFirstFrame = 0x1000;    // 16 MiB
constexpr uint64_t kNoLimit = ~static_cast<uint64_t>(0);

// Host pages that back frames: one block of consecutive host pages per
// allocation, so that any run of its pages maps to one host address.
struct tBacking {
  uint8_t* host = nullptr;
  uint64_t pages = 0;
  // Entry k is the frame of the host page at host + k * kPageSize. The numbers need not be
  // consecutive, though the host pages are.
  std::vector<uint64_t> frames;
  // False for adopted buffers, whose memory stays the caller's. It also decides which release call
  // accepts the range: forgetHostRange or MmFreeContiguousMemory.
  bool ownsHost = true;
};

struct tState {
  // Not recursive: a function that holds it must release it before calling another Mm function
  // that locks.
  std::mutex lock;
  // Having a key here is what makes a frame held. The pointer is null only inside
  // MmAllocatePagesForMdl, which fills it or removes the key before giving up the lock.
  std::map<uint64_t, uint8_t*> frames;             // frame -> its host page
  std::map<uintptr_t, tBacking> ranges;            // contiguous memory and adopted buffers, by host start
  std::map<const MDL*, tBacking> pageSets;         // pages allocated for an MDL, by the MDL
  // At most one per MDL, whereas userMappings can hold several for the same MDL.
  std::map<const MDL*, uintptr_t> kernelMappings;  // MDL -> its system address
  std::multimap<const MDL*, uintptr_t> userMappings;
  std::deque<uint64_t> plan;
  uint64_t next = kDefaultFirstFrame;
  uint64_t stride = 1;
  uint64_t fallbackNext = kFallbackFirstFrame;
  uint64_t pageLimit = kNoLimit;
};

tState& state() {
  static tState s;
  return s;
}

bool isLive(const tState& s, uint64_t frame) { return s.frames.count(frame) != 0; }

bool runIsFree(const tState& s, uint64_t first, uint64_t count) {
  for (uint64_t k = 0; k < count; ++k)
    if (isLive(s, first + k)) return false;
  return true;
}

// A run of `count` free frames within [lowest, highest]: planned, by the
// placement rule, or from the fallback region. False when none.
bool pickRun(tState& s, uint64_t count, uint64_t lowest, uint64_t highest, uint64_t& first) {
  // Planned frames outside the limits are skipped but stay planned for a later request. With
  // 0x100000 and 0x2000 planned and a highest frame of 0xFFFFF, 0x2000 is taken and 0x100000
  // remains.
  for (auto it = s.plan.begin(); it != s.plan.end(); ++it) {
    uint64_t f = *it;
    // Comparing distances instead of computing f + count - 1 avoids overflow near the top of the
    // range. The count must be at least 1, or count - 1 would wrap.
    if (f < lowest || f > highest || highest - f < count - 1) continue;
    if (!runIsFree(s, f, count)) bugCheck("physical model: a planned frame is already in use");
    // Only the first frame's entry leaves the plan; the rest of a run follows by number, planned
    // or not.
    s.plan.erase(it);
    first = f;
    return true;
  }
  auto fromCursor = [&](uint64_t& cursor, uint64_t step) {
    // The search starts at the lower limit when the cursor is below it, and on success the cursor
    // moves up with it. Since it only moves forward here, frames freed behind it are not picked
    // again until the placement is set anew.
    uint64_t f = cursor < lowest ? lowest : cursor;
    while (f <= highest && highest - f >= count - 1 && !runIsFree(s, f, count)) f += step;
    if (f > highest || highest - f < count - 1) return false;
    first = f;
    // The step counts from the last frame of the run. With stride 2, three frames at 0x10000 end
    // at 0x10002 and the next search starts at 0x10004, leaving a gap of one. A failed search
    // leaves the cursor untouched.
    cursor = f + (count - 1) + step;
    return true;
  };
  // The fallback is tried only when the placement rule fails. A highest frame of 0xFFFF lies below
  // the default start of 0x10000, so such a request is served from 0x1000 up.
  return fromCursor(s.next, s.stride) || fromCursor(s.fallbackNext, 1);
}

void registerFrames(tState& s, tBacking& backing) {
  for (uint64_t k = 0; k < backing.frames.size(); ++k) s.frames[backing.frames[k]] = backing.host + k * kPageSize;
}

void unregisterFrames(tState& s, const tBacking& backing) {
  for (uint64_t frame : backing.frames) s.frames.erase(frame);
}

uint8_t* allocateHostPages(uint64_t pages) {
  // The page alignment lets a physical address's low 12 bits serve directly as the offset into the
  // host page. The caller must check for null and release the block with std::free.
  return static_cast<uint8_t*>(std::aligned_alloc(kPageSize, pages * kPageSize));
}

// The backing that holds [address, address + bytes) of host memory, or null.
tBacking* findRange(tState& s, uintptr_t address, uint64_t bytes) {
  // upper_bound finds the first range that starts after the address, so the one before it is the
  // only candidate that can contain it.
  auto it = s.ranges.upper_bound(address);
  if (it == s.ranges.begin()) return nullptr;
  --it;
  tBacking& backing = it->second;
  uintptr_t start = reinterpret_cast<uintptr_t>(backing.host);
  uint64_t size = backing.pages * kPageSize;
  // The remaining room is computed by subtraction, so a huge byte count cannot wrap past the test.
  if (address < start || address - start > size || bytes > size - (address - start)) return nullptr;
  return &backing;
}

// Fills an MDL's frame array from the model's knowledge of its buffer.
void fillFramesFromHost(tState& s, MDL* mdl, const char* caller) {
  uintptr_t address = reinterpret_cast<uintptr_t>(MmGetMdlVirtualAddress(mdl));
  tBacking* backing = findRange(s, address, mdl->ByteCount);
  if (backing == nullptr) {
    std::fprintf(stderr, "kernel: %s: memory the physical model does not know\n", caller);
    std::abort();
  }
  // A buffer starting 0x2100 bytes into its backing with length 0x1000 has first page 2 and
  // touches two pages, so it receives frames[2] and frames[3].
  uint64_t firstPage = (address - reinterpret_cast<uintptr_t>(backing->host)) >> kPageShift;
  uint64_t pages = ADDRESS_AND_SIZE_TO_SPAN_PAGES(MmGetMdlVirtualAddress(mdl), mdl->ByteCount);
  PFN_NUMBER* to = MmGetMdlPfnArray(mdl);
  for (uint64_t k = 0; k < pages; ++k) to[k] = backing->frames[firstPage + k];
}

// Where the MDL's first byte lives in host memory, checking the model limit.
uint8_t* hostOfMdl(tState& s, const MDL* mdl) {
  uint64_t pages = ADDRESS_AND_SIZE_TO_SPAN_PAGES(MmGetMdlVirtualAddress(mdl), mdl->ByteCount);
  const PFN_NUMBER* frames = MmGetMdlPfnArray(mdl);
  uint8_t* first = nullptr;
  for (uint64_t k = 0; k < pages; ++k) {
    auto it = s.frames.find(frames[k]);
    if (it == s.frames.end()) bugCheck("MmMapLockedPagesSpecifyCache: MDL names a frame nobody holds");
    // The first page sets the expected host address for those that follow. Frame numbers may be
    // scattered, but the caller gets a single pointer, so the host pages behind them must be
    // adjacent.
    if (k == 0) first = it->second;
    else if (it->second != first + k * kPageSize)
      bugCheck("MmMapLockedPagesSpecifyCache: the physical model maps only pages consecutive in host memory");
  }
  // A page-aligned MDL of zero bytes spans no pages and yields null.
  return first == nullptr ? nullptr : first + mdl->ByteOffset;
}

// The result is inclusive: a highest address of 0xFFFFFFFF gives frame 0xFFFFF, the last one below
// 4 GiB.
uint64_t highestFrame(PHYSICAL_ADDRESS highest) { return static_cast<uint64_t>(highest.QuadPart) >> kPageShift; }

// A bus master's transfer into host memory the driver may be reading at the
// same time: aligned words as single stores, the rest byte by byte, in
// address order, each a release. A driver that finds a word (a sequence
// word, a trailer) with an acquire load sees everything the device wrote
// before it, as a device's posted writes land in order on the target.
void copyToHost(uint8_t* host, const uint8_t* from, uint64_t n) {
  for (uint64_t k = 0; k < n;) {
    // Alignment is judged on the host side, where the atomic access happens. Ten bytes to an
    // address ending in 1 go as three single bytes, one word, then three single bytes.
    if ((reinterpret_cast<uintptr_t>(host + k) & 3) == 0 && n - k >= 4) {
      uint32_t word;
      // The source buffer may be unaligned, so its word is taken with memcpy instead of through a
      // cast pointer.
      std::memcpy(&word, from + k, 4);
      std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(host + k)).store(word, std::memory_order_release);
      k += 4;
    } else {
      std::atomic_ref<uint8_t>(host[k]).store(from[k], std::memory_order_release);
      ++k;
    }
  }
}

// The bus master's read of host memory the driver may be writing: the
// same units, each an acquire.
void copyFromHost(uint8_t* into, uint8_t* host, uint64_t n) {
  for (uint64_t k = 0; k < n;) {
    if ((reinterpret_cast<uintptr_t>(host + k) & 3) == 0 && n - k >= 4) {
      uint32_t word = std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(host + k)).load(std::memory_order_acquire);
      // The word was loaded atomically from the host; the caller's buffer has no alignment
      // guarantee, hence memcpy on this side.
      std::memcpy(into + k, &word, 4);
      k += 4;
    } else {
      into[k] = std::atomic_ref<uint8_t>(host[k]).load(std::memory_order_acquire);
      ++k;
    }
  }
}

// Walks [physicalAddress, physicalAddress + bytes) page by page, handing
// `copy` each piece's host address, its place in the caller's buffer and its
// length. Every page is checked before the first byte moves, so a range that
// wraps or reaches a frame nobody holds copies nothing.
template <class tCopy>
bool copyPages(tState& s, uint64_t physicalAddress, size_t bytes, const tCopy& copy) {
  // The first pass only checks and the second only copies. The caller's lock must cover both, or a
  // frame could be freed between them.
  for (bool checking : {true, false}) {
    for (uint64_t done = 0; done < bytes;) {
      uint64_t address = physicalAddress + done;
      uint64_t within = address & (kPageSize - 1);
      // Each piece ends at a page boundary, because the next frame may live elsewhere in host
      // memory. For 0x300 bytes at 0x10000F00 the pieces are 0x100 and 0x200 bytes.
      uint64_t n = kPageSize - within;
      if (n > bytes - done) n = bytes - done;
      if (!checking) {
        // Indexing the map would insert a missing frame, but the checking pass has already found
        // each one present.
        copy(s.frames[address >> kPageShift] + within, done, n);
      } else if (address < physicalAddress || !isLive(s, address >> kPageShift)) {
        return false;
      }
      done += n;
    }
  }
  return true;
}

}  // namespace

void tPhysicalMemory::setPlacement(uint64_t firstFrame, uint64_t stride) {
  std::lock_guard<std::mutex> guard(state().lock);
  state().next = firstFrame;
  // A stride of 0 would keep pickRun's search on the same occupied frame forever, so it becomes 1.
  state().stride = stride == 0 ? 1 : stride;
}

void tPhysicalMemory::planFrames(std::initializer_list<uint64_t> frames) { planFrames(frames.begin(), frames.size()); }

void tPhysicalMemory::planFrames(const uint64_t* frames, size_t count) {
  std::lock_guard<std::mutex> guard(state().lock);
  // Later calls add to the end of the plan; they do not replace what is still waiting.
  for (size_t k = 0; k < count; ++k) state().plan.push_back(frames[k]);
}

void tPhysicalMemory::limitNextPagesForMdl(uint64_t pages) {
  std::lock_guard<std::mutex> guard(state().lock);
  // Holds for one call, which puts it back to kNoLimit. A limit of 0 makes that call return null.
  state().pageLimit = pages;
}

void tPhysicalMemory::resetPlacement() {
  std::lock_guard<std::mutex> guard(state().lock);
  tState& s = state();
  s.plan.clear();
  // Frames that are still held may lie at the rewound cursors; pickRun steps over them.
  s.next = kDefaultFirstFrame;
  s.stride = 1;
  s.fallbackNext = kFallbackFirstFrame;
  s.pageLimit = kNoLimit;
}

void tPhysicalMemory::adoptHostRange(void* base, size_t bytes) {
  std::lock_guard<std::mutex> guard(state().lock);
  tState& s = state();
  uintptr_t address = reinterpret_cast<uintptr_t>(base);
  if ((address & (kPageSize - 1)) != 0) bugCheck("adoptHostRange: buffer does not start on a page");
  tBacking backing;
  backing.host = static_cast<uint8_t*>(base);
  // Rounded up, so 5000 bytes take two frames and the whole second page counts as known to the
  // model.
  backing.pages = (bytes + kPageSize - 1) >> kPageShift;
  backing.ownsHost = false;
  for (uint64_t k = 0; k < backing.pages; ++k) {
    uint64_t frame = 0;
    // Picking one frame at a time lets the stride and the plan scatter a buffer that is contiguous
    // in host memory. Recording each frame at once means a number planned twice is caught at the
    // next pick.
    if (!pickRun(s, 1, 0, kNoLimit >> kPageShift, frame)) bugCheck("adoptHostRange: no free frame");
    backing.frames.push_back(frame);
    s.frames[frame] = backing.host + k * kPageSize;
  }
  s.ranges[address] = std::move(backing);
}

void tPhysicalMemory::forgetHostRange(void* base) {
  std::lock_guard<std::mutex> guard(state().lock);
  tState& s = state();
  auto it = s.ranges.find(reinterpret_cast<uintptr_t>(base));
  if (it == s.ranges.end() || it->second.ownsHost) bugCheck("forgetHostRange: not an adopted buffer");
  // The frame list lives in the range entry, so the frames must go before the entry is erased. The
  // host memory itself is left alone.
  unregisterFrames(s, it->second);
  s.ranges.erase(it);
}

uint8_t* tPhysicalMemory::hostAddress(uint64_t physicalAddress) {
  std::lock_guard<std::mutex> guard(state().lock);
  auto it = state().frames.find(physicalAddress >> kPageShift);
  // The pointer outlives the lock: it is good only until the frame's memory is freed or forgotten.
  return it == state().frames.end() ? nullptr : it->second + (physicalAddress & (kPageSize - 1));
}

bool tPhysicalMemory::read(uint64_t physicalAddress, void* into, size_t bytes) {
  std::lock_guard<std::mutex> guard(state().lock);
  return copyPages(state(), physicalAddress, bytes, [into](uint8_t* host, uint64_t done, uint64_t n) {
    copyFromHost(static_cast<uint8_t*>(into) + done, host, n);
  });
}

bool tPhysicalMemory::write(uint64_t physicalAddress, const void* from, size_t bytes) {
  // Held for the whole transfer, so no page can be freed halfway through.
  std::lock_guard<std::mutex> guard(state().lock);
  return copyPages(state(), physicalAddress, bytes, [from](uint8_t* host, uint64_t done, uint64_t n) {
    copyToHost(host, static_cast<const uint8_t*>(from) + done, n);
  });
}

bool tPhysicalMemory::isFrameLive(uint64_t frame) {
  std::lock_guard<std::mutex> guard(state().lock);
  return isLive(state(), frame);
}

uint64_t tPhysicalMemory::liveFrames() {
  std::lock_guard<std::mutex> guard(state().lock);
  return state().frames.size();
}

}  // namespace nPlatformHarness

using nPlatformHarness::bugCheck;
using nPlatformHarness::state;
using nPlatformHarness::tAllocationFaults;
using nPlatformHarness::tBacking;
using nPlatformHarness::tState;

void MmBuildMdlForNonPagedPool(MDL* mdl) {
  std::lock_guard<std::mutex> guard(state().lock);
  nPlatformHarness::fillFramesFromHost(state(), mdl, "MmBuildMdlForNonPagedPool");
  // The buffer's own address serves as its system address, so no mapping is recorded and there is
  // none to undo. The flag set next makes a later kernel-mode mapping abort.
  mdl->MappedSystemVa = MmGetMdlVirtualAddress(mdl);
  mdl->MdlFlags = static_cast<CSHORT>(mdl->MdlFlags | MDL_SOURCE_IS_NONPAGED_POOL);
}

void* MmAllocateContiguousMemory(SIZE_T bytes, PHYSICAL_ADDRESS highestAcceptableAddress) {
  if (bytes == 0) return nullptr;
  if (tAllocationFaults::shouldFail(nPlatformHarness::kContiguousMemoryTag)) return nullptr;
  uint64_t pages = (bytes + kPageSize - 1) >> kPageShift;
  std::lock_guard<std::mutex> guard(state().lock);
  tState& s = state();
  uint64_t first = 0;
  if (!nPlatformHarness::pickRun(s, pages, 0, nPlatformHarness::highestFrame(highestAcceptableAddress), first))
    return nullptr;
  tBacking backing;
  backing.host = nPlatformHarness::allocateHostPages(pages);
  // The chosen frames are not registered yet, so there are none to release here; the cursor or
  // plan has still moved on.
  if (backing.host == nullptr) return nullptr;
  backing.pages = pages;
  for (uint64_t k = 0; k < pages; ++k) backing.frames.push_back(first + k);
  // Contiguous memory is not cleared: a caller that wants zeros must say so.
  std::memset(backing.host, 0xA5, pages * kPageSize);
  // Must precede the move into ranges, which empties the local frame list.
  nPlatformHarness::registerFrames(s, backing);
  void* base = backing.host;
  s.ranges[reinterpret_cast<uintptr_t>(base)] = std::move(backing);
  tAllocationFaults::noteAllocated(nPlatformHarness::kContiguousMemoryTag);
  return base;
}

void MmFreeContiguousMemory(void* base) {
  std::lock_guard<std::mutex> guard(state().lock);
  tState& s = state();
  // Only the exact base address is a key; a pointer into the middle of the block aborts.
  auto it = s.ranges.find(reinterpret_cast<uintptr_t>(base));
  if (it == s.ranges.end() || !it->second.ownsHost) bugCheck("MmFreeContiguousMemory: not contiguous memory");
  nPlatformHarness::unregisterFrames(s, it->second);
  std::free(it->second.host);
  s.ranges.erase(it);
  tAllocationFaults::noteFreed(nPlatformHarness::kContiguousMemoryTag);
}

MDL* MmAllocatePagesForMdl(PHYSICAL_ADDRESS lowest, PHYSICAL_ADDRESS highest, PHYSICAL_ADDRESS, SIZE_T bytes) {
  if (bytes == 0) return nullptr;
  if (tAllocationFaults::shouldFail(nPlatformHarness::kPagesForMdlTag)) return nullptr;
  uint64_t wanted = (bytes + kPageSize - 1) >> kPageShift;
  std::unique_lock<std::mutex> guard(state().lock);
  tState& s = state();
  if (wanted > s.pageLimit) wanted = s.pageLimit;
  // Reset as soon as it is read, so the limit is spent even if this call fails further on.
  s.pageLimit = nPlatformHarness::kNoLimit;
  // Rounded up so that no page starts below the limit: a lowest address of 0x1001 gives frame 2.
  uint64_t lowestFrame = (static_cast<uint64_t>(lowest.QuadPart) + kPageSize - 1) >> kPageShift;
  uint64_t highestFrame = nPlatformHarness::highestFrame(highest);

  tBacking backing;
  for (uint64_t k = 0; k < wanted; ++k) {
    uint64_t frame = 0;
    // Running out of frames ends the loop without failing; the MDL then describes only what was
    // found.
    if (!nPlatformHarness::pickRun(s, 1, lowestFrame, highestFrame, frame)) break;
    backing.frames.push_back(frame);
    s.frames[frame] = nullptr;  // held while the rest are picked
  }
  backing.pages = backing.frames.size();
  if (backing.pages != 0) backing.host = nPlatformHarness::allocateHostPages(backing.pages);
  // Covers both no frame picked and no host memory. Either way the placeholder entries must go, or
  // their frames would stay held for good.
  if (backing.host == nullptr) {
    nPlatformHarness::unregisterFrames(s, backing);
    return nullptr;
  }
  std::memset(backing.host, 0, backing.pages * kPageSize);
  nPlatformHarness::registerFrames(s, backing);
  // The pool is called without the lock. The frames are already registered, so no other thread can
  // pick them in the meantime.
  guard.unlock();

  // Asking for 10000 bytes takes three pages and describes 10000; if only two pages are found, it
  // describes 8192.
  uint64_t described = backing.pages * kPageSize < bytes ? backing.pages * kPageSize : bytes;
  auto* mdl = static_cast<MDL*>(
      ExAllocatePoolWithTag(NonPagedPool, sizeof(MDL) + backing.pages * sizeof(PFN_NUMBER), nPlatformHarness::kKernelMdlTag));
  guard.lock();
  if (mdl == nullptr) {
    nPlatformHarness::unregisterFrames(s, backing);
    std::free(backing.host);
    return nullptr;
  }
  // A null base gives virtual address 0 and offset 0, so the page span computed from the MDL
  // equals the number of frames stored next.
  MmInitializeMdl(mdl, nullptr, described);
  for (uint64_t k = 0; k < backing.pages; ++k) MmGetMdlPfnArray(mdl)[k] = backing.frames[k];
  s.pageSets[mdl] = std::move(backing);
  tAllocationFaults::noteAllocated(nPlatformHarness::kPagesForMdlTag);
  return mdl;
}

void MmFreePagesFromMdl(MDL* mdl) {
  std::lock_guard<std::mutex> guard(state().lock);
  tState& s = state();
  auto it = s.pageSets.find(mdl);
  if (it == s.pageSets.end()) bugCheck("MmFreePagesFromMdl: pages not allocated for this MDL");
  if (s.kernelMappings.count(mdl) != 0 || s.userMappings.count(mdl) != 0)
    bugCheck("MmFreePagesFromMdl: pages are still mapped");
  nPlatformHarness::unregisterFrames(s, it->second);
  std::free(it->second.host);
  s.pageSets.erase(it);
  // The MDL stays allocated but now describes nothing; the caller still has to pass it to
  // ExFreePool.
  mdl->ByteCount = 0;
  tAllocationFaults::noteFreed(nPlatformHarness::kPagesForMdlTag);
}

// The tag is the one MmAllocatePagesForMdl gives its MDL block. Give the pages back first, since
// pageSets is keyed by this pointer.
void ExFreePool(void* block) { ExFreePoolWithTag(block, nPlatformHarness::kKernelMdlTag); }

void MmProbeAndLockPages(MDL* mdl, KPROCESSOR_MODE, LOCK_OPERATION) {
  std::lock_guard<std::mutex> guard(state().lock);
  if (mdl->MdlFlags & MDL_PAGES_LOCKED) bugCheck("MmProbeAndLockPages: pages already locked");
  nPlatformHarness::fillFramesFromHost(state(), mdl, "MmProbeAndLockPages");
  mdl->MdlFlags = static_cast<CSHORT>(mdl->MdlFlags | MDL_PAGES_LOCKED);
  tAllocationFaults::noteAllocated(nPlatformHarness::kLockedPagesTag);
}

void MmUnlockPages(MDL* mdl) {
  bool allocatedPages;
  {
    // Locked only for this lookup, because MmUnmapLockedPages below takes the same mutex and would
    // deadlock.
    std::lock_guard<std::mutex> guard(state().lock);
    allocatedPages = state().pageSets.count(mdl) != 0;
  }
  // The locked flag alone proves too little: IoBuildPartialMdl copies it from the source, so
  // partial MDLs are turned away separately.
  if ((mdl->MdlFlags & MDL_PAGES_LOCKED) == 0 || (mdl->MdlFlags & MDL_PARTIAL) != 0 || allocatedPages)
    bugCheck("MmUnlockPages: pages not locked by this MDL");
  if (mdl->MdlFlags & MDL_MAPPED_TO_SYSTEM_VA) MmUnmapLockedPages(mdl->MappedSystemVa, mdl);
  mdl->MdlFlags = static_cast<CSHORT>(mdl->MdlFlags & ~MDL_PAGES_LOCKED);
  tAllocationFaults::noteFreed(nPlatformHarness::kLockedPagesTag);
}

void* MmMapLockedPagesSpecifyCache(MDL* mdl, KPROCESSOR_MODE mode, MEMORY_CACHING_TYPE, void*, ULONG bugCheckOnFailure,
                                   ULONG priority) {
  if (tAllocationFaults::shouldFail(nPlatformHarness::kSystemMappingTag)) {
    if (bugCheckOnFailure) bugCheck("MmMapLockedPagesSpecifyCache: no system PTEs");
    return nullptr;
  }
  if (mode == UserMode && nPlatformHarness::tProcesses::userMappingShouldFail()) return nullptr;
  std::lock_guard<std::mutex> guard(state().lock);
  tState& s = state();
  uint8_t* host = nPlatformHarness::hostOfMdl(s, mdl);
  if (mode == KernelMode) {
    // A partial MDL can carry either flag from its source, in which case the address it already
    // holds is the one to use.
    if (mdl->MdlFlags & (MDL_MAPPED_TO_SYSTEM_VA | MDL_SOURCE_IS_NONPAGED_POOL))
      bugCheck("MmMapLockedPagesSpecifyCache: MDL already has a system address");
    mdl->MappedSystemVa = host;
    mdl->MdlFlags = static_cast<CSHORT>(mdl->MdlFlags | MDL_MAPPED_TO_SYSTEM_VA |
                                        ((mdl->MdlFlags & MDL_PARTIAL) ? MDL_PARTIAL_HAS_BEEN_MAPPED : 0));
    s.kernelMappings[mdl] = reinterpret_cast<uintptr_t>(host);
  } else {
    // A user mapping leaves the MDL's system address and flags unchanged, so it can exist beside a
    // kernel mapping of the same MDL.
    s.userMappings.emplace(mdl, reinterpret_cast<uintptr_t>(host));
    nPlatformHarness::tProcesses::noteUserMapping(mdl, reinterpret_cast<uintptr_t>(host),
                                                  (priority & MdlMappingNoWrite) != 0);
  }
  tAllocationFaults::noteAllocated(nPlatformHarness::kSystemMappingTag);
  return host;
}

void MmUnmapLockedPages(void* base, MDL* mdl) {
  std::lock_guard<std::mutex> guard(state().lock);
  tState& s = state();
  uintptr_t address = reinterpret_cast<uintptr_t>(base);
  auto kernel = s.kernelMappings.find(mdl);
  // A user-mode mapping has the host address of the pages, as the system
  // mapping has: the calling process's own mapping is the one it undoes.
  bool own = nPlatformHarness::tProcesses::hasUserMapping(mdl, address);
  if (!own && kernel != s.kernelMappings.end() && kernel->second == address) {
    s.kernelMappings.erase(kernel);
    mdl->MappedSystemVa = nullptr;
    // Clearing the partial flag lets IoBuildPartialMdl reuse this MDL as a target.
    mdl->MdlFlags = static_cast<CSHORT>(mdl->MdlFlags & ~(MDL_MAPPED_TO_SYSTEM_VA | MDL_PARTIAL_HAS_BEEN_MAPPED));
  } else {
    auto range = s.userMappings.equal_range(mdl);
    auto it = range.first;
    while (it != range.second && it->second != address) ++it;
    // A partial MDL that merely inherited its source's system address has no record under its own
    // pointer, so unmapping through it ends here.
    if (it == range.second) bugCheck("MmUnmapLockedPages: address is not a mapping of this MDL");
    nPlatformHarness::tProcesses::noteUserUnmapping(mdl, address);
    s.userMappings.erase(it);
  }
  tAllocationFaults::noteFreed(nPlatformHarness::kSystemMappingTag);
}
