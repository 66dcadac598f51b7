// What the generator refuses in the two description forms the bridge maps
// brought: field tables without a map, and accessors through the checked
// field operations.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "testkit/tempDir.h"

namespace {

// Runs the Python register-map generator as a child process on small YAML descriptions and judges
// it by its exit status, its error text and the header it writes. generate() puts the description
// into the fixture's temporary directory, starts the generator from the source tree and hands back
// both status and complaint. One test feeds it broken descriptions and looks for the expected
// message; the other has it accept three checked accessors and then reads the generated header, so
// that run has to succeed first.
std::string sourceDir() { return VQ_SOURCE_DIR; }

struct tBadDescription {
  const char* what;
  const char* text;     // the whole description of tBad
  const char* message;  // part of what the generator must say
};

// Accessor calls name a register by its hexadecimal offset, not its id: id 1 at offset 4 is reg04,
// which is read-only, and id 2 at offset 8 is reg08, 64 bits wide. The text ends with a newline
// after the registers list, so a top-level accessors section can be appended as it stands.
const char* const kSoundMap =
    "map: tBad\nwindow: 0x10\nattachment: absolute\nregisters:\n"
    "  - {id: 0, offset: 0, width: 32, kind: rw, fields: \"1: 0..3; 2: reserved; 3: 8\"}\n"
    "  - {id: 1, offset: 4, width: 32, kind: r, fields: \"1: 0..3\"}\n"
    "  - {id: 2, offset: 8, width: 64, kind: rw, field0: false, fields: \"1: 0..31\"}\n";

// The first four texts are complete tables_only maps; the last three hold just an accessors
// section.
const tBadDescription kCases[] = {
    {"a field table with an offset",
     "map: tBad\ntables_only: true\nregisters:\n  - {id: 0, class: tA, offset: 4, width: 32, fields: \"1: 0\"}\n",
     "no offset and no kind"},
    {"a field table without a class name",
     "map: tBad\ntables_only: true\nregisters:\n  - {id: 0, width: 32, fields: \"1: 0\"}\n", "has a class name"},
    {"field tables with a window", "map: tBad\ntables_only: true\nwindow: 0x10\nregisters: []\n",
     "has no window"},
    {"field tables with an array",
     "map: tBad\ntables_only: true\nregisters:\n"
     "  - {array: 1, class: tA, first_id: 0, count: 2, stride: 4, width: 32, fields: \"1: 0\"}\n",
     "has no arrays"},
    {"a checked accessor of a read view", "accessors:\n  - {name: setIt, call: reg04.readBits0to3, checked: true}\n",
     "only a setter or writer of a writable register can be checked"},
    {"a checked accessor of a 64-bit register",
     "accessors:\n  - {name: setIt, call: reg08.setBits0to31, checked: true}\n", "take 32-bit values"},
    {"an accessor key the format does not have",
     "accessors:\n  - {name: setIt, call: reg00.setBits0to3, check: true}\n", "unknown keys check"},
};

class GeneratorFeatures : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch.made()) << "no temporary directory";
    dir = scratch.path();
  }
  // The generator's exit code and what it said.
  int generate(const std::string& description, std::string& said) {
    std::string path = dir + "/tBad.yaml";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the generator opens it.
    std::ofstream(path) << description;
    std::string errors = dir + "/errors.txt";
    std::string command = "/usr/bin/python3 '" + sourceDir() + "/tools/regmapgen/regmapgen.py' --out '" + dir +
                          "/out' --prefix bad '" + path + "' 2> '" + errors + "'";
    // The value is the shell's wait status rather than a plain exit code, so callers compare it
    // with 0 only.
    int rc = std::system(command.c_str());
    std::ifstream in(errors);
    std::stringstream text;
    text << in.rdbuf();
    said = text.str();
    return rc;
  }
  nTestSupport::tTempDir scratch{"bridgemaps"};
  std::string dir;
};

TEST_F(GeneratorFeatures, RefusesWhatTheNewFormsDoNotHave) {
  for (const tBadDescription& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string text = c.text;
    // rfind from position 0 tests for a prefix: a text that doesn't open with "map:" is a fragment
    // and gets the sound map in front.
    if (text.rfind("map:", 0) != 0) text = kSoundMap + text;
    std::string said;
    EXPECT_NE(generate(text, said), 0) << "the generator accepted it";
    // A missing interpreter would also give a nonzero status; the message shows that the intended
    // rule refused the text.
    EXPECT_NE(said.find(c.message), std::string::npos) << said;
  }
}

TEST_F(GeneratorFeatures, ACheckedAccessorCallsTheFieldOperationOfItsBits) {
  std::string said;
  ASSERT_EQ(generate(std::string(kSoundMap) +
                         "accessors:\n"
                         "  - {name: setLow, call: reg00.setBits0to3, checked: true}\n"
                         "  - {name: writeHigh, call: reg00.writeBit8, checked: true}\n"
                         "  - {name: writeAll, call: reg00.write, checked: true}\n",
                     said),
            0)
      << said;
  std::ifstream in(dir + "/out/tBad.h");
  std::stringstream text;
  text << in.rdbuf();
  // Bits 0..3 are field 1 in the sound map, hence setField(1, ...).
  EXPECT_NE(text.str().find("void setLow(uint32_t value, tStatus2* status) { reg00.setField(1, value, status); }"),
            std::string::npos);
  EXPECT_NE(text.str().find("void writeHigh(uint32_t value, tStatus2* status, bool force = false) { "
                            "reg00.writeField(3, value, status, force); }"),
            std::string::npos)
      << "bit 8 is field 3: bits 4..7 take reserved id 2";
  // Writing the whole register goes through the same checked operation, with 0 as the field
  // number.
  EXPECT_NE(text.str().find("reg00.writeField(0, value, status, force);"), std::string::npos);
}

}  // namespace
