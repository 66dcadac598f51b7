// The single-point input primitive over the bridge model's stream engine and
// the input timing path: how the settings reach the bus controller, why a
// read ends short, the schedule it keeps, and a failure at each allocation
// of its construction.
#include <gtest/gtest.h>

#include <cstring>

#include "aiSubTestSupport.h"
#include "primitives/qtm3/input/tQTM3InputHWTSPControllerPrimitive.h"
#include "src/qtm3/bridge/hwtspTestSupport.h"
#include "testkit/statusProbes.h"
#include "testkit/sweep.h"

namespace {

using nAISubTest::kHalf;
using nAISubTest::tNotifiedRig;
using nVQTESSP100::tQTM3InputHWTSPControllerPrimitive;
using nHWTSPTest::kCircuit;
using nHWTSPTest::kSlot;
using tEngine = nSim::tStreamEngineModel;
using tCall = tStreamScheduler::tCall;
using tEntry = tStreamScheduler::tEntry;
using nPlatformHarness::tClock;
using nHWTSPTest::fresh;
using nVQTESSP100::tQTM3InputTimingControllerPrimitive;

constexpr uint64_t kPeriod = 1'000'000;  // 1 ms
constexpr uint32_t kSamples = 2;
// One record is 2 samples of 4 bytes, so 8 bytes. The fixture's buffer holds 16 such records, or
// 128 bytes.
constexpr uint32_t kRecordBytes = kSamples * 4;

// Stands in for the stream's listener and counts done events. Registration does nothing, because
// the test hands the recorder to the primitive directly.
struct tDoneRecorder final : iSoftwareActionStreamWritable {
  uint32_t done = 0;
  void write(tSoftwareAction& action, tStatus2&) override {
    // The cast gives null for any other kind of action, so the comparison adds 1 for a done event
    // and 0 for the rest.
    done += objectCast<tSoftwareActionForIsDoneEvent>(static_cast<tObject*>(&action)) != nullptr;
  }
  void registerSource(uint32_t, tStatus2&) override {}
  void unregisterSource(uint32_t, tStatus2&) override {}
};

// Takes the primitive through its life in steps: SetUp prepares the timing path and settings,
// build() constructs, commit() configures and binds the ring, run() also starts. A test changes
// settings or period before calling commit() or run(), since both are read there.
class SinglePoint : public nHWTSPTest::tBoardFixture {
 protected:
  void SetUp() override {
    nHWTSPTest::tBoardFixture::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function, so it has to be checked here
    // before the path is built on top of it.
    if (HasFatalFailure()) return;
    tClock::set(5'000'000'000);
    path = std::make_unique<tNotifiedRig>(pathStatus);
    ASSERT_EQ(pathStatus.getCode(), 0);
    settings.samplesPerRecord = kSamples;
    settings.sampleBytes = 4;
    settings.slotBytes = 4;
    settings.copyMode = 2;  // yield on the counter
    settings.compareMode = 2;
    settings.interval = {0, kHalf};  // 0.5 s
  }
  // The primitive goes first because it was built with pointers into path and attached to the
  // ring. The board fixture comes down last, as the primitive also holds its circuit, channel and
  // allocator.
  void TearDown() override {
    primitive.reset();
    ring.reset();
    engine.reset();
    path.reset();
    nHWTSPTest::tBoardFixture::TearDown();
  }
  // Leaves the status unchecked so that the construction tests can examine a failure. The same
  // controller fills both controller parameters; the missing-controller test passes null for the
  // first of them alone.
  void build(tStatus2& status) {
    tQTM3InputTimingControllerPrimitive* controller = path->rig.controller.get();
    primitive.reset(new tQTM3InputHWTSPControllerPrimitive(&manager(), kSlot, &circuit(), &channel(), 512, 8,
                                                           controller, controller, &resolver, &bus().dmaAllocator(),
                                                           status));
  }
  // Built, configured, bound to a ring (the supervisor's part), committed.
  void commit() {
    tStatus2 status;
    build(status);
    primitive->configure(settings, status);
    ASSERT_EQ(status.getCode(), 0);
    tEngine::tOptions options;
    options.circuit = kCircuit;
    options.slot = kSlot;
    // The engine's sample is a whole record here, 8 bytes, so one record arrives per period and
    // not one converter sample.
    options.sampleBytes = kRecordBytes;
    options.slotSize = 4;
    options.periodNanoseconds = period;
    engine = std::make_unique<tEngine>(model(), options);
    primitive->busController()->attachDMAChannel(status);
    ring = std::make_unique<tQTM3PageList>();
    // The ring's size is asked of the bus controller, after configure, so the two cannot disagree
    // about it. The status runs through all these steps and is checked once after commit.
    ring->allocate(primitive->busController()->ringBytes(), tStatusRef::of(status));
    primitive->busController()->attachHostBuffer(*ring, status);
    primitive->commit(status);
    ASSERT_EQ(status.getCode(), 0);
  }
  // The ASSERTs inside commit() return only from commit(), so the failure check keeps start from
  // running on a half-built stream. Tests that call run() repeat the check for the same reason.
  void run() {
    commit();
    if (HasFatalFailure()) return;
    tStatus2 status;
    primitive->start(status);
    ASSERT_EQ(status.getCode(), 0);
  }
  // Offers the whole 128-byte buffer, so a count above 16 records would be refused for its size.
  // Without a scheduler the read reports no due times.
  uint32_t read(uint32_t count, uint32_t timeout, tStatus2& status, iStreamScheduler* scheduler = nullptr) {
    return primitive->read(count, timeout, buffer, sizeof buffer, scheduler, status);
  }

  // Copied into the engine's options by commit(), so a test that wants another period sets it
  // before run().
  uint64_t period = kPeriod;
  tStatus2 pathStatus;
  std::unique_ptr<tNotifiedRig> path;
  // The primitive is given the address of this member, so it is declared before the primitive and
  // outlives it.
  tQTM3AI_HWTSPErrorResolver resolver;
  tInputHWTSPSettingsData settings;
  std::unique_ptr<tEngine> engine;
  std::unique_ptr<tQTM3PageList> ring;
  tModulePtr<tQTM3InputHWTSPControllerPrimitive> primitive;
  uint8_t buffer[16 * kRecordBytes] = {};
};

// --- settings into the bus controller ------------------------------------

struct tModeCase {
  int32_t mode;
  uint32_t busMode;  // kUnchanged: refused
};
// Written into both wait fields before each configure. It equals none of the expected modes, so
// finding it afterwards shows that a refused mode left the field alone.
constexpr uint32_t kUnchanged = 0xEEEE;
// Modes 0, 1 and 2 map to the event, spin and yield waits, 3 passes through as 3, and 4 is the
// first value refused.
const tModeCase kModes[] = {{0, nInputHWTSP::kWaitEvent}, {1, nInputHWTSP::kWaitSpin},
                            {2, nInputHWTSP::kWaitYield}, {3, 3}, {4, kUnchanged}};

// Tries each mode once as the copy mode and once as the compare mode. The other setting keeps the
// valid 2 from SetUp, so a refusal can only come from the field under test.
TEST_F(SinglePoint, CopyAndCompareModesMapOntoTheBusControllersWaits) {
  tStatus2 status;
  build(status);
  ASSERT_EQ(status.getCode(), 0);
  for (const tModeCase& c : kModes) {
    for (bool copy : {true, false}) {
      SCOPED_TRACE(testing::Message() << (copy ? "copy" : "compare") << " mode " << c.mode);
      // This is a reference into the bus controller's own settings, so the marker values land
      // there and the same variable shows what configure wrote.
      tInputHWTSPSettings& bus = primitive->busController()->settings();
      bus.counterWaitMode = kUnchanged;
      bus.entryWaitMode = kUnchanged;
      tInputHWTSPSettingsData s = settings;
      (copy ? s.copyMode : s.compareMode) = c.mode;
      tStatus2 result;
      primitive->configure(s, result);
      const uint32_t field = copy ? bus.counterWaitMode : bus.entryWaitMode;
      EXPECT_EQ(field, c.busMode);
      if (c.busMode == kUnchanged) {
        EXPECT_EQ(result.getCode(), kErrUnsupported);
        // Both refusals carry the same code; only the line tells which of the two modes was
        // rejected.
        EXPECT_EQ(nTestStatus::lineOf(result), copy ? tQTM3InputHWTSPControllerPrimitive::kLineCopyMode
                                                    : tQTM3InputHWTSPControllerPrimitive::kLineCompareMode);
      } else {
        EXPECT_EQ(result.getCode(), 0);
      }
    }
  }
}

// Gives the fields values that differ from the fixture's, and a sample width unlike the slot
// width, so that a swapped or skipped field shows up.
TEST_F(SinglePoint, TheRecordGeometryAndLateRulesReachTheBusController) {
  tStatus2 status;
  build(status);
  tInputHWTSPSettingsData s = settings;
  s.samplesPerRecord = 3;
  s.sampleBytes = 2;
  s.slotBytes = 4;
  s.lateLimit = 7;
  s.lateCheckEnable = 1;
  s.lateAsWarning = 1;
  s.waitForNew = 1;
  primitive->configure(s, status);
  ASSERT_EQ(status.getCode(), 0);
  const tInputHWTSPSettings& bus = primitive->busController()->settings();
  EXPECT_EQ(bus.samplesPerEntry, 3u);
  EXPECT_EQ(bus.sampleWidth, 2u);
  EXPECT_EQ(bus.slotSize, 4u);
  // The record size follows the slot and not the sample width: 3 samples in 4-byte slots make 12
  // bytes, where 3 times the 2-byte width would give 6.
  EXPECT_EQ(bus.sampleBytes, 12u);
  EXPECT_EQ(bus.reportThreshold, 7u);
  EXPECT_EQ(bus.lateReporting, 1u);
  EXPECT_EQ(bus.tolerate, 1u);
  EXPECT_EQ(bus.offsetCounterMode, 1u);
  // The mask covers bits 24 to 31 and leaves the low 24 bits out. It is not among the values set
  // in s above.
  EXPECT_EQ(bus.statusMask, 0xFF000000u);
  EXPECT_EQ(primitive->settings(), s);
}

// --- construction ---------------------------------------------------------

TEST_F(SinglePoint, WithoutTheTimingControllerNothingIsBuilt) {
  tStatus2 status;
  primitive.reset(new tQTM3InputHWTSPControllerPrimitive(&manager(), kSlot, &circuit(), &channel(), 512, 8, nullptr,
                                                         path->rig.controller.get(), &resolver, &bus().dmaAllocator(),
                                                         status));
  EXPECT_EQ(status.getCode(), kErrMissingObject);
  EXPECT_EQ(nTestStatus::lineOf(status), tQTM3InputHWTSPControllerPrimitive::kLineMissingController);
  EXPECT_EQ(primitive->busController(), nullptr);
  EXPECT_EQ(primitive->waitEvent(), nullptr);
  // Every stream operation then reports the missing controller.
  tStatus2 later;
  primitive->commit(later);
  EXPECT_EQ(later.getCode(), kErrMissingObject);
}

// Each run ends in one of three ways: no object at all, an object with a failed status and no bus
// controller, or a complete object. The first two must be traceable to the injected fault, and a
// success must have both its wait event and its bus controller.
TEST_F(SinglePoint, AFailedAllocationFailsConstructionAndLeavesNothing) {
  nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
    tStatus2 status;
    build(status);
    if (!primitive) {  // the object itself could not be allocated
      EXPECT_TRUE(nPlatformHarness::tAllocationFaults::fired());
      return;
    }
    if (failed(status)) {
      EXPECT_TRUE(nPlatformHarness::tAllocationFaults::fired());
      // A wait event that could not be opened is a failure of its own, not
      // a bus controller waiting on nothing.
      if (primitive && primitive->waitEvent() == nullptr) {
        EXPECT_EQ(status.getCode(), kErrOutOfMemory);
      }
      if (primitive) {
        EXPECT_EQ(primitive->busController(), nullptr);
      }
    } else {
      // (The bus controller goes on without its own byte-count event.)
      EXPECT_NE(primitive->waitEvent(), nullptr);
      EXPECT_EQ(status.getCode(), 0);
      EXPECT_NE(primitive->busController(), nullptr);
    }
    // Releases the object inside the run, so that nothing built under one injected failure carries
    // over into the next.
    primitive.reset();
  });
}

// --- commit and the stream's lifecycle -----------------------------------

TEST_F(SinglePoint, CommitObservesTheNotifierAndUncommitLetsGo) {
  settings.copyMode = 0;  // the counter wait on the source-12 event
  commit();
  ASSERT_FALSE(HasFatalFailure());
  // The commit is what makes the primitive the notifier's observer. The short-read cases rely on
  // this when they send events through path->notifier.
  EXPECT_EQ(path->notifier.observer(), primitive.get());
  tStatus2 status;
  primitive->uncommit(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(path->notifier.observer(), nullptr);
}

TEST_F(SinglePoint, StopTellsTheStreamItIsDone) {
  run();
  ASSERT_FALSE(HasFatalFailure());
  tDoneRecorder done;
  primitive->setStreamDoneTarget(&done);
  tStatus2 status;
  primitive->stop(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(done.done, 1u);
}

// --- reads ---------------------------------------------------------------

TEST_F(SinglePoint, ReadsOfThreeThenTwoMoveTheScheduleByFiveIntervals) {
  run();
  ASSERT_FALSE(HasFatalFailure());
  tStreamScheduler scheduler;
  tStatus2 status;
  // Taken just before the first read, which must use this time as its first due time, before
  // waiting for records moves the clock on.
  const tAbsTime128 start = tHOBSysInfo::getTime();
  EXPECT_EQ(read(3, tQTM3InputHWTSPControllerPrimitive::kNoTimeout, status, &scheduler), 3u);
  EXPECT_EQ(read(2, tQTM3InputHWTSPControllerPrimitive::kNoTimeout, status, &scheduler), 2u);
  ASSERT_EQ(status.getCode(), 0);
  const tTime128 interval = settings.interval;
  // The two time types take their halves in opposite order: settings.interval is written high part
  // first, while tAbsTime128 takes the low part first.
  const tAbsTime128 asTime{interval.low, static_cast<int64_t>(interval.high)};
  EXPECT_EQ(scheduler.calls(), (std::vector<tEntry>{{tCall::kDueTime, start},
                                                    {tCall::kInterval, asTime},
                                                    {tCall::kDueTime, nAISubTest::plus(start, interval, 3)},
                                                    {tCall::kInterval, asTime}}));
  EXPECT_EQ(primitive->scheduleTime(), nAISubTest::plus(start, interval, 5));
}

TEST_F(SinglePoint, ACountOfZeroTouchesNothing) {
  run();
  ASSERT_FALSE(HasFatalFailure());
  // Starting the stream may touch registers, so the log is emptied here and anything found later
  // belongs to the read.
  window().clearLog();
  tStreamScheduler scheduler;
  tStatus2 status;
  std::memset(buffer, 0xEE, sizeof buffer);
  EXPECT_EQ(read(0, 10, status, &scheduler), 0u);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_TRUE(window().log().empty());
  EXPECT_TRUE(scheduler.calls().empty());
  // The schedule is still zero after a start and an empty read, so it is the first read with a
  // count that sets it.
  EXPECT_TRUE(primitive->scheduleTime().isZero());
  EXPECT_EQ(buffer[0], 0xEE);
}

// Two records need 16 bytes and the call offers 15. The read returns 0 rather than the one record
// that would fit.
TEST_F(SinglePoint, ABufferTooSmallForTheRecordsIsRefusedBeforeAnyRead) {
  run();
  ASSERT_FALSE(HasFatalFailure());
  tStatus2 status;
  EXPECT_EQ(primitive->read(2, 10, buffer, kRecordBytes * 2 - 1, nullptr, status), 0u);
  EXPECT_EQ(status.getCode(), kErrValueTooLarge);
}

TEST_F(SinglePoint, AnEndlessTimeoutNeverExpires) {
  // One sample in much more time than the largest timeout can hold.
  const uint64_t step = tClock::yieldStep();
  // At 1000 s per yield the 5,000,000 s wait takes about 5000 yields. This works because the
  // fixture's copy mode 2 waits by yielding.
  tClock::setYieldStep(1'000'000'000'000);  // 1000 s per yield
  period = 5'000'000'000'000'000;           // 5e6 s, beyond 0xFFFFFFFF ms
  run();
  ASSERT_FALSE(HasFatalFailure());
  tStatus2 status;
  const uint64_t before = tClock::nowNanoseconds();
  EXPECT_EQ(read(1, tQTM3InputHWTSPControllerPrimitive::kNoTimeout, status), 1u);
  EXPECT_EQ(status.getCode(), 0);
  // The largest 32-bit timeout is about 4,294,967 s and the record takes 5,000,000 s, so a
  // kNoTimeout treated as a plain number of milliseconds would have expired. The 64-bit cast keeps
  // the product from overflowing.
  EXPECT_GT(tClock::nowNanoseconds() - before, uint64_t{0xFFFFFFFF} * 1'000'000);
  // The step is set through tClock and not held by the fixture, so the test puts the saved value
  // back itself.
  tClock::setYieldStep(step);
}

// One way to end a read early. The cause runs after the first record and before the read that must
// fail; code and line are what that read reports. The name becomes part of the test name, so it
// may hold only letters and digits.
struct tShortCase {
  const char* name;
  void (*cause)(tQTM3InputHWTSPControllerPrimitive& primitive, tNotifiedRig& path);
  uint32_t timeout;
  int32_t code;
  uint32_t line;
};

// The same hardware code can end differently by route: as an event, FIFO overflow and timer error
// become a missed sample, while other codes stay as they are. An event of 0 counts as an abort.
// Stopping the bus controller directly gives neither an event nor an abort on the primitive, so it
// ends at the general line.
const tShortCase kShortReads[] = {
    {"FifoOverflowArrivesAsMissedSample",
     [](tQTM3InputHWTSPControllerPrimitive&, tNotifiedRig& path) {
       path.notifier.observer()->onHardwareEvent(kErrInputFIFOOverflow);
     },
     tQTM3InputHWTSPControllerPrimitive::kNoTimeout, kErrHWTSPSampleMissed,
     tQTM3InputHWTSPControllerPrimitive::kLineShortAfterEvent},
    {"TimerErrorArrivesAsMissedSample",
     [](tQTM3InputHWTSPControllerPrimitive&, tNotifiedRig& path) {
       path.notifier.observer()->onHardwareEvent(kErrInputTimerError);
     },
     tQTM3InputHWTSPControllerPrimitive::kNoTimeout, kErrHWTSPSampleMissed,
     tQTM3InputHWTSPControllerPrimitive::kLineShortAfterEvent},
    {"OtherEventKeepsItsCode",
     [](tQTM3InputHWTSPControllerPrimitive&, tNotifiedRig& path) {
       path.notifier.observer()->onHardwareEvent(kErrInputTimerStatusBit15);
     },
     tQTM3InputHWTSPControllerPrimitive::kNoTimeout, kErrInputTimerStatusBit15,
     tQTM3InputHWTSPControllerPrimitive::kLineShortAfterEvent},
    {"SecondObserverEntryIsNotMapped",
     [](tQTM3InputHWTSPControllerPrimitive&, tNotifiedRig& path) {
       // Sends the same overflow code as the first case, but through onHardwareError, where it
       // must come out unchanged.
       path.notifier.observer()->onHardwareError(kErrInputFIFOOverflow);
     },
     tQTM3InputHWTSPControllerPrimitive::kNoTimeout, kErrInputFIFOOverflow,
     tQTM3InputHWTSPControllerPrimitive::kLineShortAfterEvent},
    {"PlainAbort",
     [](tQTM3InputHWTSPControllerPrimitive& primitive, tNotifiedRig&) {
       // The status of the abort call is dropped on purpose; the abort is expected to show in the
       // read that follows.
       tStatus2 s;
       primitive.abort(s);
     },
     tQTM3InputHWTSPControllerPrimitive::kNoTimeout, kErrInputReadAborted,
     tQTM3InputHWTSPControllerPrimitive::kLineShortAfterAbort},
    {"PllEventAbortsWithoutAnError",
     [](tQTM3InputHWTSPControllerPrimitive&, tNotifiedRig& path) { path.notifier.observer()->onHardwareEvent(0); },
     tQTM3InputHWTSPControllerPrimitive::kNoTimeout, kErrInputReadAborted,
     tQTM3InputHWTSPControllerPrimitive::kLineShortAfterAbort},
    {"TimedOut", [](tQTM3InputHWTSPControllerPrimitive&, tNotifiedRig&) {}, 0, kErrHWTSPWaitTimedOut,
     tQTM3InputHWTSPControllerPrimitive::kLineShortTimedOut},
    {"BusControllerStoppedOnItsOwn",
     [](tQTM3InputHWTSPControllerPrimitive& primitive, tNotifiedRig&) { primitive.busController()->abort(); },
     tQTM3InputHWTSPControllerPrimitive::kNoTimeout, kErrNotAllowed, tQTM3InputHWTSPControllerPrimitive::kLineShort},
};

class ShortRead : public SinglePoint, public testing::WithParamInterface<tShortCase> {};

// With one record consumed and the next a full period away, a read of 3 finds nothing ready. It
// must return 0 and name the cause instead of waiting.
TEST_P(ShortRead, ReportsWhyItEndedAndReturnsTheRecordsItHas) {
  const tShortCase& c = GetParam();
  run();
  ASSERT_FALSE(HasFatalFailure());
  tStatus2 status;
  // One record arrives first; the cause comes before the second.
  EXPECT_EQ(read(1, tQTM3InputHWTSPControllerPrimitive::kNoTimeout, status), 1u);
  ASSERT_EQ(status.getCode(), 0);
  c.cause(*primitive, *path);
  tStreamScheduler scheduler;
  EXPECT_EQ(read(3, c.timeout, status, &scheduler), 0u);
  EXPECT_EQ(status.getCode(), c.code);
  // The line shows which branch reported the short read: after an event, after an abort, on a
  // timeout, or for no known reason.
  EXPECT_EQ(nTestStatus::lineOf(status), c.line);
  // A short read with nothing read tells the scheduler nothing.
  EXPECT_TRUE(scheduler.calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, ShortRead, testing::ValuesIn(kShortReads),
                         [](const testing::TestParamInfo<tShortCase>& info) { return info.param.name; });

// An abort stays set until the next start, which clears it even though no stop came between.
TEST_F(SinglePoint, TheNextStartClearsTheAbort) {
  run();
  ASSERT_FALSE(HasFatalFailure());
  tStatus2 status;
  primitive->abort(status);
  EXPECT_TRUE(primitive->aborted());
  primitive->start(status);
  EXPECT_FALSE(primitive->aborted());
}

TEST_F(SinglePoint, UnsupportedStepsAndOverwriteReportTheirLines) {
  tStatus2 status;
  build(status);
  // Each call gets a status of its own, so that the error of one cannot hide or replace that of
  // the next.
  tStatus2 a, d, o;
  primitive->arm(a);
  primitive->disarm(d);
  primitive->reportOverwrite(o);
  EXPECT_EQ(a.getCode(), kErrUnsupported);
  EXPECT_EQ(nTestStatus::lineOf(a), tQTM3InputHWTSPControllerPrimitive::kLineArm);
  EXPECT_EQ(d.getCode(), kErrUnsupported);
  EXPECT_EQ(nTestStatus::lineOf(d), tQTM3InputHWTSPControllerPrimitive::kLineDisarm);
  EXPECT_EQ(o.getCode(), kErrInputOverwrite);
  EXPECT_EQ(nTestStatus::lineOf(o), tQTM3InputHWTSPControllerPrimitive::kLineOverwrite);
}

}  // namespace
