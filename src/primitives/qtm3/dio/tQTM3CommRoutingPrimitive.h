// The communication routes of an XQSG accessory over the board's static
// lines. Route A borrows port-0 lines 0, 1, 2 (driven) and 4 (received) and
// PFI 10 (output select 11), and sets board services 0x12 bit 2; route B
// sets 0x12 bit 1 and board services 0x14 bit 0. Route A reserves its lines
// and terminal through the board's digital reservers while it is connected;
// route B borrows no line.
//
// Lock order: 0x12's lock, then this primitive's own (it guards 0x14), and
// the trigger block's select-array lock on its own around 0xA4 and the PFI
// selects, which the PFI port shares.
#pragma once

#include <cstdint>

#include "digital/iXQSGPrims.h"
#include "hob/sync.h"
#include "primitives/qtm3/dio/tQTM3ImmedDigPrimitive.h"
#include "regmaps/qtm3/tBrdServices.h"
#include "regmaps/qtm3/tDO.h"
#include "regmaps/qtm3/tTriggers.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tQTM3CommRoutingPrimitive final : public tModuleObject, public nVQHUQ100::iXQSGCommRoutingPrim {
 public:
  static constexpr uint32_t kRouteA = 1;
  static constexpr uint32_t kRouteB = 2;
  // Port-0 lines 0, 1, 2 and 4; PFI 10.
  static constexpr uint32_t kRouteALines = 0x17;
  static constexpr uint32_t kRouteATrigger = 0x400;

  // The maps and port 0 are the board's, not owned. Opens the lock and
  // resets the routing. A missing map, port or lock gives kErrMissingObject
  // (or the platform's code), and such a primitive refuses every operation.
  tQTM3CommRoutingPrimitive(tBrdServices* services, tDO* outputs, tTriggers* triggers, tQTM3ImmedDigPrimitive* port0,
                            tStatus2& status);
  ~tQTM3CommRoutingPrimitive() override;
  tQTM3CommRoutingPrimitive(const tQTM3CommRoutingPrimitive&) = delete;
  tQTM3CommRoutingPrimitive& operator=(const tQTM3CommRoutingPrimitive&) = delete;

  // Without both reservers kErrMissingObject. Route A takes what it does not
  // hold yet; a reservation that fails gives back what this call took and
  // programs nothing.
  void connect(uint32_t route, tStatus2& status) override;
  // Every step runs whatever an earlier one reported; the first error is
  // the caller's. Route A's programming is undone only while it holds its
  // lines (or its terminal).
  void disconnect(uint32_t route, tStatus2& status) override;
  // Route A torn down as far as it is held, both routes' bits and 0x14 bit
  // 0 cleared, the reservations given back.
  void resetRouting(tStatus2& status) override;
  void setLineReserver(nVQHUQ100::iDigitalLineReserver* reserver, tStatus2& status) override;
  void setTriggerReserver(nVQHUQ100::iDigitalLineReserver* reserver, tStatus2& status) override;

  uint32_t reservedLines() const { return _reservedLines; }
  uint32_t reservedTrigger() const { return _reservedTrigger; }

 private:
  bool usable(tStatus2& status) const;
  bool reserveRouteA(tStatus2& status);
  void programRouteA(tStatus2& status);
  void programRouteB(bool connected, uint32_t bits12, tStatus2& status);
  void teardownRouteA(tStatus2& status);
  void releaseRouteA(tStatus2& status);

  tBrdServices* _services;
  tDO* _do;
  tTriggers* _triggers;
  iSync* _lock = nullptr;
  tQTM3ImmedDigPrimitive* _port0;
  nVQHUQ100::iDigitalLineReserver* _lineReserver = nullptr;
  uint32_t _reservedLines = 0;
  nVQHUQ100::iDigitalLineReserver* _triggerReserver = nullptr;
  uint32_t _reservedTrigger = 0;
};

}  // namespace nVQTESSP100
