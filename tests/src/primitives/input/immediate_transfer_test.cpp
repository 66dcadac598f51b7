// The base of the software-timed input transfers: the due times and
// intervals it gives the stream's scheduler, the finished read, commit and
// uncommit against the reader's notifier, and the abort of a hardware event.
#include <gtest/gtest.h>

#include "primitives/input/tBaseInputImmediateTransferPrimitive.h"
#include "src/primitives/qtm3/input/aiSubTestSupport.h"
#include "testkit/statusProbes.h"

namespace {

using namespace nAISubTest;
using tCall = tStreamScheduler::tCall;
using tEntry = tStreamScheduler::tEntry;

// The smallest derived transfer: a read that only asks for its schedule,
// and a way to stand where a read loop would have left the counts.
class tProbeTransfer final : public tBaseInputImmediateTransferPrimitive {
 public:
  // Returns 0 and leaves the buffer alone: the tests look at what timedRead tells the scheduler,
  // not at samples.
  uint32_t read(uint32_t count, uint32_t, void*, size_t, iStreamScheduler* scheduler, tStatus2& status) override {
    timedRead(count, scheduler, status);
    return 0;
  }
  // Sets the base's counters directly. The due time is computed from the first, and a nonzero
  // second makes the next read fail as already finished.
  void setCounts(uint64_t samplesRead, uint32_t finished) {
    _samplesRead = samplesRead;
    _finished = finished;
  }
  uint32_t aborts = 0;
  void abort(tStatus2& status) override {
    // Counted before the base runs, so a test can tell that the abort came through the virtual
    // call and how often.
    ++aborts;
    tBaseInputImmediateTransferPrimitive::abort(status);
  }
};

class ImmediateTransfer : public testing::Test {
 protected:
  void SetUp() override {
    tClock::set(kStart);
    tInputImmediateTransferSettingsData settings;
    settings.timed = 1;
    // The whole seconds come first and the 64-bit fraction second; kHalf is the fraction's top
    // bit, one half.
    settings.interval = {1, kHalf};  // 1.5 s
    transfer.setSettings(settings);
  }
  tAbsTime128 now() const { return tHOBSysInfo::getTime(); }
  static constexpr uint64_t kStart = 7'000'000'000;  // not zero: zero means "not started"
  tVirtualClockScope clock;
  tProbeTransfer transfer;
  tStreamScheduler scheduler;
};

struct tTimedCase {
  const char* name;
  uint64_t samplesRead;
  tTime128 interval;
  // Kept apart from samplesRead so that the expected value is written out in the table and not
  // derived from the input.
  uint64_t countFactor;  // due = start + interval x countFactor
};

// Three reads at 1.5 s put the next one 4.5 s after the start. For the negative case the integer
// word is -2 in two's complement and the fraction adds one half, giving -1.5 s, so two reads lead
// to 3 s before the start.
const tTimedCase kTimedCases[] = {
    {"CountZeroIsTheStartItself", 0, {1, kHalf}, 0},
    {"ThreeReadsOfOneAndAHalf", 3, {1, kHalf}, 3},
    {"NegativeIntervalGoesBack", 2, {~uint64_t{0} - 1, kHalf}, 2},  // -1.5 s
};

class TimedRead : public ImmediateTransfer, public testing::WithParamInterface<tTimedCase> {};

TEST_P(TimedRead, DueTimeIsStartPlusIntervalTimesSamplesRead) {
  const tTimedCase& c = GetParam();
  // Starts from the fixture's settings so that the timed flag stays set and the interval alone
  // changes.
  tInputImmediateTransferSettingsData settings = transfer.settings();
  settings.interval = c.interval;
  transfer.setSettings(settings);
  transfer.setCounts(c.samplesRead, 0);
  // Taken before the read: the virtual clock is not advanced in between, so the first timed read
  // must record this same instant as its start.
  const tAbsTime128 start = now();
  tStatus2 status;
  transfer.read(1, 0, nullptr, 0, &scheduler, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(transfer.scheduleStart(), start);
  // tAbsTime128 takes the fraction first and the signed seconds second, the reverse of tTime128,
  // so the words are swapped here.
  tAbsTime128 interval{c.interval.low, static_cast<int64_t>(c.interval.high)};
  // Comparing the whole call list fixes the order as well: the due time first, then the interval,
  // and nothing more.
  EXPECT_EQ(scheduler.calls(),
            (std::vector<tEntry>{{tCall::kDueTime, plus(start, c.interval, c.countFactor)}, {tCall::kInterval, interval}}));
}

INSTANTIATE_TEST_SUITE_P(Table, TimedRead, testing::ValuesIn(kTimedCases),
                         [](const testing::TestParamInfo<tTimedCase>& info) { return info.param.name; });

TEST_F(ImmediateTransfer, TheStartTimeIsKeptUntilTheNextStart) {
  tStatus2 status;
  transfer.read(1, 0, nullptr, 0, &scheduler, status);
  const tAbsTime128 first = transfer.scheduleStart();
  // Moves the clock 2 s, past the due time of 1.5 s, so a schedule wrongly based on the current
  // time would give a different result.
  tClock::advance(2'000'000'000);
  transfer.setCounts(1, 0);
  transfer.read(1, 0, nullptr, 0, &scheduler, status);
  // The second read is due 1.5 s after the first start, not after now.
  EXPECT_EQ(scheduler.dueTime(), plus(first, {1, kHalf}, 1));
  transfer.start(status);
  // A start clears the recorded time and the count but takes no new time itself; the next timed
  // read does that, which is why zero has to mean "not started".
  EXPECT_TRUE(transfer.scheduleStart().isZero());
  EXPECT_EQ(transfer.samplesRead(), 0u);
  transfer.read(1, 0, nullptr, 0, &scheduler, status);
  EXPECT_EQ(transfer.scheduleStart(), now());
  EXPECT_EQ(scheduler.dueTime(), now());
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(ImmediateTransfer, AnUntimedReadIsDueNowWithNoInterval) {
  tInputImmediateTransferSettingsData settings = transfer.settings();
  settings.timed = 0;
  transfer.setSettings(settings);
  // A count of 5 would move a timed read 7.5 s on; an untimed read has to ignore it.
  transfer.setCounts(5, 0);
  tStatus2 status;
  transfer.read(2, 0, nullptr, 0, &scheduler, status);
  // The zero interval is still passed on, so the scheduler gets both calls for an untimed read
  // too.
  EXPECT_EQ(scheduler.calls(), (std::vector<tEntry>{{tCall::kDueTime, now()}, {tCall::kInterval, {}}}));
  EXPECT_TRUE(transfer.scheduleStart().isZero());
}

TEST_F(ImmediateTransfer, NothingIsScheduledForNoScansNoSchedulerOrAnErrorStatus) {
  tStatus2 status;
  transfer.read(0, 0, nullptr, 0, &scheduler, status);
  // A missing scheduler is accepted without an error, just as a count of zero is.
  transfer.read(1, 0, nullptr, 0, nullptr, status);
  EXPECT_EQ(status.getCode(), 0);
  tStatus2 bad;
  nTestStatus::fail(bad);
  transfer.read(1, 0, nullptr, 0, &scheduler, bad);
  EXPECT_TRUE(scheduler.calls().empty());
  // The status keeps the error it came with, and the scheduler was not called for it.
  EXPECT_EQ(bad.getCode(), -50150);
}

TEST_F(ImmediateTransfer, AFinishedFiniteReadRefusesTheNextOne) {
  // The count alone would not refuse the read; it is the second argument that marks the finite
  // read as complete.
  transfer.setCounts(5, 1);
  tStatus2 status;
  transfer.read(1, 0, nullptr, 0, &scheduler, status);
  EXPECT_EQ(status.getCode(), kErrReadAfterFinished);
  EXPECT_EQ(nTestStatus::lineOf(status), tBaseInputImmediateTransferPrimitive::kLineFinished);
  // The refusal comes before any scheduling, so no due time is left behind for a read that will
  // not run.
  EXPECT_TRUE(scheduler.calls().empty());
  // A new start begins again.
  tStatus2 again;
  // A fresh status is needed as well as the start, because a read on a failed status schedules
  // nothing.
  transfer.start(again);
  transfer.read(1, 0, nullptr, 0, &scheduler, again);
  EXPECT_EQ(again.getCode(), 0);
}

TEST_F(ImmediateTransfer, ASchedulerRefusalReachesTheCallerAndStopsTheInterval) {
  // The next scheduler call fails, which is the due time. Its code comes back unchanged, and the
  // interval is not sent after it.
  scheduler.failNext(-50152);
  tStatus2 status;
  transfer.read(1, 0, nullptr, 0, &scheduler, status);
  EXPECT_EQ(status.getCode(), -50152);
  EXPECT_TRUE(scheduler.calls().empty());
}

struct tUnsupportedCase {
  const char* name;
  // A pointer to member lets one test body run five operations that share a signature.
  void (tBaseInputImmediateTransferPrimitive::*operation)(tStatus2&);
  int32_t code;
  // The line recorded in the status, which tells apart refusals that share a code, such as arm and
  // disarm.
  uint32_t line;
};
// The last two rows rely on the fixture, which sets no reader on the transfer.
const tUnsupportedCase kRefusals[] = {
    {"Arm", &tBaseInputImmediateTransferPrimitive::arm, kErrUnsupported, 94},
    {"Disarm", &tBaseInputImmediateTransferPrimitive::disarm, kErrUnsupported, 126},
    {"ReportOverwrite", &tBaseInputImmediateTransferPrimitive::reportOverwrite, kErrInputOverwrite, 228},
    {"CommitWithoutReader", &tBaseInputImmediateTransferPrimitive::commit, kErrMissingObject, 71},
    {"UncommitWithoutReader", &tBaseInputImmediateTransferPrimitive::uncommit, kErrMissingObject, 140},
};

class Refusal : public ImmediateTransfer, public testing::WithParamInterface<tUnsupportedCase> {};

TEST_P(Refusal, ReportsItsCodeAtItsLineAndKeepsAnEarlierError) {
  const tUnsupportedCase& c = GetParam();
  tStatus2 status;
  (transfer.*c.operation)(status);
  EXPECT_EQ(status.getCode(), c.code);
  EXPECT_EQ(nTestStatus::lineOf(status), c.line);
  tStatus2 bad;
  nTestStatus::fail(bad);
  (transfer.*c.operation)(bad);
  // The first error wins: both the code and the line are those that fail() stored, and the
  // operation's own refusal is not written over them.
  EXPECT_EQ(bad.getCode(), -50150);
  EXPECT_EQ(nTestStatus::lineOf(bad), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, Refusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<tUnsupportedCase>& info) { return info.param.name; });

// A reader whose controller has no notifier attached.
TEST_F(ImmediateTransfer, CommitAndUncommitWithoutNotifierReportTheirLines) {
  tStatus2 build;
  tInTimingRig rig(build);
  ASSERT_EQ(build.getCode(), 0);
  // With a reader set, commit and uncommit get past the missing-reader check and fail at the
  // notifier, with the same code but another line.
  transfer.setReader(rig.controller.get());
  tStatus2 status;
  transfer.commit(status);
  EXPECT_EQ(status.getCode(), kErrMissingObject);
  EXPECT_EQ(nTestStatus::lineOf(status), tBaseInputImmediateTransferPrimitive::kLineCommitNoNotifier);
  // A second status, because the error from commit would be kept and hide the one from uncommit.
  tStatus2 second;
  transfer.uncommit(second);
  EXPECT_EQ(second.getCode(), kErrMissingObject);
  EXPECT_EQ(nTestStatus::lineOf(second), tBaseInputImmediateTransferPrimitive::kLineUncommitNoNotifier);
}

class Observed : public ImmediateTransfer {
 protected:
  void SetUp() override {
    ImmediateTransfer::SetUp();
    // Stops here if the rig failed to build, before its controller is handed to the transfer.
    ASSERT_EQ(buildStatus.getCode(), 0);
    transfer.setReader(path.rig.controller.get());
  }
  // Must stay declared above path, whose initializer takes it by name: members are constructed in
  // declaration order.
  tStatus2 buildStatus;
  tNotifiedRig path{buildStatus};
};

TEST_F(Observed, CommitObservesTheNotifierAndUncommitLetsGo) {
  tStatus2 status;
  transfer.commit(status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(path.notifier.observer(), &transfer);
  // Twice: the notifier keeps the one observer.
  transfer.commit(status);
  EXPECT_EQ(path.notifier.observer(), &transfer);
  transfer.uncommit(status);
  EXPECT_EQ(status.getCode(), 0);
  // One uncommit is enough after two commits: observing is not counted.
  EXPECT_EQ(path.notifier.observer(), nullptr);
}

TEST_F(Observed, AHardwareEventAbortsAndKeepsItsCodeUntilTheNextCommit) {
  tStatus2 status;
  transfer.commit(status);
  // As the FIFO sink reports an overflow: through the notifier's observer.
  path.notifier.observer()->onHardwareEvent(kErrInputFIFOOverflow);
  EXPECT_TRUE(transfer.aborted());
  EXPECT_EQ(transfer.abortCode(), kErrInputFIFOOverflow);
  // The derived abort ran (a virtual call), and the event failed nothing.
  EXPECT_EQ(transfer.aborts, 1u);
  // The event has no status to report through, so its code waits in abortCode while the caller's
  // status stays clear.
  EXPECT_EQ(status.getCode(), 0);
  // Commit clears the abort flag and its code, so a transfer can be used again after an event.
  transfer.commit(status);
  EXPECT_FALSE(transfer.aborted());
  EXPECT_EQ(transfer.abortCode(), 0);
  // A second observer entry reports the same way.
  transfer.onHardwareError(-201319);
  EXPECT_TRUE(transfer.aborted());
  EXPECT_EQ(transfer.abortCode(), -201319);
  transfer.onSegmentEvent();
  // One abort from the hardware event and one from the hardware error; the segment event adds
  // none.
  EXPECT_EQ(transfer.aborts, 2u);
}

}  // namespace
