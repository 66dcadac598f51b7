// Platform layer stand-in: the calling process, as the platform layer names
// it to the modules above it.
#pragma once

#include <cstdint>

struct tProcessUtility {
  // The id of the process whose request the caller serves.
  static uint64_t getCurrentProcessId();
};
