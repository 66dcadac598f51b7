// The routing topography of USB Onyx boards without a TIBL connector: its description is
// topographies/nnotiblOnyx.yaml.
#include "drivers/routing/tTopographyClass.h"
#include "topographies/nnotiblOnyx.h"

namespace {
namespace data = nTopographyData::nnotiblOnyx;
constexpr uint32_t kVertices = 255;
static_assert(data::kVertexCount == kVertices, "the description has the topography's vertex count");
static_assert(data::kRecordCount == nVQTESSL100::recordsReached(nVQTESSL100::kStandardSlices));
}  // namespace

const nVQTESSL100::tTopographyData nnotiblOnyx::tTopography::kData{
    kTopographyNoTIBLOnyx, "nnotiblOnyx::tTopography", kVertices,
    data::kGraph, data::kGraphInflatedSize, nVQTESSL100::kUSBNoTIBLTags, nVQTESSL100::kStandardTerminalSets,
    data::kComponents, data::kComponentsInflatedSize, data::kComponentTable, nVQTESSL100::kStandardSlices};
