// The topography generator: a shipped description comes through the
// generator and zlib to the routing module's decompressor as the graph and
// records it describes, and a description that breaks a rule is refused
// with the rule it breaks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "drivers/routing/tTopographyClass.h"
#include "routing/decompressor.h"
#include "testkit/tempDir.h"

namespace {

std::string sourceDir() { return VQ_SOURCE_DIR; }

// A file that cannot be opened reads as an empty string, so callers check the size or the content
// before they index into it. Binary mode keeps compressed bytes unchanged.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class Topogen : public testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, so nothing is generated into a path
  // that does not exist.
  void SetUp() override { ASSERT_TRUE(scratch.made()) << "no temporary directory"; }
  // The generator's exit code and what it said, over one description.
  int generate(const std::string& name, const std::string& description, std::string& said) {
    const std::string path = scratch.write(name + ".yaml", description);
    const std::string errors = scratch.path() + "/errors.txt";
    // The generator's output and its seeds go to the scratch directory, never into the source
    // tree; only the register maps are read from there. Standard error is sent to a file because
    // std::system hands back a status and no text.
    const std::string command = "/usr/bin/python3 '" + sourceDir() + "/tools/topogen/topogen.py' --out '" +
                                scratch.path() + "/out' --corpus '" + scratch.path() + "/corpus' --maps '" +
                                sourceDir() + "/src/qtm3/engine/maps' '" + path + "' 2> '" + errors + "'";
    // On POSIX this is the wait status and not the bare exit code, so compare it with 0 only.
    const int rc = std::system(command.c_str());
    said = readFile(errors);
    return rc;
  }
  static std::string shipped(const std::string& name) {
    return readFile(sourceDir() + "/src/drivers/routing/topographies/" + name + ".yaml");
  }
  nTestSupport::tTempDir scratch{"topogen"};
};

TEST_F(Topogen, AShippedDescriptionRoundTripsToTheDecompressor) {
  std::string said;
  ASSERT_EQ(generate("nPXIQuartz", shipped("nPXIQuartz"), said), 0) << said;
  // The seeds of the fuzz target: a mode byte and the declared size first.
  const std::string graphSeed = readFile(scratch.path() + "/corpus/nPXIQuartz-graph");
  const std::string componentSeed = readFile(scratch.path() + "/corpus/nPXIQuartz-components");
  // More than 7 bytes leaves at least three after the 5-byte prefix, so the two header bytes read
  // below exist.
  ASSERT_GT(graphSeed.size(), 7u);
  ASSERT_GT(componentSeed.size(), 7u);
  EXPECT_EQ(graphSeed[0], 0);
  EXPECT_EQ(componentSeed[0], 1);
  // Skips the mode byte, 0 for a graph and 1 for components, and the four bytes of declared size.
  // What remains is the zlib stream.
  const std::string graph = graphSeed.substr(5);
  const std::string components = componentSeed.substr(5);
  // The cast matters where char is signed: 0xDA would otherwise compare as a negative number.
  EXPECT_EQ(static_cast<unsigned char>(graph[0]), 0x78);
  EXPECT_EQ(static_cast<unsigned char>(graph[1]), 0xDA) << "zlib at level 9";
  // What the module carries is what the generator makes.
  const nVQTESSL100::tTopographyData& data = nPXIQuartz::tTopography::kData;
  // The compressed bytes are compared, not just what they inflate to, so the description and the
  // module's data have to change together.
  EXPECT_EQ(graph, std::string(data.graph.begin(), data.graph.end()));
  EXPECT_EQ(components, std::string(data.components.begin(), data.components.end()));

  const tSSVersion version(nVQTESSL100::kTopographyGeneratorVersion);
  // Decompression fills this in, and the matching cleanup call needs it back along with the
  // result.
  void* state = nullptr;
  int32_t code = 0;
  const auto* topography = nVQTOV230::tDecompressor::decompressTopography(
      version, data.graphInflatedSize, reinterpret_cast<const unsigned char*>(graph.data()),
      static_cast<uint32_t>(graph.size()), data.tags.data(), static_cast<uint32_t>(data.tags.size()),
      data.terminalSets, state, code);
  ASSERT_EQ(code, 0);
  ASSERT_NE(topography, nullptr);
  EXPECT_EQ(topography->vertexCount, 236u);
  const uint32_t pfi3 = topography->findVertex("PFI3");
  // An assertion and not an expectation, because the index is used on the vertex array right
  // below.
  ASSERT_LT(pfi3, topography->vertexCount);
  EXPECT_EQ(topography->vertices[pfi3].terminalSet, 9u) << "DI";
  EXPECT_EQ(topography->vertices[pfi3].tag, nVQTESSL100::topographyTag("trig"));
  EXPECT_EQ(topography->vertices[topography->findVertex("Internal/0")].terminalSet, nVQTOV210::kNoTerminalSet);
  bool found = false;
  for (uint32_t e = 0; e < topography->edgeCount; ++e) {
    const nVQTOV210::tTopographyEdge& edge = topography->edges[e];
    // Both ends, the place and the record have to match on one edge; an edge between the same
    // vertices through another record does not count.
    found = found || (edge.from == pfi3 && edge.to == topography->findVertex("ai/StartTrigger") && edge.place == 0 &&
                      edge.record == 3);
  }
  EXPECT_TRUE(found) << "PFI3 to the AI start trigger through AI record 3";
  // Comes after the last look at vertices and edges, as the topography must not be used once it is
  // cleaned up.
  nVQTOV230::tDecompressor::cleanupTopographyDecompression(topography, state, code);

  tStatus2 status;
  void* recordsState = nullptr;
  nVQTOV210::tComponentConfigurationNode* records = nVQTOV230::tDecompressor::decompressComponents(
      version, data.componentsInflatedSize, reinterpret_cast<const unsigned char*>(components.data()),
      static_cast<uint32_t>(components.size()), data.componentTable.data(),
      static_cast<uint32_t>(data.componentTable.size()), recordsState, status);
  ASSERT_EQ(status.getCode(), 0);
  ASSERT_NE(records, nullptr);
  EXPECT_EQ(nVQTOV230::tDecompressor::componentRecordCount(recordsState), 140u);
  // Record 3 is the one the PFI3 edge above refers to, so this ties the graph and the component
  // records together.
  ASSERT_EQ(records[3].pairCount, 1u);
  EXPECT_EQ(records[3].pairs[0].handle, 0u);
  EXPECT_EQ(records[3].pairs[0].value, 4u) << "AI record 3 selects line 4";
  ASSERT_EQ(records[27].pairCount, 1u);
  // The low part 0x11 is register 17 and 0x08000000 carries field 1, the "17:1" of the
  // description. Record 27 is the first of the counter 0 slice, which the description starts at
  // 27.
  EXPECT_EQ(records[27].pairs[0].handle, 0x08000011u) << "counter 0 record 0: register 17 field 1";
  nVQTOV230::tDecompressor::cleanupComponentDecompression(records, recordsState, status);
}

struct tRefusal {
  const char* what;
  const char* from;  // replaced in the shipped description
  const char* to;
  // A fragment of the expected message, searched for in what the generator prints to standard
  // error.
  const char* message;
};

// Each case changes one detail of the shipped description. For example, the ai slice takes records
// 0 to 15, so moving ao from 16 to 15 makes the two overlap; ending the range at 172 drops one
// vertex, 236 to 235. The longer `from` texts pin the edit to the right slice, since only the
// first match is replaced. Editing the shipped description may mean editing these texts too.
const tRefusal kRefusals[] = {
    {"a vertex too few", "k=0..173", "k=0..172", "has 236 vertices, the description gives 235"},
    {"overlapping slices", "ao: {first: 16", "ao: {first: 15", "overlaps or leaves a gap"},
    {"an unknown terminal set", "name: \"APFI0\", set: APFI0", "name: \"APFI0\", set: APFI9",
     "is not a terminal set of the standard name table"},
    {"a handle outside the counter's register table", "ctr0: {first: 27, count: 10, each: [[\"17:1\"",
     "ctr0: {first: 27, count: 10, each: [[\"28:1\"", "outside the counter routable's register table"},
    {"a read-only register", "ctr0: {first: 27, count: 10, each: [[\"17:1\"",
     "ctr0: {first: 27, count: 10, each: [[\"2:1\"", "is not writable"},
    {"a route id the input path lacks", "ai: {first: 0, count: 16, each: [[0,", "ai: {first: 0, count: 16, each: [[14,",
     "route id 14 is not one the input routable takes"},
    {"a short component table", "values: \"0..841\"", "values: \"0..840\"", "has 843 entries"},
    {"a component table that does not begin 8, 0, 1", "values: \"0..841\"", "values: \"1..842\"",
     "must begin 8, 0, 1, 2, 3, 4"},
    {"a route through a record the slice lacks", "via: pll, record: 1", "via: pll, record: 2",
     "outside the pll slice"},
    {"a route to no vertex", "to: \"Watchdog/Trigger\"", "to: \"Watchdog/Trig\"", "no vertex"},
    {"a wrong tag table", "tags: pxie", "tags: tibl", "uses tag table pxie"},
};

TEST_F(Topogen, ABrokenRuleIsRefusedWithTheRuleItBreaks) {
  const std::string sound = shipped("nPXIQuartz");
  for (const tRefusal& c : kRefusals) {
    SCOPED_TRACE(c.what);
    // Starts from the sound text again, so that breaks do not add up from case to case.
    std::string text = sound;
    const size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << "the case no longer matches the shipped description";
    text.replace(at, std::strlen(c.from), c.to);
    std::string said;
    EXPECT_NE(generate("nPXIQuartz", text, said), 0) << "the generator accepted it";
    // The exit status alone would also be satisfied by a description that fails for some other
    // reason, such as broken YAML; the message shows it was the intended rule.
    EXPECT_NE(said.find(c.message), std::string::npos) << said;
  }
}

}  // namespace
