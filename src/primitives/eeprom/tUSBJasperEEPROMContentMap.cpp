/*
 * Specializes the Onyx map for a store that is kept open and read from its cache, so locate
 * neither opens nor closes it. Every mode shares index 0, and the range categories fold onto four
 * records.
 */
#include "primitives/eeprom/tUSBJasperEEPROMContentMap.h"

#include "support/status.h"

namespace {
constexpr const char* kFile = "tUSBJasperEEPROMContentMap";
// Kcal categories 0 to 6 → the record this map keeps for them.
constexpr uint32_t kRecordOfCategory[] = {0, 1, 2, 3, 0, 0, 0};
}  // namespace

tUSBJasperEEPROMContentMap::tUSBJasperEEPROMContentMap(tEEPROMLayoutInfo* layout, tEEPROMAccessor* accessor,
                                                       uint32_t simulated, const tStorageProfile& profile,
                                                       tStatus2& status)
    : tOnyxEEPROMContentMap(layout, accessor, simulated, profile, status, 1) {
  if (failed(status)) return;
  // Reached only when the base map was built without error.
  setBlockLayout(kJasperBlocks);
  setCached(1);
}

uint32_t tUSBJasperEEPROMContentMap::getModeIndex(uint32_t, tStatus2&) { return 0; }

uint32_t tUSBJasperEEPROMContentMap::getRangeCategory(const tPhysicalValueRange* range, tStatus2& status) {
  if (failed(status)) return nEEPROMContent::kNoValue;
  // The limit is the table's own length, so a category that passes can index it directly. Category
  // 3 gives record 3, and category 5 falls back to record 0.
  const uint32_t category = categoryOf(range, sizeof kRecordOfCategory / sizeof kRecordOfCategory[0]);
  if (category == nEEPROMContent::kNoValue) {
    setStatus(status, kErrIndexOutOfRange, kFile, __LINE__);
    return nEEPROMContent::kNoValue;
  }
  return kRecordOfCategory[category];
}
