/*
 * Turns class names into class implementations by scanning the static-initializer table, and
 * formats status codes as text for printing.
 */
#include "builtInTask.h"

#include "registry/initializerTable.h"
#include "statusNames.h"

namespace nVqtess {

std::vector<std::unique_ptr<tClassImplementation>> classesNamed(std::span<const char* const> names) {
  std::vector<std::unique_ptr<tClassImplementation>> classes;
  // Results follow the order of the names; a name without a class-registration entry adds nothing,
  // so the result can be shorter.
  for (const char* name : names) {
    for (const tInitializerEntry& e : staticInitializerTable()) {
      if (e.kind != tInitializerKind::kClassRegistration || std::string(e.name) != name) continue;
      classes.push_back(
          std::make_unique<tClassImplementation>(nVQJEX100::tString(e.name), e.create, e.release, e.token));
    }
  }
  return classes;
}

std::string codeText(int32_t code) {
  if (code == 0) return "ok";
  const std::string name = statusNameWithAliases(code);
  return std::to_string(code) + (name.empty() ? "" : " (" + name + ")");
}

}  // namespace nVqtess
