// The routing topography of the PXIe Garnet board with two PFI ports: its description is
// topographies/nPXIGarnetTwoPFIPort.yaml.
#include "drivers/routing/tTopographyClass.h"
#include "topographies/nPXIGarnetTwoPFIPort.h"

namespace {
namespace data = nTopographyData::nPXIGarnetTwoPFIPort;
constexpr uint32_t kVertices = 228;
static_assert(data::kVertexCount == kVertices, "the description has the topography's vertex count");
static_assert(data::kRecordCount == nVQTESSL100::recordsReached(nVQTESSL100::kStandardSlices));
}  // namespace

const nVQTESSL100::tTopographyData nPXIGarnetTwoPFIPort::tTopography::kData{
    kTopographyPXIGarnetTwoPFIPort, "nPXIGarnetTwoPFIPort::tTopography", kVertices,
    data::kGraph, data::kGraphInflatedSize, nVQTESSL100::kPXIeTags, nVQTESSL100::kStandardTerminalSets,
    data::kComponents, data::kComponentsInflatedSize, data::kComponentTable, nVQTESSL100::kStandardSlices};
