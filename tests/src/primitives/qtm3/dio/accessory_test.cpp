// The XQSG comm routing and the two accessory timing controllers: what
// reaches the registers, what is reserved and given back, and how the
// controllers share board services 0x12.
#include <gtest/gtest.h>

#include "changeDetectSupport.h"
#include "primitives/qtm3/dio/tQTM3CommRoutingPrimitive.h"
#include "primitives/qtm3/dio/tQTM3ImmedDigPrimitive.h"
#include "primitives/qtm3/dio/tQTM3TimingControllerPrimitives.h"

namespace nChangeTest {
namespace {

using nVQTESSP100::tQTM3CommRoutingPrimitive;
using nVQTESSP100::tQTM3HWTimingControllerPrimitive;
using nVQTESSP100::tQTM3ImmedDigPrimitive;
using nVQTESSP100::tQTM3SWTimingControllerPrimitive;

// Offset in board services of the register that routing and both timing controllers edit. Route B
// owns bit 1 and route A bit 2, while hardware timing starts from bits 0 and 5. The routing tests
// therefore mask with 0x06 or 0x04 before comparing.
constexpr uint32_t kShared = 0x12;

struct tRoutingRig : tAccessoryBoard {
  tRoutingRig() {
    tStatus2 status;
    port0.reset(new tQTM3ImmedDigPrimitive(inputs.get(), outputs.get(), kDevice, status));
    routing.reset(new tQTM3CommRoutingPrimitive(services.get(), outputs.get(), triggers.get(), port0.get(), status));
    EXPECT_EQ(status.getCode(), 0);
    routing->setLineReserver(&lines, status);
    routing->setTriggerReserver(&terminals, status);
    // Drops the accesses made while building, so a test's log holds just its own. The written
    // values survive take(), which is why shared() can still be read afterwards.
    take();
  }
  uint32_t shared() { return static_cast<uint32_t>(window.writtenValue(bs(kShared), 1)); }
  uint32_t routeB() { return static_cast<uint32_t>(window.writtenValue(bs(0x14), 1)); }
  // Whether any access in the log touched DO 0x08 (port 0's drive) or the
  // trigger block's drive register.
  static bool touches(const tLog& log, uint32_t offset) {
    // Looks at writes alone and compares the start offset, so a read of the register, or a wider
    // write that starts below it, does not count as a touch.
    for (const tAccess& access : log) {
      if (access.write && access.offset == offset) return true;
    }
    return false;
  }

  // Members are destroyed in reverse order: routing goes first, then port 0, then the two
  // reservers, so nothing routing was handed disappears before it does. Keep routing last.
  tRecordingReserver lines;
  tRecordingReserver terminals;
  tModulePtr<tQTM3ImmedDigPrimitive> port0;
  tModulePtr<tQTM3CommRoutingPrimitive> routing;
};

TEST(CommRouting, ConstructionLeavesBothRoutesOffAndNothingReserved) {
  tRoutingRig rig;
  EXPECT_EQ(rig.shared() & 0x06u, 0u);
  EXPECT_EQ(rig.routeB() & 1u, 0u);
  EXPECT_EQ(rig.routing->reservedLines(), 0u);
  EXPECT_TRUE(rig.lines.calls.empty());
}

TEST(CommRouting, RouteATwiceReservesOnceAndReprogramsTheSameRegisters) {
  tRoutingRig rig;
  tStatus2 status;
  // The argument is a mask of routes: 1 is route A, 2 is route B and 3 is both.
  rig.routing->connect(1, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig.lines.take(), (std::vector<std::string>{"reserve 0x17"}));
  EXPECT_EQ(rig.terminals.take(), (std::vector<std::string>{"reserve 0x400"}));
  EXPECT_EQ(rig.shared() & 0x04u, 0x04u);
  EXPECT_EQ(rig.window.writtenValue(dout(0x00), 1), 7u);
  // Trigger 0x400 is bit 10, so its select sits at 0xBA + 10 and its drive enable is bit 10 of the
  // two-byte register at 0xA4.
  EXPECT_EQ(rig.window.writtenValue(trig(0xBA + 10), 1), 11u);
  EXPECT_EQ(rig.window.writtenValue(trig(0xA4), 2) & 0x400u, 0x400u);
  EXPECT_EQ(rig.port0->outputEnableMask() & 0x17u, 0x07u);
  rig.take();

  // Both masks are already held, so neither reserver is called again. A second reserve would go
  // unmatched, since a reset gives each of them back once.
  rig.routing->connect(1, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_TRUE(rig.lines.calls.empty());
  EXPECT_TRUE(rig.terminals.calls.empty());
  EXPECT_EQ(rig.routing->reservedLines(), tQTM3CommRoutingPrimitive::kRouteALines);
  EXPECT_EQ(rig.routing->reservedTrigger(), tQTM3CommRoutingPrimitive::kRouteATrigger);
}

TEST(CommRouting, RouteBReservesNothingLeavesPort0AloneAndSetsAndClearsItsOwnBit) {
  tRoutingRig rig;
  tStatus2 status;
  rig.routing->connect(2, status);
  ASSERT_EQ(status.getCode(), 0);
  // The log is taken once and kept, because both checks below have to search the same accesses and
  // take() empties it.
  const tLog connected = rig.take();
  EXPECT_TRUE(rig.lines.calls.empty());
  EXPECT_TRUE(rig.terminals.calls.empty());
  EXPECT_FALSE(tRoutingRig::touches(connected, dout(0x08)));
  EXPECT_FALSE(tRoutingRig::touches(connected, dout(0x00)));
  EXPECT_EQ(rig.shared() & 0x06u, 0x02u);  // bit 1, not route A's bit 2
  EXPECT_EQ(rig.routeB() & 1u, 1u);

  rig.routing->disconnect(2, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig.shared() & 0x06u, 0u);
  EXPECT_EQ(rig.routeB() & 1u, 0u);
}

TEST(CommRouting, ResetClearsRouteBsBitToo) {
  tRoutingRig rig;
  tStatus2 status;
  // Mask 3 turns on both routes, so the shared bits are 0x04 | 0x02 = 0x06. The reset has to clear
  // both bits, yet it releases just one line mask and one trigger, because route B reserved
  // nothing.
  rig.routing->connect(3, status);
  EXPECT_EQ(rig.shared() & 0x06u, 0x06u);
  rig.routing->resetRouting(status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig.shared() & 0x06u, 0u);
  EXPECT_EQ(rig.routeB() & 1u, 0u);
  EXPECT_EQ(rig.routing->reservedLines(), 0u);
  EXPECT_EQ(rig.lines.take(), (std::vector<std::string>{"reserve 0x17", "release 0x17"}));
  EXPECT_EQ(rig.terminals.take(), (std::vector<std::string>{"reserve 0x400", "release 0x400"}));
}

TEST(CommRouting, DisconnectWithoutConnectTouchesNeitherPort0NorTheTriggerBlock) {
  tRoutingRig rig;
  tStatus2 status;
  rig.routing->disconnect(1, status);
  EXPECT_EQ(status.getCode(), 0);
  const tLog log = rig.take();
  // Reads count here as well as writes, unlike in touches(): with nothing connected, port 0 and
  // the trigger registers are not even looked at. Accesses to board services are still allowed.
  for (const tAccess& access : log) {
    EXPECT_FALSE(access.offset >= tDigitalBlocksModel::kDO && access.offset < tDigitalBlocksModel::kDI)
        << access;  // DO block
    EXPECT_FALSE(access.offset >= 0xA0 && access.offset < 0x100) << access;  // trigger drive, selects, levels
  }
  EXPECT_TRUE(rig.lines.calls.empty());
}

// One refused reservation and the calls each reserver should have recorded. A refused call leaves
// no entry, so an empty list stands both for a reserver that refused and for one that was not
// asked.
struct tRefusal {
  const char* name;
  bool refuseLines;
  std::vector<std::string> linesAfter;
  std::vector<std::string> terminalsAfter;
};

class CommRoutingRefusal : public testing::TestWithParam<tRefusal> {};

// Lines are reserved before the trigger. If the trigger is refused, the lines already taken by
// this call are released again, and the registers are programmed only once both reservations hold,
// so a failure leaves no route half set up.
TEST_P(CommRoutingRefusal, AFailingReservationGivesBackWhatThisCallTookAndProgramsNothing) {
  const tRefusal& c = GetParam();
  tRoutingRig rig;
  (c.refuseLines ? rig.lines : rig.terminals).refuse = c.refuseLines ? 0x17u : 0x400u;
  tStatus2 status;
  rig.routing->connect(1, status);
  EXPECT_EQ(status.getCode(), -50100);
  EXPECT_EQ(rig.lines.take(), c.linesAfter);
  EXPECT_EQ(rig.terminals.take(), c.terminalsAfter);
  EXPECT_EQ(rig.routing->reservedLines(), 0u);
  EXPECT_EQ(rig.routing->reservedTrigger(), 0u);
  EXPECT_EQ(rig.shared() & 0x04u, 0u);
  EXPECT_FALSE(tRoutingRig::touches(rig.take(), dout(0x00)));
}

// In the "lines" case nothing was taken, so nothing is given back. In the "terminal" case 0x17 was
// reserved first and must show up as released.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommRoutingRefusal,
    testing::Values(tRefusal{"lines", true, {}, {}},
                    tRefusal{"terminal", false, {"reserve 0x17", "release 0x17"}, {}}),
    [](const testing::TestParamInfo<tRefusal>& info) { return std::string(info.param.name); });

TEST(CommRouting, ConnectWithoutReserversIsRefused) {
  tAccessoryBoard board;
  tStatus2 status;
  tModulePtr<tQTM3ImmedDigPrimitive> port0(
      new tQTM3ImmedDigPrimitive(board.inputs.get(), board.outputs.get(), kDevice, status));
  tQTM3CommRoutingPrimitive routing(board.services.get(), board.outputs.get(), board.triggers.get(), port0.get(),
                                    status);
  // Route B needs no reservation, and the call is still refused: the reservers must be set before
  // connect() whichever route is asked for.
  routing.connect(2, status);
  EXPECT_EQ(status.getCode(), kErrMissingObject);
}

// ---------------------------------------------------------------------------
// Timing controllers

struct tTimingRig : tAccessoryBoard {
  // The base class is built first, so the services block exists when both controllers receive it.
  // Only the hardware controller is initialised, which leaves 0x21 in the shared register as the
  // starting point of the values below.
  explicit tTimingRig(uint32_t simulated = 0, const tChangeDetectionModel::tOptions& options = {})
      : tAccessoryBoard(options), hw(services.get(), simulated), sw(services.get()) {
    tStatus2 status;
    hw.initialize(status);
    EXPECT_EQ(status.getCode(), 0);
  }
  uint32_t shared() { return static_cast<uint32_t>(window.writtenValue(bs(kShared), 1)); }
  tQTM3HWTimingControllerPrimitive hw;
  tQTM3SWTimingControllerPrimitive sw;
};

TEST(HWTiming, InitialisationWritesBits0And5WithTimingDisabledThenReadsBack) {
  tAccessoryBoard board;
  tQTM3HWTimingControllerPrimitive hw(board.services.get(), 0);
  tStatus2 status;
  hw.initialize(status);
  // A single write carries both bits, 0x01 | 0x20 = 0x21, followed by the read-back. No read comes
  // before it: the hardware controller works from its own soft copy.
  EXPECT_EQ(board.take(), (tLog{wr(bs(kShared), 1, 0x21), servicesReadBack()}));
  EXPECT_EQ(hw.mode(), 1u);
}

TEST(HWTiming, AModeWithoutABitIsRecordedAndWritesNothing) {
  tTimingRig rig;
  rig.take();
  tStatus2 status;
  rig.hw.setMode(2, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig.takeWrites(), tLog{});
  EXPECT_EQ(rig.shared(), 0x21u);
  EXPECT_EQ(rig.hw.mode(), 2u);
  // Mode 0 clears bit 5 and leaves bit 0: 0x21 without 0x20 is 0x01. Mode 2 above changed neither,
  // though mode() reports it.
  rig.hw.setMode(0, status);
  EXPECT_EQ(rig.shared(), 0x01u);
}

TEST(HWTiming, StartWhileDisabledIsRefusedAndPulsesOnceEnabled) {
  tTimingRig rig;
  // The refusal gets a status of its own, because a failed status carried on would keep the later
  // calls from doing anything.
  tStatus2 refused;
  rig.hw.startTransfer(refused);
  EXPECT_EQ(refused.getCode(), kErrAccessoryTimingState);
  EXPECT_EQ(rig.changes.startPulses(), 0u);
  tStatus2 status;
  rig.hw.enable(status);
  rig.take();
  rig.hw.startTransfer(status);
  EXPECT_EQ(status.getCode(), 0);
  // Enabling and starting add 0xC0 between them to the initial 0x21, giving 0xE1, and the start
  // takes just one write.
  EXPECT_EQ(rig.take(), (tLog{wr(bs(kShared), 1, 0xE1), servicesReadBack()}));
  // The pulse is gone from the soft copy: the next edit does not repeat it.
  rig.hw.disable(status);
  EXPECT_EQ(rig.shared(), 0x21u);
  EXPECT_EQ(rig.changes.startPulses(), 1u);
}

// How many times the model answers busy, and what successive isBusy() calls after a start should
// return.
struct tBusyCase {
  const char* name;
  uint32_t simulated;
  uint32_t busyReads;
  std::vector<uint32_t> answers;
};

class HWTimingBusy : public testing::TestWithParam<tBusyCase> {};

TEST_P(HWTimingBusy, FollowsTheBusyBitOnlyOnARealBoard) {
  const tBusyCase& c = GetParam();
  tTimingRig rig(c.simulated, tChangeDetectionModel::tOptions{c.busyReads, false});
  tStatus2 status;
  EXPECT_EQ(rig.hw.isBusy(status), 0u);  // not started
  rig.hw.enable(status);
  rig.hw.startTransfer(status);
  std::vector<uint32_t> answers;
  for (size_t k = 0; k < c.answers.size(); ++k) answers.push_back(rig.hw.isBusy(status));
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(answers, c.answers);
  // The first answer of 0 ends the transfer, and each case runs at least that far, so the
  // controller no longer counts as started.
  EXPECT_FALSE(rig.hw.started());
}

// The simulated case gives the model three busy reads and still expects 0 at once, so the busy bit
// is not followed there. With two busy reads on a real board the answers are 1, 1, then 0 from
// there on.
INSTANTIATE_TEST_SUITE_P(Cases, HWTimingBusy,
                         testing::Values(tBusyCase{"simulated", 1, 3, {0, 0}},
                                         tBusyCase{"modelBusyTwice", 0, 2, {1, 1, 0, 0}},
                                         tBusyCase{"modelNeverBusy", 0, 0, {0}}),
                         [](const testing::TestParamInfo<tBusyCase>& info) { return std::string(info.param.name); });

TEST(HWTiming, DataGoesOutAndComesInThroughRegister0x10) {
  tTimingRig rig;
  // The incoming byte differs from the outgoing 0xA7, so a read that merely returned the last
  // written byte would show.
  rig.changes.setDataIn(0x5C);
  tStatus2 status;
  rig.hw.writeData(0xA7, status);
  EXPECT_EQ(rig.hw.readData(status), 0x5C);
  EXPECT_EQ(rig.changes.dataOut(), (std::vector<uint8_t>{0xA7}));
  tStatus2 held;
  setStatus(held, kErrNotAllowed, "test", 1);
  rig.take();
  // On a failed status the read returns 0xFF without touching the register, so a caller must check
  // the status before using the byte.
  EXPECT_EQ(rig.hw.readData(held), 0xFF);
  EXPECT_EQ(rig.take(), tLog{});
}

TEST(SWTiming, RefusedWhileHardwareTimingIsEnabled) {
  tTimingRig rig;
  tStatus2 status;
  rig.hw.enable(status);
  tStatus2 refused;
  EXPECT_EQ(rig.sw.setMode(0, refused), kErrAccessoryTimingState);
  EXPECT_EQ(refused.getCode(), kErrAccessoryTimingState);
  EXPECT_EQ(rig.shared() & 1u, 1u);

  rig.hw.disable(status);
  rig.take();
  EXPECT_GE(rig.sw.setMode(0, status), 0);
  EXPECT_EQ(status.getCode(), 0);
  // Software timing reads the register first and clears bit 0 alone, 0x21 to 0x20, so bit 5, set
  // by the hardware controller, survives. This relies on the register rather than on a soft copy,
  // because the other controller writes there too.
  EXPECT_EQ(rig.take(), (tLog{rd(bs(kShared), 1, 0x21), wr(bs(kShared), 1, 0x20), servicesReadBack()}));
}

}  // namespace
}  // namespace nChangeTest
