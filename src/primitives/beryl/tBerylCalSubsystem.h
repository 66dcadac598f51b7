#pragma once

#include "primitives/device/tCalSubsystem.h"
#include "primitives/eeprom/tFlashCachingStrategy.h"

// Beryl: the serial flash with the firmware-updatable caching and its
// redundant calibration area, the Quartz map, the adaptor, and the sensor
// when the board has the temperature-sensor block.
class tBerylCalSubsystem final : public tCalSubsystem {
 public:
  tBerylCalSubsystem(const tProductCapsRecord* product, const tCalibrationBlock* calibration,
                     const tCalBoardServices& board, uint32_t simulated, tStatus2& status);
  ~tBerylCalSubsystem() override;

 private:
  tFWUpdatableFlashCachingStrategy _strategy;
};
