// The end-to-end tests over the real product records need the routable
// registrar each record names; until the broker knows that class they are
// skipped, one call at their top.
#pragma once

#include <gtest/gtest.h>

#include "caps/tProductCapsRecord.h"
#include "objects/tClass.h"

namespace nTestSupport {

inline bool registrarExists(const tProductCapsRecord& product) {
  if (product.routing == nullptr || product.routing->registrarClass == nullptr) return true;
  int32_t code = 0;
  return nVQJEX100::tClass::forName(product.routing->registrarClass, code) != nullptr;
}

}  // namespace nTestSupport

// Skips the test while the record's registrar class is not registered.
#define skipUntilRegistrarsExist(product)                                                     \
  do {                                                                                        \
    if (!::nTestSupport::registrarExists(product))                                            \
      GTEST_SKIP() << "no registrar class " << (product).routing->registrarClass << " yet"; \
  } while (0)
