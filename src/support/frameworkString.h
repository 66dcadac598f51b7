// The string type of the framework's interfaces, narrow or 16-bit wide: the
// module's non-throwing vector of characters, with a terminator kept right
// behind the last character whenever storage exists. A failed allocation
// sets the vector's failure byte, which stays set; the owner reports it as
// kErrOutOfMemory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/tVector.h"

template <class Char>
class tFrameworkString {
 public:
  tFrameworkString() = default;
  tFrameworkString(const tFrameworkString&) = delete;
  tFrameworkString& operator=(const tFrameworkString&) = delete;

  // Null while no storage exists.
  Char* data() { return _chars.begin(); }
  const Char* data() const { return _chars.begin(); }
  const Char* c_str() const { return _chars.capacity() == 0 ? &kEmpty : _chars.begin(); }
  Char* begin() { return _chars.begin(); }
  Char* end() { return _chars.end(); }
  const Char* begin() const { return _chars.begin(); }
  const Char* end() const { return _chars.end(); }
  size_t size() const { return _chars.size(); }
  bool empty() const { return _chars.empty(); }
  bool failed() const { return _chars.failed(); }
  Char& operator[](size_t i) { return _chars[i]; }
  Char operator[](size_t i) const { return _chars[i]; }

  // Room for n characters and the terminator.
  bool reserve(size_t n) {
    if (n == SIZE_MAX) {
      failNow();
      return false;
    }
    return _chars.reserve(n + 1);
  }

  // New characters are 0. False (and the failure byte set) when the storage
  // cannot grow; the string is then left as it was.
  bool resize(size_t n) {
    if (!reserve(n)) return false;
    _chars.resize(n, Char{0});
    terminate();
    return true;
  }

  bool push_back(Char c) {
    size_t n = size();
    if (n + 1 >= _chars.capacity() && !reserve(n < 8 ? 8 : n * 2)) return false;
    _chars.push_back(c);
    terminate();
    return true;
  }

  void clear() {
    _chars.clear();
    terminate();
  }

  // Copies over the characters already there as far as they reach, then
  // appends the rest; a shorter range moves the terminator behind the last
  // copied character.
  bool assign(const Char* first, const Char* last) {
    size_t n = static_cast<size_t>(last - first);
    size_t held = size();
    if (n <= held) {
      if (n != 0) std::memmove(_chars.begin(), first, n * sizeof(Char));
      _chars.resize(n);
      terminate();
      return true;
    }
    // A longer range cannot lie inside this string, so growing the storage
    // leaves it where it was.
    if (!reserve(n)) return false;
    if (held != 0) std::memmove(_chars.begin(), first, held * sizeof(Char));
    for (size_t i = held; i < n; ++i) _chars.push_back(first[i]);
    terminate();
    return true;
  }

 private:
  void terminate() {
    if (_chars.capacity() > _chars.size()) *_chars.end() = 0;
  }
  void failNow() {
    // The vector's own failure byte is the one callers read: provoke it.
    _chars.reserve(SIZE_MAX);
  }

  static constexpr Char kEmpty = 0;
  tVector<Char> _chars;
};

using tFrameworkNarrowString = tFrameworkString<char>;
using tFrameworkWideString = tFrameworkString<char16_t>;
