// The content map of the flash boards (Quartz and Jasper, and through
// tGarnetEEPROMContentMap the Garnet and Beryl boards): the calibration
// areas, the strings and the per-board table are cached regions of the
// serial flash, found through its region queries.
//
// Field 10 (any kind) is a u32 of the per-board table, entry i at table
// + 14 + 4 i; the indexed locations lie in the same table:
//
//   row  kind 2        kind 0
//   0    +2, 4 bytes   +6, 4 bytes
//   1    +10, 1 byte   +12, 1 byte
//   2    +11, 1 byte   +13, 1 byte
//
// A row past the table, or a field-10 entry that would end past the
// located table, is refused (kErrIndexOutOfRange). On a simulated device
// the table is never located: an answer is its marker plus the offset,
// modulo 2^32, as an unlocated calibration area's is.
#pragma once

#include <cstdint>

#include "primitives/eeprom/tKcalEEPROMContentMap.h"

class tSST25SeriesFlashEEPROM;

class tQuartzEEPROMContentMap : public tKcalEEPROMContentMap {
 public:
  static constexpr uint32_t kField10Offset = 14;
  static constexpr uint32_t kString14690Offset = 20;
  static constexpr uint32_t kString14690Size = 10;

  // The flash is the calibration subsystem's and must outlive the map.
  tQuartzEEPROMContentMap(tSST25SeriesFlashEEPROM* flash, uint32_t simulated, const tStorageProfile& profile,
                          tStatus2& status);
  ~tQuartzEEPROMContentMap() override = default;

  // Nothing on a simulated device; no flash: kErrMissingObject.
  void locate(const uint32_t (&layout)[8], tStatus2& status) override;
  void lookupField(uint32_t id, uint32_t kind, uint32_t index, const tPhysicalValueRange* range, uint32_t sub,
                   uint32_t& address, uint32_t& size, uint32_t extra, tStatus2& status) override;
  void lookupIndexed(uint32_t kind, uint32_t row, uint32_t& address, uint32_t& size, tStatus2& status) override;
  // Selector 0: node fields 80 (A) and 81 (B) as the flash kept them;
  // selector 1: the redundant area's cache address (A) and length (B);
  // another: kErrUnsupported and kNoValue.
  uint32_t getContentValueA(uint32_t selector, tStatus2& status) override;
  uint32_t getContentValueB(uint32_t selector, tStatus2& status) override;

  uint32_t tableAddress() const { return _tableAddress; }
  uint32_t tableLength() const { return _tableLength; }

 private:
  // The address of a byte of the per-board table.
  uint32_t inTable(uint64_t offset) const;

  tSST25SeriesFlashEEPROM* _flash;
  uint32_t _simulated;
  uint32_t _tableAddress = nEEPROMContent::kNotLocated;
  uint32_t _tableLength = 0;
};
