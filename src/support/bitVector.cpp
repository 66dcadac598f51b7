/*
 * Grows the byte storage first, then writes the new bits through assign, which works a byte at a
 * time where it can.
 */
#include "support/bitVector.h"

#include <cstring>

bool tBitVector::append(size_t n, bool value) {
  if (n == 0) return true;
  // Keeps both the sum and the rounding by 7 below from wrapping.
  if (n > SIZE_MAX - _bits - 7) {
    _bytes.markFailed();
    return false;
  }
  size_t bits = _bits + n;
  size_t bytes = (bits + 7) / 8;
  // With 6 bits held, appending 5 needs 2 bytes and adds one; appending 2 adds none.
  if (bytes > _bytes.size() && !_bytes.insert(_bytes.size(), bytes - _bytes.size(), 0)) return false;
  size_t first = _bits;
  _bits = bits;
  assign(first, n, value);
  return true;
}

void tBitVector::assign(size_t first, size_t n, bool value) {
  size_t i = first;
  size_t last = first + n;
  // Whole bytes at once: clearing every dirty bit of a large image is common.
  for (; i < last && i % 8 != 0; ++i) value ? set(i) : reset(i);
  if (last - i >= 8) {
    size_t whole = (last - i) / 8;
    std::memset(_bytes.data() + i / 8, value ? 0xFF : 0x00, whole);
    i += whole * 8;
  }
  for (; i < last; ++i) value ? set(i) : reset(i);
}
