// The routable verb: pairs written through one block's routable over the
// board's bus, each pair's register writes decoded or the status that
// stopped the route, and what it refuses before anything runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostTestSupport.h"

using nHostTest::lastLine;
using nHostTest::runVqtess;

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(VqtessRoutable, BoardServicesTellsTheWatchdogAndWritesRegister46) {
  // A handle holds the register in its low bits and the field from bit 27 up: 0x0800002E is
  // register 0x2E = 46 with field 0x08000000 >> 27 = 1, and 0x2000002E is the same register with
  // field 4.
  const nHostTest::tRun run = runVqtess({"routable", "brdservices", "0x0800002E=3", "0x2000002E=1"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(has(run.out, "routable: board services of Dev1 (")) << run.out;
  EXPECT_TRUE(has(run.out, "  0x0800002E=0x3  register 46 field 1\n")) << run.out;
  EXPECT_TRUE(has(run.out, "tBrdServices.tReg6C = 0x0003 (field 1=0x3)\n")) << run.out;
  EXPECT_TRUE(has(run.out, "  0x2000002E=0x1  register 46 field 4\n")) << run.out;
  // The second write must keep what the first one set: field 4 adds 0x0100 to the 0x0003 already
  // there, giving 0x0103. A write built from the new field alone would show 0x0100.
  EXPECT_TRUE(has(run.out, "tBrdServices.tReg6C = 0x0103 (field 1=0x3 field 4=0x1)\n")) << run.out;
  // The switch names no line.
  EXPECT_TRUE(has(run.out, "  watchdog line: none\n")) << run.out;
  // Just the prefix is compared, so the test does not depend on the value read back.
  EXPECT_TRUE(has(run.out, "  read-back 0x")) << run.out;
}

// In these lists the first pair fails and the second has to be reported as not tried. The second
// pair of the first case is one that BoardServicesTellsTheWatchdogAndWritesRegister46 routes with
// success, so a missing stop would show.
TEST(VqtessRoutable, TheFirstFailingPairStopsTheRoute) {
  struct tCase {
    std::vector<std::string> args;
    int32_t code;
  };
  const tCase cases[] = {
      {{"routable", "brdservices", "0x0800002E=8", "0x2000002E=1"}, -50150},
      {{"routable", "counter2", "0x0800001C=1", "0x08000001=1"}, -50003},
      {{"routable", "intimer", "0x08000016=1", "0x08000001=1"}, -50003},
      {{"routable", "triggers", "0xF9FFFFFF=1", "0x08000029=1"}, -50003},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const nHostTest::tRun run = runVqtess(c.args);
    // Exit code 1 means the route was started and failed. Arguments refused up front give 2, as in
    // RefusesBeforeAnythingRuns.
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_TRUE(has(run.out, "      status " + std::to_string(c.code) + " (")) << run.out;
    EXPECT_TRUE(has(run.out, "  not tried\n")) << run.out;
    EXPECT_TRUE(has(lastLine(run.err), "status " + std::to_string(c.code))) << run.err;
  }
}

TEST(VqtessRoutable, RefusesBeforeAnythingRuns) {
  // In order: a block name the verb does not take, a pair without its "=value", a value of 2^32,
  // which is one more than 32 bits hold, and a pair with an empty handle.
  const std::vector<std::vector<std::string>> refused = {
      {"routable", "ai", "0x1=1"},
      {"routable", "counter0", "0x1"},
      {"routable", "counter0", "0x1=0x100000000"},
      {"routable", "counter0", "=1"},
  };
  for (const std::vector<std::string>& args : refused) {
    SCOPED_TRACE(args[1] + " " + args[2]);
    const nHostTest::tRun run = runVqtess(args);
    EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(has(lastLine(run.err), "status -50000")) << run.err;
  }
  // The caps: 32 characters a pair (leading zeros are a number's own), 256 pairs.
  const nHostTest::tRun longPair = runVqtess({"routable", "counter0", "0x00000000000000000000000000001=1"});
  EXPECT_EQ(longPair.exitCode, 2) << longPair.out << longPair.err;
  EXPECT_TRUE(has(lastLine(longPair.err), "status -50005")) << longPair.err;
  EXPECT_EQ(runVqtess({"routable", "counter0", "0x0000000000000000000000000001=1"}).exitCode, 0);
  std::vector<std::string> many = {"routable", "counter0"};
  // resize keeps the verb and the block and fills up with copies of one pair: 259 arguments, of
  // which 257 are pairs, one above the cap.
  many.resize(2 + 257, "0x08000001=1");
  const nHostTest::tRun tooMany = runVqtess(many);
  EXPECT_EQ(tooMany.exitCode, 2) << tooMany.err;
  EXPECT_TRUE(has(lastLine(tooMany.err), "status -50005")) << tooMany.err;
}

// A USB board's routables are remote: the pairs become route ids, sent to
// the simulated device's routing object of the block.
TEST(VqtessRoutable, OnAUsbBoardTheDeviceReceivesRouteIds) {
  nHostTest::tTempDir dir;
  const std::string list = dir.write("boards.txt", "[Usb1]\nmodel = USB-K111\n");
  // One value is decimal and one hexadecimal; the report shows both in hexadecimal.
  const nHostTest::tRun counter =
      runVqtess({"--boards", list, "routable", "counter2", "0x08000006=5", "0x10000006=0x12"});
  ASSERT_EQ(counter.exitCode, 0) << counter.out << counter.err;
  EXPECT_TRUE(has(counter.out, "routable: counter 2 of Usb1 (")) << counter.out;
  EXPECT_TRUE(has(counter.out, "remote: tRoutable object 3 of the simulated device\n")) << counter.out;
  EXPECT_TRUE(has(counter.out, "  0x08000006=0x5  register 6 field 1  route 0x11F9BE17\n")) << counter.out;
  // Both routes have to arrive in a single request and in the order given, which is why the whole
  // block of text is compared at once.
  EXPECT_TRUE(has(counter.out,
                  "the device received 1 request(s):\n  request 1: 2 route(s)\n    0x11F9BE17 = 0x5\n"
                  "    0x587C6EFE = 0x12\n"))
      << counter.out;

  // A handle without a route id stops the list before anything is sent.
  const nHostTest::tRun unknown = runVqtess({"--boards", list, "routable", "triggers", "0x08000001=1", "0x08000018=1"});
  EXPECT_EQ(unknown.exitCode, 1) << unknown.out << unknown.err;
  EXPECT_TRUE(has(unknown.out, "  0x08000018=0x1  register 24 field 1  no route id\n")) << unknown.out;
  EXPECT_TRUE(has(unknown.out, "the device received 0 request(s):\n  status -50020 (")) << unknown.out;
  EXPECT_TRUE(has(lastLine(unknown.err), "status -50020")) << unknown.err;
}

}  // namespace
