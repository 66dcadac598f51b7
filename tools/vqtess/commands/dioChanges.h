// dio changes: change detection on a simulated bridge board whose line
// generator toggles port-0 lines, read sample by sample.
#pragma once

#include <cstdint>
#include <cstdio>

namespace nVqtess {

class tRegisterTraffic;

struct tDioChangesRequest {
  uint32_t rising = 0;
  uint32_t falling = 0;
  uint32_t mode = 0;
  uint32_t count = 0;
};

// Prints each sample and every loss; the failing status code, or 0.
int32_t runDioChanges(const tDioChangesRequest& request, tRegisterTraffic& traffic, FILE* out,
                      const char** failedStep);

}  // namespace nVqtess
