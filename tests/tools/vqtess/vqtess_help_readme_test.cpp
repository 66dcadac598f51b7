// The program's help and its README say the same: every verb and option
// that `--help` lists (the verbs', and their operations', too) is in
// tools/vqtess/README.md, and every verb and option the README names is one
// the program has.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hostTestSupport.h"

using nHostTest::runVqtess;

namespace {

struct tHelp {
  std::set<std::string> options;   // "--boards", "-b", ...
  std::set<std::string> commands;  // the subcommands listed
};

// The options and subcommands one help text lists.
tHelp parseHelp(const std::string& text) {
  tHelp help;
  std::istringstream in(text);
  std::string line;
  enum { kNone, kOptions, kCommands } section = kNone;
  const std::regex option(R"((^|[ ,])(-{1,2}[a-zA-Z][a-zA-Z-]*))");
  while (std::getline(in, line)) {
    if (line.starts_with("Options:")) section = kOptions;
    if (line.starts_with("Subcommands:")) section = kCommands;
    if (!line.starts_with("  ")) continue;
    const std::string head = line.substr(2, line.find("  ", 2) == std::string::npos ? std::string::npos
                                                                                     : line.find("  ", 2) - 2);
    if (section == kOptions) {
      for (std::sregex_iterator i(head.begin(), head.end(), option), end; i != end; ++i) help.options.insert((*i)[2]);
    } else if (section == kCommands) {
      help.commands.insert(head);
    }
  }
  return help;
}

// Every help of the program: the frame's, each verb's, each operation's.
tHelp wholeHelp() {
  tHelp all;
  std::vector<std::vector<std::string>> pending = {{}};
  while (!pending.empty()) {
    std::vector<std::string> path = pending.back();
    pending.pop_back();
    std::vector<std::string> args = path;
    args.push_back("--help");
    const nHostTest::tRun run = runVqtess(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const tHelp help = parseHelp(run.out);
    all.options.insert(help.options.begin(), help.options.end());
    for (const std::string& command : help.commands) {
      if (path.empty()) all.commands.insert(command);
      std::vector<std::string> deeper = path;
      deeper.push_back(command);
      pending.push_back(deeper);
    }
  }
  return all;
}

std::string readme() {
  std::ifstream in(VQ_SOURCE_DIR "/tools/vqtess/README.md");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// `word` stands in the text as a word of its own (not inside a longer one).
bool mentions(const std::string& text, const std::string& word) {
  const auto part = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_'; };
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const bool before = at == 0 || !part(text[at - 1]);
    const bool after = at + word.size() == text.size() || !part(text[at + word.size()]);
    if (before && after) return true;
  }
  return false;
}

TEST(VqtessHelpAndReadme, SayTheSame) {
  const tHelp help = wholeHelp();
  const std::string text = readme();
  ASSERT_FALSE(text.empty());
  ASSERT_GT(help.commands.size(), 10u);
  for (const std::string& command : help.commands) {
    EXPECT_NE(text.find("| `" + command + "` |"), std::string::npos) << "verb " << command << " not in the README's table";
  }
  for (const std::string& option : help.options) {
    EXPECT_TRUE(mentions(text, option)) << "option " << option << " not in the README";
  }
  // And the other way round: each verb of the table and each option the
  // README names is the program's.
  const std::regex verbRow(R"(\n\| `([a-z-]+)` \|)");
  for (std::sregex_iterator i(text.begin(), text.end(), verbRow), end; i != end; ++i) {
    EXPECT_EQ(help.commands.count((*i)[1]), 1u) << "the README's verb " << (*i)[1] << " is not the program's";
  }
  const std::regex optionWord(R"((^|[^a-zA-Z0-9_-])(--[a-z][a-z-]*|-[a-zA-Z])(?=[^a-zA-Z0-9_-]))");
  for (std::sregex_iterator i(text.begin(), text.end(), optionWord), end; i != end; ++i) {
    EXPECT_EQ(help.options.count((*i)[2]), 1u) << "the README's option " << (*i)[2] << " is not the program's";
  }
}

}  // namespace
