// The stack's WDM wrapper driving the module with memory failing: its
// phases (load, open, cleanup, unload), the IRPs it routes, and the bus
// records of the devices it starts and removes. Each allocation fails in
// turn, alone or with every one after it; every run must end with nothing
// allocated and nothing registered, and each request answered as its
// outcome says.
#include <gtest/gtest.h>

#include <vector>

#include "hob/wrapper.h"
#include "kernel/pool.h"
#include "moduleFixture.h"
#include "testkit/sweep.h"

namespace {

using nModuleTest::ModuleTest;
using nPlatformHarness::tAllocationFaults;
using nPlatformHarness::tHobModuleControl;
using nPlatformHarness::tWdmWrapperStandIn;
using nTestSupport::tFailureMode;

nTestSupport::tSweepOptions moduleSweep(tFailureMode mode) {
  nTestSupport::tSweepOptions options;
  options.mode = mode;
  options.snapshot = &nModuleTest::moduleStateText;
  return options;
}

const tFailureMode kModes[] = {tFailureMode::kOnlyTheNth, tFailureMode::kFromTheNthOn};

const char* modeName(tFailureMode mode) {
  return mode == tFailureMode::kOnlyTheNth ? "only the N-th fails" : "every allocation from the N-th on fails";
}

// --- the wrapper's phases ------------------------------------------------------

struct tSession {
  const char* name;
  // The kernel loads the module before the wrapper's first phase.
  bool loadedByKernel;
};

const tSession kSessions[] = {
    {"the wrapper is the module's only user", false},
    {"the wrapper joins a module the kernel loaded", true},
};

// Open and cleanup run on whatever the load left: a module that could not be
// set up answers them all the same, and builds nothing for them.
TEST_F(ModuleTest, WrapperPhasesWithFailingMemoryLeaveNothingBehind) {
  for (const tFailureMode mode : kModes) {
    for (const tSession& session : kSessions) {
      SCOPED_TRACE(testing::Message() << session.name << ", " << modeName(mode));
      const uint64_t runs = nTestSupport::sweepAllocationFailures(
          [&](const nTestSupport::tSweepRun&) {
            tHobModuleControl::clearRecords();
            uint32_t users = 0;
            std::vector<uint32_t> expectedEvents;
            if (session.loadedByKernel) {
              if (load() != kStatusSuccess) {
                EXPECT_TRUE(tAllocationFaults::fired());
                EXPECT_EQ(initializerCount(), 0u);
                return;
              }
              users = 1;
              expectedEvents.push_back(kPhaseLoad);
            }
            const int32_t loaded = pkgWDMWrapperCallSSMain(kPhaseLoad);
            expectedEvents.push_back(kPhaseLoad);
            if (loaded == 0) {
              ++users;
            } else {
              // Only the first user builds the table, so only it can fail.
              EXPECT_FALSE(session.loadedByKernel);
              EXPECT_EQ(loaded, kStatusDriverUnableToLoad);
              EXPECT_TRUE(tAllocationFaults::fired());
            }
            EXPECT_EQ(initializerCount(), users);

            EXPECT_EQ(pkgWDMWrapperCallSSMain(kPhaseOpen), 0);
            EXPECT_EQ(pkgWDMWrapperCallSSMain(kPhaseCleanup), 0);
            EXPECT_EQ(initializerCount(), users);
            expectedEvents.push_back(kPhaseOpen);
            expectedEvents.push_back(kPhaseCleanup);

            EXPECT_EQ(pkgWDMWrapperCallSSMain(kPhaseUnload), 0);
            expectedEvents.push_back(kPhaseUnload);
            if (session.loadedByKernel) {
              EXPECT_EQ(initializerCount(), 1u);
              DllUnload();
              expectedEvents.push_back(kPhaseUnload);
            }
            EXPECT_EQ(initializerCount(), 0u);

            std::vector<uint32_t> events;
            for (const auto& event : tHobModuleControl::packageEvents()) events.push_back(event.event);
            EXPECT_EQ(events, expectedEvents);
            // The one failure the wrapper logs is a load phase that failed.
            EXPECT_EQ(tHobModuleControl::logEntries().size(), loaded == 0 ? 0u : 1u);
          },
          moduleSweep(mode));
      EXPECT_GT(runs, staticInitializerTable().size());
    }
  }
}

// --- IRP routing and the child-device bus --------------------------------------

class WrapperIrpSweep : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    ASSERT_EQ(load(), kStatusSuccess);
    pkgSetWDMWrapperLoadStateAndGetGUID(1);
    for (DEVICE_OBJECT*& device : devices) {
      device = wrapper.createDevice();
      ASSERT_NE(device, nullptr);
    }
  }

  void TearDown() override {
    for (DEVICE_OBJECT* device : devices) {
      if (device != nullptr) wrapper.deleteDevice(device);
    }
    ModuleTest::TearDown();
  }

  // False when the wrapper had no memory for the IRP: the module never saw
  // the request.
  bool send(DEVICE_OBJECT* device, UCHAR major, UCHAR minor, tWdmWrapperStandIn::tResult& result) {
    tWdmWrapperStandIn::tRequest request;
    request.major = major;
    request.minor = minor;
    result = {};
    return wrapper.send(device, request, result);
  }

  // One device's life under the wrapper: opened, cleaned up and closed,
  // started, asked for its bus relations, removed.
  void driveDevice(DEVICE_OBJECT* device) {
    tWdmWrapperStandIn::tResult result;
    for (const UCHAR major : {IRP_MJ_CREATE, IRP_MJ_CLEANUP, IRP_MJ_CLOSE}) {
      SCOPED_TRACE(testing::Message() << "major " << static_cast<int>(major));
      if (!send(device, major, 0, result)) continue;
      EXPECT_TRUE(result.completedByModule);
      EXPECT_EQ(result.returned, kStatusSuccess);
      EXPECT_EQ(result.ioStatus.Information, 0u);
    }

    bool started = false;
    if (send(device, IRP_MJ_PNP, IRP_MN_START_DEVICE, result)) {
      EXPECT_TRUE(result.completedByModule);
      started = result.returned == kStatusSuccess;
      // A start the pool could not serve fails and leaves no record.
      if (!started) {
        EXPECT_EQ(result.returned, kStatusInsufficientResources);
      }
    }
    EXPECT_EQ(findChildDeviceBus(device) != nullptr, started);

    if (send(device, IRP_MJ_PNP, IRP_MN_QUERY_DEVICE_RELATIONS, result)) {
      EXPECT_TRUE(result.completedByModule);
      if (result.returned == kStatusInsufficientResources) {
        EXPECT_TRUE(started);
        EXPECT_EQ(result.ioStatus.Information, 0u);
      } else if (started) {
        EXPECT_EQ(result.returned, kStatusSuccess);
        ASSERT_NE(result.ioStatus.Information, 0u);
        auto* relations = reinterpret_cast<DEVICE_RELATIONS*>(result.ioStatus.Information);
        EXPECT_EQ(relations->Count, 0u);
        ExFreePoolWithTag(relations, kChildDeviceBusTag);
      } else {
        // No bus record: the relations are not the module's to answer.
        EXPECT_EQ(result.ioStatus.Information, 0u);
      }
    }

    // Removal needs no memory of the module's: a wrapper that cannot send
    // it leaves the record, which is then taken down here by hand.
    if (!send(device, IRP_MJ_PNP, IRP_MN_REMOVE_DEVICE, result)) {
      if (tChildDeviceBus* bus = findChildDeviceBus(device)) detachChildDeviceBus(bus);
    }
    EXPECT_EQ(findChildDeviceBus(device), nullptr);
  }

  tWdmWrapperStandIn wrapper{&pkgWDMWrapperHandleIrp};
  DEVICE_OBJECT* devices[2] = {};
};

TEST_F(WrapperIrpSweep, RequestsAndChildDevicesWithFailingMemoryLeaveNothingBehind) {
  for (const tFailureMode mode : kModes) {
    SCOPED_TRACE(modeName(mode));
    const uint64_t runs = nTestSupport::sweepAllocationFailures(
        [&](const nTestSupport::tSweepRun&) {
          for (DEVICE_OBJECT* device : devices) driveDevice(device);
          EXPECT_EQ(childDeviceBusCount(), 0u);
        },
        moduleSweep(mode));
    // Every IRP of both devices, and the record and relation list of each.
    EXPECT_GT(runs, 2u * 6u + 2u * 2u);
  }
}

// Started together, removed in the other order: each removal takes its own
// record and only that one, whichever allocation failed.
TEST_F(WrapperIrpSweep, ChildDevicesStartedTogetherAreRemovedOneByOne) {
  for (const tFailureMode mode : kModes) {
    SCOPED_TRACE(modeName(mode));
    nTestSupport::sweepAllocationFailures(
        [&](const nTestSupport::tSweepRun&) {
          tWdmWrapperStandIn::tResult result;
          bool started[2] = {};
          for (int i = 0; i < 2; ++i) {
            if (send(devices[i], IRP_MJ_PNP, IRP_MN_START_DEVICE, result)) {
              started[i] = result.returned == kStatusSuccess;
            }
            EXPECT_EQ(findChildDeviceBus(devices[i]) != nullptr, started[i]);
          }
          EXPECT_EQ(childDeviceBusCount(), static_cast<uint32_t>(started[0]) + started[1]);
          for (int i = 1; i >= 0; --i) {
            if (!send(devices[i], IRP_MJ_PNP, IRP_MN_REMOVE_DEVICE, result)) {
              if (tChildDeviceBus* bus = findChildDeviceBus(devices[i])) detachChildDeviceBus(bus);
            }
            EXPECT_EQ(findChildDeviceBus(devices[i]), nullptr);
            if (i == 1) {
              EXPECT_EQ(findChildDeviceBus(devices[0]) != nullptr, started[0]);
            }
          }
          EXPECT_EQ(childDeviceBusCount(), 0u);
        },
        moduleSweep(mode));
  }
}

}  // namespace
