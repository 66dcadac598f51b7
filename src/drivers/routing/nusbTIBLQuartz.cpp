// The routing topography of USB Quartz boards with a TIBL connector: its description is
// topographies/nusbTIBLQuartz.yaml.
#include "drivers/routing/tTopographyClass.h"
#include "topographies/nusbTIBLQuartz.h"

namespace {
namespace data = nTopographyData::nusbTIBLQuartz;
constexpr uint32_t kVertices = 264;
static_assert(data::kVertexCount == kVertices, "the description has the topography's vertex count");
static_assert(data::kRecordCount == nVQTESSL100::recordsReached(nVQTESSL100::kStandardSlices));
}  // namespace

const nVQTESSL100::tTopographyData nusbTIBLQuartz::tTopography::kData{
    kTopographyUSBTIBLQuartz, "nusbTIBLQuartz::tTopography", kVertices,
    data::kGraph, data::kGraphInflatedSize, nVQTESSL100::kTIBLTags, nVQTESSL100::kStandardTerminalSets,
    data::kComponents, data::kComponentsInflatedSize, data::kComponentTable, nVQTESSL100::kStandardSlices};
