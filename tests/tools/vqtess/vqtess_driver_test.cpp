// The driver verb on the sample bridge boards: the load's pool listing, the
// routing node and the non-routable terminal, then each command's status
// and out words, and an unload that leaves the pool empty; and on every
// product of the capability list at once.
#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "hostTestSupport.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(VqtessDriver, LoadsTheQuartzBoardListsItsPoolAndAnswersCommands) {
  const nHostTest::tRun run = nHostTest::runVqtess(
      {"--boards", VQ_SOURCE_DIR "/tools/vqtess/bridgeBoards.txt", "--board", "Quartz1", "driver", "16", "11"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(has(run.out, "driver nVQTESSL100::tLintelQuartzDriver:\n")) << run.out;
  EXPECT_TRUE(has(run.out, "command 8: status 0\n")) << run.out;
  EXPECT_TRUE(has(run.out, "pool (51 entries):\n")) << run.out;
  EXPECT_TRUE(has(run.out, "KernelTransfer")) << run.out;
  EXPECT_TRUE(has(run.out, "(registered)\n")) << run.out;
  EXPECT_TRUE(has(run.out, "non-routable terminals (1): CIBL7\n")) << run.out;
  EXPECT_TRUE(has(run.out, "command 16: status 0\n")) << run.out;
  EXPECT_TRUE(has(run.out, "command 11: status 0, out 0x8134C4C4\n")) << run.out;
  EXPECT_TRUE(has(run.out, "unloaded; the pool holds 0 entries\n")) << run.out;
}

}  // namespace

namespace {

// The Jasper and Onyx boards of the sample list, one per bus: their driver,
// what the load parks and the terminal their bus declares non-routable.
TEST(VqtessDriver, LoadsTheJasperAndOnyxBoardsOnEachBus) {
  struct tCase {
    const char* board;
    const char* driver;
    const char* pool;
    const char* nonRoutable;
  };
  const tCase cases[] = {
      {"Jasper1", "nVQTESSL100::tLintelJasperDriver", "pool (51 entries):\n", "CIBL7"},
      {"Jasper2", "nVQTESSL100::tLintelJasperDriver", "pool (51 entries):\n", "InternalTriggerA7"},
      {"Onyx1", "nVQTESSL100::tLintelOnyxDriver", "pool (53 entries):\n", "InternalTriggerA7"},
      {"Onyx2", "nVQTESSL100::tLintelOnyxDriver", "pool (53 entries):\n", "CIBL7"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.board);
    const nHostTest::tRun run = nHostTest::runVqtess(
        {"--boards", VQ_SOURCE_DIR "/tools/vqtess/bridgeBoards.txt", "--board", c.board, "driver", "16", "61"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(has(run.out, std::string("driver ") + c.driver + ":\n")) << run.out;
    EXPECT_TRUE(has(run.out, "command 8: status 0\n")) << run.out;
    EXPECT_TRUE(has(run.out, c.pool)) << run.out;
    EXPECT_EQ(has(run.out, "TemperatureSensor"), std::string(c.board).rfind("Jasper", 0) == 0) << run.out;
    EXPECT_TRUE(has(run.out, std::string("non-routable terminals (1): ") + c.nonRoutable + "\n")) << run.out;
    EXPECT_TRUE(has(run.out, "command 16: status 0\n")) << run.out;
    EXPECT_TRUE(has(run.out, "command 61: status 0, out 0x00000000 0x00000000 0x00000000\n")) << run.out;
    EXPECT_TRUE(has(run.out, "unloaded; the pool holds 0 entries\n")) << run.out;
  }
}

// Every PCI Express and PXI Express product of the capability list, loaded
// in turn: one line each with its family, the entries parked, the
// topography and the status; the families without a driver yet say so.
TEST(VqtessDriver, AllLoadsEveryProductOfTheList) {
  struct tExpected {
    const char* model;
    const char* family;
    int pools;  // -1: no driver of the family yet
    const char* topography;
  };
  constexpr const char* kTIBLQuartz = "nTIBLQuartz::tTopography";
  constexpr const char* kPXIQuartz = "nPXIQuartz::tTopography";
  constexpr const char* kTIBLOnyx = "nTIBLOnyx::tTopography";
  constexpr const char* kPXIOnyx = "nPXIOnyx::tTopography";
  const tExpected expected[] = {
      {"PCIe-K101", "Onyx", 46, kTIBLOnyx},     {"PCIe-K102", "Onyx", 53, kTIBLOnyx},
      {"PCIe-K103", "Onyx", 55, kTIBLOnyx},     {"PCIe-K111", "Onyx", 53, kTIBLOnyx},
      {"PCIe-K112", "Onyx", 55, kTIBLOnyx},     {"PCIe-K114", "Jasper", 51, kTIBLQuartz},
      {"PCIe-K116", "Jasper", 51, kTIBLQuartz}, {"PCIe-K121", "Onyx", 54, kTIBLOnyx},
      {"PCIe-K122", "Onyx", 56, kTIBLOnyx},     {"PCIe-K131", "Onyx", 54, kTIBLOnyx},
      {"PCIe-K132", "Onyx", 56, kTIBLOnyx},     {"PCIe-K141", "Quartz", 51, kTIBLQuartz},
      {"PCIe-K143", "Quartz", 51, kTIBLQuartz}, {"PCIe-K171", "Garnet", -1, nullptr},
      {"PXIe-K103", "Onyx", 55, kPXIOnyx},      {"PXIe-K111", "Onyx", 53, kPXIOnyx},
      {"PXIe-K112", "Onyx", 55, kPXIOnyx},      {"PXIe-K113", "Onyx", 54, kPXIOnyx},
      {"PXIe-K115", "Quartz", 53, kPXIQuartz},  {"PXIe-K116", "Jasper", 51, kPXIQuartz},
      {"PXIe-K123", "Onyx", 54, kPXIOnyx},      {"PXIe-K124", "Quartz", 51, kPXIQuartz},
      {"PXIe-K125", "Quartz", 53, kPXIQuartz},  {"PXIe-K131", "Onyx", 54, kPXIOnyx},
      {"PXIe-K132", "Onyx", 56, kPXIOnyx},      {"PXIe-K133", "Onyx", 54, kPXIOnyx},
      {"PXIe-K134", "Quartz", 51, kPXIQuartz},  {"PXIe-K135", "Quartz", 53, kPXIQuartz},
      {"PXIe-K142", "Onyx", 54, kPXIOnyx},      {"PXIe-K143", "Quartz", 51, kPXIQuartz},
      {"PXIe-K144", "Quartz", 53, kPXIQuartz},  {"PXIe-K151", "Beryl", -1, nullptr},
      {"PXIe-K161", "Beryl", -1, nullptr},      {"PXIe-K171", "Garnet", -1, nullptr},
      {"PXIe-K172", "Garnet", -1, nullptr},
  };
  const nHostTest::tRun run =
      nHostTest::runVqtess({"--boards", VQ_SOURCE_DIR "/tools/vqtess/productBoards.txt", "driver", "--all"});
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  std::vector<std::vector<std::string>> lines;
  std::istringstream text(run.out);
  for (std::string line; std::getline(text, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (!w.empty()) lines.push_back(w);
  }
  ASSERT_EQ(lines.size(), std::size(expected)) << run.out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const tExpected& e = expected[i];
    SCOPED_TRACE(e.model);
    const std::vector<std::string>& w = lines[i];
    ASSERT_GE(w.size(), 6u);
    EXPECT_EQ(w[0], e.model);
    EXPECT_EQ(w[1], e.family);
    if (e.pools < 0) {
      EXPECT_EQ(w[3], "-");
      EXPECT_TRUE(has(run.out, std::string("not yet: no driver of the ") + e.family + " family\n"));
      continue;
    }
    ASSERT_EQ(w.size(), 8u);
    EXPECT_EQ(w[3], std::to_string(e.pools));
    EXPECT_EQ(w[5], e.topography);
    EXPECT_EQ(w[7], "0");
  }
}

}  // namespace
