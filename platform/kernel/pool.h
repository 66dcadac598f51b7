// Kernel stand-in: tagged pool allocation. Every block is counted per tag and
// can be made to fail on purpose (harness/faults.h).
#pragma once

#include "kernel/poolTag.h"
#include "kernel/types.h"

enum POOL_TYPE : int32_t {
  NonPagedPool = 0,
  PagedPool = 1,
  NonPagedPoolNx = 512,
};

// Null when no memory (or an injected failure); the block is not zeroed.
// Paged pool above APC level, or any pool above DISPATCH level, aborts (as
// the target would bug-check); so does freeing it there.
void* ExAllocatePoolWithTag(POOL_TYPE type, SIZE_T bytes, ULONG tag);
// The tag must be the one the block was allocated with; a mismatch aborts,
// since on the target it would be a bug check.
void ExFreePoolWithTag(void* block, ULONG tag);
