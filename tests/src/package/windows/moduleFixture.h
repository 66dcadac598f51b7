// What the module tests share: a platform reset before each test, a
// recorder of what the initializer table builds and undoes, and a check that
// every test leaves the module unloaded and nothing allocated.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness/faults.h"
#include "hob/dispatch.h"
#include "hob/module.h"
#include "kernel/print.h"
#include "objects/tClass.h"
#include "package/windows/childDeviceBus.h"
#include "package/windows/clientPkgExportDriver.h"
#include "package/windows/moduleLifetime.h"
#include "registry/initializerTable.h"
#include "routing/decompressor.h"
#include "status/tTrace.h"

namespace nModuleTest {

struct tInitializerLog {
  std::vector<const tInitializerEntry*> built;
  std::vector<const tInitializerEntry*> undone;
  std::vector<const tInitializerEntry*> failed;

  static void record(const tInitializerEntry& entry, tInitializerEvent event, void* context) {
    auto* log = static_cast<tInitializerLog*>(context);
    switch (event) {
      case tInitializerEvent::kBuilt: log->built.push_back(&entry); break;
      case tInitializerEvent::kUndone: log->undone.push_back(&entry); break;
      case tInitializerEvent::kFailed: log->failed.push_back(&entry); break;
    }
  }
  // Everything built was undone, newest first.
  bool unwoundInReverse() const {
    return undone.size() == built.size() && std::equal(built.rbegin(), built.rend(), undone.begin());
  }
};

// A registry path the way the kernel hands it over.
class tRegistryPath {
 public:
  explicit tRegistryPath(std::u16string text) : _text(std::move(text)) {
    _string.Length = static_cast<USHORT>(_text.size() * sizeof(WCHAR));
    _string.MaximumLength = static_cast<USHORT>(_string.Length + sizeof(WCHAR));
    _string.Buffer = _text.data();
  }
  tRegistryPath() : tRegistryPath(u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\vqtesslk") {}
  const UNICODE_STRING* get() const { return &_string; }
  const std::u16string& text() const { return _text; }

 private:
  std::u16string _text;
  UNICODE_STRING _string{};
};

// What was allocated and registered before a test: it must leave it so.
struct tModuleBaseline {
  int64_t liveAllocations = 0;
  uint32_t brokerClasses = 0;
};

// What of the module is registered or counted anywhere, as one line: a run
// of a sweep must leave it as it found it.
inline std::string moduleStateText() {
  return "use count " + std::to_string(initializerCount()) + ", " +
         std::to_string(nPlatformHarness::tHobModuleControl::registeredModules().size()) + " module records, " +
         std::to_string(nPlatformHarness::brokerClassCount()) + " broker classes, " +
         std::to_string(childDeviceBusCount()) + " bus records";
}

// Unloads until the use count is 0, at most `maximumUnloads` times: an undo
// step that was lost (the use count's drop, or a step that adds a user back)
// leaves the count where it is, and an unbounded loop would then pile up
// package events until memory runs out. A failure names what was left.
inline testing::AssertionResult unloadCompletely(uint32_t maximumUnloads) {
  uint32_t unloads = 0;
  while (initializerCount() > 0 && unloads < maximumUnloads) {
    DllUnload();
    ++unloads;
  }
  if (initializerCount() == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "module still loaded after " << unloads << " unloads: " << moduleStateText()
                                     << ", " << nPlatformHarness::tAllocationFaults::liveTotal()
                                     << " allocations live";
}

// After a failed unload the use count cannot be trusted: it is taken to 0
// by hand, so that the tests after this one start from an unloaded module.
// Bounded as well: a count that wrapped below 0 is left as it is (the tests
// after this one then fail too, but they end).
inline void forgetModuleUsers(uint32_t maximumDrops) {
  for (uint32_t i = 0; i < maximumDrops && initializerCount() > 0; ++i) dropInitializerUser();
}

// The module is unloaded (within the bound) and nothing it built is left.
inline void expectModuleGone(uint32_t maximumUnloads, const tModuleBaseline& baseline) {
  const testing::AssertionResult unloaded = unloadCompletely(maximumUnloads);
  EXPECT_TRUE(unloaded);
  if (!unloaded) forgetModuleUsers(maximumUnloads);
  EXPECT_EQ(nPlatformHarness::tAllocationFaults::liveTotal(), baseline.liveAllocations) << "allocations left behind";
  EXPECT_EQ(nPlatformHarness::brokerClassCount(), baseline.brokerClasses) << "classes left registered";
}

class ModuleTest : public testing::Test {
 protected:
  // Unloads a test may leave to the tear-down beyond one per load(): the
  // users a test adds through the wrapper's load phase.
  static constexpr uint32_t kSpareUnloads = 4;

  void SetUp() override {
    nPlatformHarness::tHobModuleControl::reset();
    nPlatformHarness::tHobDispatchControl::reset();
    nPlatformHarness::clearDebugOutput();
    nPlatformHarness::clearRoutingCleanupCalls();
    nVQVTRQ::tTrace::getInstance().clear();
    _baseline.liveAllocations = nPlatformHarness::tAllocationFaults::liveTotal();
    _baseline.brokerClasses = nPlatformHarness::brokerClassCount();
    setInitializerObserver(&tInitializerLog::record, &log);
  }

  void TearDown() override {
    setInitializerObserver(nullptr, nullptr);
    nPlatformHarness::tAllocationFaults::disarm();
    expectModuleGone(_loads + kSpareUnloads, _baseline);
  }

  NTSTATUS load() {
    ++_loads;
    return DllInitialize(path.get());
  }

  tInitializerLog log;
  tRegistryPath path;

 private:
  tModuleBaseline _baseline;
  uint32_t _loads = 0;
};

}  // namespace nModuleTest
