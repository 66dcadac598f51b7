// The one summary line of a long run: what a script reads off it.
#include <gtest/gtest.h>

#include "runSummary.h"

using nVqtess::tRunSummary;

namespace {

TEST(RunSummary, CountsFirstAndLastLateAndMissed) {
  tRunSummary summary("samples", 4, true);
  EXPECT_TRUE(summary.quiet());
  EXPECT_EQ(summary.line(0), "summary: 0 samples (of 4), 0 late, 0 missed, 0 ms of board time")
      << "a run that saw nothing has no first or last";
  summary.update("0x1", false, false);
  summary.update("0x2", true, false);
  summary.update("0x3", true, true);
  EXPECT_EQ(summary.count(), 3u);
  EXPECT_EQ(summary.line(7'900'000),
            "summary: 3 samples (of 4), first 0x1, last 0x3, 2 late, 1 missed, 7 ms of board time");
  // Asked for and never come: missed, but no update.
  summary.miss(2);
  EXPECT_EQ(summary.count(), 3u);
  EXPECT_EQ(summary.line(0), "summary: 3 samples (of 4), first 0x1, last 0x3, 2 late, 3 missed, 0 ms of board time");
}

}  // namespace
