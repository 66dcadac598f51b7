// The remote routable of one counter of a USB board. All counters share one
// firmware routing map; the object id (counter i is object i + 1) tells the
// device which counter a request is for.
#pragma once

#include "drivers/remote/tRoutable.h"
#include "routemaps/firmwareRoutingMaps.h"

namespace nVQTESSL100 {

class tBraidCounterRoutable final : public tRoutable {
 public:
  static constexpr uint16_t objectIdOf(uint32_t counter) { return static_cast<uint16_t>(counter + 1); }

  tBraidCounterRoutable(uint16_t objectId, nVQBXL100::iMessageDispatcher* transport, nVQBXL100::iBTIDPool* pool,
                        tStatus2& status)
      : tRoutable(tqtm3_counter_routingmap, objectId, transport, pool, status) {}
};

}  // namespace nVQTESSL100
