// Allocation that reports into a status record.
#pragma once

#include <cstdint>

struct tStatus;

// Null without allocating when the record already holds an error;
// kErrSupportAllocationFailed, under the allocator's fixed source and line,
// on failure.
void* allocateWithStatus(uint64_t size, tStatus& record);
