// The routing topography of the PXIe Garnet board with one PFI port: its description is
// topographies/nPXIGarnetSinglePFIPort.yaml.
#include "drivers/routing/tTopographyClass.h"
#include "topographies/nPXIGarnetSinglePFIPort.h"

namespace {
namespace data = nTopographyData::nPXIGarnetSinglePFIPort;
constexpr uint32_t kVertices = 292;
static_assert(data::kVertexCount == kVertices, "the description has the topography's vertex count");
static_assert(data::kRecordCount == nVQTESSL100::recordsReached(nVQTESSL100::kStandardSlices));
}  // namespace

const nVQTESSL100::tTopographyData nPXIGarnetSinglePFIPort::tTopography::kData{
    kTopographyPXIGarnetSinglePFIPort, "nPXIGarnetSinglePFIPort::tTopography", kVertices,
    data::kGraph, data::kGraphInflatedSize, nVQTESSL100::kPXIeTags, nVQTESSL100::kStandardTerminalSets,
    data::kComponents, data::kComponentsInflatedSize, data::kComponentTable, nVQTESSL100::kStandardSlices};
