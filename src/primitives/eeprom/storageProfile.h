// What the stores need to know of the product they serve: how the board is
// reached (the bus kind), how large its store is, and, for products with
// calibration data, the calibration layout (the count of AI calibration
// blocks, the calibration bytes after them, the per-board table length).
//
// The capability list does not carry a calibration block yet; the
// calibration subsystem that builds a store gives the layout next to the
// product record, and storageProfileOf joins them. A product without AI
// capabilities has no AI calibration blocks: its count is 0, whatever the
// layout says.
#pragma once

#include <cstdint>

struct tProductCapsRecord;

struct tCalibrationLayout {
  uint32_t aiCalibrationBlocks;  // N: 124-byte blocks per calibration area
  uint32_t bytesAfterAIBlocks;   // C2
  uint32_t tableLength;          // C3: the per-board table region
};

struct tStorageProfile {
  uint32_t busKind = 0;
  // The EEPROM descriptor's size; 0 when the product has none.
  uint32_t storeSize = 0;
  bool hasCalibration = false;
  tCalibrationLayout calibration{};

  bool isRemote() const;
};

// The profile of a product; calibration may be null (no calibration data).
tStorageProfile storageProfileOf(const tProductCapsRecord& record, const tCalibrationLayout* calibration);
