// The content maps that take their layout from values read out of a board
// image (the kcal map's eight layout words, its block count from the
// product's profile) and the multimeter map, over arbitrary layouts,
// addressing modes, active areas and every key a facade can pass (ids,
// kinds, indexes, ranges, subs, rows, selectors).
//
// What must hold: nothing reads or writes out of bounds or trips a check
// of the fuzz build (a wrapped sum, a narrowing that changes a value); a
// field or array the map answers without an error (it computes those from
// the layout) is a range that does not wrap 32 bits. Strings and areas are
// the layout's own words; the store bounds what is read through them.
#include <cstddef>
#include <cstdint>

#include "contentMapWalk.h"
#include "primitives/eeprom/tES51981DMM_EEPROMContentMap.h"
#include "primitives/eeprom/tKcalEEPROMContentMap.h"
#include "support/tPhysicalValue.h"

using namespace nContentMapWalk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tReader in{data, size};
  const uint8_t which = in.byte();
  if (which & 1) {
    tES51981DMM_EEPROMContentMap map(which >> 1 & 1);
    uint32_t layout[8];
    for (uint32_t& word : layout) word = in.word();
    tStatus2 status;
    map.locate(layout, status);
    walk(map, in);
    return 0;
  }
  tStorageProfile profile;
  profile.busKind = in.byte();
  profile.storeSize = in.word();
  profile.hasCalibration = (which & 2) != 0;
  profile.calibration.aiCalibrationBlocks = in.byte();
  profile.calibration.bytesAfterAIBlocks = in.word() & 0xFFFF;
  profile.calibration.tableLength = in.word() & 0xFFFF;
  tStatus2 status;
  tKcalEEPROMContentMap map(profile, status);
  if (status.isFatal()) return 0;
  uint32_t layout[8];
  for (uint32_t& word : layout) word = in.word();
  map.locate(layout, status);
  walk(map, in);
  return 0;
}
