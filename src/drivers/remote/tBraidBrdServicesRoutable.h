// The remote routable of a USB board's board-services block (object 1 of
// the device's routables). As on a bridge board, a route through the
// watchdog's trigger line or its timer switch first tells the board's
// watchdog primitive which line now triggers it (tBrdServicesRoutable::
// tellWatchdog: a line above 7 stops the pair with kErrNotAllowed before
// anything is sent).
//
// A list is written pair by pair, one request each, and stops at the first
// error: the watchdog hears of each pair just before it is sent, so a batch
// would tell it of lines the device has not taken yet.
#pragma once

#include "drivers/remote/tRoutable.h"
#include "staticdigital/iWatchdogPrim.h"

namespace nVQTESSL100 {

class tBraidBrdServicesRoutable final : public tRoutable {
 public:
  static constexpr uint16_t kObjectId = 1;

  // The watchdog primitive is the board's digital I/O's, not owned; null
  // when the board has none, and then both handles are plain routes.
  tBraidBrdServicesRoutable(nVQBXL100::iMessageDispatcher* transport, nVQBXL100::iBTIDPool* pool,
                            nVQKAZ000::iWatchdogPrim* watchdog, tStatus2& status);

  void writeField(uint32_t handle, uint32_t value, tStatus2& status) override;
  void writeFields(const tRoutingFieldPair* begin, const tRoutingFieldPair* end, tStatus2& status) override;

  nVQKAZ000::iWatchdogPrim* watchdog() const { return _watchdog; }

 private:
  nVQKAZ000::iWatchdogPrim* _watchdog;
};

}  // namespace nVQTESSL100
