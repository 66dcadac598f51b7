// A task's access to a board's temperature sensor: control code 256 takes
// the count N of readings wanted (in block) and answers the count M read,
// then the M readings (out block, u32 each).
//
// N is the caller's: above kMaxReadings it is refused (kErrNotAllowed)
// before the sensor is asked, so the readings always fit one buffer on the
// stack and a request takes no allocation. M is the sensor's answer and is
// never taken beyond N.
#pragma once

#include <cstdint>

#include "primitives/device/iTemperatureSensorPrimitive.h"
#include "supervisors/tCalibrationServiceSupervisor.h"
#include "supervisors/tPrimitiveLeafPool.h"
#include "supervisors/tTemperatureSensorSettings.h"

namespace nVQTESSL100 {

// The kind of the board's temperature-sensor leaf pool (resource type
// "TemperatureSensor").
using tTemperatureSensorLeafPool = tPrimitiveLeafPool<nVQTESSP100::iTemperatureSensorPrimitive>;

class tTemperatureSensorSupervisor final
    : public tCalibrationServiceSupervisor<tTemperatureSensorSettings, tTemperatureSensorLeafPool> {
 public:
  // Every board has at most one sensor with one reading; this leaves room.
  static constexpr uint32_t kMaxReadings = 16;

  tTemperatureSensorSupervisor() = default;

  VQ_OBJECT_CASTS(tTemperatureSensorSupervisor,
                  tCalibrationServiceSupervisor<tTemperatureSensorSettings, tTemperatureSensorLeafPool>)

 protected:
  bool needsOutBlock() const override { return true; }
  void serve(nVQTESSP100::iTemperatureSensorPrimitive& sensor, iControlParameterBlock& in,
             iControlParameterBlock* out, tStatus2& status) override;
};

}  // namespace nVQTESSL100
