// A supervisor's generic codes enabled from one mask of the tracker's
// enable bits, each flag set in the tracker's order (1, 4100, 2, 3, 4101,
// 4): the set ones enabled, the others disabled.
#pragma once

#include <cstdint>

#include "toolbox/tSupervisorStateTracker.h"

namespace nVQTESSL100 {

inline void enableCodes(tSupervisorStateTracker& tracker, uint32_t mask, tStatus2& status) {
  using T = tSupervisorStateTracker;
  tracker.setEnabled1((mask & T::kEnable1) != 0, status);
  tracker.setEnabled4100((mask & T::kEnable4100) != 0, status);
  tracker.setEnabled2((mask & T::kEnable2) != 0, status);
  tracker.setEnabled3((mask & T::kEnable3) != 0, status);
  tracker.setEnabled4101((mask & T::kEnable4101) != 0, status);
  tracker.setEnabled4((mask & T::kEnable4) != 0, status);
}

}  // namespace nVQTESSL100
