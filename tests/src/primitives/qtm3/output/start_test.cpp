// Start of the output timing controller, read from the exact access log:
// the FIFO pulse, the bounded wait for the timer to be idle, the FIFO's and
// the segment counter's events, the start word and the bounded arm poll
// with its last look, and the software start that only a start-trigger
// select of 0 asks for. Arm and the smaller timer operations too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "harness/clock.h"
#include "outTimingTestSupport.h"
#include "support/status.h"

using namespace nOutTimingTest;

namespace {

// The status word of an armed timer whose FIFO holds the sixteen samples
// the commit primed it with: below half (bit 29).
constexpr uint32_t kLowFIFO = bit(29);
// Bits 22, 24 and 26 go out in one write, as 0x05400000. The software start, bit 0, is a separate
// later write to the same register, so tests can tell an armed timer from a started one by the
// command writes alone.
constexpr uint32_t kStartWord = bit(26) | bit(22) | bit(24);

// Both counts are in looks at the status word: with armPolls 3 the third look after the start word
// shows bit 0, and with busyPolls 2 the first two looks show bit 10 and the third does not. kNever
// keeps the condition from coming about.
tOutTimerModel::tOptions modelOptions(int32_t armPolls, int32_t busyPolls) {
  tOutTimerModel::tOptions options;
  options.armPolls = armPolls;
  options.busyPolls = busyPolls;
  return options;
}

TEST(OutputTimingStart, PulsesTheFIFOWaitsForIdleEnablesTheEventsAndArms) {
  tRig rig(modelOptions(3, 2));
  tStatus2 status;
  rig.commitAndArm(status);
  rig.controller->start(status);
  ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  // The comparison covers order and values of every logged access, so an extra read or a moved
  // write fails it. The events have to be enabled after the idle wait and before the start word,
  // and bit 0 may follow only once the poll has seen the timer armed.
  const tLog expected = {
      // The FIFO pulse: 0x20 with bit 18, then without.
      wr(kMode20, 4, 0x20040000u),
      wr(kMode20, 4, 0x20000000u),
      aoReadBack(),
      // Busy for two polls after the pulse.
      rd(kStatus, 4, kLowFIFO | bit(10)),
      rd(kStatus, 4, kLowFIFO | bit(10)),
      rd(kStatus, 4, kLowFIFO),
      // The FIFO's source: acknowledged, then enabled; the segment counter's.
      wr(kEnable28, 4, kAcknowledge13),
      wr(kEnable28, 4, kEnable13),
      wr(kEnable28, 4, kEnable10),
      // The start word and the poll: armed at the third look.
      wr(kCommand, 4, kStartWord),
      rd(kStatus, 4, kLowFIFO),
      rd(kStatus, 4, kLowFIFO),
      rd(kStatus, 4, kLowFIFO | bit(0)),
      // The software start.
      wr(kCommand, 4, bit(0)),
      aoReadBack(),
  };
  EXPECT_EQ(rig.take(), expected);
  EXPECT_TRUE(rig.model.running());
  EXPECT_EQ(rig.record.startFlag1, 1u);
  EXPECT_EQ(rig.record.startFlag2, 1u);
  EXPECT_EQ(rig.record.startFlag3, 1u);
}

TEST(OutputTimingStart, ATimerThatStaysBusyEndsTheStartBeforeTheStartWord) {
  // The waits end by time, not by a number of looks, so the tests in which the timer never answers
  // put a virtual clock in scope before they build the rig.
  tCoarseVirtualClock clock;
  tRig rig(modelOptions(1, tOutTimerModel::kNever));
  tStatus2 status;
  rig.commitAndArm(status);
  rig.controller->start(status);
  // The idle wait and the arm poll report from the same place in the polling timer, so only the
  // code tells which of them ran out: -200621 here, -50152 for the arm poll.
  EXPECT_EQ(status.getCode(), -200621);
  EXPECT_EQ(nTestStatus::whereOf(status), "tHardwarePollingTimer:62");
  const tLog log = rig.take();
  EXPECT_GT(readsAt(log, kStatus), 10u) << "polled until the bound";
  EXPECT_TRUE(writesAt(log, kCommand).empty()) << "nothing armed or started";
  EXPECT_TRUE(writesAt(log, kEnable28).empty());
  EXPECT_FALSE(rig.model.armed());
}

TEST(OutputTimingStart, ATimerThatNeverArmsGivesTheTimeoutAndNoSoftwareStart) {
  tCoarseVirtualClock clock;
  tRig rig(modelOptions(tOutTimerModel::kNever, 0));
  tStatus2 status;
  rig.commitAndArm(status);
  rig.controller->start(status);
  EXPECT_EQ(status.getCode(), -50152);
  EXPECT_EQ(nTestStatus::whereOf(status), "tHardwarePollingTimer:62");
  // One command write means that the start word went out and the software start did not: bit 0 is
  // held back when the poll times out, even with a start-trigger select that asks for it.
  EXPECT_EQ(writesAt(rig.take(), kCommand), (std::vector<uint64_t>{kStartWord}));
  EXPECT_FALSE(rig.model.running());
}

// How many looks the arm poll takes before its bound, from the same clock
// reading each time; then a timer that arms at exactly that look is in time,
// and one that arms a look later is not.
TEST(OutputTimingStart, ArmedAtTheLastLookCountsAsArmed) {
  tCoarseVirtualClock clock;
  constexpr uint64_t kStartAt = 1'000'000'000'000ull;
  // Each call builds its own rig and sets the clock after commit and arm, just before start. Time
  // spent in the set-up therefore cannot shift the bound, and the runs can be compared look for
  // look.
  auto startWith = [&](int32_t armPolls, uint32_t& looks) {
    tRig rig(modelOptions(armPolls, 0));
    tStatus2 status;
    rig.commitAndArm(status);
    nPlatformHarness::tClock::set(kStartAt);
    rig.controller->start(status);
    looks = rig.model.statusReadsSinceArm();
    return status.getCode();
  };
  uint32_t looks = 0;
  // The first run never arms and so measures the bound. If it took 40 looks, the second run arms
  // at look 40 and passes, while the third would arm at look 41 and gets the timeout after 40.
  ASSERT_EQ(startWith(tOutTimerModel::kNever, looks), -50152);
  // A bound of one or two looks would make the comparisons below nearly meaningless, so the
  // measurement has to show real polling first.
  ASSERT_GT(looks, 10u);
  const uint32_t bound = looks;
  EXPECT_EQ(startWith(static_cast<int32_t>(bound), looks), 0) << "armed at look " << bound;
  EXPECT_EQ(looks, bound);
  EXPECT_EQ(startWith(static_cast<int32_t>(bound) + 1, looks), -50152) << "armed one look too late";
  // The late run takes as many looks as the one that never arms, so the timer cannot slip in
  // through an extra look after the bound.
  EXPECT_EQ(looks, bound);
}

TEST(OutputTimingStart, OnlyAStartTriggerSelectOf0StartsBySoftware) {
  for (uint32_t select : {0u, 1u, 5u, 32u}) {
    SCOPED_TRACE(select);
    tRig rig;
    tStatus2 status;
    // The select is the third of the eight values. It changes nothing before the software start:
    // the start word is written and the arm poll passes for each of the four selects.
    rig.commitAndArm(status, {0, 0, select, 0, 0, 0, 0, 0});
    rig.controller->start(status);
    ASSERT_EQ(status.getCode(), 0);
    // take hands over the log and leaves it empty, so it is called once and the result kept where
    // several checks need it.
    const std::vector<uint64_t> commands = writesAt(rig.take(), kCommand);
    if (select == 0) {
      EXPECT_EQ(commands, (std::vector<uint64_t>{kStartWord, bit(0)}));
      EXPECT_TRUE(rig.model.running());
    } else {
      EXPECT_EQ(commands, (std::vector<uint64_t>{kStartWord}));
      EXPECT_FALSE(rig.model.running()) << "the start trigger starts it";
    }
  }
}

// The fields up to sampleCounter are the inputs of a case; the last three are what the log must
// show for them.
struct tStartOptionCase {
  const char* name;
  uint32_t fifoEnable;
  uint32_t waitIdle;
  uint32_t eventsAtStartOff;
  bool sampleCounter;
  std::vector<uint64_t> mode20;
  // Looks taken by the idle wait. The model is not busy in these cases, so it is 1 where the wait
  // runs and 0 where it is skipped.
  size_t busyPolls;
  std::vector<uint64_t> enables;
};

TEST(OutputTimingStart, TheFIFOPreparationFollowsItsSettings) {
  // Read the rows against the first. The acknowledge belongs to the idle wait and goes when that
  // goes; fifoEventsAtStartOff drops only the enable. With the FIFO off the idle wait is skipped
  // although it is asked for, and a sample counter then brings in sources 12 and 13 without an
  // acknowledge. Source 10 is enabled in each row.
  const std::vector<tStartOptionCase> cases = {
      {"everything", 1, 1, 0, false, {0x20040000u, 0x20000000u}, 1, {kAcknowledge13, kEnable13, kEnable10}},
      {"no idle wait", 1, 0, 0, false, {0x20040000u, 0x20000000u}, 0, {kEnable13, kEnable10}},
      {"FIFO events off at start", 1, 1, 1, false, {0x20040000u, 0x20000000u}, 1, {kAcknowledge13, kEnable10}},
      {"FIFO off: neither the pulse nor source 13", 0, 1, 0, false, {}, 0, {kEnable10}},
      {"FIFO off with a sample counter: sources 12 and 13", 0, 1, 0, true, {}, 0, {kEnable12, kEnable13, kEnable10}},
  };
  for (const tStartOptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    tRig rig;
    tOutputTimingSettingsData settings;
    fillStandardSettings(settings);
    settings.fifoEnable = c.fifoEnable;
    settings.waitIdleAtStart = c.waitIdle;
    settings.fifoEventsAtStartOff = c.eventsAtStartOff;
    tStatus2 status;
    rig.configure(settings, {}, status);
    rig.controller->commit(status);
    rig.controller->arm(status);
    tRecordingSampleCountObserver counter;
    if (c.sampleCounter) rig.controller->setSampleCountObserver(&counter, status);
    // Throws away what configure, commit and arm wrote, so the checks below see only the accesses
    // of start.
    rig.take();
    rig.controller->start(status);
    ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
    const tLog log = rig.take();
    EXPECT_EQ(writesAt(log, kMode20), c.mode20);
    EXPECT_EQ(writesAt(log, kEnable28), c.enables);
    // The arm poll's one look, plus the idle wait's.
    EXPECT_EQ(readsAt(log, kStatus), c.busyPolls + 1);
  }
}

TEST(OutputTimingStart, TheSegmentCounterIsEnabledOnce) {
  tRig rig;
  tStatus2 status;
  rig.commitAndArm(status);
  rig.controller->start(status);
  // The second start runs on the same controller without a new arm in between. The controller has
  // to remember that source 10 is on already, since the count below covers both starts.
  rig.controller->start(status);
  ASSERT_EQ(status.getCode(), 0);
  std::vector<uint64_t> enables = writesAt(rig.take(), kEnable28);
  EXPECT_EQ(std::count(enables.begin(), enables.end(), kEnable10), 1);
}

// ---------------------------------------------------------------------------
// Arm and the smaller operations

TEST(OutputTimingArm, LoadsTheCountPairAndTheUpdateCounter) {
  tRig rig;
  tOutputTimingSettingsData settings;
  fillStandardSettings(settings);
  // Counts are loaded one lower than asked: this delay of 3 goes into 0x04 as 2, just as an
  // interval of 10 goes into 0x08 as 9 in the operations test further down.
  settings.initialDelay = 3;
  tStatus2 status;
  rig.configure(settings, {}, status);
  rig.controller->commit(status);
  rig.take();
  rig.controller->arm(status);
  ASSERT_EQ(status.getCode(), 0);
  const tLog log = only(rig.take(), {kCommand, kCount04, kCount08, kMode1C});
  // 0x04 := 2 before command bit 25, then 0x08 := 49 and 0x1C bit 7 set
  // (it was clear, so clearing it wrote nothing); 0x1C bit 11 set after
  // command bit 23; then command bit 21.
  EXPECT_EQ(writesAt(log, kCount04), (std::vector<uint64_t>{2}));
  EXPECT_EQ(writesAt(log, kCount08), (std::vector<uint64_t>{49}));
  // Three separate strobes, in this order. Joining them into one word would lose the steps between
  // them that load the counts and set the mode bits.
  EXPECT_EQ(writesAt(log, kCommand), (std::vector<uint64_t>{bit(25), bit(23), bit(21)}));
  // The second value keeps bit 7 from the first: 0x1F0100E0, then 0x1F0108E0. Each write sends the
  // whole register, so a bit set earlier must be carried along.
  EXPECT_EQ(writesAt(log, kMode1C),
            (std::vector<uint64_t>{0x1F010060u | bit(7), 0x1F010060u | bit(7) | bit(11)}));
  // The controller counts as running once it is armed, although start has not been called. The
  // model's running(), used in the start tests, turns true only with the software start.
  EXPECT_TRUE(rig.controller->isRunning());
}

TEST(OutputTimingArm, AZeroIntervalOfTheTimersOwnClockIsRefused) {
  tRig rig;
  tOutputTimingSettingsData settings;
  fillStandardSettings(settings);
  // The interval is loaded as its value minus one, which for 0 would wrap to the largest count;
  // arm refuses it before 0x08 is written.
  settings.updateInterval = 0;
  tStatus2 status;
  rig.configure(settings, {}, status);
  rig.controller->commit(status);
  rig.take();
  rig.controller->arm(status);
  EXPECT_EQ(status.getCode(), -50005);
  EXPECT_TRUE(writesAt(rig.take(), kCount08).empty());
  EXPECT_FALSE(rig.controller->isRunning());

  // With an external update clock the interval counter paces nothing.
  tRig external;
  // The interval is still 0 here; only the clock mode differs. A second rig and a second status
  // are used because the first status already carries the refusal.
  settings.updateClockMode = 1;
  tStatus2 other;
  external.configure(settings, {}, other);
  external.controller->commit(other);
  external.controller->arm(other);
  EXPECT_EQ(other.getCode(), 0);
}

TEST(OutputTimingOperations, UpdateIntervalAndTrigger1Enable) {
  tRig rig;
  tStatus2 status;
  rig.commitAndArm(status);
  rig.controller->setUpdateInterval(10, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig.take(), (tLog{wr(kCount08, 4, 9), aoReadBack()}));
  // The stored setting follows a successful call only: it is 10 after this one and still 10 after
  // the refused 0 below.
  EXPECT_EQ(rig.controller->settings().updateInterval, 10u);
  rig.controller->setUpdateInterval(0, status);
  EXPECT_EQ(status.getCode(), -50005);
  EXPECT_EQ(rig.take(), tLog{});
  EXPECT_EQ(rig.controller->settings().updateInterval, 10u);

  // The status above ends with -50005, so the next operation gets its own.
  tStatus2 enable;
  rig.controller->setTrigger1Enable(1, enable);
  // 0x20020000 is the register's former 0x20000000 with bit 17 added. The value 2 below is refused
  // before a write, not cut down to its low bit.
  EXPECT_EQ(rig.take(), (tLog{wr(kMode20, 4, 0x20020000u), aoReadBack()}));
  rig.controller->setTrigger1Enable(2, enable);
  EXPECT_EQ(enable.getCode(), -50005);
  EXPECT_EQ(rig.take(), tLog{});
}

TEST(OutputTimingOperations, CommandBit16WaitsForIdleWithABound) {
  tCoarseVirtualClock clock;
  tRig rig;
  tStatus2 status;
  rig.commitAndArm(status);
  // Two busy looks and one idle look make the three status reads expected below.
  rig.model.setBusy(2);
  rig.controller->strobeCommandBit16WhenIdle(status);
  ASSERT_EQ(status.getCode(), 0);
  const tLog log = rig.take();
  EXPECT_EQ(readsAt(log, kStatus), 3u);
  // Guards the index size() - 2, which would wrap on a shorter log.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], wr(kCommand, 4, bit(16)));
  EXPECT_EQ(log.back(), aoReadBack());
  EXPECT_EQ(rig.model.commandBit16Count(), 1u);

  rig.model.setBusy(tOutTimerModel::kNever);
  tStatus2 stuck;
  rig.controller->strobeCommandBit16WhenIdle(stuck);
  EXPECT_EQ(stuck.getCode(), -200621) << "bounded, where the hardware's wait had none";
  // The count stays at the 1 from the first call, so a wait that runs out ends the operation
  // without the strobe.
  EXPECT_EQ(rig.model.commandBit16Count(), 1u);
}

TEST(OutputTimingOperations, BusStrobeArmAndDisarm) {
  tRig rig;
  tStatus2 status;
  rig.commitAndArm(status);
  rig.controller->armWithBusStrobe(4, status);
  ASSERT_EQ(status.getCode(), 0);
  // The list word holds the count less one in its high byte and 0x01 in its low byte: 4 gives
  // 0x0301. The bus strobe is written and read back first, then the list, and the command goes
  // last; disarming below takes the command first and the strobe second.
  const tLog expected = {
      wr(kStrobe78, 4, 0x20000u), busInterfaceReadBack(), wr(kList26, 2, 0x0301u), aoReadBack(),
      wr(kCommand, 4, bit(22)),   aoReadBack(),
  };
  EXPECT_EQ(rig.take(), expected);
  EXPECT_EQ(rig.controller->disarmWithBusStrobe(status), 0u);
  EXPECT_EQ(rig.take(), (tLog{wr(kCommand, 4, bit(29)), aoReadBack(), wr(kStrobe78, 4, 2), busInterfaceReadBack()}));

  // One byte for count - 1 allows 1 to 256. 0 would wrap and 257 would need 0x100, so both are
  // refused before the first write, while 256 just fits as 0xFF01.
  for (uint16_t count : {uint16_t{0}, uint16_t{257}, uint16_t{0xFFFF}}) {
    SCOPED_TRACE(count);
    tStatus2 refused;
    rig.controller->armWithBusStrobe(count, refused);
    EXPECT_EQ(refused.getCode(), -50005);
    EXPECT_EQ(rig.take(), tLog{}) << "nothing written";
  }
  tStatus2 largest;
  rig.controller->armWithBusStrobe(256, largest);
  EXPECT_EQ(largest.getCode(), 0);
  EXPECT_EQ(writesAt(rig.take(), kList26), (std::vector<uint64_t>{0xFF01u}));
}

TEST(OutputTimingOperations, Trigger2EventsAreAcknowledgedAndEnabledOnce) {
  tRig rig;
  tStatus2 status;
  rig.commitAndArm(status);
  rig.controller->acknowledgeTrigger2Event(status);
  rig.controller->enableTrigger2Events(status);
  rig.controller->enableTrigger2Events(status);
  rig.controller->disableTrigger2Events(status);
  rig.controller->disableTrigger2Events(status);
  ASSERT_EQ(status.getCode(), 0);
  const tLog log = only(rig.take(), {kEnable28, kDisable2C});
  // The log by call: the explicit acknowledge, then the enable, whose repeat writes nothing. The
  // first disable writes 0x2C bit 2 and acknowledges; the second only acknowledges. So enable and
  // disable happen once each, but the acknowledge is repeated with every disable.
  const tLog expected = {
      wr(kEnable28, 4, kAcknowledge12), wr(kEnable28, 4, kEnable12),     wr(kDisable2C, 4, bit(2)),
      wr(kEnable28, 4, kAcknowledge12), wr(kEnable28, 4, kAcknowledge12),
  };
  EXPECT_EQ(log, expected);
}

}  // namespace

namespace {

TEST(OutputTimingOperations, StatusBitsAreReadAfreshEachTime) {
  tRig rig;
  struct tCase {
    uint32_t bit;
    // A pointer to member lets one loop body put the same question to three getters.
    uint32_t (tQTM3OutputTimingControllerPrimitive::*read)(tStatus2&);
  };
  const std::vector<tCase> cases = {{21, &tQTM3OutputTimingControllerPrimitive::getStatusBit21},
                                    {23, &tQTM3OutputTimingControllerPrimitive::getStatusBit23},
                                    {25, &tQTM3OutputTimingControllerPrimitive::getStatusBit25}};
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.bit);
    tStatus2 status;
    EXPECT_EQ(((*rig.controller).*c.read)(status), 0u);
    // The bit changes in the model behind the controller's back. A getter that answered from a
    // kept copy of the status word would still say 0.
    rig.model.setStatusBit(c.bit, true);
    EXPECT_EQ(((*rig.controller).*c.read)(status), 1u);
    // Cleared again so that the next case starts from the same status word.
    rig.model.setStatusBit(c.bit, false);
    const tLog log = rig.take();
    EXPECT_EQ(readsAt(log, kStatus), 2u) << "one refresh per question";
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(status.getCode(), 0);
  }
}

TEST(OutputTimingCasts, AnswerTheClassAndItsInterfaces) {
  tRig rig;
  tObject* controller = rig.controller.get();
  // An interface base may sit at another address than the whole object, so the expected pointer
  // comes from static_cast, which makes that adjustment, and not from the raw tObject pointer.
  EXPECT_EQ(objectCast<nVQTESSP100::iOutputTimingController>(controller),
            static_cast<nVQTESSP100::iOutputTimingController*>(rig.controller.get()));
  EXPECT_EQ(objectCast<tQTM3OutputTimingControllerPrimitive>(controller), rig.controller.get());
  // The cast goes by what the object really is: the controller answers null for the FIFO's
  // interface here, and the FIFO answers null for the controller's at the end.
  EXPECT_EQ(objectCast<nVQTESSP100::iOutputFIFOPrimitive>(controller), nullptr);
  tObject* fifo = rig.fifo.get();
  EXPECT_EQ(objectCast<nVQTESSP100::iOutputFIFOPrimitive>(fifo),
            static_cast<nVQTESSP100::iOutputFIFOPrimitive*>(rig.fifo.get()));
  EXPECT_EQ(objectCast<nVQTESSP100::tQTM3OutputFIFOPrimitive>(fifo),
            static_cast<nVQTESSP100::tQTM3OutputFIFOPrimitive*>(rig.fifo.get()));
  EXPECT_EQ(objectCast<tQTM3AO_FIFOPrimitive>(fifo), rig.fifo.get());
  EXPECT_EQ(objectCast<nVQTESSP100::iOutputTimingController>(fifo), nullptr);
}

}  // namespace
