// The USB board's digital bundle against the simulated board: what
// construction builds for an ordinary board, a 32-line port and the student
// device, with and without the accessory flag, the requests it sends (the
// watchdog's reset), the refusals of records it cannot serve, the extra
// watchdog targets, every failed allocation of the construction, and the
// comm routing's reservations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "braid/digital/tBraidQTM3DIOSubsystem.h"
#include "braidDigitalTestSupport.h"
#include "harness/faults.h"
#include "support/statusCodes.h"
#include "testkit/digitalFakes.h"
#include "testkit/productRecords.h"
#include "testkit/sweep.h"
#include "testkit/watchdogFakes.h"

using namespace nBraidDigitalTest;
using nTestFakes::tRecordingExpiryTarget;
using nTestFakes::tRecordingLineReserver;
using nVQTESSP100::tBraidQTM3CommRoutingPrimitive;
using nVQTESSP100::tBraidQTM3DIOSubsystem;
using nVQTESSP100::tBraidTesselImmedDigPrimitive;
using nVQTESSP100::tBraidTesselPFIImmedDigPrimitive;

namespace {

using tProduct = nTestSupport::tDigitalProduct;

// Members are initialised in declaration order, so status exists before the bundle's constructor
// receives it. Destruction runs the other way and lets go of the bundle first. Tests declare the
// rig ahead of the bundle for the same reason: the bundle is handed the rig's transport and pool
// and has to be gone before tRig's destructor destroys them.
struct tBundle {
  tBundle(tRig& rig, const tProduct& product)
      : bundle(new tBraidQTM3DIOSubsystem(rig.transport, rig.transport, rig.pool, &product.record, status)) {}
  tStatus2 status;
  tModulePtr<tBraidQTM3DIOSubsystem> bundle;
};

// Written in the "class.method@object" form of tRig::calls(). The tests compare the whole list, so
// a reordered, missing or extra request during construction fails them.
const std::vector<std::string> kResetCalls = {"1282.9@0", "1282.17@0", "1282.15@0", "1282.13@0"};

TEST(BraidDigitalBundle, AnOrdinaryBoardGetsTwoPortsTwoCachedLinesAndAResetWatchdog) {
  tRig rig;
  tProduct product(8, 0);
  tBundle b(rig, product);
  ASSERT_EQ(b.status.getCode(), 0) << whereOf(b.status);
  tBraidQTM3DIOSubsystem& dio = *b.bundle;
  ASSERT_EQ(dio.getImmedDigPorts().size(), 2u);
  EXPECT_EQ(dio.getImmedDigPorts()[0], dio.getPort0());
  EXPECT_EQ(dio.getImmedDigPorts()[1], dio.getPFIPort());
  EXPECT_EQ(dio.getPort0()->objectId(), 0);
  EXPECT_EQ(dio.getPFIPort()->objectId(), 1);
  ASSERT_EQ(dio.getLatchedDigPorts().size(), 2u);
  EXPECT_EQ(dio.getLatchedDigPorts()[0], dio.getCachedPort0());
  EXPECT_EQ(dio.getLatchedDigPorts()[1], dio.getCachedPFIPort());
  ASSERT_EQ(dio.getLineCounts().size(), 2u);
  // The first count comes from the product's port 0 and the second from the PFI port, in the same
  // order as the ports above.
  EXPECT_EQ(dio.getLineCounts()[0], 8u);
  EXPECT_EQ(dio.getLineCounts()[1], 16u);
  EXPECT_NE(dio.getWatchdog(), nullptr);
  EXPECT_NE(dio.getWatchdogInterruptHandler(), nullptr);
  EXPECT_EQ(rig.calls(), kResetCalls);
  // The last payload belongs to 1282.13@0, the final entry of kResetCalls, and is 18 zero bytes.
  EXPECT_EQ(rig.payloads().back(), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  // Routing flag clear: no accessory members.
  EXPECT_EQ(dio.getCommRouting(), nullptr);
  EXPECT_EQ(dio.getHWTimingController(), nullptr);
  EXPECT_EQ(dio.getSWTimingController(), nullptr);
  EXPECT_EQ(dio.getPFIHelper(), nullptr);
  // Built subscribed to nothing: the driver attaches the handler.
  EXPECT_FALSE(dio.getBraidWatchdogInterruptHandler()->isSubscribed());
}

TEST(BraidDigitalBundle, A32LinePortHasFourGroups) {
  tRig rig;
  tProduct product(32, 0);
  tBundle b(rig, product);
  ASSERT_EQ(b.status.getCode(), 0) << whereOf(b.status);
  EXPECT_EQ(b.bundle->getLineCounts()[0], 32u);
  tStatus2 status;
  // 32 lines make four groups of eight and the 16 PFI lines make two more, so 4 + 2 = 6. The reset
  // below is still the same four requests, whatever the number of groups.
  EXPECT_EQ(b.bundle->getWatchdogHardware()->getGroupCount(status), 6u);
  EXPECT_EQ(rig.calls(), kResetCalls);
}

struct tRefusalCase {
  const char* name;
  uint32_t port0Lines;
  int32_t code;
};

TEST(BraidDigitalBundle, RecordsItCannotServeAreRefusedBeforeAnythingIsSent) {
  const tRefusalCase cases[] = {
      {"port 0 of 40 lines", 40, kErrValueTooLarge},
      {"a table of one port", 0, kErrIndexOutOfRange},
  };
  for (const tRefusalCase& c : cases) {
    tRig rig;
    // The second argument sets the routing flag here, so a null comm routing below comes from the
    // refusal and not from a clear flag. Zero lines without the student argument is the one-port
    // table that gets refused.
    tProduct product(c.port0Lines, 1);
    tBundle b(rig, product);
    // A refusal is reported through the status while the object itself exists, which is why its
    // getters can still be asked and answer null.
    EXPECT_EQ(b.status.getCode(), c.code) << c.name;
    EXPECT_EQ(b.bundle->getWatchdog(), nullptr) << c.name;
    EXPECT_EQ(b.bundle->getCommRouting(), nullptr) << c.name;
    EXPECT_TRUE(rig.calls().empty()) << c.name;
  }
  tRig rig;
  tStatus2 status;
  // Built directly because tBundle always passes the address of a real record.
  tBraidQTM3DIOSubsystem none(rig.transport, rig.transport, rig.pool, nullptr, status);
  EXPECT_EQ(status.getCode(), kErrMissingObject);
}

TEST(BraidDigitalBundle, TheStudentDeviceHasOnePFIClassPortAndNothingElse) {
  tRig rig;
  // The third argument makes this the student device. Without it, a product of zero lines is
  // refused, as the case table above shows.
  tProduct product(0, 0, true);
  tBundle b(rig, product);
  ASSERT_EQ(b.status.getCode(), 0) << whereOf(b.status);
  tBraidQTM3DIOSubsystem& dio = *b.bundle;
  ASSERT_EQ(dio.getImmedDigPorts().size(), 1u);
  EXPECT_EQ(dio.getImmedDigPorts()[0], dio.getPFIPort());
  EXPECT_EQ(dio.getPort0(), nullptr);
  EXPECT_TRUE(dio.getLatchedDigPorts().empty());
  EXPECT_EQ(dio.getPFIHelper(), nullptr);
  EXPECT_EQ(dio.getCommRouting(), nullptr);
  EXPECT_EQ(dio.getSWTimingController(), nullptr);
  EXPECT_EQ(dio.getHWTimingController(), nullptr);
  EXPECT_EQ(dio.getWatchdog(), nullptr);
  EXPECT_EQ(dio.getWatchdogInterruptHandler(), nullptr);
  tRecordingExpiryTarget target;
  tWatchdogTargetList targets;
  targets.push_back(&target);
  tStatus2 status;
  // With no watchdog to pass them to, both setters accept the targets, leave the status at 0 and
  // send nothing.
  dio.setWatchdogExpiryTargets(targets, status);
  dio.setPFIWatchdogExpiryTargets(targets, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_TRUE(rig.calls().empty());
  // Its one port reads controller object 1.
  uint32_t value = 0;
  dio.getImmedDigPorts()[0]->readLines(0xFF, &value, status);
  EXPECT_EQ(rig.calls(), std::vector<std::string>{"1328.8@1"});
}

TEST(BraidDigitalBundle, TheExtraTargetsReachTheHandler) {
  tRig rig;
  tProduct product(8, 0);
  tBundle b(rig, product);
  tRecordingExpiryTarget cdo, routable;
  tWatchdogTargetList targets;
  tStatus2 status;
  targets.push_back(&cdo);
  b.bundle->setWatchdogExpiryTargets(targets, status);
  // The same list is emptied and refilled between the two calls. The test therefore passes only if
  // the first setter has taken over its entries and does not look at the caller's list again.
  targets.clear();
  targets.push_back(&routable);
  b.bundle->setPFIWatchdogExpiryTargets(targets, status);
  // The handler is built unsubscribed, so the expiry below reaches the targets only after this
  // attach.
  b.bundle->getWatchdogInterruptHandler()->attach(status);
  ASSERT_EQ(status.getCode(), 0) << whereOf(status);
  rig.device.expire();
  // Exactly one report per target: being registered through one setter must not lead to a second
  // call through the other.
  EXPECT_EQ(cdo.expired(), 1u);
  EXPECT_EQ(routable.expired(), 1u);
}

TEST(BraidDigitalBundle, EveryFailedAllocationOfTheConstructionIsReportedAndNothingStays) {
  tRig rig;
  // The widest port together with the routing flag makes the construction build the accessory
  // members too, so their allocations are part of the sweep.
  tProduct product(32, 1);
  const uint64_t runs = nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
    tStatus2 status;
    tModulePtr<tBraidQTM3DIOSubsystem> dio(
        new tBraidQTM3DIOSubsystem(rig.transport, rig.transport, rig.pool, &product.record, status));
    if (nPlatformHarness::tAllocationFaults::fired()) {
      // Either outcome counts as a report. If the allocation of the bundle itself fails, the
      // pointer is null and the constructor never ran, so the status still reads 0. If a later
      // allocation fails, the object exists and the status carries the error.
      EXPECT_TRUE(dio.get() == nullptr || failed(status));
    } else {
      EXPECT_EQ(status.getCode(), 0) << whereOf(status);
      // This member exists only with the routing flag set, so it shows that the run without a
      // fault built the accessory part as well.
      EXPECT_NE(dio->getSWTimingController(), nullptr);
    }
  });
  // Every member, its reserver and the reset's requests each allocate.
  EXPECT_GT(runs, 20u);
}

// --- Comm routing ---------------------------------------------------------------

struct tRouting {
  // The product is declared before the bundle because the bundle's construction reads its record.
  // The flag of 1 is what makes routing() return an object; with 0 the bundle has no comm routing.
  explicit tRouting(tRig& rig) : product(8, 1), b(rig, product) {
    tStatus2 status;
    routing()->setLineReserver(&lines, status);
    routing()->setTriggerReserver(&terminals, status);
  }
  tBraidQTM3CommRoutingPrimitive* routing() const { return b.bundle->getBraidCommRouting(); }
  tProduct product;
  tBundle b;
  tRecordingLineReserver lines;
  tRecordingLineReserver terminals;
};

TEST(BraidCommRouting, RouteATakesItsLinesOnceAndGivesThemBack) {
  tRig rig;
  tRouting r(rig);
  ASSERT_NE(r.routing(), nullptr);
  ASSERT_EQ(r.b.bundle->getCommRouting(), r.routing());
  // Drops the watchdog reset sent by the construction, so the empty log at the end shows that
  // connecting and disconnecting send nothing to the board.
  rig.board.clearLog();
  tStatus2 status;
  r.routing()->connect(2, status);  // route B alone borrows nothing
  EXPECT_TRUE(r.lines.calls.empty());
  r.routing()->connect(1, status);
  r.routing()->connect(3, status);  // already held: nothing more
  EXPECT_EQ(status.getCode(), 0);
  // take() also empties the recorder, so the later checks see only the releases.
  EXPECT_EQ(r.lines.take(), std::vector<std::string>{"reserve 0x17"});
  EXPECT_EQ(r.terminals.take(), std::vector<std::string>{"reserve 0x400"});
  // A disconnect on a status that already holds an error still gives both
  // back and keeps the first error.
  tStatus2 failedBefore;
  fail(failedBefore, -201111);
  r.routing()->disconnect(1, failedBefore);
  EXPECT_EQ(failedBefore.getCode(), -201111);
  EXPECT_EQ(r.lines.take(), std::vector<std::string>{"release 0x17"});
  EXPECT_EQ(r.terminals.take(), std::vector<std::string>{"release 0x400"});
  EXPECT_EQ(r.routing()->reservedLines(), 0u);
  EXPECT_EQ(r.routing()->reservedTrigger(), 0u);
  EXPECT_TRUE(rig.calls().empty());
}

TEST(BraidCommRouting, ARefusedTerminalGivesBackTheLinesOfTheSameCall) {
  tRig rig;
  tRouting r(rig);
  // The lines are reserved before the terminal, so refusing the terminal leaves connect with lines
  // it has to hand back. The recorder shows the reserve followed by the release, and both masks
  // end at 0.
  r.terminals.refuse = 0x400;
  tStatus2 status;
  r.routing()->connect(1, status);
  EXPECT_EQ(status.getCode(), -50100);
  EXPECT_EQ(r.lines.take(), (std::vector<std::string>{"reserve 0x17", "release 0x17"}));
  EXPECT_EQ(r.routing()->reservedLines(), 0u);
  EXPECT_EQ(r.routing()->reservedTrigger(), 0u);
}

TEST(BraidCommRouting, MissingReserversAndTheResetAreRefused) {
  tRig rig;
  tRouting r(rig);
  tStatus2 detach;
  // Passing null detaches a reserver. The missing trigger reserver is noticed only after the lines
  // were taken, so the same undo as for a refused terminal is expected.
  r.routing()->setTriggerReserver(nullptr, detach);
  tStatus2 noTrigger;
  r.routing()->connect(1, noTrigger);
  EXPECT_EQ(noTrigger.getCode(), kErrMissingObject);
  EXPECT_EQ(r.lines.take(), (std::vector<std::string>{"reserve 0x17", "release 0x17"}));
  r.routing()->setLineReserver(nullptr, detach);
  // Each step gets a fresh status, because one that already holds an error keeps it and would hide
  // the code of the next step.
  tStatus2 noLines;
  r.routing()->connect(3, noLines);
  EXPECT_EQ(noLines.getCode(), kErrMissingObject);
  tStatus2 reset;
  r.routing()->resetRouting(reset);
  EXPECT_EQ(reset.getCode(), kErrUnsupported);
}

TEST(BraidCommRouting, TheDoNothingObjectsAnswerNothing) {
  tRig rig;
  tProduct product(8, 1);
  tBundle b(rig, product);
  ASSERT_EQ(b.status.getCode(), 0);
  tStatus2 status;
  EXPECT_EQ(b.bundle->getHWTimingController()->readData(status), 0);
  EXPECT_EQ(b.bundle->getHWTimingController()->isBusy(status), 0u);
  EXPECT_EQ(b.bundle->getSWTimingController()->setMode(3, status), 0);
  // Starts non-zero so that the 0 checked below proves that readLines wrote the value and did not
  // merely leave it alone.
  uint32_t value = 0xFF;
  EXPECT_EQ(b.bundle->getPFIHelper()->readLines(0xFF, &value, status), 0u);
  EXPECT_EQ(value, 0u);
  // A count of 0 with a clean status is the whole answer of these objects. A caller that looks
  // only at the status cannot tell that nothing was written.
  EXPECT_EQ(b.bundle->getPFIHelper()->writeLines(0xFF, 1, status), 0u);
  EXPECT_EQ(status.getCode(), 0);
}

}  // namespace
