// The module depends on nothing but the standard library and the platform
// stand-in: no file under src/ may include the test harness or the
// simulated hardware. Fails naming each file and line that does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The folders the module must never reach into.
const char* const kForbiddenFolders[] = {"harness", "sim"};

// The included path of a preprocessor include line ("# include <a/b.h>"
// too), or empty for any other line.
std::string includedPath(const std::string& line) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return {};
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return {};
  i = line.find_first_not_of(" \t", i + 7);
  if (i == std::string::npos || (line[i] != '"' && line[i] != '<')) return {};
  const char close = line[i] == '"' ? '"' : '>';
  const size_t end = line.find(close, i + 1);
  if (end == std::string::npos) return {};
  return line.substr(i + 1, end - i - 1);
}

// True when a folder of the path (not its file name) is a forbidden one:
// "harness/faults.h", "../platform/harness/faults.h", "sim/x.h", but not
// "support/simple.h" or "sim.h".
bool reachesForbiddenFolder(const std::string& path) {
  size_t start = 0;
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', start)) {
    const std::string folder = path.substr(start, slash - start);
    for (const char* forbidden : kForbiddenFolders) {
      if (folder == forbidden) return true;
    }
    start = slash + 1;
  }
  return false;
}

// "file:line: #include ..." for each offending line of the text.
std::vector<std::string> violationsIn(const std::string& name, std::istream& text) {
  std::vector<std::string> found;
  std::string line;
  for (uint32_t number = 1; std::getline(text, line); ++number) {
    if (reachesForbiddenFolder(includedPath(line))) found.push_back(name + ":" + std::to_string(number) + ": " + line);
  }
  return found;
}

TEST(IncludeRules, TheCheckRecognisesIncludesOfTheForbiddenFolders) {
  struct tCase {
    const char* line;
    bool violation;
  };
  const tCase cases[] = {
      {"#include \"harness/faults.h\"", true},
      {"#include <sim/simRegisterWindow.h>", true},
      {"  #  include \"../platform/harness/clock.h\"", true},
      {"#include \"support/simple.h\"", false},
      {"#include \"sim.h\"", false},
      {"#include \"hob/memory.h\"", false},
      {"// #include \"harness/faults.h\"", false},
      {"#define HARNESS \"harness/faults.h\"", false},
  };
  for (const tCase& c : cases) {
    std::istringstream text(std::string("// head\n") + c.line + "\n");
    const std::vector<std::string> found = violationsIn("x.cpp", text);
    EXPECT_EQ(found.size(), c.violation ? 1u : 0u) << c.line;
    if (c.violation && !found.empty()) {
      EXPECT_EQ(found[0].rfind("x.cpp:2: ", 0), 0u) << found[0];
    }
  }
}

TEST(IncludeRules, TheModuleIncludesNeitherTheHarnessNorTheSimulation) {
  const fs::path sources = fs::path(VQ_SOURCE_DIR) / "src";
  ASSERT_TRUE(fs::is_directory(sources)) << sources;
  size_t scanned = 0;
  std::vector<std::string> found;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sources)) {
    if (!entry.is_regular_file()) continue;
    const std::string extension = entry.path().extension().string();
    if (extension != ".h" && extension != ".hpp" && extension != ".cpp" && extension != ".cc" && extension != ".inc")
      continue;
    std::ifstream text(entry.path());
    ASSERT_TRUE(text) << entry.path();
    ++scanned;
    for (std::string& violation : violationsIn(fs::relative(entry.path(), VQ_SOURCE_DIR).string(), text)) {
      found.push_back(std::move(violation));
    }
  }
  EXPECT_GT(scanned, 50u) << "too few sources found under " << sources;
  for (const std::string& violation : found) ADD_FAILURE() << violation;
}

}  // namespace
