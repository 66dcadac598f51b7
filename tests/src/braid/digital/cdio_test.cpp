// The USB board's correlated digital I/O against the simulated board: what
// construction builds and sends, the getters, the wiring to the digital
// bundle, the lines port 0 hands to the correlated output and the
// watchdog's lines reaching the CDO timing controller, the expiry reported
// to its claimant, and the write redirector's read-modify-write through the
// CDO FIFO: its word, a failed read, two writers at once.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "braid/digital/tBraidQTM3CDIOSubsystem.h"
#include "braid/digital/tBraidQTM3DIOSubsystem.h"
#include "braidDigitalTestSupport.h"
#include "braiddevice/simInputTiming.h"
#include "support/statusCodes.h"
#include "testkit/productRecords.h"
#include "testkit/recordingPLLObserver.h"
#include "testkit/sweep.h"

using namespace nBraidDigitalTest;
using nTestFakes::tRecordingPLLObserver;
using nVQKAZ000::tWatchdogExpiryEntry;
using nVQTESSP100::tBraidQTM3CDIOSubsystem;
using nVQTESSP100::tBraidQTM3CDOTimingControllerPrimitive;
using nVQTESSP100::tBraidQTM3DIOSubsystem;

namespace {

// Has static storage, so the address given to the constructors stays valid for as long as any
// subsystem lives.
const tGUID kBoard{{0x00C0FFEE, 0x00010002, 0x00030004, 0x00000005}};

// A board with a port 0 of 8 lines, its digital bundle and correlated
// digital I/O built and wired as the board device does, the log cleared.
struct tBoard {
  // Both subsystems must exist before they are wired, and one status runs through every step, so a
  // single check in a test covers them all. The construction's requests are copied before the
  // wiring, which keeps the last copied entry a request of the construction itself. Clearing the
  // log last leaves each test with only the requests it causes.
  tBoard() {
    rig.board.addInputFIFOObjects({3});
    dio.reset(new tBraidQTM3DIOSubsystem(rig.transport, rig.transport, rig.pool, &record, status));
    cdio.reset(new tBraidQTM3CDIOSubsystem(&record, &kBoard, rig.transport, rig.transport, rig.pool, nullptr,
                                           status));
    constructionCalls = rig.calls();
    wireBraidCDIOSubsystem(*cdio, *dio, status);
    rig.board.clearLog();
  }
  tBraidQTM3CDOTimingControllerPrimitive& cdo() const { return *cdio->cdoTimingController(); }
  // Matches by prefix without the dot, so pass a complete class number: "1376" picks "1376.8@1",
  // while "137" would pick up 1377 as well.
  std::vector<std::string> callsOf(const std::string& classId) const {
    std::vector<std::string> out;
    for (const std::string& c : rig.calls())
      if (c.compare(0, classId.size(), classId) == 0) out.push_back(c);
    return out;
  }

  // Declaration order matters. The rig comes first and so is destroyed last, after both subsystems
  // that use its transport and pool. The product precedes the reference to its record, and the
  // status precedes the objects whose construction reports into it.
  tRig rig;
  nSim::tSimInputTimingDevice inputTiming{rig.board, {3}};
  nTestSupport::tDigitalProduct product{8, 0};
  const tProductCapsRecord& record = product.record;
  tStatus2 status;
  tModulePtr<tBraidQTM3DIOSubsystem> dio;
  tModulePtr<tBraidQTM3CDIOSubsystem> cdio;
  std::vector<std::string> constructionCalls;
};

TEST(BraidCDIO, BuildsItsMembersAndWiresThemToTheBundle) {
  tBoard b;
  ASSERT_EQ(b.status.getCode(), 0) << whereOf(b.status);
  tBraidQTM3CDIOSubsystem& cdio = *b.cdio;
  EXPECT_NE(cdio.getCDIFIFO(), nullptr);
  EXPECT_NE(cdio.getCDITimingController(), nullptr);
  EXPECT_NE(cdio.getCDIEventNotifier(), nullptr);
  EXPECT_NE(cdio.getCDOFIFO(), nullptr);
  EXPECT_EQ(cdio.getCDOTimingController(), &b.cdo());
  EXPECT_EQ(b.cdo().objectId(), 1);
  EXPECT_EQ(cdio.getCDOEventNotifier(), b.cdo().getEventNotifier());
  EXPECT_NE(cdio.getCDOEventNotifier(), nullptr);
  EXPECT_EQ(cdio.getDOSinglePointController(), nullptr);
  EXPECT_EQ(cdio.getDISinglePointController(), nullptr);
  ASSERT_NE(cdio.getCDIOImmedDigPort(), nullptr);
  // The wiring goes both ways: the redirector writes by way of the bundle's port 0, and port 0
  // knows the controller that is to receive its correlated lines.
  EXPECT_EQ(b.cdio->redirector()->target(), b.dio->getPort0());
  EXPECT_EQ(b.dio->getPort0()->cdoTimingController(), &b.cdo());
  ASSERT_EQ(cdio.getExpiryTargets().size(), 1u);
  // The CDO timing controller's method 8 is the last thing construction
  // sends.
  EXPECT_EQ(b.constructionCalls.back(), "1376.8@1");
}

TEST(BraidCDIO, Port0HandsItsCorrelatedLinesToTheController) {
  tBoard b;
  tStatus2 status;
  // Bit 4 becomes correlated and bit 0 an ordinary output. Port 0's own request goes out before
  // the controller's, and over the two calls the controller is sent a single mask, 0x10, with the
  // ordinary line left out.
  b.dio->getPort0()->setLineKind(0x10, nVQHUQ100::kLineKindCorrelatedOutput, status);
  b.dio->getPort0()->setLineKind(0x01, nVQHUQ100::kLineKindOutput, status);
  EXPECT_EQ(status.getCode(), 0) << whereOf(status);
  EXPECT_EQ(b.rig.calls(), (std::vector<std::string>{"1328.10@0", "1376.21@1", "1328.10@0"}));
  EXPECT_EQ(b.rig.device.port(0).correlated, 0x10u);
  EXPECT_EQ(b.rig.board.output().timing[1].correlatedLines, std::vector<uint32_t>{0x10});
  EXPECT_EQ(b.cdo().correlatedLines(), 0x10u);
}

TEST(BraidCDIO, TheWatchdogsExpiryReachesTheClaimantOnlyOverCorrelatedLines) {
  const struct {
    const char* name;
    uint8_t watchdogLines;
    bool claimed;
    std::vector<int32_t> reported;
  } cases[] = {
      {"correlated lines among the watchdog's", 0x01, true, {kErrWatchdogExpiredLines}},
      {"no correlated line among the watchdog's", 0x10, true, {}},
      {"no claimant", 0x01, false, {}},
  };
  for (const auto& c : cases) {
    tBoard b;
    tRecordingPLLObserver owner;
    tStatus2 status;
    if (c.claimed) b.cdo().claimFirst(&owner, status);
    b.dio->getPort0()->setLineKind(0x0F, nVQHUQ100::kLineKindCorrelatedOutput, status);
    // Three entries because the board has three groups of eight lines: one for the 8 lines of port
    // 0, then two for the 16 PFI lines. Only entry 0, which is port 0, takes part.
    tWatchdogExpiryEntry table[3] = {};
    table[0].participating = c.watchdogLines;
    table[0].driven = c.watchdogLines;
    b.dio->getWatchdogInterruptHandler()->configure(table, 3, status);
    b.dio->getWatchdogInterruptHandler()->attach(status);
    ASSERT_EQ(status.getCode(), 0) << c.name << whereOf(status);
    // The controller is given the watchdog's lines in every case, even without an overlap or a
    // claimant. Those conditions decide only what is reported when the watchdog expires.
    EXPECT_EQ(b.rig.board.output().timing[1].watchdogLines, std::vector<uint32_t>{c.watchdogLines}) << c.name;
    b.rig.board.clearLog();
    b.rig.device.expire();
    EXPECT_EQ(owner.codes(), c.reported) << c.name;
    if (!c.reported.empty()) {
      // The first report is looked at only when one is expected, since the list is empty in the
      // other cases. The reported location must name the controller as its source.
      EXPECT_NE(owner.wheres()[0].find("tBraidQTM3CDOTimingControllerPrimitive"), std::string::npos);
    }
    // The expiry and its clear send nothing for the controller.
    tStatus2 clearing;
    b.cdo().clearExpiry(clearing);
    EXPECT_TRUE(b.callsOf("1376").empty()) << c.name;
  }
}

TEST(BraidCDIO, TheRedirectorWritesTheNewPortValueThroughTheFIFO) {
  tBoard b;
  b.rig.device.port(0).pins = 0x03;
  tStatus2 status;
  // The port reads 0x03 and the mask 0x0C replaces bits 2 and 3 with those of 0x08: (0x03 & ~0x0C)
  // | 0x08 = 0x0B. That goes out as one 32-bit word, high byte first. The result is 4 although the
  // mask names two lines, so it is not a line count.
  EXPECT_EQ(b.cdio->getCDIOImmedDigPort()->writeLines(0x0C, 0x08, status), 4u);
  EXPECT_EQ(status.getCode(), 0) << whereOf(status);
  EXPECT_EQ(b.rig.calls(), (std::vector<std::string>{"1377.11@1", "1328.8@0", "1377.10@1", "1376.17@1"}));
  ASSERT_EQ(b.rig.board.output().fifo[1].sampleBlocks.size(), 1u);
  EXPECT_EQ(hexOf(b.rig.board.output().fifo[1].sampleBlocks[0]), "00 00 00 0B");
  EXPECT_EQ(b.rig.board.output().timing[1].strobes, 1u);
}

TEST(BraidCDIO, ARedirectorWhoseReadFailsWritesNothing) {
  tBoard b;
  b.rig.device.port(0).pins = 0x03;
  b.rig.board.script(nSim::tSimScript::boardStatus(1328, -201003).onMethod(8));
  tStatus2 status;
  // The FIFO is started before the port is read, so that request is already out when the read
  // fails. Without a port value there is nothing to merge into, so neither the word nor the strobe
  // follows and the result is 0.
  EXPECT_EQ(b.cdio->getCDIOImmedDigPort()->writeLines(0x0C, 0x08, status), 0u);
  EXPECT_EQ(status.getCode(), -201003);
  EXPECT_EQ(b.rig.calls(), (std::vector<std::string>{"1377.11@1", "1328.8@0"}));
  EXPECT_TRUE(b.rig.board.output().fifo[1].sampleBlocks.empty());
}

// Each write is the FIFO start, the read, the word and the strobe; two
// writers at once never interleave them.
TEST(BraidCDIO, TwoWritersAtOnceTakeTurns) {
  tBoard b;
  constexpr int kWrites = 20;
  // Each writer drives a line of its own and uses a fresh status per write, so the threads share
  // only the subsystem and the board beneath it.
  auto writer = [&](uint32_t mask) {
    for (int k = 0; k < kWrites; ++k) {
      tStatus2 status;
      b.cdio->getCDIOImmedDigPort()->writeLines(mask, mask, status);
      EXPECT_EQ(status.getCode(), 0) << whereOf(status);
    }
  };
  std::thread first(writer, 0x01u);
  std::thread second(writer, 0x02u);
  first.join();
  second.join();
  const std::vector<std::string> calls = b.rig.calls();
  // Two writers of 20 writes with four requests each make 160. The count is asserted first because
  // the loop below takes slices of four and would run past the end of a shorter log.
  ASSERT_EQ(calls.size(), 4u * 2 * kWrites);
  // Slices start at multiples of four, so one request slipping in from the other thread breaks the
  // expected sequence in its slice.
  for (size_t k = 0; k < calls.size(); k += 4) {
    EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(k),
                                       calls.begin() + static_cast<std::ptrdiff_t>(k + 4)),
              (std::vector<std::string>{"1377.11@1", "1328.8@0", "1377.10@1", "1376.17@1"}))
        << "at request " << k;
  }
}

TEST(BraidCDIO, ARedirectorWithoutPort0RefusesEverything) {
  tBoard b;
  tStatus2 detach;
  // Undoes the wiring done in tBoard; a null port is accepted as a detach.
  b.cdio->attachImmedDigPrimitive(nullptr, detach);
  const std::vector<std::pair<const char*, std::function<void(tStatus2&)>>> operations = {
      {"read", [&](tStatus2& s) { uint32_t v; b.cdio->getCDIOImmedDigPort()->readLines(1, &v, s); }},
      {"write", [&](tStatus2& s) { b.cdio->getCDIOImmedDigPort()->writeLines(1, 1, s); }},
      {"kind", [&](tStatus2& s) { b.cdio->getCDIOImmedDigPort()->setLineKind(1, 1, s); }},
  };
  for (const auto& [name, operation] : operations) {
    // A fresh status per operation, so that the error of one cannot stand in for a missing error
    // of the next.
    tStatus2 status;
    operation(status);
    EXPECT_EQ(status.getCode(), kErrMissingObject) << name;
  }
  EXPECT_TRUE(b.rig.calls().empty());
}

TEST(BraidCDIO, EveryFailedAllocationOfTheConstructionIsReportedAndNothingStays) {
  // This board is complete before the sweep starts. Only the second subsystem built inside the
  // callback meets the failing allocations, and it borrows the transport, pool and record from
  // here.
  tBoard b;
  const uint64_t runs = nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
    tStatus2 status;
    tModulePtr<tBraidQTM3CDIOSubsystem> cdio(
        new tBraidQTM3CDIOSubsystem(&b.record, &kBoard, b.rig.transport, b.rig.transport, b.rig.pool, nullptr,
                                    status));
    if (nPlatformHarness::tAllocationFaults::fired()) {
      // The pointer is null if the subsystem's own allocation failed; otherwise the constructor
      // ran and must have put the failure into the status.
      EXPECT_TRUE(cdio.get() == nullptr || failed(status));
    } else {
      EXPECT_EQ(status.getCode(), 0) << whereOf(status);
      EXPECT_NE(cdio->redirector(), nullptr);
    }
  });
  // The lower bound keeps the test from passing when the sweep ends early without having reached
  // the members' allocations.
  EXPECT_GT(runs, 10u);
}

}  // namespace
