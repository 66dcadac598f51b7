/*
 * Formats debug text into a fixed stack buffer and prints it, with the variadic form forwarding to
 * the va_list one.
 */
#include "hob/print.h"

#include "kernel/print.h"

int32_t vssprintf(const char* format, va_list arguments) {
  char buffer[512];
  int n = _vsnprintf(buffer, sizeof buffer - 1, format, arguments);
  // A negative count is taken as cut text: 511 characters stay and the terminator takes the last
  // byte.
  size_t length = n < 0 ? sizeof buffer - 1 : static_cast<size_t>(n);
  buffer[length] = '\0';
  // Printing through "%s" keeps percent signs in the finished text from being formatted again.
  DbgPrint("%s", buffer);
  return static_cast<int32_t>(length);
}

int32_t ssprintf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int32_t n = vssprintf(format, arguments);
  va_end(arguments);
  return n;
}
