/*
 * Condenses a product record and its optional calibration layout into one value that holds its own
 * copy of the layout, so the AI block count can be zeroed without touching the caller's.
 */
#include "primitives/eeprom/storageProfile.h"

#include "caps/tProductCapsRecord.h"

bool tStorageProfile::isRemote() const { return busKind == kBusKindUSB; }

tStorageProfile storageProfileOf(const tProductCapsRecord& record, const tCalibrationLayout* calibration) {
  tStorageProfile profile;
  profile.busKind = record.busKind();
  profile.storeSize = record.eeprom != nullptr ? record.eeprom->size : 0;
  if (calibration != nullptr) {
    profile.hasCalibration = true;
    profile.calibration = *calibration;
    if (record.aiCaps == nullptr) profile.calibration.aiCalibrationBlocks = 0;
  }
  return profile;
}
