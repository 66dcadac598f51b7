// `vqtess task ai-finite` and `vqtess task ai` (the shipped scripts) as a
// user runs them: the three supervisors made by name, the configuration-FIFO
// words each front-end commit wrote, the table of scans the simulated AI
// block delivered, the refused read after the finite limit, a range changed
// while the task runs in the next commit's words, and a task that comes
// down with nothing left reserved or registered.
#include <gtest/gtest.h>

#include <string>

#include "hostTestSupport.h"

namespace {

TEST(AIFiniteTask, PrintsTheScansAndTheBalance) {
  const nHostTest::tRun run = nHostTest::runVqtess({"task", "--rigs", "ai-finite"}, 60);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::string& out = run.out;
  EXPECT_NE(out.find("read 4 of 4 scans"), std::string::npos) << out;
  EXPECT_NE(out.find("       0  0x1000  0x2000  0x3000\n"), std::string::npos) << out;
  EXPECT_NE(out.find("       3  0x1003  0x2003  0x3003\n"), std::string::npos) << out;
  EXPECT_NE(out.find("read xfer 1 channels=3"), std::string::npos) << out;
  EXPECT_NE(out.find("-200278"), std::string::npos) << out;
  EXPECT_NE(out.find("pool holds 0 reservation(s); done sources 0; done actions 1"), std::string::npos) << out;
  EXPECT_NE(out.find("supervisor fe tBaseAIScanningFrontEndSupervisor fs   ok"), std::string::npos) << out;
  EXPECT_NE(out.find("configuration FIFO 0x0003: channel 3, range code 0\n"), std::string::npos) << out;
}

// The whole line of each step: its number, the step and its status.
TEST(AITask, ARangeChangedWhileRunningShowsInTheNextCommitsWords) {
  const nHostTest::tRun run = nHostTest::runVqtess({"task", "--rigs", "ai"}, 60);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::string& out = run.out;
  for (const char* made : {"supervisor fe tBaseAIScanningFrontEndSupervisor fs   ok",
                           "supervisor timing tInputTimingControllerSupervisor t ok",
                           "supervisor xfer tInputImmediateTransferSupervisor xs ok"})
    EXPECT_NE(out.find(made), std::string::npos) << made << "\n" << out;
  const std::string first = "control fe commit                                    ok\n"
                            "       configuration FIFO 0x0001: channel 1, range code 0\n"
                            "       configuration FIFO 0x0002: channel 2, range code 0\n"
                            "       configuration FIFO 0x0003: channel 3, range code 0\n";
  const std::string second = "control fe commit                                    ok\n"
                             "       configuration FIFO 0x0001: channel 1, range code 0\n"
                             "       configuration FIFO 0x0802: channel 2, range code 4\n"
                             "       configuration FIFO 0x0003: channel 3, range code 0\n";
  const size_t change = out.find("control fe 0x1007 in=");
  ASSERT_NE(change, std::string::npos) << out;
  EXPECT_NE(out.substr(change, 80).find(" ok\n"), std::string::npos) << "the change runs while the task runs";
  EXPECT_LT(out.find(first), change) << out;
  EXPECT_GT(out.find(second), change) << out;
  // Both runs' scans, as the in-timer model delivered them.
  EXPECT_NE(out.find("       0  0x1000  0x2000  0x3000\n"), std::string::npos) << out;
  EXPECT_NE(out.find("       3  0x1013  0x2013  0x3013\n"), std::string::npos) << out;
  EXPECT_EQ(out.find(" -5"), std::string::npos) << "no step failed:\n" << out;
  EXPECT_NE(out.find("teardown: ok; the pool holds 0 reservation(s); done sources 0; done actions 2"),
            std::string::npos)
      << out;
}

}  // namespace
