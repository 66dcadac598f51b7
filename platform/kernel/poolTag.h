// Pool tags as the kernel stores them: the first character in the low byte,
// so the tag reads as text in a memory dump.
#pragma once

#include <cstdint>

constexpr uint32_t makePoolTag(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}
