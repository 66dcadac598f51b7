// products: --long prints every record's varying values as the records
// hold them, products MODEL shows the summary first and then every inner
// table, an unknown model is refused without being echoed; and board-up
// builds AO channels and analog triggers where the records say so.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "caps/tCapsList.h"
#include "hostTestSupport.h"

namespace {

// A newline ends a line, so text that ends in one gives no empty line after it, while blank lines
// in between are kept. The tests below count and index lines on that footing.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs of spaces count as one break, so a comparison of words does not depend on how wide the
// columns are padded.
std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The columns the long list must give for a record, from the record.
std::vector<std::string> expectedColumns(const tProductCapsRecord& r) {
  // Four characters and the terminator: the array becomes a std::string in the returned list,
  // which reads up to the zero.
  char family[5];
  fourCharacterText(r.familyTag, family);
  const tCalibrationBlock* cal = r.calibration();
  std::string ao = "-";
  if (r.aoCaps != nullptr) {
    ao = std::to_string(r.aoCaps->channelCount);
    // The second number is the count of banks, not their size: 64 channels at 4 per bank give
    // "64/16". A record with 0 per bank shows its plain channel count, and the check also keeps
    // the division from a zero divisor.
    if (r.aoCaps->channelsPerBank != 0) ao += "/" + std::to_string(r.aoCaps->channelCount / r.aoCaps->channelsPerBank);
  }
  // The first entry counts as port 0 only when the record has at least two ports. With fewer, the
  // column is 0, which the documented table shows as "-".
  const uint32_t port0 = r.dioPorts->portCount >= 2 ? r.dioPorts->ports[0]->lineCount : 0;
  // The order is the order of the printed columns, without the model and the front end's name. The
  // documented-table test changes entries 5 (AO), 6 (port 0) and 9 (EEPROM) by index, so a column
  // added or moved here has to be followed there.
  return {family,
          busKindName(r.busKind()),
          std::to_string(r.aiFrontEnd()->words[7]),
          std::to_string(cal->layout.aiCalibrationBlocks),
          r.aiCaps->analogTrigger != nullptr ? "yes" : "no",
          ao,
          std::to_string(port0),
          std::to_string(r.dioPorts->pfiPortCount),
          r.cdioCaps != nullptr ? "yes" : "no",
          std::to_string(r.eeprom->kind) + "/" + std::to_string(r.eeprom->size),
          std::to_string(cal->temperatureSensorKind),
          r.hasPLL() ? "yes" : "no"};
}

TEST(VqtessProducts, TheLongListGivesEveryRecordsOwnValues) {
  const nHostTest::tRun run = nHostTest::runVqtess({"products", "--long"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> lines = linesOf(run.out);
  // The two extra lines are the column heads, which the row counter skips by starting at 1, and
  // the total at the end. Rows must come in the order of records(), since each record is checked
  // against the next line.
  ASSERT_EQ(lines.size(), tCapsList::kRecordCount + 2) << run.out;
  EXPECT_EQ(lines.back(), "80 products");
  size_t row = 1;
  for (const tProductCapsRecord* r : tCapsList::records()) {
    SCOPED_TRACE(r->modelName);
    const std::string& line = lines[row++];
    // The model name fills the first column (names hold spaces).
    ASSERT_EQ(line.rfind(r->modelName, 0), 0u) << line;
    // Cutting at a fixed column drops the name before the split; its spaces would otherwise give a
    // different number of words from model to model.
    std::vector<std::string> words = wordsOf(line.substr(36));
    // Twelve expected values and the front end's name make 13. The count is asserted first because
    // the erase below needs a fourth word to remove.
    ASSERT_EQ(words.size(), 13u) << line;
    words.erase(words.begin() + 3);  // the front end's name
    EXPECT_EQ(words, expectedColumns(*r)) << line;
  }
  // One row is matched as literal text because the word comparison above ignores the padding and
  // leaves out the front end's name.
  EXPECT_NE(run.out.find("PXIe-K172                            grnt   PXIe   8 Garnet-scanning    1 no   64/16"),
            std::string::npos)
      << run.out;
}

// docs/products.md lists the same values: its table stays true to the
// records.
TEST(VqtessProducts, TheDocumentedTableIsTheRecords) {
  std::ifstream doc(std::string(VQ_SOURCE_DIR) + "/docs/products.md");
  ASSERT_TRUE(doc.good());
  std::map<std::string, std::vector<std::string>> rows;
  for (std::string line; std::getline(doc, line);) {
    if (line.rfind("| ", 0) != 0) continue;
    std::vector<std::string> cells;
    // A cell runs from `at` to the next " |", and the step of 3 passes the " | " between cells.
    // For "| A | yes |" the first cell is 2 to 3, the second 6 to 9, and `at` then becomes 12,
    // past the 11 characters, which ends the loop. Text after the last bar is dropped.
    for (size_t at = 2; at < line.size();) {
      const size_t bar = line.find(" |", at);
      if (bar == std::string::npos) break;
      cells.push_back(line.substr(at, bar - at));
      at = bar + 3;
    }
    // Fourteen cells are the model, which becomes the key, and its 13 values. Rows of another
    // width, such as those of a different table in the document, are left out.
    if (cells.size() == 14) rows[cells[0]] = {cells.begin() + 1, cells.end()};
  }
  for (const tProductCapsRecord* r : tCapsList::records()) {
    SCOPED_TRACE(r->modelName);
    // The count comes before the lookup because operator[] would insert an empty row for an absent
    // model and so upset the total checked at the end.
    ASSERT_EQ(rows.count(r->modelName), 1u);
    std::vector<std::string> cells = rows[r->modelName];
    cells.erase(cells.begin() + 3);  // the front end's name
    std::vector<std::string> expected = expectedColumns(*r);
    // The document spells the banks out and marks a missing port 0.
    const size_t slash = expected[5].find('/');
    // The record's "64/16" becomes "64 (16 banks of 4)". An entry without a slash, "2" or "-", is
    // the same in both forms.
    if (slash != std::string::npos) expected[5] = expected[5].substr(0, slash) + " (" + expected[5].substr(slash + 1) + " banks of 4)";
    if (expected[6] == "0") expected[6] = "-";
    const size_t eeprom = expected[9].find('/');
    // Only the spacing differs here: "10/4194304" becomes "10 / 4194304".
    expected[9] = expected[9].substr(0, eeprom) + " / " + expected[9].substr(eeprom + 1);
    EXPECT_EQ(cells, expected);
  }
  // The loop shows that no record lacks a row; this total shows that no row lacks a record. The
  // header has 14 cells too, so it is stored under its first cell and accounts for the one extra.
  EXPECT_EQ(rows.size(), tCapsList::kRecordCount + 1) << "the header and one row per record";
}

// The summary is compared line by line in its exact place, while the decoded part is sampled: a
// few chosen lines must occur, in no set order. The three models differ in bus, front end and AO
// layout, and the last has no port 0.
TEST(VqtessProducts, OneProductShowsTheSummaryFirstAndThenEveryTable) {
  struct tCase {
    const char* model;
    std::vector<std::string> summary;  // the lines after the head, in order
    std::vector<std::string> decoded;  // lines somewhere in the record part
  };
  const tCase cases[] = {
      {"PXIe-K172",
       {"  AI: 8 channels, Garnet-scanning front end, ranges +-10 V, +-5 V, +-2 V, +-1 V, +-500 mV, +-200 mV, +-100 mV",
        "  AO: 64 channels in 16 banks of 4",
        "  digital: port 0 4 lines, PFI 16 lines, 2 PFI port(s), accessory control no, correlated DIO yes",
        "  counters: 4", "  triggers: trigger bus yes, analog trigger no",
        "  calibration store: EEPROM kind 10, 4194304 bytes; 1 AI calibration blocks, 3136 bytes after them, "
        "270-byte board table; temperature sensor kind 1"},
       {"  aoCaps: channels 64, per bank 4, AI coupling 0, sample bytes 2, terminals none",
        "    calibration: N 1, C2 3136, C3 270, temperature sensor kind 1", "  fpga: image \"\", version 0x01040002",
        "  bus: kind 8 (PXIe)"}},
      {"USB-K124 (32 MS) (TIBL)",
       {"  AI: 4 channels, simultaneous front end, ranges +-10 V, +-5 V, +-2 V, +-1 V", "  AO: 2 channels",
        "  digital: port 0 8 lines, PFI 16 lines, 1 PFI port(s), accessory control no, correlated DIO yes",
        "  counters: 4", "  triggers: trigger bus yes, analog trigger yes (APFI0 APFI1 settles in 250000 us)",
        "  calibration store: EEPROM kind 3, 4096 bytes; 4 AI calibration blocks, 98 bytes after them, 46-byte "
        "board table; temperature sensor kind 2"},
       {"    front end: settling times 20000 100000 100000 10000, pairing 0 offset 0, extra flag 0, channels 4, "
        "channel groups 0 of 0",
        "    analog trigger: words 0 0, terminals APFI0 APFI1, settling 250000 us, last word 0",
        "  bus: kind 4 (USB), pipes 0x81 0x03 0x82, default endpoints 1 2", "  usbBlock: present"}},
      {"eduLAB",
       {"  AI: 2 channels, none front end, ranges +-10 V, +-2 V", "  AO: 2 channels",
        "  digital: no port 0, PFI 16 lines, 1 PFI port(s), accessory control no, correlated DIO no",
        "  counters: 4", "  triggers: trigger bus no, analog trigger no",
        "  calibration store: EEPROM kind 9, 2048 bytes; 1 AI calibration blocks, 98 bytes after them, 46-byte "
        "board table; temperature sensor kind 0"},
       {"  boardBlock: counters 4, filter lines 0, PLL flag 0", "  studentBlock: present", "  cdioCaps: (null)",
        "      +-10 V     code 5, second code 0"}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.model);
    const nHostTest::tRun run = nHostTest::runVqtess({"products", c.model});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_GT(lines.size(), c.summary.size() + 1);
    EXPECT_EQ(lines[0].rfind(std::string(c.model) + ": ", 0), 0u) << lines[0];
    for (size_t i = 0; i < c.summary.size(); ++i) EXPECT_EQ(lines[1 + i], c.summary[i]);
    EXPECT_EQ(lines[1 + c.summary.size()], "record:");
    // The added newline makes the match reach the end of its line, so a value with more text after
    // it fails. The start is not tied to the start of a line.
    for (const std::string& line : c.decoded) EXPECT_NE(run.out.find(line + "\n"), std::string::npos) << line;
  }
}

TEST(VqtessProducts, AnUnknownModelIsRefusedWithoutEchoingIt) {
  // The name is 5009 characters long, so a message that repeated it could not stay under the 400
  // bytes allowed at the end.
  const std::string name = "PXIe-K999" + std::string(5000, 'x');
  const nHostTest::tRun run = nHostTest::runVqtess({"products", name});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("status -223747 (kErrUnknownProduct)"), std::string::npos) << run.err;
  EXPECT_LT(run.err.size(), 400u);
}

// board-up over real records: each board builds the AO channels its record
// gives, and an analog trigger exactly where the record has one.
TEST(VqtessProducts, BoardUpBuildsWhatTheRecordsGive) {
  struct tCase {
    const char* model;
    uint32_t aoChannels;  // 0: no AO
    bool trigger;
  };
  // The cases cover no AO and 2, 4, 32 and 64 channels. PCIe-K102 and PXIe-K134 both have 2
  // channels but differ in the trigger, so the one cannot be told from the other.
  const tCase cases[] = {
      {"PCIe-K101", 0, false}, {"PCIe-K102", 2, false}, {"PCIe-K122", 4, true}, {"PXIe-K134", 2, true},
      {"PXIe-K135", 4, true},  {"PCIe-K114", 2, true},  {"PXIe-K161", 2, true}, {"PCIe-K171", 32, false},
      {"PXIe-K172", 64, false},
  };
  nHostTest::tTempDir dir;
  std::string text;
  // All boards go into one list and one run, each as a section such as "[B0]" with its model line.
  // Their reports therefore arrive in one output and have to be split apart again below.
  for (size_t i = 0; i < std::size(cases); ++i) text += "[B" + std::to_string(i) + "]\nmodel = " + cases[i].model + "\n";
  const nHostTest::tRun run = nHostTest::runVqtess({"--boards", dir.write("boards.txt", text), "board-up"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The report of each board, from its head line to the next head.
  std::map<std::string, std::string> reports;
  std::string current;
  for (const std::string& line : linesOf(run.out)) {
    // A head line starts with "B", the start of each section name, and holds "device: status"; the
    // model is taken from between its first parentheses. Lines before the first head belong to no
    // board and are dropped. Since the model is the key, two cases with the same model would run
    // together into one report.
    if (line.rfind("B", 0) == 0 && line.find("device: status") != std::string::npos)
      current = line.substr(line.find('(') + 1, line.find(')') - line.find('(') - 1);
    if (!current.empty()) reports[current] += line + "\n";
  }
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.model);
    ASSERT_EQ(reports.count(c.model), 1u) << run.out;
    const std::string& report = reports[c.model];
    EXPECT_NE(report.find("device: status 0\n"), std::string::npos) << report;
    EXPECT_NE(report.find(std::string("AO: ") + (c.aoChannels != 0 ? "yes" : "no")), std::string::npos) << report;
    if (c.aoChannels != 0) {
      // The newline closes the number, so an expected 2 does not match a longer count that starts
      // with 2.
      EXPECT_NE(report.find("  AO channels: " + std::to_string(c.aoChannels) + "\n"), std::string::npos) << report;
    } else {
      // A board without AO must leave the line out altogether; a count of 0 would fail here.
      EXPECT_EQ(report.find("AO channels"), std::string::npos) << report;
    }
    EXPECT_NE(report.find(std::string("analog trigger: ") + (c.trigger ? "yes" : "no") + "\n"), std::string::npos)
        << report;
  }
}

}  // namespace
