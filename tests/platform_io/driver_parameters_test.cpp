// DisableAutoUpdate: what the registry holds, and what the caller sees.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "harness/faults.h"
#include "hob/memory.h"
#include "kernel/registry.h"
#include "support/sweep.h"
#include "toolbox/driverParameters.h"

namespace {

using nPlatformHarness::kPlatformAllocatorTag;
using nPlatformHarness::poolTag;
using nPlatformHarness::tAllocationFaults;
using nPlatformHarness::tRegistry;
using nPlatformHarness::tRegistryScope;

// Must match the path the provider builds for itself, otherwise the cases that store a value would
// look like an absent key.
constexpr const char* kKey = "\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Services\\vqtesslk\\Parameters";
constexpr const char* kValue = "DisableAutoUpdate";
constexpr const char* kProvider = "impl/tregistrydriverparametersdataprovider";
constexpr const char* kParameters = "impl/tglobaldriverparametersimpl";
// Kept at namespace scope because the arrange lambdas capture nothing, yet need an address to pass
// to setValue.
constexpr uint32_t kOne = 1;
constexpr uint16_t kShortOne = 1;

// File and source position tell apart failures that share a code: a failed open and a failed query
// both give -50202.
struct tOutcome {
  uint32_t value;
  int32_t code;
  std::string file;
  uint32_t line;
};

// The start value is neither 0 nor a value stored by these tests, so finding it unchanged
// afterwards proves that the query wrote nothing.
tOutcome query(tGlobalDriverParametersImpl& parameters, uint32_t start = 0xEEEEEEEE) {
  tOutcome outcome{start, 0, "", 0};
  tStatus2 status;
  parameters.getDisableAutoUpdate(outcome.value, status);
  outcome.code = status.getCode();
  // A status without an implementation has no origin to report, so the file stays empty and the
  // position 0.
  if (const iStatus2Implementation* impl = status.getImplementation()) {
    outcome.file = impl->getFile();
    outcome.line = impl->getLine();
  }
  return outcome;
}

class DriverParameters : public testing::Test {
 protected:
  tRegistryScope registry;
};

// An absent key or value means 0 without an error. A value of the wrong type or size gives -50150,
// and a registry failure gives -50202, both with the value set to 0.
TEST_F(DriverParameters, WhatTheRegistryHolds) {
  struct tCase {
    const char* what;
    void (*arrange)();
    tOutcome expected;
  };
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
         // A valid 1 is stored first, so that the 0 in the result can come only from the failed
         // open.
         tRegistry::setDword(kKey, kValue, 1);
         tRegistry::failOpensWith(kStatusAccessDenied);
       },
       {0, -50202, kProvider, 127}},
      {"value cannot be queried",
       [] {
         // Here the open succeeds and the query fails, which the different source position in the
         // expectation confirms.
         tRegistry::setDword(kKey, kValue, 1);
         tRegistry::failQueriesWith(kStatusInsufficientResources);
       },
       {0, -50202, kProvider, 151}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Also has to drop an injected failure: the query case could not get past its open if the open
    // failure of the case before it were still active.
    tRegistry::clear();
    c.arrange();
    tGlobalDriverParametersImpl parameters;
    tOutcome got = query(parameters);
    EXPECT_EQ(got.value, c.expected.value);
    EXPECT_EQ(got.code, c.expected.code);
    EXPECT_EQ(got.file, c.expected.file);
    EXPECT_EQ(got.line, c.expected.line);
    // The key must be closed on the failing paths too.
    EXPECT_EQ(tRegistry::openHandles(), 0u);
  }
}

TEST_F(DriverParameters, EveryQueryReadsTheRegistryAnew) {
  tGlobalDriverParametersImpl parameters;
  tRegistry::setDword(kKey, kValue, 1);
  EXPECT_EQ(query(parameters).value, 1u);
  uint32_t recorded = 0;
  // This looks up what the last query left in the object, without reading the registry.
  EXPECT_TRUE(parameters.lastRecorded(u"DisableAutoUpdate", recorded));
  EXPECT_EQ(recorded, 1u);

  tRegistry::setDword(kKey, kValue, 0);
  EXPECT_EQ(query(parameters).value, 0u);
  EXPECT_TRUE(parameters.lastRecorded(u"DisableAutoUpdate", recorded));
  EXPECT_EQ(recorded, 0u);
  // One letter short must not match, so names are compared over their full length.
  EXPECT_FALSE(parameters.lastRecorded(u"DisableAutoUpdat", recorded));

  tRegistry::deleteKey(kKey);
  tOutcome gone = query(parameters);
  EXPECT_EQ(gone.value, 0u);
  EXPECT_EQ(gone.code, 0);
  // Three queries but two opens, since opening the deleted key fails and is not counted.
  EXPECT_EQ(tRegistry::opens(), 2u);
}

TEST_F(DriverParameters, ErrorOnEntryReadsNothing) {
  tRegistry::setDword(kKey, kValue, 1);
  tGlobalDriverParametersImpl parameters;
  uint32_t value = 0xEEEEEEEE;
  // With an error already in the status the call returns before touching the registry: the value
  // keeps its start pattern and -1 survives.
  tStatus2 status(-1);
  parameters.getDisableAutoUpdate(value, status);
  EXPECT_EQ(value, 0xEEEEEEEEu);
  EXPECT_EQ(status.getCode(), -1);
  EXPECT_EQ(tRegistry::queries(), 0u);
}

TEST_F(DriverParameters, ConstructionFailuresReachEveryCaller) {
  tRegistry::setDword(kKey, kValue, 1);
  {
    // The constructor takes no status and cannot report this failure, so the object must remember
    // it and hand it to later queries.
    tAllocationFaults::failNth(1, poolTag("vqzp"));
    tGlobalDriverParametersImpl parameters;
    tAllocationFaults::disarm();
    // Asking twice shows that reporting the error does not clear it.
    for (int call = 0; call < 2; ++call) {
      tOutcome got = query(parameters);
      EXPECT_EQ(got.code, -52000);
      EXPECT_EQ(got.file, kParameters);
      EXPECT_EQ(got.line, 38u);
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
      // Without the map the value cannot be recorded, but the registry read itself still works.
      // The caller therefore gets an error together with a correct value, unlike the case above,
      // where the value is untouched.
      EXPECT_EQ(got.code, -50352);
      EXPECT_EQ(got.value, 1u) << "the value read is still handed out";
    }
  }
}

TEST_F(DriverParameters, AllocationFailuresFailCleanly) {
  tRegistry::setDword(kKey, kValue, 1);
  // The object is built inside the body, so the sweep reaches allocations of the constructor as
  // well as those of the queries.
  nTestSupport::sweepAllocationFailures([](const nTestSupport::tSweepRun&) {
    tGlobalDriverParametersImpl parameters;
    tOutcome first = query(parameters);
    // A second query on the same object checks that a failure in the first has not left it in a
    // broken state.
    tOutcome second = query(parameters);
    for (const tOutcome& got : {first, second}) {
      EXPECT_TRUE(got.code == 0 || got.code == -52000 || got.code == -50352 || got.code == -50202) << got.code;
      // A success must carry the stored 1. Code 0 with value 0 would mean that a failed allocation
      // had been taken for an absent value.
      if (got.code == 0) {
        EXPECT_EQ(got.value, 1u);
      }
    }
    EXPECT_EQ(tRegistry::openHandles(), 0u);
  });
}

TEST_F(DriverParameters, KeyPathNamesTheServiceOfTheModuleTag) {
  struct tCase {
    const char* tag;
    const char16_t* path;
  };
  // In these rows the service name always ends in k: vqtesslk stays as it is, the final u of
  // vqtesslu is replaced, and abc has a k appended.
  const tCase cases[] = {
      {"vqtesslk", u"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Services\\vqtesslk\\Parameters"},
      {"vqtesslu", u"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Services\\vqtesslk\\Parameters"},
      {"abc", u"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Services\\abck\\Parameters"},
  };
  for (const auto& c : cases) {
    // The caller owns the returned path and frees it with _memDelete.
    WCHAR* path = tRegistryDriverParametersDataProvider::buildKeyPath(c.tag);
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(std::u16string(path) == c.path) << c.tag;
    _memDelete(path);
  }
}

TEST_F(DriverParameters, ModuleInstanceLivesBetweenItsEntryAndItsExitStep) {
  int64_t before = tAllocationFaults::liveTotal();
  EXPECT_EQ(tGlobalDriverParametersImpl::moduleInstance(), nullptr);
  tGlobalDriverParametersImpl::constructModuleInstance();
  ASSERT_NE(tGlobalDriverParametersImpl::moduleInstance(), nullptr);
  tRegistry::setDword(kKey, kValue, 1);
  EXPECT_EQ(query(*tGlobalDriverParametersImpl::moduleInstance()).value, 1u);
  tGlobalDriverParametersImpl::destroyModuleInstance();
  // The provider has a module instance of its own with a separate reset. Both steps come before
  // the allocation total is compared with its starting value.
  tRegistryDriverParametersDataProvider::resetModuleInstance();
  EXPECT_EQ(tGlobalDriverParametersImpl::moduleInstance(), nullptr);
  EXPECT_EQ(tAllocationFaults::liveTotal(), before);
}

}  // namespace
