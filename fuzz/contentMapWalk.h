// The walk of the content-map fuzz targets: every key a facade can pass
// (ids, kinds, indexes, ranges, subs, rows, selectors) over each active area
// and addressing mode, some from the input. A field or array the map
// answers without an error (it computes those from the layout) is a range
// that does not wrap 32 bits; strings and areas are the layout's own words,
// bounded by the store. Each answered range goes to the target's reader,
// which may read it through a store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>

#include "fuzzInput.h"
#include "primitives/eeprom/iEEPROMContentMap.h"
#include "status/tStatus2.h"
#include "support/tPhysicalValue.h"

namespace nContentMapWalk {

using nFuzzInput::broken;
using nFuzzInput::tReader;

inline constexpr tPhysicalValueRange kRanges[] = {
    {{-10, 0, 1}, {10, 0, 1}}, {{-5, 0, 1}, {5, 0, 1}},  {{-1, 0, 1}, {1, 0, 1}},   {{-2, 0, 1}, {2, 0, 1}},
    {{0, 0, 5}, {2, 3, 5}},    {{-20, -3, 2}, {20, -3, 2}}, {{-200, -3, 4}, {200, -3, 4}}, {{0, 0, 1}, {0, 0, 1}},
};

// An area not located answers its marker plus the offset (nothing is read
// there), which may wrap.
inline void mustNotWrap(uint32_t address, uint32_t size, const tStatus2& status, bool unlocated) {
  if (status.isFatal() || unlocated) return;
  if (uint64_t{address} + size > uint64_t{1} << 32) broken();
}

inline bool unlocatedNow(iEEPROMContentMap& map) {
  if (map.getAddressingMode() != nEEPROMContent::kRelativeToArea) return false;
  const uint32_t area = map.getActiveArea() == nEEPROMContent::kArea14693 ? nEEPROMContent::kArea14693
                                                                          : nEEPROMContent::kArea14694;
  tStatus2 status;
  return map.getAreaAddress(area, status) == nEEPROMContent::kNotLocated;
}

// Every range the map answers is handed to `answered` (address, size).
using tAnswered = std::function<void(uint32_t address, uint32_t size)>;

inline void walk(iEEPROMContentMap& map, tReader& in, const tAnswered& answered = {}) {
  for (uint32_t area : {nEEPROMContent::kArea14693, nEEPROMContent::kArea14694, in.word()}) {
    tStatus2 active;
    map.setActiveArea(area, active);
    for (uint32_t mode : {0u, nEEPROMContent::kRelativeToArea, uint32_t{in.byte()}}) {
      tStatus2 addressing;
      map.setAddressingMode(mode, addressing);
      const bool unlocated = unlocatedNow(map);
      for (uint32_t id : {10u, 15u, 16u, 17u, 18u, 19u, uint32_t{in.byte()}}) {
        for (uint32_t kind : {1u, 2u, 4u, uint32_t{in.byte()}}) {
          const uint8_t pick = in.byte();
          const tPhysicalValueRange* range = pick % 9 == 8 ? nullptr : &kRanges[pick % 9];
          const uint32_t index = in.byte();
          const uint32_t sub = in.byte() % 6;
          tStatus2 status;
          uint32_t address = 0, size = 0;
          map.lookupField(id, kind, index, range, sub, address, size, 0, status);
          mustNotWrap(address, size, status, unlocated);
          if (!status.isFatal() && !unlocated && answered) answered(address, size);
        }
      }
    }
    for (uint32_t id : {nEEPROMContent::kArray14687, nEEPROMContent::kArray14688, nEEPROMContent::kArray14689,
                        nEEPROMContent::kArray15914, in.word()}) {
      tStatus2 status;
      uint32_t address = 0, size = 0;
      map.lookupArray(id, address, size, status);
      const bool unlocated = unlocatedNow(map);
      mustNotWrap(address, size, status, unlocated);
      if (!status.isFatal() && !unlocated && answered) answered(address, size);
    }
    for (uint32_t id : {nEEPROMContent::kString14690, nEEPROMContent::kString14691, nEEPROMContent::kString14692,
                        in.word()}) {
      tStatus2 status;
      uint32_t address = 0, size = 0;
      map.lookupString(id, address, size, status);  // the layout's own words: the store bounds them
      if (!status.isFatal() && answered) answered(address, size);
    }
    for (uint32_t row = 0; row < 4; ++row) {
      tStatus2 status;
      uint32_t address = 0, size = 0;
      map.lookupIndexed(in.byte() % 4, row, address, size, status);
      if (!status.isFatal() && answered) answered(address, size);
    }
  }
  for (uint32_t area : {nEEPROMContent::kArea14693, nEEPROMContent::kArea14694, in.word()}) {
    tStatus2 status;
    map.getAreaAddress(area, status);
    map.getAreaSize(area, status);
  }
  for (uint32_t selector : {0u, 1u, uint32_t{in.byte()}}) {
    tStatus2 status;
    map.getContentValueA(selector, status);
    map.getContentValueB(selector, status);
  }
}

}  // namespace nContentMapWalk
