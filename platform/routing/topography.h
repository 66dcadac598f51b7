// Routing module stand-in: what a routing topography is once decompressed,
// and the faces through which the routing module reaches one. The module
// that carries a topography hands the compressed bytes over and never reads
// what comes back; the routing module plans routes over it.
#pragma once

#include <cstdint>

#include "objects/tObject.h"
#include "routing/routableResource.h"

namespace nVQTOV210 {

// A vertex without a terminal set of its own (an internal line).
inline constexpr uint32_t kNoTerminalSet = 0xFF;
// Routable places a routing device has.
inline constexpr uint32_t kMaxRoutables = 12;

struct tTopographyVertex {
  const char* name;
  uint32_t terminalSet;  // bit of the terminal-set mask, or kNoTerminalSet
  uint32_t tag;          // the tag table's value for the vertex
};

// A route from one vertex to another, made by writing one component record
// of one routable place.
struct tTopographyEdge {
  uint32_t from;
  uint32_t to;
  uint32_t place;   // routable place of the routing device
  uint32_t record;  // record within that place's slice
};

struct tTopographyInformation {
  uint32_t version;
  uint32_t vertexCount;
  const tTopographyVertex* vertices;
  uint32_t edgeCount;
  const tTopographyEdge* edges;
  const char* const* terminalSetNames;  // the 32 names handed over

  // The vertex of that name, or vertexCount.
  uint32_t findVertex(const char* name) const;
};

// One component record: the settings that make one route of a routable.
struct tComponentConfigurationNode {
  const tRoutingFieldPair* pairs;
  uint32_t pairCount;
};

class iTopography : public virtual tObject {
 public:
  VQ_OBJECT_CASTS(iTopography, tObject)
  // Null while the class holds no decompressed topography.
  virtual const tTopographyInformation* getTopographyInformation() const = 0;
};

}  // namespace nVQTOV210

namespace nVQTOV230 {

// A topography shared by every board bound to it: the routing module takes
// one reference per registered board and gives it back when the board goes.
class iReferenceCountingTopography : public nVQTOV210::iTopography {
 public:
  VQ_OBJECT_CASTS(iReferenceCountingTopography, nVQTOV210::iTopography)
  virtual void acquire(int32_t& status) = 0;
  virtual void release(int32_t& status) = 0;
};

}  // namespace nVQTOV230
