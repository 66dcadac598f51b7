// The input controller's reads over the running stream engine: one and
// three new samples with their credits, late reports and their threshold,
// offset counter mode, the waits ending by timeout, abort, signal and
// arrival, the byte-count wait, sample layouts and the ring's wrap, the
// resolvers, the overrun check, and what a read refuses.
#include <gtest/gtest.h>

#include "inputTestSupport.h"
#include "testkit/sweep.h"

namespace nHWTSPTest {
namespace {

using namespace nInputHWTSP;

// In milliseconds of the virtual clock, which the fixture turns on, so a wait that runs its full
// length costs no real time. At the default period of 1,000,000 ns it spans 100 samples, enough
// that a sample which is due arrives before the read gives up.
constexpr uint32_t kTimeout = 100;  // ms
// A period the tests that wait in vain never reach.
constexpr uint64_t kNever = 3'600'000'000'000ull;

// Each test builds engine, ring and controller with run(), moves the virtual clock with samples()
// so that the engine pushes counters and entries, then reads and checks four things together: the
// result, the values, the status and the bytes written back as credit. The values need no stored
// data: expectedSet() derives them from the counter, which steps down in 24 bits. Tests that loop
// over cases call stop and discard() before the next run(), because create() overwrites the event
// pointer without closing the old event.
class tInputRead : public tInputFixture {};

TEST_F(tInputRead, OneNewSampleIsReadFromTheFirstEntryAndItsBytesCredited) {
  run();
  // An ASSERT inside run() leaves only run() itself, so the test must ask for the failure; going
  // on would use a controller that may not exist.
  ASSERT_FALSE(HasFatalFailure());
  samples(1);
  tStatus2 status;
  tRead r = read(kTimeout, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(r.result, 1u);
  // The counter has 24 bits, so 0 minus 1 gives 0xFFFFFF. With the default two samples the
  // expected set is (0xFFFFFF << 8) | k, that is 0xFFFFFF00 and 0xFFFFFF01.
  EXPECT_EQ(r.values, expectedSet(0xFFFFFF)) << "the counter stepped down from 0";
  // An entry is 2 samples of 4 bytes plus the 4-byte sequence word, 12 bytes. run() clears the
  // window's log after start, so the list holds only what the reads wrote.
  EXPECT_EQ(credits(), (std::vector<uint64_t>{12}));
  EXPECT_EQ(controller().lastCounter(), 0xFFFFFFu);
  // The index names the entry last read, not the next one: 0 after the first sample, 1 after the
  // second.
  EXPECT_EQ(controller().readIndex(), 0u);
  EXPECT_EQ(controller().consumedBytes(), 12u);

  samples(1);
  r = read(kTimeout, status);
  EXPECT_EQ(r.result, 1u);
  EXPECT_EQ(r.values, expectedSet(0xFFFFFE));
  // The log adds up over the test, so the second read shows as another 12. A credit is the bytes
  // freed by that one read, not a running total.
  EXPECT_EQ(credits(), (std::vector<uint64_t>{12, 12}));
  EXPECT_EQ(controller().readIndex(), 1u);
  EXPECT_EQ(status.getCode(), 0);
}

// Skipped samples have to be credited as well, or the engine would run out of ring space although
// nobody needs those entries any more. Three samples take the counter from 0 to 0xFFFFFD, the read
// goes straight to entry 2, and one write returns 3 * 12 = 36 bytes.
TEST_F(tInputRead, ThreeNewSamplesGiveTheNewestAndCreditAllThree) {
  struct tCase {
    const char* name;
    uint32_t late;
    uint32_t tolerate;
    uint32_t threshold;
    int32_t code;
  };
  // The threshold is compared with the reads since start, which is 0 at the first read: a
  // threshold of 0 reports at once, a threshold of 1 not yet. Tolerating changes the error into a
  // warning and leaves the rest of the read as it was.
  const tCase cases[] = {
      {"late reporting off", 0, 0, 0, 0},
      {"late, threshold reached", 1, 0, 0, kErrHWTSPLateRead},
      {"late and tolerated", 1, 1, 0, kWarnHWTSPLateRead},
      {"threshold not reached", 1, 0, 1, 0},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tInputSetup setup;
    setup.late = c.late;
    setup.tolerate = c.tolerate;
    setup.threshold = c.threshold;
    run(setup);
    ASSERT_FALSE(HasFatalFailure());
    samples(3);
    tStatus2 status;
    tRead r = read(kTimeout, status);
    EXPECT_EQ(r.result, 1u) << "the newest set is returned, reported or not";
    EXPECT_EQ(r.values, expectedSet(0xFFFFFD));
    EXPECT_EQ(credits(), (std::vector<uint64_t>{36}));
    EXPECT_EQ(controller().readIndex(), 2u);
    EXPECT_EQ(status.getCode(), c.code);
    if (c.code != 0) {
      EXPECT_EQ(fileOf(status), tLintelInputHWTSPController::kReportSource);
    }
    // The status is cleared first, so that stop does not begin with the late-read error the case
    // has just checked.
    controller().stop(fresh(status));
    discard();
  }
}

// Two samples for one read make it late. The status enters with an earlier warning: the tolerated
// report is itself a warning and must leave the first one in place, while the untolerated one is
// an error and outranks it.
TEST_F(tInputRead, ATolerantLateReportNeverReplacesAWarningButAnErrorDoes) {
  for (uint32_t tolerate : {1u, 0u}) {
    tInputSetup setup;
    setup.late = 1;
    setup.tolerate = tolerate;
    setup.threshold = 0;
    run(setup);
    ASSERT_FALSE(HasFatalFailure());
    samples(2);
    tStatus2 status;
    status.setCode(kWarnCounterWentBackwards, "vqtesslk", "earlier", 1);
    EXPECT_EQ(read(kTimeout, status).result, 1u);
    EXPECT_EQ(status.getCode(), tolerate != 0 ? kWarnCounterWentBackwards : kErrHWTSPLateRead);
    controller().stop(fresh(status));
    discard();
  }
}

// With a threshold of 2 the three late reads meet a count of 0, 1 and 2, so only the third is
// reported. The count does not go past the threshold.
TEST_F(tInputRead, LateReportsBeginOnceTheReadsSinceStartReachTheThreshold) {
  tInputSetup setup;
  setup.late = 1;
  setup.threshold = 2;
  run(setup);
  ASSERT_FALSE(HasFatalFailure());
  tStatus2 status;
  samples(3);
  EXPECT_EQ(read(kTimeout, status).result, 1u);
  samples(3);
  EXPECT_EQ(read(kTimeout, status).result, 1u);
  EXPECT_EQ(status.getCode(), 0) << "reads since start 0 and 1: below the threshold";
  EXPECT_EQ(controller().readsSinceStart(), 2u);
  samples(3);
  EXPECT_EQ(read(kTimeout, status).result, 1u);
  EXPECT_EQ(status.getCode(), kErrHWTSPLateRead);
  EXPECT_EQ(controller().readsSinceStart(), 2u) << "the count stops at the threshold";

  // A new start counts again from 0.
  controller().stop(fresh(status));
  // The ring and the settings are kept over stop and start. The read that follows is again three
  // samples late, but its count is 0 and below 2, so the status stays clean.
  controller().start(status);
  samples(3);
  EXPECT_EQ(read(kTimeout, status).result, 1u);
  EXPECT_EQ(status.getCode(), 0);
}

// In this mode a read does not wait for the counter to move. The count starts one step further on,
// at 0xFFFFFF instead of 0, so the first sample carries 0xFFFFFE.
TEST_F(tInputRead, OffsetCounterModeReturnsThePreviousSetWhenNothingIsNew) {
  tInputSetup setup;
  setup.offsetMode = 1;
  setup.late = 1;
  setup.threshold = 0;
  run(setup);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(controller().currentCounter(), 0xFFFFFFu) << "the offset mode starts at 0xFFFFFF";
  samples(1);
  tStatus2 status;
  tRead first = read(kTimeout, status);
  EXPECT_EQ(first.result, 1u);
  EXPECT_EQ(first.values, expectedSet(0xFFFFFE));
  EXPECT_EQ(status.getCode(), 0) << "one new sample is on time";

  tRead again = read(kTimeout, status);
  EXPECT_EQ(again.result, 1u) << "at once, without waiting";
  EXPECT_EQ(again.values, first.values);
  EXPECT_EQ(status.getCode(), kWarnHWTSPNoNewSample);
  // The repeated read still writes the credit register, with 0 bytes, because it freed no new
  // entry. Crediting 12 again would let the engine write over entries not yet read.
  EXPECT_EQ(credits(), (std::vector<uint64_t>{12, 0}));

  // Only on a clean status.
  tStatus2 warned;
  warned.setCode(kWarnCounterWentBackwards, "vqtesslk", "earlier", 1);
  // The set is returned as before, but the warning about no new sample must not replace one
  // already in the status.
  EXPECT_EQ(read(kTimeout, warned).result, 1u);
  EXPECT_EQ(warned.getCode(), kWarnCounterWentBackwards);

  // Two new samples are late here too.
  samples(2);
  tRead late = read(kTimeout, fresh(status));
  // From 0xFFFFFE two samples lead to 0xFFFFFC. The repeated reads in between did not move the
  // counter, so the distance is 2 and the read is late.
  EXPECT_EQ(late.values, expectedSet(0xFFFFFC));
  EXPECT_EQ(status.getCode(), kErrHWTSPLateRead);
}

// A timeout must leave the controller as it was: no credit written, and last counter and consumed
// bytes still 0, so that a later read starts from the same place.
TEST_F(tInputRead, ACounterWaitThatSeesNothingTimesOutInEachMode) {
  struct tCase {
    const char* name;
    uint32_t mode;
    uint32_t timeout;
  };
  // A spin never moves the clock: only a timer with no time left ends it.
  const tCase cases[] = {
      {"spin", kWaitSpin, 0},
      {"spin with yield", kWaitYield, 5},
      {"event", kWaitEvent, 5},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tInputSetup setup;
    setup.counterWait = c.mode;
    setup.periodNanoseconds = kNever;
    run(setup);
    ASSERT_FALSE(HasFatalFailure());
    uint64_t before = tClock::nowNanoseconds();
    tStatus2 status;
    tRead r = read(c.timeout, status);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(status.getCode(), kErrHWTSPWaitTimedOut);
    EXPECT_EQ(fileOf(status), tLintelInputHWTSPController::kSource);
    EXPECT_GE(tClock::nowNanoseconds() - before, uint64_t{c.timeout} * 1'000'000);
    EXPECT_TRUE(credits().empty());
    EXPECT_EQ(controller().lastCounter(), 0u) << "nothing consumed";
    EXPECT_EQ(controller().consumedBytes(), 0u);
    controller().stop(fresh(status));
    discard();
  }
}

// The counter and the entry must be looked at before the timer is. Were the timer asked first, a
// timeout of 0 would fail even with the sample in the ring.
TEST_F(tInputRead, AWaitWithNoTimeLeftStillTakesWhatIsAlreadyThere) {
  for (uint32_t mode : {kWaitSpin, kWaitYield}) {
    SCOPED_TRACE(mode);
    tInputSetup setup;
    setup.counterWait = mode;
    setup.entryWait = mode;
    run(setup);
    ASSERT_FALSE(HasFatalFailure());
    samples(1);
    tStatus2 status;
    tRead r = read(0, status);
    EXPECT_EQ(status.getCode(), 0) << "the sample came in time: a look at it is not a timeout";
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(r.values, expectedSet(0xFFFFFF));
    controller().stop(fresh(status));
    discard();
  }
}

TEST_F(tInputRead, ASampleThatComesAtTheLastLookIsNotATimeout) {
  // The read's timer runs out at 5 ms; the sample comes with the first
  // yield after that, the look that ends the wait.
  tInputSetup setup;
  // This is 1 microsecond past the 5 ms of the read. A wait that gave up as soon as its timer ran
  // out, without looking once more, would report a timeout here.
  setup.periodNanoseconds = 5'001'000;
  run(setup);
  ASSERT_FALSE(HasFatalFailure());
  tStatus2 status;
  tRead r = read(5, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(r.result, 1u);
  EXPECT_EQ(r.values, expectedSet(0xFFFFFF));
}

// The abort comes before the read, so it has to be kept as a flag and not only as a wake-up. It
// outlasts the read as well: the second read ends in the same way, and only start clears it.
TEST_F(tInputRead, AbortEndsEveryWaitAtOnceWithoutAnError) {
  for (uint32_t mode : {kWaitSpin, kWaitYield, kWaitEvent}) {
    SCOPED_TRACE(mode);
    tInputSetup setup;
    setup.counterWait = mode;
    setup.periodNanoseconds = kNever;
    run(setup);
    ASSERT_FALSE(HasFatalFailure());
    controller().abort();
    tStatus2 status;
    // No timeout: only the flag can end these waits.
    EXPECT_EQ(read(kNoTimeout, status).result, 0u);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_TRUE(credits().empty());
    EXPECT_EQ(read(kNoTimeout, status).result, 0u) << "until the next start";

    controller().stop(status);
    controller().start(status);
    EXPECT_FALSE(controller().abortRequested()) << "start clears the flag";
    controller().stop(status);
    discard();
  }
}

// No sample is there at the call; the yields themselves move the virtual clock on to the first
// tick at 1 ms. The upper bound leaves 0.1 ms for the steps of the clock and catches a wait that
// runs on after the sample has come.
TEST_F(tInputRead, AYieldingWaitEndsWhenTheSampleArrives) {
  run();
  ASSERT_FALSE(HasFatalFailure());
  uint64_t before = tClock::nowNanoseconds();
  tStatus2 status;
  tRead r = read(kTimeout, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(r.result, 1u);
  EXPECT_EQ(r.values, expectedSet(0xFFFFFF));
  uint64_t waited = tClock::nowNanoseconds() - before;
  EXPECT_GE(waited, 1'000'000u) << "it waited for the first tick";
  EXPECT_LT(waited, 1'100'000u) << "and not much longer";
}

TEST_F(tInputRead, TheEventWaitSleepsOnTheOwnersEvent) {
  tInputSetup setup;
  setup.counterWait = kWaitEvent;
  run(setup);
  ASSERT_FALSE(HasFatalFailure());
  tStatus2 status;
  samples(1);
  counterEvent()->signal();
  // The sample is already pushed when the read begins, so it returns even though it has no
  // timeout.
  tRead r = read(kNoTimeout, status);
  EXPECT_EQ(r.result, 1u);
  EXPECT_EQ(r.values, expectedSet(0xFFFFFF));

  // A signal left over from an earlier sample does not end the wait: it is
  // cleared before the wait, and the wait runs to its time. The sample that
  // came as the time ran out is taken.
  counterEvent()->signal();
  uint64_t before = tClock::nowNanoseconds();
  // Nothing signals the event during this read, so it lasts the full 100 ms while the engine goes
  // on sampling every 1 ms. Late reporting is off in this setup, which is why skipping that many
  // samples leaves the status clean.
  r = read(kTimeout, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(r.result, 1u);
  EXPECT_GE(tClock::nowNanoseconds() - before, uint64_t{kTimeout} * 1'000'000);
  EXPECT_EQ(controller().lastCounter(), engine().counter()) << "the newest of what came during the wait";
}

// The pushed counter and the entry in the ring arrive separately, so a new counter does not yet
// mean that the data can be copied. The read needs a second wait for the entry, and when that one
// fails it must consume nothing.
TEST_F(tInputRead, TheEntryWaitWaitsForTheSequenceWordOfTheNewestSample) {
  struct tCase {
    const char* name;
    uint32_t mode;
    uint64_t latency;
    uint32_t timeout;
    int32_t code;
  };
  const tCase cases[] = {
      {"yield, lands in time", kWaitYield, 300'000, kTimeout, 0},
      {"yield, never lands", kWaitYield, kNever, 5, kErrHWTSPWaitTimedOut},
      {"spin with no time left, not there", kWaitSpin, kNever, 0, kErrHWTSPWaitTimedOut},
      {"byte count, lands during the wait", kWaitEvent, 300'000, kTimeout, 0},
      {"byte count, never lands", kWaitEvent, kNever, 5, kErrHWTSPWaitTimedOut},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tInputSetup setup;
    setup.entryWait = c.mode;
    setup.entryLatencyNanoseconds = c.latency;
    // At 10 ms the next sample stays clear of both the 0.3 ms latency and the 5 ms timeout, so the
    // read deals with one sample only.
    setup.periodNanoseconds = 10'000'000;
    run(setup);
    ASSERT_FALSE(HasFatalFailure());
    samples(1);
    ASSERT_EQ(slotWords(kSlot)[1] & kCounterMask, 0xFFFFFFu) << "the counter is pushed before the entry lands";
    tStatus2 status;
    tRead r = read(c.timeout, status);
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_EQ(r.result, c.code == 0 ? 1u : 0u);
    if (c.code == 0) {
      EXPECT_EQ(r.values, expectedSet(0xFFFFFF));
    } else {
      EXPECT_TRUE(credits().empty()) << "nothing consumed";
    }
    if (c.mode == kWaitEvent) {
      // Nothing has been consumed yet, so the first entry ends at byte 0 + 12 of the channel's
      // count.
      EXPECT_EQ(writesAt(kChannelBase + 0x90), (std::vector<uint64_t>{12})) << "the mark: the end of the entry";
      EXPECT_EQ(writesAt(kChannelBase + 0x58), (std::vector<uint64_t>{0x02000000}));
    }
    controller().stop(fresh(status));
    discard();
  }
}

// With no entry latency the sequence word is in the ring when the read looks, so the register that
// takes the mark must stay untouched.
TEST_F(tInputRead, TheByteCountWaitIsNotArmedForAnEntryAlreadyThere) {
  tInputSetup setup;
  setup.entryWait = kWaitEvent;
  run(setup);
  ASSERT_FALSE(HasFatalFailure());
  samples(1);
  tStatus2 status;
  EXPECT_EQ(read(kTimeout, status).result, 1u);
  EXPECT_TRUE(writesAt(kChannelBase + 0x90).empty());
}

// Follows the mark from the read that sets it to the event it wakes. The first read sets the mark
// and times out, and the event must still be unsignalled then; otherwise the later check would
// prove nothing about the interrupt.
TEST_F(tInputRead, TheMarksInterruptReachesTheEntryEventThroughTheChannel) {
  tInputSetup setup;
  setup.entryWait = kWaitEvent;
  setup.entryLatencyNanoseconds = kNever;
  setup.periodNanoseconds = kNever;
  run(setup);
  ASSERT_FALSE(HasFatalFailure());
  // The period is never reached in this test, so the one sample is made by hand: its counter is
  // pushed while its entry is held back.
  engine().tick();
  tStatus2 status;
  EXPECT_EQ(read(5, status).result, 0u);
  EXPECT_EQ(status.getCode(), kErrHWTSPWaitTimedOut);
  EXPECT_EQ(controller().entryEvent()->wait(0), kSyncWaitTimedOut);

  // The entry lands: the channel's byte count passes the mark, the bridge
  // pushes the channel's status word, the controller's deferred service
  // hands it to the channel, and the channel to its client.
  uint32_t raised = model().interruptsRaised();
  engine().completeEntries();
  EXPECT_EQ(engine().countInterrupts(), 1u);
  EXPECT_EQ(model().interruptsRaised(), raised + 1);
  EXPECT_EQ(controller().entryEvent()->wait(0), 0) << "signalled by onStatusBit25";

  // The read that timed out consumed nothing, so this one finds the same counter and returns the
  // set of 0xFFFFFF.
  tRead r = read(kTimeout, fresh(status));
  EXPECT_EQ(r.result, 1u) << "the entry is there now";
  EXPECT_EQ(r.values, expectedSet(0xFFFFFF));
}

TEST_F(tInputRead, AnEntryWaitThatFailsLetsTheResolverNameTheCause) {
  tInputSetup setup;
  setup.entryLatencyNanoseconds = kNever;
  setup.periodNanoseconds = 2'000'000;
  run(setup);
  ASSERT_FALSE(HasFatalFailure());
  samples(1);
  // The next push, during the wait, carries status bit 25.
  engine().setStatusBits(1u << 25);
  // The first push was at 2 ms and the next is due at 4 ms; the wait runs from 2 to 5 ms and so
  // sees the changed status word. A timeout of less than 2 ms would end before it.
  tStatus2 status;
  EXPECT_EQ(read(3, status).result, 0u);
  EXPECT_EQ(status.getCode(), kErrHWTSPStatusBit25) << "the resolver's error replaces the timeout";
  EXPECT_EQ(fileOf(status), tQTM3AI_HWTSPErrorResolver::kSource);
}

// The source is stepped by slot size, but the caller's buffer is packed by sample width: with
// 16-bit samples in 4-byte slots, sample 1 lies at byte 4 of the entry and at byte 2 of the
// buffer. A copy using one stride for both would pass only where the two are equal.
TEST_F(tInputRead, SampleLayoutsAreCopiedAtTheirSlotStrideRoundTheWholeRing) {
  struct tCase {
    const char* name;
    uint32_t samples;
    uint32_t width;
    uint32_t slot;
  };
  const tCase cases[] = {
      {"32-bit samples", 2, 4, 4},
      {"16-bit samples in 4-byte slots", 3, 2, 4},
      {"16-bit samples in 2-byte slots", 3, 2, 2},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tInputSetup setup;
    setup.samples = c.samples;
    setup.width = c.width;
    setup.slotSize = c.slot;
    setup.minimumRingBytes = 64;
    run(setup);
    ASSERT_FALSE(HasFatalFailure());
    const uint32_t entries = controller().ringEntries();
    tStatus2 status;
    // Twice round the ring, one sample at a time: the last entry and the
    // wrap back to the first.
    for (uint32_t k = 0; k < 2 * entries + 1; ++k) {
      samples(1);
      tRead r = read(kTimeout, status);
      ASSERT_EQ(status.getCode(), 0) << "read " << k;
      ASSERT_EQ(r.result, 1u);
      // Read 0 expects counter 0xFFFFFF and read 1 expects 0xFFFFFE; for 16-bit samples only the
      // low half is kept, so read 1 gives 0xFE00, 0xFE01 and 0xFE02.
      ASSERT_EQ(r.values, expectedSet((0xFFFFFF - k) & kCounterMask)) << "read " << k;
      ASSERT_EQ(controller().readIndex(), k % entries);
    }
    EXPECT_EQ(engine().lostSamples(), 0u) << "every credit came back";
    controller().stop(status);
    discard();
  }
}

TEST_F(tInputRead, ARingOnScatteredPagesIsFollowedThroughAListOfManyPages) {
  // Three ring pages on frames no two of which are adjacent, described by a
  // list whose pages hold two entries each: entries straddle the ring's
  // page boundaries, and the device follows the list's links.
  nBusTest::tPhysicalMemory::setPlacement(0x30000, 3);
  tInputSetup setup;
  setup.samples = 2;
  setup.minimumRingBytes = 3 * 4096;
  setup.sglPageSize = 48;
  // The placement set above has to be in force before this call, since the ring's pages are
  // allocated in it.
  run(setup);
  ASSERT_FALSE(HasFatalFailure());
  // 12288 bytes hold 1024 entries of 12. A page of 4096 is no multiple of 12: entry 341 starts at
  // byte 4092 and has 4 bytes on the first page and 8 on the second.
  EXPECT_EQ(controller().ringEntries(), 1024u);
  EXPECT_EQ(controller().dmaMap().getSegmentCount(), 3u);
  EXPECT_GT(controller().scatterGatherList().getPageCount(), 1u);
  EXPECT_EQ(engine().segments().size() % 3, 0u) << "the ring's three segments, repeated to fill the list";
  tStatus2 status;
  // The two extra reads go back to entries 0 and 1, so the device has to find its way from the end
  // of the ring to the first page again.
  for (uint32_t k = 0; k < 1024 + 2; ++k) {
    samples(1);
    tRead r = read(kTimeout, status);
    ASSERT_EQ(status.getCode(), 0) << "read " << k;
    ASSERT_EQ(r.values, expectedSet((0xFFFFFF - k) & kCounterMask)) << "read " << k;
  }
  controller().stop(status);
  EXPECT_EQ(status.getCode(), 0);
}

// The settings are changed after the ring was configured for 8 sample bytes per entry. A read must
// check them before it credits or moves on, or a refused read would lose the sample.
TEST_F(tInputRead, AWidthOrSlotThatDoesNotFitConsumesNothing) {
  run();
  ASSERT_FALSE(HasFatalFailure());
  samples(1);
  struct tCase {
    const char* name;
    uint32_t width;
    uint32_t slot;
    uint32_t samples;
  };
  // The last case asks for 3 * 4 = 12 sample bytes where the entry has 8, so the copy would run
  // into the sequence word.
  const tCase cases[] = {
      {"width 3", 3, 4, 2},
      {"width 4 in 2-byte slots", 4, 2, 2},
      {"more samples than the entry holds", 4, 4, 3},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tInputHWTSPSettings& s = controller().settings();
    s.sampleWidth = c.width;
    s.slotSize = c.slot;
    s.samplesPerEntry = c.samples;
    uint32_t buffer[8] = {};
    tStatus2 status;
    EXPECT_EQ(controller().read(buffer, kTimeout, status), 0u) << "not consumed";
    EXPECT_EQ(status.getCode(), kErrIndexOutOfRange);
    EXPECT_TRUE(credits().empty());
    EXPECT_EQ(controller().lastCounter(), 0u);
    EXPECT_EQ(controller().consumedBytes(), 0u);
    s.sampleWidth = 4;
    s.slotSize = 4;
    s.samplesPerEntry = 2;
  }
  // So the sample is still there for a read that can take it.
  tStatus2 status;
  tRead r = read(kTimeout, status);
  EXPECT_EQ(r.result, 1u);
  EXPECT_EQ(r.values, expectedSet(0xFFFFFF));
  EXPECT_EQ(credits(), (std::vector<uint64_t>{12}));
}

// Goes through the controller's states in order: configured but not started, running, stopped,
// then without ring and channel. The missing buffer is tried while running, so that the refusal is
// due to the pointer and not to the state.
TEST_F(tInputRead, ReadsAndOverrunChecksAreRefusedWithoutARunningRing) {
  attachAndConfigure();
  ASSERT_FALSE(HasFatalFailure());
  uint32_t buffer[4];
  tStatus2 status;
  EXPECT_EQ(controller().read(buffer, kTimeout, status), 0u);
  EXPECT_EQ(status.getCode(), kErrNotAllowed) << "never started";

  controller().start(fresh(status));
  EXPECT_EQ(controller().read(nullptr, kTimeout, status), 0u);
  EXPECT_EQ(status.getCode(), kErrMissingObject);
  controller().stop(fresh(status));
  ASSERT_EQ(status.getCode(), 0);

  // Detached and unbound: no ring to index (N would be 0).
  controller().detachHostBuffer();
  controller().unbind(status);
  EXPECT_EQ(channel().enabledSources(), 0u) << "disarmed";
  EXPECT_EQ(controller().read(buffer, kTimeout, status), 0u);
  EXPECT_EQ(status.getCode(), kErrNotAllowed);
  controller().checkOverrun(fresh(status));
  EXPECT_EQ(status.getCode(), kErrNotAllowed);
  controller().start(fresh(status));
  EXPECT_EQ(status.getCode(), kErrNotAllowed);
}

TEST_F(tInputRead, ResolversTurnStatusBitsIntoTheirErrors) {
  struct tCase {
    const char* name;
    bool quartz;
    uint32_t word;
    uint32_t expected;
    uint32_t entries;
    int32_t code;
  };
  // The low 24 bits of the word are the counter, the bits above are status. The gap is expected
  // minus counter, since the counter steps down: 0x91 - 0x10 = 129 is more than 128 entries, 0x90
  // - 0x10 = 128 is not. Across the wrap, 0x10 - 0xFFFFF0 is 32 in 24 bits, more than 16.
  const tCase cases[] = {
      {"bit 26", false, 0x04000010, 0x11, 128, kErrHWTSPStatusBit26},
      {"bit 25", false, 0x02000010, 0x11, 128, kErrHWTSPStatusBit25},
      {"bit 24", false, 0x01000010, 0x11, 128, kErrHWTSPSampleMissed},
      {"bit 26 before 24", false, 0x05000010, 0x11, 128, kErrHWTSPStatusBit26},
      {"other bits", false, 0x88000010, 0x11, 128, 0},
      {"a gap the QTM3 resolver does not look at", false, 0x10, 0x800, 128, 0},
      {"Quartz: a gap longer than the ring", true, 0x10, 0x91, 128, kErrHWTSPSampleMissed},
      {"Quartz: a gap of the ring's length", true, 0x10, 0x90, 128, 0},
      {"Quartz: the gap across the counter's wrap", true, 0xFFFFF0, 0x10, 16, kErrHWTSPSampleMissed},
      {"Quartz: then the bits", true, 0x02000010, 0x11, 128, kErrHWTSPStatusBit25},
  };
  tQTM3AI_HWTSPErrorResolver qtm3;
  tQuartzAI_HWTSPErrorResolver quartz;
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tStatus2 status;
    // The two resolvers are different classes with no common type for the conditional, so one side
    // is cast to the interface and the other converts to it.
    iHWTSPErrorResolver& resolver = c.quartz ? static_cast<iHWTSPErrorResolver&>(quartz) : qtm3;
    resolver.resolve(c.word, c.expected, c.entries, status);
    EXPECT_EQ(status.getCode(), c.code);
    tStatus2 failedStatus;
    fail(failedStatus);
    resolver.resolve(c.word, c.expected, c.entries, failedStatus);
    // A status that has already failed keeps its first error, whatever the word says.
    EXPECT_EQ(failedStatus.getCode(), -50150);
  }
}

// The ring has 48 / 12 = 4 entries and nothing is credited in between, so samples 5 and 6 find no
// room. Unlike a late read this is an error even with late reporting off, and no set is returned.
TEST_F(tInputRead, AFullRingLosesSamplesAndTheReadSaysSo) {
  tInputSetup setup;
  setup.minimumRingBytes = 48;  // four entries
  run(setup);
  ASSERT_FALSE(HasFatalFailure());
  samples(6);
  EXPECT_EQ(engine().lostSamples(), 2u) << "four entries of credit, six samples";
  tStatus2 status;
  EXPECT_EQ(read(kTimeout, status).result, 0u);
  EXPECT_EQ(status.getCode(), kErrHWTSPSampleMissed);
  EXPECT_TRUE(credits().empty());
}

// The check is meant to be called before the next sample arrives. With no extra sample it waits
// for that one and is content; a sample that came before the call is an overrun, even though it
// directly follows the one read.
TEST_F(tInputRead, TheOverrunCheckWaitsForTheNextSampleAndReportsAGap) {
  struct tCase {
    const char* name;
    uint32_t extra;  // samples between the read and the check
    uint32_t tolerate;
    uint32_t threshold;
    int32_t code;
  };
  // One read has been made, so the count is 1: at a threshold of 0 the overrun is reported, at 5
  // it is not. Late reporting is off in these cases and has no say in it.
  const tCase cases[] = {
      {"the next sample follows", 0, 0, 0, 0},
      {"one more came before the check", 1, 0, 0, kErrHWTSPOverrun},
      {"tolerated", 1, 1, 0, kWarnHWTSPOverrun},
      {"below the threshold", 1, 0, 5, 0},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tInputSetup setup;
    setup.tolerate = c.tolerate;
    setup.threshold = c.threshold;
    run(setup);
    ASSERT_FALSE(HasFatalFailure());
    // Set after run(), because it belongs to the controller that run() has just built.
    controller().setOverrunTimeout(kTimeout);
    samples(1);
    tStatus2 status;
    ASSERT_EQ(read(kTimeout, status).result, 1u);
    samples(c.extra);
    controller().checkOverrun(status);
    EXPECT_EQ(status.getCode(), c.code);
    controller().stop(fresh(status));
    discard();
  }
}

TEST_F(tInputRead, AnOverrunCheckEndedByAbortOrTimeoutReportsNoOverrun) {
  tInputSetup setup;
  // From the first read on an overrun would be reported, so the codes below cannot come from a
  // threshold that hides one.
  setup.threshold = 0;
  setup.periodNanoseconds = kNever;
  run(setup);
  ASSERT_FALSE(HasFatalFailure());
  controller().setOverrunTimeout(5);
  tStatus2 status;
  controller().checkOverrun(status);
  EXPECT_EQ(status.getCode(), kErrHWTSPWaitTimedOut);

  controller().setOverrunTimeout(kNoTimeout);
  controller().abort();
  controller().checkOverrun(fresh(status));
  EXPECT_EQ(status.getCode(), 0) << "no sample came, so none came out of turn";
}

}  // namespace
}  // namespace nHWTSPTest

namespace nHWTSPTest {
namespace {

// Its entry event is what the byte-count wait sleeps on and what an abort
// signals: a controller whose event cannot be had is not built.
TEST_F(tInputRead, EveryFailedAllocationOfTheControllerIsReportedOrItIsWhole) {
  uint64_t refused = 0;
  nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
    tStatus2 status;
    // create() hands its failures back in the status instead of asserting, as they are expected
    // here. Nothing is attached, so the runs cover the building of the controller alone.
    create(tInputSetup{}, status);
    // Without the controller object itself there is nothing to look at.
    if (hasController()) {
      if (failed(status)) {
        ++refused;
      } else {
        EXPECT_NE(controller().entryEvent(), nullptr);
      }
    }
    // Done in each run, failed or not: the next create() would otherwise lose the open event, and
    // the fixture's count of live objects at the end would not come out even.
    discard();
  });
  // Guards against a sweep that reaches no allocation whose failure is reported; the checks above
  // would then pass without having tested a refusal.
  EXPECT_GT(refused, 0u);
}

}  // namespace
}  // namespace nHWTSPTest
