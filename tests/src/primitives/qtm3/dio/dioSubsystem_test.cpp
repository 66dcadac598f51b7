// The DIO bundle built from a product record: which members exist, what
// the watchdog hardware is told about the ports, the extra expiry targets,
// and what a failed construction leaves.
#include <gtest/gtest.h>

#include "changeDetectSupport.h"
#include "harness/faults.h"
#include "primitives/qtm3/dio/tQTM3DIOSubsystem.h"
#include "testkit/productRecords.h"
#include "testkit/sweep.h"

namespace nChangeTest {
namespace {

using nVQTESSP100::tQTM3DIOSubsystem;
using nVQTESSP100::tQTM3ImmedDigPrimitive;
using nVQTESSP100::tWatchdogExpiryEntry;

using tProduct = nTestSupport::tDigitalProduct;

// Builds the bundle over the board's blocks and dispatchers. Those belong to the base class and
// are destroyed after the bundle, which only holds pointers to them.
struct tDioRig : tAccessoryBoard {
  tQTM3DIOSubsystem* build(const tProduct& product, tStatus2& status) {
    bundle.reset(new tQTM3DIOSubsystem(general.get(), inputs.get(), outputs.get(), triggers.get(), services.get(),
                                       &product.record, kDevice, 1, status));
    // Null when the allocation of the bundle itself failed. In that case no constructor ran and
    // the status may still be good, so tests that inject failures check the pointer first.
    return bundle.get();
  }
  tModulePtr<tQTM3DIOSubsystem> bundle;
};

class DioAccessoryFlag : public testing::TestWithParam<uint32_t> {};

// The flag decides just the four accessory members. The two ports, the latched ports and the
// watchdog must exist either way.
TEST_P(DioAccessoryFlag, TheAccessoryMembersExistExactlyWithTheFlag) {
  const bool accessory = GetParam() != 0;
  tDioRig rig;
  tProduct product(32, GetParam());
  tStatus2 status;
  tQTM3DIOSubsystem* dio = rig.build(product, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(dio->getCommRouting() != nullptr, accessory);
  EXPECT_EQ(dio->getHWTimingController() != nullptr, accessory);
  EXPECT_EQ(dio->getSWTimingController() != nullptr, accessory);
  EXPECT_EQ(dio->getPFIHelper() != nullptr, accessory);
  ASSERT_EQ(dio->getImmedDigPorts().size(), 2u);
  EXPECT_EQ(dio->getImmedDigPorts()[0], dio->getPort0());
  EXPECT_EQ(dio->getImmedDigPorts()[1], dio->getPFIPort());
  EXPECT_NE(dio->getImmedDigPorts()[1], nullptr);
  ASSERT_EQ(dio->getLatchedDigPorts().size(), 2u);
  EXPECT_NE(dio->getLatchedDigPorts()[0], nullptr);
  EXPECT_NE(dio->getLatchedDigPorts()[1], nullptr);
  EXPECT_NE(dio->getWatchdog(), nullptr);
  EXPECT_NE(dio->getWatchdogInterruptHandler(), nullptr);
  // The hardware-timing initialisation ran (bits 0 and 5 of 0x12) only with
  // the flag.
  EXPECT_EQ(rig.window.writtenValue(bs(0x12), 1) & 0x21u, accessory ? 0x21u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Flags, DioAccessoryFlag, testing::Values(0u, 1u),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                           return std::string(info.param != 0 ? "WithTheFlag" : "WithoutTheFlag");
                         });

// Line count of port 0 and the watchdog groups it should lead to. The total is always port 0's
// groups plus the two of the PFI port.
struct tWidth {
  uint32_t lines;
  uint32_t port0Groups;
  uint32_t groups;
};

class DioPortWidth : public testing::TestWithParam<tWidth> {};

TEST_P(DioPortWidth, TheWatchdogCountsPort0sGroupsAndThePfiPortsTwo) {
  const tWidth& c = GetParam();
  tDioRig rig;
  tProduct product(c.lines, 0);
  tStatus2 status;
  tQTM3DIOSubsystem* dio = rig.build(product, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(dio->getWatchdogHardware()->port0GroupCount(), c.port0Groups);
  EXPECT_EQ(dio->getWatchdogHardware()->getGroupCount(status), c.groups);
  ASSERT_EQ(dio->getLineCounts().size(), 2u);
  EXPECT_EQ(dio->getLineCounts()[0], c.lines);
  EXPECT_EQ(dio->getLineCounts()[1], 16u);  // twice the PFI record's 8
  ASSERT_EQ(dio->getExpiryTargets().size(), 2u);
  // The list holds interface pointers, so the port is converted to that base before the addresses
  // are compared.
  EXPECT_EQ(dio->getExpiryTargets()[0], static_cast<iWatchdogExpiryTarget*>(dio->getPort0()));
  EXPECT_EQ(dio->getExpiryTargets()[1], static_cast<iWatchdogExpiryTarget*>(dio->getPFIPort()));
}

// A group covers eight lines and a part counts as a whole: 32 lines make 4 groups, while 8, 4 and
// 2 each make 1. With the PFI port's two the totals are 6 and 3.
INSTANTIATE_TEST_SUITE_P(Widths, DioPortWidth,
                         testing::Values(tWidth{32, 4, 6}, tWidth{8, 1, 3}, tWidth{4, 1, 3}, tWidth{2, 1, 3}),
                         [](const testing::TestParamInfo<tWidth>& info) {
                           return std::to_string(info.param.lines) + "lines";
                         });

// The list's own digital blocks: each width and accessory flag the list
// holds, from the record of a board that has it.
TEST(DioSubsystem, TheListsRecordsBuildTheirPortsAndAccessoryMembers) {
  struct tCase {
    const char* model;
    uint32_t lines;
    bool accessory;
    uint32_t port0Groups;
  };
  // Both 32 and 8 lines appear with and without the accessory flag, so the width of port 0 cannot
  // be what decides the accessory members.
  const tCase cases[] = {
      {"PCIe-K103", 32, true, 4}, {"PXIe-K131", 8, true, 1},  {"PXIe-K134", 8, false, 1},
      {"PXIe-K135", 32, false, 4}, {"PCIe-K171", 2, false, 1}, {"PXIe-K172", 4, false, 1},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.model);
    const tProductCapsRecord* record = nTestSupport::listRecord(c.model);
    // Stops the whole test and not just this case, since the record is used directly below.
    ASSERT_NE(record, nullptr);
    tDioRig rig;
    tStatus2 status;
    rig.bundle.reset(new tQTM3DIOSubsystem(rig.general.get(), rig.inputs.get(), rig.outputs.get(), rig.triggers.get(),
                                           rig.services.get(), record, kDevice, 1, status));
    tQTM3DIOSubsystem* dio = rig.bundle.get();
    ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
    ASSERT_EQ(dio->getLineCounts().size(), 2u);
    EXPECT_EQ(dio->getLineCounts()[0], c.lines);
    EXPECT_EQ(dio->getLineCounts()[1], 16u);
    EXPECT_EQ(dio->getWatchdogHardware()->port0GroupCount(), c.port0Groups);
    EXPECT_EQ(dio->getCommRouting() != nullptr, c.accessory);
    EXPECT_EQ(dio->getHWTimingController() != nullptr, c.accessory);
    EXPECT_EQ(dio->getSWTimingController() != nullptr, c.accessory);
    EXPECT_EQ(dio->getPFIHelper() != nullptr, c.accessory);
  }
}

TEST(DioSubsystem, ATableOfOnePortIsRefusedBeforeAnythingIsBuilt) {
  tDioRig rig;
  // Zero lines leave a table with one port. The accessory flag is set all the same, to show that
  // the port check comes before the accessory members are built.
  tProduct product(0, 1);
  tStatus2 status;
  tQTM3DIOSubsystem* dio = rig.build(product, status);
  EXPECT_EQ(status.getCode(), kErrIndexOutOfRange);
  // The bundle object itself exists and can be asked, but its members are null and the hardware
  // was not touched.
  EXPECT_EQ(dio->getPort0(), nullptr);
  EXPECT_EQ(dio->getWatchdog(), nullptr);
  EXPECT_EQ(rig.take(), tLog{});
}

TEST(DioSubsystem, TheExpirySettersReplaceTheHandlersExtraLists) {
  tDioRig rig;
  tProduct product(32, 0);
  tStatus2 status;
  tQTM3DIOSubsystem* dio = rig.build(product, status);
  ASSERT_EQ(status.getCode(), 0);
  tRecordingExpiryTarget cdo;
  tRecordingExpiryTarget routable;
  tWatchdogTargetList port0Extra;
  tWatchdogTargetList port1Extra;
  dio->setWatchdogExpiryTargets(fill(port0Extra, {&cdo}), status);
  dio->setPFIWatchdogExpiryTargets(fill(port1Extra, {&routable}), status);
  ASSERT_EQ(status.getCode(), 0);
  // The handler hands each port's masks to the first extra target of its
  // list when a table is configured.
  tWatchdogExpiryEntry table[6] = {};
  // With 32 lines, entries 0 to 3 are port 0's groups and 4 and 5 the PFI port's. Entry 0 should
  // therefore reach only the first extra target, and entry 4, the PFI port's lowest group, only
  // the second.
  table[0].participating = 0x01;
  table[0].driven = 0x01;
  table[4].participating = 0x02;
  table[4].tristated = 0x02;
  dio->getWatchdogInterruptHandler()->configure(table, 6, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(cdo.maskCalls(), 1u);
  EXPECT_EQ(cdo.affected(), 0x01u);
  EXPECT_EQ(routable.maskCalls(), 1u);
  EXPECT_EQ(routable.affected(), 0x02u);
  // Each setter replaced only its own list.
  tWatchdogTargetList empty;
  // Port 0's list becomes empty, so configuring again leaves its old target at one call while the
  // PFI port's target goes on to two.
  dio->setWatchdogExpiryTargets(empty, status);
  dio->getWatchdogInterruptHandler()->configure(table, 6, status);
  EXPECT_EQ(cdo.maskCalls(), 1u);
  EXPECT_EQ(routable.maskCalls(), 2u);
}

TEST(DioSubsystem, AFailureBuildingPort1LeavesPort0AndNothingAfter) {
  // The first failing allocation after port 0 is built is port 1's.
  tDioRig rig;
  tProduct product(32, 1);
  bool seen = false;
  // Moves the failing allocation one further each time until port 0 survives. The limit keeps the
  // loop finite, and the check after it fails the test if that point was never reached.
  for (uint64_t n = 1; n < 200 && !seen; ++n) {
    nPlatformHarness::tAllocationFaults::failNth(n);
    tStatus2 status;
    tQTM3DIOSubsystem* dio = rig.build(product, status);
    // Disarmed before anything is checked, so that the test's own allocations cannot hit the
    // fault.
    nPlatformHarness::tAllocationFaults::disarm();
    // The failure came too early, in the bundle itself or in port 0, so this run is dropped and
    // the next allocation tried.
    if (dio == nullptr || dio->getPort0() == nullptr) {
      rig.bundle.reset();
      continue;
    }
    seen = true;
    EXPECT_EQ(status.getCode(), kErrOutOfMemory);
    EXPECT_EQ(dio->getImmedDigPorts()[0], dio->getPort0());
    EXPECT_EQ(dio->getPFIPort(), nullptr);
    // The port list keeps its second slot, holding null, so code that walks the list has to expect
    // null entries after a failed construction.
    EXPECT_EQ(dio->getImmedDigPorts()[1], nullptr);
    EXPECT_EQ(dio->getWatchdogHardware(), nullptr);
    EXPECT_EQ(dio->getWatchdog(), nullptr);
    EXPECT_EQ(dio->getWatchdogInterruptHandler(), nullptr);
    EXPECT_EQ(dio->getLatchedDigPorts()[0], nullptr);
    EXPECT_EQ(dio->getCommRouting(), nullptr);
    EXPECT_EQ(dio->getPFIHelper(), nullptr);
    rig.bundle.reset();
  }
  EXPECT_TRUE(seen);
}

TEST(DioSubsystem, EveryFailedAllocationOfTheConstructionIsReportedAndNothingStays) {
  tDioRig rig;
  tProduct product(32, 1);
  nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
    tStatus2 status;
    tQTM3DIOSubsystem* dio = rig.build(product, status);
    // Tells whether this run's fault was really hit. A run in which it was not is a complete
    // construction and must succeed with its last accessory members present.
    if (nPlatformHarness::tAllocationFaults::fired()) {
      EXPECT_TRUE(dio == nullptr || failed(status));  // the bundle itself, or a member
    } else {
      EXPECT_EQ(status.getCode(), 0);
      EXPECT_NE(dio->getPFIHelper(), nullptr);
    }
    // Destroyed inside the run, so a partly built bundle also goes through its destructor and
    // gives back what it holds before the next run begins.
    rig.bundle.reset();
  });
}

}  // namespace
}  // namespace nChangeTest
