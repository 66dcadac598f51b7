// The board-service task scripts as a user runs them (`vqtess task eeprom`,
// `temperature`, `analog-trigger`, `dmm`): each step with its status and
// what the rig saw it do: the tEEPROM operation each code ran and the bytes
// it read, the sensor's reading, the trigger's words and whether they are
// programmed, the multimeter's configuration bytes and its reading's 11
// bytes in hex; and each task comes down with nothing left reserved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostTestSupport.h"

namespace {

struct tScriptCase {
  const char* script;
  std::vector<std::string> lines;  // each in the output, in this order
};

const tScriptCase kScripts[] = {
    {"eeprom",
     {"control ee 256 out=4                                 ok\n       out block: 65 39 00 00 (u32 0x00003965)\n"
      "       tEEPROM: the map's active area\n",
      "control ee 262                                       ok\n       tEEPROM: openForWrite\n",
      "       tEEPROM: writeFieldCached\n",
      "control ee 269                                       ok\n       tEEPROM: commit\n",
      "control ee 270                                       ok\n       tEEPROM: reload\n",
      "       tEEPROM: readFieldCached\n       read 11 22 33 44\n",
      "control ee 272                                       -50150 (kErrNotAllowed)\n"
      "       tEEPROM: none (no such code)\n",
      "control ee 263                                       ok\n       tEEPROM: close\n"}},
    {"temperature",
     {"control temp 256 in=u32:1 out=8                      ok\n"
      "       out block: 01 00 00 00 80 0C 00 00 (u32 0x00000001)\n       1 reading(s): 0x",
      "control temp 256 in=u32:17 out=72                    -50150 (kErrNotAllowed)\n"}},
    {"analog-trigger",
     {"setup                                                ok\n"
      "       trigger words 1 0 100 200 3 9; state 1 (dirty: not programmed)\n",
      "control at 1                                         ok\n"
      "       sent to the trigger: method 8 250000 100 200 3 0\n"
      "       trigger words 1 0 100 200 3 9; state 2 (programmed)\n",
      "control at 4100                                      ok\n       sent to the trigger: method 10 0\n",
      "deploy at                                            ok\n"
      "       trigger words 2 1 7 8 2 0; state 1 (dirty: not programmed)\n",
      "       sent to the trigger: method 8 250000 7 8 18 1\n"
      "       trigger words 2 1 7 8 2 0; state 2 (programmed)\n",
      "control at 4                                         ok\n       sent to the trigger: method 9\n"}},
    {"dmm",
     {"control dmm commit                                   ok\n       configuration bytes sent: 02 03\n",
      "control dmm 600 in=u32:0x5A out=11                   ok\n"
      "       out block: 02 31 32 33 34 35 3B 30 00 0D 0A (u32 0x33323102)\n"
      "       reading (11 bytes): 02 31 32 33 34 35 3B 30 00 0D 0A\n",
      "control dmm 600 in=u32:1 out=5                       -50150 (kErrNotAllowed)\n"
      "       out block: 02 31 32 33 34 (u32 0x33323102)\n"
      "       reading (5 bytes): 02 31 32 33 34\n",
      "control dmm uncommit                                 ok\n"}},
};

TEST(ServiceTaskScripts, EachStepWithWhatTheBoardSawAndABalancedEnd) {
  for (const tScriptCase& c : kScripts) {
    SCOPED_TRACE(c.script);
    const nHostTest::tRun run = nHostTest::runVqtess({"task", "--rigs", c.script}, 60);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    size_t at = 0;
    for (const std::string& line : c.lines) {
      const size_t found = run.out.find(line, at);
      EXPECT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\n" << run.out;
      if (found != std::string::npos) at = found + line.size();
    }
    EXPECT_NE(run.out.find("teardown: ok; the pool holds 0 reservation(s); done sources 0"), std::string::npos)
        << run.out;
  }
}

// The script and the verb read the same sensor of the same simulated device.
TEST(ServiceTaskScripts, TheTemperatureScriptReadsWhatTheVerbReads) {
  const nHostTest::tRun script = nHostTest::runVqtess({"task", "--rigs", "temperature"}, 60);
  ASSERT_EQ(script.exitCode, 0) << script.out << script.err;
  const size_t at = script.out.find("1 reading(s): ");
  ASSERT_NE(at, std::string::npos) << script.out;
  const std::string reading = script.out.substr(at + 14, script.out.find('\n', at) - at - 14);
  nHostTest::tTempDir dir;
  ASSERT_TRUE(dir.made());
  const std::string list = dir.write("boards.txt", "[Dev1]\nmodel = USB-K124 (128 MS)\nserial = 0x1\n");
  const nHostTest::tRun verb = nHostTest::runVqtess({"--boards", list, "temperature"}, 60);
  ASSERT_EQ(verb.exitCode, 0) << verb.out << verb.err;
  EXPECT_NE(verb.out.find("temperature reading " + reading), std::string::npos) << reading << "\n" << verb.out;
}

}  // namespace
