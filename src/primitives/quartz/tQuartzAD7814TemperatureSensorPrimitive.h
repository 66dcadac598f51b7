// The AD7814 sensor behind a Quartz board's logic: writing 1 to board
// register 0x17 starts a conversion, bit 1 of 0x17 reports it done, and
// registers 0x18 (high byte) and 0x19 (low byte) hold the 16-bit reading.
// The wait for the conversion is bounded by 10 ms on the efficient
// timebase and only reads the timebase: it neither sleeps nor yields.
#pragma once

#include <cstdint>

#include "primitives/device/iTemperatureSensorPrimitive.h"
#include "regmaps/boardmaps/tQuartz.h"

namespace nVQTESSP100 {

class tQuartzAD7814TemperatureSensorPrimitive final : public iTemperatureSensorPrimitive {
 public:
  VQ_OBJECT_CASTS(tQuartzAD7814TemperatureSensorPrimitive, iTemperatureSensorPrimitive)

  static constexpr const char* kSource = "tQuartzAD7814TemperatureSensorPrimitive";
  static constexpr uint32_t kConversionLimitMilliseconds = 10;

  // The map is the board bus's, not owned.
  tQuartzAD7814TemperatureSensorPrimitive(tQuartz* quartz, uint32_t simulated)
      : _quartz(quartz), _simulated(simulated) {}

  // A simulated board reads 0 and touches nothing. No map: kErrMissingObject; a
  // conversion not done within the limit: kErrHardwareTimeout.
  uint32_t read(uint32_t* values, uint32_t count, tStatus2& status) override;

 private:
  tQuartz* _quartz;
  uint32_t _simulated;
};

}  // namespace nVQTESSP100
