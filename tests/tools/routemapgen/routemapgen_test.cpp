// The routing-map generator refuses a description whose rows do not hold
// together, and says where: these are the transcription errors it exists to
// catch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "testkit/tempDir.h"

namespace {

// Feeds the routing-map generator small YAML descriptions in check mode and compares its status
// and error text with what each case expects. map() builds a description from a stated row count,
// the handles that need a route and the route rows; check() writes it to the temporary directory,
// runs the generator and returns its status and complaint. The closing check passes a sound
// description, which shows that the refusals come from the faults and not from the shared frame.
class RoutingMapGenerator : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.made()) << "no temporary directory"; }

  // The generator's exit code on the description, in check mode; what it
  // says goes to `errors`.
  int check(const std::string& description, std::string& errors) {
    const std::string path = dir.path() + "/maps.yaml";
    std::ofstream(path) << description;
    const std::string out = dir.path() + "/errors.txt";
    const std::string command = "/usr/bin/python3 '" + root + "/tools/routemapgen/routemapgen.py' --check --out '" +
                                dir.path() + "/out.h' '" + path + "' 2> '" + out + "'";
    const int rc = std::system(command.c_str());
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    errors = text.str();
    return rc;
  }

  std::string root = VQ_SOURCE_DIR;
  nTestSupport::tTempDir dir{"routemapgen_test"};
};

// One map of three rows: register 1 fields 1 and 2, register 4 field 3.
std::string map(const std::string& rows, const std::string& handles, const std::string& routes) {
  // The routes form a YAML literal block indented by six spaces, so a caller that adds a line must
  // indent it by six as well.
  return "maps:\n  - name: tExampleMap\n    rows: " + rows + "\n    handles: \"" + handles +
         "\"\n    routes: |\n      " + routes + "\n";
}

TEST_F(RoutingMapGenerator, RefusesRowsThatDoNotHoldTogether) {
  struct tCase {
    const char* what;
    std::string description;
    const char* message;
  };
  // The handles "1: 1, 2; 4: 3" call for rows 1.1, 1.2 and 4.3. The case with 5.3 still has three
  // rows, so the count alone would not catch it. 0x100000000 is the first value that needs a 33rd
  // bit.
  const tCase cases[] = {
      {"a row too few", map("3", "1: 1, 2; 4: 3", "1.1 0x11  1.2 0x12"), "2 rows, the description states 3"},
      {"a row outside the handles", map("3", "1: 1, 2; 4: 3", "1.1 0x11  1.2 0x12  5.3 0x13"),
       "no row for 4.3; rows outside the handles: 5.3"},
      {"a row twice", map("3", "1: 1, 2; 4: 3", "1.1 0x11  1.1 0x12  4.3 0x13"), "stated twice"},
      {"an id twice", map("3", "1: 1, 2; 4: 3", "1.1 0x11  1.2 0x11  4.3 0x13"), "route id 0x00000011 is 1.1's too"},
      {"a whole register", map("3", "1: 0, 2; 4: 3", "1.0 0x11  1.2 0x12  4.3 0x13"), "field 0 is the whole register"},
      {"a field beyond 127", map("3", "1: 1, 128; 4: 3", "1.1 0x11  1.128 0x12  4.3 0x13"), "field beyond 127"},
      {"an id beyond 32 bits", map("3", "1: 1, 2; 4: 3", "1.1 0x11  1.2 0x100000000  4.3 0x13"),
       "does not fit 32 bits"},
      {"text that is no row", map("3", "1: 1, 2; 4: 3", "1.1 0x11  1.2 x12  4.3 0x13"), "cannot read"},
      {"a map named twice",
       map("1", "1: 1", "1.1 0x11") + "  - name: tExampleMap\n    rows: 1\n    handles: \"1: 1\"\n    routes: \"1.1 0x11\"\n",
       "described twice"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string errors;
    EXPECT_NE(check(c.description, errors), 0);
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
  }
  std::string errors;
  // This covers the accepted spellings: 1..2 stands for fields 1 and 2, 18 is 0x12 in decimal, and
  // rows may run over several lines. Inside a literal block YAML keeps "# decimal" as text, so the
  // generator itself has to skip it.
  EXPECT_EQ(check(map("3", "1: 1..2; 4: 3", "1.1 0x11  1.2 18   # decimal\n      4.3 0x13"), errors), 0) << errors;
}

}  // namespace
