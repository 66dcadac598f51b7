/*
 * Keeps a string's text in one exactly sized block of its own. The constructor and the other
 * assign forms hand their text to the counted assign, which fills a new block before release drops
 * the old one.
 */
#include "objects/tString.h"

#include <cstdint>
#include <cstring>

#include "hob/memory.h"

namespace nVQJEX100 {

tString::tString(const char* text) { assign(text); }

tString::~tString() { release(); }

void tString::release() {
  _memDelete(_begin);
  _begin = _end = _capacityEnd = nullptr;
}

bool tString::assign(const tString& other) {
  if (&other == this) return !failed();
  if (other.failed()) {
    release();
    _failure = 1;
    return false;
  }
  return assign(other.c_str(), other.size());
}

bool tString::assign(const char* text) { return assign(text, text == nullptr ? 0 : std::strlen(text)); }

bool tString::assign(const char* text, size_t length) {
  if (text == nullptr) length = 0;
  // Adding one for the terminator would wrap this length to 0.
  if (length == SIZE_MAX) {
    release();
    _failure = 1;
    return false;
  }
  auto* block = static_cast<char*>(_memNewUsingCRT(length + 1, 0));
  if (block == nullptr) {
    release();
    _failure = 1;
    return false;
  }
  if (length != 0) std::memcpy(block, text, length);
  block[length] = '\0';
  // Dropped only after the copy, so text may point into this string's own content.
  release();
  _begin = block;
  _end = block + length;
  _capacityEnd = block + length + 1;
  return true;
}

}  // namespace nVQJEX100
