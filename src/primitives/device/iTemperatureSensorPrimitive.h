// A board temperature sensor as the temperature-sensor supervisor reads
// it: the raw reading as an unsigned integer, unconverted (its width is the
// sensor's). A calibration subsystem builds and owns the one its board has.
#pragma once

#include <cstdint>

#include "objects/tObject.h"
#include "status/tStatus2.h"
#include "support/status.h"

namespace nVQTESSP100 {

class iTemperatureSensorPrimitive : public virtual tObject {
 public:
  VQ_OBJECT_CASTS(iTemperatureSensorPrimitive, tObject)

  // Writes at most one reading into values and returns how many it wrote.
  // Every sensor: 0 at once on a status that holds an error; a null values
  // pointer is kErrNotAllowed; a count of 0 asks for nothing, so nothing is
  // read or written and 0 is returned (the Jasper sensor, which takes a count
  // of exactly 1, refuses it with kErrNotAllowed); on any error nothing is
  // written.
  virtual uint32_t read(uint32_t* values, uint32_t count, tStatus2& status) = 0;

 protected:
  // The checks every read starts with: true when there is a reading to take.
  static bool wantsReading(const uint32_t* values, uint32_t count, tStatus2& status, const char* source,
                           uint32_t line) {
    if (failed(status)) return false;
    if (values == nullptr) {
      setStatus(status, kErrNotAllowed, source, line);
      return false;
    }
    return count != 0;
  }
};

}  // namespace nVQTESSP100
