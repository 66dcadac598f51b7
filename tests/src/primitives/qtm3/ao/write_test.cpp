// The AO single-point controller on the simulated board: start and stop
// (out-timer 0x30, the status-push slot, the event paths of write mode 0,
// the is-done observer), the write loop (16 channels and 17, sign
// extension, late updates from the update clock, an abort in the middle of
// an update, an observer's code ending a waiting write) and cleanup.
#include <gtest/gtest.h>

#include <algorithm>

#include "aoHwtspTestSupport.h"

namespace nAOHWTSPTest {
namespace {

using tUpdate = tOutputUpdateClock::tUpdate;

// Values the start test looks for among the writes to timer register 0x28. Each sets two bits that
// lie 24 apart: 0x04000004 is bits 2 and 26, 0x20000020 is bits 5 and 29.
constexpr uint32_t kEnable12 = 0x04000004u;
constexpr uint32_t kEnable13 = 0x20000020u;

class tAOWrite : public tAOBoard {
 protected:
  // The base set-up has to come first, because build() works on the board the base class prepares.
  // Settings, commit and start are left to the single tests.
  void SetUp() override {
    tAOBoard::SetUp();
    build(2);
  }
};

TEST_F(tAOWrite, StartAndStopSetTheTimerTheSlotAndTheEventPathsOfTheMode) {
  struct tCase {
    int32_t writeMode;
    uint64_t select;  // 0x30 while running
    bool events;
  };
  // Mode 0 alone turns the event paths on and has its own select value. Modes 1 and 2 share 0x410
  // and must leave the events off.
  const tCase cases[] = {{0, 0x820, true}, {1, 0x410, false}, {2, 0x410, false}};
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.writeMode);
    tRecordingActionStream done;
    hwtsp().setIsDoneObserver(&done);
    // Cleared before prepare(), so the writes compared below are those of commit and start and not
    // of the build.
    window().clearLog();
    tStatus2 status;
    prepare({0}, c.writeMode, status);
    ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
    // Comparing the whole vector also checks the number of writes: a second write to 0x30, even
    // with the same value, fails.
    EXPECT_EQ(writesAt(timerRegister(0x30)), (std::vector<uint64_t>{c.select}));
    EXPECT_EQ(manager().enabledSlots(), 1u << kAOSlot);
    // Register 0x28 may take other writes during start, so the two enable values are counted and
    // the list is not compared as a whole.
    const std::vector<uint64_t> enables = writesAt(timerRegister(0x28));
    const bool trigger2 = std::count(enables.begin(), enables.end(), kEnable12) == 1;
    const bool fifo = std::count(enables.begin(), enables.end(), kEnable13) == 1;
    EXPECT_EQ(trigger2, c.events);
    EXPECT_EQ(fifo, c.events);
    EXPECT_EQ(bundle->timingController()->trigger2Unit().eventsEnabled(), c.events);

    window().clearLog();
    hwtsp().stop(status);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_EQ(writesAt(timerRegister(0x30)), (std::vector<uint64_t>{0}));
    EXPECT_EQ(manager().enabledSlots(), 0u);
    EXPECT_EQ(bundle->timingController()->trigger2Unit().eventsEnabled(), false);
    EXPECT_EQ(done.isDone, 1u) << "the stop tells the is-done observer";
    hwtsp().cleanup(status);
    // The notifier is checked after cleanup and not after stop: cleanup is the step by which it
    // has to be detached.
    EXPECT_FALSE(bundle->timingController()->eventNotifier()->isAttached());
    EXPECT_EQ(status.getCode(), 0);
    // done is a local of this pass and the controller outlives it, so the pointer has to be
    // withdrawn before the pass ends.
    hwtsp().setIsDoneObserver(nullptr);
  }
}

TEST_F(tAOWrite, SixteenChannelsCommitAndSeventeenOrAnEntryPastTheBlockCacheNothing) {
  struct tCase {
    const char* name;
    std::vector<uint32_t> channels;
    int32_t code;
    uint32_t count;
  };
  std::vector<uint32_t> sixteen;
  // The list runs backwards, 15 down to 0, so that entry and channel number differ. Value 100 of
  // entry 0 must reach channel 15 and value 115 of entry 15 channel 0; a loop that took the entry
  // for the channel would fail.
  for (uint32_t c = 0; c < 16; ++c) sixteen.push_back(15 - c);
  std::vector<uint32_t> seventeen = sixteen;
  seventeen.push_back(0);
  // In {0, 16} the first entry is valid, so the expected count of 0 shows that a refused commit
  // keeps no part of the list. 0xFFFFFFFF checks the far end of the unsigned range.
  const tCase cases[] = {
      {"sixteen", sixteen, 0, 16},
      {"seventeen", seventeen, kErrNotAllowed, 0},
      {"an entry of 16", {0, 16}, kErrIndexOutOfRange, 0},
      {"an entry far past", {0xFFFFFFFFu}, kErrIndexOutOfRange, 0},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tOutputHWTSPSettingsData s;
    s.writeMode = 2;
    for (uint32_t channel : c.channels) s.channels.push_back(channel);
    tStatus2 status;
    hwtsp().setSettings(s, status);
    hwtsp().setTimeout(50);
    window().clearLog();
    hwtsp().commit(status);
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_EQ(hwtsp().channelCount(), c.count);
    // A refused case skips start, stop and cleanup, so the next pass commits on the same
    // controller straight after the refusal.
    if (c.code != 0) {
      EXPECT_EQ(window().accessCount(), 0u) << "refused before the bridge or the timer";
      continue;
    }
    hwtsp().start(status);
    startClock();
    std::vector<int16_t> values(16);
    for (size_t i = 0; i < 16; ++i) values[i] = static_cast<int16_t>(100 + i);
    window().clearLog();
    EXPECT_EQ(hwtsp().write(1, 0, values.data(), nullptr, status), 1u);
    EXPECT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
    for (uint32_t i = 0; i < 16; ++i) {
      EXPECT_EQ(writesAt(dacRegister(c.channels[i])), (std::vector<uint64_t>{100u + i})) << "entry " << i;
    }
    hwtsp().stop(status);
    hwtsp().cleanup(status);
  }
}

TEST_F(tAOWrite, WritesEveryUpdateSignExtendedAndCountsIt) {
  tStatus2 status;
  prepare({1, 0}, 2, status);
  startClock();
  // Values are interleaved by update in the order of the channel list {1, 0}: 0x8000 and -1 go to
  // channel 1, 0x7FFF and 0 to channel 0. As 32-bit words the negative ones become 0xFFFF8000 and
  // 0xFFFFFFFF, while 0x7FFF stays as it is.
  const int16_t values[] = {static_cast<int16_t>(0x8000), 0x7FFF, -1, 0};
  window().clearLog();
  EXPECT_EQ(hwtsp().write(2, 0, values, nullptr, status), 2u);
  EXPECT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  EXPECT_EQ(writesAt(dacRegister(1)), (std::vector<uint64_t>{0xFFFF8000u, 0xFFFFFFFFu}));
  EXPECT_EQ(writesAt(dacRegister(0)), (std::vector<uint64_t>{0x7FFFu, 0u}));
  EXPECT_EQ(hwtsp().bridgeController()->writesSinceStart(), 2u);
  EXPECT_EQ(writesAt(timerRegister(0x28)), std::vector<uint64_t>{}) << "on time: nothing acknowledged";
  EXPECT_EQ(hwtsp().write(0, 0, values, nullptr, status), 0u) << "no updates asked: nothing";
}

TEST_F(tAOWrite, TheUpdateClocksVariantsEndAsTheSettingsSay) {
  struct tCase {
    const char* name;
    tUpdate kind;
    uint32_t allowLate;
    uint32_t written;
    int32_t code;
  };
  // A late limit of 0: every update after the first is past it.
  const tCase cases[] = {
      {"on time", tUpdate::kOnTime, 0, 3, 0},
      {"late", tUpdate::kLate, 0, 2, kErrHWTSPLateUpdate},
      {"late, allowed", tUpdate::kLate, 1, 3, kWarnHWTSPLateUpdate},
      {"overrun", tUpdate::kOverrun, 0, 2, kErrHWTSPUpdateOverrun},
      {"no push", tUpdate::kNoPush, 0, 2, kErrHWTSPWaitTimedOut},
  };
  // Update 1 is on time in each case and the variant starts with update 2. The update that ends
  // the write is already stored and counted, hence 2 of 3; with late updates allowed all 3 are
  // written and the code is only a warning.
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tStatus2 status;
    prepare({0, 1}, 2, status, c.allowLate, 0);
    tOutputUpdateClock& clock = startClock();
    clock.setUpdate(2, c.kind);
    // A clock that stops pushing: the wait runs out of time.
    if (c.kind == tUpdate::kNoPush) {
      // Update 1 is pinned on time before the rest stop pushing, so the write gets through its
      // first wait and runs out of time in a later one.
      clock.setUpdate(1, tUpdate::kOnTime);
      clock.setEvery(tUpdate::kNoPush);
    }
    const int16_t values[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(hwtsp().write(3, 0, values, nullptr, status), c.written);
    EXPECT_EQ(status.getCode(), c.code) << nTestStatus::whereOf(status);
    // The write's expected error is still in status, so stop gets a fresh one. Without that the
    // check for 0 after cleanup could not tell a failed tear-down from the old code.
    hwtsp().stop(fresh(status));
    hwtsp().cleanup(status);
    ASSERT_EQ(status.getCode(), 0);
  }
}

TEST_F(tAOWrite, AWriterBehindTheClockIsReportedByTheBridge) {
  tStatus2 status;
  prepare({0, 1}, 2, status, 0, 0);
  tOutputUpdateClock& clock = startClock();
  // The clock moves on while the second update's values are stored: the
  // sequence byte had moved before that update's wait began.
  uint32_t stores = 0;
  // Channel 1 is the last entry of {0, 1}, so its second store completes update 2. The extra push
  // then comes after the values are out but before the write starts to wait for that update.
  window().onWrite(dacRegister(1), [&](nSim::tSimRegisterWindow&, uint32_t, uint32_t, uint64_t) {
    if (++stores == 2) clock.pushNow(0);
  });
  const int16_t values[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(hwtsp().write(3, 0, values, nullptr, status), 2u) << "the late update was still written";
  EXPECT_EQ(status.getCode(), kErrHWTSPOverrun);
  // The code alone does not tell which class raised it. The source file kept in the status does.
  EXPECT_EQ(fileOf(status), tLintelOutputHWTSPController::kReportSource);
}

TEST_F(tAOWrite, AnAbortInTheMiddleOfAnUpdateStopsBeforeTheNextChannel) {
  tStatus2 status;
  prepare({0, 1, 2}, 2, status);
  startClock();
  // The abort comes with the second update's first store.
  uint32_t stores = 0;
  // Channel 0 is the first entry, so the cancel arrives with value 4 stored and 5 and 6 still to
  // come. The 4 stays in the log, but its update is incomplete and the result is 1.
  window().onWrite(dacRegister(0), [&](nSim::tSimRegisterWindow&, uint32_t, uint32_t, uint64_t) {
    if (++stores == 2) hwtsp().requestCancel();
  });
  const int16_t values[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  window().clearLog();
  EXPECT_EQ(hwtsp().write(3, 0, values, nullptr, status), 1u) << "the complete updates only";
  EXPECT_EQ(status.getCode(), kErrHWTSPWriteAborted);
  EXPECT_EQ(writesAt(dacRegister(0)), (std::vector<uint64_t>{1, 4}));
  EXPECT_EQ(writesAt(dacRegister(1)), (std::vector<uint64_t>{2})) << "nothing after the abort";
  EXPECT_EQ(writesAt(dacRegister(2)), (std::vector<uint64_t>{3}));
}

TEST_F(tAOWrite, AnAbortInTheLastUpdateIsNotASuccess) {
  tStatus2 status;
  prepare({0, 1}, 2, status);
  startClock();
  // With a single update there is no next one whose start could notice the cancel, so the write
  // has to check again before it reports success.
  window().onWrite(dacRegister(0), [&](nSim::tSimRegisterWindow&, uint32_t, uint32_t, uint64_t) {
    hwtsp().requestCancel();
  });
  const int16_t values[2] = {1, 2};
  EXPECT_EQ(hwtsp().write(1, 0, values, nullptr, status), 0u);
  EXPECT_EQ(status.getCode(), kErrHWTSPWriteAborted);
}

TEST_F(tAOWrite, AnObserversCodeEndsAWaitingWriteWithThatCode) {
  struct tCase {
    const char* name;
    int32_t code;
    int32_t result;
  };
  // Only an error is passed on as the write's result. Zero and the warning 77 still end the wait,
  // but they come out as kErrHWTSPWriteAborted, so that a cut-off write is never taken for a
  // success.
  const tCase cases[] = {
      {"an error", kErrOutputFIFOUnderflow, kErrOutputFIFOUnderflow},
      {"no code", 0, kErrHWTSPWriteAborted},
      {"a warning", 77, kErrHWTSPWriteAborted},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tStatus2 status;
    // The event mode sleeps on the sync object: the observer's signal wakes it.
    prepare({0}, 0, status);
    ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
    startClock(1'000'000'000);  // no push while the write waits
    // The signal is raised from inside the first store, before the write goes to sleep. The
    // controller has to hold the code until the wait begins; if it were lost, the write would end
    // for another reason, such as the timeout.
    window().onWrite(dacRegister(0), [&](nSim::tSimRegisterWindow&, uint32_t, uint32_t, uint64_t) {
      hwtsp().hardwareEventObserver().onHardwareEvent(c.code);
    });
    const int16_t values[3] = {1, 2, 3};
    EXPECT_EQ(hwtsp().write(3, 0, values, nullptr, status), 0u);
    EXPECT_EQ(status.getCode(), c.result);
    // Removed before stop and cleanup, so that a store to this register during tear-down cannot
    // signal the controller again.
    window().onWrite(dacRegister(0), nullptr);
    hwtsp().stop(fresh(status));
    hwtsp().cleanup(status);
    ASSERT_EQ(status.getCode(), 0);
  }
}

TEST_F(tAOWrite, AfterCleanupAWriteStoresNothing) {
  tStatus2 status;
  prepare({0, 1}, 2, status);
  startClock();
  hwtsp().stop(status);
  hwtsp().cleanup(status);
  // Cleanup empties the channel list, which leaves a later write no entry to store. The test fixes
  // only that no DAC register is touched; it does not look at the later write's result or status.
  EXPECT_EQ(hwtsp().channelCount(), 0u);
  const int16_t values[2] = {1, 2};
  window().clearLog();
  hwtsp().write(1, 0, values, nullptr, status);
  EXPECT_EQ(writesAt(dacRegister(0)), std::vector<uint64_t>{});
  EXPECT_EQ(writesAt(dacRegister(1)), std::vector<uint64_t>{});
}

}  // namespace
}  // namespace nAOHWTSPTest
