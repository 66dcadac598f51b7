// The tear-down of a module test ends even when the module's unload is
// broken: a lost undo step leaves the use count where it is, and an
// unbounded "unload until unloaded" would run until memory is gone.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "moduleFixture.h"

namespace {

using nModuleTest::ModuleTest;
using nPlatformHarness::tHobModuleControl;

// For the failure checks below, which may name only static data.
nModuleTest::tModuleBaseline gBaseline;

class UnloadBoundTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    gBaseline.liveAllocations = nPlatformHarness::tAllocationFaults::liveTotal();
    gBaseline.brokerClasses = nPlatformHarness::brokerClassCount();
    ASSERT_EQ(load(), kStatusSuccess);
    // An undo step that gives back the user the use count's undo takes away:
    // after the exit list the count stays at 1, and every later unload runs
    // an empty exit list.
    ASSERT_EQ(addExitHandler(&addInitializerUser), 0u);
  }
};

TEST_F(UnloadBoundTest, TheBoundedUnloadReportsWhatIsLeft) {
  const size_t eventsBefore = tHobModuleControl::packageEvents().size();
  const testing::AssertionResult unloaded = nModuleTest::unloadCompletely(3);
  EXPECT_FALSE(unloaded);
  EXPECT_THAT(std::string(unloaded.message()),
              testing::HasSubstr("module still loaded after 3 unloads: use count 1, 0 module records"));
  EXPECT_EQ(tHobModuleControl::packageEvents().size() - eventsBefore, 3u);
  nModuleTest::forgetModuleUsers(3);
  EXPECT_EQ(initializerCount(), 0u);
}

// The check every module test ends with fails (once, naming the count) and
// leaves the module unloaded for the tests that follow.
TEST_F(UnloadBoundTest, TheTearDownCheckFailsInsteadOfRunningAway) {
  EXPECT_NONFATAL_FAILURE(nModuleTest::expectModuleGone(3, gBaseline),
                          "module still loaded after 3 unloads: use count 1");
  EXPECT_EQ(initializerCount(), 0u);
  // Everything else was taken down by the first unload's exit list.
  EXPECT_EQ(nPlatformHarness::tAllocationFaults::liveTotal(), gBaseline.liveAllocations);
  EXPECT_EQ(nPlatformHarness::brokerClassCount(), gBaseline.brokerClasses);
}

}  // namespace
