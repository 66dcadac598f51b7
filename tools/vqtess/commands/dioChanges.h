// dio changes: change detection on a simulated bridge board whose line
// generator toggles port-0 lines, read sample by sample.
#pragma once

#include <cstdint>
#include <cstdio>

#include "hostError.h"

namespace nVqtess {

class tRegisterTraffic;

struct tDioChangesRequest {
  uint32_t rising = 0;
  uint32_t falling = 0;
  uint32_t mode = 0;
  uint32_t count = 0;
  bool quiet = false;  // the summary line alone
};

// Prints each sample and every loss, then the summary (a late sample is one
// the reader came late for); the failing status with where the module
// raised it, or none.
tHostError runDioChanges(const tDioChangesRequest& request, tRegisterTraffic& traffic, FILE* out);

}  // namespace nVqtess
