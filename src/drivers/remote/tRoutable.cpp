/*
 * Turns field writes into route requests to the device's firmware. Both write calls hold one
 * transfer id from start to end, translate handles through the map into a local batch with
 * appendRoute, and pass it to sendRoutes. The status steers the flow: once it holds an error, the
 * later steps do nothing.
 */
#include "drivers/remote/tRoutable.h"

#include "braid/client/braidCall.h"
#include "braid/client/braidClasses.h"

namespace nVQTESSL100 {

tRoutable::tRoutable(const tFirmwareRoutingMap& map, uint16_t objectId, nVQBXL100::iMessageDispatcher* transport,
                     nVQBXL100::iBTIDPool* pool, tStatus2& status)
    : _map(map), _objectId(objectId), _transport(transport) {
  _reserver = makeAttachedReserver(pool, kSource, status);
}

tRoutable::~tRoutable() {
  if (_reserver != nullptr) nVQBXL100::tBTIDReserverFactory::destroy(_reserver);
}

void tRoutable::appendRoute(uint32_t handle, uint32_t value, uint8_t, tRouteBatch& batch, tStatus2& status) const {
  if (failed(status)) return;
  // The look-up comes before either push, so a handle without a route leaves both sequences at
  // equal length.
  const uint32_t routeId = _map.routeOf(handle, status);
  if (failed(status)) return;
  batch.routeIds.push_back(routeId);
  batch.values.push_back(value);
  if (batch.routeIds.failed() || batch.values.failed()) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
}

void tRoutable::sendRoutes(uint8_t btid, tRouteBatch& batch, tStatus2& status) const {
  if (failed(status) || batch.empty()) return;
  tRoutableCall::sendRoutes(tRemoteObjectProxy{btid, _objectId, _transport}, batch.routeIds, batch.values, status);
  if (failed(status)) return;
  // The caller reuses the batch for its next pairs; entries left in it would be sent twice.
  batch.routeIds.clear();
  batch.values.clear();
}

void tRoutable::writeField(uint32_t handle, uint32_t value, tStatus2& status) {
  if (failed(status)) return;
  const tAutoBTIDReserver held(_reserver, status);
  if (!held.held()) return;
  tRouteBatch batch;
  appendRoute(handle, value, held.btid(), batch, status);
  sendRoutes(held.btid(), batch, status);
}

tRoutable::tScreen tRoutable::screen(uint32_t, tStatus2&) const { return tScreen::send; }

void tRoutable::writeFields(const tRoutingFieldPair* begin, const tRoutingFieldPair* end, tStatus2& status) {
  if (failed(status)) return;
  const tAutoBTIDReserver held(_reserver, status);
  if (!held.held()) return;
  tRouteBatch batch;
  for (const tRoutingFieldPair* pair = begin; pair != nullptr && pair < end && !failed(status); ++pair) {
    // A screen that sets an error may still answer send, so the status is tested as well; the loop
    // condition then ends the list.
    if (screen(pair->handle, status) == tScreen::skip || failed(status)) continue;
    appendRoute(pair->handle, pair->value, held.btid(), batch, status);
    // Skipped pairs do not count: 130 pairs with 8 skipped give two requests of 61 and an empty
    // last batch.
    if (batch.size() == kPairsPerRequest) sendRoutes(held.btid(), batch, status);
  }
  // The last batch, short or after skipped pairs; nothing once a pair failed.
  sendRoutes(held.btid(), batch, status);
}

uint32_t tRoutable::readBack(tStatus2&) { return 0; }

}  // namespace nVQTESSL100
