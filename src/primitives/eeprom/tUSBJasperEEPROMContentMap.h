// The USB Jasper boards' content map: the Onyx map's layout with a smaller
// AI block (one mode record and four range records, like an AO block),
// every mode sub-selector on mode record 0, and the three smallest ranges
// on range record 0. The store is always read from its cache.
#pragma once

#include "primitives/eeprom/tOnyxEEPROMContentMap.h"

class tUSBJasperEEPROMContentMap final : public tOnyxEEPROMContentMap {
 public:
  static constexpr tBlockLayout kJasperBlocks = {17, 8, 17, 49, 17, 49, 4};

  tUSBJasperEEPROMContentMap(tEEPROMLayoutInfo* layout, tEEPROMAccessor* accessor, uint32_t simulated,
                             const tStorageProfile& profile, tStatus2& status);

  uint32_t getModeIndex(uint32_t sub, tStatus2& status) override;
  // -10..10, -5..5, -2..2, -1..1 → 0 to 3; -0.5..0.5, -0.2..0.2, -0.1..0.1
  // → 0; another or null: kErrIndexOutOfRange and kNoValue.
  uint32_t getRangeCategory(const tPhysicalValueRange* range, tStatus2& status) override;
};
