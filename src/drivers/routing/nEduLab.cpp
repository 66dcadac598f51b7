// The routing topography of the student device: its description is
// topographies/nEduLab.yaml.
#include "drivers/routing/tTopographyClass.h"
#include "topographies/nEduLab.h"

namespace {
namespace data = nTopographyData::nEduLab;
constexpr uint32_t kVertices = 459;
static_assert(data::kVertexCount == kVertices, "the description has the topography's vertex count");
// Equality is required here, while acquireComponents rejects only too few records at run time; a
// surplus record stops the build.
static_assert(data::kRecordCount == nVQTESSL100::recordsReached(nVQTESSL100::kEduLABSlices));
}  // namespace

// Slices and the student registrar's list match by place, the null places 5 and 6 included;
// registerRoutingDevice refuses a list of another length.
const nVQTESSL100::tTopographyData nEduLab::tTopography::kData{
    kTopographyEduLab, "nEduLab::tTopography", kVertices,
    data::kGraph, data::kGraphInflatedSize, nVQTESSL100::kEduLABTags, nVQTESSL100::kEduLABTerminalSets,
    data::kComponents, data::kComponentsInflatedSize, data::kComponentTable, nVQTESSL100::kEduLABSlices};
