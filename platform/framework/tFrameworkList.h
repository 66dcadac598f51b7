// Driver-framework stand-in: the framework's own growable list of plain
// values, from the platform allocator and never throwing (a growth that
// cannot be had leaves the list as it was and answers false).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "hob/memory.h"

namespace nVQWEG100 {

template <class T>
class tFrameworkList {
  static_assert(std::is_trivially_copyable_v<T>, "the list holds plain values");

 public:
  tFrameworkList() = default;
  ~tFrameworkList() { _memDelete(_items); }
  tFrameworkList(const tFrameworkList&) = delete;
  tFrameworkList& operator=(const tFrameworkList&) = delete;

  size_t size() const { return _count; }
  T& operator[](size_t i) { return _items[i]; }
  const T& operator[](size_t i) const { return _items[i]; }

  bool append(const T& value) {
    if (_count == _capacity) {
      const size_t grown = _capacity == 0 ? 4 : _capacity * 2;
      if (grown > SIZE_MAX / sizeof(T)) return false;
      T* fresh = static_cast<T*>(_memNewUsingCRT(grown * sizeof(T), kMemNonPaged));
      if (fresh == nullptr) return false;
      if (_count != 0) std::memcpy(static_cast<void*>(fresh), static_cast<const void*>(_items), _count * sizeof(T));
      _memDelete(_items);
      _items = fresh;
      _capacity = grown;
    }
    _items[_count++] = value;
    return true;
  }

  // Keeps the order of the others.
  void removeAt(size_t i) {
    if (i >= _count) return;
    std::memmove(static_cast<void*>(_items + i), static_cast<const void*>(_items + i + 1),
                 (_count - i - 1) * sizeof(T));
    --_count;
  }

 private:
  T* _items = nullptr;
  size_t _count = 0;
  size_t _capacity = 0;
};

}  // namespace nVQWEG100
