// Narrow-to-wide conversion of the small string package. Each narrow byte is
// widened as a signed 8-bit value, so 0x80..0xFF become units 0xFF80..0xFFFF:
// the wide text keeps the byte pattern that peers of the module expect.
#pragma once

#include <cstdint>

#include "support/frameworkString.h"

struct tStatus;

namespace nstring {

inline constexpr uint32_t kCopyCounted = 0;     // no terminator written
inline constexpr uint32_t kCopyTerminated = 1;  // stops at a 0 byte, terminates

// Makes the target the widened copy of the length bytes (no terminator
// counted). Nothing happens when the record holds an error; a target that
// cannot grow gives kErrOutOfMemory.
void assignNarrowToWide(const char* source, uint64_t length, tFrameworkWideString& target, tStatus& record);

// Widens min(sourceLength, targetLength) bytes into the target. A null target
// asks for the room needed (counted: the source length; terminated: the
// characters before the first 0). A target too small gives
// kErrStringTruncated. Returns the number of characters, 0 when the record
// holds an error or the mode is unknown.
uint64_t copyNarrowToWide(const char* source, uint64_t sourceLength, char16_t* target, uint64_t targetLength,
                          tStatus& record, uint32_t mode);

constexpr char16_t widen(char c) { return static_cast<char16_t>(static_cast<int16_t>(static_cast<int8_t>(c))); }

}  // namespace nstring
