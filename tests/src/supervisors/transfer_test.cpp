// The immediate input transfer over a journaling reader and a scripted
// FIFO, on the virtual clock: its three waits, the scan arithmetic, the
// finite limit, aborts and hardware events, the timeout with its recovery,
// and the refusals at commit; then the input routable's route table.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "aiSupervisorTestSupport.h"
#include "stream/scheduler.h"
#include "supervisors/tInputRoutable.h"
#include "testkit/statusProbes.h"

namespace nAISupervisorTests {
namespace {

using nVQTESSL100::tInputImmediateTransferPrimitive;
using tWaiter = tInputImmediateTransferPrimitive::tWaiter;

// The transfer is declared after the reader it points to, so it is destroyed first. The clock
// scope leads the list, which keeps the virtual clock in force for as long as the other members
// live.
class Transfer : public testing::Test {
 protected:
  // One scan is 3 samples of 2 bytes, so 6 bytes, and the 64-byte buffer holds ten of them. A test
  // may change the settings until commitWith hands them over.
  void SetUp() override {
    tClock::setYieldStep(1'000'000);  // 1 ms per yield
    settings.samplesPerScan = 3;
    settings.bytesPerSample = 2;
    transfer.setReader(&reader);
  }
  // Settings, commit and start, as the supervisor's codes 1 and 2 do.
  void commitWith(int32_t waitMode) {
    settings.waitMode = waitMode;
    transfer.setSettings(settings);
    tStatus2 status;
    transfer.commit(status);
    transfer.start(status);
    ASSERT_EQ(status.getCode(), 0);
    // Whatever the commit and the start wrote is dropped, so tests compare the journal with just
    // what follows.
    journal.clear();
  }
  // Adds to what the FIFO holds: feed(3) queues 0x100, 0x101 and 0x102. The running values make a
  // lost or shifted sample visible.
  void feed(uint32_t count, uint32_t first = 0x100) {
    for (uint32_t i = 0; i < count; ++i) reader.fifo.samples.push_back(first + i);
  }
  // The timeout is in milliseconds. The whole buffer is offered, so a test of a short buffer calls
  // the transfer itself.
  uint32_t read(uint32_t scans, uint32_t timeout, tStatus2& status) {
    return transfer.read(scans, timeout, buffer, sizeof buffer, &scheduler, status);
  }

  tVirtualClockScope clock;
  tJournal journal;
  tRecordingReader reader{journal};
  tInputImmediateTransferSettingsData settings;
  tInputImmediateTransferPrimitive transfer;
  tStreamScheduler scheduler;
  uint8_t buffer[64] = {};
};

// ---------------------------------------------------------------------------
// Wait modes

struct tWaitCase {
  const char* name;
  int32_t waitMode;
  tWaiter waiter;
  bool signalOnEmpty;     // the timing event comes with the first empty poll
  uint64_t clockMoved;    // ns the read took on the virtual clock
  uint32_t emptyAnswers;  // empty polls the FIFO answered
};

// The read takes two scans of three samples with one empty poll before each sample, so every row
// has 6 empty answers. At 1 ms a yield that makes 6'000'000 ns in the yield row and 0 in the
// others.
const tWaitCase kWaitCases[] = {
    // Polling spins without moving the clock: each empty poll is answered.
    {"PollSpinsOnTheEmptyFlag", 1, tWaiter::kPoll, false, 0, 6},
    // Yielding moves the clock one yield step per empty poll.
    {"YieldYieldsOncePerEmptyPoll", 2, tWaiter::kYield, false, 6'000'000, 6},
    // The event wait returns at the event, without time passing; the FIFO
    // is polled again (and empty once more: the wait is once per scan).
    {"EventWaitsOncePerScan", 0, tWaiter::kEvent, true, 0, 6},
};

class WaitMode : public Transfer, public testing::WithParamInterface<tWaitCase> {};

TEST_P(WaitMode, ReadsEveryScanWhateverTheEmptyPolls) {
  const tWaitCase& c = GetParam();
  commitWith(c.waitMode);
  EXPECT_EQ(transfer.waiter(), c.waiter);
  reader.fifo.emptyPolls = 1;  // before each of the 2 x 3 samples
  // The event is raised on the reading thread from inside the poll, before the wait begins. The
  // waiter has to keep it until then, or the read would time out.
  if (c.signalOnEmpty) reader.fifo.onEmpty = [&] { reader.block13->onEvent(); };
  feed(6);
  const uint64_t before = tClock::nowNanoseconds();
  tStatus2 status;
  EXPECT_EQ(read(2, 1000, status), 2u);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(tClock::nowNanoseconds() - before, c.clockMoved);
  EXPECT_EQ(reader.fifo.emptyAnswers, c.emptyAnswers);
  const uint16_t expected[6] = {0x100, 0x101, 0x102, 0x103, 0x104, 0x105};
  EXPECT_EQ(std::memcmp(buffer, expected, sizeof expected), 0);
  EXPECT_EQ(journal, (tJournal{"start", "start"}));
}

INSTANTIATE_TEST_SUITE_P(Table, WaitMode, testing::ValuesIn(kWaitCases),
                         [](const testing::TestParamInfo<tWaitCase>& info) { return info.param.name; });

// A commit in wait mode 0 attaches the observer, and the uncommit takes it off again, so the
// reader does not keep a pointer to a waiter no longer in use.
TEST_F(Transfer, TheEventWaiterIsTheReadersBlockSource13ObserverWhileCommitted) {
  commitWith(0);
  EXPECT_NE(reader.block13, nullptr);
  EXPECT_EQ(reader.block13->onInterrupt(), 2u);
  tStatus2 status;
  transfer.uncommit(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(journal, (tJournal{"clearBlockSource13Observer"}));
  EXPECT_EQ(transfer.waiter(), tWaiter::kNone);
}

// Nothing is fed and no event is raised, so the wait runs its full 20 ms, which is 20'000'000 ns
// on the virtual clock. The line tells this timeout from the one met without the event wait, which
// has the same code.
TEST_F(Transfer, AnEventThatNeverComesTimesTheWaitOut) {
  commitWith(0);
  const uint64_t before = tClock::nowNanoseconds();
  tStatus2 status;
  EXPECT_EQ(read(1, 20, status), 0u);
  EXPECT_EQ(status.getCode(), kErrInputReadTimedOut);
  EXPECT_EQ(nTestStatus::lineOf(status), tInputImmediateTransferPrimitive::kLineEventTimedOut);
  EXPECT_GE(tClock::nowNanoseconds() - before, 20'000'000u);
  // The recovery ran all the same: the next read finds the reader armed.
  EXPECT_EQ(journal, (tJournal{"start", "stop", "disarm", "fifo.clear", "arm"}));
}

struct tRefusedCase {
  const char* name;
  int32_t waitMode;
  uint32_t bytesPerSample;
  uint32_t line;
};

// Each row breaks one setting and keeps the other valid. Both checks answer with the same code, so
// the line tells which one refused. NoBytesPerSample uses wait mode 0, where a check made too late
// would already have attached the observer.
const tRefusedCase kRefusedCases[] = {
    {"WaitModeThree", 3, 2, tInputImmediateTransferPrimitive::kLineBadWaitMode},
    {"WaitModeMinusOne", -1, 4, tInputImmediateTransferPrimitive::kLineBadWaitMode},
    {"ThreeBytesPerSample", 1, 3, tInputImmediateTransferPrimitive::kLineBadSampleWidth},
    {"NoBytesPerSample", 0, 0, tInputImmediateTransferPrimitive::kLineBadSampleWidth},
};

class RefusedCommit : public Transfer, public testing::WithParamInterface<tRefusedCase> {};

TEST_P(RefusedCommit, AttachesNothing) {
  const tRefusedCase& c = GetParam();
  settings.waitMode = c.waitMode;
  settings.bytesPerSample = c.bytesPerSample;
  transfer.setSettings(settings);
  tStatus2 status;
  transfer.commit(status);
  EXPECT_EQ(status.getCode(), kErrIndexOutOfRange);
  EXPECT_EQ(nTestStatus::lineOf(status), c.line);
  EXPECT_EQ(transfer.waiter(), tWaiter::kNone);
  EXPECT_EQ(reader.block13, nullptr);
  // Not observing the notifier: another transfer may commit on it.
  tInputImmediateTransferPrimitive other;
  settings.waitMode = 1;
  settings.bytesPerSample = 2;
  other.setSettings(settings);
  other.setReader(&reader);
  tStatus2 second;
  other.commit(second);
  EXPECT_EQ(second.getCode(), 0);
  other.uncommit(second);
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedCommit, testing::ValuesIn(kRefusedCases),
                         [](const testing::TestParamInfo<tRefusedCase>& info) { return info.param.name; });

// The commit accepted a width of 2, so the read has to check the width again. It does so before it
// touches the FIFO, and no sample is taken out and lost.
TEST_F(Transfer, AWidthChangedAfterTheCommitReadsNothing) {
  commitWith(1);
  settings.bytesPerSample = 3;
  transfer.setSettings(settings);
  feed(3);
  tStatus2 status;
  EXPECT_EQ(read(1, 1000, status), 0u);
  EXPECT_EQ(status.getCode(), kErrIndexOutOfRange);
  EXPECT_EQ(reader.fifo.reads, 0u);
  EXPECT_EQ(transfer.samplesRead(), 0u);
}

// ---------------------------------------------------------------------------
// Scans

TEST_F(Transfer, TwoScansOfThreeTwoByteSamplesAdvanceTwelveBytes) {
  commitWith(1);
  feed(6);
  std::memset(buffer, 0xEE, sizeof buffer);
  tStatus2 status;
  EXPECT_EQ(read(2, 1000, status), 2u);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(buffer[11], 0x01);  // the sixth sample's high byte
  EXPECT_EQ(buffer[12], 0xEE);  // untouched after 12 bytes
  EXPECT_EQ(reader.checks, 6u);  // after every sample
  // Counts whole scans, not single samples: 2 after six samples.
  EXPECT_EQ(transfer.samplesRead(), 2u);
}

TEST_F(Transfer, FourByteSamplesAreStoredWhole) {
  settings.bytesPerSample = 4;
  settings.samplesPerScan = 2;
  commitWith(1);
  reader.fifo.samples = {0x12345678, 0x9ABCDEF0};
  tStatus2 status;
  EXPECT_EQ(read(1, 1000, status), 1u);
  const uint32_t expected[2] = {0x12345678, 0x9ABCDEF0};
  EXPECT_EQ(std::memcmp(buffer, expected, sizeof expected), 0);
}

TEST_F(Transfer, AScanSizeBeyond32BitsIsNotWrappedToNothing) {
  settings.bytesPerSample = 4;
  settings.samplesPerScan = 0x40000000;  // x 4 = 2^32: 0 in 32 bits
  commitWith(1);
  feed(3);
  tStatus2 status;
  // A size wrapped to 0 would seem to fit the 64-byte buffer and let the read write far past its
  // end. The true size is refused before the FIFO is touched.
  EXPECT_EQ(read(1, 1000, status), 0u);
  EXPECT_EQ(status.getCode(), kErrValueTooLarge);
  EXPECT_EQ(reader.fifo.reads, 0u);
}

TEST_F(Transfer, ABufferTooSmallForTheScansReadsNothing) {
  commitWith(1);
  feed(12);
  tStatus2 status;
  // Two scans need 12 bytes and 11 are offered. The first scan alone would fit, but the read is
  // refused as a whole.
  EXPECT_EQ(transfer.read(2, 1000, buffer, 11, &scheduler, status), 0u);
  EXPECT_EQ(status.getCode(), kErrValueTooLarge);
  EXPECT_EQ(reader.fifo.reads, 0u);
}

TEST_F(Transfer, AFiniteTransferStopsAtItsLimitAndRefusesTheNextRead) {
  settings.samplesPerScan = 1;
  settings.finite = 1;
  // The limit counts scans, which equal samples here because a scan has one. Ten samples are fed
  // so that the limit, not an empty FIFO, ends the reads.
  settings.sampleLimit = 5;
  commitWith(1);
  feed(10);
  tStatus2 status;
  EXPECT_EQ(read(3, 1000, status), 3u);
  EXPECT_FALSE(transfer.finished());
  // Of the limit of 5, 3 are used, so 2 of the 8 asked for are left. Being cut short is no error;
  // the refusal comes with the next read.
  EXPECT_EQ(read(8, 1000, status), 2u);  // only up to the limit
  EXPECT_TRUE(transfer.finished());
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(read(1, 1000, status), 0u);
  EXPECT_EQ(status.getCode(), kErrReadAfterFinished);
  // A new start reads again.
  tStatus2 again;
  // The start sets the count back, and five samples are still queued. A new status is used because
  // the old one holds the refusal.
  transfer.start(again);
  EXPECT_EQ(read(1, 1000, again), 1u);
  EXPECT_EQ(again.getCode(), 0);
}

// The reader's minimum-period timeout runs for three clock advances after
// each start.
struct tPeriodTimeout {
  tRecordingReader* reader;
  uint32_t advances = 0;
  static void observe(void* context, uint64_t) {
    auto* self = static_cast<tPeriodTimeout*>(context);
    // The count runs on over both starts, so the flag drops at the third advance and again at the
    // sixth.
    if (++self->advances % 3 == 0) self->reader->timeoutRunning = false;
  }
};

TEST_F(Transfer, AMinimumPeriodWaitsForTheReadersTimeoutBeforeEachStart) {
  settings.samplesPerScan = 1;
  settings.minPeriodEnable = 1;
  settings.minPeriod = 250;
  commitWith(2);
  // With both samples queued the FIFO is not found empty, so the yields that move the clock all
  // come from waiting for the timeout.
  feed(2);
  reader.timeoutRunning = true;
  // Each sample read sets the timeout running again, so the second start has to wait as well.
  reader.fifo.onRead = [&](uint32_t) { reader.timeoutRunning = true; };
  tPeriodTimeout timeout{&reader};
  tClock::setAdvanceObserver(&tPeriodTimeout::observe, &timeout);
  tStatus2 status;
  EXPECT_EQ(read(2, 1000, status), 2u);
  tClock::setAdvanceObserver(nullptr, nullptr);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(timeout.advances, 6u);  // three yields before each start
  // The timeout is started right after each start, so the period runs from one start to the next.
  EXPECT_EQ(journal, (tJournal{"start", "startTimeout 250 unit 2", "start", "startTimeout 250 unit 2"}));
}

// ---------------------------------------------------------------------------
// Ends of a read

TEST_F(Transfer, AnAbortReturnsTheScansReadSoFar) {
  commitWith(1);
  feed(9);
  // The fourth sample is the first of the second scan, so the abort comes with one scan whole; the
  // begun one is not counted.
  reader.fifo.onRead = [&](uint32_t n) {
    if (n == 4) {
      tStatus2 s;
      transfer.abort(s);
    }
  };
  tStatus2 status;
  EXPECT_EQ(read(3, 1000, status), 1u);
  EXPECT_EQ(status.getCode(), kErrInputReadAborted);
  EXPECT_EQ(nTestStatus::lineOf(status), tInputImmediateTransferPrimitive::kLineAborted);
  EXPECT_TRUE(transfer.aborted());
  EXPECT_EQ(journal, (tJournal{"start", "start"}));  // no recovery
}

TEST_F(Transfer, AnAbortWakesAReadWaitingOnTheEvent) {
  commitWith(0);
  // The abort comes from inside the poll, before the wait begins, so the wait has to notice an
  // abort that is already there. If it slept regardless, the clock would move.
  reader.fifo.onEmpty = [&] {
    tStatus2 s;
    transfer.abort(s);
  };
  const uint64_t before = tClock::nowNanoseconds();
  tStatus2 status;
  EXPECT_EQ(read(1, 1000, status), 0u);
  EXPECT_EQ(status.getCode(), kErrInputReadAborted);
  EXPECT_EQ(tClock::nowNanoseconds(), before);  // the wait did not run out
}

// On the real clock: a read waiting on the event for up to 30 s is woken by
// an abort from another thread and returns at once.
TEST(TransferThreads, AnAbortFromAnotherThreadEndsAnEventWait) {
  tJournal journal;
  tRecordingReader reader{journal};
  tInputImmediateTransferSettingsData settings;
  settings.waitMode = 0;
  settings.samplesPerScan = 1;
  settings.bytesPerSample = 2;
  tInputImmediateTransferPrimitive transfer;
  transfer.setSettings(settings);
  transfer.setReader(&reader);
  tStatus2 status;
  transfer.commit(status);
  std::atomic<bool> waiting{false};
  reader.fifo.onEmpty = [&] { waiting.store(true); };
  std::thread canceller([&] {
    while (!waiting.load()) std::this_thread::yield();
    // The flag is set while the read is still in the poll, and the pause gives it time to enter
    // the wait. An abort that came earlier would end the read too, so the result does not hang on
    // the timing.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    tStatus2 s;
    transfer.abort(s);
  });
  uint16_t sample = 0;
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(transfer.read(1, 30'000, &sample, sizeof sample, nullptr, status), 0u);
  canceller.join();
  EXPECT_EQ(status.getCode(), kErrInputReadAborted);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
  tStatus2 down;
  transfer.uncommit(down);
}

TEST_F(Transfer, AFIFOEventAbortsWithItsCode) {
  commitWith(2);
  feed(9);
  // The fifth sample lies in the second scan, so one scan is returned. The read reports the
  // event's own code, from another line than a plain abort.
  reader.fifo.onRead = [&](uint32_t n) {
    if (n == 5) transfer.onHardwareEvent(kErrInputFIFOOverflow);
  };
  tStatus2 status;
  EXPECT_EQ(read(3, 1000, status), 1u);
  EXPECT_EQ(status.getCode(), kErrInputFIFOOverflow);
  EXPECT_EQ(nTestStatus::lineOf(status), tInputImmediateTransferPrimitive::kLineAbortCode);
  EXPECT_EQ(transfer.abortCode(), kErrInputFIFOOverflow);
}

TEST_F(Transfer, AWarningEventIsReportedOnlyOverAGoodStatus) {
  commitWith(1);
  feed(3);
  // The event ends the read after one of two scans although its code is only a warning. The code
  // reaches the status because no error is there yet.
  reader.fifo.onRead = [&](uint32_t n) {
    if (n == 3) transfer.onHardwareEvent(200010);
  };
  tStatus2 status;
  EXPECT_EQ(read(2, 1000, status), 1u);
  EXPECT_EQ(status.getCode(), 200010);
}

TEST_F(Transfer, RunningOutOfTimeRecoversTheReaderAndReportsTheTimeout) {
  commitWith(2);
  feed(4);  // one whole scan and one sample of the next
  tStatus2 status;
  EXPECT_EQ(read(3, 10, status), 1u);
  EXPECT_EQ(status.getCode(), kErrInputReadTimedOut);
  EXPECT_EQ(nTestStatus::lineOf(status), tInputImmediateTransferPrimitive::kLineTimedOut);
  // Two starts for the two scans, then the recovery. Clearing the FIFO drops what is left of the
  // broken scan, so the next read does not begin in the middle of one.
  EXPECT_EQ(journal, (tJournal{"start", "start", "stop", "disarm", "fifo.clear", "arm"}));
  EXPECT_EQ(transfer.samplesRead(), 1u);
}

TEST_F(Transfer, AnEmptyFIFOIsReadAgainSoNoSampleShiftsIntoAnotherScan) {
  commitWith(1);
  // Three empty polls before each of six samples make the 18 empty answers. An empty answer taken
  // for a sample would shift those after it by one place.
  reader.fifo.emptyPolls = 3;
  feed(6, 0x200);
  tStatus2 status;
  EXPECT_EQ(read(2, 1000, status), 2u);
  const uint16_t expected[6] = {0x200, 0x201, 0x202, 0x203, 0x204, 0x205};
  EXPECT_EQ(std::memcmp(buffer, expected, sizeof expected), 0);
  EXPECT_EQ(reader.fifo.emptyAnswers, 18u);
}

TEST_F(Transfer, NothingIsReadOnAFailedStatusForNoScansOrWithoutAReader) {
  commitWith(1);
  feed(3);
  tStatus2 bad;
  setStatus(bad, kErrNotAllowed, "test", 1);
  EXPECT_EQ(read(1, 1000, bad), 0u);
  tStatus2 status;
  EXPECT_EQ(read(0, 1000, status), 0u);
  EXPECT_EQ(reader.fifo.reads, 0u);
  EXPECT_TRUE(scheduler.calls().empty());
  tInputImmediateTransferPrimitive unlinked;
  unlinked.setSettings(settings);
  EXPECT_EQ(unlinked.read(1, 1000, buffer, sizeof buffer, &scheduler, status), 0u);
  EXPECT_EQ(status.getCode(), kErrMissingObject);
  EXPECT_EQ(unlinked.fifo(), nullptr);
}

// ---------------------------------------------------------------------------
// The input routable

class tRouteBlock final : public nVQTESSP100::iInputRouteTarget {
 public:
  VQ_OBJECT_CASTS(tRouteBlock, nVQTESSP100::iInputRouteTarget)
  uint32_t entries[kRouteEntries] = {};
  // The routable writes straight into this array. It starts as zeros, so an entry left alone reads
  // 0.
  uint32_t* getRouteBlock() override { return entries; }
};

struct tRouteCase {
  uint32_t route;
  int32_t entry;  // -1: none
};

// Part of the controller's route block, from the other side: each route id
// lands in the entry the controller's commit reads it from.
const tRouteCase kRoutes[] = {{0, 11}, {1, 12}, {2, 9},  {3, 10}, {4, 0},  {5, 1},   {6, 4},   {7, 5},  {8, 2},
                              {9, 3},  {10, 6}, {11, 7}, {12, 8}, {13, -1}, {14, -1}, {15, 13}, {16, -1}, {20, -1},
                              {0xFFFFFFFF, -1}};

// A new block for each route keeps one route's write out of the next check. Route 0 must put 5 in
// entry 11 and leave the others 0; route 13 has no entry and must write nothing, yet its status
// stays good.
TEST(InputRoutable, EachRouteIdFillsItsOneEntry) {
  for (const tRouteCase& c : kRoutes) {
    SCOPED_TRACE("route " + std::to_string(c.route));
    tRouteBlock block;
    nVQTESSL100::tInputRoutable routable(&block);
    tStatus2 status;
    routable.writeField(c.route, 5, status);
    EXPECT_EQ(status.getCode(), 0);
    for (uint32_t e = 0; e < tRouteBlock::kRouteEntries; ++e)
      EXPECT_EQ(block.entries[e], static_cast<int32_t>(e) == c.entry ? 5u : 0u) << "entry " << e;
  }
}

// Ties the routable's numbers to the controller's own constants, so renumbering one side alone
// fails here.
TEST(InputRoutable, TheControllerReadsTheRoutesWhereTheRoutableWritesThem) {
  using tController = nVQTESSP100::tQTM3InputTimingControllerPrimitive;
  EXPECT_EQ(nVQTESSL100::tInputRoutable::entryOf(0), static_cast<uint32_t>(tController::kRouteClock1));
  EXPECT_EQ(nVQTESSL100::tInputRoutable::entryOf(8), static_cast<uint32_t>(tController::kRouteStart));
  EXPECT_EQ(nVQTESSL100::tInputRoutable::entryOf(15), static_cast<uint32_t>(tController::kRouteRegister08Bit7));
}

TEST(InputRoutable, PairsAreWrittenInListOrder) {
  tRouteBlock block;
  nVQTESSL100::tInputRoutable routable(&block);
  // Route 4 fills entry 0 first with 7 and then with 8. Route 13 is passed over without an error,
  // and the pairs behind it are still written.
  const tRoutingFieldPair pairs[] = {{4, 7}, {13, 9}, {4, 8}, {1, 1}};
  tStatus2 status;
  routable.writeFields(pairs, pairs + 4, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(block.entries[0], 8u);  // the later pair wins
  EXPECT_EQ(block.entries[12], 1u);
  // Reading back gives 0 although the block holds 8 and 1, so it does not tell which routes are
  // set.
  EXPECT_EQ(routable.readBack(status), 0u);
}

// The single write and the list both report the missing target, each into its own status so that
// neither answer hides the other.
TEST(InputRoutable, WithoutATargetEveryRouteIsRefused) {
  nVQTESSL100::tInputRoutable routable(nullptr);
  tStatus2 one;
  routable.writeField(0, 1, one);
  EXPECT_EQ(one.getCode(), kErrMissingObject);
  EXPECT_EQ(nTestStatus::lineOf(one), nVQTESSL100::tInputRoutable::kLineNoTarget);
  const tRoutingFieldPair pairs[] = {{0, 1}, {13, 1}};
  tStatus2 many;
  routable.writeFields(pairs, pairs + 2, many);
  EXPECT_EQ(many.getCode(), kErrMissingObject);
}

}  // namespace
}  // namespace nAISupervisorTests
