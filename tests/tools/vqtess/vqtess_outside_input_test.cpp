// Outside input the host is handed on its command line: files that are not
// files, empty arguments, text that would break the one failure line, and
// arguments that ask for nothing sensible. Each is refused at once with exit
// code 2 and one line that says why.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "hostTestSupport.h"

using nHostTest::lastLine;
using nHostTest::runVqtess;

namespace {

size_t lines(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n' ? 1 : 0;
  return n;
}

struct tRefusal {
  const char* name;
  std::vector<std::string> args;  // "@PIPE" is a named pipe nobody writes to
  const char* starts;             // the failure line's beginning
  const char* contains;           // and a part of it
};

TEST(VqtessOutsideInput, EachIsRefusedAtOnceOnOneLine) {
  nHostTest::tTempDir dir;
  const std::string pipe = dir.path() + "/pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string bridge = VQ_SOURCE_DIR "/tools/vqtess/bridgeBoards.txt";
  const std::string hugeEntry(100 * 1024, '1');
  std::vector<std::string> manyEntries = {"ai-program"};
  for (int i = 0; i < 300; ++i) manyEntries.push_back("1,2,10");
  const tRefusal cases[] = {
      {"a pipe as the board list", {"--boards", "@PIPE"}, "vqtess: load: status -50000 (kErrInvalidArgument) from vqtess:boundedRead:", "the board list is not a regular file"},
      {"a pipe as the EEPROM image", {"--boards", bridge, "eeprom", "dump", "--image", "@PIPE"}, "vqtess: eeprom: status -50000 (kErrInvalidArgument)", "the EEPROM image is not a regular file"},
      {"a pipe as the task script", {"task", "@PIPE"}, "vqtess: task: status -50000 (kErrInvalidArgument)", "the task script is not a regular file"},
      {"an empty board list", {"--boards", ""}, "vqtess: load: status -50000 (kErrInvalidArgument) from vqtess:main:", "--boards \"\" names nothing"},
      {"an empty board", {"--board", "", "temperature"}, "vqtess: temperature: status -50000 (kErrInvalidArgument) from vqtess:main:", "--board \"\" names nothing"},
      {"a path with ESC and a newline", {"--boards", "/nonexistent/a\x1b[2J\nb"}, "vqtess: load: status -50202 (kErrSystemError)", "/nonexistent/a\\x1B[2J\\x0Ab: the board list cannot be opened"},
      {"a malformed ai-program entry", {"ai-program", "1,2"}, "vqtess: ai-program: status -50000 (kErrInvalidArgument) from vqtess:aiProgram:", ": \"1,2\""},
      {"an ai-program entry with a sign", {"ai-program", "1,-2,10"}, "vqtess: ai-program: status -50000 (kErrInvalidArgument)", "\"1,-2,10\""},
      {"an ai-program entry of 100 kB", {"ai-program", hugeEntry}, "vqtess: ai-program: status -50000 (kErrInvalidArgument)", "\xE2\x80\xA6\""},
      {"too many ai-program entries", manyEntries, "vqtess: ai-program: status -50000 (kErrInvalidArgument)", "300 entries: at most 256 are taken"},
      {"a reversed version range", {"version-check", "25.0.1f5", "2.0.0a0"}, "vqtess: version-check: status -50000 (kErrInvalidArgument) from vqtess:versionCheck:", "MIN 25.0.1f5 is above MAX 2.0.0a0"},
      {"an option the verb does not have", {"temperature", "--bogus"}, "vqtess: temperature: status -50000 (kErrInvalidArgument) from vqtess:main:", "(vqtess temperature --help)"},
      {"a number out of range", {"ao", "hwtsp", "--channels", "0", "--updates", "100001"}, "vqtess: ao: status", "100000"},
  };
  for (const tRefusal& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    for (std::string& a : args) {
      if (a == "@PIPE") a = pipe;
    }
    const nHostTest::tRun run = runVqtess(args, 20);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_EQ(lines(run.err), 1u) << run.err;
    const std::string line = lastLine(run.err);
    EXPECT_TRUE(line.starts_with(c.starts)) << line;
    EXPECT_NE(line.find(c.contains), std::string::npos) << line;
    EXPECT_LT(line.size(), 400u) << "outside text is shown bounded";
  }
}

// A run of updates ends with one summary; --quiet keeps it alone. The
// values printed are the codes written, also past the 16-bit range of a
// plain count.
TEST(VqtessLongRuns, AnAORunEndsWithASummaryAndQuietKeepsItAlone) {
  const nHostTest::tRun run = runVqtess({"ao", "hwtsp", "--channels", "0,1", "--updates", "3", "--late", "2"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("update 2: ch0=258 ch1=514  late warning 200033"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("summary: 3 updates (of 3), first ch0=257 ch1=513, last ch0=259 ch1=515, 1 late, "
                         "0 missed, 3 ms of board time\n"),
            std::string::npos)
      << run.out;
  const nHostTest::tRun quiet = runVqtess({"--quiet", "ao", "hwtsp", "--channels", "0", "--updates", "40000"}, 60);
  EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
  EXPECT_EQ(quiet.out.find("update "), std::string::npos) << "no line per update";
  // Update 40000 is the 7232nd of the third ramp: 0x100 + 7232.
  EXPECT_NE(quiet.out.find("summary: 40000 updates (of 40000), first ch0=257, last ch0=7488, 0 late"),
            std::string::npos)
      << quiet.out;
}

}  // namespace
