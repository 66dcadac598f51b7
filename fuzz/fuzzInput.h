// What the fuzz targets share to take an input apart: a reader that yields
// the input's bytes in order and zeros once they run out (so every input
// is a whole case), and the stop of a target whose rule did not hold.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nFuzzInput {

// A rule of the target did not hold: a finding.
[[noreturn]] inline void broken() { __builtin_trap(); }

struct tReader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool more() const { return at < size; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
  // Big-endian words.
  uint32_t word() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | byte();
    return value;
  }
  uint16_t little16() { return static_cast<uint16_t>(byte() | byte() << 8); }
  uint32_t little32() {
    const uint32_t low = little16();
    return low | uint32_t{little16()} << 16;
  }
};

}  // namespace nFuzzInput
