// endpoints: the USB board's driver initialised against the simulator
// program, on the default simulated board (no streams) and a USB board
// (its four streams, the endpoints the device describes), with the cycle
// the simulator saw; a bridge board is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostTestSupport.h"

namespace {

constexpr const char* kBoards =
    "[Dev1]\nmodel = VQ Simulated DAQ Device\n"
    "[Onyx]\nmodel = USB-K111\n"
    "[Quartz1]\nmodel = PXIe-K134\n";

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Order matters here: the test joins these entries into one string and looks for it right after
// the "the simulator saw:" heading, so a missing, extra or swapped line in the output fails the
// match. The newline ending each entry also pins the line's end; only the class 2 call carries the
// one-way mark.
const char* const kCycleSeen[] = {"  class 764 object 1 method 8\n", "  class 764 object 1 method 9\n",
                                  "  class 2 object 1 method 8: one-way\n", "  class 764 object 1 method 10\n",
                                  "  class 764 object 1 method 11\n"};

class VqtessEndpoints : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so run() is not reached with an empty
    // list path.
    ASSERT_TRUE(dir.made());
    list = dir.write("boards.txt", kBoards);
  }
  nHostTest::tRun run(const std::string& board) { return nHostTest::runVqtess({"--boards", list, "--board", board, "endpoints"}); }
  nHostTest::tTempDir dir;
  std::string list;
};

TEST_F(VqtessEndpoints, TheBoardsLinkAndOneCycleAsTheSimulatorSawIt) {
  struct tCase {
    const char* board;
    std::vector<std::string> lines;
  };
  // Each string is searched for on its own, so the order between strings is not checked, while the
  // lines within one string must be adjacent. Of the two endpoint records, only the first is
  // compared.
  const tCase cases[] = {
      {"Dev1",
       {"driver initialised\n", "  none: the dispatchers of a simulated board are made for its node\n",
        "endpoint records (2):\n  endpoint 1: interface 0, setting 0 (mode 0: 0), value 0x00000000\n"}},
      {"Onyx",
       {"driver initialised\n",
        "streams:\n  open control 0\n  open bulk in 0x81\n  open bulk out 0x03\n  open interrupt in 0x82\n",
        "endpoint records (2):\n  endpoint 1: interface 1, setting 2 (mode 0: 1), value 0x00000081\n"}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.board);
    const nHostTest::tRun r = run(c.board);
    // ASSERT ends the whole test, so a failure on Dev1 leaves Onyx unrun; the EXPECTs below let
    // the loop go on.
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const std::string& line : c.lines) EXPECT_TRUE(has(r.out, line)) << line << "\n" << r.out;
    EXPECT_TRUE(has(r.out, "endpoint 1 cycle: open, start, count 64 (sent), stop, close: done\n")) << r.out;
    std::string seen;
    for (const char* line : kCycleSeen) seen += line;
    EXPECT_TRUE(has(r.out, "the simulator saw:\n" + seen)) << r.out;
  }
}

TEST_F(VqtessEndpoints, ABridgeBoardIsRefused) {
  const nHostTest::tRun r = run("Quartz1");
  EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
  EXPECT_TRUE(has(r.err, "Quartz1 is no USB board")) << r.err;
}

}  // namespace
