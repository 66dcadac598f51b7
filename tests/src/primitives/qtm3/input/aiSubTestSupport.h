// Shared pieces of the AI-subsystem tests: the input timing path of the
// input-timing tests with a notifier attached, and the time helpers.
#pragma once

#include <gtest/gtest.h>

#include "primitives/input/fixedPoint64x64.h"
#include "src/primitives/qtm3/input/inTimingTestSupport.h"
#include "stream/scheduler.h"
#include "stream/streamTime.h"

namespace nAISubTest {

using namespace nInTimingTest;

inline constexpr uint64_t kHalf = uint64_t{1} << 63;

// The timing path with its notifier, as a subsystem wires them.
class tNotifiedRig {
 public:
  explicit tNotifiedRig(tStatus2& status) : rig(status) {
    product.bus = &bus;
    rig.controller->attachEventNotifier(&notifier, status);
  }
  tInTimingRig rig;
  tBusDescriptor bus{1};
  tProductCapsRecord product{};
  tInputHardwareEventNotifier notifier{rig.controller.get(), &product};
};

inline tAbsTime128 plus(const tAbsTime128& t, const tTime128& interval, uint64_t count) {
  return nFixedPoint64x64::scheduleTime(t, interval, count);
}

}  // namespace nAISubTest
