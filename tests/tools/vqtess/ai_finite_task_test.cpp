// `vqtess task ai-finite` (the shipped script) as a user runs it: the table of scans the
// simulated AI block delivered, the refused read after the finite limit,
// and a task that comes down with nothing left reserved or registered.
#include <gtest/gtest.h>

#include <string>

#include "hostTestSupport.h"

namespace {

TEST(AIFiniteTask, PrintsTheScansAndTheBalance) {
  const nHostTest::tRun run = nHostTest::runVqtess({"task", "ai-finite"}, 60);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::string& out = run.out;
  EXPECT_NE(out.find("read 4 of 4 scans"), std::string::npos) << out;
  EXPECT_NE(out.find("       0  0x1000  0x2000  0x3000\n"), std::string::npos) << out;
  EXPECT_NE(out.find("       3  0x1003  0x2003  0x3003\n"), std::string::npos) << out;
  EXPECT_NE(out.find("read xfer 1 channels=3"), std::string::npos) << out;
  EXPECT_NE(out.find("-200278"), std::string::npos) << out;
  EXPECT_NE(out.find("pool holds 0 reservation(s); done sources 0; done actions 1"), std::string::npos) << out;
}

}  // namespace
