// The generated-sample count: the one formula, as a table of counter
// positions at their edges (first segment, later segments, after a segment
// event) and of positions no timer loaded with the lengths can show; then
// the controller's count through the out-timer model, on ticks and on the
// virtual clock, its latch sequence, and a count that stays frozen after
// stop.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "harness/clock.h"
#include "outTimingTestSupport.h"
#include "primitives/output/generatedSampleCount.h"
#include "support/status.h"

using namespace nOutTimingTest;
using nVQTESSP100::computeGeneratedSampleCount;
using nVQTESSP100::samplesPerCycle;
using nVQTESSP100::tGenerationProgress;
using nVQTESSP100::tGenerationShape;

namespace {

// Seeded into the output before each call, so a refusal that still wrote a count shows up as a
// changed value.
constexpr uint64_t kUntouched = 0xC0FFEEull;
// Usable as a marker because no accepted row reaches it: the largest expected count is 2^64 -
// 2^33.
constexpr uint64_t kInvalid = ~uint64_t{0};

// 100 samples, then two segments of 40: 180 per cycle.
constexpr tGenerationShape kStandard{100, 40, 3};
// Later segments given as 0: as long as the first, 300 per cycle.
constexpr tGenerationShape kEvenSegments{100, 0, 3};
// With a single segment there is no later one to add, so a cycle is 5 samples and two finished
// cycles give 10.
constexpr tGenerationShape kOneSegment{5, 0, 1};
constexpr tGenerationShape kLargest{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};

struct tCountCase {
  const char* name;
  tGenerationShape shape;
  tGenerationProgress progress;  // cycles, just ended, update position, segment position
  uint64_t expected;             // kInvalid: refused, count untouched
};

// Both positions count down, so the count is the finished cycles, plus the finished segments, plus
// (segment length - 1 - update position). For {3, false, 10, 0} on the standard shape that is 3 *
// 180, plus 100 + 40, plus 40 - 1 - 10 = 29, together 709.
TEST(GeneratedSampleCount, FollowsTheCountersAtTheirEdges) {
  // The first factor is widened before the multiplication, because a 32-bit product would wrap.
  const uint64_t largestCycle = uint64_t{0xFFFFFFFEu} * 0xFFFFFFFFu + 0xFFFFFFFFu;
  // The two overflow rows fail at different points: ~0 / 100 cycles of 180 samples already pass 64
  // bits in the product, while one finished largest cycle still fits and only the position within
  // the next one goes over. The row with an empty first segment is refused although its positions
  // would not be used.
  const std::vector<tCountCase> cases = {
      {"first sample of the first segment", kStandard, {0, false, 99, 2}, 0},
      {"last sample of the first segment", kStandard, {0, false, 0, 2}, 99},
      {"first sample of the second segment", kStandard, {0, false, 39, 1}, 100},
      {"last sample of the second segment", kStandard, {0, false, 0, 1}, 139},
      {"first sample of the last segment", kStandard, {0, false, 39, 0}, 140},
      {"last sample of the cycle", kStandard, {0, false, 0, 0}, 179},
      {"right after a segment event: whole cycles, positions not used", kStandard, {1, true, 99, 2}, 180},
      {"the next count after a segment event", kStandard, {1, false, 98, 2}, 181},
      {"three cycles on, in the last segment", kStandard, {3, false, 10, 0}, 3 * 180 + 169},
      {"later segments of length 0 are as long as the first", kEvenSegments, {0, false, 99, 1}, 100},
      {"the last sample of an even cycle", kEvenSegments, {2, false, 0, 0}, 2 * 300 + 299},
      {"one segment: always the first", kOneSegment, {0, false, 0, 0}, 4},
      {"one segment after two events", kOneSegment, {2, true, 4, 0}, 10},
      {"the largest lengths still fit", kLargest, {0, false, 0, 0}, largestCycle - 1},
      {"an update position beyond the first segment", kStandard, {0, false, 100, 2}, kInvalid},
      {"an update position beyond a later segment", kStandard, {0, false, 40, 1}, kInvalid},
      {"a segment position beyond the cycle", kStandard, {0, false, 0, 3}, kInvalid},
      {"all ones, as a failed read gives", kStandard, {0, false, 0xFFFFFFFFu, 0xFFFFFFFFu}, kInvalid},
      {"a cycle of no segments", {100, 40, 0}, {0, false, 0, 0}, kInvalid},
      {"a first segment of no samples", {0, 40, 3}, {0, true, 0, 0}, kInvalid},
      {"more cycles than 64 bits can count", kStandard, {~uint64_t{0} / 100, true, 0, 0}, kInvalid},
      {"a count that would pass 64 bits within the cycle", kLargest, {1, false, 0, 0}, kInvalid},
  };
  for (const tCountCase& c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t count = kUntouched;
    const bool counted = computeGeneratedSampleCount(c.shape, c.progress, count);
    if (c.expected == kInvalid) {
      EXPECT_FALSE(counted);
      EXPECT_EQ(count, kUntouched);
    } else {
      EXPECT_TRUE(counted);
      EXPECT_EQ(count, c.expected);
    }
  }
  EXPECT_EQ(samplesPerCycle(kStandard), 180u);
  EXPECT_EQ(samplesPerCycle(kEvenSegments), 300u);
  EXPECT_EQ(samplesPerCycle({0, 1, 1}), 0u);
}

// ---------------------------------------------------------------------------
// The controller's count

class tCountedGeneration : public testing::Test {
 protected:
  // A failed assertion here skips the test body, so each test of this fixture begins with a
  // generation that is armed, started and at sample 0.
  void SetUp() override {
    tStatus2 status;
    rig.commitAndArm(status);
    rig.controller->start(status);
    ASSERT_EQ(status.getCode(), 0);
    // Enough samples that the FIFO never runs dry here.
    rig.model.setFill(1u << 30);
    // Drops the accesses start() made, so a test's first take() shows only what the test itself
    // caused.
    rig.take();
  }
  // Uses a fresh status on each call and expects success, so tests of a refused count call the
  // controller directly instead.
  uint64_t count() {
    tStatus2 status;
    const uint64_t value = rig.controller->getGeneratedSampleCount(status);
    EXPECT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
    return value;
  }

  // The capacity can only be given at construction, hence the lambda; it matches the fill that
  // SetUp() sets.
  tRig rig{[] {
    tOutTimerModel::tOptions options;
    options.fifoCapacity = 1u << 30;
    return options;
  }()};
};

TEST_F(tCountedGeneration, LatchesBothPositionsAroundTheirReads) {
  EXPECT_EQ(count(), 0u);
  // Bit 26 of the mode register is set before the two reads and cleared after them, with bit 29
  // kept throughout. The positions 99 and 2 are those of sample 0: 100 - 1 - 99 = 0 in the first
  // of three segments.
  const tLog expected = {
      wr(kMode20, 4, 0x24000000u), rd(kCount0C, 4, 99), rd(kCount14, 4, 2), wr(kMode20, 4, 0x20000000u),
      aoReadBack(),
  };
  EXPECT_EQ(rig.take(), expected);
}

TEST_F(tCountedGeneration, FollowsTheTimerThroughACycle) {
  struct tStep {
    uint32_t ticks;
    uint64_t count;
  };
  // Ticks are relative to the previous step and counts are totals: 1 + 98 = 99 is the last sample
  // of the first segment, and 180 is the first count after the cycle's end.
  const std::vector<tStep> steps = {{1, 1}, {98, 99}, {1, 100}, {39, 139}, {1, 140}, {39, 179}, {1, 180}, {1, 181}};
  for (const tStep& step : steps) {
    rig.model.tick(step.ticks);
    EXPECT_EQ(count(), step.count) << "after " << step.ticks << " more";
  }
  EXPECT_EQ(rig.model.dispatched(10), 1u) << "the cycle's end reached the controller";
  EXPECT_EQ(rig.controller->segmentUnit().events(), 1u);
  EXPECT_EQ(rig.controller->getSegmentEventSeen(), 0u) << "taken by the count";
}

TEST_F(tCountedGeneration, RightAtTheSegmentEventTheCountIsWholeCycles) {
  // Two events leave the seen mark at 1, not 2. The first count takes the mark and returns 2 * 180
  // without the positions; the second finds it cleared and reaches the same 360 from the reloaded
  // positions.
  rig.model.tick(2 * 180);
  EXPECT_EQ(rig.controller->getSegmentEventSeen(), 1u);
  EXPECT_EQ(count(), 360u);
  EXPECT_EQ(rig.controller->getSegmentEventSeen(), 0u);
  EXPECT_EQ(count(), 360u) << "from the positions now";
}

TEST(GeneratedSampleCountOnTheClock, RunsOnTheVirtualClock) {
  // Declared before the rig, so the rig is both built and destroyed while the clock is virtual.
  nPlatformHarness::tVirtualClockScope clock;
  tRig rig;
  tStatus2 status;
  rig.commitAndArm(status);
  rig.controller->start(status);
  ASSERT_EQ(status.getCode(), 0);
  rig.model.setFill(1000);
  // A sample takes 1000 units here, so 25500 is halfway through one and counts as 25; the next 500
  // complete it.
  rig.model.advance(25 * 1000 + 500);
  EXPECT_EQ(rig.controller->getGeneratedSampleCount(status), 25u);
  rig.model.advance(500);
  EXPECT_EQ(rig.controller->getGeneratedSampleCount(status), 26u);
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(tCountedGeneration, StaysFrozenAfterStop) {
  rig.model.tick(42);
  tStatus2 status;
  rig.controller->stop(status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(writesAt(rig.take(), kCommand), (std::vector<uint64_t>{bit(29)}));
  // If these positions were read they would give 100 + 40 + 36 = 176, so the 42 below can only be
  // the count kept by stop().
  rig.model.setPositions(3, 0);
  EXPECT_EQ(count(), 42u);
  EXPECT_EQ(rig.take(), tLog{}) << "no look at the timer once stopped";
  EXPECT_FALSE(rig.controller->isRunning());
}

TEST_F(tCountedGeneration, APositionTheTimerCannotShowKeepsTheLastCount) {
  rig.model.tick(7);
  EXPECT_EQ(count(), 7u);
  // Each pair is one past a limit: update positions end at 99 in the first segment and at 39 in
  // later ones, and segment positions end at 2.
  for (auto [update, segment] : {std::pair{100u, 2u}, std::pair{0u, 3u}, std::pair{40u, 0u}}) {
    SCOPED_TRACE(testing::Message() << update << ", " << segment);
    rig.model.setPositions(update, segment);
    tStatus2 status;
    EXPECT_EQ(rig.controller->getGeneratedSampleCount(status), 7u);
    EXPECT_EQ(status.getCode(), -50005);
  }
}

TEST_F(tCountedGeneration, StopStillRunsEveryStepWhenTheCountFails) {
  // Makes the count that stop() takes fail, to show that the error does not cut the rest of the
  // stop short.
  rig.model.setPositions(100, 2);
  tStatus2 status;
  rig.controller->stop(status);
  EXPECT_EQ(status.getCode(), -50005) << "reported";
  const tLog log = rig.take();
  EXPECT_EQ(writesAt(log, kDisable2C), (std::vector<uint64_t>{bit(0), bit(5)})) << "sources 10 and 13 still off";
  EXPECT_FALSE(rig.model.enabled(10));
  EXPECT_FALSE(rig.model.enabled(13));
}

TEST(GeneratedSampleCountBeforeArm, IsZeroWithoutALookAtTheTimer) {
  tRig rig;
  tStatus2 status;
  EXPECT_EQ(rig.controller->getGeneratedSampleCount(status), 0u);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig.take(), tLog{});
}

TEST(GeneratedSampleCountBeforeArm, ArmStartsTheCountAgain) {
  tRig rig;
  tStatus2 status;
  rig.commitAndArm(status);
  rig.controller->start(status);
  rig.model.setFill(1000);
  rig.model.tick(10);
  EXPECT_EQ(rig.controller->getGeneratedSampleCount(status), 10u);
  rig.controller->stop(status);
  // Arming again needs no second commit, and it discards the 10 that stop() had frozen.
  rig.controller->disarm(status);
  rig.controller->arm(status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig.controller->getGeneratedSampleCount(status), 0u) << "the counters are loaded again";
}

}  // namespace
