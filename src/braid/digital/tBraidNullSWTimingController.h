// The software-timed accessory transfer of a USB board: nothing to switch
// on the device, so every mode is taken and answers 0. It stands where the
// driver's pools expect the controller.
#pragma once

#include <cstdint>

#include "digital/iXQSGPrims.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tBraidNullSWTimingController final : public tModuleObject, public nVQHUQ100::iXQSG_SWTimingController {
 public:
  int32_t setMode(uint32_t, tStatus2&) override { return 0; }
};

}  // namespace nVQTESSP100
