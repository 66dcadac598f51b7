// The shipped digital task scripts as a user runs them (`vqtess task
// NAME`): what each step did to the board, in order: the write
// redirector's calls with their masks, values and kinds, the register
// writes of the digital blocks decoded, the PFI terminals taken from
// routing and given back, the change-detection samples and the answers of
// code 256; and a task that comes down with nothing left held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostTestSupport.h"

namespace {

struct tScriptCase {
  const char* script;
  // Lines of the output, each after the one before.
  std::vector<std::string> inOrder;
};

class DigitalTaskScripts : public testing::TestWithParam<tScriptCase> {};

TEST_P(DigitalTaskScripts, PrintWhatEachStepDidInOrder) {
  const tScriptCase& c = GetParam();
  const nHostTest::tRun run = nHostTest::runVqtess({"task", "--rigs", c.script}, 60);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  size_t at = 0;
  for (const std::string& line : c.inOrder) {
    const size_t found = run.out.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing after byte " << at << ": " << line << "\n" << run.out;
    at = found + line.size();
  }
  EXPECT_NE(run.out.find("teardown: ok; the pool holds 0 reservation(s); done sources 0"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("port 0 lines held 0x00000000; 0 PFI terminal(s) taken"), std::string::npos) << run.out;
}

const std::string kCommitOf0x5 =
    "       redirector: kind mask 0x00000000 kind 0 (input)\n"
    "       bridge: write 0x204B4 32 tDO.tReg08 = 0x00000000\n"
    "       bridge: write 0x204BC 32 tDO.tReg10 = 0x00000000\n"
    "       bridge: write 0x20538 32 tDI.tReg08W = 0x00000000\n"
    "       bridge: write 0x204B0 32 tDO.tReg04 = 0x00000005 (field 1=0x5)\n"
    "       redirector: kind mask 0x0000000F kind 1 (output)\n"
    "       bridge: write 0x204B4 32 tDO.tReg08 = 0x0000000F";

INSTANTIATE_TEST_SUITE_P(
    Shipped, DigitalTaskScripts,
    testing::Values(
        // The commit's initial values before the drive is enabled, then the
        // lines 256 stops and 257 drives again, each through the redirector.
        tScriptCase{"dio-write",
                    {"expectReserved 2", "control dio commit", kCommitOf0x5, "control dio 256 in=u32:0xC",
                     "       redirector: kind mask 0x0000000C kind 0 (input)\n"
                     "       bridge: write 0x204B4 32 tDO.tReg08 = 0x00000003",
                     "control dio 257 in=u32:0xC",
                     "       redirector: kind mask 0x0000000C kind 1 (output)\n"
                     "       bridge: write 0x204B4 32 tDO.tReg08 = 0x0000000F",
                     "       bridge: write 0x204B0 32 tDO.tReg04 = 0x0000000A",
                     "       out block: 0A 00 00 00 (u32 0x0000000A)", "expectReserved 0"}},
        tScriptCase{"pfi-read",
                    {"setup", "ok\n       terminals taken from routing: PFI0 PFI2\n", "control pfi 'dgrd' out=4",
                     "       out block: 00 00 00 00", "teardown",
                     "ok\n       terminals given back: PFI0 PFI2\n", "expectReserved 0"}},
        // The second change comes before the first is read: one sample, the
        // loss reported once, and the task's done action.
        tScriptCase{"change-detect",
                    {"control cd start", "tDI.tReg10W = 0x00000003",
                     "lines 0x1", "       the outside drives port 0 0x00000001, PFI 0x0000: a change\n",
                     "lines 0x3", "       the outside drives port 0 0x00000003, PFI 0x0000: a change, overflowed\n",
                     "samples cd 1 timeout=10", "       read 1 of 1 samples\n          0  0x03\n",
                     "control cd 256 out=4", "       out block: 01 00 00 00 (u32 0x00000001)",
                     "control cd 256 out=4", "       out block: 00 00 00 00 (u32 0x00000000)",
                     "control cd stop", "tDI.tReg10W = 0x00000000", "done actions 1"}},
        // Three tasks on one board: the port-0 lines divided between two of
        // them, the PFI terminals taken and given back around them all.
        tScriptCase{"dio",
                    {"setup", "       terminals taken from routing: PFI0 PFI2\n", "control out commit",
                     "tDO.tReg04 = 0x00000050", "       redirector: kind mask 0x000000F0 kind 1 (output)",
                     "control out 256 in=u32:0x30", "tDO.tReg08 = 0x000000C0", "control out 257 in=u32:0x30",
                     "tDO.tReg08 = 0x000000F0", "a change, overflowed", "          0  0x03\n",
                     "(u32 0x00000001)", "(u32 0x00000000)", "teardown",
                     "       terminals given back: PFI0 PFI2\n", "done actions 1"}}),
    [](const testing::TestParamInfo<tScriptCase>& info) {
      std::string name = info.param.script;
      for (char& c : name) c = c == '-' ? '_' : c;
      return name;
    });

// A rig without lines the outside drives refuses `lines`, and a supervisor
// that is no change detection refuses `samples`; both with the line.
TEST(DigitalTaskSteps, LinesAndSamplesNeedWhatTheyDrive) {
  nHostTest::tTempDir dir;
  const nHostTest::tRun noLines = nHostTest::runVqtess({"task", "--rigs", dir.write("l.task", "rig cdio\nlines 0x1\n")});
  EXPECT_EQ(noLines.exitCode, 1) << noLines.out << noLines.err;
  EXPECT_NE(nHostTest::lastLine(noLines.err).find("line 2"), std::string::npos) << noLines.err;
  EXPECT_NE(noLines.err.find("-50004"), std::string::npos) << noLines.err;
  const nHostTest::tRun wrong = nHostTest::runVqtess(
      {"task", "--rigs", dir.write("s.task",
                         "rig cdio\nsettings p nVQTESSL100::tQTM3CDIOImmedDigSettings\n"
                         "set p board=00000001000000020000000300000004 type=ImmedDigPrim index=1 lines=0x5 kind=0\n"
                         "supervisor pfi nVQTESSL100::tQTM3PFIDigSupervisor p\nsetup\nsamples pfi 1\n")});
  EXPECT_EQ(wrong.exitCode, 1) << wrong.out << wrong.err;
  EXPECT_NE(nHostTest::lastLine(wrong.err).find("line 6"), std::string::npos) << wrong.err;
  EXPECT_NE(wrong.out.find("terminals given back: PFI0 PFI2"), std::string::npos) << wrong.out;
  EXPECT_NE(wrong.out.find("teardown: ok; the pool holds 0 reservation(s)"), std::string::npos) << wrong.out;
}

// `dio` drives the ports of the DIO bundle it builds from the board's
// product record as the board device does: the bundle resets the digital
// watchdog when it is built (its disable and reset commands on board
// services), before the verb resets the port's lines.
TEST(DioVerb, DrivesThePortsOfTheBoardsDIOBundle) {
  const nHostTest::tRun run = nHostTest::runVqtess({"dio", "read", "0x1", "--trace"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const size_t reset = run.out.find("tBrdServices.tReg6E = 0xD0A5");
  const size_t lines = run.out.find("tDO.tReg04 = ");
  EXPECT_NE(reset, std::string::npos) << run.out;
  EXPECT_NE(lines, std::string::npos) << run.out;
  EXPECT_LT(reset, lines) << run.out;
  EXPECT_NE(run.out.find("read           0x00000001 -> 0x00000001"), std::string::npos) << run.out;
}

}  // namespace
