// The description forms the board maps brought to the generator: a block
// that overlays its host's window, a run of undefined bits spread over
// several reserved ids, a map made of embedded blocks only, and a catalogue
// table of a name of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/tempDir.h"

namespace {

// Drives the register-map generator through descriptions that embed blocks, split reserved bits or
// name a catalogue table, and checks both what it refuses and what it writes. host() and
// oneRegister() build YAML around the one part a test varies; generate() stores the files side by
// side, runs the generator on the last and returns its status with its error text; read() then
// fetches the generated sources. The runs of one test share a directory, so output has to be read
// before a later run can replace it.
std::string sourceDir() { return VQ_SOURCE_DIR; }

struct tFile {
  std::string name;  // map class, = file name
  std::string text;
};

class GeneratorForms : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch.made()) << "no temporary directory";
    dir = scratch.path();
  }
  // The generator's exit code and what it said; the last file is the one
  // generated, the others are found as embedded blocks.
  int generate(const std::vector<tFile>& files, std::string& said, const std::string& extra = "") {
    // Files of the same name are overwritten, so a test can call this repeatedly with a changed
    // host. The list must not be empty, because back() picks the description to generate.
    for (const tFile& f : files) std::ofstream(dir + "/" + f.name + ".yaml") << f.text;
    std::string errors = dir + "/errors.txt";
    // The extra options are spliced in unquoted so that they can hold several arguments; a caller
    // quotes the paths inside them.
    std::string command = "/usr/bin/python3 '" + sourceDir() + "/tools/regmapgen/regmapgen.py' --out '" + dir +
                          "/out' --prefix forms " + extra + " '" + dir + "/" + files.back().name + ".yaml' 2> '" +
                          errors + "'";
    int rc = std::system(command.c_str());
    said = read(errors);
    return rc;
  }
  std::string read(const std::string& path) {
    // A file that can't be opened reads as empty text, in which a search for expected output finds
    // nothing.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  nTestSupport::tTempDir scratch{"boardmaps"};
  std::string dir;
};

// A lone register far into its window, as the DAC sample strobe is.
const tFile kFarBlock = {"tFar",
                         "map: tFar\nwindow: 0x4002\nregisters:\n"
                         "  - {id: 0, offset: 0x4000, width: 16, kind: strobe, fields: \"1: 0..15\"}\n"};

// The overlay text lands inside the braces of the embeds entry, so it is either empty or starts
// with a comma and a space.
std::string host(const std::string& overlay, const std::string& offset) {
  return "map: tHost\nattachment: absolute\nwindow: 0x8000\nembeds:\n  - {map: tFar, base: 0" + overlay +
         "}\nregisters:\n  - {id: 0, offset: " + offset + ", width: 32, kind: w, fields: \"1: 0\"}\n";
}

TEST_F(GeneratorForms, AnOverlayingBlockKeepsOnlyItsRegistersApart) {
  std::string said;
  // The block's window covers 0 to 0x4001, so a host register at 0x10 falls inside it. With
  // overlay set, just the block's own register counts, at 0x4000 and 0x4001: the host register at
  // 0x10 is then accepted, while one at 0x4000 still collides.
  EXPECT_NE(generate({kFarBlock, {"tHost", host("", "0x10")}}, said), 0);
  EXPECT_NE(said.find("lies inside embedded tFar"), std::string::npos) << said;
  EXPECT_EQ(generate({kFarBlock, {"tHost", host(", overlay: true", "0x10")}}, said), 0) << said;
  EXPECT_NE(generate({kFarBlock, {"tHost", host(", overlay: true", "0x4000")}}, said), 0);
  EXPECT_NE(said.find("lies inside embedded tFar"), std::string::npos) << said;
  // YAML reads "yes please" as a string, not a boolean, so the key is right but its value is
  // refused.
  EXPECT_NE(generate({kFarBlock, {"tHost", host(", overlay: yes please", "0x10")}}, said), 0);
  EXPECT_NE(generate({kFarBlock, {"tHost", host(", overlays: true", "0x10")}}, said), 0);
  EXPECT_NE(said.find("unknown keys overlays"), std::string::npos) << said;
}

TEST_F(GeneratorForms, TwoOverlaysWhoseRegistersMeetAreRefused) {
  // This 32-bit register takes bytes 0x4000 to 0x4003 and so meets the 16-bit one of tFar at
  // 0x4000 and 0x4001. The host has no registers, which leaves the two blocks as the sole source
  // of the clash.
  const tFile second = {"tNear",
                        "map: tNear\nwindow: 0x4004\nregisters:\n"
                        "  - {id: 0, offset: 0x4000, width: 32, kind: w, fields: \"1: 0\"}\n"};
  std::string text =
      "map: tHost\nattachment: absolute\nwindow: 0x8000\nembeds:\n"
      "  - {map: tFar, base: 0, overlay: true}\n  - {map: tNear, base: 0, overlay: true}\nregisters: []\n";
  std::string said;
  EXPECT_NE(generate({kFarBlock, second, {"tHost", text}}, said), 0);
  EXPECT_NE(said.find("overlap"), std::string::npos) << said;
}

std::string oneRegister(const std::string& fields) {
  return "map: tSplit\nwindow: 0x10\nregisters:\n  - {id: 0, offset: 0, width: 32, kind: r, fields: \"" + fields +
         "\"}\n";
}

TEST_F(GeneratorForms, ARunOfUndefinedBitsMaySpreadOverSeveralIds) {
  std::string said;
  ASSERT_EQ(generate({{"tSplit", oneRegister("1: 0..1; 2: reserved(2..7); 3: reserved(8..15); 4: 16")}}, said), 0)
      << said;
  std::string source = read(dir + "/out/tSplit.cpp");
  // Each entry begins with a mask and a shift: bits 0..1 give 0x03 and 0, bit 16 gives 0x10000 and
  // 16. Both reserved ids keep an entry with an empty mask, so the entries after them stay in step
  // with their field ids.
  EXPECT_NE(source.find("{0x03ull, 0, nullptr}, {0x00ull, 0, nullptr}, {0x00ull, 0, nullptr}, {0x10000ull, 16, "
                        "nullptr}"),
            std::string::npos)
      << "bit 16 is field 4: bits 2..15 took ids 2 and 3";
  struct tBad {
    const char* what;
    const char* fields;
    const char* message;
  };
  // The undefined run is bits 2..15 in each case. The first leaves bit 7 uncovered and the second
  // takes in bit 16, which is field 4. Without stated bits the whole run counts as one id, so bit
  // 16 would be field 3, not 4. In the last, id 2 stands alone and would have to cover the full
  // run.
  const tBad bad[] = {
      {"pieces that leave a gap", "1: 0..1; 2: reserved(2..6); 3: reserved(8..15); 4: 16", "reserved id 3 covers"},
      {"a piece past the run", "1: 0..1; 2: reserved(2..7); 3: reserved(8..16); 4: 16", "reserved id 3 covers"},
      {"pieces without their bits", "1: 0..1; 2: reserved; 3: reserved; 4: 16", "numbering rule"},
      {"a short piece with nothing after it", "1: 0..1; 2: reserved(2..7); 3: 16", "reserved id 2 covers bits 2..15"},
  };
  for (const tBad& b : bad) {
    SCOPED_TRACE(b.what);
    EXPECT_NE(generate({{"tSplit", oneRegister(b.fields)}}, said), 0);
    EXPECT_NE(said.find(b.message), std::string::npos) << said;
  }
}

TEST_F(GeneratorForms, AMapOfEmbeddedBlocksOnly) {
  const tFile small = {"tSmall",
                       "map: tSmall\nwindow: 0x4\nregisters:\n"
                       "  - {id: 0, offset: 0, width: 32, kind: rw, fields: \"1: 0\"}\n"};
  std::string text =
      "map: tOuter\nattachment: absolute\nwindow: 0x20\nexpect:\n  registers: 0\nembeds:\n"
      "  - {map: tSmall, base: 0x10}\n  - {map: tSmall, member: second, base: 0x4}\nregisters: []\n";
  std::string said;
  ASSERT_EQ(generate({small, {"tOuter", text}}, said), 0) << said;
  std::string header = read(dir + "/out/tOuter.h");
  EXPECT_NE(header.find("static constexpr uint32_t kRegisterCount = 0;"), std::string::npos);
  // C++ has no arrays of length zero, so a map without registers of its own gets a null table
  // pointer, and its source file must not define the array.
  EXPECT_NE(header.find("kRegisters = nullptr;"), std::string::npos);
  EXPECT_NE(header.find("tSmall second;  // at 0x4"), std::string::npos);
  EXPECT_EQ(read(dir + "/out/tOuter.cpp").find("kRegisters[kRegisterCount] ="), std::string::npos);
  // Two blocks of one class are two blocks: their windows must not meet.
  std::string overlapping =
      "map: tOuter\nattachment: absolute\nwindow: 0x20\nembeds:\n"
      "  - {map: tSmall, base: 0x10}\n  - {map: tSmall, member: second, base: 0x12}\nregisters: []\n";
  // At bases 0x10 and 0x12 the two four-byte windows share bytes 0x12 and 0x13.
  EXPECT_NE(generate({small, {"tOuter", overlapping}}, said), 0);
  EXPECT_NE(said.find("overlap"), std::string::npos) << said;
}

TEST_F(GeneratorForms, ACatalogueTableTakesTheNameItIsGiven) {
  std::string text = kFarBlock.text + "catalog: far\n";
  std::string said;
  // The catalogue path is separate from --out, and the symbol given here also forms the name of
  // the size constant, kOtherCatalogSize.
  ASSERT_EQ(generate({{"tFar", text}}, said, "--catalog '" + dir + "/catalog.cpp' --catalog-symbol kOtherCatalog"), 0)
      << said;
  std::string catalog = read(dir + "/catalog.cpp");
  EXPECT_NE(catalog.find("const tCatalogEntry kOtherCatalog[] = {"), std::string::npos) << catalog;
  EXPECT_NE(catalog.find("const size_t kOtherCatalogSize = sizeof kOtherCatalog"), std::string::npos) << catalog;
  EXPECT_NE(catalog.find("{\"far\", \"tFar\""), std::string::npos) << catalog;
}

}  // namespace
