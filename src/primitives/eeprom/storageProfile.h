// What the stores need to know of the product they serve: how the board is
// reached (the bus kind), how large its store is, and, for products with
// calibration data, the calibration layout (the count of AI calibration
// blocks, the calibration bytes after them, the per-board table length).
//
// The calibration block is the product record's (its board block); the
// calibration subsystem that builds a store is handed it next to the
// record, and storageProfileOf joins them. A product without AI
// capabilities has no AI calibration blocks: its count is 0, whatever the
// layout says.
#pragma once

#include <cstdint>

#include "caps/tCalibrationBlock.h"

struct tProductCapsRecord;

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
