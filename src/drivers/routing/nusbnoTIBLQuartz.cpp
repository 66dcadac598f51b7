// The routing topography of USB Quartz and Jasper boards without a TIBL connector: its description is
// topographies/nusbnoTIBLQuartz.yaml.
#include "drivers/routing/tTopographyClass.h"
#include "topographies/nusbnoTIBLQuartz.h"

namespace {
namespace data = nTopographyData::nusbnoTIBLQuartz;
constexpr uint32_t kVertices = 264;
static_assert(data::kVertexCount == kVertices, "the description has the topography's vertex count");
static_assert(data::kRecordCount == nVQTESSL100::recordsReached(nVQTESSL100::kStandardSlices));
}  // namespace

const nVQTESSL100::tTopographyData nusbnoTIBLQuartz::tTopography::kData{
    kTopographyUSBNoTIBLQuartz, "nusbnoTIBLQuartz::tTopography", kVertices,
    data::kGraph, data::kGraphInflatedSize, nVQTESSL100::kUSBNoTIBLTags, nVQTESSL100::kStandardTerminalSets,
    data::kComponents, data::kComponentsInflatedSize, data::kComponentTable, nVQTESSL100::kStandardSlices};
