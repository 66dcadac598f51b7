// The routing topography of PXIe Onyx boards: its description is
// topographies/nPXIOnyx.yaml.
#include "drivers/routing/tTopographyClass.h"
#include "topographies/nPXIOnyx.h"

namespace {
namespace data = nTopographyData::nPXIOnyx;
constexpr uint32_t kVertices = 228;
static_assert(data::kVertexCount == kVertices, "the description has the topography's vertex count");
// registerRoutingDevice adds each slice's first record to the inflated array's start, so the
// slices must not reach past the description's records.
static_assert(data::kRecordCount == nVQTESSL100::recordsReached(nVQTESSL100::kStandardSlices));
}  // namespace

// Graph and components stay compressed here; the first reference inflates each, and the last one
// given back frees it.
const nVQTESSL100::tTopographyData nPXIOnyx::tTopography::kData{
    kTopographyPXIOnyx, "nPXIOnyx::tTopography", kVertices,
    data::kGraph, data::kGraphInflatedSize, nVQTESSL100::kPXIeTags, nVQTESSL100::kStandardTerminalSets,
    data::kComponents, data::kComponentsInflatedSize, data::kComponentTable, nVQTESSL100::kStandardSlices};
