/*
 * Keeps one name record per resource type in a module-wide array, filled from the module heap at
 * load and emptied at unload.
 */
#include "registry/resourceTypeNames.h"

#include <cstring>

#include "hob/memory.h"

namespace {
tResourceTypeName gNames[kResourceTypeCount];
}

const tResourceTypeName& resourceTypeNameOf(tResourceType type) {
  static const tResourceTypeName kNone{};
  return type < kResourceTypeCount ? gNames[type] : kNone;
}

tResourceTypeName& resourceTypeNameSlot(tResourceType type) { return gNames[type]; }

bool buildResourceTypeName(tResourceTypeName& name, const char* text) {
  size_t length = std::strlen(text);
  auto* block = static_cast<char*>(_memNewUsingCRT(length + 1, 0));
  if (block == nullptr) {
    name = tResourceTypeName{};
    name.failure = 1;
    return false;
  }
  std::memcpy(block, text, length + 1);
  // For "tDMM", length is 4: five bytes are copied, end points at the terminator (block + 4) and
  // capacityEnd at block + 5.
  name.begin = block;
  name.end = block + length;
  name.capacityEnd = block + length + 1;
  name.failure = 0;
  return true;
}

void freeResourceTypeName(tResourceTypeName& name) {
  _memDelete(name.begin);
  name = tResourceTypeName{};
}
