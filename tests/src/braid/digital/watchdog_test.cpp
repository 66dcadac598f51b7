// The USB board's watchdog: the watchdog primitive over the remote watchdog
// hardware and its event handler, against the simulated board's watchdog
// and digital controller. The expiry-state table's encoding for one and
// four port-0 groups, arming with and without a line, the expiry masks
// handed to the lines, the device's expiry event reaching every line, the
// rearm, the subscription, the refusals of short tables and wide ports,
// and the extra lists replaced while events arrive.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "braid/digital/tBraidTesselImmedDigPrimitive.h"
#include "braid/digital/tBraidTesselPFIImmedDigPrimitive.h"
#include "braid/digital/tBraidWatchdogHardware.h"
#include "braid/digital/tBraidWatchdogInterruptHandler.h"
#include "braidDigitalTestSupport.h"
#include "primitives/qtm3/dio/tQTM3WatchdogPrimitive.h"
#include "support/statusCodes.h"
#include "testkit/caseNames.h"
#include "testkit/watchdogFakes.h"

using namespace nBraidDigitalTest;
using nTestFakes::tRecordingExpiryTarget;
using nVQKAZ000::tWatchdogExpiryEntry;
using nVQTESSP100::tBraidTesselImmedDigPrimitive;
using nVQTESSP100::tBraidTesselPFIImmedDigPrimitive;
using nVQTESSP100::tBraidWatchdogHardware;
using nVQTESSP100::tBraidWatchdogInterruptHandler;
using nVQTESSP100::tQTM3WatchdogPrimitive;

namespace {

// The list, refilled with the targets.
const tWatchdogTargetList& fill(tWatchdogTargetList& list, std::initializer_list<iWatchdogExpiryTarget*> targets) {
  list.clear();
  for (iWatchdogExpiryTarget* t : targets) list.push_back(t);
  return list;
}

tWatchdogExpiryEntry entryOf(uint8_t participating, uint8_t tristated, uint8_t driven, uint8_t driveHigh) {
  tWatchdogExpiryEntry e{};
  e.participating = participating;
  e.tristated = tristated;
  e.driven = driven;
  e.driveHigh = driveHigh;
  return e;
}

// The watchdog of a board with G port-0 groups, as the digital bundle
// builds it: the remote ports as the handler's port targets (or the given
// recording ones), the primitive over the hardware, the handler as the
// primitive's.
struct tWatchdog {
  explicit tWatchdog(tRig& rig, uint32_t groups = 1, iWatchdogExpiryTarget* port0Target = nullptr,
                     iWatchdogExpiryTarget* port1Target = nullptr)
      : port0(rig.transport, rig.pool, setup),
        pfi(rig.transport, rig.pool, setup),
        hardware(rig.transport, rig.pool, groups, setup),
        primitive(&hardware, setup),
        handler(rig.transport, rig.transport, rig.pool, &primitive, &hardware,
                fill(ports, {port0Target != nullptr ? port0Target : &port0, port1Target != nullptr ? port1Target : &pfi}),
                countsOf(groups), setup) {
    primitive.setInterruptHandler(&handler);
  }
  const tWatchdogLineCounts& countsOf(uint32_t groups) {
    counts.push_back(8 * groups);
    counts.push_back(16);
    return counts;
  }
  tStatus2 setup;
  tBraidTesselImmedDigPrimitive port0;
  tBraidTesselPFIImmedDigPrimitive pfi;
  tWatchdogTargetList ports;
  tWatchdogLineCounts counts;
  tBraidWatchdogHardware hardware;
  tQTM3WatchdogPrimitive primitive;
  tBraidWatchdogInterruptHandler handler;
};

struct tTableCase {
  const char* name;
  uint32_t groups;
  std::vector<tWatchdogExpiryEntry> table;
  std::string payload;
};

const tTableCase kTableCases[] = {
    {"OnePort0Group",
     1,
     {entryOf(0x81, 0x01, 0x80, 0x80), entryOf(0x0F, 0x03, 0x0C, 0x04), entryOf(0xF0, 0x10, 0xE0, 0x20)},
     "00 00 00 81 00 00 00 01 00 00 00 80 F0 0F 10 03 20 04"},
    // Group 3's bytes land in bits 24..31 of each u32.
    {"FourPort0Groups",
     4,
     {entryOf(0x01, 0x01, 0, 0), entryOf(0x02, 0, 0x02, 0x02), entryOf(0, 0, 0, 0), entryOf(0xC0, 0x40, 0x80, 0x80),
      entryOf(0x11, 0, 0, 0), entryOf(0x22, 0, 0, 0)},
     "C0 00 02 01 40 00 00 01 80 00 02 00 22 11 00 00 00 00"},
};

class BraidWatchdogTable : public testing::TestWithParam<tTableCase> {};

TEST_P(BraidWatchdogTable, IsSentAsSixMasks) {
  const tTableCase& c = GetParam();
  tRig rig;
  tWatchdog w(rig, c.groups);
  ASSERT_EQ(w.setup.getCode(), 0) << whereOf(w.setup);
  tStatus2 status;
  EXPECT_EQ(w.hardware.getGroupCount(status), c.groups + 2);
  rig.board.clearLog();
  w.primitive.writeExpiryStates(c.table.data(), static_cast<uint32_t>(c.table.size()), status);
  EXPECT_EQ(status.getCode(), 0) << whereOf(status);
  EXPECT_EQ(rig.calls(), std::vector<std::string>{"1282.13@0"});
  EXPECT_EQ(rig.payloads(), std::vector<std::string>{c.payload});
  // Short by one entry: refused before anything is sent.
  rig.board.clearLog();
  tStatus2 shortTable;
  w.primitive.writeExpiryStates(c.table.data(), static_cast<uint32_t>(c.table.size() - 1), shortTable);
  EXPECT_EQ(shortTable.getCode(), kErrNotAllowed);
  EXPECT_TRUE(rig.calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, BraidWatchdogTable, testing::ValuesIn(kTableCases), nTestSupport::tCaseNameOf{});

TEST(BraidWatchdog, APortWiderThan32LinesIsRefused) {
  tRig rig;
  tStatus2 status;
  tBraidWatchdogHardware hardware(rig.transport, rig.pool, 5, status);
  EXPECT_EQ(status.getCode(), kErrValueTooLarge);
  tStatus2 later;
  hardware.setEnabled(1, later);
  EXPECT_EQ(later.getCode(), kErrValueTooLarge);
  EXPECT_TRUE(rig.calls().empty());
}

TEST(BraidWatchdog, ArmsOnlyWithALine) {
  tRig rig;
  tWatchdog w(rig);
  rig.board.clearLog();
  tStatus2 none;
  w.primitive.arm(none);  // no line set yet
  EXPECT_EQ(none.getCode(), kErrNotAllowed);
  EXPECT_FALSE(w.primitive.isArmed());
  tStatus2 above;
  w.primitive.setTimerParameter(8, above);
  w.primitive.arm(above);
  EXPECT_EQ(above.getCode(), kErrNotAllowed);
  EXPECT_TRUE(rig.calls().empty());

  tStatus2 status;
  w.primitive.setTimerParameter(3, status);
  w.primitive.arm(status);
  w.primitive.service(status);
  w.primitive.setTimeout(0x1234, status);
  w.primitive.disarm(status);
  EXPECT_EQ(status.getCode(), 0) << whereOf(status);
  EXPECT_EQ(rig.calls(), (std::vector<std::string>{"1282.18@0", "1282.14@0", "1282.12@0", "1282.17@0"}));
  EXPECT_EQ(rig.payloads(), (std::vector<std::string>{"01", "", "00 00 12 34", ""}));
  EXPECT_EQ(rig.device.watchdog().armByte, 1);
  EXPECT_FALSE(rig.device.watchdog().armed);
}

TEST(BraidWatchdog, ResetSendsDisableDisarmClearAndAClearTable) {
  tRig rig;
  tWatchdog w(rig);
  rig.board.clearLog();
  tStatus2 status;
  w.primitive.reset(status);
  EXPECT_EQ(status.getCode(), 0) << whereOf(status);
  EXPECT_EQ(rig.calls(), (std::vector<std::string>{"1282.9@0", "1282.17@0", "1282.15@0", "1282.13@0"}));
  EXPECT_EQ(rig.payloads().back(), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
}

TEST(BraidWatchdog, ExpiryMasksReachThePortsAndTheFirstExtraTargets) {
  tRig rig;
  tWatchdog w(rig, 1);
  tRecordingExpiryTarget cdo, routable, unused;
  tWatchdogTargetList list;
  tStatus2 status;
  w.handler.setExtraTargets(0, fill(list, {&cdo, &unused}), status);
  w.handler.setExtraTargets(1, fill(list, {&routable}), status);
  rig.board.clearLog();
  // Participating 0x0F, tristated 0x03, driven 0x04: affected 0x07, driven 0x04.
  const tWatchdogExpiryEntry table[] = {entryOf(0x0F, 0x03, 0x04, 0), entryOf(0x01, 0, 0x01, 0),
                                        entryOf(0x80, 0x80, 0, 0)};
  w.handler.configure(table, 3, status);
  EXPECT_EQ(status.getCode(), 0) << whereOf(status);
  EXPECT_EQ(rig.calls(), (std::vector<std::string>{"1328.13@0", "1328.13@1"}));
  EXPECT_EQ(rig.payloads(), (std::vector<std::string>{"00 00 00 07 00 00 00 04", "00 00 80 01 00 00 00 01"}));
  EXPECT_EQ(rig.device.port(0).watchdogFirst, 0x07u);
  EXPECT_EQ(cdo.affected(), 0x07u);
  EXPECT_EQ(cdo.driven(), 0x04u);
  EXPECT_EQ(unused.maskCalls(), 0u);
  EXPECT_EQ(routable.affected(), 0x8001u);
  EXPECT_EQ(routable.driven(), 0x0001u);
}

TEST(BraidWatchdog, TheExpiryEventMarksEveryLineAndHoldsTheSwitch) {
  tRig rig;
  tWatchdog w(rig);
  tRecordingExpiryTarget cdo, routable;
  tWatchdogTargetList list;
  tStatus2 status;
  w.handler.setExtraTargets(0, fill(list, {&cdo, nullptr}), status);
  w.handler.setExtraTargets(1, fill(list, {nullptr, &routable}), status);
  w.handler.attach(status);
  ASSERT_EQ(status.getCode(), 0) << whereOf(status);
  rig.board.clearLog();

  // Another event of the watchdog is not an expiry.
  rig.board.fireEvent(1282, 0, 2, 0);
  EXPECT_EQ(w.handler.hasFired(status), 0u);
  EXPECT_EQ(cdo.expiries(), 0u);

  rig.device.expire();
  EXPECT_EQ(w.handler.hasFired(status), 1u);
  EXPECT_EQ(w.primitive.isExpired(status), 1u);
  EXPECT_EQ(cdo.expired(), 1u);
  EXPECT_EQ(routable.expired(), 1u);
  // The remote ports leave the expiry to the device; the switch waits for
  // the rearm.
  EXPECT_NE(w.primitive.setEnabled(1, status), 0u);
  EXPECT_NE(w.primitive.setEnabled(0, status), 0u);
  EXPECT_EQ(status.getCode(), 0);
  for (const std::string& call : rig.calls()) EXPECT_NE(call.substr(0, 4), "1282") << call;
  EXPECT_TRUE(rig.requests().empty());

  // The rearm: the device's expiry cleared, then each port's.
  w.handler.rearm(status);
  EXPECT_EQ(status.getCode(), 0) << whereOf(status);
  EXPECT_EQ(rig.calls(), (std::vector<std::string>{"1282.15@0", "1328.11@0", "1328.11@1"}));
  EXPECT_EQ(w.handler.hasFired(status), 0u);
  EXPECT_EQ(cdo.expired(), 0u);
  EXPECT_EQ(routable.expired(), 0u);
  // Not fired: a second rearm sends nothing.
  rig.board.clearLog();
  w.handler.rearm(status);
  EXPECT_TRUE(rig.calls().empty());
}

TEST(BraidWatchdog, ARefusedRearmLeavesTheLinesExpired) {
  tRig rig;
  tWatchdog w(rig);
  tRecordingExpiryTarget cdo;
  tWatchdogTargetList list;
  tStatus2 status;
  w.handler.setExtraTargets(0, fill(list, {&cdo}), status);
  w.handler.attach(status);
  rig.device.expire();
  rig.board.clearLog();
  rig.board.script(nSim::tSimScript::boardStatus(1282, -201010).onMethod(15));
  w.handler.rearm(status);
  EXPECT_EQ(status.getCode(), -201010);
  EXPECT_EQ(rig.calls(), std::vector<std::string>{"1282.15@0"});
  tStatus2 fresh;
  EXPECT_EQ(w.handler.hasFired(fresh), 1u);
  EXPECT_EQ(cdo.expired(), 1u);
}

TEST(BraidWatchdog, AttachSubscribesOnceAndDetachTakesItBack) {
  tRig rig;
  tWatchdog w(rig);
  tStatus2 status;
  w.handler.detach(status);  // not attached: nothing
  w.handler.attach(status);
  w.handler.attach(status);
  EXPECT_TRUE(w.handler.isSubscribed());
  w.handler.enable(status);
  w.handler.disable(status);
  EXPECT_EQ(rig.calls(), (std::vector<std::string>{"1282.10@0", "1282.11@0"}));
  w.handler.detach(status);
  EXPECT_FALSE(w.handler.isSubscribed());
  EXPECT_EQ(status.getCode(), 0) << whereOf(status);
  // Detached: the device's expiry reaches nobody.
  rig.device.expire();
  EXPECT_EQ(w.handler.hasFired(status), 0u);
}

// The board hands the extra lists in and takes them back while the handler
// is attached; events keep arriving on another thread all the while.
TEST(BraidWatchdog, ExtraListsAreReplacedWhileEventsArrive) {
  tRig rig;
  tRecordingExpiryTarget port0Line, pfiLine;
  tWatchdog w(rig, 1, &port0Line, &pfiLine);
  tStatus2 status;
  w.handler.attach(status);
  ASSERT_EQ(status.getCode(), 0);
  std::vector<std::unique_ptr<tRecordingExpiryTarget>> lines;
  for (int i = 0; i < 4; ++i) lines.push_back(std::make_unique<tRecordingExpiryTarget>());
  std::atomic<bool> done{false};
  std::thread events([&] {
    while (!done.load()) rig.board.fireEvent(1282, 0, 1, 0);
  });
  while (port0Line.expiries() == 0) std::this_thread::yield();
  tWatchdogTargetList list;
  for (int round = 0; round < 200; ++round) {
    tStatus2 s;
    w.handler.setExtraTargets(0, fill(list, {lines[round % 4].get(), lines[(round + 1) % 4].get()}), s);
    w.handler.setExtraTargets(1, fill(list, {}), s);
    EXPECT_EQ(s.getCode(), 0);
  }
  done.store(true);
  events.join();
  // Every event reached both ports whatever the lists were at the time.
  EXPECT_EQ(port0Line.expiries(), pfiLine.expiries());
}

}  // namespace
