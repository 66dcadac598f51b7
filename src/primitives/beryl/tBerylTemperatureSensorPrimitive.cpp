/*
 * Delivers one raw temperature reading per call, or 0 for a simulated board, and returns how many
 * values it stored.
 */
#include "primitives/beryl/tBerylTemperatureSensorPrimitive.h"

namespace nVQTESSP100 {

uint32_t tBerylTemperatureSensorPrimitive::read(uint32_t* values, uint32_t count, tStatus2& status) {
  if (!wantsReading(values, count, status, kSource, __LINE__)) return 0;
  if (_simulated != 0) {
    values[0] = 0;
    return 1;
  }
  if (_board == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return 0;
  }
  const uint32_t word = _board->tempSensorInterfaceRegMap.regArray00R[0].read(&status);
  if (failed(status)) return 0;
  // The upper bits are dropped: a word of 0xFC12 gives 0x012. No conversion to degrees happens
  // here.
  values[0] = word & kReadingMask;
  return 1;
}

}  // namespace nVQTESSP100
