// The communication routes of an XQSG accessory on a USB board. The device
// routes the signals itself; what the module does is hold the lines while
// route A is part of the connection (routes 1 and 3): port-0 lines 0, 1, 2
// and 4 and PFI 10, through the board's digital reservers. Route B alone
// (2) borrows nothing.
#pragma once

#include <cstdint>

#include "digital/iXQSGPrims.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tBraidQTM3CommRoutingPrimitive final : public tModuleObject, public nVQHUQ100::iXQSGCommRoutingPrim {
 public:
  static constexpr const char* kSource = "tBraidQTM3CommRoutingPrimitive";
  static constexpr uint32_t kRouteA = 1;
  static constexpr uint32_t kBothRoutes = 3;
  static constexpr uint32_t kRouteALines = 0x17;
  static constexpr uint32_t kRouteATrigger = 0x400;

  // Without a line reserver kErrMissingObject and nothing taken; takes what
  // it does not hold yet. Without a trigger reserver kErrMissingObject too;
  // then, as when the trigger's reservation is refused, the lines this call
  // took are given back and the call fails with the first error.
  void connect(uint32_t route, tStatus2& status) override;
  // Gives back what is held, whatever the status already holds; the first
  // error is the caller's.
  void disconnect(uint32_t route, tStatus2& status) override;
  // kErrUnsupported: the device keeps no routing to reset.
  void resetRouting(tStatus2& status) override;
  // Null detaches; nothing on a failed status.
  void setLineReserver(nVQHUQ100::iDigitalLineReserver* reserver, tStatus2& status) override;
  void setTriggerReserver(nVQHUQ100::iDigitalLineReserver* reserver, tStatus2& status) override;

  uint32_t reservedLines() const { return _reservedLines; }
  uint32_t reservedTrigger() const { return _reservedTrigger; }

 private:
  static bool takesRouteA(uint32_t route) { return route == kRouteA || route == kBothRoutes; }

  nVQHUQ100::iDigitalLineReserver* _lineReserver = nullptr;
  uint32_t _reservedLines = 0;
  nVQHUQ100::iDigitalLineReserver* _triggerReserver = nullptr;
  uint32_t _reservedTrigger = 0;
};

}  // namespace nVQTESSP100
