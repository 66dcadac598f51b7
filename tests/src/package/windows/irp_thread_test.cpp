// The module entered from several threads at once, as its stack does on the
// target: handles opened, cleaned up and closed on one device by every
// thread, while each thread starts, queries and removes a child device of
// its own, and all of them start the shared device together. Every request
// is answered, each started device holds exactly one bus record, and
// removal leaves none.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "hob/wrapper.h"
#include "kernel/pool.h"
#include "moduleFixture.h"

namespace {

using nModuleTest::ModuleTest;
using nPlatformHarness::tHobDispatchControl;
using nPlatformHarness::tHobDispatcher;
using nPlatformHarness::tHobModuleControl;
using nPlatformHarness::tWdmWrapperStandIn;

constexpr int kThreads = 4;
constexpr int kRounds = 100;

class IrpThreads : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    ASSERT_EQ(load(), kStatusSuccess);
    pkgSetWDMWrapperLoadStateAndGetGUID(1);
    shared = wrapper.createDevice();
    ASSERT_NE(shared, nullptr);
    for (DEVICE_OBJECT*& device : own) {
      device = wrapper.createDevice();
      ASSERT_NE(device, nullptr);
    }
    tHobModuleControl::clearRecords();
    tHobDispatchControl::reset();
  }

  void TearDown() override {
    wrapper.deleteDevice(shared);
    for (DEVICE_OBJECT* device : own) wrapper.deleteDevice(device);
    ModuleTest::TearDown();
  }

  // True when the module answered the request with success and completed it.
  bool succeeds(DEVICE_OBJECT* device, UCHAR major, UCHAR minor = 0) {
    tWdmWrapperStandIn::tRequest request;
    request.major = major;
    request.minor = minor;
    tWdmWrapperStandIn::tResult result{};
    if (!wrapper.send(device, request, result)) return false;
    if (major == IRP_MJ_PNP && minor == IRP_MN_QUERY_DEVICE_RELATIONS && result.ioStatus.Information != 0) {
      auto* relations = reinterpret_cast<DEVICE_RELATIONS*>(result.ioStatus.Information);
      const bool empty = relations->Count == 0;
      ExFreePoolWithTag(relations, kChildDeviceBusTag);
      if (!empty) return false;
    }
    return result.completedByModule && result.returned == kStatusSuccess;
  }

  size_t callsTo(tHobDispatcher dispatcher) const {
    size_t n = 0;
    for (const auto& call : tHobDispatchControl::calls()) n += call.dispatcher == dispatcher;
    return n;
  }

  tWdmWrapperStandIn wrapper{&pkgWDMWrapperHandleIrp};
  DEVICE_OBJECT* shared = nullptr;
  DEVICE_OBJECT* own[kThreads] = {};
};

TEST_F(IrpThreads, HandlesAndChildDevicesFromSeveralThreads) {
  std::latch start(kThreads);
  std::atomic<int> failures{0};
  std::atomic<int> recordsWhileStarted{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      DEVICE_OBJECT* mine = own[t];
      start.arrive_and_wait();
      // Every thread starts the shared device at once: one record for it.
      if (!succeeds(shared, IRP_MJ_PNP, IRP_MN_START_DEVICE)) ++failures;
      for (int round = 0; round < kRounds; ++round) {
        for (const UCHAR major : {IRP_MJ_CREATE, IRP_MJ_CLEANUP, IRP_MJ_CLOSE}) {
          if (!succeeds(shared, major)) ++failures;
        }
        if (!succeeds(mine, IRP_MJ_PNP, IRP_MN_START_DEVICE)) ++failures;
        if (findChildDeviceBus(mine) != nullptr) ++recordsWhileStarted;
        if (!succeeds(mine, IRP_MJ_PNP, IRP_MN_QUERY_DEVICE_RELATIONS)) ++failures;
        if (!succeeds(mine, IRP_MJ_PNP, IRP_MN_REMOVE_DEVICE)) ++failures;
        if (findChildDeviceBus(mine) != nullptr) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(recordsWhileStarted.load(), kThreads * kRounds);
  EXPECT_EQ(childDeviceBusCount(), 1u);
  EXPECT_NE(findChildDeviceBus(shared), nullptr);
  EXPECT_TRUE(succeeds(shared, IRP_MJ_PNP, IRP_MN_REMOVE_DEVICE));
  EXPECT_EQ(childDeviceBusCount(), 0u);

  // One open and one cleanup phase per handle, each with its package event.
  size_t opens = 0;
  size_t cleanups = 0;
  for (const auto& event : tHobModuleControl::packageEvents()) {
    opens += event.event == kPhaseOpen;
    cleanups += event.event == kPhaseCleanup;
  }
  EXPECT_EQ(opens, static_cast<size_t>(kThreads * kRounds));
  EXPECT_EQ(cleanups, static_cast<size_t>(kThreads * kRounds));
  EXPECT_EQ(callsTo(tHobDispatcher::kGeneral), static_cast<size_t>(3 * kThreads * kRounds));
  EXPECT_EQ(callsTo(tHobDispatcher::kPnp), static_cast<size_t>(3 * kThreads * kRounds + kThreads + 1));
  EXPECT_EQ(initializerCount(), 1u);
}

}  // namespace

// The bus list is set up by the wrapper's load state, or else by the first
// start; two first starts at once must set it up once, and neither may use it
// before it is ready. The list lives as long as the process, so only the
// first start in a process shows it (CTest runs each test in its own).
class IrpThreadsBeforeTheWrapperLoadState : public ModuleTest {};

TEST_F(IrpThreadsBeforeTheWrapperLoadState, FirstStartsAtOnceSetUpTheBusListOnce) {
  ASSERT_EQ(load(), kStatusSuccess);
  tWdmWrapperStandIn wrapper{&pkgWDMWrapperHandleIrp};
  DEVICE_OBJECT* devices[kThreads] = {};
  for (DEVICE_OBJECT*& device : devices) {
    device = wrapper.createDevice();
    ASSERT_NE(device, nullptr);
  }
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      tWdmWrapperStandIn::tRequest request;
      request.major = IRP_MJ_PNP;
      request.minor = IRP_MN_START_DEVICE;
      tWdmWrapperStandIn::tResult result{};
      start.arrive_and_wait();
      wrapper.send(devices[t], request, result);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(childDeviceBusCount(), static_cast<uint32_t>(kThreads));
  for (DEVICE_OBJECT* device : devices) {
    if (tChildDeviceBus* bus = findChildDeviceBus(device)) detachChildDeviceBus(bus);
    wrapper.deleteDevice(device);
  }
}
