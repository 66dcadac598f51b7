// The Beryl board's temperature: bits 0..9 of the first read word of the
// temperature-sensor interface in the composite board map. The interface
// converts on its own; nothing is started or polled.
#pragma once

#include <cstdint>

#include "primitives/device/iTemperatureSensorPrimitive.h"
#include "regmaps/boardmaps/tBerylBoardMap.h"

namespace nVQTESSP100 {

class tBerylTemperatureSensorPrimitive final : public iTemperatureSensorPrimitive {
 public:
  VQ_OBJECT_CASTS(tBerylTemperatureSensorPrimitive, iTemperatureSensorPrimitive)

  static constexpr const char* kSource = "tBerylTemperatureSensorPrimitive";
  static constexpr uint32_t kReadingMask = 0x3FF;

  // The map is the board bus's, not owned.
  tBerylTemperatureSensorPrimitive(tBerylBoardMap* board, uint32_t simulated) : _board(board), _simulated(simulated) {}

  // A simulated board reads 0 and touches nothing. No map: kErrMissingObject.
  uint32_t read(uint32_t* values, uint32_t count, tStatus2& status) override;

 private:
  tBerylBoardMap* _board;
  uint32_t _simulated;
};

}  // namespace nVQTESSP100
