// The module's non-throwing vector: begin, end, a failure byte and the end
// of capacity. A failed allocation sets the failure byte, which is never
// cleared; the owner turns it into kErrOutOfMemory before its next use.
// Holds only trivially copyable elements, as kernel code does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "hob/memory.h"

template <class T>
class tVector {
  static_assert(std::is_trivially_copyable_v<T>, "tVector holds plain values");

 public:
  tVector() = default;
  ~tVector() { _memDelete(_begin); }
  tVector(const tVector&) = delete;
  tVector& operator=(const tVector&) = delete;

  T* begin() { return _begin; }
  T* end() { return _end; }
  const T* begin() const { return _begin; }
  const T* end() const { return _end; }
  size_t size() const { return static_cast<size_t>(_end - _begin); }
  size_t capacity() const { return static_cast<size_t>(_capacityEnd - _begin); }
  bool empty() const { return _begin == _end; }
  bool failed() const { return _failure != 0; }
  T& operator[](size_t i) { return _begin[i]; }
  const T& operator[](size_t i) const { return _begin[i]; }

  // Grows to exactly n elements of storage when n exceeds the capacity.
  bool reserve(size_t n) {
    if (n <= capacity()) return true;
    if (n > SIZE_MAX / sizeof(T)) return fail();
    T* fresh = static_cast<T*>(_memNewUsingCRT(n * sizeof(T), kMemNonPaged));
    if (fresh == nullptr) return fail();
    size_t count = size();
    if (count != 0) std::memcpy(fresh, _begin, count * sizeof(T));
    _memDelete(_begin);
    _begin = fresh;
    _end = fresh + count;
    _capacityEnd = fresh + n;
    return true;
  }

  // Appends one element; when full, the storage doubles (1 when empty).
  bool push_back(const T& value) {
    if (_end == _capacityEnd) {
      size_t count = size();
      if (count > SIZE_MAX / 2) return fail();
      if (!reserve(count == 0 ? 1 : count * 2)) return false;
    }
    *_end++ = value;
    return true;
  }

  // New elements take the fill value.
  bool resize(size_t n, const T& fill = T{}) {
    if (n > size()) {
      if (!reserve(n)) return false;
      while (_end != _begin + n) *_end++ = fill;
    } else {
      _end = _begin + n;
    }
    return true;
  }

  void pop_back() {
    if (_end != _begin) --_end;
  }
  void clear() { _end = _begin; }

 private:
  bool fail() {
    _failure = 1;
    return false;
  }

  T* _begin = nullptr;
  T* _end = nullptr;
  uint8_t _failure = 0;
  T* _capacityEnd = nullptr;
};
