// The calibration PWM of a USB board: the calibration write of the bridge
// boards' register-write adaptor, sent as method 8 of the device's tCalPWM
// (class 1283, object 0) with the u32 value, under a transfer id of the
// primitive's own reserver.
#pragma once

#include <cstdint>

#include "braidtransport/transport.h"
#include "objects/tObject.h"
#include "status/tStatus2.h"

namespace nVQTESSP100 {

class tBraidCalPWMPrimitive final : public virtual tObject {
 public:
  VQ_OBJECT_CASTS(tBraidCalPWMPrimitive, tObject)

  static constexpr const char* kSource = "tBraidCalPWMPrimitive";
  static constexpr uint16_t kObjectId = 0;
  static constexpr uint8_t kMethodWrite = 8;

  // On a clean status the reserver is made and attached (no pool:
  // kErrMissingObject).
  tBraidCalPWMPrimitive(nVQBXL100::iMessageDispatcher* transport, nVQBXL100::iBTIDPool* pool, tStatus2& status);
  ~tBraidCalPWMPrimitive() override;
  tBraidCalPWMPrimitive(const tBraidCalPWMPrimitive&) = delete;
  tBraidCalPWMPrimitive& operator=(const tBraidCalPWMPrimitive&) = delete;

  // No reserver or transport: kErrMissingObject; no transfer id: the pool's
  // code.
  void write(uint32_t value, tStatus2& status);

  nVQBXL100::iBTIDReserver* reserver() const { return _reserver; }

 private:
  nVQBXL100::iMessageDispatcher* _transport;
  nVQBXL100::iBTIDReserver* _reserver = nullptr;
};

}  // namespace nVQTESSP100
