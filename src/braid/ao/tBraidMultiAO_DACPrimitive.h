// The AO bundle of a USB board: one remote channel per AO channel of the
// product (the student device's channels on the student device), the
// remote output FIFO and the remote output timing controller of AO block 0.
// The board's bring-up builds it; the driver makes its AO pools on the
// channels and the timing controller.
//
// Each member is kept only when it was built and reported nothing; the
// first failure ends the construction and leaves the later members null. A
// product without AO gives an empty bundle.
#pragma once

#include <cstdint>

#include "braid/ao/tBraidQTM3AO_DACPrimitive.h"
#include "braid/output/tBraidQTM3OutputFIFOPrimitive.h"
#include "braid/output/tBraidQTM3OutputTimingControllerPrimitive.h"
#include "caps/tProductCapsRecord.h"
#include "objects/tGUID.h"
#include "primitives/ao/tAO_DACBundle.h"
#include "qtm3runtime/hardwareEvents.h"

namespace nVQTESSP100 {

class tBraidMultiAO_DACPrimitive final : public tAO_DACBundle {
 public:
  static constexpr const char* kSource = "tBraidMultiAO_DACPrimitive";
  // The AO block's FIFO and timing objects on the device.
  static constexpr uint16_t kBlockObject = 0;

  // None of the arguments is owned. Unless skipInitialProgramming is set,
  // the timing controller's initial request follows, then flag 0 to
  // channel 0.
  tBraidMultiAO_DACPrimitive(const tProductCapsRecord* product, const tGUID* deviceGuid,
                             nVQBXL100::iMessageDispatcher* transport, nVQBXL100::iEventDispatcher* events,
                             nVQBXL100::iBTIDPool* pool, uint32_t skipInitialProgramming,
                             nVQQTM3R100::iPLLPrimitive* pll, tStatus2& status);
  // The timing controller, the FIFO, then the channels.
  ~tBraidMultiAO_DACPrimitive() override;

  iOutputTimingController* getTimingController() const override { return _timing.get(); }
  tBraidQTM3OutputFIFOPrimitive* getOutputFIFO() const { return _fifo.get(); }
  tBraidQTM3OutputTimingControllerPrimitive* getRemoteTimingController() const { return _timing.get(); }

 private:
  tModulePtr<tBraidQTM3OutputFIFOPrimitive> _fifo;
  tModulePtr<tBraidQTM3OutputTimingControllerPrimitive> _timing;
};

}  // namespace nVQTESSP100
