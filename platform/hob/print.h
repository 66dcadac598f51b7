// Platform layer stand-in: the platform's printf-style debug print.
#pragma once

#include <cstdarg>
#include <cstdint>

// Formats with the kernel formatter (I64 size prefix understood) and hands the
// text to DbgPrint; a text longer than 511 characters is cut. Returns the
// number of characters printed.
int32_t ssprintf(const char* format, ...);
int32_t vssprintf(const char* format, va_list arguments);
