// What the calibration PWM and temperature-sensor supervisors share: the
// resource is reserved by the identifier the settings carried at
// initialize (a later deploy copies the settings but reserves nothing
// else), and control code 256 is their one code (any other:
// kErrUnsupported). Code 256 needs its blocks and a reserved primitive
// (kErrMissingObject); its reads and writes go through one scratch code,
// a block too short for them being kErrNotAllowed.
#pragma once

#include <cstdint>

#include "supervisors/tParameterBlockValidateHelper.h"
#include "supervisors/tPlainStateSupervisor.h"

namespace nVQTESSL100 {

inline constexpr const char* kCalibrationServiceSource = "tCalibrationServiceSupervisor";

template <class tSettings, class tLeafPool>
class tCalibrationServiceSupervisor : public tPlainStateSupervisor<tSettings, tLeafPool> {
  using tBase = tPlainStateSupervisor<tSettings, tLeafPool>;

 public:
  using typename tBase::tResource;
  static constexpr uint32_t kServiceCode = 256;

  void control(uint32_t code, iControlParameterBlock* in, iControlParameterBlock* out, tStatus2& status) override {
    if (failed(status)) return;
    if (code != kServiceCode) {
      setStatus(status, kErrUnsupported, kCalibrationServiceSource, __LINE__);
      return;
    }
    tParameterBlockValidateHelper::checkBlock(in, status);
    if (needsOutBlock()) tParameterBlockValidateHelper::checkBlock(out, status);
    tResource* resource = this->getResource();
    if (!failed(status) && resource == nullptr) setStatus(status, kErrMissingObject, kCalibrationServiceSource, __LINE__);
    if (failed(status)) return;
    serve(*resource, *in, out, status);
  }

  VQ_OBJECT_CASTS(tCalibrationServiceSupervisor, tBase)

 protected:
  void initializeFrom(const tSettings& settings, tStatus2& status) override {
    this->takeSettings(settings, status);
    this->takeIdentifier(settings, status);
  }
  void deployFrom(const tSettings& settings, tStatus2& status) override { this->takeSettings(settings, status); }

  virtual bool needsOutBlock() const = 0;
  // Code 256 with its blocks checked (out is not null when needed).
  virtual void serve(tResource& resource, iControlParameterBlock& in, iControlParameterBlock* out,
                     tStatus2& status) = 0;
};

}  // namespace nVQTESSL100
