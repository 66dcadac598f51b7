// Kernel stand-in: debug print and the kernel C library's counted formatter.
// The kernel formats take the I64 size prefix, which the compiler's printf
// checking does not know, so they carry no format attribute.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

#include "kernel/types.h"

// The kernel C library's formatter: writes at most `count` characters; when
// the text and its terminator fit, returns the text's length; when the text
// fits exactly, it is written without terminator and its length returned;
// when it is longer, `count` characters are written without terminator and
// -1 is returned. Understands the I64 size prefix (%I64x, %I64d, %I64u).
int _vsnprintf(char* buffer, size_t count, const char* format, va_list arguments);
int _snprintf(char* buffer, size_t count, const char* format, ...);

// Goes to the debug output: kept for tests and the host program to read.
ULONG DbgPrint(const char* format, ...);

namespace nPlatformHarness {
// Everything DbgPrint has printed since the last clear.
const std::string& debugOutput();
void clearDebugOutput();
// Echo debug output to standard error as well (the host program's -v).
void setDebugEcho(bool on);
}  // namespace nPlatformHarness
