// The routing topography of PXIe Beryl boards: its description is
// topographies/nPXIBeryl.yaml.
#include "drivers/routing/tTopographyClass.h"
#include "topographies/nPXIBeryl.h"

namespace {
namespace data = nTopographyData::nPXIBeryl;
constexpr uint32_t kVertices = 260;
// The 260 is also what kData carries, so a description regenerated with another count stops the
// build until both agree.
static_assert(data::kVertexCount == kVertices, "the description has the topography's vertex count");
static_assert(data::kRecordCount == nVQTESSL100::recordsReached(nVQTESSL100::kStandardSlices));
}  // namespace

// Beryl has its own terminal set table. A name's position is its mask bit: a match at position 3
// adds 8.
const nVQTESSL100::tTopographyData nPXIBeryl::tTopography::kData{
    kTopographyPXIBeryl, "nPXIBeryl::tTopography", kVertices,
    data::kGraph, data::kGraphInflatedSize, nVQTESSL100::kPXIeTags, nVQTESSL100::kBerylTerminalSets,
    data::kComponents, data::kComponentsInflatedSize, data::kComponentTable, nVQTESSL100::kStandardSlices};
