/*
 * Formats text into a caller's buffer, with the variadic form handing its argument list to the
 * va_list form.
 */
#include "support/formatBounded.h"

#include <cstddef>

#include "kernel/print.h"

int32_t formatBoundedV(char* buffer, uint64_t length, const char* format, va_list arguments) {
  int n = _vsnprintf(buffer, static_cast<size_t>(length), format, arguments);
  // At length 0 the index would wrap.
  if (length != 0) buffer[length - 1] = '\0';
  return n;
}

int32_t formatBounded(char* buffer, uint64_t length, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int32_t n = formatBoundedV(buffer, length, format, arguments);
  va_end(arguments);
  return n;
}
