#pragma once

#include "braidtransport/transport.h"
#include "primitives/device/tCalSubsystem.h"

class tBraidQTM3EEPROM;
struct tTesselDeviceContext;

namespace nVQTESSP100 {
class tBraidCalPWMPrimitive;
}  // namespace nVQTESSP100

// A USB board: the remote EEPROM (write and read chunks are the device's
// request and reply payload limits), located; the map by EEPROM kind; the
// calibration PWM unless the product is the student device; the remote
// sensor on the Quartz and Jasper families. No product record or EEPROM
// descriptor: kErrNotAllowed.
class tBraidTesselCalSubsystem final : public tCalSubsystem {
 public:
  tBraidTesselCalSubsystem(nVQBXL100::iMessageDispatcher* transport, nVQBXL100::iBTIDPool* pool,
                           const tProductCapsRecord* product, const tTesselDeviceContext* context,
                           const tCalibrationBlock* calibration, uint32_t maxRequestPayload, uint32_t maxReplyPayload,
                           tStatus2& status);
  ~tBraidTesselCalSubsystem() override;
  tBraidQTM3EEPROM* remoteStore() const { return _remote; }

 nVQTESSP100::tBraidCalPWMPrimitive* calPWM() const { return _pwm.get(); }

 private:
  tBraidQTM3EEPROM* _remote = nullptr;
  tModulePtr<nVQTESSP100::tBraidCalPWMPrimitive> _pwm;
};
