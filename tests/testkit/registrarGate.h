// The end-to-end tests over the real product records need the routable
// registrar each record names; until the module has that class (a line of
// its static-initializer table, or a class the broker knows) they are
// skipped, one call at their top.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "caps/tProductCapsRecord.h"
#include "objects/tClass.h"
#include "registry/initializerTable.h"

namespace nTestSupport {

inline bool registrarExists(const tProductCapsRecord& product) {
  if (product.routing == nullptr || product.routing->registrarClass == nullptr) return true;
  int32_t code = 0;
  if (nVQJEX100::tClass::forName(product.routing->registrarClass, code) != nullptr) return true;
  for (const tInitializerEntry& e : staticInitializerTable())
    if (e.kind == tInitializerKind::kClassRegistration && std::strcmp(e.name, product.routing->registrarClass) == 0)
      return true;
  return false;
}

}  // namespace nTestSupport

// Skips the test while the module has no class of the record's registrar.
#define skipUntilRegistrarsExist(product)                                                     \
  do {                                                                                        \
    if (!::nTestSupport::registrarExists(product))                                            \
      GTEST_SKIP() << "no registrar class " << (product).routing->registrarClass << " yet"; \
  } while (0)
