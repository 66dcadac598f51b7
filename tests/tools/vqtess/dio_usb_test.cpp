// `dio` on a USB board: each verb drives the remote digital bundle over the
// simulated device and prints the requests and events as the device saw
// them, in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostTestSupport.h"
#include "testkit/caseNames.h"

namespace {

// One run of `dio` on the USB board. The test puts `--boards`, `--board Usb1` and `dio` in front
// of args, so args starts at the verb or at an option such as `--port`.
struct tUsbDioCase {
  const char* name;
  std::vector<std::string> args;
  // Lines the output holds, in this order.
  std::vector<std::string> lines;
};

// Request payloads print as hex bytes with the high byte first: the watchdog's 1000 is 0x3E8,
// shown as 00 00 03 E8, and `write 0x0F 0x05` sends the mask 00 00 00 0F followed by the value 00
// 00 00 05. In the read, write and dir cases the number after @ is the port: @1 with `--port 1`,
// @0 without it.
const tUsbDioCase kCases[] = {
    {"read", {"read", "0x0F"}, {"request        tDigController.8 @0", "read           0x0000000F -> 0x00000005"}},
    {"write on the PFI port",
     {"--port", "1", "write", "0x0F", "0x05"},
     {"request        tDigController.10 @1: 00 00 00 0F 01", "request        tDigController.9 @1: 00 00 00 0F 00 00 00 05",
      "write          0x0000000F := 0x00000005"}},
    {"dir", {"dir", "0xF0", "in"}, {"request        tDigController.10 @0: 00 00 00 F0 00", "direction      0x000000F0 in"}},
    {"watchdog",
     {"watchdog", "1000"},
     {"request        tWatchdog.12 @0: 00 00 03 E8", "request        tWatchdog.18 @0: 01", "request        tWatchdog.8 @0",
      "request        tWatchdog.14 @0"}},
    {"expire",
     {"expire"},
     {"request        tWatchdog.10 @0", "event          tWatchdog.1 @0", "expired        1", "request        tWatchdog.15 @0",
      "request        tDigController.11 @0", "request        tDigController.11 @1", "cleared        expired 0"}},
    {"changes",
     {"changes", "--rising", "0x3", "--count", "2"},
     {"request        tChangeDetection.8 @0: 00 00 00 03", "event          tChangeDetection.1 @0",
      "request        tChangeDetection.11 @0: 00 00 00 02 FF FF FF FF", "request        tChangeDetection.12 @0",
      "changes        2 read", "sample 0       0x00000003", "sample 1       0x00000000"}},
};

class VqtessUsbDio : public testing::TestWithParam<tUsbDioCase> {};

TEST_P(VqtessUsbDio, PrintsTheDevicesRequestsAndEventsInOrder) {
  const tUsbDioCase& c = GetParam();
  nHostTest::tTempDir dir;
  std::vector<std::string> args = {"--boards", dir.write("boards.txt", nHostTest::kEveryFamilyBoards), "--board",
                                   "Usb1", "dio"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const nHostTest::tRun run = nHostTest::runVqtess(args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("dio: Usb1 (USB-K111) over its digital controller"), std::string::npos) << run.out;
  // The search resumes behind the last match, so a line counts only when it comes after the one
  // before it; other output may stand between them. The assert must end the test at the first
  // miss, since npos plus a length would wrap to a small offset.
  size_t at = 0;
  for (const std::string& line : c.lines) {
    const size_t found = run.out.find(line, at);
    ASSERT_NE(found, std::string::npos) << "after offset " << at << ": " << line << "\n" << run.out;
    at = found + line.size();
  }
}

INSTANTIATE_TEST_SUITE_P(Verbs, VqtessUsbDio, testing::ValuesIn(kCases), nTestSupport::tCaseNameOf());

// Quartz1 is in the same board list, so the refusal with exit code 2 is about the verb on that
// board, not about an unknown name.
TEST(VqtessUsbDio, ExpireIsForUsbBoardsOnly) {
  nHostTest::tTempDir dir;
  const nHostTest::tRun run = nHostTest::runVqtess(
      {"--boards", dir.write("boards.txt", nHostTest::kEveryFamilyBoards), "--board", "Quartz1", "dio", "expire"});
  EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
  EXPECT_NE(run.err.find("cannot serve board Quartz1"), std::string::npos) << run.err;
}

}  // namespace
