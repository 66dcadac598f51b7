// Reliability of load and unload: with the N-th allocation failing, for
// N = 1, 2, ... until a load needs fewer, the module either loads (and then
// unloads) or refuses cleanly, and nothing is left behind either way.
#include <gtest/gtest.h>

#include "moduleFixture.h"
#include "testkit/sweep.h"

namespace {

using nModuleTest::ModuleTest;

TEST_F(ModuleTest, EveryFailingAllocationOfTheLoadFailsItCleanly) {
  uint64_t refused = 0;
  const uint64_t runs = nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
    log = {};
    const NTSTATUS status = load();
    if (status == kStatusSuccess) {
      EXPECT_EQ(initializerCount(), 1u);
      DllUnload();
    } else {
      EXPECT_EQ(status, static_cast<NTSTATUS>(0xC000026Cu));
      ++refused;
    }
    EXPECT_TRUE(log.unwoundInReverse());
    EXPECT_EQ(initializerCount(), 0u);
  });
  // Every name and exit node of the table is an allocation the load needs.
  EXPECT_GT(runs, staticInitializerTable().size());
  EXPECT_GT(refused, 0u);
}

}  // namespace
