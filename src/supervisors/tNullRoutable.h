// The routable a driver puts where its board lacks the one a route would
// program: the route is accepted and reaches no hardware.
#pragma once

#include <cstdint>

#include "routing/routableResource.h"
#include "support/moduleNew.h"

namespace nVQTESSL100 {

class tNullRoutable final : public tModuleObject, public iRoutableResource {
 public:
  void writeField(uint32_t, uint32_t, tStatus2&) override {}
  void writeFields(const tRoutingFieldPair*, const tRoutingFieldPair*, tStatus2&) override {}
  uint32_t readBack(tStatus2&) override { return 0; }
};

}  // namespace nVQTESSL100
