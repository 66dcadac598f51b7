// A task's access to a board's calibration PWM output: control code 256
// takes one u32 (the in block) and hands it to the PWM primitive.
#pragma once

#include "braid/device/tBraidCalPWMPrimitive.h"
#include "supervisors/tCalPWMSettings.h"
#include "supervisors/tCalibrationServiceSupervisor.h"
#include "supervisors/tPrimitiveLeafPool.h"

namespace nVQTESSL100 {

// The kind of the board's calibration PWM leaf pool (resource type
// "CalibrationPWM").
using tCalPWMLeafPool = tPrimitiveLeafPool<nVQTESSP100::tBraidCalPWMPrimitive>;

class tCalPWMSupervisor final : public tCalibrationServiceSupervisor<tCalPWMSettings, tCalPWMLeafPool> {
 public:
  tCalPWMSupervisor() = default;

  VQ_OBJECT_CASTS(tCalPWMSupervisor, tCalibrationServiceSupervisor<tCalPWMSettings, tCalPWMLeafPool>)

 protected:
  bool needsOutBlock() const override { return false; }
  void serve(nVQTESSP100::tBraidCalPWMPrimitive& pwm, iControlParameterBlock& in, iControlParameterBlock*,
             tStatus2& status) override {
    tParameterBlockReads reads(in);
    const uint32_t value = reads.u32();
    reads.check(status);
    pwm.write(value, status);
  }
};

}  // namespace nVQTESSL100
