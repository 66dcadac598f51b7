// DisableAutoUpdate asked for from several threads at once while the value
// changes under them: each query sees a value that was really there, the
// record of the last value stays whole, and no registry handle or block is
// left behind.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "harness/faults.h"
#include "kernel/registry.h"
#include "toolbox/driverParameters.h"

namespace {

using nPlatformHarness::tAllocationFaults;
using nPlatformHarness::tRegistry;
using nPlatformHarness::tRegistryScope;

constexpr const char* kKey = "\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Services\\vqtesslk\\Parameters";
constexpr const char* kValue = "DisableAutoUpdate";

constexpr int kQueryThreads = 4;
constexpr int kQueriesEach = 200;
constexpr uint32_t kChanges = 300;
constexpr uint32_t kValues[] = {1, 2, 3};

bool isOneOfTheValues(uint32_t value) {
  for (uint32_t v : kValues) {
    if (v == value) return true;
  }
  return false;
}

TEST(DriverParametersThreads, QueriesFromSeveralThreadsWhileTheValueChanges) {
  tRegistryScope registry;
  // The baseline is taken with the registry scope already alive, and the closing count is made
  // while it still is, so the scope's own set-up stays out of the comparison.
  const int64_t before = tAllocationFaults::liveTotal();
  // The value exists before a thread starts, so a query that beats the writer's first write still
  // finds 1.
  tRegistry::setDword(kKey, kValue, kValues[0]);
  tGlobalDriverParametersImpl::constructModuleInstance();
  tGlobalDriverParametersImpl* parameters = tGlobalDriverParametersImpl::moduleInstance();
  ASSERT_NE(parameters, nullptr);

  // Four query threads and the writer make five arrivals; nobody passes until the fifth, so
  // queries and writes can overlap from the start.
  std::latch start(kQueryThreads + 1);
  std::atomic<int> wrong{0};
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kQueryThreads; ++t) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      for (int i = 0; i < kQueriesEach; ++i) {
        // 0xEEEEEEEE is not among kValues, so a query that leaves its output unwritten counts as
        // wrong.
        uint32_t value = 0xEEEEEEEE;
        tStatus2 status;
        parameters->getDisableAutoUpdate(value, status);
        if (status.getCode() != 0) ++failed;
        if (!isOneOfTheValues(value)) ++wrong;
      }
    });
  }
  std::thread writer([&] {
    start.arrive_and_wait();
    for (uint32_t i = 0; i < kChanges; ++i) {
      // The index cycles through 0, 1, 2, so the writes go 1, 2, 3, 1 and so on; the last one, i =
      // 299, writes 3.
      tRegistry::setDword(kKey, kValue, kValues[i % std::size(kValues)]);
      std::this_thread::yield();
    }
  });
  for (std::thread& thread : threads) thread.join();
  writer.join();

  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
  uint32_t last = 0;
  EXPECT_TRUE(parameters->lastRecorded(u"DisableAutoUpdate", last));
  // The record need not hold the writer's final 3, since the last query may have finished before
  // the last change.
  EXPECT_TRUE(isOneOfTheValues(last)) << last;
  EXPECT_EQ(tRegistry::openHandles(), 0u);
  EXPECT_GE(tRegistry::queries(), static_cast<uint64_t>(kQueryThreads * kQueriesEach));

  tGlobalDriverParametersImpl::destroyModuleInstance();
  EXPECT_EQ(tAllocationFaults::liveTotal(), before);
}

}  // namespace
