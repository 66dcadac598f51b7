// Routing module stand-in: the decompressor of routing topographies. The
// module's unload hands back what was decompressed through the two clean-up
// calls; this stand-in records each call for tests to read.
#pragma once

#include <cstdint>
#include <vector>

#include "status/tStatus2.h"

namespace nVQTOV210 {
// Owned by the routing module; the module only passes the pointers on.
struct tTopographyInformation;
struct tComponentConfigurationNode;
}  // namespace nVQTOV210

namespace nVQTOV230 {

class tDecompressor {
 public:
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

}  // namespace nPlatformHarness
