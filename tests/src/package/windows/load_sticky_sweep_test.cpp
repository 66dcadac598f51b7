// Load with memory that stays gone: every allocation from the N-th on
// fails, for N = 1, 2, ... until a load needs fewer. Unwinding a refused
// load must not need memory itself, and nothing of it may stay behind.
#include <gtest/gtest.h>

#include "moduleFixture.h"
#include "testkit/sweep.h"

namespace {

using nModuleTest::ModuleTest;
using nPlatformHarness::tAllocationFaults;
using nPlatformHarness::tHobModuleControl;

nTestSupport::tSweepOptions moduleSweep() {
  nTestSupport::tSweepOptions options;
  options.snapshot = &nModuleTest::moduleStateText;
  return options;
}

TEST_F(ModuleTest, ALoadWithoutMemoryFromAnyPointOnIsRefusedCleanly) {
  uint64_t refused = 0;
  const uint64_t runs = nTestSupport::sweepStickyAllocationFailures(
      [&](const nTestSupport::tSweepRun&) {
        log = {};
        const NTSTATUS status = load();
        const bool fired = tAllocationFaults::fired();
        if (fired) {
          // Memory that stays gone fails whatever entry needed it, and every
          // one after it would fail as well: the load is refused.
          EXPECT_EQ(status, kStatusDriverUnableToLoad);
          ASSERT_EQ(log.failed.size(), 1u);
          EXPECT_TRUE(tHobModuleControl::registeredModules().empty());
          ++refused;
        } else {
          EXPECT_EQ(status, kStatusSuccess);
          EXPECT_EQ(log.built.size(), staticInitializerTable().size());
          DllUnload();
        }
        EXPECT_TRUE(log.unwoundInReverse());
        EXPECT_EQ(initializerCount(), 0u);
      },
      moduleSweep());
  EXPECT_EQ(refused, runs - 1);
  EXPECT_GT(runs, staticInitializerTable().size());
}

// The stack's wrapper builds the table through the load phase when it is the
// first user; a refused phase is logged and leaves nothing.
TEST_F(ModuleTest, AWrapperLoadPhaseWithoutMemoryIsRefusedCleanly) {
  const uint64_t runs = nTestSupport::sweepStickyAllocationFailures(
      [&](const nTestSupport::tSweepRun&) {
        log = {};
        tHobModuleControl::clearRecords();
        const int32_t status = pkgWDMWrapperCallSSMain(kPhaseLoad);
        if (tAllocationFaults::fired()) {
          EXPECT_EQ(status, kStatusDriverUnableToLoad);
          ASSERT_EQ(tHobModuleControl::logEntries().size(), 1u);
          EXPECT_NE(tHobModuleControl::logEntries()[0].message.find("ssMain(0)"), std::string::npos);
        } else {
          EXPECT_EQ(status, 0);
          EXPECT_EQ(initializerCount(), 1u);
          EXPECT_EQ(pkgWDMWrapperCallSSMain(kPhaseUnload), 0);
        }
        EXPECT_TRUE(log.unwoundInReverse());
        EXPECT_EQ(initializerCount(), 0u);
      },
      moduleSweep());
  EXPECT_GT(runs, staticInitializerTable().size());
}

}  // namespace
