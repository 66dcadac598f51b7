// Change detection over the DI block and its model: the edge masks, the
// four wait modes, finite acquisitions, missed changes and overflows, abort,
// and an object created by name before it is bound.
#include <gtest/gtest.h>

#include <thread>

#include "changeDetectSupport.h"
#include "harness/clock.h"
#include "objects/tClass.h"

namespace nChangeTest {
namespace {

using nPlatformHarness::tClock;
using nVQTESSP100::tChangeDetectionSettings;
using nVQTESSP100::tLintelQTM3ChangeDetectionPrimitive;

// Nanoseconds in a millisecond. The test clock counts nanoseconds, while read() takes its timeout
// in milliseconds.
constexpr uint64_t kMs = 1000000;

// A change-detection object on the simulated board, under a virtual clock. By default it watches
// rising edges on the lowest eight port 0 lines and takes one byte per sample, enough to hold
// those lines.
struct tChangeRig : tAccessoryBoard {
  tChangeRig() : reader(*inputs) {
    tStatus2 status;
    primitive.reset(new tLintelQTM3ChangeDetectionPrimitive(inputs.get(), diDispatcher.get(), status));
    EXPECT_EQ(status.getCode(), 0);
    primitive->setSampleReader(&reader, status);
    settings.port0Rising = 0xFF;
    settings.sampleSize = 1;
    take();
  }
  // The order matters: the settings must be in place before commit, and commit comes before start.
  // One status runs through all three, so a failure in one turns the rest into no-ops and the
  // caller needs a single check.
  void run(tStatus2& status) {
    primitive->setSettings(settings, status);
    primitive->commit(status);
    primitive->start(status);
  }
  // Declared ahead of the reader and the primitive so that virtual time is in force until both are
  // gone.
  nPlatformHarness::tVirtualClockScope virtualClock;
  tLatchedReader reader;
  tChangeDetectionSettings settings;
  tModulePtr<tLintelQTM3ChangeDetectionPrimitive> primitive;
};

TEST(ChangeDetection, StartWritesTheMasksAndStopLeavesThemAtZero) {
  tChangeRig rig;
  rig.settings.port0Rising = 0x0000F00F;
  rig.settings.port0Falling = 0x00FF0000;
  rig.settings.pfiRising = 0x0003;
  rig.settings.pfiFalling = 0x8000;
  tStatus2 status;
  rig.run(status);
  ASSERT_EQ(status.getCode(), 0);
  // Port 0's rising and falling masks each get a register, while the PFI masks share one: falling
  // in the upper half, rising in the lower, so 0x8000 and 0x0003 become 0x80000003.
  EXPECT_EQ(rig.takeWrites(), (tLog{wr(di(0x10), 4, 0xF00F), wr(di(0x14), 4, 0xFF0000), wr(di(0x18), 4, 0x80000003)}));
  rig.primitive->stop(status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig.changes.port0RisingMask(), 0u);
  EXPECT_EQ(rig.changes.port0FallingMask(), 0u);
  EXPECT_EQ(rig.changes.pfiMasks(), 0u);
}

struct tModeCase {
  const char* name;
  uint32_t interrupts;
  uint32_t mode;
};

class ChangeDetectionModes : public testing::TestWithParam<tModeCase> {};

// The line generator toggles line 0 every 5 ms; each mode takes one sample
// per rising edge (every second toggle) and reports no loss.
TEST_P(ChangeDetectionModes, EachModeReadsTheChangesTheGeneratorMakes) {
  const tModeCase& c = GetParam();
  tChangeRig rig;
  // Virtual time does not pass by itself. A yielding wait moves it 0.1 ms per yield, and a
  // spinning wait, which neither yields nor sleeps, needs each reading of the clock to move it, or
  // it would never reach the next edge.
  tClock::setYieldStep(100000);
  tClock::setReadStep(100000);
  rig.settings.interruptsEnabled = c.interrupts;
  rig.settings.waitMode = c.mode;
  rig.settings.pollInterval = 1;
  tStatus2 status;
  rig.run(status);
  rig.changes.startGenerator(5 * kMs, 0x01, 0);
  uint8_t samples[3] = {};
  uint32_t got = 0;
  for (int round = 0; round < 3 && !failed(status); ++round) {
    if (rig.primitive->interruptsUsed()) {
      // The interrupt path: time passes, the model raises, then the read.
      tClock::advance(10 * kMs);
      rig.changes.poll();
    }
    // Each round stores its one-byte sample in its own slot, and the count adds up to 3 only if no
    // round timed out.
    got += rig.primitive->read(1, 100, samples + round, nullptr, nullptr, status);
  }
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(samples[0] & 1u, 1u);
  EXPECT_EQ(rig.primitive->checkAndClearLoss(), 0u);
  // Set back to 0 so that merely reading the time stops moving it.
  tClock::setReadStep(0);
}

// Values above 3 are handled as mode 0, the event wait, so 7 and 9 have to pass with interrupts on
// and off just as 0 does.
INSTANTIATE_TEST_SUITE_P(Modes, ChangeDetectionModes,
                         testing::Values(tModeCase{"eventWithInterrupts", 1, 0},
                                         tModeCase{"eventWithoutInterrupts", 0, 0}, tModeCase{"spin", 0, 1},
                                         tModeCase{"yield", 0, 2}, tModeCase{"sleep", 0, 3},
                                         tModeCase{"modeAbove3WithInterrupts", 1, 7},
                                         tModeCase{"modeAbove3WithoutInterrupts", 0, 9}),
                         [](const testing::TestParamInfo<tModeCase>& info) { return std::string(info.param.name); });

TEST(ChangeDetection, AModeAbove3UsesTheInterruptsAnEventWaitAsksFor) {
  tChangeRig rig;
  rig.settings.interruptsEnabled = 1;
  rig.settings.waitMode = 4;
  tStatus2 status;
  rig.run(status);
  // The getter returns the mode in effect, 0, not the 4 that was set. Interrupt use follows from
  // the mode in effect, so both DI sources, change and overflow, are enabled.
  EXPECT_EQ(rig.primitive->waitMode(), 0u);
  EXPECT_TRUE(rig.primitive->interruptsUsed());
  EXPECT_TRUE(rig.changes.sourceEnabled(0));
  EXPECT_TRUE(rig.changes.sourceEnabled(1));
}

TEST(ChangeDetection, TheDefaultSettingsReadChanges) {
  tChangeRig rig;
  // This throws away the rig's own mask and sample size, so both are set again; the wait mode,
  // interrupts and poll interval stay at their defaults.
  rig.settings = tChangeDetectionSettings{};
  rig.settings.port0Rising = 0x1;
  rig.settings.sampleSize = 1;
  tClock::setYieldStep(kMs);
  tStatus2 status;
  rig.run(status);
  rig.changes.startGenerator(3 * kMs, 0x1, 0);
  uint8_t sample = 0;
  EXPECT_EQ(rig.primitive->read(1, 50, &sample, nullptr, nullptr, status), 1u);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(sample, 1u);
}

TEST(ChangeDetection, AFiniteReadStopsAtTheLimitAndTheNextIsRefused) {
  tChangeRig rig;
  rig.settings.waitMode = 2;
  rig.settings.finite = 1;
  rig.settings.sampleLimit = 3;
  tClock::setYieldStep(kMs);
  tStatus2 status;
  rig.run(status);
  // A toggle every 2 ms gives a rising edge every 4 ms, so the three samples need about 12 ms, far
  // less than the 1000 ms timeout. The read therefore ends at the limit and not by running out of
  // time.
  rig.changes.startGenerator(2 * kMs, 0x1, 0);
  uint8_t samples[5] = {};
  // Five are asked for and three returned without an error: reaching the limit is a normal end.
  // Only a further read reports that the acquisition has finished.
  EXPECT_EQ(rig.primitive->read(5, 1000, samples, nullptr, nullptr, status), 3u);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_TRUE(rig.primitive->finished());
  EXPECT_EQ(rig.reader.reads, 3u);
  EXPECT_EQ(rig.primitive->read(5, 1000, samples, nullptr, nullptr, status), 0u);
  EXPECT_EQ(status.getCode(), kErrChangeDetectionFinished);
}

TEST(ChangeDetection, ACountOfZeroReturnsAtOnceAndStoresNothing) {
  tChangeRig rig;
  rig.settings.waitMode = 2;
  tStatus2 status;
  rig.run(status);
  // A change is already pending, so a read that ignored the zero count would find a sample to
  // store.
  rig.changes.setLines(0x1, 0);
  const uint64_t before = tClock::nowNanoseconds();
  uint8_t guard = 0xEE;
  EXPECT_EQ(rig.primitive->read(0, 100, &guard, nullptr, nullptr, status), 0u);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(guard, 0xEE);
  EXPECT_EQ(rig.reader.reads, 0u);
  EXPECT_EQ(tClock::nowNanoseconds(), before);
}

struct tSleepCase {
  uint32_t poll;
  uint32_t timeout;
  std::vector<uint64_t> sleeps;  // ms, the clock's steps between reads of DI 0x10
};

class ChangeDetectionSleep : public testing::TestWithParam<tSleepCase> {};

TEST_P(ChangeDetectionSleep, Mode3SleepsThePollIntervalOrWhatIsLeft) {
  const tSleepCase& c = GetParam();
  tChangeRig rig;
  rig.settings.waitMode = 3;
  rig.settings.pollInterval = c.poll;
  tStatus2 status;
  rig.run(status);
  std::vector<uint64_t> reads;
  // The hook answers 0 to each status read, so no change is ever seen and the wait runs its full
  // time. The recorded times show how long it slept between polls.
  rig.window.onRead(di(0x10), [&](nSim::tSimRegisterWindow&, uint32_t, uint32_t) {
    reads.push_back(tClock::nowNanoseconds());
    return uint64_t{0};
  });
  uint8_t sample = 0;
  EXPECT_EQ(rig.primitive->read(1, c.timeout, &sample, nullptr, nullptr, status), 0u);
  EXPECT_EQ(status.getCode(), kErrChangeDetectionTimedOut);
  std::vector<uint64_t> sleeps;
  // The last read is the overflow check after the time ran out.
  for (size_t k = 1; k + 1 < reads.size(); ++k) sleeps.push_back((reads[k] - reads[k - 1]) / kMs);
  EXPECT_EQ(sleeps, c.sleeps);
}

// A poll interval longer than the timeout is cut to the timeout, 30 and not 100; otherwise the
// last sleep is cut to the 5 ms left.
INSTANTIATE_TEST_SUITE_P(Cases, ChangeDetectionSleep,
                         testing::Values(tSleepCase{100, 30, {30}}, tSleepCase{10, 25, {10, 10, 5}}),
                         [](const testing::TestParamInfo<tSleepCase>& info) {
                           return "poll" + std::to_string(info.param.poll) + "timeout" +
                                  std::to_string(info.param.timeout);
                         });

TEST(ChangeDetection, TwoChangesBeforeOneEventWaitReadSetTheMissedMark) {
  tChangeRig rig;
  rig.settings.interruptsEnabled = 1;
  rig.settings.port0Rising = 0x3;
  tStatus2 status;
  rig.run(status);
  rig.changes.setLines(0x1, 0);
  rig.take();
  // The interrupt acknowledged the first: the second is a change, not an
  // overflow, and the primitive sees two.
  rig.changes.setLines(0x3, 0);
  EXPECT_EQ(rig.primitive->changeCount(), 2u);
  uint8_t sample = 0;
  // One read uses up both changes and returns the lines as last latched, 0x3. The state after the
  // first change alone was never sampled, which is what the loss mark records.
  EXPECT_EQ(rig.primitive->read(1, 10, &sample, nullptr, nullptr, status), 1u);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(sample, 0x3u);
  EXPECT_EQ(rig.primitive->checkAndClearLoss(), 1u);
  EXPECT_EQ(rig.primitive->checkAndClearLoss(), 0u);
  // Both consumed: the next read waits for a new change and times out.
  EXPECT_EQ(rig.primitive->read(1, 10, &sample, nullptr, nullptr, status), 0u);
  EXPECT_EQ(status.getCode(), kErrChangeDetectionTimedOut);
}

TEST(ChangeDetection, AMaskClearsTheBitsItDoesNotHold) {
  tChangeRig rig;
  rig.settings.waitMode = 2;
  rig.settings.port0Rising = 0xFF;
  tStatus2 status;
  rig.run(status);
  rig.changes.setLines(0xB7, 0);
  const uint8_t mask[1] = {0x0F};
  uint8_t sample = 0;
  // 0xB7 & 0x0F is 0x07. The mask has one byte, matching the sample size.
  EXPECT_EQ(rig.primitive->read(1, 10, &sample, mask, nullptr, status), 1u);
  EXPECT_EQ(sample, 0x07u);
}

TEST(ChangeDetection, APollThatSeesAnOverflowAcknowledgesBoth) {
  tChangeRig rig;
  rig.settings.waitMode = 1;
  rig.settings.port0Rising = 0x3;
  tStatus2 status;
  rig.run(status);
  rig.changes.setLines(0x1, 0);
  rig.changes.setLines(0x3, 0);
  // No interrupt handler acknowledged the first change, so the second one sets the overflow bit
  // beside the change bit. With interrupts on, the same two edges count as two changes.
  EXPECT_EQ(rig.changes.statusBits(), 0x3u);
  rig.take();
  uint8_t sample = 0;
  EXPECT_EQ(rig.primitive->read(1, 10, &sample, nullptr, nullptr, status), 1u);
  EXPECT_EQ(status.getCode(), 0);
  // Each bit is acknowledged by its own write, first the change and then the overflow. A bit left
  // standing would be seen again by the next poll.
  EXPECT_EQ(rig.takeWrites(), (tLog{wr(di(0x24), 4, 1), wr(di(0x24), 4, 2)}));
  EXPECT_EQ(rig.changes.statusBits(), 0u);
  EXPECT_EQ(rig.primitive->checkAndClearLoss(), 1u);
  EXPECT_EQ(rig.primitive->checkAndClearLoss(), 0u);
}

TEST(ChangeDetection, AnOverflowInterruptIsReportedAsALoss) {
  tChangeRig rig;
  rig.settings.interruptsEnabled = 1;
  rig.settings.port0Rising = 0x3;
  tRecordingAction action;
  // Must be set before the start, which calls the action's own start. Stopping calls its stop and
  // then forgets the pointer, so it has to be set again for another run.
  rig.primitive->schedulerAction = &action;
  tStatus2 status;
  rig.run(status);
  EXPECT_EQ(action.starts, 1u);
  // Raised by hand: both sources at once, as when the second change beat
  // the acknowledge.
  tStatus2 dispatched;
  rig.diDispatcher->dispatch(0x3, dispatched);
  EXPECT_EQ(rig.primitive->overflowCount(), 1u);
  // Two entries for one dispatch: the change and the overflow each notify the action, both with a
  // count of 0.
  EXPECT_EQ(action.notified, (std::vector<uint32_t>{0, 0}));
  EXPECT_EQ(rig.primitive->checkAndClearLoss(), 1u);
  rig.primitive->stop(status);
  EXPECT_EQ(action.stops, 1u);
  EXPECT_EQ(rig.primitive->schedulerAction, nullptr);
}

TEST(ChangeDetection, AbortWakesAnEventWaitWithoutAnError) {
  nPlatformHarness::tClock::setVirtual(false);
  tChangeRig rig;
  // The rig's clock scope has switched virtual time on, so it is turned off again here. The
  // waiting read and the sleeping thread both need time that really passes.
  tClock::setVirtual(false);
  rig.settings.interruptsEnabled = 1;
  tStatus2 status;
  rig.run(status);
  std::thread aborter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The aborting thread uses its own status, as the main thread is still using the other one
    // inside read().
    tStatus2 other;
    rig.primitive->abort(other);
  });
  uint8_t sample = 0;
  // The abort comes after 20 ms against a timeout of 10 s. A wait that missed it would end with
  // the timeout error, so a good status shows that the abort woke it.
  EXPECT_EQ(rig.primitive->read(1, 10000, &sample, nullptr, nullptr, status), 0u);
  aborter.join();
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig.reader.reads, 0u);
}

TEST(ChangeDetection, TheObserverHearsTheStartTimeOnlyWhenASampleWasTaken) {
  tChangeRig rig;
  rig.settings.waitMode = 2;
  tStatus2 status;
  rig.run(status);
  tRecordingObserver observer;
  uint8_t sample = 0;
  // This read is meant to time out, and its error is kept apart so that the later read starts from
  // a good status.
  tStatus2 timedOut;
  rig.primitive->read(1, 5, &sample, nullptr, &observer, timedOut);
  EXPECT_TRUE(observer.calls.empty());
  tClock::set(7ull * 1000000000ull);
  rig.changes.setLines(0x1, 0);
  observer.code = 88001;
  EXPECT_EQ(rig.primitive->read(1, 5, &sample, nullptr, &observer, status), 1u);
  EXPECT_EQ(observer.calls, (std::vector<std::string>{"start", "end"}));
  EXPECT_EQ(observer.start.seconds, 7);
  // The double's end time begins as {1, 1}, so a zero here shows that it was really written.
  EXPECT_TRUE(observer.end.isZero());
  EXPECT_EQ(status.getCode(), 88001);  // its warning merged into a good status
}

TEST(ChangeDetection, NoSampleReaderIsRefused) {
  tChangeRig rig;
  rig.settings.waitMode = 2;
  tStatus2 status;
  rig.primitive->setSampleReader(nullptr, status);
  rig.run(status);
  // With a change waiting, the read gets as far as needing the reader and cannot just time out.
  rig.changes.setLines(0x1, 0);
  uint8_t sample = 0;
  EXPECT_EQ(rig.primitive->read(1, 5, &sample, nullptr, nullptr, status), 0u);
  EXPECT_EQ(status.getCode(), kErrNotAllowed);
}

TEST(ChangeDetection, AnUnboundObjectRefusesWhatNeedsTheDIBlock) {
  tLintelQTM3ChangeDetectionPrimitive unbound;
  uint8_t sample = 0;
  const std::vector<std::pair<const char*, std::function<void(tStatus2&)>>> operations = {
      {"start", [&](tStatus2& s) { unbound.start(s); }},
      {"stop", [&](tStatus2& s) { unbound.stop(s); }},
      {"read", [&](tStatus2& s) { unbound.read(1, 1, &sample, nullptr, nullptr, s); }},
  };
  for (const auto& [name, operation] : operations) {
    // A fresh status for each operation: after the first refusal a shared one would stop the
    // others from running at all. The name tells which of them failed.
    tStatus2 status;
    operation(status);
    EXPECT_EQ(status.getCode(), kErrMissingObject) << name;
  }
  tStatus2 status;
  // Neither call needs the DI block, so both succeed on an object that was created but not yet
  // bound.
  unbound.commit(status);
  unbound.uncommit(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_FALSE(unbound.interruptsUsed());
}

TEST(ChangeDetection, TheInterfacesOwnOperationsAreRefused) {
  tLintelQTM3ChangeDetectionPrimitive primitive;
  tStatus2 arm;
  primitive.arm(arm);
  EXPECT_EQ(arm.getCode(), kErrUnsupported);
  tStatus2 disarm;
  primitive.disarm(disarm);
  EXPECT_EQ(disarm.getCode(), kErrUnsupported);
  tStatus2 other;
  EXPECT_EQ(primitive.readAvailable(other), 0u);
  EXPECT_EQ(other.getCode(), kErrStreamOperationUnsupported);
}

TEST(ChangeDetection, EveryOperationOnAFailedStatusDoesNothing) {
  tChangeRig rig;
  tStatus2 good;
  // The object is running, so a stop that ignored the failed status would write the masks and show
  // up in the log.
  rig.run(good);
  rig.take();
  tStatus2 held;
  setStatus(held, kErrValueTooLarge, "test", 1);
  uint8_t sample = 0;
  rig.primitive->start(held);
  rig.primitive->stop(held);
  rig.primitive->commit(held);
  rig.primitive->uncommit(held);
  EXPECT_EQ(rig.primitive->read(1, 5, &sample, nullptr, nullptr, held), 0u);
  EXPECT_EQ(rig.take(), tLog{});
  // The first error is kept: none of the calls replaces the code that was already there.
  EXPECT_EQ(held.getCode(), kErrValueTooLarge);
}

}  // namespace
}  // namespace nChangeTest
