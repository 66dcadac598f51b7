// ai-program and ao poly-write on USB boards: the remote front end or AO
// channels of the board's product against the simulated device, and every
// request they sent, decoded.
#include <gtest/gtest.h>

#include <string>

#include "hostTestSupport.h"

using nHostTest::lastLine;
using nHostTest::runVqtess;

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Both boards get the same two scan entries, so the difference in the expected requests comes from
// the model alone: USB-K111 takes a scan list as packed words, USB-K114 a channel table followed
// by a selector and a mode.
TEST(VqtessRemoteAnalog, AIProgramSendsTheFrontEndOfTheBoardsFamily) {
  struct tCase {
    const char* model;
    const char* frontEnd;
    std::vector<std::string> lines;
  };
  const tCase cases[] = {
      {"USB-K111", "remote scanning front end, 2 entries",
       {"  request 1: tAIScanningFrontEnd scan-list start\n", "  request 2: tAIScanningFrontEnd words: 0x",
        "  request 3: tAIScanningFrontEnd token after flush 0x"}},
      {"USB-K114", "remote channel-table front end, 2 entries",
       {"  request 1: tAINonScanningFrontEnd table start\n",
        "  request 2: tAINonScanningFrontEnd entries: ch 0 code ", "  request 3: tAINonScanningFrontEnd selector 0\n",
        "  request 4: tAINonScanningFrontEnd mode 0\n"}},
  };
  for (const tCase& c : cases) {
    nHostTest::tTempDir dir;
    const std::string list = dir.write("boards.txt", std::string("[U]\nmodel = ") + c.model + "\n");
    const nHostTest::tRun run = runVqtess({"--boards", list, "ai-program", "0,8,10", "1,9,10"});
    // An ASSERT leaves the whole test function, so a failed run also skips the models after it.
    ASSERT_EQ(run.exitCode, 0) << c.model << run.err;
    EXPECT_TRUE(has(run.out, std::string("U (") + c.model + "): " + c.frontEnd)) << run.out;
    for (const std::string& line : c.lines) EXPECT_TRUE(has(run.out, line)) << c.model << ": " << line << run.out;
  }
}

TEST(VqtessRemoteAnalog, AOPolyWriteCommitsTheChannelsThenSendsOneRequestPerSet) {
  nHostTest::tTempDir dir;
  const std::string list = dir.write("boards.txt", "[U]\nmodel = USB-K111\n");
  // The channels are given out of ascending order on purpose of the checks below: channel 1 is
  // configured first and leads each sample set, so list order has to survive.
  const nHostTest::tRun run = runVqtess({"--boards", list, "ao", "poly-write", "--channels", "1,0", "--updates", "2"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(has(run.out, "U (USB-K111): 2 remote channels, 2 of 2 sample sets written\n")) << run.out;
  EXPECT_TRUE(has(run.out, "  request 1: tAO_DAC channel 1 configured: 0x00 0x01 0x00 0x00 ")) << run.out;
  EXPECT_TRUE(has(run.out, "  request 3: tAO_DAC sample set: ch 1 = 0x0001; ch 0 = 0x0000;\n")) << run.out;
  // In these sets the low byte equals the channel and the high byte the set's index: channel 1
  // holds 0x0001 in set 0 and 0x0101 in set 1.
  EXPECT_TRUE(has(run.out, "  request 4: tAO_DAC sample set: ch 1 = 0x0101; ch 0 = 0x0100;\n")) << run.out;

  // Index 2 is the first one past the two channels. It has to end with exit code 2 and empty
  // standard output, so no partial report precedes the refusal.
  const nHostTest::tRun beyond = runVqtess({"--boards", list, "ao", "poly-write", "--channels", "2", "--updates", "1"});
  EXPECT_EQ(beyond.exitCode, 2) << beyond.err;
  EXPECT_TRUE(has(lastLine(beyond.err), "indices below 2")) << beyond.err;
  EXPECT_EQ(beyond.out, "");
}

}  // namespace
