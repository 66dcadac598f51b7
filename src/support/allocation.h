// Allocation that reports into a status record, and the bounded formatter.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

struct tStatus;

// Null without allocating when the record already holds an error; -52000 on
// failure.
void* allocateWithStatus(uint64_t size, tStatus& record);

// The kernel formatter into the buffer, then (length permitting) a
// terminator in its last byte whatever was written. The result is the
// formatter's: negative when the text did not fit.
int32_t formatBounded(char* buffer, uint64_t length, const char* format, ...);
int32_t formatBoundedV(char* buffer, uint64_t length, const char* format, va_list arguments);
