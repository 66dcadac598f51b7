// Port 0 of a USB board: digital-controller object 0 (see
// tBraidDigControllerPort). Lines put into the correlated-output kind are
// announced to the correlated-output timing controller, when the board has
// one. It has no correlated sample formats of its own to keep: the device
// takes the samples as the FIFO gives them.
#pragma once

#include <cstdint>

#include "braid/digital/iBraidCDOLineControl.h"
#include "braid/digital/tBraidDigControllerPort.h"

namespace nVQTESSP100 {

class tBraidTesselImmedDigPrimitive final : public tBraidDigControllerPort {
 public:
  static constexpr const char* kSource = "tBraidTesselImmedDigPrimitive";
  static constexpr uint16_t kObjectId = 0;

  // The transport and the pool are the device's, not owned.
  tBraidTesselImmedDigPrimitive(nVQBXL100::iMessageDispatcher* transport, nVQBXL100::iBTIDPool* pool,
                                tStatus2& status)
      : tBraidDigControllerPort(transport, pool, kObjectId, kSource, status) {}

  // Method 10; then, for the correlated-output kind, the controller is told
  // the mask.
  void setLineKind(uint32_t mask, int32_t kind, tStatus2& status) override;
  // Nothing: the device has no format to set.
  void setCorrelatedFormat(uint32_t width, uint32_t lane, int32_t kind, tStatus2& status) override;
  // kErrUnsupported.
  void resetCorrelatedOutput(tStatus2& status) override;

  // The board device sets it once it has built the correlated digital I/O.
  void setCDOTimingController(iBraidCDOLineControl* controller) { _cdo = controller; }
  iBraidCDOLineControl* cdoTimingController() const { return _cdo; }

 protected:
  // Group 0 of the record; default: every line an input, value 0.
  bool lineStatesOf(const nVQHUQ100::tLineStateRecord* record, uint32_t useRecord, tLineStates& states,
                    tStatus2& status) const override;

 private:
  iBraidCDOLineControl* _cdo = nullptr;
};

}  // namespace nVQTESSP100
