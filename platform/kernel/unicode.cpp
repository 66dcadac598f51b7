/*
 * Copies a counted UTF-16 string into a caller's fixed buffer, cutting it to fit.
 */
#include "kernel/unicode.h"

#include <cstring>

void RtlCopyUnicodeString(UNICODE_STRING* destination, const UNICODE_STRING* source) {
  if (destination == nullptr) return;
  if (source == nullptr || source->Buffer == nullptr || destination->Buffer == nullptr) {
    destination->Length = 0;
    return;
  }
  size_t bytes = source->Length;
  if (bytes > destination->MaximumLength) bytes = destination->MaximumLength;
  // A length of 10 into a maximum of 7 gives 7, rounded down to 6 bytes or three units, which
  // leaves no room for the terminator.
  bytes &= ~static_cast<size_t>(1);
  std::memmove(destination->Buffer, source->Buffer, bytes);
  destination->Length = static_cast<USHORT>(bytes);
  if (bytes + sizeof(WCHAR) <= destination->MaximumLength) destination->Buffer[bytes / sizeof(WCHAR)] = 0;
}
