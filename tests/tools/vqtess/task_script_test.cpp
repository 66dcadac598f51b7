// The task-script format: every shipped script parses, each refusal with
// its code and line, the caps of the one line parser, and the host step
// kinds' table as the format's README describes it.
#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <string>
#include <vector>

#include "hostTestSupport.h"
#include "support/statusCodes.h"
#include "taskScript.h"

using namespace nVqtess;

namespace {

const std::string kTasks = std::string(VQ_SOURCE_DIR) + "/tools/vqtess/tasks";

// The names come in directory order with their suffix. A directory that cannot be opened gives an
// empty list, which the caller's minimum count turns into a failure.
std::vector<std::string> shippedScripts() {
  std::vector<std::string> names;
  DIR* dir = opendir(kTasks.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    // The length test comes first because size() - 5 would wrap around for a shorter name; it also
    // leaves out a file called just ".task".
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".task") == 0) names.push_back(name);
  }
  closedir(dir);
  return names;
}

TEST(ShippedTaskScripts, EachParsesAndIsFoundByItsName) {
  const std::vector<std::string> names = shippedScripts();
  // Without a minimum, an empty list would let the loop below pass with nothing checked.
  EXPECT_GE(names.size(), 4u);
  for (const std::string& file : names) {
    SCOPED_TRACE(file);
    std::string path;
    ASSERT_TRUE(shippedScriptPath(file.substr(0, file.size() - 5), kTasks, path));
    EXPECT_EQ(path, kTasks + "/" + file);
    tTaskScript script;
    tHostError error;
    ASSERT_TRUE(readTaskScript(path, script, error)) << error.what;
    ASSERT_FALSE(script.steps.empty());
    EXPECT_EQ(script.steps.front().verb, "rig") << "a shipped script builds its board part first";
  }
}

TEST(TaskScript, HarnessAndHostStepsInOneList) {
  tTaskScript script;
  tHostError error;
  ASSERT_TRUE(parseTaskScript("# header\nrig ao-dac\n\nsettings s C\nwrite x 3 values=1,2 timeout=5 # c\nexpect 0\n",
                              "s", script, error))
      << error.what;
  ASSERT_EQ(script.steps.size(), 4u);
  const nTaskHarness::tStep& write = script.steps[2];
  EXPECT_EQ(write.line, 5u);
  EXPECT_EQ(plainArguments(write), (std::vector<std::string>{"x", "3"}));
  std::string value;
  ASSERT_TRUE(stepSetting(write, "values", value));
  EXPECT_EQ(value, "1,2");
  EXPECT_FALSE(stepSetting(write, "channels", value));
}

struct tRefusal {
  // Becomes part of the generated test's name, so it must be unique and made of letters and digits
  // only.
  const char* name;
  std::string text;
  int32_t code;
  std::string message;
};

class TaskScriptRefuses : public testing::TestWithParam<tRefusal> {};

TEST_P(TaskScriptRefuses, WithItsCodeLineAndWhy) {
  const tRefusal& c = GetParam();
  tTaskScript script;
  // A marker set beforehand, so that a parser which filled in the script before finding the error
  // would be noticed.
  script.origin = "untouched";
  tHostError error;
  EXPECT_FALSE(parseTaskScript(c.text, "s", script, error));
  EXPECT_EQ(error.code, c.code);
  EXPECT_EQ(error.what, c.message);
  EXPECT_EQ(error.source.rfind("vqtess:taskScript:", 0), 0u) << error.source;
  EXPECT_EQ(script.origin, "untouched") << "a refused script leaves the script as it was";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TaskScriptRefuses,
    testing::Values(
        tRefusal{"Empty", "", kErrMissingObject, "s:1: the script has no step"},
        tRefusal{"OnlyComments", "# a\n# b\n", kErrMissingObject, "s:1: the script has no step"},
        tRefusal{"UnknownStep", "rig ao-dac\nsample ai0\n", kErrInvalidArgument, "s:2: no step \"sample\""},
        tRefusal{"RigWithoutAName", "rig\n", kErrInvalidArgument, "s:1: usage: rig NAME"},
        tRefusal{"WriteWithoutSets", "write xfer values=1\n", kErrInvalidArgument,
                 "s:1: usage: write SUP SETS values=V,... [timeout=MS]"},
        tRefusal{"ASettingTheStepDoesNotTake", "write xfer 1 speed=2\n", kErrInvalidArgument,
                 "s:1: `write` takes no setting \"speed\""},
        tRefusal{"AnEmptySetting", "read xfer 1 channels=\n", kErrInvalidArgument,
                 "s:1: `read` takes no setting \"channels\""}),
    [](const testing::TestParamInfo<tRefusal>& info) { return std::string(info.param.name); });

TEST(TaskScript, TextThatIsNotPrintableIsRefusedWithItsLine) {
  tTaskScript script;
  tHostError error;
  // The explicit length of 13 is needed because the text holds a zero byte; without it the string
  // would end after "st" and the bad character would never reach the parser.
  EXPECT_FALSE(parseTaskScript(std::string("rig a\nst\0art\n", 13), "s", script, error));
  EXPECT_EQ(error.code, kErrInvalidArgument);
  EXPECT_EQ(error.what.rfind("s:2: a character that is not printable text", 0), 0u) << error.what;
}

TEST(TaskScriptCaps, TheLineParsersCapsHold) {
  nTaskHarness::tScriptLimits few;
  // With room for two steps, the second is still accepted and the third is refused, so the limit
  // itself is an allowed count.
  few.maxSteps = 2;
  tTaskScript script;
  tHostError error;
  EXPECT_TRUE(parseTaskScript("rig a\nwait 1\n", "s", script, error, few)) << error.what;
  EXPECT_FALSE(parseTaskScript("rig a\nwait 1\nwait 2\n", "s", script, error, few));
  EXPECT_EQ(error.code, kErrValueTooLarge);
}

// A host script's word may be as long as its line (an in block's value
// list is one word); the line's cap still holds.
TEST(TaskScriptCaps, AWordMayBeAsLongAsItsLine) {
  // "control ee 274 in=" is 18 characters, so the digits fill the line to exactly 256. The last
  // word starts after the first 15 and is 241 long, which is the size checked below; one more
  // digit makes 257 and is refused.
  const std::string longest = "control ee 274 in=" + std::string(256 - 18, '1');
  tTaskScript script;
  tHostError error;
  EXPECT_TRUE(parseTaskScript("rig a\n" + longest + "\n", "s", script, error)) << error.what;
  EXPECT_EQ(script.steps.at(1).arguments.at(2).size(), 256u - 15);
  EXPECT_FALSE(parseTaskScript("rig a\n" + longest + "1\n", "s", script, error));
  EXPECT_EQ(error.code, kErrValueTooLarge);
  EXPECT_EQ(error.what.rfind("s:2: line longer than 256 bytes", 0), 0u) << error.what;
}

// The device never ends, so the reader has to stop by itself at the cap. Its bytes are not
// printable either, yet the size is what gets reported.
TEST(TaskScriptFile, DevZeroIsRefusedAtTheCap) {
  tTaskScript script;
  tHostError error;
  EXPECT_FALSE(readTaskScript("/dev/zero", script, error));
  EXPECT_EQ(error.code, kErrValueTooLarge);
  EXPECT_EQ(error.what, "/dev/zero: the task script is larger than 65536 bytes");
}

// The refused names are empty, hold a slash, a capital, a dot or a space, or run to 39 characters.
// A slash could lead out of the tasks directory, and the suffix is not part of a script's name.
TEST(TaskScriptNames, OnlyPlainNamesAreShippedScripts) {
  std::string path;
  for (const char* bad : {"", "../x", "a/b", "A", "x.task", "a b", "averyveryveryveryverylongnamethatgoeson"})
    EXPECT_FALSE(shippedScriptPath(bad, kTasks, path)) << bad;
  EXPECT_TRUE(shippedScriptPath("ao-hwtsp", kTasks, path));
}

TEST(TaskScriptSyntax, EveryHostStepKindIsDescribedInTheFormatReadme) {
  FILE* file = std::fopen((kTasks + "/README.md").c_str(), "r");
  ASSERT_NE(file, nullptr);
  std::string readme;
  char chunk[4096];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) readme.append(chunk, got);
  std::fclose(file);
  for (const tHostStepKind& kind : hostStepKinds()) {
    // The usage text must stand in the README exactly as the table of step kinds has it, in
    // backquotes and as a whole cell, so a change to one needs the same change to the other.
    EXPECT_NE(readme.find(std::string("| `") + kind.usage + "` |"), std::string::npos)
        << kind.verb << " has no row in the README's table";
  }
}

}  // namespace
