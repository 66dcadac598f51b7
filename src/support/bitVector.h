// A growable array of bits over the module's byte vector: bit i is bit
// i mod 8 of byte i div 8. Shares the byte vector's failure byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/byteVector.h"

class tBitVector {
 public:
  size_t size() const { return _bits; }
  size_t byteCount() const { return _bytes.size(); }
  bool failed() const { return _bytes.failed(); }
  const uint8_t* data() const { return _bytes.data(); }

  // Appends n bits of the value; on failure nothing changes.
  bool append(size_t n, bool value);

  // Index below size().
  bool test(size_t i) const { return (_bytes[i / 8] >> (i % 8) & 1) != 0; }
  void set(size_t i) { _bytes[i / 8] = static_cast<uint8_t>(_bytes[i / 8] | 1u << (i % 8)); }
  void reset(size_t i) { _bytes[i / 8] = static_cast<uint8_t>(_bytes[i / 8] & ~(1u << (i % 8))); }

  // Bits [first, first + n), which must lie below size().
  void assign(size_t first, size_t n, bool value);

 private:
  tByteVector _bytes;
  size_t _bits = 0;
};
