#include <gtest/gtest.h>

#include "registry/routingLocks.h"
#include "routing/decompressor.h"

namespace {

using nPlatformHarness::routingCleanupCalls;
using nPlatformHarness::tRoutingCleanupCall;

// Unload hands back whatever a topography still holds decompressed, whether
// or not a board still counted on it; a lock that never opened is left alone.
TEST(RoutingLocks, UnloadHandsBackWhatIsStillDecompressed) {
  nPlatformHarness::clearRoutingCleanupCalls();
  int graph = 0;
  int graphState = 0;
  int components = 0;
  int componentState = 0;

  tTopographyLockRecord& topography = topographyLockRecord(kTopographyPXIQuartz);
  openTopographyLock(topography);
  ASSERT_NE(topography.lock, nullptr);
  topography.topography = reinterpret_cast<const nVQTOV210::tTopographyInformation*>(&graph);
  topography.decompressionState = &graphState;
  topography.referenceCount = 0;

  tComponentLockRecord& component = componentLockRecord(kTopographyPXIQuartz);
  openComponentLock(component);
  ASSERT_NE(component.lock, nullptr);
  component.components = reinterpret_cast<nVQTOV210::tComponentConfigurationNode*>(&components);
  component.decompressionState = &componentState;

  closeComponentLock(component);
  closeTopographyLock(topography);

  const auto& calls = routingCleanupCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, tRoutingCleanupCall::kComponents);
  EXPECT_EQ(calls[0].data, &components);
  EXPECT_EQ(calls[0].state, &componentState);
  EXPECT_EQ(calls[1].kind, tRoutingCleanupCall::kTopography);
  EXPECT_EQ(calls[1].data, &graph);
  EXPECT_EQ(topography.lock, nullptr);
  EXPECT_EQ(component.components, nullptr);

  // Nothing decompressed: nothing handed back.
  openTopographyLock(topography);
  closeTopographyLock(topography);
  EXPECT_EQ(routingCleanupCalls().size(), 2u);

  // A lock whose open failed is not closed and its data not touched.
  topography.status = -52000;
  topography.topography = reinterpret_cast<const nVQTOV210::tTopographyInformation*>(&graph);
  closeTopographyLock(topography);
  EXPECT_EQ(routingCleanupCalls().size(), 2u);
  nPlatformHarness::clearRoutingCleanupCalls();
}

}  // namespace
