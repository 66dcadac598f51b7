#pragma once

#include "primitives/device/tCalSubsystem.h"

// Onyx: the bridge EEPROM, located, the Onyx map read through the store.
class tOnyxCalSubsystem final : public tCalSubsystem {
 public:
  tOnyxCalSubsystem(const tProductCapsRecord* product, const tCalibrationBlock* calibration,
                    const tCalBoardServices& board, uint32_t simulated, tStatus2& status);
  ~tOnyxCalSubsystem() override;
};
