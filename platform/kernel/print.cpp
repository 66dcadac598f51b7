/*
 * Formats kernel-style text through the C library and collects debug prints in one string.
 * DbgPrint formats into a stack buffer with _vsnprintf, which first has translateFormat rewrite
 * the format, and only then takes gDebugLock to append the result. _snprintf takes the same path
 * into the caller's buffer.
 */
#include "kernel/print.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex gDebugLock;
std::string gDebugOutput;
bool gEcho = false;

// Rewrites the kernel's I64 size prefix into the C library's ll.
std::string translateFormat(const char* format) {
  std::string out;
  for (const char* p = format; *p != '\0'; ++p) {
    out.push_back(*p);
    if (*p != '%') continue;
    ++p;
    if (*p == '%') {
      out.push_back('%');
      continue;
    }
    while (*p != '\0' && std::strchr("-+ #0123456789.*", *p) != nullptr) out.push_back(*p++);
    // %08I64x becomes %08llx; I32 is dropped, as a plain int already has that width.
    if (std::strncmp(p, "I64", 3) == 0) {
      out += "ll";
      p += 3;
    } else if (std::strncmp(p, "I32", 3) == 0) {
      p += 3;
    }
    if (*p == '\0') break;
    out.push_back(*p);
  }
  return out;
}

}  // namespace

int _vsnprintf(char* buffer, size_t count, const char* format, va_list arguments) {
  std::string translated = translateFormat(format);
  va_list copy;
  // Measuring uses up an argument list, so it runs on a copy and leaves the original for the
  // second pass.
  va_copy(copy, arguments);
  int needed = std::vsnprintf(nullptr, 0, translated.c_str(), copy);
  va_end(copy);
  if (needed < 0) return -1;
  std::string text(static_cast<size_t>(needed) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), translated.c_str(), arguments);
  size_t length = static_cast<size_t>(needed);
  // For the text abcd, count 5 stores it with a terminator, 4 without one, and 3 stores abc and
  // returns -1.
  if (length < count) {
    std::memcpy(buffer, text.data(), length + 1);
    return needed;
  }
  if (count > 0) std::memcpy(buffer, text.data(), count);
  return length == count ? needed : -1;
}

int _snprintf(char* buffer, size_t count, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int n = _vsnprintf(buffer, count, format, arguments);
  va_end(arguments);
  return n;
}

ULONG DbgPrint(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  char buffer[1024];
  // Passing 1023 reserves the last byte for the terminator: 1500 characters return -1 and are kept
  // as the first 1023.
  int n = _vsnprintf(buffer, sizeof buffer - 1, format, arguments);
  va_end(arguments);
  size_t length = n < 0 ? sizeof buffer - 1 : static_cast<size_t>(n);
  buffer[length] = '\0';
  std::lock_guard<std::mutex> guard(gDebugLock);
  gDebugOutput.append(buffer, length);
  if (gEcho) std::fputs(buffer, stderr);
  return 0;
}

namespace nPlatformHarness {
const std::string& debugOutput() { return gDebugOutput; }
void clearDebugOutput() {
  std::lock_guard<std::mutex> guard(gDebugLock);
  gDebugOutput.clear();
}
void setDebugEcho(bool on) { gEcho = on; }
}  // namespace nPlatformHarness
