// Routing module stand-in: a routable, the object through which the routing
// module programs a signal route into one board's hardware. It is handed
// (packed field handle, value) pairs and never told which register they
// reach; the board driver owns it and the routing module only refers to it.
#pragma once

#include <cstdint>

#include "status/tStatus2.h"

namespace nVQTOV210 {

struct tRoutingFieldPair {
  uint32_t handle;
  uint32_t value;
};

class iRoutableResource {
 public:
  // Deleting: the owner frees a routable through this.
  virtual ~iRoutableResource() = default;
  virtual void writeField(uint32_t handle, uint32_t value, tStatus2& status) = 0;
  // The pairs in [begin, end), in order.
  virtual void writeFields(const tRoutingFieldPair* begin, const tRoutingFieldPair* end, tStatus2& status) = 0;
  // Pushes posted writes out; returns what the read-back register read.
  virtual uint32_t readBack(tStatus2& status) = 0;
};

}  // namespace nVQTOV210

using nVQTOV210::iRoutableResource;
using nVQTOV210::tRoutingFieldPair;
