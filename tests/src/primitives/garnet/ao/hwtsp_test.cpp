// The Garnet single-point controller: one update per write paced by the
// board's toggle, the kick's place among the values, the late, abort and
// timeout outcomes, and commit's refusal and handshake.
#include "src/primitives/garnet/ao/garnetAoTestSupport.h"

namespace nGarnetAOTest {
namespace {

constexpr uint32_t kChannels = 3;
constexpr uint16_t kValues[kChannels] = {0x1111, 0x8222, 0x0333};

class tGarnetHWTSP : public tGarnetBoard {
 protected:
  void SetUp() override {
    tGarnetBoard::SetUp();
    build(8, 4);
  }
  void start(tStatus2& status, uint32_t allowLate = 0, uint32_t lateLimit = 100) {
    prepare(kChannels, status, allowLate, lateLimit);
    garnet().window().clearLog();
  }
  std::vector<uint64_t> values() const {
    std::vector<uint64_t> v;
    for (uint16_t value : kValues) v.push_back(value);
    return v;
  }
};

TEST_F(tGarnetHWTSP, CommitHandshakesAndTakesSlotOneOnce) {
  tStatus2 status;
  start(status);
  ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  EXPECT_EQ(garnet().handshakes(), 1u);
  EXPECT_TRUE(hwtsp().holdsSlot());
  EXPECT_EQ(wrapper().useCount(1), 1u);
  EXPECT_TRUE(slotEnabled(1)) << "start leaves the shared slot alone";
  hwtsp().cleanup(status);
  hwtsp().cleanup(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(wrapper().useCount(1), 0u) << "a second cleanup releases nothing";
  EXPECT_FALSE(slotEnabled(1));
}

struct tWriteCase {
  const char* name;
  uint32_t updateCount;
  uint32_t toggleTicks;  // after each kick
  uint32_t timeout;      // ms
  bool secondWrite;      // the case is about the write after a first one
  int32_t code;
  uint32_t result;
  std::vector<uint32_t> kickPositions;  // direct-data words before each kick
  uint32_t words;
};

class tGarnetWrites : public tGarnetHWTSP, public testing::WithParamInterface<tWriteCase> {};

TEST_P(tGarnetWrites, OneUpdatePacedByTheToggle) {
  const tWriteCase& c = GetParam();
  tStatus2 status;
  garnet().setToggleTicks(c.toggleTicks);
  start(status);
  ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  const uint16_t expectedBefore = hwtsp().helper()->expected();
  if (c.secondWrite) {
    ASSERT_EQ(hwtsp().write(1, c.timeout, kValues, nullptr, status), 1u);
    ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
    // Two board ticks between the writes: enough for a board that toggles
    // one tick after the kick.
    nPlatformHarness::tClock::advance(2 * kTick);
  }
  const uint32_t result = hwtsp().write(c.updateCount, c.timeout, kValues, nullptr, status);
  EXPECT_EQ(status.getCode(), c.code) << nTestStatus::whereOf(status);
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(garnet().kickPositions(), c.kickPositions);
  EXPECT_EQ(garnet().directData().size(), c.words);
  if (c.words != 0) {
    const std::vector<uint64_t> data = garnet().directData();
    EXPECT_EQ(std::vector<uint64_t>(data.end() - kChannels, data.end()), values());
  }
  if (c.code == 0 && !c.secondWrite && c.result == 1) {
    EXPECT_EQ(hwtsp().helper()->expected(), expectedBefore ^ 1) << "the next update's mark";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, tGarnetWrites,
    testing::Values(
        tWriteCase{"TwoUpdatesAreRefused", 2, 1, 50, false, kErrHWTSPOneUpdatePerWrite, 0, {}, 0},
        // A buffer declared empty: nothing is read from it, nothing written.
        tWriteCase{"NoUpdateWritesNothing", 0, 1, 50, false, 0, 0, {}, 0},
        // The board took the last update: kick first, then the values.
        tWriteCase{"TakenKickThenValues", 1, 1, 50, false, 0, 1, {0}, kChannels},
        // The board took the first one in time: the second goes the same way.
        tWriteCase{"SecondInTime", 1, 1, 50, true, 0, 1, {0, kChannels}, 2 * kChannels},
        // The board is still busy with the first: values, the wait, then
        // the kick; it never takes it, so the wait runs out.
        tWriteCase{"NotTakenTimesOut", 1, tGarnetBoardModel::kNever, 5, true, kErrHWTSPWaitTimedOut, 1,
                   {0, 2 * kChannels}, 2 * kChannels},
        // Busy, but it takes the first within the timeout.
        tWriteCase{"NotYetTakenWaits", 1, 40, 50, true, 0, 1, {0, 2 * kChannels}, 2 * kChannels}),
    [](const testing::TestParamInfo<tWriteCase>& info) { return std::string(info.param.name); });

struct tLateCase {
  const char* name;
  uint32_t allowLate;
  int32_t code;
  uint32_t result;
};

class tGarnetLate : public tGarnetHWTSP, public testing::WithParamInterface<tLateCase> {};

TEST_P(tGarnetLate, ABusyBoardPastTheLateLimit) {
  tStatus2 status;
  garnet().setToggleTicks(40);
  start(status, GetParam().allowLate, 0);
  ASSERT_EQ(hwtsp().write(1, 50, kValues, nullptr, status), 1u);
  ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  EXPECT_EQ(hwtsp().write(1, 50, kValues, nullptr, status), GetParam().result);
  EXPECT_EQ(status.getCode(), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Cases, tGarnetLate,
                         testing::Values(tLateCase{"Allowed", 1, kWarnHWTSPLateUpdate, 1},
                                         // The error stops the values: the update was not written.
                                         tLateCase{"NotAllowed", 0, kErrHWTSPLateUpdate, 0}),
                         [](const testing::TestParamInfo<tLateCase>& info) { return std::string(info.param.name); });

TEST_F(tGarnetHWTSP, AnAbortEndsTheWriteBeforeTheValues) {
  tStatus2 status;
  start(status);
  hwtsp().requestCancel();
  EXPECT_EQ(hwtsp().write(1, 50, kValues, nullptr, status), 0u) << "the update was not written";
  EXPECT_EQ(status.getCode(), kErrHWTSPWriteAborted);
  EXPECT_TRUE(garnet().directData().empty());
}

TEST_F(tGarnetHWTSP, SixtyFiveChannelsAreRefusedBeforeSlotOneIsTouched) {
  tOutputHWTSPSettingsData settings;
  for (uint32_t c = 0; c < 65; ++c) settings.channels.push_back(c % 8);
  tStatus2 status;
  hwtsp().setSettings(settings, status);
  window().clearLog();
  hwtsp().commit(status);
  EXPECT_EQ(status.getCode(), kErrNotAllowed);
  EXPECT_EQ(wrapper().useCount(1), 0u);
  EXPECT_FALSE(slotEnabled(1));
  EXPECT_TRUE(window().writes().empty());
}

TEST_F(tGarnetHWTSP, AHandshakeThatNeverComesTimesOutAndGivesTheSlotBack) {
  garnet().setHandshakeTicks(tGarnetBoardModel::kNever);
  tStatus2 status;
  start(status);
  EXPECT_EQ(status.getCode(), kErrHWTSPWaitTimedOut);
  EXPECT_FALSE(hwtsp().holdsSlot());
  EXPECT_EQ(wrapper().useCount(1), 0u);
  EXPECT_FALSE(slotEnabled(1));
  fresh(status);
  hwtsp().cleanup(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(wrapper().useCount(1), 0u);
}

TEST_F(tGarnetHWTSP, TheControllerIsRegisteredByName) {
  tStatus2 status;
  tGarnetAO_HWTSPControllerPrimitive unbound;
  EXPECT_EQ(unbound.write(1, 5, kValues, nullptr, status), 0u);
  EXPECT_EQ(status.getCode(), kErrMissingObject);
  nVQTESSP100::tQTM3OutputHWTSPControllerPrimitive* base = &unbound;
  EXPECT_EQ(objectCast<tGarnetAO_HWTSPControllerPrimitive>(base), &unbound);
}

}  // namespace
}  // namespace nGarnetAOTest
