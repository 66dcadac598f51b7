// How module code raises a status: always with the module's component name,
// the source file name and line that identify the check, and the merge rule.
#pragma once

#include <cstdint>

#include "status/tStatus2.h"

inline constexpr const char* kModuleComponent = "vqtesslk";

// Applies the merge rule; true when the status took the code.
inline bool setStatus(tStatus2& status, int32_t code, const char* file, uint32_t line) {
  return status.setCode(code, kModuleComponent, file, line);
}

// Merges another status into this one by the merge rule, keeping its details.
inline bool mergeStatus(tStatus2& into, const tStatus2& from) {
  if (!statusMergeTakes(into.getCode(), from.getCode())) return false;
  return into._assign(from) != 0;
}
