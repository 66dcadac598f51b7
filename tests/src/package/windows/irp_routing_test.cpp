/*
 * Sends IRPs one at a time through pkgWDMWrapperHandleIrp and checks what comes back: the
 * dispatcher reached, the status and information returned, and the child device bus records left
 * behind. The fixture loads the module, sets the wrapper load state and creates one device; its
 * tear-down removes that device again. tHobDispatchControl both scripts the dispatchers' answers
 * and records the calls they receive. Those records pile up across the requests of a test, so a
 * test that counts calls after earlier traffic resets them first.
 */
#include <gtest/gtest.h>

#include "hob/wrapper.h"
#include "kernel/pool.h"
#include "moduleFixture.h"
#include "package/windows/childDeviceBus.h"

namespace {

using nModuleTest::ModuleTest;
using nPlatformHarness::tHobDispatchControl;
using nPlatformHarness::tHobDispatcher;
using nPlatformHarness::tWdmWrapperStandIn;

class IrpRoutingTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    ASSERT_EQ(load(), kStatusSuccess);
    pkgSetWDMWrapperLoadStateAndGetGUID(1);
    device = wrapper.createDevice();
    ASSERT_NE(device, nullptr);
  }

  void TearDown() override {
    // Removal frees a device's record, so each test ends with none.
    send(IRP_MJ_PNP, IRP_MN_REMOVE_DEVICE);
    // A record still allocated here would also fail the base tear-down, which compares the live
    // allocations with the number taken before the load.
    EXPECT_EQ(childDeviceBusCount(), 0u);
    wrapper.deleteDevice(device);
    ModuleTest::TearDown();
  }

  // Builds one request and returns the module's answer. A null `to` stands for the fixture's own
  // device. A request that cannot be sent is a non-fatal failure, so the caller then goes on with
  // a zeroed result.
  tWdmWrapperStandIn::tResult send(UCHAR major, UCHAR minor = 0, ULONG_PTR information = 0,
                                   DEVICE_OBJECT* to = nullptr) {
    tWdmWrapperStandIn::tRequest request;
    request.major = major;
    request.minor = minor;
    request.information = information;
    tWdmWrapperStandIn::tResult result{};
    EXPECT_TRUE(wrapper.send(to != nullptr ? to : device, request, result));
    return result;
  }

  size_t callsTo(tHobDispatcher dispatcher) const {
    size_t n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const auto& call : tHobDispatchControl::calls()) n += call.dispatcher == dispatcher;
    return n;
  }

  tWdmWrapperStandIn wrapper{&pkgWDMWrapperHandleIrp};
  DEVICE_OBJECT* device = nullptr;
};

// One row of the routing table. `dispatcher` has a meaning only when `served` is true; refused
// rows leave it value-initialized.
struct tRouteCase {
  UCHAR major;
  bool served;
  tHobDispatcher dispatcher;
};

const tRouteCase kRoutes[] = {
    {0x00, true, tHobDispatcher::kGeneral},  {0x02, true, tHobDispatcher::kGeneral},
    {0x0E, true, tHobDispatcher::kGeneral},  {0x0F, true, tHobDispatcher::kGeneral},
    {0x12, true, tHobDispatcher::kGeneral},  {0x16, true, tHobDispatcher::kPower},
    {0x17, true, tHobDispatcher::kSystemControl}, {0x1B, true, tHobDispatcher::kPnp},
    {0x01, false, {}}, {0x03, false, {}}, {0x04, false, {}}, {0x10, false, {}},
    {0x1A, false, {}}, {0x1C, false, {}}, {0x40, false, {}}, {0xFF, false, {}},
};

// Served codes reach their dispatcher, which completes them; the others are
// refused with 0xC0000001 and completed here, never left hanging.
TEST_F(IrpRoutingTest, RoutesEachMajorCode) {
  for (const auto& route : kRoutes) {
    SCOPED_TRACE(testing::Message() << "major " << static_cast<int>(route.major));
    tHobDispatchControl::reset();
    // The answer 0x1234 is scripted so that a served code can be told from one answered with plain
    // success. For a refused code the script goes unused, since no dispatcher may be called.
    tHobDispatchControl::script(route.dispatcher, 0x1234);
    // The minor code matters to the PnP row: it is not one of start, remove or query relations,
    // which the tests below use to create, drop and list bus records.
    const auto result = send(route.major, IRP_MN_QUERY_STOP_DEVICE);
    EXPECT_TRUE(result.completedByModule);
    if (route.served) {
      // Must be fatal, because the next lines index the first call.
      ASSERT_EQ(tHobDispatchControl::calls().size(), 1u);
      EXPECT_EQ(tHobDispatchControl::calls()[0].dispatcher, route.dispatcher);
      EXPECT_EQ(tHobDispatchControl::calls()[0].device, device);
      EXPECT_EQ(result.returned, 0x1234);
    } else {
      EXPECT_TRUE(tHobDispatchControl::calls().empty());
      EXPECT_EQ(result.returned, kStatusUnsuccessful);
      EXPECT_EQ(result.ioStatus.Status, kStatusUnsuccessful);
    }
  }
}

// What the platform answers comes back as it is.
TEST_F(IrpRoutingTest, ReturnsTheDispatchersAnswer) {
  tHobDispatchControl::script(tHobDispatcher::kGeneral, static_cast<NTSTATUS>(0xC0000010u));
  const auto result = send(IRP_MJ_DEVICE_CONTROL);
  EXPECT_EQ(result.returned, static_cast<NTSTATUS>(0xC0000010u));
  EXPECT_EQ(result.ioStatus.Status, static_cast<NTSTATUS>(0xC0000010u));
}

TEST_F(IrpRoutingTest, CreateAndCleanupRunTheirPhases) {
  // Information starts at 77 so that the 0 expected afterwards proves it was cleared, not merely
  // left at its default.
  const auto created = send(IRP_MJ_CREATE, 0, 77);
  EXPECT_EQ(created.returned, kStatusSuccess);
  EXPECT_EQ(created.ioStatus.Information, 0u);
  const auto cleaned = send(IRP_MJ_CLEANUP, 0, 77);
  EXPECT_EQ(cleaned.ioStatus.Information, 0u);
  const auto closed = send(IRP_MJ_CLOSE, 0, 77);
  EXPECT_EQ(closed.ioStatus.Information, 0u);
  const auto& events = nPlatformHarness::tHobModuleControl::packageEvents();
  // The first event comes from the load in SetUp; create adds event 2 and cleanup event 3. Close
  // reaches its dispatcher but runs no phase, so four requests' worth of traffic, load included,
  // gives three events.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].event, 2u);
  EXPECT_EQ(events[2].event, 3u);
  EXPECT_EQ(callsTo(tHobDispatcher::kGeneral), 3u);
}

int32_t failingPhase(int32_t) { return -1; }

TEST_F(IrpRoutingTest, AFailedOpenPhaseFailsTheCreate) {
  moduleRecord().ssMain = &failingPhase;
  const auto result = send(IRP_MJ_CREATE);
  // The real entry goes back right after the request, before the checks, so that nothing later
  // meets the failing phase by accident.
  moduleRecord().ssMain = &ssMain;
  EXPECT_EQ(result.returned, static_cast<NTSTATUS>(0xC0000183u));
  EXPECT_TRUE(result.completedByModule);
  EXPECT_EQ(result.ioStatus.Status, static_cast<NTSTATUS>(0xC0000183u));
  // The phase runs before forwarding: a create whose phase fails is completed by the module and
  // reaches no dispatcher.
  EXPECT_TRUE(tHobDispatchControl::calls().empty());

  // A failed cleanup phase is not the IRP's business.
  moduleRecord().ssMain = &failingPhase;
  const auto cleanup = send(IRP_MJ_CLEANUP);
  moduleRecord().ssMain = &ssMain;
  EXPECT_EQ(cleanup.returned, kStatusSuccess);
  // This one call is the cleanup's, as the failed create was not forwarded.
  EXPECT_EQ(callsTo(tHobDispatcher::kGeneral), 1u);
}

TEST_F(IrpRoutingTest, StartedDevicesHaveOneBusRecordUntilRemoval) {
  EXPECT_EQ(childDeviceBusCount(), 0u);
  send(IRP_MJ_PNP, IRP_MN_START_DEVICE);
  // A second start of the same device must find the existing record instead of adding another.
  send(IRP_MJ_PNP, IRP_MN_START_DEVICE);
  EXPECT_EQ(childDeviceBusCount(), 1u);
  EXPECT_NE(findChildDeviceBus(device), nullptr);

  DEVICE_OBJECT* other = wrapper.createDevice();
  send(IRP_MJ_PNP, IRP_MN_START_DEVICE, 0, other);
  EXPECT_EQ(childDeviceBusCount(), 2u);

  // A new load state leaves the records of started devices alone.
  pkgSetWDMWrapperLoadStateAndGetGUID(2);
  EXPECT_EQ(childDeviceBusCount(), 2u);
  pkgSetWDMWrapperLoadStateAndGetGUID(0);
  EXPECT_EQ(childDeviceBusCount(), 2u);

  // Drops the calls of the three starts, so that the single PnP call counted below is the removal,
  // which is forwarded as well as freeing the record.
  tHobDispatchControl::reset();
  const auto removed = send(IRP_MJ_PNP, IRP_MN_REMOVE_DEVICE, 0, other);
  EXPECT_EQ(removed.returned, kStatusSuccess);
  EXPECT_EQ(callsTo(tHobDispatcher::kPnp), 1u);
  EXPECT_EQ(childDeviceBusCount(), 1u);
  EXPECT_EQ(findChildDeviceBus(other), nullptr);
  wrapper.deleteDevice(other);
  // The remaining allocation is the record of `device`, which the tear-down removes.
  EXPECT_EQ(nPlatformHarness::tAllocationFaults::live(kChildDeviceBusTag), 1);
}

TEST_F(IrpRoutingTest, BusRelationsOfAStartedDevice) {
  // Not started: untouched and forwarded.
  const auto before = send(IRP_MJ_PNP, IRP_MN_QUERY_DEVICE_RELATIONS);
  EXPECT_EQ(before.ioStatus.Information, 0u);
  EXPECT_EQ(tHobDispatchControl::calls().size(), 1u);

  send(IRP_MJ_PNP, IRP_MN_START_DEVICE);
  tHobDispatchControl::script(tHobDispatcher::kPnp, kStatusSuccess, false);
  const auto empty = send(IRP_MJ_PNP, IRP_MN_QUERY_DEVICE_RELATIONS);
  // The request as the dispatcher saw it: the module had already set success along with its list
  // before forwarding.
  EXPECT_EQ(tHobDispatchControl::calls().back().ioStatus.Status, kStatusSuccess);
  // Fatal, since the value is used as a pointer next.
  ASSERT_NE(empty.ioStatus.Information, 0u);
  auto* relations = reinterpret_cast<DEVICE_RELATIONS*>(empty.ioStatus.Information);
  EXPECT_EQ(relations->Count, 0u);
  // The list belongs to whoever receives the answer. Without this free the tear-down would report
  // an allocation left behind.
  ExFreePoolWithTag(relations, kChildDeviceBusTag);

  // A list a lower driver already gave stays as it is, status and all.
  tHobDispatchControl::reset();
  DEVICE_RELATIONS incoming{};
  tWdmWrapperStandIn::tRequest request;
  request.major = IRP_MJ_PNP;
  request.minor = IRP_MN_QUERY_DEVICE_RELATIONS;
  request.information = reinterpret_cast<ULONG_PTR>(&incoming);
  // Any value other than success would do; it shows that the module did not write its own status
  // over the incoming one.
  request.status = 0x55;
  tWdmWrapperStandIn::tResult kept{};
  ASSERT_TRUE(wrapper.send(device, request, kept));
  ASSERT_EQ(tHobDispatchControl::calls().size(), 1u);
  EXPECT_EQ(tHobDispatchControl::calls()[0].ioStatus.Information, reinterpret_cast<ULONG_PTR>(&incoming));
  EXPECT_EQ(tHobDispatchControl::calls()[0].ioStatus.Status, 0x55);

  // Other relation types are not the bus's.
  request.information = 0;
  request.relationType = RemovalRelations;
  ASSERT_TRUE(wrapper.send(device, request, kept));
  EXPECT_EQ(kept.ioStatus.Information, 0u);
}

TEST_F(IrpRoutingTest, PoolExhaustionFailsThePlugAndPlayRequest) {
  using nPlatformHarness::tAllocationFaults;
  // Fails the first allocation carrying the bus tag, which for a start is the device's record. The
  // start must then be refused before it is forwarded, leaving no record.
  tAllocationFaults::failNth(1, kChildDeviceBusTag);
  const auto start = send(IRP_MJ_PNP, IRP_MN_START_DEVICE);
  tAllocationFaults::disarm();
  EXPECT_EQ(start.returned, kStatusInsufficientResources);
  EXPECT_TRUE(start.completedByModule);
  EXPECT_TRUE(tHobDispatchControl::calls().empty());
  EXPECT_EQ(childDeviceBusCount(), 0u);

  // The device has to be started for the second half: a query to a device without a record is
  // forwarded untouched and would never need the list allocation that is to fail.
  send(IRP_MJ_PNP, IRP_MN_START_DEVICE);
  // Clears the call made by the successful start, so that the empty check below speaks for the
  // query alone.
  tHobDispatchControl::reset();
  tAllocationFaults::failNth(1, kChildDeviceBusTag);
  const auto relations = send(IRP_MJ_PNP, IRP_MN_QUERY_DEVICE_RELATIONS);
  tAllocationFaults::disarm();
  EXPECT_EQ(relations.returned, kStatusInsufficientResources);
  EXPECT_EQ(relations.ioStatus.Status, kStatusInsufficientResources);
  EXPECT_TRUE(tHobDispatchControl::calls().empty());
}

}  // namespace
