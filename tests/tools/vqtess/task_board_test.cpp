// With --rigs the board named is the board a task script's rigs are built
// for: every shipped script over a board of every family and bus either runs
// on that board and says so, or is refused before a step runs (exit 2)
// naming the rig and why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostTestSupport.h"
#include "testkit/caseNames.h"

using nHostTest::lastLine;
using nHostTest::runVqtess;

namespace {

constexpr const char* kBoards = nHostTest::kEveryFamilyBoards;
const auto& kEveryBoard = nHostTest::kEveryFamilyBoardNames;

struct tScript {
  const char* name;
  // The boards it runs on; it refuses every other one.
  std::vector<std::string> serves;
  const char* refusedRig;
};

const std::vector<std::string> kQtm3AO = {"Sim1", "Quartz1", "Jasper1", "Onyx1", "Beryl1"};
const std::vector<std::string> kWithAI = {"Sim1", "Quartz1", "Jasper1", "Onyx1", "Garnet1", "Beryl1"};
const std::vector<std::string> kGarnet = {"Sim1", "Garnet1"};
const std::vector<std::string> kOnyx = {"Sim1", "Onyx1"};

const tScript kScripts[] = {
    {"ao-write", kQtm3AO, "rig ao-dac"},         {"ao", kQtm3AO, "rig ao-generation"},
    {"ao-waveform", kQtm3AO, "rig ao-generation"}, {"ai-finite", kOnyx, "rig ai-scan"},
    {"ai-hwtsp", kWithAI, "rig ai-hwtsp"},       {"garnet-write", kGarnet, "rig garnet"},
    {"ao-hwtsp", kGarnet, "rig garnet"},
};

class TaskBoard : public testing::TestWithParam<tScript> {};

TEST_P(TaskBoard, RunsOnTheBoardNamedOrRefusesItSayingWhy) {
  const tScript& script = GetParam();
  nHostTest::tTempDir dir;
  const std::string list = dir.write("boards.txt", kBoards);
  for (const char* board : kEveryBoard) {
    SCOPED_TRACE(board);
    const nHostTest::tRun run = runVqtess({"--boards", list, "--board", board, "task", "--rigs", script.name});
    bool serves = false;
    for (const std::string& b : script.serves) serves = serves || b == board;
    if (serves) {
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(run.out.rfind("task " + std::string(script.name) + " on " + board + " (", 0), 0u) << run.out;
      for (const char* other : kEveryBoard) {
        if (std::string(other) != board) {
          EXPECT_EQ(run.out.find(other), std::string::npos) << other;
        }
      }
      EXPECT_EQ(lastLine(run.out).rfind("summary: ", 0), 0u) << "ends with its summary:\n" << run.out;
    } else {
      EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
      const std::string refusal = lastLine(run.err);
      EXPECT_NE(refusal.find("task " + std::string(script.name) + " cannot serve board " + board + " ("),
                std::string::npos)
          << refusal;
      EXPECT_NE(refusal.find(std::string(": ") + script.refusedRig + ": "), std::string::npos) << refusal;
      EXPECT_NE(refusal.find("(line "), std::string::npos) << refusal;
      EXPECT_EQ(run.out, "") << "no step runs on a refused board";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, TaskBoard, testing::ValuesIn(kScripts), nTestSupport::tCaseNameOf());

// A script's reads end with one summary line; --quiet keeps it alone.
TEST(TaskSummary, ReadsEndWithTheSummaryAndQuietKeepsItAlone) {
  const std::string expected =
      "summary: 4 scans (of 5), first 0x1000 0x2000 0x3000, last 0x1003 0x2003 0x3003, 0 late, 1 missed, ";
  const nHostTest::tRun full = runVqtess({"task", "--rigs", "ai-finite"});
  EXPECT_EQ(full.exitCode, 0) << full.err;
  EXPECT_EQ(lastLine(full.out).rfind(expected, 0), 0u) << full.out;
  const nHostTest::tRun quiet = runVqtess({"-q", "task", "--rigs", "ai-finite"});
  EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
  EXPECT_EQ(quiet.out.rfind(expected, 0), 0u) << quiet.out;
  EXPECT_EQ(quiet.out, lastLine(quiet.out) + "\n") << "the summary alone";
  EXPECT_EQ(quiet.err, "") << "no progress on a stderr that is no terminal";
  // A script that only writes sums up its sets.
  const nHostTest::tRun writes = runVqtess({"-q", "task", "--rigs", "ao-write"});
  EXPECT_EQ(writes.out.rfind("summary: 3 sets (of 3), first 2048,2048, last 32767,0, 0 late, 0 missed, ", 0), 0u)
      << writes.out;
}

}  // namespace
