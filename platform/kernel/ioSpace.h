// Kernel stand-in: mapping a device's memory (a board's register window)
// into system space by physical address.
//
// Which physical ranges hold device memory is the harness's to say: a
// simulated board registers its window's physical address and the host
// memory its accesses land in (for a behavioural model, a simulated register
// window). Each live mapping is counted in the allocation harness under
// kIoSpaceMappingTag, and a mapping can be made to fail there, so tests see a
// window that was never unmapped and sweep the failure. Unmapping what is not
// mapped, or with another size, would be a bug check on the target and
// aborts here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/mdl.h"
#include "kernel/poolTag.h"

// The system-space address of [physical, physical + bytes) of device memory;
// null when no registered device range holds all of it (or an injected
// failure).
void* MmMapIoSpace(PHYSICAL_ADDRESS physicalAddress, SIZE_T bytes, MEMORY_CACHING_TYPE cacheType);
void MmUnmapIoSpace(void* base, SIZE_T bytes);

namespace nPlatformHarness {

inline constexpr uint32_t kIoSpaceMappingTag = makePoolTag("MmIo");

// Device memory at [physical, physical + bytes) is reached through the host
// memory at `host`. Ranges must not overlap; false when the table is full or
// they do.
bool addDeviceMemory(uint64_t physical, volatile void* host, size_t bytes);
void removeDeviceMemory(uint64_t physical);
// Mappings made and not yet unmapped.
uint64_t liveIoSpaceMappings();

}  // namespace nPlatformHarness
