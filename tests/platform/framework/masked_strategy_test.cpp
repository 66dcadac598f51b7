// The masked strategy keeps one record per grant (owner, lines): a release
// gives back lines of one of the owner's own records only, so a task whose
// reservation was refused, or a task that names lines it never got, cannot
// free what another task holds.
#include <gtest/gtest.h>

#include <cstdint>

#include "framework/frameworkStatus.h"
#include "framework/identifiers.h"
#include "framework/reservation.h"
#include "framework/runtime.h"
#include "testkit/caseNames.h"

namespace {

using nVQWEG100::kFrameworkNotReserved;
using nVQWEG100::kFrameworkResourceBusy;

// Only its address is used: the strategy files each grant under the owner's pointer.
class tOwner final : public iRuntimeFacade {
 public:
  tObject* getService(tClassToken, tStatus2&) override { return nullptr; }
};

// One call and what must hold after it. The step's code is the expected status, and heldAfter is
// the union over all owners, so a wrong release shows up even when it hits another owner's lines.
struct tStep {
  const char* what;
  bool reserve;
  int owner;  // 0 none, 1 A, 2 B
  uint32_t lines;
  int32_t code;
  uint32_t heldAfter;
};

struct tSequence {
  const char* name;
  std::vector<tStep> steps;
};

class MaskedRecords : public testing::TestWithParam<tSequence> {};

TEST_P(MaskedRecords, ReleasesOnlyWhatTheOwnersOwnGrantTook) {
  tOwner a, b;
  // The index matches the owner field of a step; slot 0 is the null owner.
  const iRuntimeFacade* owners[] = {nullptr, &a, &b};
  tMaskedReservationStrategy strategy;
  for (const tStep& step : GetParam().steps) {
    SCOPED_TRACE(step.what);
    // The identifier and the status are new for each step. The strategy therefore has to recognize
    // lines by their value, and an earlier refusal cannot block or mask the next step.
    tMaskedIdentifier lines(step.lines);
    tStatus2 status;
    if (step.reserve) {
      // A grant must return 1 and a refusal 0, in agreement with the status code.
      EXPECT_EQ(strategy.reserveFor(&lines, owners[step.owner], status), step.code == 0 ? 1u : 0u);
    } else {
      strategy.releaseFor(&lines, owners[step.owner], status);
    }
    EXPECT_EQ(status.getCode(), step.code);
    EXPECT_EQ(strategy.getReservedMask(), step.heldAfter);
  }
}

// The steps of a sequence build on each other. In the second, A holds 0x01 and B 0x02, so 0x03 is
// reserved in total; A's request to free 0x03 is still refused, because the total is not what
// counts. In the third, one grant of 0x30 shrinks to 0x20 and then to 0, and an empty mask is
// refused instead of counting as a release that trivially succeeds.
INSTANTIATE_TEST_SUITE_P(
    Sequences, MaskedRecords,
    testing::Values(
        tSequence{"a refused owner frees nothing",
                  {{"A takes 0x0F", true, 1, 0x0F, 0, 0x0F},
                           {"B is refused 0x03", true, 2, 0x03, kFrameworkResourceBusy, 0x0F},
                           {"B's clean-up release of 0x03 frees nothing", false, 2, 0x03, kFrameworkNotReserved, 0x0F},
                           {"A gives back 0x0F", false, 1, 0x0F, 0, 0}}},
        tSequence{"owners free only their own lines",
                  {{"A takes 0x01", true, 1, 0x01, 0, 0x01},
                           {"B takes 0x02", true, 2, 0x02, 0, 0x03},
                           {"B cannot free A's line", false, 2, 0x01, kFrameworkNotReserved, 0x03},
                           {"A cannot free both at once", false, 1, 0x03, kFrameworkNotReserved, 0x03},
                           {"B gives back its line", false, 2, 0x02, 0, 0x01}}},
        tSequence{"a grant given back in parts",
                  {{"A takes 0x30", true, 1, 0x30, 0, 0x30},
                           {"A gives back part of it", false, 1, 0x10, 0, 0x20},
                           {"and the rest", false, 1, 0x20, 0, 0},
                           {"an empty mask is no release", false, 1, 0, kFrameworkNotReserved, 0}}}),
    nTestSupport::tCaseNameOf());

// reserve and release without an owner file their lines under null, which is an owner like any
// other and can be asked for its mask.
TEST(MaskedRecords, TheOwnerlessFaceIsOneOwner) {
  tMaskedReservationStrategy strategy;
  tMaskedIdentifier lines(0x6);
  tStatus2 status;
  EXPECT_EQ(strategy.reserve(&lines, status), 1u);
  EXPECT_EQ(strategy.getReservedMask(nullptr), 0x6u);
  strategy.release(&lines, status);
  EXPECT_EQ(status.getCode(), 0);
  // A record whose lines are all given back must disappear. An empty one left behind would not
  // show in the mask, so the records are counted.
  EXPECT_EQ(strategy.recordCount(), 0u);
}

}  // namespace
