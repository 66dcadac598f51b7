/*
 * Checks the supervisor state tracker, which turns step codes, the step's status and a set of
 * enable bits into a numeric state from 0 to 70. For each row of a transition table, a new tracker
 * is first driven to the starting state through its own successful steps, then given its bits, and
 * only then runs the step under test. A second test covers the bits alone: which code each one
 * enables, and when a setter may change them.
 */
#include <gtest/gtest.h>

#include "support/status.h"
#include "toolbox/tSupervisorStateTracker.h"

namespace {

using T = tSupervisorStateTracker;

// Brings a tracker to a state through its own steps.
void reach(T& tracker, uint32_t state) {
  // Each pair is a state and the code that leads to it, in ascending order. For state 40 the loop
  // runs the first four codes and stops at 40; state 0 runs none. A state missing from the list,
  // such as 45, would end at 40 and fail the check below.
  static const uint32_t kUp[][2] = {{10, T::kInitialize}, {20, T::kLink},   {30, T::kReserveResource},
                                    {40, T::kLinkResource}, {50, T::kCommit}, {60, T::kArm},
                                    {70, T::kStart}};
  tStatus2 ok;
  for (const auto& [target, code] : kUp)
    if (target <= state) tracker.postStep(code, ok);
  // A failed ASSERT returns from this helper only; the calling test carries on with the tracker as
  // it is.
  ASSERT_EQ(tracker.getState(), state);
}

// Replaces the whole set instead of adding to it: each setter gets true or false for its own bit,
// so bits left from an earlier call are cleared.
void setFlags(T& tracker, uint32_t flags) {
  tStatus2 ok;
  tracker.setEnabled1(flags & T::kEnable1, ok);
  tracker.setEnabled4100(flags & T::kEnable4100, ok);
  tracker.setEnabled2(flags & T::kEnable2, ok);
  tracker.setEnabled3(flags & T::kEnable3, ok);
  tracker.setEnabled4101(flags & T::kEnable4101, ok);
  tracker.setEnabled4(flags & T::kEnable4, ok);
  ASSERT_EQ(tracker.getFlags(), flags);
}

struct tCase {
  uint32_t state;
  uint32_t flags;
  uint32_t code;
  bool failed;  // the step left an error in its status
  uint32_t expected;
};

// (state, enable bits, code, status) -> new state.
const tCase kCases[] = {
    // Build-up steps move only on success, from wherever they are called.
    {0, 0, T::kInitialize, false, 10},
    {0, 0, T::kInitialize, true, 0},
    {10, 0, T::kLink, false, 20},
    {10, 0, T::kLink, true, 10},
    {20, 0, T::kReserveResource, false, 30},
    {20, 0, T::kReserveResource, true, 20},
    {30, 0, T::kLinkResource, false, 40},
    {30, 0, T::kLinkResource, true, 30},
    {40, 0, T::kCommit, false, 50},
    {40, 0, T::kCommit, true, 40},
    {50, 0, T::kArm, false, 60},
    {50, 0, T::kArm, true, 50},
    {60, 0, T::kStart, false, 70},
    {60, 0, T::kStart, true, 60},
    {70, 0, T::kInitialize, false, 10},
    {10, 0, T::kStart, false, 70},
    // Teardown steps move whatever the status.
    {30, 0, T::kReleaseResource, true, 20},
    {30, 0, T::kReleaseResource, false, 20},
    {40, 0, T::kUnlinkResource, true, 30},
    {20, 0, T::kUnlink, true, 10},
    {70, 0, T::kUncommit, true, 40},
    {10, 0, T::kUncommit, false, 40},
    // Stop falls to the highest level below started whose pair is enabled.
    {70, 0x02, T::kStop, false, 60},
    {70, 0x10, T::kStop, true, 60},
    {70, 0x01, T::kStop, false, 50},
    {70, 0x20, T::kStop, false, 50},
    {70, 0x0C, T::kStop, false, 40},
    {70, 0x12 | 0x21, T::kStop, false, 60},
    {40, 0x02, T::kStop, false, 60},
    // Disarm falls below armed.
    {60, 0x21, T::kDisarm, true, 50},
    {60, 0x12, T::kDisarm, false, 40},
    {60, 0x00, T::kDisarm, false, 40},
    // Cancel returns to idle only from above it.
    {70, 0x3F, T::kCommitCancel, true, 40},
    {50, 0, T::kCommitCancel, false, 40},
    {40, 0, T::kCommitCancel, false, 40},
    {30, 0, T::kCommitCancel, false, 30},
    // Any other code leaves the state alone.
    {50, 0x3F, 0, false, 50},
    {50, 0x3F, 5, false, 50},
    {50, 0x3F, 4106, false, 50},
    {50, 0x3F, 256, false, 50},
    {50, 0x3F, 0xFFFFFFFF, true, 50},
};

TEST(SupervisorStateTracker, TransitionTable) {
  for (const tCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " flags 0x" << std::hex << c.flags << std::dec
                                    << " code " << c.code << (c.failed ? " failed" : ""));
    T tracker;
    reach(tracker, c.state);
    setFlags(tracker, c.flags);
    tStatus2 status;
    if (c.failed) setStatus(status, -50150, "step", 1);
    // preStep must leave the state where it was; the move belongs to postStep, once the outcome of
    // the step is known.
    tracker.preStep(c.code, status);
    EXPECT_EQ(tracker.getState(), c.state);
    // The bits decide where a stop lands. From 70, bit 0x02 or 0x10 gives 60; without those, 0x01
    // or 0x20 gives 50; with neither pair, as for 0x0C, it is 40. With both pairs set (0x33) the
    // higher level, 60, wins.
    tracker.postStep(c.code, status);
    EXPECT_EQ(tracker.getState(), c.expected);
    // The tracker only reads the status: an error of -50150 is still there afterwards, and a
    // success stays 0.
    EXPECT_EQ(status.getCode(), c.failed ? -50150 : 0);
  }
}

TEST(SupervisorStateTracker, EnableBits) {
  struct tBit {
    uint32_t code, mask;
    // A pointer to the getter, so that one loop can compare each bit's own getter with
    // isCodeEnabled.
    bool (T::*getter)() const;
  };
  const tBit bits[] = {
      {T::kCommit, 0x01, &T::isEnabled1}, {T::kArm, 0x02, &T::isEnabled4100},    {T::kStart, 0x04, &T::isEnabled2},
      {T::kStop, 0x08, &T::isEnabled3},   {T::kDisarm, 0x10, &T::isEnabled4101}, {T::kUncommit, 0x20, &T::isEnabled4},
  };
  T tracker;
  for (const tBit& b : bits) EXPECT_FALSE(tracker.isCodeEnabled(b.code));
  for (const tBit& b : bits) {
    SCOPED_TRACE(b.code);
    // Exactly one bit is on in each round, so the inner loop catches a code or getter tied to the
    // wrong bit as well as one that ignores its own.
    setFlags(tracker, b.mask);
    for (const tBit& other : bits) {
      EXPECT_EQ(tracker.isCodeEnabled(other.code), other.code == b.code);
      EXPECT_EQ((tracker.*other.getter)(), other.code == b.code);
    }
  }
  setFlags(tracker, 0x3F);
  // Even with all six bits set, codes outside the table count as not enabled.
  for (uint32_t code : {0u, 5u, 4096u, 4102u, 4105u}) EXPECT_FALSE(tracker.isCodeEnabled(code)) << code;

  // A setter handed an error leaves the flags alone.
  tStatus2 failed;
  setStatus(failed, -1, "caller", 1);
  tracker.setEnabled3(false, failed);
  tracker.setEnabled1(false, failed);
  EXPECT_EQ(tracker.getFlags(), 0x3Fu);
  // A positive code is a warning, not an error, so the setter still acts: clearing 0x08 turns 0x3F
  // into 0x37.
  tStatus2 warned(50002);
  tracker.setEnabled3(false, warned);
  EXPECT_EQ(tracker.getFlags(), 0x37u);
}

}  // namespace
