#pragma once

#include "primitives/device/tCalSubsystem.h"
#include "primitives/eeprom/tFlashCachingStrategy.h"

// Quartz and Jasper: the serial flash with the Quartz caching, the Quartz
// map, the adaptor and the family's sensor.
class tQuartzCalSubsystem : public tCalSubsystem {
 public:
  tQuartzCalSubsystem(const tProductCapsRecord* product, const tCalibrationBlock* calibration,
                      const tCalBoardServices& board, uint32_t simulated, tStatus2& status);
  ~tQuartzCalSubsystem() override;
  tSST25SeriesFlashEEPROM* flash() const { return _flash; }

 protected:
  enum class tSensorFamily { kQuartz, kJasper };
  tQuartzCalSubsystem(const tProductCapsRecord* product, const tCalibrationBlock* calibration,
                      const tCalBoardServices& board, uint32_t simulated, tSensorFamily family, tStatus2& status);

 private:
  tQuartzFlashCachingStrategy _strategy;
  tSST25SeriesFlashEEPROM* _flash = nullptr;
};
