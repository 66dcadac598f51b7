// The routing topography of the PCIe Garnet board: its description is
// topographies/nTIBLGarnetSinglePFIPort.yaml.
#include "drivers/routing/tTopographyClass.h"
#include "topographies/nTIBLGarnetSinglePFIPort.h"

namespace {
namespace data = nTopographyData::nTIBLGarnetSinglePFIPort;
constexpr uint32_t kVertices = 318;
static_assert(data::kVertexCount == kVertices, "the description has the topography's vertex count");
// The other standard boards use the same slices, so a change to kStandardSlices has to fit the
// record count of each of their descriptions.
static_assert(data::kRecordCount == nVQTESSL100::recordsReached(nVQTESSL100::kStandardSlices));
}  // namespace

// Slices and terminal sets are those of the PXIe board with one PFI port; the tags, graph and
// components differ.
const nVQTESSL100::tTopographyData nTIBLGarnetSinglePFIPort::tTopography::kData{
    kTopographyTIBLGarnetSinglePFIPort, "nTIBLGarnetSinglePFIPort::tTopography", kVertices,
    data::kGraph, data::kGraphInflatedSize, nVQTESSL100::kTIBLTags, nVQTESSL100::kStandardTerminalSets,
    data::kComponents, data::kComponentsInflatedSize, data::kComponentTable, nVQTESSL100::kStandardSlices};
