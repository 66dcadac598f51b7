// The Garnet banks: the mode register and status-push slot 0 by bank
// setting b1, and the slot's use count shared with the other banks and the
// single-point controller whatever order they come and go in.
#include "src/primitives/garnet/ao/garnetAoTestSupport.h"

namespace nGarnetAOTest {
namespace {

// One value of b1 with the mode register value and slot use a commit should give. Modes 0 and 1 do
// not tell the slot use by themselves: b1 = 0 and b1 = 2 both write mode 0, but only b1 = 0 takes
// the slot.
struct tBankSetting {
  const char* name;
  uint32_t b1;
  uint32_t mode;
  bool takesSlot;
};

class tGarnetBankSettings : public tGarnetBoard, public testing::WithParamInterface<tBankSetting> {};

TEST_P(tGarnetBankSettings, CommitWritesTheModeAndTakesTheSlotOnlyWhenPaced) {
  // Eight channels at four per bank make two banks; the test uses bank 1, so a mode written to
  // bank 0's register by mistake would be noticed.
  build(8, 4);
  tGarnetAO_BankPrimitive& bank = *bundle->bank(1);
  tStatus2 status;
  // The first setting is 7 in every case, and the expected mode depends on b1 alone.
  bank.setSettings({7, GetParam().b1}, status);
  bank.commit(status);
  ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  EXPECT_EQ(garnet().mode(1), GetParam().mode);
  EXPECT_EQ(bank.holdsSlot(), GetParam().takesSlot);
  EXPECT_EQ(wrapper().useCount(0), GetParam().takesSlot ? 1u : 0u);
  EXPECT_EQ(slotEnabled(0), GetParam().takesSlot);
  // Uncommit clears the mode register whatever b1 was, and drops the hold only if the commit took
  // one; a count of 0 also disables the slot.
  bank.uncommit(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(garnet().mode(1), 0u);
  EXPECT_EQ(wrapper().useCount(0), 0u);
  EXPECT_FALSE(slotEnabled(0));
}

INSTANTIATE_TEST_SUITE_P(B1, tGarnetBankSettings,
                         testing::Values(tBankSetting{"PacedByStatusPush", 0, 0, true},
                                         tBankSetting{"ModeOne", 1, 1, false},
                                         tBankSetting{"AnyOther", 2, 0, false}),
                         [](const testing::TestParamInfo<tBankSetting>& info) { return std::string(info.param.name); });

using tGarnetSlotSharing = tGarnetBoard;

// Each step: who goes (bank index, or -1 the single-point controller), and
// whether it commits or uncommits.
struct tStep {
  int who;
  bool commit;
};

// The parameter is a whole sequence of steps, run against one board, so later steps see the counts
// left by earlier ones.
class tGarnetSlotOrders : public tGarnetBoard, public testing::WithParamInterface<std::vector<tStep>> {};

TEST_P(tGarnetSlotOrders, SlotZeroStaysEnabledWhileAnyBankHoldsIt) {
  build(8, 4);
  tStatus2 status;
  prepare(2, status);
  ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  // The test's own model of who holds the slot, one flag per bank. The controller has no flag,
  // because its steps must not change the count.
  bool holds[2] = {false, false};
  for (const tStep& step : GetParam()) {
    if (step.who < 0) {
      if (step.commit) {
        hwtsp().commit(status);
      } else {
        hwtsp().cleanup(status);
      }
      // Only the bank steps below assert their status; the controller's outcome is judged by the
      // slot checks after the step.
      fresh(status);
    } else {
      tGarnetAO_BankPrimitive& bank = *bundle->bank(static_cast<uint32_t>(step.who));
      if (step.commit) {
        bank.commit(status);
      } else {
        bank.uncommit(status);
      }
      ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
      // A flag is set, not counted, so a second commit of the same bank adds no holder and a
      // second uncommit removes none.
      holds[step.who] = step.commit;
    }
    // In the third order the count goes 1, 1, 2, 2, 1, 0: the controller's two cleanups leave it
    // alone, and the slot is disabled only when the last bank goes.
    const uint32_t holders = (holds[0] ? 1u : 0u) + (holds[1] ? 1u : 0u);
    EXPECT_EQ(wrapper().useCount(0), holders);
    EXPECT_EQ(slotEnabled(0), holders != 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, tGarnetSlotOrders,
    testing::Values(std::vector<tStep>{{0, true}, {1, true}, {0, false}, {1, false}},
                    std::vector<tStep>{{0, true}, {1, true}, {1, false}, {0, false}},
                    std::vector<tStep>{{0, true}, {-1, false}, {1, true}, {-1, false}, {0, false}, {1, false}},
                    // Committed twice, uncommitted twice: counted once.
                    std::vector<tStep>{{0, true}, {0, true}, {1, true}, {0, false}, {0, false}, {1, false}}),
    // The order spelt out: "Bank0In", "Bank1Out", "HwtspOut", ...
    [](const testing::TestParamInfo<std::vector<tStep>>& info) {
      // The first order becomes "Bank0InBank1InBank0OutBank1Out". GoogleTest needs unique names
      // within a suite, so the same order cannot be listed twice.
      std::string name;
      for (const tStep& step : info.param) {
        name += step.who < 0 ? std::string("Hwtsp") : "Bank" + std::to_string(step.who);
        name += step.commit ? "In" : "Out";
      }
      return name;
    });

TEST_F(tGarnetSlotSharing, ABankReleasesWhatItTookEvenAfterItsSettingChanged) {
  build(8, 4);
  tStatus2 status;
  tGarnetAO_BankPrimitive& paced = *bundle->bank(0);
  tGarnetAO_BankPrimitive& other = *bundle->bank(1);
  // Neither bank has been given settings, so this relies on a newly built bank being paced by
  // status push; the count of 2 confirms it.
  paced.commit(status);
  other.commit(status);
  ASSERT_EQ(wrapper().useCount(0), 2u);
  // Its setting changed before the uncommit: it still gives its hold back.
  paced.setSettings({0, 1}, status);
  // b1 is now 1, a setting that takes no slot. The release must follow what the commit took, or
  // the count would stay at 2 and the slot could never be disabled.
  paced.uncommit(status);
  EXPECT_EQ(wrapper().useCount(0), 1u);
  // One that took nothing gives nothing back.
  tGarnetAO_BankPrimitive& never = *bundle->bank(0);
  // This is the same bank as paced, which has already given its hold back. A second decrement
  // would take away the hold of bank 1, which is still committed.
  never.uncommit(status);
  EXPECT_EQ(wrapper().useCount(0), 1u);
  EXPECT_TRUE(slotEnabled(0));
  // The last hold goes, and only now is the slot disabled.
  other.uncommit(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_FALSE(slotEnabled(0));
}

TEST_F(tGarnetSlotSharing, EveryBankOperationDoesNothingOnAFailedStatus) {
  build(8, 4);
  // Building the bundle writes the banks' mode registers, so the log is emptied to leave only
  // accesses made by the calls below.
  garnet().window().clearLog();
  tStatus2 status;
  // The status fails before the first call, and the same code must come out at the end, not
  // replaced by any of the three operations.
  setStatus(status, kErrValueTooLarge, "test", 1);
  tGarnetAO_BankPrimitive& bank = *bundle->bank(0);
  bank.commit(status);
  bank.update(0xF, status);
  bank.uncommit(status);
  EXPECT_EQ(status.getCode(), kErrValueTooLarge);
  EXPECT_TRUE(garnet().window().log().empty());
  // The commit took no hold either, so the skipped uncommit leaves nothing behind.
  EXPECT_EQ(wrapper().useCount(0), 0u);
}

}  // namespace
}  // namespace nGarnetAOTest
