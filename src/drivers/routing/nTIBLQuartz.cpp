// The routing topography of PCIe Quartz and Jasper boards: its description is
// topographies/nTIBLQuartz.yaml.
#include "drivers/routing/tTopographyClass.h"
#include "topographies/nTIBLQuartz.h"

namespace {
namespace data = nTopographyData::nTIBLQuartz;
constexpr uint32_t kVertices = 262;
static_assert(data::kVertexCount == kVertices, "the description has the topography's vertex count");
// A slice added to kStandardSlices without matching records in this description fails here rather
// than when a board registers.
static_assert(data::kRecordCount == nVQTESSL100::recordsReached(nVQTESSL100::kStandardSlices));
}  // namespace

// Graph and components are referenced separately: registerRoutingDevice takes a reference on the
// components only and keeps it until unregisterRoutingDevice gives it back.
const nVQTESSL100::tTopographyData nTIBLQuartz::tTopography::kData{
    kTopographyTIBLQuartz, "nTIBLQuartz::tTopography", kVertices,
    data::kGraph, data::kGraphInflatedSize, nVQTESSL100::kTIBLTags, nVQTESSL100::kStandardTerminalSets,
    data::kComponents, data::kComponentsInflatedSize, data::kComponentTable, nVQTESSL100::kStandardSlices};
