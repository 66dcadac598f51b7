#pragma once

#include "primitives/device/tCalSubsystem.h"
#include "primitives/eeprom/tFlashCachingStrategy.h"

// Garnet: the serial flash with the firmware-updatable caching, the Garnet
// map, the adaptor.
class tGarnetCalSubsystem final : public tCalSubsystem {
 public:
  tGarnetCalSubsystem(const tProductCapsRecord* product, const tCalibrationBlock* calibration,
                      const tCalBoardServices& board, uint32_t simulated, tStatus2& status);
  ~tGarnetCalSubsystem() override;

 private:
  tFWUpdatableFlashCachingStrategy _strategy;
};
