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
#include "package/windows/clientPkgExportDriver.h"
#include "package/windows/moduleLifetime.h"
#include "registry/initializerTable.h"
#include "routing/decompressor.h"
#include "status/tTrace.h"

namespace nModuleTest {

// Collects what the initializer table reports during one test. The fixture installs record as the
// observer with its own log as context, and each event appends to the list of its kind in order of
// arrival. Only addresses of entries are kept, so the entries must outlive the log.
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
    // The size test comes first because std::equal takes as many elements from undone as built
    // has. Built A, B, C needs undone C, B, A; nothing built and nothing undone passes too. Failed
    // entries play no part.
    return undone.size() == built.size() && std::equal(built.rbegin(), built.rend(), undone.begin());
  }
};

// A registry path the way the kernel hands it over.
class tRegistryPath {
 public:
  // Both lengths count bytes: four characters give Length 8 and MaximumLength 10, the extra two
  // for the terminator. Buffer points into _text, so the object must stay in place while get() is
  // in use.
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

class ModuleTest : public testing::Test {
 protected:
  // The two baselines are read after the resets, so whatever a reset frees is not counted against
  // the test.
  void SetUp() override {
    nPlatformHarness::tHobModuleControl::reset();
    nPlatformHarness::tHobDispatchControl::reset();
    nPlatformHarness::clearDebugOutput();
    nPlatformHarness::clearRoutingCleanupCalls();
    nVQVTRQ::tTrace::getInstance().clear();
    _liveBefore = nPlatformHarness::tAllocationFaults::liveTotal();
    _classesBefore = nPlatformHarness::brokerClassCount();
    setInitializerObserver(&tInitializerLog::record, &log);
  }

  // The observer goes first, so unloads made here stay out of the log. Faults are disarmed before
  // the unloads, which must not meet an injected failure.
  void TearDown() override {
    setInitializerObserver(nullptr, nullptr);
    nPlatformHarness::tAllocationFaults::disarm();
    while (initializerCount() > 0) DllUnload();
    EXPECT_EQ(nPlatformHarness::tAllocationFaults::liveTotal(), _liveBefore) << "allocations left behind";
    EXPECT_EQ(nPlatformHarness::brokerClassCount(), _classesBefore) << "classes left registered";
  }

  NTSTATUS load() { return DllInitialize(path.get()); }

  tInitializerLog log;
  tRegistryPath path;

 private:
  int64_t _liveBefore = 0;
  uint32_t _classesBefore = 0;
};

}  // namespace nModuleTest
