#include "objects/tString.h"

#include <cstring>

#include "hob/memory.h"

namespace nVQJEX100 {

tString::tString(const char* text) { assign(text); }

tString::~tString() { release(); }

void tString::release() {
  _memDelete(_begin);
  _begin = _end = _capacityEnd = nullptr;
}

bool tString::assign(const char* text) {
  size_t length = text == nullptr ? 0 : std::strlen(text);
  auto* block = static_cast<char*>(_memNewUsingCRT(length + 1, 0));
  if (block == nullptr) {
    release();
    _failure = 1;
    return false;
  }
  if (length != 0) std::memcpy(block, text, length);
  block[length] = '\0';
  release();
  _begin = block;
  _end = block + length;
  _capacityEnd = block + length + 1;
  return true;
}

}  // namespace nVQJEX100
