#include "routing/decompressor.h"

#include <mutex>

namespace {
std::mutex gLock;
std::vector<nPlatformHarness::tRoutingCleanupCall> gCalls;

void record(nPlatformHarness::tRoutingCleanupCall::tKind kind, const void* data, const void* state) {
  std::lock_guard<std::mutex> guard(gLock);
  gCalls.push_back({kind, data, state});
}
}  // namespace

namespace nVQTOV230 {

void tDecompressor::cleanupTopographyDecompression(const nVQTOV210::tTopographyInformation*& topography,
                                                   void*& decompressionState, int32_t&) {
  record(nPlatformHarness::tRoutingCleanupCall::kTopography, topography, decompressionState);
  topography = nullptr;
  decompressionState = nullptr;
}

void tDecompressor::cleanupComponentDecompression(nVQTOV210::tComponentConfigurationNode*& records,
                                                  void*& decompressionState, tStatus2&) {
  record(nPlatformHarness::tRoutingCleanupCall::kComponents, records, decompressionState);
  records = nullptr;
  decompressionState = nullptr;
}

}  // namespace nVQTOV230

namespace nPlatformHarness {

const std::vector<tRoutingCleanupCall>& routingCleanupCalls() { return gCalls; }

void clearRoutingCleanupCalls() {
  std::lock_guard<std::mutex> guard(gLock);
  gCalls.clear();
}

}  // namespace nPlatformHarness
