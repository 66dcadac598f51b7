// The module's classes a test creates by name, registered with the broker
// from their own lines of the static-initializer table for the life of the
// object (as the module's load would register them).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "objects/tClass.h"
#include "registry/classRegistration.h"
#include "registry/initializerTable.h"

namespace nTestKit {

class tModuleClasses {
 public:
  explicit tModuleClasses(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      const tInitializerEntry* entry = entryOf(name);
      EXPECT_NE(entry, nullptr) << name << " has no line in the initializer table";
      if (entry == nullptr) continue;
      _classes.push_back(std::make_unique<tClassImplementation>(nVQJEX100::tString(entry->name), entry->create,
                                                                entry->release, entry->token));
      EXPECT_TRUE(_classes.back()->isRegistered()) << name;
    }
  }
  // Withdrawn newest first.
  ~tModuleClasses() {
    while (!_classes.empty()) _classes.pop_back();
  }
  tModuleClasses(const tModuleClasses&) = delete;
  tModuleClasses& operator=(const tModuleClasses&) = delete;

  // The table's line for a name, or null.
  static const tInitializerEntry* entryOf(const std::string& name) {
    for (const tInitializerEntry& e : staticInitializerTable()) {
      if (e.kind == tInitializerKind::kClassRegistration && name == e.name) return &e;
    }
    return nullptr;
  }

 private:
  std::vector<std::unique_ptr<tClassImplementation>> _classes;
};

}  // namespace nTestKit
