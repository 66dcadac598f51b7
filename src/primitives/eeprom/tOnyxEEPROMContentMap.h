// The content map of the Onyx bridge EEPROM and of the USB devices' EEPROM
// (and, through tUSBJasperEEPROMContentMap, the USB Jasper boards): the
// calibration areas and the strings are the store's three CRC-protected
// regions; field 10 and the indexed locations come from the device-specific
// node:
//
//   field 10, entry i (0 to 3)   the address in node field 48 + i, 4 bytes
//   indexed row 0                node field 16 + 0 (kind 2) or + 4 (kind 0), 4 bytes
//   indexed rows 1 and 2         node field 17 + row - 1 (kind 2) or + row + 1 (kind 0), 1 byte
//
// A node field the image does not have (kFieldAbsent) fails its lookup with
// kErrUnsupported.
#pragma once

#include <cstdint>

#include "primitives/eeprom/tKcalEEPROMContentMap.h"

class tEEPROMAccessor;
class tEEPROMLayoutInfo;

class tOnyxEEPROMContentMap : public tKcalEEPROMContentMap {
 public:
  static constexpr uint32_t kField10Entries = 4;
  static constexpr uint16_t kNodeField10First = 48;
  static constexpr uint16_t kNodeRow0Base = 16;
  static constexpr uint16_t kNodeRows12Base = 17;
  static constexpr uint32_t kString14690Offset = 20;
  static constexpr uint32_t kString14690Size = 10;

  // layout and accessor are the two faces of one store (the calibration
  // subsystem's, outliving the map). cached: the store is kept open and
  // read from its cache (remote devices); 0 opens and closes it around the
  // location.
  tOnyxEEPROMContentMap(tEEPROMLayoutInfo* layout, tEEPROMAccessor* accessor, uint32_t simulated,
                        const tStorageProfile& profile, tStatus2& status, uint8_t cached);
  ~tOnyxEEPROMContentMap() override = default;

  // Nothing on a simulated device; no store: kErrMissingObject.
  void locate(const uint32_t (&layout)[8], tStatus2& status) override;
  void lookupField(uint32_t id, uint32_t kind, uint32_t index, const tPhysicalValueRange* range, uint32_t sub,
                   uint32_t& address, uint32_t& size, uint32_t extra, tStatus2& status) override;
  void lookupIndexed(uint32_t kind, uint32_t row, uint32_t& address, uint32_t& size, tStatus2& status) override;

  // The node words as located: field-10 entries 0 to 3, row-0 base, rows
  // 1-2 base.
  uint32_t nodeWord(uint32_t i) const { return i < kNodeWords ? _nodeWords[i] : 0; }
  bool cached() const { return _cached != 0; }

 protected:
  void setCached(uint8_t cached) { _cached = cached; }

 private:
  static constexpr uint32_t kNodeWords = 6;

  tEEPROMLayoutInfo* _layout;
  tEEPROMAccessor* _accessor;
  uint32_t _simulated;
  tStorageProfile _profile;
  // Zero until located, so a simulated device reads its (zero) store.
  uint32_t _nodeWords[kNodeWords] = {};
  uint8_t _cached;
};
