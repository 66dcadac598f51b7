// Hardware-timed single-point output of a bridge board's DO block: each
// update stores one 32-bit port-0 sample straight into the DO FIFO data
// register (DO 0x1C; no soft copy, lock or read-back), then waits for the
// status word the endpoint pushes into status-push slot 7 and checks it
// (the base's late and overrun masks, 0x4 and 0x8). Everything that is not
// DO-specific is the base's.
#pragma once

#include <cstdint>

#include "primitives/qtm3/output/tQTM3OutputHWTSPControllerPrimitive.h"
#include "regmaps/qtm3/tDO.h"

namespace nVQTESSP100 {

class tQTM3DO_HWTSPControllerPrimitive final : public tQTM3OutputHWTSPControllerPrimitive {
 public:
  VQ_OBJECT_CASTS(tQTM3DO_HWTSPControllerPrimitive, tQTM3OutputHWTSPControllerPrimitive)

  static constexpr uint32_t kLateMask = 0x4;
  static constexpr uint32_t kOverrunMask = 0x8;
  // The status-push slot of the DO block's single-point output.
  static constexpr uint32_t kStatusPushSlot = 7;

  // For creation by class name: unbound.
  tQTM3DO_HWTSPControllerPrimitive();
  // The bundle's: the CDO timing controller, the DO block's out-timer map,
  // the DO map and the bus's status-push memory manager, none owned. A null
  // DO map gives kErrMissingObject.
  tQTM3DO_HWTSPControllerPrimitive(iOutputTimingController* timing, tOutTimer* outTimer, tDO* outputs,
                                   tStatusPushMemoryManager* memory, tStatus2& status);
  ~tQTM3DO_HWTSPControllerPrimitive() override = default;

  // samples: one uint32_t port-0 sample per update. A sample counts once it
  // is stored and its pushed word checked. Stops at an error, or before the
  // next store once the abort flag is set; a write cut short by the abort
  // ends with the pending error, or kErrHWTSPWriteAborted. A count of 0 writes
  // nothing.
  uint32_t write(uint32_t count, uint32_t streamArgument, const void* samples, void* streamContext,
                 tStatus2& status) override;

  tDO* map() const { return _do; }

 private:
  tDO* _do = nullptr;
};

}  // namespace nVQTESSP100
