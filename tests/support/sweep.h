// Allocation-failure sweep: runs an operation once for each N = 1, 2, ...
// with the N-th allocation failing, until a run in which no injected failure
// was handed out (the operation needed fewer than N allocations). After each
// run every live allocation count must be back where it started.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "harness/faults.h"

namespace nTestSupport {

struct tSweepRun {
  uint64_t n;   // which allocation failed
  bool fired;   // false on the final, undisturbed run
};

// `run` does the whole operation, set-up and tear-down, and checks its own
// outcome for the given run. Returns how many runs were made.
inline uint64_t sweepAllocationFailures(const std::function<void(const tSweepRun&)>& run,
                                        uint32_t tag = nPlatformHarness::kAnyTag, uint64_t limit = 20000) {
  using nPlatformHarness::tAllocationFaults;
  uint64_t n = 1;
  for (; n <= limit; ++n) {
    int64_t before = tAllocationFaults::liveTotal();
    tAllocationFaults::failNth(n, tag);
    bool fired = false;
    {
      SCOPED_TRACE(testing::Message() << "allocation " << n << " fails");
      run(tSweepRun{n, false});
      fired = tAllocationFaults::fired();
    }
    tAllocationFaults::disarm();
    EXPECT_EQ(tAllocationFaults::liveTotal(), before) << "leak after failing allocation " << n;
    if (!fired) break;
    if (testing::Test::HasFatalFailure()) break;
  }
  EXPECT_LE(n, limit) << "sweep did not finish";
  return n;
}

}  // namespace nTestSupport
