// The routing topography of PCIe Onyx boards and USB Onyx boards with a TIBL connector: its description is
// topographies/nTIBLOnyx.yaml.
#include "drivers/routing/tTopographyClass.h"
#include "topographies/nTIBLOnyx.h"

namespace {
namespace data = nTopographyData::nTIBLOnyx;
constexpr uint32_t kVertices = 254;
static_assert(data::kVertexCount == kVertices, "the description has the topography's vertex count");
static_assert(data::kRecordCount == nVQTESSL100::recordsReached(nVQTESSL100::kStandardSlices));
}  // namespace

const nVQTESSL100::tTopographyData nTIBLOnyx::tTopography::kData{
    kTopographyTIBLOnyx, "nTIBLOnyx::tTopography", kVertices,
    data::kGraph, data::kGraphInflatedSize, nVQTESSL100::kTIBLTags, nVQTESSL100::kStandardTerminalSets,
    data::kComponents, data::kComponentsInflatedSize, data::kComponentTable, nVQTESSL100::kStandardSlices};
