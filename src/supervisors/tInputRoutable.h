// The routable through which the routing module writes signal routes into
// the route block of a board's AI timing controller. A route id names one
// entry of the block (ids 0 to 12 and 15); ids 13, 14 and 16 on have no
// entry and are ignored. A board without an AI subsystem gets one with no
// target, which refuses every route with kErrMissingObject.
#pragma once

#include <cstdint>

#include "primitives/input/iInputTimingInterfaces.h"
#include "routing/routableResource.h"
#include "support/moduleNew.h"

namespace nVQTESSL100 {

class tInputRoutable final : public iRoutableResource, public tModuleObject {
 public:
  static constexpr const char* kSource = "tInputRoutable";
  static constexpr uint32_t kLineNoTarget = 54;
  static constexpr uint32_t kNoEntry = 0xFFFFFFFF;

  explicit tInputRoutable(nVQTESSP100::iInputRouteTarget* target) : _target(target) {}

  void writeField(uint32_t route, uint32_t value, tStatus2& status) override;
  void writeFields(const tRoutingFieldPair* begin, const tRoutingFieldPair* end, tStatus2& status) override;
  // Routes are plain memory until the controller's commit: nothing to push.
  uint32_t readBack(tStatus2& status) override;

  // The route-block entry of a route id, or kNoEntry.
  static uint32_t entryOf(uint32_t route);
  nVQTESSP100::iInputRouteTarget* target() const { return _target; }

 private:
  nVQTESSP100::iInputRouteTarget* _target;
};

}  // namespace nVQTESSL100
