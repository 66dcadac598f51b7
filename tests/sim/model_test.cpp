// The digital-blocks model (so that a port test cannot pass for a reason
// the hardware would not give) and the status description that names the
// device.
#include <gtest/gtest.h>

#include <string>

#include "changeDetectionModel.h"
#include "harness/clock.h"
#include "src/primitives/qtm3/dio/dioTestSupport.h"
#include "staticdigital/qtm3WatchdogCommands.h"
#include "support/statusCodes.h"
#include "support/tStatusDescriptionWithGUID.h"

namespace {

using namespace nDioTest;
using tCommand = tDigitalBlocksModel::tCommand;

// The window is declared before the model because members are built in that order and the model is
// constructed on the window. Tests write and read registers through the window, as the code under
// test would, and use the model directly only for what lies outside: line levels, time and
// interrupts.
struct tModelRig {
  nSim::tSimRegisterWindow window{tDigitalBlocksModel::kWindowSize};
  tDigitalBlocksModel model{window};
  uint32_t raised = 0;

  void write(uint32_t offset, uint32_t width, uint64_t value) { window.writeRegister(offset, width, value); }
  uint64_t read(uint32_t offset, uint32_t width) { return window.readRegister(offset, width); }
  // Enabled, counting `counts` of 1 us, source 0 on.
  void start(uint32_t counts) {
    // The callback keeps a pointer to this rig, so the rig must not be moved or copied once
    // started. The word is 1 because only source 0, bit 0, is on.
    model.onWatchdogInterrupt([this](uint32_t word) {
      EXPECT_EQ(word, 1u);
      ++raised;
    });
    write(bs(0x70), 4, 0x00010001);
    write(bs(0x68), 4, counts);
    // Bit 8 of this register lets the timer run. It is still clear while the count and the enable
    // word are written, and the last write sets it, so the full count begins there. A count of 10
    // expires after 10'000 ns.
    write(bs(0x6C), 2, 0x0200);
    write(bs(0x6E), 2, nQTM3WatchdogCommand::kEnable);
    write(bs(0x6C), 2, 0x0300);
  }
};

TEST(DigitalModel, Port0ReadsWhatItDrivesAndTheOutsideElsewhere) {
  tModelRig rig;
  rig.model.setPort0External(0xFFFF0000);
  rig.write(dout(0x04), 4, 0x0000A5A5);
  EXPECT_EQ(rig.read(di(0x00), 4), 0xFFFF0000u) << "nothing driven yet";
  rig.write(dout(0x08), 4, 0x000000FF);
  EXPECT_EQ(rig.read(di(0x00), 4), 0xFFFF00A5u);
  rig.model.setCorrelatedOutput(0x0000005A);
  rig.write(dout(0x10), 4, 0x0000000F);
  EXPECT_EQ(rig.read(di(0x00), 4), 0xFFFF00AAu) << "lines 0..3 show the FIFO's sample";
}

// A bridge board maps the QTM3 window further in: both models answer at the
// blocks' place there, and the window's own offsets stay plain registers.
TEST(DigitalModel, BothModelsAnswerAtTheBlocksPlaceInABridgeWindow) {
  constexpr uint32_t kBase = 0x20000;
  nSim::tSimRegisterWindow window{kBase + tDigitalBlocksModel::kWindowSize};
  tDigitalBlocksModel::tOptions options;
  options.base = kBase;
  tDigitalBlocksModel blocks{window, options};
  // The change detection is given the blocks model and no base of its own, so it has to find its
  // place in the window through that model.
  nSim::tChangeDetectionModel changes{blocks};
  uint32_t raised = 0;
  changes.onDIInterrupt([&](uint32_t word) { raised = word; });
  window.writeRegister(kBase + dout(0x04), 4, 0x5);
  window.writeRegister(kBase + dout(0x08), 4, 0xF);
  EXPECT_EQ(window.readRegister(kBase + di(0x00), 4), 0x5u) << "port 0 reads what it drives";
  // The same offset means two things: a write selects the rising edges to watch, a read returns
  // the changes seen. At 0x24, 0x20 turns source 0 on and 0x1 acknowledges the change.
  window.writeRegister(kBase + di(0x10), 4, 0x10);  // rising edge of line 4
  window.writeRegister(kBase + di(0x24), 4, 0x20);  // source 0 on
  changes.setLines(0x10, 0);
  EXPECT_EQ(window.readRegister(kBase + di(0x10), 4), 0x1u) << "the change seen";
  EXPECT_EQ(raised, 0x1u);
  window.writeRegister(di(0x24), 4, 0x1);
  EXPECT_EQ(window.readRegister(kBase + di(0x10), 4), 0x1u) << "an acknowledge below the base is not the block's";
  window.writeRegister(kBase + di(0x24), 4, 0x1);
  EXPECT_EQ(window.readRegister(kBase + di(0x10), 4), 0x0u);
}

TEST(DigitalModel, PfiLinesShowTheStaticValueOnlyWithSelect16) {
  tModelRig rig;
  rig.model.setPfiExternal(0xF0F0);
  // PFI 0 and 1 are driven, but only PFI 0 selects the static value and shows its 1. PFI 1 stays 0
  // although its static bit is set, and PFI 2 and 3 stay at the outside's 0 because they are not
  // driven.
  rig.write(trig(0xE0), 2, 0x00FF);
  rig.write(trig(0xA4), 2, 0x0003);
  rig.write(trig(0xBA), 1, 16);
  rig.write(trig(0xBB), 1, 11);
  EXPECT_EQ(rig.read(trig(0xE0), 2), 0xF0F1u) << "PFI 1 is driven by a source the model does not have";
  EXPECT_EQ(rig.model.pfiDriven(), 0x0003u);
}

TEST(DigitalModel, TheTimerCountsOnlyWhenRunningEnabledAndStarted) {
  // The virtual clock is set up before the rig, so that time passes only through advance, which
  // takes nanoseconds.
  nPlatformHarness::tVirtualClockScope clock;
  tModelRig rig;
  rig.write(bs(0x68), 4, 10);
  rig.write(bs(0x6C), 2, 0x0300);
  EXPECT_FALSE(rig.model.advance(1'000'000)) << "no enable word: state 0";
  rig.write(bs(0x6E), 2, nQTM3WatchdogCommand::kEnable);
  EXPECT_EQ(rig.model.watchdogState(), 1u);
  EXPECT_TRUE(rig.model.timerCounting());
  rig.write(bs(0x6C), 2, 0x0200);
  EXPECT_FALSE(rig.model.advance(1'000'000)) << "bit 8 clear: stopped";
  rig.write(bs(0x6C), 2, 0x0300);
  // Nothing was counted while stopped: the full 10 us are left, so 9'999 ns are not enough and one
  // more expires the timer.
  EXPECT_FALSE(rig.model.advance(9'999));
  EXPECT_TRUE(rig.model.advance(1));
  EXPECT_EQ(rig.model.watchdogState(), 3u);
  EXPECT_TRUE(rig.model.watchdogSourcePending());
  EXPECT_EQ(rig.raised, 0u) << "source 0 was never enabled";
}

TEST(DigitalModel, ServiceWordsAreTakenOnlyInTheirStateAndOthersAreNoCommand) {
  nPlatformHarness::tVirtualClockScope clock;
  tModelRig rig;
  rig.start(10);
  rig.write(bs(0x6E), 2, nQTM3WatchdogCommand::kServiceState2);
  rig.write(bs(0x6E), 2, 0x1234);
  rig.write(bs(0x6E), 2, nQTM3WatchdogCommand::kServiceState1);
  // The first entry is the enable word from start, so the three words written here are entries 1
  // to 3. Words that are not taken are logged too, but leave the state at 1, which is why the last
  // one still works.
  const auto commands = rig.model.commands();
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[1].command, tCommand::serviceState2);
  EXPECT_FALSE(commands[1].taken) << "state 1 takes only its own word";
  EXPECT_EQ(commands[2].command, tCommand::unknown);
  EXPECT_STREQ(tDigitalBlocksModel::commandName(commands[2].command), "no command");
  EXPECT_TRUE(commands[3].taken);
  EXPECT_EQ(rig.model.watchdogState(), 2u);
  // The offset that takes the count on a write gives the watchdog state in its low three bits on a
  // read.
  EXPECT_EQ(rig.read(bs(0x68), 4) & 7, 2u);
}

TEST(DigitalModel, ExpiryHoldsTheLinesUntilTheDriveRegisterIsWrittenAfterTheReset) {
  nPlatformHarness::tVirtualClockScope clock;
  tModelRig rig;
  rig.model.setPort0External(0xFFFFFFFF);
  rig.write(dout(0x04), 4, 0x00);
  rig.write(dout(0x08), 4, 0x0F);
  rig.write(dout(0x28), 4, 0b11111010);  // lines 0, 1 tristated; 2, 3 driven
  rig.write(dout(0x24), 4, 0x04);        // line 2 high
  rig.start(10);
  EXPECT_TRUE(rig.model.advance(10'000));
  EXPECT_EQ(rig.raised, 1u);
  EXPECT_TRUE(rig.model.port0Held());
  EXPECT_EQ(rig.read(di(0x00), 4) & 0x0F, 0x07u);
  rig.write(dout(0x28), 4, 0);
  EXPECT_EQ(rig.read(di(0x00), 4) & 0x0F, 0x07u) << "the held states were latched at expiry";
  // Writing the drive register releases the lines only after a reset word, and the reset alone
  // does not release them either. Both are needed, in this order.
  rig.write(dout(0x08), 4, 0x0F);
  EXPECT_TRUE(rig.model.port0Held()) << "no reset word yet";
  rig.write(bs(0x6E), 2, nQTM3WatchdogCommand::kReset);
  EXPECT_EQ(rig.model.watchdogState(), 0u);
  EXPECT_TRUE(rig.model.port0Held()) << "held until software takes the lines back";
  rig.write(dout(0x08), 4, 0x0C);
  EXPECT_FALSE(rig.model.port0Held());
  EXPECT_EQ(rig.read(di(0x00), 4) & 0x0F, 0x03u);
}

TEST(DeviceDescription, NamesTheDeviceAsItemOneEvenForTheZeroGUID) {
  tStatus2 status;
  EXPECT_TRUE(nVQTESSP100::setStatusNamingDevice(status, kErrWatchdogExpiredLines, tGUID{}, "here", 7));
  EXPECT_EQ(status.getCode(), kErrWatchdogExpiredLines);
  EXPECT_EQ(describedDevice(status), "{00000000-0000-0000-0000-000000000000}");
  EXPECT_EQ(lineOf(status), 7u);
  // The return value says whether the error was taken. A status that already holds one keeps its
  // code and also the device named with it.
  EXPECT_FALSE(nVQTESSP100::setStatusNamingDevice(status, kErrLinesLockedByWatchdog, kDevice, "there", 8))
      << "the first error stays";
  EXPECT_EQ(describedDevice(status), "{00000000-0000-0000-0000-000000000000}");

  nVQTESSP100::tStatusDescriptionWithGUID description;
  description.addDeviceGUID(kDevice);
  EXPECT_STREQ(description.reportItem(1), kDeviceText);
  tGUIDReportable other(kDevice);
  tStatus2 own;
  // The refusal goes into the status passed by the caller; the description's own status stays 0
  // and it remains usable.
  description.addReportItem(9, other, own);
  EXPECT_EQ(own.getCode(), kErrIndexOutOfRange) << "an item number the description has no room for";
  EXPECT_EQ(description.ownStatus().getCode(), 0);
  char text[16];
  // Fifteen characters fit because the last byte of the buffer is kept for the terminating zero.
  EXPECT_EQ(description.format(text, sizeof text), 15u) << "cut to the buffer";
}

}  // namespace
