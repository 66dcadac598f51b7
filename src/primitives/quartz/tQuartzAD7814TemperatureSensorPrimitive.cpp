/*
 * Starts one conversion, polls until it is done and joins two byte registers into a single
 * reading; the return value is the number of readings stored, 0 or 1.
 */
#include "primitives/quartz/tQuartzAD7814TemperatureSensorPrimitive.h"

#include "primitives/device/conversionWait.h"

namespace nVQTESSP100 {

uint32_t tQuartzAD7814TemperatureSensorPrimitive::read(uint32_t* values, uint32_t count, tStatus2& status) {
  if (!wantsReading(values, count, status, kSource, __LINE__)) return 0;
  // Tested before the map, so a simulated board needs no map.
  if (_simulated != 0) {
    values[0] = 0;
    return 1;
  }
  if (_quartz == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return 0;
  }
  _quartz->reg17.write(1, &status);
  if (!nConversionWait::waitForConversion(kConversionLimitMilliseconds, status, kSource, __LINE__,
                                          [&] { return _quartz->reg17.readBit1(&status) != 0; })) {
    return 0;
  }
  const uint32_t high = _quartz->reg18.read(&status);
  const uint32_t low = _quartz->reg19.read(&status);
  if (failed(status)) return 0;
  // A high byte of 0x0C and a low byte of 0x80 give 0x0C80, which is 3200.
  values[0] = high << 8 | low;
  return 1;
}

}  // namespace nVQTESSP100
