#include "hob/memory.h"

#include <cstring>

#include "kernel/pool.h"

#include "harness/faults.h"

void* _memNewUsingCRT(size_t bytes, uint32_t flags, int32_t* status) {
  // The pool refuses a zero-byte block nowhere, but callers expect a unique
  // pointer for it, as from operator new.
  void* block = ExAllocatePoolWithTag((flags & kMemNonPaged) ? NonPagedPoolNx : PagedPool, bytes == 0 ? 1 : bytes,
                                      nPlatformHarness::kPlatformAllocatorTag);
  if (block == nullptr) {
    if (status != nullptr && *status >= 0) *status = -52000;
    return nullptr;
  }
  if (flags & kMemZeroed) std::memset(block, 0, bytes);
  return block;
}

void _memDelete(void* block) { ExFreePoolWithTag(block, nPlatformHarness::kPlatformAllocatorTag); }
