// The support library's non-throwing string, narrow or 16-bit wide. Storage
// holds capacity + 1 elements so the text is always terminated; an
// allocation or size computation that fails sets the failure byte, which the
// caller turns into its own status code. Growth is exact: callers that know
// the final length reserve it first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hob/memory.h"

template <class Char>
class tBasicString {
  static_assert(sizeof(Char) == 1 || sizeof(Char) == 2, "narrow or 16-bit wide characters");

 public:
  tBasicString() = default;
  ~tBasicString() { _memDelete(_data); }
  tBasicString(const tBasicString&) = delete;
  tBasicString& operator=(const tBasicString&) = delete;

  // Null before the first reservation.
  Char* data() { return _data; }
  const Char* data() const { return _data; }
  // Always a terminated text, also before the first reservation.
  const Char* c_str() const { return _data != nullptr ? _data : &kEmpty; }
  size_t size() const { return _length; }
  size_t length() const { return _length; }
  size_t capacity() const { return _capacity; }
  bool empty() const { return _length == 0; }
  bool failed() const { return _failure != 0; }
  Char operator[](size_t i) const { return _data[i]; }
  const Char* begin() const { return c_str(); }
  const Char* end() const { return c_str() + _length; }

  // Capacity at least n, allocated exactly; a failure keeps the content.
  void reserve(size_t n) {
    if (n == 0) return;
    if (n == SIZE_MAX || (sizeof(Char) == 2 && n + 1 > static_cast<size_t>(INT64_MAX))) {
      _failure = 1;
      return;
    }
    if (n <= _capacity) return;
    Char* fresh = static_cast<Char*>(_memNewUsingCRT((n + 1) * sizeof(Char), kMemNonPaged));
    if (fresh == nullptr) {
      _failure = 1;
      return;
    }
    if (_length != 0) std::memcpy(fresh, _data, _length * sizeof(Char));
    fresh[_length] = 0;
    _memDelete(_data);
    _data = fresh;
    _capacity = n;
  }

  void clear() {
    _length = 0;
    if (_data != nullptr) _data[0] = 0;
  }

  // Changes nothing once the failure byte is set.
  void push_back(Char c) {
    if (_length == SIZE_MAX) {
      _failure = 1;
      return;
    }
    reserve(_length + 1);
    if (_data == nullptr || _failure != 0) return;
    _data[_length] = c;
    _data[++_length] = 0;
  }

  // Replaces the content by [first, last). New storage, when needed, is
  // built before the old is let go, so a failure leaves the content as it
  // was (and sets the failure byte); a success that replaced the storage
  // clears the failure byte.
  void assign(const Char* first, const Char* last) {
    size_t n = static_cast<size_t>(last - first);
    if (n == 0) {
      clear();
      return;
    }
    if (n > _capacity) {
      tBasicString fresh;
      fresh.reserve(n);
      if (fresh._data == nullptr || fresh._failure != 0) {
        _failure = 1;
        return;
      }
      std::memcpy(fresh._data, first, n * sizeof(Char));
      fresh._data[n] = 0;
      fresh._length = n;
      swap(fresh);
      _failure = 0;
      return;
    }
    std::memmove(_data, first, n * sizeof(Char));
    _data[n] = 0;
    _length = n;
  }

 private:
  void swap(tBasicString& other) {
    Char* data = _data;
    size_t capacity = _capacity;
    size_t length = _length;
    _data = other._data;
    _capacity = other._capacity;
    _length = other._length;
    other._data = data;
    other._capacity = capacity;
    other._length = length;
  }

  static constexpr Char kEmpty = 0;

  Char* _data = nullptr;
  size_t _capacity = 0;
  size_t _length = 0;
  uint8_t _failure = 0;
};

using tBasicNarrowString = tBasicString<char>;
using tBasicWideString = tBasicString<char16_t>;
