// The remote routable of the AI block's input timer of a USB board (object
// 1 of the device's routables).
#pragma once

#include "drivers/remote/tRoutable.h"
#include "routemaps/firmwareRoutingMaps.h"

namespace nVQTESSL100 {

class tBraidInTimerRoutable final : public tRoutable {
 public:
  static constexpr uint16_t kObjectId = 1;

  tBraidInTimerRoutable(uint16_t objectId, nVQBXL100::iMessageDispatcher* transport, nVQBXL100::iBTIDPool* pool,
                        tStatus2& status)
      : tRoutable(tqtm3_intimer_routingmap, objectId, transport, pool, status) {}
};

}  // namespace nVQTESSL100
