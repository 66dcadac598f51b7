// The task-script parser: the shipped scripts, each refusal with its code
// and line, the caps, and where the harness stops today.
#include <gtest/gtest.h>

#include <string>

#include "hostTestSupport.h"
#include "support/statusCodes.h"
#include "taskScript.h"

using namespace nVqtess;

namespace {

struct tShipped {
  const char* file;
  tTaskKind kind;
  uint32_t firstRealStep;  // the line the harness stops at today
};

class ShippedTaskScript : public testing::TestWithParam<tShipped> {};

TEST_P(ShippedTaskScript, ParsesAndStopsAtItsFirstChannel) {
  const tShipped& c = GetParam();
  tTaskScript script;
  tHostError error;
  ASSERT_TRUE(readTaskScript(std::string(VQ_SOURCE_DIR) + "/tools/vqtess/tasks/" + c.file, script, error))
      << error.what;
  EXPECT_EQ(script.kind, c.kind);
  EXPECT_TRUE(script.board.empty());
  ASSERT_FALSE(script.steps.empty());
  EXPECT_EQ(script.steps.front().step, "task");
  EXPECT_EQ(script.steps.back().step, "stop");
  const tTaskStep* stop = firstStepNotRunnable(script);
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(stop->step, "channel");
  EXPECT_EQ(stop->line, c.firstRealStep);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ShippedTaskScript,
                         testing::Values(tShipped{"ai.task", tTaskKind::kAI, 4}, tShipped{"ao.task", tTaskKind::kAO, 3},
                                         tShipped{"dio.task", tTaskKind::kDIO, 4},
                                         tShipped{"bulk.task", tTaskKind::kBulk, 3}),
                         [](const testing::TestParamInfo<tShipped>& info) {
                           return std::string(taskKindName(info.param.kind));
                         });

TEST(TaskScript, OperandsSettingsBoardAndComments) {
  tTaskScript script;
  tHostError error;
  ASSERT_TRUE(parseTaskScript("# header\n\ttask ai   # kind\nboard Dev7\nchannel ai3 min=-5 max=5\r\n\nstart\n",
                              "s", script, error))
      << error.what;
  EXPECT_EQ(script.board, "Dev7");
  ASSERT_EQ(script.steps.size(), 4u);
  const tTaskStep& channel = script.steps[2];
  EXPECT_EQ(channel.line, 4u);
  EXPECT_EQ(channel.operands, std::vector<std::string>{"ai3"});
  ASSERT_NE(channel.setting("min"), nullptr);
  EXPECT_EQ(*channel.setting("min"), "-5");
  EXPECT_EQ(*channel.setting("max"), "5");
  EXPECT_EQ(channel.setting("terminal"), nullptr);
  EXPECT_EQ(firstStepNotRunnable(script), &script.steps[2]);
}

TEST(TaskScript, OnlyDeclarationsRunToTheEnd) {
  tTaskScript script;
  tHostError error;
  ASSERT_TRUE(parseTaskScript("task dio\nboard Dev1\n", "s", script, error)) << error.what;
  EXPECT_EQ(firstStepNotRunnable(script), nullptr);
}

struct tRefusal {
  const char* name;
  std::string text;
  int32_t code;
  std::string message;
};

class TaskScriptRefuses : public testing::TestWithParam<tRefusal> {};

TEST_P(TaskScriptRefuses, WithItsCodeLineAndWhy) {
  const tRefusal& c = GetParam();
  tTaskScript script;
  script.board = "untouched";
  tHostError error;
  EXPECT_FALSE(parseTaskScript(c.text, "s", script, error));
  EXPECT_EQ(error.code, c.code);
  EXPECT_EQ(error.what, c.message);
  EXPECT_EQ(error.source.rfind("vqtess:taskScript:", 0), 0u) << error.source;
  EXPECT_EQ(script.board, "untouched") << "a refused script leaves the script as it was";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TaskScriptRefuses,
    testing::Values(
        tRefusal{"Empty", "", kErrMissingObject, "s:1: no `task KIND` step"},
        tRefusal{"OnlyComments", "# a\n# b\n", kErrMissingObject, "s:2: no `task KIND` step"},
        tRefusal{"StepBeforeTask", "start\ntask ai\n", kErrInvalidArgument, "s:1: the first step is `task KIND`"},
        tRefusal{"UnknownKind", "task scope\n", kErrInvalidArgument, "s:1: no task kind \"scope\" (ai, ao, dio, bulk)"},
        tRefusal{"SecondTask", "task ai\ntask ao\n", kErrInvalidArgument, "s:2: a second `task`"},
        tRefusal{"UnknownStep", "task ai\nsample ai0\n", kErrInvalidArgument, "s:2: no step \"sample\""},
        tRefusal{"StepOfAnotherKind", "task ai\nwrite values=1\n", kErrInvalidArgument,
                 "s:2: `write` is no step of ai tasks"},
        tRefusal{"NoTimingForBulk", "task bulk\ntiming rate=1\n", kErrInvalidArgument,
                 "s:2: `timing` is no step of bulk tasks"},
        tRefusal{"BoardLate", "task ai\nstart\nboard Dev1\n", kErrInvalidArgument,
                 "s:3: `board` comes once, right after `task`"},
        tRefusal{"BoardTwice", "task ai\nboard A\nboard B\n", kErrInvalidArgument,
                 "s:3: `board` comes once, right after `task`"},
        tRefusal{"MissingOperand", "task ai\nchannel min=1\n", kErrInvalidArgument,
                 "s:2: `channel` takes 1 operand, not 0"},
        tRefusal{"ExtraOperand", "task ai\nstart now\n", kErrInvalidArgument, "s:2: `start` takes 0 operands, not 1"},
        tRefusal{"OperandAfterSetting", "task ai\nchannel min=1 ai0\n", kErrInvalidArgument,
                 "s:2: operand \"ai0\" after a setting"},
        tRefusal{"UnknownSetting", "task ai\ntiming speed=1\n", kErrInvalidArgument,
                 "s:2: `timing` takes no setting \"speed\""},
        tRefusal{"EmptyValue", "task ai\ntiming rate=\n", kErrInvalidArgument, "s:2: a setting is key=value: \"rate=\""},
        tRefusal{"EmptyKey", "task ai\ntiming =5\n", kErrInvalidArgument, "s:2: a setting is key=value: \"=5\""},
        tRefusal{"UpperCaseKey", "task ai\ntiming Rate=5\n", kErrInvalidArgument,
                 "s:2: a setting is key=value: \"Rate=5\""},
        tRefusal{"TwoEquals", "task ai\ntiming rate=5=6\n", kErrInvalidArgument,
                 "s:2: a setting is key=value: \"rate=5=6\""},
        tRefusal{"SettingTwice", "task ai\ntiming rate=1 rate=2\n", kErrInvalidArgument,
                 "s:2: setting \"rate\" given twice"},
        tRefusal{"UnknownTrigger", "task ai\ntrigger pause\n", kErrInvalidArgument,
                 "s:2: no trigger \"pause\" (start, reference)"},
        tRefusal{"NulByte", std::string("task ai\nst\0art\n", 15), kErrInvalidArgument,
                 "s:2: byte 0x00 at column 3 is not plain text"},
        tRefusal{"NonAscii", "task ai\nchannel \xc3\xa4\n", kErrInvalidArgument,
                 "s:2: byte 0xC3 at column 9 is not plain text"}),
    [](const testing::TestParamInfo<tRefusal>& info) { return std::string(info.param.name); });

TEST(TaskScriptCaps, EachCapTakesWhatIsAtItAndRefusesOnePast) {
  const tTaskScriptLimits limits;
  auto refusal = [](const std::string& text, const tTaskScriptLimits& l = tTaskScriptLimits{}) {
    tTaskScript script;
    tHostError error;
    parseTaskScript(text, "s", script, error, l);
    return error;
  };

  const std::string longComment = "#" + std::string(limits.lineBytes - 1, 'c');
  EXPECT_FALSE(refusal("task ai\n" + longComment + "\n").isSet());
  EXPECT_EQ(refusal("task ai\n" + longComment + "c\n").what, "s:2: line longer than 256 bytes");

  const std::string word(limits.wordBytes, 'a');
  EXPECT_FALSE(refusal("task ai\nchannel " + word + "\n").isSet());
  EXPECT_EQ(refusal("task ai\nchannel " + word + "a\n").what, "s:2: a word longer than 64 characters");

  std::string words = "expect";
  for (size_t i = 1; i < limits.wordsPerLine; ++i) words += " min=1";
  EXPECT_EQ(refusal("task ai\n" + words + "\n").what, "s:2: setting \"min\" given twice")
      << "16 words are read; the line fails on its meaning";
  EXPECT_EQ(refusal("task ai\n" + words + " max=1\n").what, "s:2: more than 16 words on a line");

  tTaskScriptLimits few;
  few.steps = 3;
  EXPECT_FALSE(refusal("task ai\nstart\nstop\n", few).isSet());
  const tHostError steps = refusal("task ai\nstart\nstop\nstart\n", few);
  EXPECT_EQ(steps.code, kErrValueTooLarge);
  EXPECT_EQ(steps.what, "s:4: more than 3 steps");

  tTaskScriptLimits small;
  small.fileBytes = 16;
  EXPECT_FALSE(refusal("task ai\n" + std::string(8, '\n'), small).isSet());
  EXPECT_EQ(refusal("task ai\n" + std::string(9, '\n'), small).what, "s:1: the script is larger than 16 bytes");
}

TEST(TaskScriptFile, DevZeroIsRefusedAtTheCap) {
  tTaskScript script;
  tHostError error;
  EXPECT_FALSE(readTaskScript("/dev/zero", script, error));
  EXPECT_EQ(error.code, kErrValueTooLarge);
  EXPECT_EQ(error.what, "/dev/zero: the task script is larger than 65536 bytes");
}

TEST(TaskScriptSyntax, EveryStepOfTheTableIsDescribedInTheFormatReadme) {
  FILE* file = std::fopen((std::string(VQ_SOURCE_DIR) + "/tools/vqtess/tasks/README.md").c_str(), "r");
  ASSERT_NE(file, nullptr);
  std::string readme;
  char chunk[4096];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) readme.append(chunk, got);
  std::fclose(file);
  for (const tTaskStepSyntax& syntax : taskStepSyntax()) {
    const std::string row = std::string("| `") + syntax.step + "` |";
    EXPECT_NE(readme.find(row), std::string::npos) << syntax.step << " has no row in the README's table";
    if (*syntax.keys != '\0') {
      EXPECT_NE(readme.find(std::string("`") + syntax.keys + "`"), std::string::npos)
          << syntax.step << ": the README lists other settings than the parser's `" << syntax.keys << "`";
    }
  }
}

}  // namespace
