// The Garnet and Beryl boards' content map: the flash boards' layout, over
// the firmware-updatable caching, whose redundant area answers content
// selector 1.
#pragma once

#include "primitives/eeprom/tQuartzEEPROMContentMap.h"

class tGarnetEEPROMContentMap final : public tQuartzEEPROMContentMap {
 public:
  tGarnetEEPROMContentMap(tSST25SeriesFlashEEPROM* flash, uint32_t simulated, const tStorageProfile& profile,
                          tStatus2& status)
      : tQuartzEEPROMContentMap(flash, simulated, profile, status) {}
};
