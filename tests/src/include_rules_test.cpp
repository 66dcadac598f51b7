// The folders draw the architecture, and these tests keep them drawing it:
// the module depends on nothing but the standard library and the platform
// stand-in (no file under src/ includes the test harness or the simulated
// hardware); the shared device folder knows no family; the generic
// primitive folders know no QTM3 block family; families and storage know
// nothing of the Braid client; the Braid client borrows no QTM3 block
// primitive; nothing the drivers stand on includes a driver; an include's
// first folder names one folder in the whole tree; and the tests mirror the
// tree. Each failure names the file and line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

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

bool startsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// True when a folder of the path (not its file name) is the one named:
// "harness/faults.h", "../platform/harness/faults.h", "sim/x.h", but not
// "support/simple.h" or "sim.h".
bool hasFolder(const std::string& path, const std::string& name) {
  size_t start = 0;
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', start)) {
    if (path.compare(start, slash - start, name) == 0 && slash - start == name.size()) return true;
    start = slash + 1;
  }
  return false;
}

// One rule: the sources under each of `from` (paths below src/) include
// nothing that `forbids` says.
struct tRule {
  const char* name;
  std::vector<std::string> from;
  // Include prefixes ("primitives/quartz/") or, with a leading '*', a folder
  // anywhere in the included path ("*sim").
  std::vector<std::string> forbidden;
  // Includes the rule lets through although a forbidden prefix covers them.
  std::vector<std::string> allowed = {};
};

const std::vector<tRule>& rules() {
  static const std::vector<tRule> kRules = {
      {"the module includes neither the harness nor the simulation", {""}, {"*harness", "*sim"}},
      {"shared device code includes no family",
       {"primitives/device/"},
       {"primitives/quartz/", "primitives/jasper/", "primitives/beryl/", "primitives/onyx/", "primitives/garnet/"}},
      {"generic primitive code includes no QTM3 block family",
       {"primitives/input/", "primitives/output/", "primitives/ai/", "primitives/ao/", "primitives/translators/"},
       {"primitives/qtm3/"}},
      {"families and storage include no Braid client",
       {"primitives/quartz/", "primitives/jasper/", "primitives/beryl/", "primitives/onyx/", "primitives/garnet/",
        "primitives/eeprom/"},
       {"braid/", "braidtransport/"}},
      // The remote AI front ends derive from one QTM3 base, the scanning
      // front-end layer; nothing else of the blocks (the remote AO bundle
      // stands on the generic bundle, not on the bridge boards').
      {"the Braid client includes no QTM3 block primitive",
       {"braid/client/", "braid/input/", "braid/output/", "braid/device/", "braid/bulk/", "braid/ai/", "braid/ao/"},
       {"primitives/qtm3/"},
       {"primitives/qtm3/ai/tBaseQTM3AIScanningFrontEndPrimitive.h"}},
      // The remote digital I/O keeps the local watchdog primitive and
      // change-detection base over its own remote pieces, and answers the
      // correlated digital I/O's faces; nothing else of the QTM3 blocks.
      {"the remote digital I/O stands on the QTM3 digital primitives only",
       {"braid/digital/"},
       {"primitives/qtm3/ai/", "primitives/qtm3/ao/", "primitives/qtm3/cdio/tQTM3", "primitives/qtm3/input/",
        "primitives/qtm3/output/"}},
      // The drivers stand on the supervisors, primitives and families; what
      // they stand on never reaches up to them (the registry, which
      // registers them, and the USB drivers, which derive from them, may).
      {"nothing below the drivers includes them",
       {"primitives/", "supervisors/", "support/", "toolbox/", "caps/", "qtm3/", "boardmaps/", "braid/client/",
        "braid/input/", "braid/output/", "braid/device/", "braid/ai/", "braid/ao/", "braid/digital/"},
       {"drivers/"}},
  };
  return kRules;
}

bool forbids(const tRule& rule, const std::string& included) {
  for (const std::string& allowed : rule.allowed)
    if (included == allowed) return false;
  for (const std::string& forbidden : rule.forbidden) {
    if (forbidden[0] == '*' ? hasFolder(included, forbidden.substr(1)) : startsWith(included, forbidden)) return true;
  }
  return false;
}

// "file:line: #include ... (rule)" for each line of the text that a rule
// covering `file` (a path below src/) forbids.
std::vector<std::string> violationsIn(const std::string& file, std::istream& text) {
  std::vector<const tRule*> covering;
  for (const tRule& rule : rules()) {
    for (const std::string& from : rule.from) {
      if (startsWith(file, from)) {
        covering.push_back(&rule);
        break;
      }
    }
  }
  std::vector<std::string> found;
  std::string line;
  for (uint32_t number = 1; std::getline(text, line); ++number) {
    const std::string included = includedPath(line);
    if (included.empty()) continue;
    for (const tRule* rule : covering) {
      if (forbids(*rule, included)) {
        found.push_back("src/" + file + ":" + std::to_string(number) + ": " + line + " (" + rule->name + ")");
      }
    }
  }
  return found;
}

bool isSource(const fs::path& path) {
  const std::string extension = path.extension().string();
  return extension == ".h" || extension == ".hpp" || extension == ".cpp" || extension == ".cc" || extension == ".inc";
}

TEST(IncludeRules, TheCheckFindsWhatEachRuleForbidsAndNothingElse) {
  struct tCase {
    const char* file;  // below src/
    const char* line;
    bool violation;
  };
  const tCase cases[] = {
      {"caps/x.cpp", "#include \"harness/faults.h\"", true},
      {"caps/x.cpp", "#include <sim/simRegisterWindow.h>", true},
      {"caps/x.cpp", "  #  include \"../platform/harness/clock.h\"", true},
      {"caps/x.cpp", "#include \"support/simple.h\"", false},
      {"caps/x.cpp", "#include \"sim.h\"", false},
      {"caps/x.cpp", "// #include \"harness/faults.h\"", false},
      {"caps/x.cpp", "#define HARNESS \"harness/faults.h\"", false},
      {"primitives/device/tCalSubsystem.cpp", "#include \"primitives/quartz/tQuartzCalSubsystem.h\"", true},
      {"primitives/device/x.h", "#include \"primitives/garnet/ao/tGarnetAO_DACPrimitive.h\"", true},
      {"primitives/device/x.h", "#include \"primitives/eeprom/tEEPROM.h\"", false},
      {"primitives/device/x.h", "#include \"primitives/qtm3/ai/tQTM3AISubsystem.h\"", false},
      {"primitives/quartz/x.cpp", "#include \"primitives/quartz/tLintelQuartzQTM3Bus.h\"", false},
      {"primitives/input/x.cpp", "#include \"primitives/qtm3/input/tQTM3InputTimingControllerPrimitive.h\"", true},
      {"primitives/output/x.h", "#include \"primitives/qtm3/output/tQTM3OutputFIFOPrimitive.h\"", true},
      {"primitives/output/x.h", "#include \"primitives/output/iOutputTimingController.h\"", false},
      {"primitives/eeprom/x.cpp", "#include \"braid/client/braidCall.h\"", true},
      {"primitives/jasper/x.cpp", "#include \"braidtransport/transport.h\"", true},
      {"primitives/jasper/x.cpp", "#include \"primitives/device/tCalSubsystem.h\"", false},
      {"braid/input/x.cpp", "#include \"primitives/qtm3/input/tInputHardwareEventNotifier.h\"", true},
      {"braid/input/x.cpp", "#include \"primitives/input/tInputHardwareEventNotifier.h\"", false},
      {"braid/bulk/x.h", "#include \"primitives/qtm3/dio/tQTM3WatchdogPrimitive.h\"", true},
      {"braid/digital/x.h", "#include \"primitives/qtm3/dio/tQTM3WatchdogPrimitive.h\"", false},
      {"braid/digital/x.cpp", "#include \"primitives/qtm3/cdio/tQTM3CDIOSubsystem.h\"", true},
      {"braid/digital/x.h", "#include \"primitives/qtm3/cdio/iQTM3CDIOSubsystem.h\"", false},
      {"braid/ai/x.h", "#include \"primitives/qtm3/ai/tBaseQTM3AIScanningFrontEndPrimitive.h\"", false},
      {"braid/ai/x.h", "#include \"primitives/qtm3/ai/tOnyxAIScanningFrontEndPrimitive.h\"", true},
      {"braid/ao/x.h", "#include \"primitives/qtm3/ao/tMultiAO_DACPrimitive.h\"", true},
      {"braid/ao/x.h", "#include \"primitives/ao/tAO_DACBundle.h\"", false},
      {"supervisors/x.cpp", "#include \"primitives/qtm3/ao/tQTM3AO_DACPrimitive.h\"", false},
      {"supervisors/x.cpp", "#include \"drivers/tTesselDriver.h\"", true},
      {"primitives/quartz/x.cpp", "#include \"drivers/tDriverLoadFailureResourcePool.h\"", true},
      {"braid/device/x.cpp", "#include \"drivers/tTesselDriver.h\"", true},
      {"drivers/x.cpp", "#include \"supervisors/tParameterBlockValidateHelper.h\"", false},
      {"drivers/x.cpp", "#include \"primitives/quartz/tLintelQuartzDevice.h\"", false},
      {"registry/x.cpp", "#include \"drivers/tTesselDriver.h\"", false},
  };
  for (const tCase& c : cases) {
    std::istringstream text(std::string("// head\n") + c.line + "\n");
    const std::vector<std::string> found = violationsIn(c.file, text);
    EXPECT_EQ(found.size(), c.violation ? 1u : 0u) << c.file << ": " << c.line;
    if (c.violation && !found.empty()) {
      EXPECT_EQ(found[0].rfind("src/" + std::string(c.file) + ":2: ", 0), 0u) << found[0];
    }
  }
}

TEST(IncludeRules, EveryModuleSourceKeepsTheRulesOfItsFolder) {
  const fs::path sources = fs::path(VQ_SOURCE_DIR) / "src";
  ASSERT_TRUE(fs::is_directory(sources)) << sources;
  size_t scanned = 0;
  std::map<std::string, size_t> coveredPerRule;
  std::vector<std::string> found;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sources)) {
    if (!entry.is_regular_file() || !isSource(entry.path())) continue;
    std::ifstream text(entry.path());
    ASSERT_TRUE(text) << entry.path();
    ++scanned;
    const std::string file = fs::relative(entry.path(), sources).generic_string();
    for (const tRule& rule : rules()) {
      for (const std::string& from : rule.from) {
        if (startsWith(file, from)) {
          ++coveredPerRule[rule.name];
          break;
        }
      }
    }
    for (std::string& violation : violationsIn(file, text)) found.push_back(std::move(violation));
  }
  EXPECT_GT(scanned, 50u) << "too few sources found under " << sources;
  // A rule whose folders were renamed away would pass without looking.
  for (const tRule& rule : rules()) EXPECT_GT(coveredPerRule[rule.name], 0u) << "no source is under: " << rule.name;
  for (const std::string& violation : found) ADD_FAILURE() << violation;
}

// An include "x/..." names one folder: no two include roots (the module,
// the platform stand-in, the simulation, the tests, the generated maps)
// hold a first folder of the same name.
TEST(TreeLayout, EveryFirstFolderBelongsToOneIncludeRoot) {
  const fs::path top(VQ_SOURCE_DIR);
  std::map<std::string, std::set<std::string>> rootsOf;
  for (const char* root : {"src", "platform", "sim", "tests"}) {
    ASSERT_TRUE(fs::is_directory(top / root)) << root;
    for (const fs::directory_entry& entry : fs::directory_iterator(top / root)) {
      // An empty folder is not in the repository (a move leaves one behind).
      if (entry.is_directory() && !fs::is_empty(entry.path())) rootsOf[entry.path().filename().string()].insert(root);
    }
  }
  // The generators write the register maps and the firmware routing maps
  // under these names.
  rootsOf["regmaps"].insert("generated");
  rootsOf["routemaps"].insert("generated");
  for (const auto& [folder, roots] : rootsOf) {
    if (roots.size() == 1) continue;
    std::string names;
    for (const std::string& root : roots) names += " " + root + "/";
    ADD_FAILURE() << "\"" << folder << "/\" is a first folder under" << names;
  }
}

// A test folder has the path of the folder whose code it tests
// (tests/src/qtm3/bridge tests src/qtm3/bridge), so a newcomer finds the
// tests of a file by its path; only the shared helpers stand apart.
TEST(TreeLayout, EveryTestFolderMirrorsAFolderOfTheTree) {
  const fs::path top(VQ_SOURCE_DIR);
  const fs::path tests = top / "tests";
  size_t folders = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tests)) {
    if (!entry.is_directory() || fs::is_empty(entry.path())) continue;
    const fs::path mirrored = fs::relative(entry.path(), tests);
    if (*mirrored.begin() == "testkit") continue;
    ++folders;
    EXPECT_TRUE(fs::is_directory(top / mirrored)) << "tests/" << mirrored.generic_string() << " mirrors no folder";
  }
  EXPECT_GT(folders, 20u);
}

}  // namespace
