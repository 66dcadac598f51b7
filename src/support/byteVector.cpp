/*
 * Both inserts let openGap make room and shift the tail, then fill the bytes it exposes; a null
 * gap means nothing was inserted.
 */
#include "support/byteVector.h"

#include <cstring>

uint8_t* tByteVector::openGap(size_t position, size_t n) {
  size_t count = _bytes.size();
  if (position > count) return nullptr;
  if (n > SIZE_MAX - count) {
    markFailed();
    return nullptr;
  }
  // At capacity 16 and full, adding 1 byte reserves 32 and adding 40 reserves 56.
  if (count + n > _bytes.capacity()) {
    size_t capacity = _bytes.capacity();
    size_t doubled = capacity > SIZE_MAX / 2 ? SIZE_MAX : capacity * 2;
    if (!_bytes.reserve(doubled > count + n ? doubled : count + n)) return nullptr;
  }
  // The storage is there now, so the resize cannot fail.
  _bytes.resize(count + n);
  // Taken only after the reserve, which may have moved the storage; the tail's old and new ranges
  // can overlap, hence memmove.
  uint8_t* gap = _bytes.begin() + position;
  if (count != position) std::memmove(gap + n, gap, count - position);
  return gap;
}

bool tByteVector::insert(size_t position, size_t n, uint8_t fill) {
  if (n == 0) return position <= size();
  uint8_t* gap = openGap(position, n);
  if (gap == nullptr) return false;
  std::memset(gap, fill, n);
  return true;
}

bool tByteVector::insert(size_t position, const uint8_t* source, size_t n) {
  if (n == 0) return position <= size();
  uint8_t* gap = openGap(position, n);
  if (gap == nullptr) return false;
  std::memcpy(gap, source, n);
  return true;
}
