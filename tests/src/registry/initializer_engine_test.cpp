// The engine over entry kinds the module's own table does not hold yet: a
// table of test classes, a static instance and constant and constructed
// objects, run on top of a loaded module the way the module's table is.
#include <gtest/gtest.h>

#include "src/package/windows/moduleFixture.h"

namespace {

using nModuleTest::ModuleTest;

std::vector<std::string> gEvents;

class iTestSupervisor : public virtual tObject {
 public:
  VQ_OBJECT_CASTS(iTestSupervisor, tObject)
};

class tTestDriver : public virtual tObject {
 public:
  VQ_OBJECT_CASTS(tTestDriver, tObject)
};

class tTestInstance {
 public:
  tTestInstance() { gEvents.push_back("instance built"); }
  ~tTestInstance() { gEvents.push_back("instance destroyed"); }
  int value = 17;
};

const tInitializerEntry kTestTable[] = {
    concreteClass<tTestDriver>("nTest::tTestDriver"),
    staticInstance<tTestInstance>("nTest::tTestInstance"),
    abstractClass<iTestSupervisor>("nTest::iTestSupervisor"),
    constantObject("constant", [] { gEvents.push_back("constant reset"); }),
    constructedObject("constructed", [] { gEvents.push_back("constructed"); }, [] { gEvents.push_back("destroyed"); }),
};

class InitializerEngineTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    gEvents.clear();
  }
};

TEST_F(InitializerEngineTest, EveryKindIsBuiltAndUndoneInReverse) {
  ASSERT_EQ(load(), kStatusSuccess);
  const size_t moduleEntries = log.built.size();
  ASSERT_TRUE(runInitializerEntries(kTestTable));
  EXPECT_EQ(log.built.size(), moduleEntries + std::size(kTestTable));
  EXPECT_EQ(gEvents, (std::vector<std::string>{"instance built", "constructed"}));
  EXPECT_EQ(staticInstanceOf<tTestInstance>().value, 17);

  int32_t status = 0;
  tClass* driver = tClass::forName("nTest::tTestDriver", status);
  ASSERT_NE(driver, nullptr);
  tObject* object = driver->newInstance(status);
  ASSERT_NE(object, nullptr);
  EXPECT_NE(objectCast<tTestDriver>(object), nullptr);
  EXPECT_EQ(objectCast<iTestSupervisor>(object), nullptr);
  driver->deleteInstance(object, status);
  EXPECT_EQ(status, 0);

  tClass* supervisor = tClass::forName("nTest::iTestSupervisor", status);
  ASSERT_NE(supervisor, nullptr);
  EXPECT_EQ(supervisor->newInstance(status), nullptr);
  EXPECT_EQ(status, -88306);

  gEvents.clear();
  DllUnload();
  EXPECT_TRUE(log.unwoundInReverse());
  EXPECT_EQ(gEvents, (std::vector<std::string>{"destroyed", "constant reset", "instance destroyed"}));
  status = 0;
  EXPECT_EQ(tClass::forName("nTest::tTestDriver", status), nullptr);
  status = 0;
  EXPECT_EQ(tClass::forName("nTest::iTestSupervisor", status), nullptr);
}

// A class registered twice keeps its first registration; the second run
// stops at once.
TEST_F(InitializerEngineTest, ASecondRegistrationOfAClassIsRefused) {
  ASSERT_EQ(load(), kStatusSuccess);
  ASSERT_TRUE(runInitializerEntries(kTestTable));
  EXPECT_FALSE(runInitializerEntries(kTestTable));
  ASSERT_EQ(log.failed.size(), 1u);
  EXPECT_EQ(log.failed[0], &kTestTable[0]);
  int32_t status = 0;
  tClass* driver = tClass::forName("nTest::tTestDriver", status);
  ASSERT_NE(driver, nullptr);
  tObject* object = driver->newInstance(status);
  EXPECT_NE(objectCast<tTestDriver>(object), nullptr);
  driver->deleteInstance(object, status);
  DllUnload();
  EXPECT_TRUE(log.unwoundInReverse());
}

// A class name or an exit node that cannot be had fails the run with the
// entry taken down again; the unload that follows clears the rest.
TEST_F(InitializerEngineTest, AnEntryThatCannotBeCompletedStopsTheRun) {
  ASSERT_EQ(load(), kStatusSuccess);
  for (uint64_t n = 1;; ++n) {
    SCOPED_TRACE(testing::Message() << "allocation " << n << " fails");
    gEvents.clear();
    const size_t before = log.built.size();
    nPlatformHarness::tAllocationFaults::failNth(n);
    const bool ran = runInitializerEntries(kTestTable);
    const bool fired = nPlatformHarness::tAllocationFaults::fired();
    nPlatformHarness::tAllocationFaults::disarm();
    if (!fired) {
      EXPECT_TRUE(ran);
      break;
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(log.failed.size(), 1u);
    EXPECT_EQ(log.built.size() - before, static_cast<size_t>(log.failed.front() - kTestTable));
    // Nothing of the failed entry stayed.
    int32_t status = 0;
    if (log.failed.front() == &kTestTable[0]) {
      EXPECT_EQ(tClass::forName("nTest::tTestDriver", status), nullptr);
    }
    DllUnload();
    EXPECT_TRUE(log.unwoundInReverse());
    log = {};
    ASSERT_EQ(load(), kStatusSuccess);
  }
}

}  // namespace
