// Routing module stand-in: the decompressor of routing topographies. A
// module carries each topography as two zlib streams (the graph and the
// component records) and hands them over when a board first needs them; the
// decompressor inflates a stream (real zlib), checks that it is exactly the
// size the carrier declared, and parses it. Nothing it is handed is trusted:
// every count, index and length is checked before it is used, and a bad one
// leaves kRoutingCorruptStream with nothing allocated.
//
// The stream formats (all words little-endian) are tools/topogen/README.md's.
// What a decompression produced comes back through the matching clean-up
// call, which this stand-in records for tests to read.
#pragma once

#include <cstdint>
#include <vector>

#include "hob/version.h"
#include "routing/topography.h"
#include "status/tStatus2.h"

namespace nVQTOV230 {

// A stream that does not inflate, inflates to another size, or does not
// parse; a version the carrier and the stream disagree on.
inline constexpr int32_t kRoutingCorruptStream = -50005;
// A declared size beyond what the routing module inflates.
inline constexpr uint32_t kMaxInflatedSize = 16u << 20;

class tDecompressor {
 public:
  // The graph, or null with the status set (nothing allocated then). The
  // tag and name tables stay the caller's; names (32 entries) must outlive
  // the topography.
  static const nVQTOV210::tTopographyInformation* decompressTopography(
      const tSSVersion& version, uint32_t inflatedSize, const unsigned char* bytes, uint32_t size,
      const uint32_t* tags, uint32_t tagCount, const char* const* names, void*& decompressionState,
      int32_t& status);
  // The component records, one array, or null with the status set. The
  // table's entry 0 is the bytes of one setting in the stream (8); the
  // others are the values the settings index.
  static nVQTOV210::tComponentConfigurationNode* decompressComponents(
      const tSSVersion& version, uint32_t inflatedSize, const unsigned char* bytes, uint32_t size,
      const uint32_t* table, uint32_t entries, void*& decompressionState, tStatus2& status);
  // How many records a component decompression produced (0 for none), so a
  // carrier can check its slices against them before it points into them.
  static uint32_t componentRecordCount(const void* decompressionState);

  // Frees what decompressing a topography produced; clears both references.
  static void cleanupTopographyDecompression(const nVQTOV210::tTopographyInformation*& topography,
                                             void*& decompressionState, int32_t& status);
  // Frees the decompressed component records; clears both references.
  static void cleanupComponentDecompression(nVQTOV210::tComponentConfigurationNode*& records,
                                            void*& decompressionState, tStatus2& status);
};

}  // namespace nVQTOV230

namespace nPlatformHarness {

struct tRoutingCleanupCall {
  enum tKind { kTopography, kComponents } kind;
  const void* data;   // the topography or the component records
  const void* state;  // the decompression state
};

const std::vector<tRoutingCleanupCall>& routingCleanupCalls();
void clearRoutingCleanupCalls();

// Successful decompressions since the last clear, by kind.
struct tRoutingDecompressions {
  uint32_t topographies;
  uint32_t components;
};
tRoutingDecompressions routingDecompressions();
void clearRoutingDecompressions();

}  // namespace nPlatformHarness
