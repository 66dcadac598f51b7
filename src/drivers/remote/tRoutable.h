// What the remote routables of a USB board share. The QTM3 blocks of such a
// board live behind the device's firmware, so a route write cannot reach a
// register: each (packed field handle, value) pair becomes (route id, value)
// through the block's firmware routing map and goes to the device's
// tRoutable object (class 1281), method 9, one request per batch. The
// routing module sees the same iRoutableResource as on a bridge board.
//
// A batch lives inside one writeField or writeFields call; nothing waits
// between calls, so every route write has reached the device (its reply is
// in) before the call returns.
//
// Every operation does nothing when the status already holds an error.
// - writeField: one request of one pair, under a transfer id reserved for
//   it and given back after.
// - writeFields: one transfer id for the whole list; the pairs go in
//   batches of kPairsPerRequest, one request each, the last one shorter. A
//   pair the map has no route for (kErrNoFirmwareRoute) stops the list:
//   what is still in the batch is not sent, the batches sent stay applied.
// - Without a reserver (its construction failed): kErrMissingObject. When
//   no transfer id can be had, the pool's code (kErrBraidNoTransferId): a
//   route that was never sent must not look written.
// - Without transport: kErrMissingObject when a batch is to be sent, and the
//   transfer id is still given back.
// - readBack does nothing: the device applies each request before it
//   replies, so there is nothing posted to push out.
#pragma once

#include <cstdint>

#include "braid/client/braidData.h"
#include "braidtransport/transport.h"
#include "drivers/remote/firmwareRoutingMap.h"
#include "routing/routableResource.h"
#include "support/moduleNew.h"

namespace nVQTESSL100 {

// The pairs of one request: two sequences of equal length, each of which
// remembers a failed growth.
struct tRouteBatch {
  tU32Vector routeIds;
  tU32Vector values;
  size_t size() const { return routeIds.size(); }
  bool empty() const { return routeIds.empty(); }
};

class tRoutable : public iRoutableResource, public tModuleObject {
 public:
  static constexpr const char* kSource = "tRoutable";
  // The most pairs one request carries: 8 + 2 x (4 + 4 x 61) bytes, which
  // the device takes in one message.
  static constexpr uint32_t kPairsPerRequest = 61;

  ~tRoutable() override;
  tRoutable(const tRoutable&) = delete;
  tRoutable& operator=(const tRoutable&) = delete;

  void writeField(uint32_t handle, uint32_t value, tStatus2& status) override;
  void writeFields(const tRoutingFieldPair* begin, const tRoutingFieldPair* end, tStatus2& status) override;
  uint32_t readBack(tStatus2& status) override;

  bool hasTransport() const { return _transport != nullptr; }
  // The pair's route id and value into the batch: nothing for a handle the
  // map lacks (kErrNoFirmwareRoute); kErrOutOfMemory when the batch could
  // not grow. The transfer id is the caller's, and not used here.
  void appendRoute(uint32_t handle, uint32_t value, uint8_t btid, tRouteBatch& batch, tStatus2& status) const;
  // The batch as one request under the held transfer id; emptied when it
  // went without an error. Nothing for an empty batch.
  void sendRoutes(uint8_t btid, tRouteBatch& batch, tStatus2& status) const;

  uint16_t objectId() const { return _objectId; }
  const tFirmwareRoutingMap& map() const { return _map; }
  nVQBXL100::iBTIDReserver* reserver() const { return _reserver; }

 protected:
  // The reserver is made and attached to the device's pool here; without
  // one every write reports kErrMissingObject. Transport and pool are the
  // device's, not owned; the transport may be null.
  tRoutable(const tFirmwareRoutingMap& map, uint16_t objectId, nVQBXL100::iMessageDispatcher* transport,
            nVQBXL100::iBTIDPool* pool, tStatus2& status);

  // What writeFields does with one pair before it is batched: send it, or
  // skip it without a report. An error in the status ends the list.
  enum class tScreen : uint8_t { send, skip };
  virtual tScreen screen(uint32_t handle, tStatus2& status) const;

 private:
  const tFirmwareRoutingMap& _map;
  uint16_t _objectId;
  nVQBXL100::iMessageDispatcher* _transport;
  nVQBXL100::iBTIDReserver* _reserver = nullptr;
};

}  // namespace nVQTESSL100
