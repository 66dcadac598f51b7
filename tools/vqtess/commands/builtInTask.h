// What the built-in tasks (`task ai-finite`, `task ao-write`) share: the
// module's classes they create by name, each made from its line of the
// static-initializer table, and a status code as their step lines print it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "objects/tClass.h"

namespace nVqtess {

std::vector<std::unique_ptr<tClassImplementation>> classesNamed(std::span<const char* const> names);

// "ok", or the code with its name ("-50004 (kErrMissingObject)").
std::string codeText(int32_t code);

}  // namespace nVqtess
