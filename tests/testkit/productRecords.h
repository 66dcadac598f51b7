// The records of the product list by model name, for tests that build
// from a product the list holds rather than from a made-up record.
#pragma once

#include <cstring>

#include "caps/tCapsList.h"

namespace nTestSupport {

// Null when the list has no product of that name.
inline const tProductCapsRecord* listRecord(const char* model) {
  for (const tProductCapsRecord* record : tCapsList::records())
    if (std::strcmp(record->modelName, model) == 0) return record;
  return nullptr;
}

}  // namespace nTestSupport
