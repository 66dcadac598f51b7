// The board named is the board acted on: each verb over a board of every
// family and bus either names that board in what it prints, or refuses it
// (exit 2) saying why it cannot serve it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostTestSupport.h"
#include "testkit/caseNames.h"

using nHostTest::lastLine;
using nHostTest::runVqtess;

namespace {

constexpr const char* kBoards = nHostTest::kEveryFamilyBoards;

struct tVerb {
  const char* name;
  std::vector<std::string> args;
  // The boards it serves; every other one it refuses, but those it names
  // as not served yet (exit 3).
  std::vector<std::string> serves;
  std::vector<std::string> notYet = {};
};

const tVerb kVerbs[] = {
    {"board up", {"board-up"}, {"Sim1", "Quartz1", "Jasper1", "Onyx1", "Garnet1", "Beryl1", "Usb1"}},
    {"selftest", {"selftest"}, {"Quartz1", "Jasper1", "Onyx1", "Garnet1", "Beryl1"}},
    {"bus up", {"bus-up"}, {"Sim1", "Quartz1", "Jasper1", "Onyx1", "Garnet1", "Beryl1"}},
    {"dio read", {"dio", "read", "0x1"}, {"Sim1", "Quartz1", "Jasper1", "Onyx1", "Garnet1", "Beryl1", "Usb1"}},
    {"dio expire", {"dio", "expire"}, {"Usb1"}},
    {"ao hwtsp", {"ao", "hwtsp", "--channels", "0", "--updates", "1"},
     {"Sim1", "Quartz1", "Jasper1", "Onyx1", "Garnet1", "Beryl1"}},
    {"ao bank update", {"ao", "bank-update", "0x1"}, {"Sim1", "Garnet1"}},
    {"ai program", {"ai-program", "5,274,10"}, {"Sim1", "Onyx1", "Garnet1", "Usb1"}},
    {"ao poly write", {"ao", "poly-write", "--channels", "0", "--updates", "1"}, {"Usb1"}},
    {"regs garnet", {"regs", "garnet"}, {"Sim1", "Garnet1"}},
    {"regs ai", {"regs", "ai"}, {"Sim1", "Quartz1", "Jasper1", "Onyx1", "Garnet1", "Beryl1"}},
    {"temperature", {"temperature"}, {"Sim1", "Quartz1", "Jasper1", "Beryl1"}, {"Usb1"}},
    {"routable counter", {"routable", "counter0", "0x08000006=1"},
     {"Sim1", "Quartz1", "Jasper1", "Onyx1", "Garnet1", "Beryl1", "Usb1"}},
};

class VqtessBoard : public testing::TestWithParam<tVerb> {};

TEST_P(VqtessBoard, ActsOnTheBoardNamedOrRefusesItSayingWhy) {
  const tVerb& verb = GetParam();
  nHostTest::tTempDir dir;
  const std::string list = dir.write("boards.txt", kBoards);
  for (const char* board : {"Sim1", "Quartz1", "Jasper1", "Onyx1", "Garnet1", "Beryl1", "Usb1"}) {
    SCOPED_TRACE(board);
    std::vector<std::string> args = {"--boards", list, "--board", board};
    args.insert(args.end(), verb.args.begin(), verb.args.end());
    const nHostTest::tRun run = runVqtess(args);
    bool serves = false;
    bool notYet = false;
    for (const std::string& b : verb.serves) serves = serves || b == board;
    for (const std::string& b : verb.notYet) notYet = notYet || b == board;
    if (notYet) {
      EXPECT_EQ(run.exitCode, 3) << run.err;
      EXPECT_NE(lastLine(run.err).find("board " + std::string(board) + " ("), std::string::npos) << run.err;
    } else if (serves) {
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_NE(run.out.find(std::string(board) + " ("), std::string::npos) << "names its board:\n" << run.out;
      for (const char* other : {"Sim1", "Quartz1", "Jasper1", "Onyx1", "Garnet1", "Beryl1", "Usb1"}) {
        if (std::string(other) != board) {
          EXPECT_EQ(run.out.find(other), std::string::npos) << other;
        }
      }
    } else {
      EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
      EXPECT_NE(lastLine(run.err).find(" cannot serve board " + std::string(board) + " ("), std::string::npos)
          << run.err;
      EXPECT_EQ(run.out, "") << "nothing runs on a refused board";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Verbs, VqtessBoard, testing::ValuesIn(kVerbs), nTestSupport::tCaseNameOf());

// Without --board, board-up serves the whole list, skipping what it cannot.
TEST(VqtessBoardList, BoardUpWithoutABoardServesTheWholeList) {
  nHostTest::tTempDir dir;
  const nHostTest::tRun run = runVqtess({"--boards", dir.write("boards.txt", kBoards), "board-up"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  for (const char* board : {"Quartz1", "Jasper1", "Onyx1", "Garnet1", "Beryl1"}) {
    EXPECT_NE(run.out.find(std::string(board) + " ("), std::string::npos) << board;
  }
  // USB boards come up through the device simulator.
  EXPECT_NE(run.out.find("Sim1 (VQ Simulated DAQ Device), USB device: status 0\n"), std::string::npos) << run.out;
  // What each board has, from its product record.
  EXPECT_NE(run.out.find("  has: AI (front end nVQTESSP100::tGarnetAIScanningFrontEndPrimitive, 7 ranges), 32 AO channels "
                         "(4 channels per bank), 2 digital ports (2, 8 lines), trigger bus, correlated DIO, no analog "
                         "trigger, calibration store of 4194304 bytes\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Usb1 (USB-K111), USB device: status 0\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  payload limits: request 500, reply 493\n"), std::string::npos);
  // What the device built of the Onyx board's analog parts.
  EXPECT_NE(run.out.find("  AI front end: remote scanning, AO channels: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  event dispatcher: the device's own (simulated board)\n"), std::string::npos);
  EXPECT_NE(run.out.find("  event dispatcher: the driver's\n"), std::string::npos);
}

// --not-ready says what it did to each family: only Garnet and Beryl boards
// wait for their board after the bridge.
TEST(VqtessBoardList, NotReadySaysWhatItDidToEachFamily) {
  nHostTest::tTempDir dir;
  const nHostTest::tRun run = runVqtess({"--boards", dir.write("boards.txt", kBoards), "board-up", "--not-ready"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  for (const char* family : {"a Quartz", "a Jasper", "an Onyx"}) {
    EXPECT_NE(run.out.find(std::string("--not-ready: no effect, ") + family + " board has no ready wait"),
              std::string::npos)
        << family;
  }
  size_t ranOut = 0;
  for (size_t at = run.out.find("the ready wait ran out"); at != std::string::npos;
       at = run.out.find("the ready wait ran out", at + 1))
    ++ranOut;
  EXPECT_EQ(ranOut, 2u) << run.out;
}

}  // namespace
