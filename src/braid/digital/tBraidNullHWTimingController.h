// The hardware-timed accessory transfer of a USB board: the device has no
// such timing, so the controller does nothing, is never busy and reads 0.
// It stands where the driver's pools expect the controller.
#pragma once

#include <cstdint>

#include "digital/iXQSGPrims.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tBraidNullHWTimingController final : public tModuleObject, public nVQHUQ100::iXQSG_HWTimingController {
 public:
  void enable(tStatus2&) override {}
  void disable(tStatus2&) override {}
  void setMode(uint32_t, tStatus2&) override {}
  void startTransfer(tStatus2&) override {}
  uint8_t readData(tStatus2&) override { return 0; }
  void writeData(uint8_t, tStatus2&) override {}
  uint32_t isBusy(tStatus2&) override { return 0; }
};

}  // namespace nVQTESSP100
