/*
 * Simulates mapping device memory with two fixed tables under one lock: registered device ranges,
 * and the mappings currently live. A map request finds the range that holds it, turns the physical
 * offset into a host address and records base and size; unmapping must present the same pair. No
 * memory is allocated or copied, so accesses land directly in the registered host memory. In both
 * tables a size of zero marks a free slot.
 */
#include "kernel/ioSpace.h"

#include <mutex>

#include "harness/faults.h"
#include "kernel/spinlock.h"

namespace nPlatformHarness {
namespace {

struct tDeviceRange {
  uint64_t physical = 0;
  uintptr_t host = 0;
  size_t bytes = 0;
};

struct tMapping {
  uintptr_t base = 0;
  size_t bytes = 0;
};

constexpr size_t kMaxRanges = 32;
constexpr size_t kMaxMappings = 256;

std::mutex& tableLock() {
  static std::mutex lock;
  return lock;
}
tDeviceRange gRanges[kMaxRanges];
tMapping gMappings[kMaxMappings];
uint64_t gLiveMappings = 0;

}  // namespace

bool addDeviceMemory(uint64_t physical, volatile void* host, size_t bytes) {
  // The sum wraps when the range reaches the top of the 64-bit space; the comparisons below rely
  // on ends that did not wrap.
  if (bytes == 0 || physical + bytes < physical) return false;
  std::lock_guard<std::mutex> guard(tableLock());
  tDeviceRange* free = nullptr;
  for (tDeviceRange& range : gRanges) {
    if (range.bytes == 0) {
      if (free == nullptr) free = &range;
      continue;
    }
    // Half-open ranges overlap when each starts before the other ends: 0x1000 to 0x2000 and 0x2000
    // to 0x3000 only touch, so both are accepted.
    if (physical < range.physical + range.bytes && range.physical < physical + bytes) return false;
  }
  if (free == nullptr) return false;
  *free = {physical, reinterpret_cast<uintptr_t>(host), bytes};
  return true;
}

void removeDeviceMemory(uint64_t physical) {
  std::lock_guard<std::mutex> guard(tableLock());
  for (tDeviceRange& range : gRanges) {
    if (range.bytes != 0 && range.physical == physical) range = tDeviceRange{};
  }
}

uint64_t liveIoSpaceMappings() {
  std::lock_guard<std::mutex> guard(tableLock());
  return gLiveMappings;
}

}  // namespace nPlatformHarness

using namespace nPlatformHarness;

void* MmMapIoSpace(PHYSICAL_ADDRESS physicalAddress, SIZE_T bytes, MEMORY_CACHING_TYPE) {
  auto physical = static_cast<uint64_t>(physicalAddress.QuadPart);
  if (bytes == 0 || physical + bytes < physical) return nullptr;
  std::lock_guard<std::mutex> guard(tableLock());
  const tDeviceRange* found = nullptr;
  for (const tDeviceRange& range : gRanges) {
    // One range must hold the whole request; two adjacent registrations are not joined to satisfy
    // it.
    if (range.bytes != 0 && physical >= range.physical && physical + bytes <= range.physical + range.bytes) {
      found = &range;
      break;
    }
  }
  if (found == nullptr) return nullptr;
  tMapping* slot = nullptr;
  for (tMapping& mapping : gMappings) {
    if (mapping.bytes == 0) {
      slot = &mapping;
      break;
    }
  }
  if (slot == nullptr) return nullptr;
  // Asked last, so an injected failure hits only a request that would otherwise have succeeded.
  if (tAllocationFaults::shouldFail(kIoSpaceMappingTag)) return nullptr;
  tAllocationFaults::noteAllocated(kIoSpaceMappingTag);
  uintptr_t base = found->host + static_cast<uintptr_t>(physical - found->physical);
  *slot = {base, bytes};
  ++gLiveMappings;
  return reinterpret_cast<void*>(base);
}

void MmUnmapIoSpace(void* base, SIZE_T bytes) {
  std::lock_guard<std::mutex> guard(tableLock());
  bool baseMapped = false;
  for (tMapping& mapping : gMappings) {
    if (mapping.bytes == 0 || mapping.base != reinterpret_cast<uintptr_t>(base)) continue;
    baseMapped = true;
    // The same base can be mapped several times with different sizes, so a size mismatch keeps
    // searching and only picks the message if nothing matches.
    if (mapping.bytes != bytes) continue;
    mapping = tMapping{};
    --gLiveMappings;
    tAllocationFaults::noteFreed(kIoSpaceMappingTag);
    return;
  }
  bugCheck(baseMapped ? "device memory unmapped with another size than it was mapped with"
                      : "device memory unmapped that was not mapped");
}
