// The temperature sensor of a USB board of the Quartz or Jasper family,
// read through the Braid protocol: method 8 of the device's tTempSensor
// (class 1288, object 0), no payload, answering the raw reading as a u16.
// Each read holds a transfer id of the sensor's own reserver for the call.
#pragma once

#include <cstdint>

#include "braidtransport/transport.h"
#include "primitives/device/iTemperatureSensorPrimitive.h"

namespace nVQTESSP100 {

class tBraidQuartzAD7814TempSensorPrimitive final : public iTemperatureSensorPrimitive {
 public:
  VQ_OBJECT_CASTS(tBraidQuartzAD7814TempSensorPrimitive, iTemperatureSensorPrimitive)

  static constexpr const char* kSource = "tBraidQuartzAD7814TempSensorPrimitive";
  static constexpr uint16_t kObjectId = 0;
  static constexpr uint8_t kReadMethod = 8;

  // The transport is the device's, not owned.
  explicit tBraidQuartzAD7814TempSensorPrimitive(nVQBXL100::iMessageDispatcher* transport) : _transport(transport) {}
  // Destroys the reserver.
  ~tBraidQuartzAD7814TempSensorPrimitive() override;
  tBraidQuartzAD7814TempSensorPrimitive(const tBraidQuartzAD7814TempSensorPrimitive&) = delete;
  tBraidQuartzAD7814TempSensorPrimitive& operator=(const tBraidQuartzAD7814TempSensorPrimitive&) = delete;

  // The sensor's own reserver, made and attached to the device's pool. A
  // second call or a missing pool: kErrMissingObject (the first reserver
  // stays); a reserver that cannot be made or attached is not kept.
  void attachReserver(nVQBXL100::iBTIDPool* pool, tStatus2& status);
  nVQBXL100::iBTIDReserver* reserver() const { return _reserver; }

  // No reserver or no transport: kErrMissingObject. No transfer id to be had:
  // the pool's code (kErrBraidNoTransferId), and nothing is sent. The device's
  // status is merged into the caller's; a reply too short for the reading:
  // kErrBraidBufferOverflow.
  uint32_t read(uint32_t* values, uint32_t count, tStatus2& status) override;

 private:
  nVQBXL100::iMessageDispatcher* _transport;
  nVQBXL100::iBTIDReserver* _reserver = nullptr;
};

}  // namespace nVQTESSP100
