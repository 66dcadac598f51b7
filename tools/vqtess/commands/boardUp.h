// vqtess board-up: the device of every bridge board in the board list,
// brought up over the bridge model through the board rig (boardRig.h),
// reported and deleted again.
#pragma once

#include <cstdint>

#include "../command.h"
#include "boardRig.h"
#include "harness/clock.h"

namespace nVqtess {

// A board rig's bring-up runs on the stand-in's virtual clock: the models
// answer by the reads and writes they see, not by time, so a wait the
// module bounds in time (a temperature sensor's 10 ms conversion) cannot
// run out because the host was not scheduled for a while. Each read of
// the clock moves it a microsecond, so a poll that reads nothing but the
// clock still reaches its limit. `yieldStep` is how far one yield moves the
// clock (0: the clock's default); a board that never shows ready takes
// 10 ms a yield, so the ready wait's limit costs no real time.
class tBringUpClock {
 public:
  explicit tBringUpClock(uint64_t yieldStep = 0) {
    nPlatformHarness::tClock::setVirtual(true);
    nPlatformHarness::tClock::setReadStep(1'000);
    if (yieldStep != 0) nPlatformHarness::tClock::setYieldStep(yieldStep);
  }
  ~tBringUpClock() { nPlatformHarness::tClock::setVirtual(false); }
  tBringUpClock(const tBringUpClock&) = delete;
  tBringUpClock& operator=(const tBringUpClock&) = delete;
};

}  // namespace nVqtess
