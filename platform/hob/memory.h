// Platform layer stand-in: the allocator every module object comes from.
#pragma once

#include <cstddef>
#include <cstdint>

// Flag bits of _memNewUsingCRT. The module always passes 4 (non-paged).
inline constexpr uint32_t kMemNonPaged = 4;
inline constexpr uint32_t kMemZeroed = 1;

// Null when no memory is left (or an injected failure); never throws. A
// non-null status takes kErrSupportAllocationFailed on failure unless it
// already holds an error.
void* _memNewUsingCRT(size_t bytes, uint32_t flags, int32_t* status = nullptr);
void _memDelete(void* block);
