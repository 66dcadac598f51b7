/*
 * Puts the watchdog ahead of the remote send: single and list writes both go through writeField,
 * which calls tellWatchdog before the base routable gets the pair.
 */
#include "drivers/remote/tBraidBrdServicesRoutable.h"

#include "drivers/tBrdServicesRoutable.h"
#include "routemaps/firmwareRoutingMaps.h"

namespace nVQTESSL100 {

tBraidBrdServicesRoutable::tBraidBrdServicesRoutable(nVQBXL100::iMessageDispatcher* transport,
                                                     nVQBXL100::iBTIDPool* pool, nVQKAZ000::iWatchdogPrim* watchdog,
                                                     tStatus2& status)
    : tRoutable(tqtm3_brdservices_routingmap, kObjectId, transport, pool, status), _watchdog(watchdog) {}

void tBraidBrdServicesRoutable::writeField(uint32_t handle, uint32_t value, tStatus2& status) {
  if (failed(status)) return;
  tBrdServicesRoutable::tellWatchdog(_watchdog, handle, value, status);
  // An error from tellWatchdog ends the write here, so the device never receives a pair the
  // watchdog turned down.
  if (failed(status)) return;
  tRoutable::writeField(handle, value, status);
}

void tBraidBrdServicesRoutable::writeFields(const tRoutingFieldPair* begin, const tRoutingFieldPair* end,
                                            tStatus2& status) {
  // A null or empty list leaves status as it was.
  for (const tRoutingFieldPair* pair = begin; pair != nullptr && pair < end && !failed(status); ++pair)
    writeField(pair->handle, pair->value, status);
}

}  // namespace nVQTESSL100
