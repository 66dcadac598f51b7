// Kernel stand-in: the 16-byte globally unique identifier.
#pragma once

#include <cstdint>

// Stores an identifier as plain fields of 4 + 2 + 2 + 8 bytes and compares them one by one, also
// in constant expressions.
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};

static_assert(sizeof(GUID) == 16);

constexpr bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
