// The 16 PFI lines of a USB board (on the student device, its only digital
// port): digital-controller object 1 (see tBraidDigControllerPort). The
// lines have no correlated path.
#pragma once

#include <cstdint>

#include "braid/digital/tBraidDigControllerPort.h"

namespace nVQTESSP100 {

class tBraidTesselPFIImmedDigPrimitive final : public tBraidDigControllerPort {
 public:
  static constexpr const char* kSource = "tBraidTesselPFIImmedDigPrimitive";
  static constexpr uint16_t kObjectId = 1;

  // The transport and the pool are the device's, not owned.
  tBraidTesselPFIImmedDigPrimitive(nVQBXL100::iMessageDispatcher* transport, nVQBXL100::iBTIDPool* pool,
                                   tStatus2& status)
      : tBraidDigControllerPort(transport, pool, kObjectId, kSource, status) {}

  // kErrUnsupported, both.
  void setCorrelatedFormat(uint32_t width, uint32_t lane, int32_t kind, tStatus2& status) override;
  void resetCorrelatedOutput(tStatus2& status) override;

 protected:
  // Groups 0 (PFI 0..7) and 1 (PFI 8..15), each word counting with its low
  // eight bits only, so that one group cannot reach into the other's lines;
  // default: all sixteen lines inputs, value 0.
  bool lineStatesOf(const nVQHUQ100::tLineStateRecord* record, uint32_t useRecord, tLineStates& states,
                    tStatus2& status) const override;
};

}  // namespace nVQTESSP100
