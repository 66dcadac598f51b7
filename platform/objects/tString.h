// Object broker stand-in: the broker's narrow string. Begin, end, a failure
// byte and the end of capacity, as every container of the system; building
// one never throws: when its block cannot be had it stays empty with the
// failure byte set.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nVQJEX100 {

class tString {
 public:
  tString() = default;
  // Takes a block of the text's length plus one from the platform allocator
  // (flags 0, no status) and copies the text with its terminator.
  explicit tString(const char* text);
  ~tString();
  tString(const tString&) = delete;
  tString& operator=(const tString&) = delete;

  // Replaces the content; false (and the failure byte set) when no block.
  bool assign(const char* text);
  // The same for a counted text, which may hold NUL characters.
  bool assign(const char* text, size_t length);
  // A copy of another string, its failure included: a copy of a string
  // that could not keep its text is no sound empty string.
  bool assign(const tString& other);

  const char* c_str() const { return _begin == nullptr ? "" : _begin; }
  size_t size() const { return static_cast<size_t>(_end - _begin); }
  bool empty() const { return _begin == _end; }
  bool failed() const { return _failure != 0; }

 private:
  void release();

  char* _begin = nullptr;
  char* _end = nullptr;
  uint8_t _failure = 0;
  char* _capacityEnd = nullptr;
};

}  // namespace nVQJEX100
