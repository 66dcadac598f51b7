// The routing topography of PXIe Quartz and Jasper boards: its description is
// topographies/nPXIQuartz.yaml.
#include "drivers/routing/tTopographyClass.h"
#include "topographies/nPXIQuartz.h"

namespace {
namespace data = nTopographyData::nPXIQuartz;
// This count reaches the routing device through setVerticesCount, which is why it is tied to the
// description below.
constexpr uint32_t kVertices = 236;
static_assert(data::kVertexCount == kVertices, "the description has the topography's vertex count");
static_assert(data::kRecordCount == nVQTESSL100::recordsReached(nVQTESSL100::kStandardSlices));
}  // namespace

// The index selects the lock record with the reference count and inflated components, so two
// topographies must not share one.
const nVQTESSL100::tTopographyData nPXIQuartz::tTopography::kData{
    kTopographyPXIQuartz, "nPXIQuartz::tTopography", kVertices,
    data::kGraph, data::kGraphInflatedSize, nVQTESSL100::kPXIeTags, nVQTESSL100::kStandardTerminalSets,
    data::kComponents, data::kComponentsInflatedSize, data::kComponentTable, nVQTESSL100::kStandardSlices};
