#pragma once

#include "primitives/quartz/tQuartzCalSubsystem.h"

// Jasper: the Quartz subsystem with the Jasper board's sensor.
class tJasperCalSubsystem final : public tQuartzCalSubsystem {
 public:
  tJasperCalSubsystem(const tProductCapsRecord* product, const tCalibrationBlock* calibration,
                      const tCalBoardServices& board, uint32_t simulated, tStatus2& status)
      : tQuartzCalSubsystem(product, calibration, board, simulated, tSensorFamily::kJasper, status) {}
};
