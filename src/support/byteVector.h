// The module's growable byte array, with the failure byte of its containers:
// a failed allocation, or a size that would overflow, sets the byte and
// changes nothing else. The byte is never cleared; the owner turns it into
// kErrOutOfMemory (or kErrSupportAllocationFailed in the reporting helpers)
// before its next use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/tVector.h"

class tByteVector {
 public:
  tByteVector() = default;
  tByteVector(const tByteVector&) = delete;
  tByteVector& operator=(const tByteVector&) = delete;

  size_t size() const { return _bytes.size(); }
  size_t capacity() const { return _bytes.capacity(); }
  bool empty() const { return _bytes.empty(); }
  bool failed() const { return _overflow != 0 || _bytes.failed(); }
  uint8_t* data() { return _bytes.begin(); }
  const uint8_t* data() const { return _bytes.begin(); }
  uint8_t* end() { return _bytes.end(); }
  const uint8_t* end() const { return _bytes.end(); }
  uint8_t& operator[](size_t i) { return _bytes[i]; }
  uint8_t operator[](size_t i) const { return _bytes[i]; }

  // Storage of exactly n bytes when n exceeds the capacity.
  bool reserve(size_t n) { return _bytes.reserve(n); }

  // Opens n bytes at position (which must not lie past the end) and fills
  // them (the source must not lie inside this vector). When the bytes do not fit, the storage grows to the larger of twice
  // the capacity and the new size, so a run of appends costs amortised O(1).
  bool insert(size_t position, size_t n, uint8_t fill);
  bool insert(size_t position, const uint8_t* source, size_t n);

  bool push_back(uint8_t value) { return insert(size(), 1, value); }
  bool append(const uint8_t* source, size_t n) { return insert(size(), source, n); }
  void clear() { _bytes.clear(); }

  // For owners whose own size computation overflowed before they got here.
  void markFailed() { _overflow = 1; }

 private:
  uint8_t* openGap(size_t position, size_t n);

  tVector<uint8_t> _bytes;
  uint8_t _overflow = 0;
};
