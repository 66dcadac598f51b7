// The product's calibration block: how the board's calibration areas are
// laid out and which temperature sensor the calibration reads. Part of the
// product capability record (through its board block); the stores and the
// calibration subsystems read it.
#pragma once

#include <cstdint>

struct tCalibrationLayout {
  uint32_t aiCalibrationBlocks;  // N: 124-byte blocks per calibration area
  uint32_t bytesAfterAIBlocks;   // C2
  uint32_t tableLength;          // C3: the per-board table region
};

struct tCalibrationBlock {
  tCalibrationLayout layout{};
  // 0 none (the student device), 1 (Onyx, Garnet), 2 AD7814 (Quartz,
  // Beryl), 4 ADT75 (Jasper).
  uint32_t temperatureSensorKind = 0;
};
