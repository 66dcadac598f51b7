/*
 * Puts a status check before and an error report after one nonpaged allocation, so callers can
 * chain requests on one record.
 */
#include "support/allocation.h"

#include <cstddef>

#include "hob/memory.h"
#include "support/tStatusRecord.h"

void* allocateWithStatus(uint64_t size, tStatus& record) {
  if (failed(record)) return nullptr;
  void* block = _memNewUsingCRT(static_cast<size_t>(size), kMemNonPaged);
  if (block == nullptr)
    setStatus(tStatusRef::of(record), kErrSupportAllocationFailed, kAllocatorSource, kAllocatorLine);
  return block;
}
