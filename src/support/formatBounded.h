// The kernel formatter with a guaranteed terminator: what every text the
// module builds for a status record or a debug line goes through.
#pragma once

#include <cstdarg>
#include <cstdint>

// The kernel formatter into the buffer, then (length permitting) a
// terminator in its last byte whatever was written. The result is the
// formatter's: negative when the text did not fit.
int32_t formatBounded(char* buffer, uint64_t length, const char* format, ...);
int32_t formatBoundedV(char* buffer, uint64_t length, const char* format, va_list arguments);
