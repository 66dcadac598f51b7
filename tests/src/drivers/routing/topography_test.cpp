// The routing topographies: one decompressed graph per class, taken with the
// first reference and freed with the last, shared by clones, retried after
// a failed first decompression, and handed back once at unload.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/routing/tTopographyClass.h"
#include "harness/faults.h"
#include "routingWorld.h"

namespace {

using namespace nRoutingTests;
using nPlatformHarness::routingCleanupCalls;
using nPlatformHarness::routingDecompressions;
using nVQTOV230::iReferenceCountingTopography;

// What a graph says, comparable across decompressions.
std::vector<std::string> contentOf(const nVQTOV210::tTopographyInformation* graph) {
  std::vector<std::string> lines;
  // A null graph gives an empty list, so two null graphs compare equal; a caller has to check for
  // null separately.
  if (graph == nullptr) return lines;
  // Vertices come first, then edges, both in table order, so a graph with the same entries in
  // another order compares as different.
  for (uint32_t v = 0; v < graph->vertexCount; ++v)
    lines.push_back(std::string(graph->vertices[v].name) + " " + std::to_string(graph->vertices[v].terminalSet) + " " +
                    std::to_string(graph->vertices[v].tag));
  for (uint32_t e = 0; e < graph->edgeCount; ++e) {
    const nVQTOV210::tTopographyEdge& edge = graph->edges[e];
    // An edge from 3 to 7 with place 1 and record 2 becomes "3>7 1/2".
    lines.push_back(std::to_string(edge.from) + ">" + std::to_string(edge.to) + " " + std::to_string(edge.place) +
                    "/" + std::to_string(edge.record));
  }
  return lines;
}

class Topography : public tRoutingWorld {
 protected:
  // This hides the base's template of the same name, so the call has to be qualified with
  // tRoutingWorld.
  iReferenceCountingTopography* make(const char* name) { return tRoutingWorld::make<iReferenceCountingTopography>(name); }
};

TEST_F(Topography, TheLastReferenceFreesAndTheNextOneInflatesTheSameGraph) {
  iReferenceCountingTopography* quartz = make("nPXIQuartz::tTopography");
  ASSERT_NE(quartz, nullptr);
  EXPECT_EQ(quartz->getTopographyInformation(), nullptr) << "nothing before the first reference";
  int32_t code = 0;
  quartz->acquire(code);
  quartz->acquire(code);
  ASSERT_EQ(code, 0);
  // The content is copied into strings because the graph itself is gone after the last release
  // below.
  const std::vector<std::string> first = contentOf(quartz->getTopographyInformation());
  ASSERT_EQ(quartz->getTopographyInformation()->vertexCount, 236u);
  // SetUp cleared the counter, so two acquires with a count of 1 show that the second one reused
  // the graph.
  EXPECT_EQ(routingDecompressions().topographies, 1u);

  quartz->release(code);
  EXPECT_NE(quartz->getTopographyInformation(), nullptr) << "one reference keeps it";
  EXPECT_TRUE(routingCleanupCalls().empty());
  quartz->release(code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(quartz->getTopographyInformation(), nullptr);
  ASSERT_EQ(routingCleanupCalls().size(), 1u);
  EXPECT_EQ(routingCleanupCalls()[0].kind, nPlatformHarness::tRoutingCleanupCall::kTopography);

  quartz->acquire(code);
  // The counter runs on through the test: one decompression for the first pair of acquires, one
  // for this acquire.
  EXPECT_EQ(routingDecompressions().topographies, 2u);
  // Content is compared rather than pointers, since a new decompression may place the graph at
  // another address.
  EXPECT_EQ(contentOf(quartz->getTopographyInformation()), first);
  quartz->release(code);
  EXPECT_EQ(code, 0);
}

TEST_F(Topography, EveryClassInflatesItsOwnGraphWithItsVertexCount) {
  // The numbers pair with kTopographyNames by index. A class added without its number here would
  // get 0, because missing initializers are zero-filled.
  const uint32_t kVertices[kTopographyCount] = {255, 236, 228, 292, 228, 260, 262, 254, 318, 459, 264, 264};
  for (uint32_t t = 0; t < kTopographyCount; ++t) {
    SCOPED_TRACE(kTopographyNames[t]);
    iReferenceCountingTopography* topography = make(kTopographyNames[t]);
    ASSERT_NE(topography, nullptr);
    int32_t code = 0;
    topography->acquire(code);
    ASSERT_EQ(code, 0);
    ASSERT_NE(topography->getTopographyInformation(), nullptr);
    EXPECT_EQ(topography->getTopographyInformation()->vertexCount, kVertices[t]);
    EXPECT_EQ(topography->getTopographyInformation()->version, nVQTESSL100::kTopographyGeneratorVersion);
    topography->release(code);
    EXPECT_EQ(code, 0);
  }
}

TEST_F(Topography, AClonedInstanceSeesTheSameClassWideState) {
  iReferenceCountingTopography* onyx = make("nPXIOnyx::tTopography");
  ASSERT_NE(onyx, nullptr);
  int32_t code = 0;
  // clone is called on the concrete class, so the interface pointer goes up to tObject and from
  // there down to the class.
  auto* onyxClass = objectCast<nPXIOnyx::tTopography>(static_cast<tObject*>(onyx));
  ASSERT_NE(onyxClass, nullptr);
  // The clone does not come from make, so the fixture does not delete it; the test does so below.
  tObject* copy = onyxClass->clone(code);
  ASSERT_NE(copy, nullptr);
  auto* clone = objectCast<iReferenceCountingTopography>(copy);
  ASSERT_NE(clone, nullptr);
  EXPECT_NE(objectCast<nPXIOnyx::tTopography>(copy), nullptr) << "the clone is of the same class";
  EXPECT_EQ(objectCast<nPXIQuartz::tTopography>(copy), nullptr);
  // Only the original acquires, yet the clone returns the same pointer: the graph and its count
  // belong to the class's lock record.
  onyx->acquire(code);
  EXPECT_EQ(clone->getTopographyInformation(), onyx->getTopographyInformation());
  EXPECT_NE(clone->getTopographyInformation(), nullptr);
  delete copy;  // an instance holds nothing: the reference stays
  EXPECT_EQ(referencesOf(kTopographyPXIOnyx), 1u);
  onyx->release(code);
  EXPECT_EQ(code, 0);
}

// A release without a reference must not wrap the count to its top.
TEST_F(Topography, AReleaseWithoutAReferenceIsRefusedAndTheCountStaysAtZero) {
  iReferenceCountingTopography* beryl = make("nPXIBeryl::tTopography");
  ASSERT_NE(beryl, nullptr);
  int32_t code = 0;
  beryl->release(code);
  EXPECT_EQ(code, kErrNotAllowed);
  EXPECT_EQ(referencesOf(kTopographyPXIBeryl), 0u);
  EXPECT_TRUE(routingCleanupCalls().empty());

  // The code is an in-out parameter: a negative value on entry makes acquire return early and
  // stays as it was, here -7.
  int32_t failed = -7;
  beryl->acquire(failed);
  EXPECT_EQ(failed, -7);
  EXPECT_EQ(referencesOf(kTopographyPXIBeryl), 0u) << "an error code on entry changes nothing";
}

struct tCorruption {
  const char* what;
  // A negative value is the number of leading bytes kept instead: 10 drops the last ten bytes, -2
  // leaves only the first two.
  int32_t cut;        // bytes taken off the end
  // A value of -2 stands for the last byte, whatever the stream's length.
  int32_t flipAt;     // byte flipped, or -1
  int32_t sizeDelta;  // added to the declared inflated size
};

// Each row damages one thing only, so a failure points at one check. The row with index 600 needs
// a stream of more than 600 bytes.
const tCorruption kCorruptions[] = {
    {"a truncated stream", 10, -1, 0},
    {"a stream cut to its header", -2, -1, 0},
    {"a flipped byte in the middle", 0, 600, 0},
    {"a flipped byte in the checksum", 0, -2, 0},
    {"a declared size one too large", 0, -1, 1},
    {"a declared size one too small", 0, -1, -1},
    {"a declared size of zero", 0, -1, -4124},
};

TEST_F(Topography, ACorruptStreamLeavesNoTopographyAndTheNextAcquireRetries) {
  const nVQTESSL100::tTopographyData& sound = nPXIQuartz::tTopography::kData;
  // The -4124 row reaches a declared size of exactly zero only while the sound size is 4124.
  ASSERT_EQ(sound.graphInflatedSize, 4124u) << "the table's cases are sized for this graph";
  for (const tCorruption& c : kCorruptions) {
    SCOPED_TRACE(c.what);
    // The damage is done to a copy, so the class's own table stays sound for the retry.
    std::vector<unsigned char> bytes(sound.graph.begin(), sound.graph.end());
    if (c.cut > 0) bytes.resize(bytes.size() - static_cast<size_t>(c.cut));
    if (c.cut < 0) bytes.resize(static_cast<size_t>(-c.cut));
    // XOR with a nonzero mask always changes the byte, whatever it held.
    if (c.flipAt >= 0) bytes[static_cast<size_t>(c.flipAt)] ^= 0x5A;
    if (c.flipAt == -2) bytes[bytes.size() - 1] ^= 0x01;
    nVQTESSL100::tTopographyData data = sound;
    data.graph = bytes;
    // The sum is made in signed arithmetic so that a negative delta works: 4124 - 1 gives 4123,
    // and 4124 - 4124 gives 0.
    data.graphInflatedSize = static_cast<uint32_t>(static_cast<int32_t>(sound.graphInflatedSize) + c.sizeDelta);

    tTopographyLockRecord& record = topographyLockRecord(kTopographyPXIQuartz);
    int32_t code = 0;
    // The free function is called directly because it takes the data as an argument, while the
    // class's acquire offers no way to pass damaged data.
    nVQTESSL100::acquireTopography(record, data, code);
    EXPECT_LT(code, 0);
    EXPECT_EQ(record.topography, nullptr);
    EXPECT_EQ(record.referenceCount, 0u);
    EXPECT_EQ(record.decompressionState, nullptr);

    // The retry needs a fresh code: the error left in the first one would make acquire do nothing.
    int32_t retry = 0;
    nVQTESSL100::acquireTopography(record, sound, retry);
    EXPECT_EQ(retry, 0);
    EXPECT_NE(record.topography, nullptr);
    // The count must be back at zero before the next row. With a graph still held, acquire would
    // only add a reference and never read the damaged stream.
    nVQTESSL100::releaseTopography(record, retry);
    EXPECT_EQ(retry, 0);
    EXPECT_EQ(record.referenceCount, 0u);
  }
}

TEST_F(Topography, ALockThatDidNotOpenGivesItsCodeAndChangesNothing) {
  // A local record keeps the failed open away from the class records that the fixture holds open.
  tTopographyLockRecord record{};
  nPlatformHarness::tAllocationFaults::failNth(1);
  openTopographyLock(record);
  // Disarmed at once, so that the fault cannot hit an allocation made later by the test itself.
  nPlatformHarness::tAllocationFaults::disarm();
  ASSERT_LT(record.status, 0);
  int32_t code = 0;
  nVQTESSL100::acquireTopography(record, nTIBLOnyx::tTopography::kData, code);
  EXPECT_EQ(code, record.status);
  EXPECT_EQ(record.referenceCount, 0u);
  EXPECT_EQ(routingDecompressions().topographies, 0u);
  int32_t again = 0;
  // The count is zero here too, but the release reports the lock's code, as the acquire does.
  nVQTESSL100::releaseTopography(record, again);
  EXPECT_EQ(again, record.status);
  closeTopographyLock(record);
  EXPECT_TRUE(routingCleanupCalls().empty());
}

TEST_F(Topography, UnloadWithReferencesLeftHandsTheGraphBackOnce) {
  iReferenceCountingTopography* garnet = make("nTIBLGarnetSinglePFIPort::tTopography");
  ASSERT_NE(garnet, nullptr);
  int32_t code = 0;
  garnet->acquire(code);
  garnet->acquire(code);
  ASSERT_EQ(code, 0);
  // Kept only to compare addresses; after the close it must not be dereferenced.
  const void* graph = garnet->getTopographyInformation();
  closeTopographyLock(topographyLockRecord(kTopographyTIBLGarnetSinglePFIPort));
  // Two references were open, but the graph is handed back once, not once per reference.
  ASSERT_EQ(routingCleanupCalls().size(), 1u);
  EXPECT_EQ(routingCleanupCalls()[0].data, graph);
  EXPECT_EQ(garnet->getTopographyInformation(), nullptr);
  EXPECT_EQ(referencesOf(kTopographyTIBLGarnetSinglePFIPort), 0u);
  // The fixture's classes expect their records open, so the one closed here is opened again before
  // teardown.
  openTopographyLock(topographyLockRecord(kTopographyTIBLGarnetSinglePFIPort));
}

}  // namespace
