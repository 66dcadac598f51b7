// DisableAutoUpdate: what the registry holds, and what the caller sees.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <initializer_list>
#include <string>
#include <thread>

#include "harness/clock.h"
#include "harness/faults.h"
#include "hob/memory.h"
#include "kernel/registry.h"
#include "support/statusCodes.h"
#include "testkit/sweep.h"
#include "toolbox/driverParameters.h"

namespace {

using nPlatformHarness::kPlatformAllocatorTag;
using nPlatformHarness::poolTag;
using nPlatformHarness::tAllocationFaults;
using nPlatformHarness::tRegistry;
using nPlatformHarness::tRegistryScope;

constexpr const char* kKey = "\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Services\\vqtesslk\\Parameters";
constexpr const char* kValue = "DisableAutoUpdate";
// The file names expected in a status; they tell whether the registry read or the parameter object
// raised the code.
constexpr const char* kProvider = "impl/tregistrydriverparametersdataprovider";
constexpr const char* kParameters = "impl/tglobaldriverparametersimpl";
constexpr uint32_t kOne = 1;
// Half a DWORD, for a value whose type is right but whose size is not.
constexpr uint16_t kShortOne = 1;

struct tOutcome {
  uint32_t value;
  int32_t code;
  std::string file;
  uint32_t line;
};

// The start value is a marker: finding 0xEEEEEEEE afterwards means the query did not write its
// output.
tOutcome query(tGlobalDriverParametersImpl& parameters, uint32_t start = 0xEEEEEEEE) {
  tOutcome outcome{start, 0, "", 0};
  tStatus2 status;
  parameters.getDisableAutoUpdate(outcome.value, status);
  outcome.code = status.getCode();
  // There is no implementation object while no code is held, so file and line then keep "" and 0.
  if (const iStatus2Implementation* impl = status.getImplementation()) {
    outcome.file = impl->getFile();
    outcome.line = impl->getLine();
  }
  return outcome;
}

class DriverParameters : public testing::Test {
 protected:
  // gtest builds a new fixture for each test, so registry contents and counters do not pass from
  // one to the next.
  tRegistryScope registry;
};

TEST_F(DriverParameters, WhatTheRegistryHolds) {
  struct tCase {
    const char* what;
    // A plain function pointer, so the lambdas below cannot capture and use only constants of the
    // file.
    void (*arrange)();
    tOutcome expected;
  };
  // A missing key or value is normal and gives 0 without a code. A value of the wrong type or size
  // gives -50150, a failing open or query -50202. The value is 0 in all the failing rows too, so
  // the marker from query is overwritten.
  const tCase cases[] = {
      {"no Parameters key", [] {}, {0, 0, "", 0}},
      {"no value", [] { tRegistry::createKey(kKey); }, {0, 0, "", 0}},
      {"DWORD 1", [] { tRegistry::setDword(kKey, kValue, 1); }, {1, 0, "", 0}},
      {"DWORD 7, name in other case", [] { tRegistry::setDword(kKey, "disableautoupdate", 7); },
       {7, 0, "", 0}},
      {"short string", [] { tRegistry::setString(kKey, kValue, "1"); },
       {0, -50150, kProvider, 155}},
      // Longer than the query buffer: still a value of the wrong type.
      {"long string", [] { tRegistry::setString(kKey, kValue, std::string(40, 'x').c_str()); },
       {0, -50150, kProvider, 155}},
      {"binary of DWORD size",
       [] { tRegistry::setValue(kKey, kValue, REG_BINARY, &kOne, sizeof kOne); },
       {0, -50150, kProvider, 155}},
      {"DWORD of two bytes",
       [] { tRegistry::setValue(kKey, kValue, REG_DWORD, &kShortOne, sizeof kShortOne); },
       {0, -50150, kProvider, 155}},
      {"key cannot be opened",
       [] {
         tRegistry::setDword(kKey, kValue, 1);
         tRegistry::failOpensWith(kStatusAccessDenied);
       },
       {0, -50202, kProvider, 127}},
      {"value cannot be queried",
       [] {
         tRegistry::setDword(kKey, kValue, 1);
         tRegistry::failQueriesWith(kStatusInsufficientResources);
       },
       {0, -50202, kProvider, 151}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tRegistry::clear();
    c.arrange();
    tGlobalDriverParametersImpl parameters;
    tOutcome got = query(parameters);
    EXPECT_EQ(got.value, c.expected.value);
    EXPECT_EQ(got.code, c.expected.code);
    EXPECT_EQ(got.file, c.expected.file);
    EXPECT_EQ(got.line, c.expected.line);
    // The key must be closed on the failing paths as well.
    EXPECT_EQ(tRegistry::openHandles(), 0u);
  }
}

TEST_F(DriverParameters, EveryQueryReadsTheRegistryAnew) {
  tGlobalDriverParametersImpl parameters;
  tRegistry::setDword(kKey, kValue, 1);
  EXPECT_EQ(query(parameters).value, 1u);
  uint32_t recorded = 0;
  EXPECT_TRUE(parameters.lastRecorded(u"DisableAutoUpdate", recorded));
  EXPECT_EQ(recorded, 1u);

  tRegistry::setDword(kKey, kValue, 0);
  EXPECT_EQ(query(parameters).value, 0u);
  EXPECT_TRUE(parameters.lastRecorded(u"DisableAutoUpdate", recorded));
  EXPECT_EQ(recorded, 0u);
  // One letter short: names are compared in full, not by prefix.
  EXPECT_FALSE(parameters.lastRecorded(u"DisableAutoUpdat", recorded));

  tRegistry::deleteKey(kKey);
  tOutcome gone = query(parameters);
  EXPECT_EQ(gone.value, 0u);
  EXPECT_EQ(gone.code, 0);
  // Three queries but two opens, since an open that finds no key is not counted.
  EXPECT_EQ(tRegistry::opens(), 2u);
}

TEST_F(DriverParameters, ErrorOnEntryReadsNothing) {
  tRegistry::setDword(kKey, kValue, 1);
  tGlobalDriverParametersImpl parameters;
  uint32_t value = 0xEEEEEEEE;
  // With an error on entry the query leaves value and status alone and does not reach the
  // registry.
  tStatus2 status(-1);
  parameters.getDisableAutoUpdate(value, status);
  EXPECT_EQ(value, 0xEEEEEEEEu);
  EXPECT_EQ(status.getCode(), -1);
  EXPECT_EQ(tRegistry::queries(), 0u);
}

TEST_F(DriverParameters, ConstructionFailuresReachEveryCaller) {
  tRegistry::setDword(kKey, kValue, 1);
  {
    // Only an allocation with this pool tag fails. Arming before construction and disarming right
    // after keeps the failure inside the constructor, so the queries run with working memory.
    tAllocationFaults::failNth(1, poolTag("vqzp"));
    tGlobalDriverParametersImpl parameters;
    tAllocationFaults::disarm();
    // Asked twice because the object must keep its construction error and report it to each
    // caller, not just the first.
    for (int call = 0; call < 2; ++call) {
      tOutcome got = query(parameters);
      EXPECT_EQ(got.code, -52000);
      EXPECT_EQ(got.file, kParameters);
      EXPECT_EQ(got.line, 38u);
      // After this failure the output is not written; the marker is still there.
      EXPECT_EQ(got.value, 0xEEEEEEEEu);
    }
  }
  {
    // The map's header is the first thing taken from the module heap.
    tAllocationFaults::failNth(1, kPlatformAllocatorTag);
    tGlobalDriverParametersImpl parameters;
    tAllocationFaults::disarm();
    for (int call = 0; call < 2; ++call) {
      tOutcome got = query(parameters);
      // Without its map the object can record nothing, but it can still read, so the code comes
      // together with a valid value.
      EXPECT_EQ(got.code, -50352);
      EXPECT_EQ(got.value, 1u) << "the value read is still handed out";
    }
  }
}

TEST_F(DriverParameters, AllocationFailuresFailCleanly) {
  tRegistry::setDword(kKey, kValue, 1);
  // The object is built inside the sweep, so failures reach its construction as well as both
  // queries.
  nTestSupport::sweepAllocationFailures([](const nTestSupport::tSweepRun&) {
    tGlobalDriverParametersImpl parameters;
    tOutcome first = query(parameters);
    tOutcome second = query(parameters);
    for (const tOutcome& got : {first, second}) {
      // Which code appears depends on the allocation that failed; any other code is an error of
      // this test.
      EXPECT_TRUE(got.code == 0 || got.code == -52000 || got.code == -50352 || got.code == -50202) << got.code;
      // The value is checked only on success, because some failures leave the marker in place.
      if (got.code == 0) {
        EXPECT_EQ(got.value, 1u);
      }
    }
    EXPECT_EQ(tRegistry::openHandles(), 0u);
  });
}

// Owns the parameter object's mutex from a thread of its own until released,
// or for a few seconds of real time at most: a query that waits without
// bound then fails the test instead of hanging it.
class tMutexHolder {
 public:
  explicit tMutexHolder(KMUTEX* mutex)
      : _thread([this, mutex] {
          // A kernel mutex belongs to the thread that took it, so this same thread also has to
          // release it.
          KeWaitForSingleObject(mutex, Executive, KernelMode, 0, nullptr);
          _held.set_value();
          _release.get_future().wait_for(std::chrono::seconds(5));
          KeReleaseMutex(mutex, 0);
        }) {
    // Returns only once the thread owns the mutex; otherwise the query under test could get there
    // first.
    _held.get_future().wait();
  }
  ~tMutexHolder() {
    // Must come before the join, which would otherwise wait out the full five seconds.
    _release.set_value();
    _thread.join();
  }
  tMutexHolder(const tMutexHolder&) = delete;
  tMutexHolder& operator=(const tMutexHolder&) = delete;

 private:
  std::promise<void> _held;
  std::promise<void> _release;
  // Declared last on purpose of order: members are initialised in this sequence, and the thread
  // uses both promises as soon as it starts.
  std::thread _thread;
};

// A query that cannot have the map's mutex waits its bounded time, then
// hands out the value it read with kErrTimeout and leaves the map alone.
TEST_F(DriverParameters, AQueryThatCannotHaveTheMutexTimesOut) {
  tRegistry::setDword(kKey, kValue, 1);
  tGlobalDriverParametersImpl parameters;
  ASSERT_NE(parameters.mapMutex(), nullptr);
  {
    // The mutex is taken before the virtual clock starts, so the time measured below belongs to
    // the query alone.
    tMutexHolder holder(parameters.mapMutex());
    nPlatformHarness::tVirtualClockScope clock;
    const uint64_t start = nPlatformHarness::tClock::nowNanoseconds();
    tOutcome got = query(parameters);
    const uint64_t waited = nPlatformHarness::tClock::nowNanoseconds() - start;
    EXPECT_EQ(got.code, kErrTimeout);
    EXPECT_EQ(got.file, kParameters);
    EXPECT_EQ(got.line, 44u);
    EXPECT_EQ(got.value, 1u) << "the value read is still handed out";
    // kMapLockTimeout counts in 100 ns, hence the factor. The query must wait exactly its bound,
    // neither giving up early nor waiting twice.
    EXPECT_EQ(waited, static_cast<uint64_t>(tGlobalDriverParametersImpl::kMapLockTimeout) * 100);
    uint32_t recorded = 0;
    EXPECT_FALSE(parameters.lastRecorded(u"DisableAutoUpdate", recorded)) << "nothing was recorded without the mutex";
  }
  EXPECT_EQ(tRegistry::openHandles(), 0u);

  // With the mutex free again the next query records as before.
  tOutcome got = query(parameters);
  EXPECT_EQ(got.code, 0);
  EXPECT_EQ(got.value, 1u);
  uint32_t recorded = 0;
  EXPECT_TRUE(parameters.lastRecorded(u"DisableAutoUpdate", recorded));
  EXPECT_EQ(recorded, 1u);
}

// Sees whether the parameter object's mutex is free while the registry is
// read.
class tProbeProvider final : public tRegistryDriverParametersDataProvider {
 public:
  // Notes the state of the mutex and then hands over to the real read, so the query's result is
  // the same as without the probe.
  bool read(const char* moduleTag, const WCHAR* valueName, uint32_t& value, tStatus2& status) const override {
    ++reads;
    // KeReadStateMutex gives 1 for a mutex nobody owns. Without a parameter object the answer is
    // false, so a forgotten link fails the test.
    mutexFree = parameters != nullptr && KeReadStateMutex(parameters->mapMutex()) == 1;
    return tRegistryDriverParametersDataProvider::read(moduleTag, valueName, value, status);
  }
  const tGlobalDriverParametersImpl* parameters = nullptr;
  // read is const, so what it notes has to be mutable.
  mutable int reads = 0;
  mutable bool mutexFree = false;
};

TEST_F(DriverParameters, TheRegistryIsReadWithoutTheMutex) {
  tRegistry::setDword(kKey, kValue, 1);
  tProbeProvider provider;
  tGlobalDriverParametersImpl parameters(provider);
  // The parameter object needs the provider on construction, so the link back can only be set
  // afterwards, before the first query.
  provider.parameters = &parameters;
  tOutcome got = query(parameters);
  EXPECT_EQ(got.code, 0);
  EXPECT_EQ(got.value, 1u);
  EXPECT_EQ(provider.reads, 1);
  EXPECT_TRUE(provider.mutexFree) << "a slow registry would keep every other query waiting";
  EXPECT_EQ(KeReadStateMutex(parameters.mapMutex()), 1) << "the mutex is given back";
}

TEST_F(DriverParameters, KeyPathNamesTheServiceOfTheModuleTag) {
  struct tCase {
    const char* tag;
    const char16_t* path;
  };
  // The service name ends in k: "vqtesslk" stays, "vqtesslu" has its last letter replaced, and
  // "abc" gets a k added.
  const tCase cases[] = {
      {"vqtesslk", u"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Services\\vqtesslk\\Parameters"},
      {"vqtesslu", u"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Services\\vqtesslk\\Parameters"},
      {"abc", u"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Services\\abck\\Parameters"},
  };
  for (const auto& c : cases) {
    WCHAR* path = tRegistryDriverParametersDataProvider::buildKeyPath(c.tag);
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(std::u16string(path) == c.path) << c.tag;
    // The path is allocated for the caller, who has to free it.
    _memDelete(path);
  }
}

TEST_F(DriverParameters, ModuleInstanceLivesBetweenItsEntryAndItsExitStep) {
  // Taken before anything is built, so the last check shows that both steps together give back all
  // they took.
  int64_t before = tAllocationFaults::liveTotal();
  EXPECT_EQ(tGlobalDriverParametersImpl::moduleInstance(), nullptr);
  tGlobalDriverParametersImpl::constructModuleInstance();
  ASSERT_NE(tGlobalDriverParametersImpl::moduleInstance(), nullptr);
  tRegistry::setDword(kKey, kValue, 1);
  EXPECT_EQ(query(*tGlobalDriverParametersImpl::moduleInstance()).value, 1u);
  tGlobalDriverParametersImpl::destroyModuleInstance();
  // The data provider has a module instance of its own with its own reset, so the total is
  // compared only after both are gone.
  tRegistryDriverParametersDataProvider::resetModuleInstance();
  EXPECT_EQ(tGlobalDriverParametersImpl::moduleInstance(), nullptr);
  EXPECT_EQ(tAllocationFaults::liveTotal(), before);
}

}  // namespace
