// The routing module's decompressor over what a carrier could hand it: an
// arbitrary zlib stream with an arbitrary declared size, and (compressed
// here, so the parser is reached past zlib's checksum) arbitrary stream
// content. Every answer is either a refusal with nothing allocated, or a
// graph / record set whose every name, index and setting can be read; the
// clean-up then frees it all.
//
// Input: one mode byte (bit 0 components, bit 1 the payload is content to
// compress here, bit 2 the student device's tables), the declared size
// (u32, little-endian; ignored for content, whose size is its own), then
// the payload. The seeds are the generator's streams in this form.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drivers/routing/tTopographyClass.h"
#include "harness/faults.h"
#include "routing/decompressor.h"

namespace {

using nVQTESSL100::tTopographyData;

void readGraph(const nVQTOV210::tTopographyInformation& graph, const tTopographyData& data) {
  if (graph.vertexCount == 0 || graph.vertices == nullptr) std::abort();
  for (uint32_t v = 0; v < graph.vertexCount; ++v) {
    const nVQTOV210::tTopographyVertex& vertex = graph.vertices[v];
    const size_t length = std::strlen(vertex.name);
    if (length == 0 || length > 63) std::abort();
    if (vertex.terminalSet != nVQTOV210::kNoTerminalSet &&
        (vertex.terminalSet >= 32 ||
         std::strcmp(data.terminalSets[vertex.terminalSet], nVQTESSL100::kNotATerminalSet) == 0))
      std::abort();
  }
  for (uint32_t e = 0; e < graph.edgeCount; ++e) {
    const nVQTOV210::tTopographyEdge& edge = graph.edges[e];
    if (edge.from >= graph.vertexCount || edge.to >= graph.vertexCount || edge.place >= nVQTOV210::kMaxRoutables)
      std::abort();
  }
}

uint32_t readRecords(const nVQTOV210::tComponentConfigurationNode* records, uint32_t count,
                     const tTopographyData& data) {
  uint32_t sum = 0;
  for (uint32_t r = 0; r < count; ++r)
    for (uint32_t p = 0; p < records[r].pairCount; ++p) {
      sum ^= records[r].pairs[p].handle;
      bool known = false;
      for (size_t k = 1; k < data.componentTable.size() && !known; ++k)
        known = data.componentTable[k] == records[r].pairs[p].value;
      if (!known) std::abort();
    }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 5) return 0;
  const uint8_t mode = input[0];
  uint32_t declared = 0;
  for (int i = 0; i < 4; ++i) declared |= static_cast<uint32_t>(input[1 + i]) << (8 * i);
  const uint8_t* payload = input + 5;
  const size_t payloadSize = size - 5;
  const tTopographyData& data =
      (mode & 4) != 0 ? nEduLab::tTopography::kData : nPXIQuartz::tTopography::kData;

  std::vector<unsigned char> stream(payload, payload + payloadSize);
  if ((mode & 2) != 0) {
    // Content: compressed here, declared at its own size.
    uLongf bound = compressBound(static_cast<uLong>(payloadSize));
    stream.resize(bound);
    if (compress2(stream.data(), &bound, payload, static_cast<uLong>(payloadSize), 9) != Z_OK) return 0;
    stream.resize(bound);
    declared = static_cast<uint32_t>(payloadSize);
  }
  const tSSVersion version(nVQTESSL100::kTopographyGeneratorVersion);
  const auto streamSize = static_cast<uint32_t>(stream.size());
  const int64_t liveBefore = nPlatformHarness::tAllocationFaults::liveTotal();
  if ((mode & 1) == 0) {
    void* state = nullptr;
    int32_t code = 0;
    const nVQTOV210::tTopographyInformation* graph = nVQTOV230::tDecompressor::decompressTopography(
        version, declared, stream.data(), streamSize, data.tags.data(), static_cast<uint32_t>(data.tags.size()),
        data.terminalSets, state, code);
    if ((graph == nullptr) != (code < 0)) std::abort();
    if (graph != nullptr) {
      readGraph(*graph, data);
      nVQTOV230::tDecompressor::cleanupTopographyDecompression(graph, state, code);
    }
  } else {
    void* state = nullptr;
    tStatus2 status;
    nVQTOV210::tComponentConfigurationNode* records = nVQTOV230::tDecompressor::decompressComponents(
        version, declared, stream.data(), streamSize, data.componentTable.data(),
        static_cast<uint32_t>(data.componentTable.size()), state, status);
    if ((records == nullptr) != status.isFatal()) std::abort();
    if (records != nullptr) {
      readRecords(records, nVQTOV230::tDecompressor::componentRecordCount(state), data);
      nVQTOV230::tDecompressor::cleanupComponentDecompression(records, state, status);
    }
  }
  nPlatformHarness::clearRoutingCleanupCalls();
  if (nPlatformHarness::tAllocationFaults::liveTotal() != liveBefore) std::abort();
  return 0;
}
