// The watchdog: expiry entries into codes, levels and masks; the expiry
// registers of port 0 and the PFI lines; tables shorter than their groups;
// the timer, service and switches with their command words; the primitive's
// refusals; and an expiry on the model reaching both ports and the extra
// targets, then cleared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dioWatchdogRig.h"
#include "harness/clock.h"
#include "harness/faults.h"
#include "staticdigital/qtm3WatchdogCommands.h"
#include "support/statusCodes.h"

namespace {

using namespace nDioTest;
using nSim::tDigitalBlocksModel;
using tCommand = tDigitalBlocksModel::tCommand;

constexpr int32_t kOutput = nVQHUQ100::kLineKindOutput;

// Reduces the model's command log to the bare commands, in order, so that a test can compare the
// sequence without the other details of an entry.
std::vector<tCommand> commandsOf(const tDigitalBlocksModel& model) {
  std::vector<tCommand> commands;
  for (const tDigitalBlocksModel::tCommandEntry& entry : model.commands()) commands.push_back(entry.command);
  return commands;
}

// The access expected when a command word goes to the 16-bit command register at 0x6E.
tAccess command(uint16_t word) { return wr(bs(0x6E), 2, word); }

// ---------------------------------------------------------------------------
// Entries, codes and masks.

TEST(WatchdogEntry, TheWorkedEntryGivesItsCodesLevelsAndMasks) {
  const nVQTESSP100::tWatchdogGroupStates states =
      nVQTESSP100::watchdogGroupStates(expiryEntry(0x0F, 0x03, 0x0C, 0x04));
  EXPECT_EQ(states.codes, 0b11111010u) << "2, 2, 3, 3 for lines 0..3, 0 for 4..7";
  EXPECT_EQ(states.levels, 0x04u);
  EXPECT_EQ(states.affected, 0x0Fu);
  EXPECT_EQ(states.driven, 0x0Cu);
  // An entry left at its defaults means that the lines take no part, which is what makes a cleared
  // table harmless to the outputs.
  const nVQTESSP100::tWatchdogGroupStates cleared = nVQTESSP100::watchdogGroupStates(tWatchdogExpiryEntry{});
  EXPECT_EQ(cleared.codes | cleared.levels | cleared.affected | cleared.driven, 0u);
}

TEST(WatchdogExpiryStates, AnEightLinePortHasThreeGroupsAndLeavesTheOtherLinesCodes) {
  tWatchdogRig rig(8);
  tStatus2 status;
  EXPECT_EQ(rig.hardware->getGroupCount(status), 3u);
  // Writes out whatever is still dirty, so that the log below holds just what writeExpiryStates()
  // causes.
  rig.outputs->flushAll(&status);
  rig.triggers->flushAll(&status);
  rig.outputs->reg28.write(0xFFFF0000, &status);
  rig.outputs->reg2C.write(0x55555555, &status);
  rig.take();
  const tWatchdogExpiryEntry table[3] = {expiryEntry(0xFF, 0x0F, 0xF0, 0xA0), expiryEntry(0x01, 0, 0x01, 0x01),
                                         expiryEntry(0x80, 0x80, 0, 0)};
  rig.primitive->writeExpiryStates(table, 3, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig.take(), (tLog{wr(dout(0x28), 4, 0xFFFFFFAA), wr(dout(0x24), 4, 0xA0), doReadBack(),
                              wr(trig(0xE4), 4, 0x80000003), wr(trig(0xE2), 2, 0x0001), triggersReadBack()}))
      << "lines 8..31 keep their codes; DO 0x2C is not written";
}

TEST(WatchdogExpiryStates, AppliedMasksReachThePortsAndTheFirstExtraTargets) {
  tWatchdogRig rig(8);
  tRecordingExpiryTarget cdo, routable, second;
  tWatchdogTargetList extra0, extra1;
  fill(extra0, {&cdo, &second});
  fill(extra1, {&routable});
  tStatus2 status;
  // Index 0 adds targets to port 0 and index 1 to the PFI lines, as the masks received below show.
  rig.handler->setExtraTargets(0, extra0, status);
  rig.handler->setExtraTargets(1, extra1, status);
  const tWatchdogExpiryEntry table[3] = {expiryEntry(0x0F, 0x03, 0x0C, 0x04), expiryEntry(0x03, 0x01, 0x02, 0),
                                         expiryEntry(0x80, 0, 0x80, 0x80)};
  rig.handler->configure(table, 3, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig.port0->watchdogAffectedMask(), 0x0Fu);
  EXPECT_EQ(rig.port0->watchdogDrivenMask(), 0x0Cu);
  // The two PFI groups are joined into one mask, the second shifted up by eight: 0x03 | 0x80 << 8
  // = 0x8003. The driven mask is built alike from 0x02 and 0x80.
  EXPECT_EQ(rig.pfi->watchdogAffectedMask(), 0x8003u);
  EXPECT_EQ(rig.pfi->watchdogDrivenMask(), 0x8002u);
  EXPECT_EQ(cdo.affected(), 0x0Fu);
  EXPECT_EQ(cdo.driven(), 0x0Cu);
  EXPECT_EQ(second.maskCalls(), 0u) << "only the first extra target";
  EXPECT_EQ(routable.affected(), 0x8003u);
  EXPECT_EQ(rig.take(), tLog{}) << "masks are software only";
}

TEST(WatchdogExpiryStates, ATableShorterThanItsGroupsIsRefusedBeforeAnythingIsRead) {
  tWatchdogRig rig(32);
  // A 32-line port has four groups and the PFI lines two, so six entries are needed. The array
  // really has six; just the count passed with it is too small, which keeps the refused calls from
  // depending on a read beyond the array.
  const tWatchdogExpiryEntry table[6] = {expiryEntry(0xFF, 0, 0xFF, 0xFF)};
  // 5 is the closest miss. Checking the length entry by entry would already have set port 0's
  // masks by the time the last PFI group turned out to be missing.
  for (uint32_t count : {0u, 1u, 5u}) {
    SCOPED_TRACE(count);
    tStatus2 write;
    rig.primitive->writeExpiryStates(table, count, write);
    EXPECT_EQ(write.getCode(), kErrValueTooLarge);
    tStatus2 apply;
    rig.handler->configure(table, count, apply);
    EXPECT_EQ(apply.getCode(), kErrValueTooLarge);
    EXPECT_EQ(rig.take(), tLog{});
    EXPECT_EQ(rig.port0->watchdogAffectedMask() | rig.pfi->watchdogAffectedMask(), 0u);
  }
  tStatus2 missing;
  rig.primitive->writeExpiryStates(nullptr, 6, missing);
  EXPECT_EQ(missing.getCode(), kErrMissingObject);
  tStatus2 enough;
  rig.primitive->writeExpiryStates(table, 6, enough);
  rig.handler->configure(table, 6, enough);
  EXPECT_EQ(enough.getCode(), 0);
  // Shows that the first entry really would have changed a mask, so the zeros seen after the
  // refusals prove something.
  EXPECT_EQ(rig.port0->watchdogDrivenMask(), 0xFFu);
}

TEST(WatchdogExpiryStates, LineCountsBeyondTheBlocksAreRefused) {
  tWatchdogRig rig(8);
  const tWatchdogExpiryEntry table[8] = {};
  tRecordingExpiryTarget a, b;
  tWatchdogTargetList targets, none;
  fill(targets, {&a, &b});
  // 40 lines exceed the 32 of port 0, and 24 exceed the 16 PFI lines. They need seven and four
  // groups, and the table has eight, so it is the line counts that are refused and not the table.
  for (const auto& counts : {std::vector<uint32_t>{40, 16}, std::vector<uint32_t>{8, 24}}) {
    tWatchdogLineCounts lineCounts;
    for (uint32_t c : counts) lineCounts.push_back(c);
    tStatus2 status;
    rig.hardware->applyExpiryMasks(table, 8, targets, lineCounts, none, none, status);
    EXPECT_EQ(status.getCode(), kErrValueTooLarge);
    EXPECT_EQ(a.maskCalls() + b.maskCalls(), 0u);
  }
  // Two targets but one count: there is no line count for the second target, which is an index
  // error and not a value error.
  tWatchdogLineCounts oneCount;
  oneCount.push_back(8);
  tStatus2 status;
  rig.hardware->applyExpiryMasks(table, 8, targets, oneCount, none, none, status);
  EXPECT_EQ(status.getCode(), kErrIndexOutOfRange);
}

// ---------------------------------------------------------------------------
// Timer, service and switches.

TEST(WatchdogTimer, StartsOnlyForParametersUpToSeven) {
  // For a parameter above 7 startTimer() writes nothing and leaves the status good, so the
  // hardware layer does not report the refusal. The primitive's arm() is where such a parameter
  // turns into kErrNotAllowed.
  tWatchdogRig rig;
  tStatus2 status;
  EXPECT_EQ(rig.hardware->startTimer(8, status), 0u) << "the status code";
  EXPECT_EQ(rig.take(), tLog{});
  rig.hardware->startTimer(7, status);
  EXPECT_EQ(rig.take(), (tLog{wr(bs(0x6C), 2, 0x0100), servicesReadBack()}));
  // Stopping clears bit 8 and then bit 9 of 0x6C, each step ending in a read-back. A bit that is
  // clear already costs no write, hence two read-backs after one write.
  rig.hardware->stopTimer(status);
  EXPECT_EQ(rig.take(), (tLog{wr(bs(0x6C), 2, 0), servicesReadBack(), servicesReadBack()}))
      << "bit 9 was already clear";
  EXPECT_EQ(status.getCode(), 0);
}

struct tServiceCase {
  const char* name;
  // What the model reports as the watchdog's state: the real one, or a fixed 0 or 3, which allows
  // testing states that a healthy sequence of services does not reach.
  tDigitalBlocksModel::tStateView view;
  // Services done before the measured one. Each moves the state on, so 0, 1 and 2 of them lead to
  // states 1, 2 and 1.
  uint32_t servicesBefore;
  uint32_t stateRead;
  // False for the states in which no word may be written; word is then unused.
  bool commandWritten;
  uint16_t word;
};

void PrintTo(const tServiceCase& c, std::ostream* out) { *out << c.name; }

class WatchdogService : public testing::TestWithParam<tServiceCase> {};

TEST_P(WatchdogService, WritesTheWordOfItsState) {
  const tServiceCase& c = GetParam();
  tWatchdogRig rig(32, {1000, c.view});
  tStatus2 status;
  // The timeout, the enabling and the timer parameter come before arm(), which refuses to start
  // without a usable parameter.
  rig.primitive->setTimeout(1000, status);
  EXPECT_EQ(rig.primitive->setEnabled(1, status), 0u);
  rig.primitive->setTimerParameter(0, status);
  rig.primitive->arm(status);
  for (uint32_t k = 0; k < c.servicesBefore; ++k) rig.primitive->service(status);
  rig.take();
  rig.primitive->service(status);
  EXPECT_EQ(status.getCode(), 0);
  // A service first reads the state at 0x68 and picks its word from it. The closing read-back
  // takes place whether or not a word was written.
  tLog expected = {rd(bs(0x68), 4, c.stateRead)};
  if (c.commandWritten) expected.push_back(command(c.word));
  expected.push_back(servicesReadBack());
  EXPECT_EQ(rig.take(), expected);
}

// Servicing goes back and forth between states 1 and 2, each with its own word, so a word sent for
// the wrong state is not a service. In states 0 and 3 nothing is written and no error is raised.
INSTANTIATE_TEST_SUITE_P(
    Cases, WatchdogService,
    testing::Values(tServiceCase{"State1", tDigitalBlocksModel::tStateView::actual, 0, 1, true,
                                 nQTM3WatchdogCommand::kServiceState1},
                    tServiceCase{"State2", tDigitalBlocksModel::tStateView::actual, 1, 2, true,
                                 nQTM3WatchdogCommand::kServiceState2},
                    tServiceCase{"BackToState1", tDigitalBlocksModel::tStateView::actual, 2, 1, true,
                                 nQTM3WatchdogCommand::kServiceState1},
                    tServiceCase{"StuckAt0", tDigitalBlocksModel::tStateView::stuckAt0, 0, 0, false, 0},
                    tServiceCase{"StuckAt3", tDigitalBlocksModel::tStateView::stuckAt3, 0, 3, false, 0}),
    [](const testing::TestParamInfo<tServiceCase>& info) { return std::string(info.param.name); });

TEST(WatchdogSwitches, EnableAndDisableWriteBit9ThenTheirWord) {
  tWatchdogRig rig;
  tStatus2 status;
  // Bit 9 of 0x6C has to be written before the command word, for enabling as for disabling. The
  // read-back after each keeps the two writes apart.
  EXPECT_EQ(rig.primitive->setEnabled(1, status), 0u);
  EXPECT_EQ(rig.take(), (tLog{wr(bs(0x6C), 2, 0x0200), servicesReadBack(), command(nQTM3WatchdogCommand::kEnable),
                              servicesReadBack()}));
  EXPECT_EQ(rig.model.watchdogState(), 1u);
  EXPECT_EQ(rig.primitive->setEnabled(0, status), 0u);
  EXPECT_EQ(rig.take(), (tLog{wr(bs(0x6C), 2, 0), servicesReadBack(), command(nQTM3WatchdogCommand::kDisable),
                              servicesReadBack()}));
  // The same offset 0x68 takes the timeout when written and gives the state when read, so the
  // value written here cannot be read back to check it.
  EXPECT_EQ(rig.primitive->setTimeout(0x1234, status), 0u);
  EXPECT_EQ(rig.take(), (tLog{wr(bs(0x68), 4, 0x1234), servicesReadBack()}));
  // The watchdog is disabled before it is reset, by two words in a row with one read-back at the
  // end.
  rig.primitive->resetState(status);
  EXPECT_EQ(rig.take(),
            (tLog{command(nQTM3WatchdogCommand::kDisable), command(nQTM3WatchdogCommand::kReset), servicesReadBack()}));
  EXPECT_EQ(status.getCode(), 0);
}

TEST(WatchdogPrimitive, ArmingWithoutATimerTheHardwareTakesIsRefused) {
  tWatchdogRig rig;
  tStatus2 unset;
  rig.primitive->arm(unset);
  EXPECT_EQ(unset.getCode(), kErrNotAllowed);
  EXPECT_FALSE(rig.primitive->isArmed());
  tStatus2 status;
  // Accepted without complaint: the parameter is merely kept, and its range matters when the
  // primitive is armed.
  rig.primitive->setTimerParameter(8, status);
  EXPECT_EQ(status.getCode(), 0);
  rig.primitive->arm(status);
  EXPECT_EQ(status.getCode(), kErrNotAllowed);
  EXPECT_FALSE(rig.primitive->isArmed());
  EXPECT_EQ(rig.take(), tLog{});

  tStatus2 good;
  rig.primitive->setTimerParameter(7, good);
  EXPECT_EQ(rig.take(), tLog{}) << "not armed: nothing starts";
  rig.primitive->arm(good);
  EXPECT_TRUE(rig.primitive->isArmed());
  EXPECT_EQ(rig.take(), (tLog{wr(bs(0x6C), 2, 0x0100), servicesReadBack()}));
  // A new parameter on an armed primitive takes effect at once by starting the timer again, unlike
  // the call above, made before arming, which touched no register.
  rig.primitive->setTimerParameter(3, good);
  EXPECT_EQ(rig.take(), (tLog{servicesReadBack()})) << "armed: started again (bit 8 is set already)";
  rig.primitive->disarm(good);
  EXPECT_FALSE(rig.primitive->isArmed());
  EXPECT_EQ(rig.take(), (tLog{wr(bs(0x6C), 2, 0), servicesReadBack(), servicesReadBack()}));
  EXPECT_EQ(good.getCode(), 0);
}

TEST(WatchdogPrimitive, ResetDisablesStopsResetsAndClearsTheTable) {
  tWatchdogRig rig(8);
  tStatus2 status;
  rig.primitive->reset(status);
  EXPECT_EQ(status.getCode(), 0);
  // The first disable comes from switching the watchdog off, the second belongs to the state
  // reset, which sends its own disable before the reset word.
  EXPECT_EQ(commandsOf(rig.model), (std::vector<tCommand>{tCommand::disable, tCommand::disable, tCommand::reset}));
  // Only the low 16 bits are checked, since they hold the codes of the eight lines this port has.
  EXPECT_EQ(rig.outputs->reg28.softCopy() & 0xFFFF, 0u);
  EXPECT_EQ(rig.triggers->regE4.softCopy(), 0u);
  EXPECT_EQ(rig.window.writtenValue(dout(0x24), 4), 0u);
  EXPECT_FALSE(rig.primitive->isArmed());
}

TEST(WatchdogPrimitive, ATableThatCannotBeHadStopsResetBeforeAnyRegister) {
  tWatchdogRig rig;
  // Makes the next allocation fail. The reset needs a cleared table, and has to obtain it before
  // it disables anything, so that a failure does not leave the watchdog half reset.
  nPlatformHarness::tAllocationFaults::failNth(1);
  tStatus2 status;
  rig.primitive->reset(status);
  const bool fired = nPlatformHarness::tAllocationFaults::fired();
  nPlatformHarness::tAllocationFaults::disarm();
  // Proves that the reset reached the allocation; without this the test could pass for some other
  // reason.
  EXPECT_TRUE(fired);
  EXPECT_EQ(status.getCode(), kErrOutOfMemory);
  EXPECT_EQ(rig.take(), tLog{});
}

TEST(WatchdogPrimitive, WithoutAHandlerSwitchingAndAskingAreRefused) {
  tDigitalBoard board;
  // Declared before the primitive, because the primitive writes to the hardware when it is
  // destroyed.
  tQTM3WatchdogHardware hardware(board.services.get(), board.outputs.get(), board.triggers.get(), 1, 3);
  tStatus2 status;
  tQTM3WatchdogPrimitive primitive(&hardware, status);
  tStatus2 enable;
  // The handler is what knows whether an expiry is pending, so without one the primitive can
  // neither permit the switch nor answer isExpired().
  EXPECT_EQ(primitive.setEnabled(1, enable), 0u);
  EXPECT_EQ(enable.getCode(), kErrMissingObject);
  tStatus2 asked;
  EXPECT_EQ(primitive.isExpired(asked), 0u);
  EXPECT_EQ(asked.getCode(), kErrMissingObject);
  EXPECT_EQ(board.takeWrites(), tLog{});
}

TEST(WatchdogPrimitive, GoingAwayResetsTheHardware) {
  tWatchdogRig rig;
  // The handler goes first, and the log shows that its end causes no access. The words below are
  // the primitive's own: those of resetState(), without the table and timer work of a full
  // reset().
  rig.handler.reset();
  rig.primitive.reset();
  EXPECT_EQ(rig.take(),
            (tLog{command(nQTM3WatchdogCommand::kDisable), command(nQTM3WatchdogCommand::kReset), servicesReadBack()}));
}

TEST(WatchdogHardware, GroupCountsTheBlocksCannotHoldAreRefused) {
  tDigitalBoard board;
  const tWatchdogExpiryEntry table[8] = {};
  // Each pair is port 0's groups and the total. Five groups would be 40 lines on port 0; 2 of 5
  // leaves three groups, or 24 lines, for the 16 PFI lines. The table has eight entries, enough
  // for both.
  for (auto [port0, total] : {std::pair{5u, 7u}, std::pair{2u, 5u}}) {
    tQTM3WatchdogHardware hardware(board.services.get(), board.outputs.get(), board.triggers.get(), port0, total);
    tStatus2 status;
    hardware.writeExpiryStates(table, 8, status);
    EXPECT_EQ(status.getCode(), kErrValueTooLarge);
  }
  // A missing map is reported by the operation, since this constructor takes no status.
  tQTM3WatchdogHardware noMaps(nullptr, board.outputs.get(), board.triggers.get(), 1, 3);
  tStatus2 status;
  noMaps.setEnabled(1, status);
  EXPECT_EQ(status.getCode(), kErrMissingObject);
  EXPECT_EQ(board.take(), tLog{});
}

TEST(WatchdogFailedStatus, EveryOperationDoesNothing) {
  tWatchdogRig rig;
  const tWatchdogExpiryEntry table[6] = {};
  // Includes calls on the hardware object as well as on the primitive, because both are used
  // directly and each has to respect an earlier error on its own.
  const std::vector<std::pair<const char*, std::function<void(tStatus2&)>>> operations = {
      {"setEnabled", [&](tStatus2& s) { EXPECT_EQ(rig.primitive->setEnabled(1, s), 0u); }},
      {"setTimeout", [&](tStatus2& s) { EXPECT_EQ(rig.primitive->setTimeout(5, s), 0u); }},
      {"writeExpiryStates", [&](tStatus2& s) { rig.primitive->writeExpiryStates(table, 6, s); }},
      {"service", [&](tStatus2& s) { EXPECT_EQ(rig.primitive->service(s), 0u); }},
      {"resetState", [&](tStatus2& s) { rig.primitive->resetState(s); }},
      {"isExpired", [&](tStatus2& s) { EXPECT_EQ(rig.primitive->isExpired(s), 0u); }},
      {"setTimerParameter", [&](tStatus2& s) { rig.primitive->setTimerParameter(1, s); }},
      {"arm", [&](tStatus2& s) { rig.primitive->arm(s); }},
      {"disarm", [&](tStatus2& s) { rig.primitive->disarm(s); }},
      {"reset", [&](tStatus2& s) { rig.primitive->reset(s); }},
      {"startTimer", [&](tStatus2& s) { EXPECT_EQ(rig.hardware->startTimer(1, s), 0u); }},
      {"stopTimer", [&](tStatus2& s) { EXPECT_EQ(rig.hardware->stopTimer(s), 0u); }},
      {"getGroupCount", [&](tStatus2& s) { EXPECT_EQ(rig.hardware->getGroupCount(s), 0u); }},
      {"applyExpiryMasks",
       [&](tStatus2& s) {
         tWatchdogTargetList none;
         rig.hardware->applyExpiryMasks(table, 6, rig.targets, rig.lineCounts, none, none, s);
       }},
  };
  for (const auto& [name, run] : operations) {
    SCOPED_TRACE(name);
    tStatus2 held;
    fail(held);
    run(held);
    EXPECT_EQ(held.getCode(), -50150);
    EXPECT_EQ(fileOf(held), "earlier");
    EXPECT_EQ(rig.take(), tLog{});
    // setTimerParameter() normally touches no register while disarmed, so the bus log could not
    // show that it had kept the value 1.
    EXPECT_EQ(rig.primitive->timerParameter(), tQTM3WatchdogPrimitive::kNoTimerParameter);
    EXPECT_FALSE(rig.primitive->isArmed());
  }
}

// ---------------------------------------------------------------------------
// An expiry on the model, end to end.

TEST(WatchdogExpiry, ReachesBothPortsAndTheExtraTargetsAndIsCleared) {
  // Declared before the rig, so that it is still in place when the rig is destroyed.
  nPlatformHarness::tVirtualClockScope virtualClock;
  tWatchdogRig rig(32);
  tRecordingExpiryTarget cdo, routable;
  tWatchdogTargetList extra0, extra1;
  fill(extra0, {&cdo});
  fill(extra1, {&routable});
  tStatus2 status;
  rig.handler->setExtraTargets(0, extra0, status);
  rig.handler->setExtraTargets(1, extra1, status);
  rig.handler->attach(status);
  rig.handler->enable(status);

  // Port 0: lines 0..7 outputs at 0x5A; PFI 0..3 outputs at 0xF.
  const nVQHUQ100::tLineStateGroup port0Group{1, ~0xFFu, 0x5A};
  const nVQHUQ100::tLineStateRecord port0Record{&port0Group, 1};
  rig.port0->resetLines(&port0Record, 1, status);
  const nVQHUQ100::tLineStateGroup pfiGroups[2] = {{1, 0xF0, 0x0F}, {1, 0xFF, 0}};
  const nVQHUQ100::tLineStateRecord pfiRecord{pfiGroups, 2};
  rig.pfi->resetLines(&pfiRecord, 1, status);
  // With all pins pulled high from outside, a tristated line reads 1 and can be told from one
  // driven low.
  rig.model.setPort0External(0xFFFFFFFF);
  rig.model.setPfiExternal(0xFFFF);

  // Port 0 lines 0, 1 tristated, 2 driven high, 3 driven low; PFI 0
  // tristated, PFI 1 driven low.
  tWatchdogExpiryEntry table[6] = {};
  table[0] = expiryEntry(0x0F, 0x03, 0x0C, 0x04);
  // Index 4 is the first PFI group, after the four groups of port 0.
  table[4] = expiryEntry(0x03, 0x01, 0x02, 0x00);
  // The table goes to two places: the registers, which act on the lines when the timer runs out,
  // and the masks of the ports, which decide what software may still do. The two calls must be
  // given the same table.
  rig.primitive->writeExpiryStates(table, 6, status);
  rig.handler->configure(table, 6, status);
  rig.primitive->setTimeout(100, status);  // 100 counts of 1 us
  rig.primitive->setEnabled(1, status);
  rig.primitive->setTimerParameter(0, status);
  rig.primitive->arm(status);
  ASSERT_EQ(status.getCode(), 0);
  ASSERT_TRUE(rig.model.timerCounting());

  // 60 us of the 100 us timeout. After the service another 99 us pass, 159 us in all, so without
  // the reload the watchdog would have expired. The last 2 us bring the time since the service to
  // 101 us.
  EXPECT_FALSE(rig.model.advance(60'000));
  rig.primitive->service(status);
  EXPECT_FALSE(rig.model.advance(99'000)) << "the service reloaded the timer";
  EXPECT_EQ(rig.raised, 0u);
  EXPECT_TRUE(rig.model.advance(2'000));
  EXPECT_EQ(rig.raised, 1u);
  EXPECT_EQ(rig.dispatchCode, 0);
  EXPECT_FALSE(rig.model.watchdogSourcePending()) << "dispatch acknowledged the source";

  // Expired everywhere; the hardware holds the lines.
  EXPECT_EQ(rig.handler->hasFired(status), 1u);
  EXPECT_EQ(rig.primitive->isExpired(status), 1u);
  EXPECT_TRUE(rig.port0->isExpired());
  EXPECT_TRUE(rig.pfi->isExpired());
  EXPECT_EQ(cdo.expiries(), 1u);
  EXPECT_EQ(routable.expiries(), 1u);
  EXPECT_EQ(rig.model.port0Levels() & 0xFF, 0x57u) << "0, 1 float high, 2 high, 3 low, 4..7 as written";
  EXPECT_EQ(rig.model.port0Driven() & 0xFF, 0xFCu);
  // PFI 0 floats high, PFI 1 is driven low and PFI 2 and 3 keep their ones: 0b1101.
  EXPECT_EQ(rig.model.pfiLevels() & 0xF, 0xDu);
  EXPECT_EQ(rig.model.pfiDriven() & 0xF, 0xEu);

  rig.take();
  tStatus2 write0;
  EXPECT_EQ(rig.port0->writeLines(0x04, 0, write0), 0u);
  EXPECT_EQ(write0.getCode(), kErrWatchdogExpiredLines);
  EXPECT_EQ(describedDevice(write0), kDeviceText);
  tStatus2 write1;
  EXPECT_EQ(rig.pfi->writeLines(0x02, 0xFF, write1), 0u);
  EXPECT_EQ(write1.getCode(), kErrWatchdogExpiredLines);
  EXPECT_EQ(describedDevice(write1), kDeviceText);
  tStatus2 direction;
  rig.port0->setLineKind(0x01, nVQHUQ100::kLineKindInput, direction);
  EXPECT_EQ(direction.getCode(), kErrDirectionChangeWhileExpired);
  EXPECT_EQ(rig.take(), tLog{});
  tStatus2 enable;
  // A nonzero answer is the refusal. Switching the watchdog on again while it has expired must not
  // get round the clearing of the expiry.
  EXPECT_NE(rig.primitive->setEnabled(1, enable), 0u);
  EXPECT_EQ(rig.take(), tLog{}) << "neither 0x6C nor 0x6E while expired";
  tStatus2 beside;
  EXPECT_EQ(rig.port0->writeLines(0x10, 0x00, beside), 1u) << "lines beside the expiry take writes";

  // The supervisor clears the expiry.
  tStatus2 cleared;
  // Clears the expiry at the handler, the ports and the extra targets together, and returns the
  // watchdog to state 0. It has to be enabled and armed again before it guards anything.
  rig.handler->rearm(cleared);
  EXPECT_EQ(cleared.getCode(), 0);
  EXPECT_EQ(rig.handler->hasFired(cleared), 0u);
  EXPECT_FALSE(rig.port0->isExpired());
  EXPECT_FALSE(rig.pfi->isExpired());
  EXPECT_EQ(cdo.clears(), 1u);
  EXPECT_EQ(routable.clears(), 1u);
  EXPECT_EQ(rig.model.watchdogState(), 0u);
  EXPECT_FALSE(rig.model.port0Held()) << "port 0 took its lines back";
  EXPECT_FALSE(rig.model.pfiHeld());

  // The lines stand as the expiry left them, now by software.
  EXPECT_EQ(rig.port0->outputEnableMask() & 0xFF, 0xFCu);
  EXPECT_EQ(rig.port0->lockedMask(), 0x03u);
  EXPECT_EQ(rig.model.port0Levels() & 0xFF, 0x47u) << "2 stays high, 3 low; line 4 was written low";
  EXPECT_EQ(rig.port0->outputValue() & 0xFF, 0x47u);
  // PFI 0 was tristated, so it is now a locked input and leaves 0x0E of the former 0x0F as
  // outputs. PFI 1 stays an output at the low level of the expiry.
  EXPECT_EQ(rig.pfi->directionMask(), 0x0Eu);
  EXPECT_EQ(rig.pfi->lockedMask(), 0x01u);
  EXPECT_EQ(rig.model.pfiLevels() & 0xF, 0xDu);
  tStatus2 locked;
  EXPECT_EQ(rig.port0->writeLines(0x01, 0, locked), 0u);
  EXPECT_EQ(locked.getCode(), kErrLinesLockedByWatchdog);
  tStatus2 again;
  // Choosing a kind again is what lifts the lock; the same write that was refused just before is
  // then accepted.
  rig.port0->setLineKind(0x01, kOutput, again);
  EXPECT_EQ(rig.port0->writeLines(0x01, 0, again), 1u);
  EXPECT_EQ(again.getCode(), 0);
  // The clear and the writes after it must not have set off a second expiry.
  EXPECT_EQ(rig.model.expiries(), 1u);
}

}  // namespace
