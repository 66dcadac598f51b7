// The generator refuses a description that does not hold together, and says
// where: these are the transcription errors it exists to catch.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testkit/tempDir.h"

namespace {

// Runs the register-map generator in check mode and expects it to refuse a table of faulty maps
// and to pass the descriptions kept in the source tree. check() builds the shell command, sends
// the error output to a file in the temporary directory and returns the status, copying the text
// out when asked. The table cases wrap a short registers section in a common map header and
// overwrite one file in turn. The last test also makes sure that no output path appears.
std::string sourceDir() { return VQ_SOURCE_DIR; }

class RegisterMapGenerator : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.made()) << "no temporary directory"; }

  // The generator's exit code on the descriptions, in check mode; what it
  // says goes to `errors`.
  int check(const std::string& descriptions, std::string* errors = nullptr) {
    std::string out = dir.path() + "/errors.txt";
    // The descriptions go in as raw shell text, so callers quote their paths and may leave a
    // wildcard for the shell to expand. The search directory lets a map in the temporary directory
    // embed a block that lives in the source tree.
    std::string command = "/usr/bin/python3 '" + root + "/tools/regmapgen/regmapgen.py' --check --out '" +
                          dir.path() + "/out' --prefix checked --search '" + root + "/src/qtm3/engine/maps' " +
                          descriptions + " 2> '" + out + "'";
    int rc = std::system(command.c_str());
    if (errors != nullptr) {
      std::ifstream in(out);
      std::stringstream text;
      text << in.rdbuf();
      *errors = text.str();
    }
    return rc;
  }

  std::string root = sourceDir();
  nTestSupport::tTempDir dir{"regmapgen_test"};
};

// The texts are pasted together without separators, so each nonempty section has to end with its
// own newline.
struct tBadDescription {
  const char* what;
  const char* registers;  // the registers section of an otherwise sound map
  // It goes between the map header and the registers, so it can carry another top-level section
  // too: the last case puts its embeds here.
  const char* expect;     // the expectations section
  const char* message;    // part of what the generator must say
};

// Field ids count upwards through the bits, and a run of undefined bits below a later field uses
// up one id. With field 1 on bits 0..3 and a field on bit 8, bits 4..7 are id 2 and bit 8 is field
// 3; the first case fails because id 2 is left unstated. Undefined bits above the last field take
// no id. The offset case sits at 0x40, the first byte past a window of 0x40.
const tBadDescription kCases[] = {
    {"a field id the numbering rule does not give",
     "  - {id: 0, offset: 0, width: 16, kind: w, fields: \"1: 0..3; 3: 8\"}\n", "",
     "bits 4..7 take reserved id 2"},
    {"a stated id that is off by one",
     "  - {id: 0, offset: 0, width: 16, kind: w, fields: \"1: 0..3; 2: reserved(4..7); 4: 8\"}\n", "",
     "bits 8..8 are field 3 by the numbering rule, stated as field 4"},
    {"a reserved id over the wrong bits",
     "  - {id: 0, offset: 0, width: 16, kind: w, fields: \"1: 0..3; 2: reserved(4..6); 3: 8\"}\n", "",
     "reserved id 2 covers bits 4..7"},
    {"a reserved id above the last field",
     "  - {id: 0, offset: 0, width: 16, kind: w, fields: \"1: 0..3; 2: reserved(4..15)\"}\n", "",
     "no run of undefined bits takes it"},
    {"overlapping fields", "  - {id: 0, offset: 0, width: 16, kind: w, fields: \"1: 0..3; 2: 3..5\"}\n", "",
     "overlap"},
    {"a field beyond the width", "  - {id: 0, offset: 0, width: 8, kind: w, fields: \"1: 0..8\"}\n", "",
     "exceeds the register's 8 bits"},
    {"a stated field count that differs",
     "  - {id: 0, offset: 0, width: 8, kind: w, field_count: 3, fields: \"1: 0..7\"}\n", "", "stated 3"},
    {"an unaligned offset", "  - {id: 0, offset: 2, width: 32, kind: w, fields: \"1: 0..31\"}\n", "",
     "not aligned"},
    {"an offset outside the window", "  - {id: 0, offset: 0x40, width: 32, kind: w, fields: \"1: 0..31\"}\n", "",
     "outside the window"},
    {"a gap in the register ids",
     "  - {id: 0, offset: 0, width: 8, kind: w}\n  - {id: 2, offset: 1, width: 8, kind: w}\n", "",
     "without gaps or repeats"},
    {"a count that differs from the stated one", "  - {id: 0, offset: 0, width: 8, kind: w}\n",
     "expect: {registers: 2}\n", "register count"},
    {"a dirty set that differs from the stated one",
     "  - {id: 0, offset: 0, width: 8, kind: w}\n  - {id: 1, offset: 1, width: 8, kind: r}\n",
     "expect: {dirty_after_reset: \"0, 1\"}\n", "registers dirty after reset"},
    {"a pulse bit on a read view", "  - {id: 0, offset: 0, width: 8, kind: r, pulse: [1], fields: \"1: 0..7\"}\n",
     "", "pulse bits"},
    {"a reset value wider than the register", "  - {id: 0, offset: 0, width: 8, kind: w, reset: 0x100}\n", "",
     "does not fit"},
    {"a register inside an embedded block",
     "  - {id: 0, offset: 0x10, width: 32, kind: w}\n", "embeds: [{map: tInTimer, member: timer, base: 0}]\n",
     "inside embedded tInTimer"},
};

TEST_F(RegisterMapGenerator, RefusesDescriptionsThatDoNotHoldTogether) {
  for (const tBadDescription& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string path = dir.path() + "/tBad.yaml";
    {
      // The inner block closes the stream, so the whole description is on disk before the
      // generator reads it.
      std::ofstream out(path);
      out << "map: tBad\nwindow: 0x40\nattachment: absolute\n" << c.expect << "registers:\n" << c.registers;
    }
    std::string errors;
    EXPECT_NE(check("'" + path + "'", &errors), 0) << "the generator accepted it";
    // These are expectations rather than assertions, so one failing case doesn't hide the ones
    // after it.
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
  }
}

TEST_F(RegisterMapGenerator, TheModuleDescriptionsPass) {
  std::string errors;
  // The wildcard stands outside the quotes: the shell expands it and passes all matching
  // descriptions to a single run.
  EXPECT_EQ(check("'" + root + "/src/qtm3/engine/maps/'*.yaml", &errors), 0) << errors;
  // The path was given as --out, and the fixture's directory is new for this test, so its presence
  // would mean this run wrote it.
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/out")) << "check mode writes nothing";
}

}  // namespace
