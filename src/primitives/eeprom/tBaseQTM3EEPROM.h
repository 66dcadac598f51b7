// The base of the bridge EEPROM (and of the remote store): a byte cache of
// the whole store, the open mode, the byte-order rule, the device-specific
// node, and the three CRC-protected regions it names.
//
// Each region's place is a node field holding the store address of a u16
// length word; the data follows the length word and its u16 CRC the data:
//
//   region  field  data start     data length  warning on mismatch
//   1       64     field + 2      u16 at field kWarnRegion1CrcMismatch
//   0       66     field + 2      u16 at field kWarnRegion0CrcMismatch
//   2       68     field + 2      u16 at field kWarnRegion2CrcMismatch
//
// The stores lay them out as region 1, region 0, region 2 upwards (field 64
// lowest). A region-1 length of 0xFFFF marks an erased store, whose regions
// are neither checked nor refreshed. The lengths are the image's own words:
// a region whose CRC would lie past the store is a bad region, which every
// check reports as a mismatch and no refresh writes.
#pragma once

#include <cstdint>

#include "primitives/eeprom/storageProfile.h"
#include "primitives/eeprom/tEEPROMAccessor.h"
#include "primitives/eeprom/tEEPROMNode.h"
#include "support/moduleNew.h"
#include "support/tMemoryCache.h"

class tBaseQTM3EEPROM : public tEEPROMAccessor, public tEEPROMLayoutInfo, public tModuleObject {
 public:
  static constexpr uint32_t kRegionCount = 3;
  static constexpr uint32_t kErasedLength = 0xFFFF;

  ~tBaseQTM3EEPROM() override;
  tBaseQTM3EEPROM(const tBaseQTM3EEPROM&) = delete;
  tBaseQTM3EEPROM& operator=(const tBaseQTM3EEPROM&) = delete;

  // Cache bytes [address, address + size - 1]; an empty or outside range is
  // the cache's kErrRangeOutsideStorage. No open-mode check.
  void readCached(uint32_t address, uint32_t size, uint8_t* buffer, uint32_t byteOrderMode,
                  tStatus2& status) override;
  // Into the cache (changed bytes become dirty); no open-mode check, no
  // CRC refresh.
  void writeCached(uint32_t address, uint32_t size, const uint8_t* buffer, uint32_t byteOrderMode,
                   tStatus2& status) override;

  // The shared steps: the node (the walk, or address 4 on a remote
  // device) and, for a product with calibration data, the region table.
  // The derived store fills its cache first.
  void locateContent(tStatus2& status) override;
  uint32_t getRegion0Start(tStatus2& status) override { return regionValue(_regionStart[0], status); }
  uint32_t getRegion1Start(tStatus2& status) override { return regionValue(_regionStart[1], status); }
  uint32_t getRegion2Start(tStatus2& status) override { return regionValue(_regionStart[2], status); }
  uint32_t getRegion0Length(tStatus2& status) override { return regionValue(_regionLength[0], status); }
  uint32_t getRegion1Length(tStatus2& status) override { return regionValue(_regionLength[1], status); }
  uint32_t getRegion2Length(tStatus2& status) override { return regionValue(_regionLength[2], status); }
  const tQTM3EEPROMDeviceSpecificNode* getDeviceSpecificNode(tStatus2& status) override;

  // What the region table and the cache hold (listings, tests).
  uint32_t regionStart(uint32_t region) const { return region < kRegionCount ? _regionStart[region] : 0; }
  uint32_t regionLength(uint32_t region) const { return region < kRegionCount ? _regionLength[region] : 0; }
  // The region's CRC would lie past the store.
  bool regionIsBad(uint32_t region) const { return region < kRegionCount && _regionBad[region] != 0; }
  uint32_t protectedStart() const { return _protectedStart; }
  bool regionsChecked() const { return _regionsChecked != 0; }
  uint32_t openMode() const { return _openMode; }
  uint32_t size() const { return _size; }
  bool simulated() const { return _simulated != 0; }
  const tMemoryCache& cache() const { return _cache; }
  const tStorageProfile& profile() const { return _profile; }
  // The stored and the computed CRC of a region, from the cache.
  uint16_t storedCrc(uint32_t region, tStatus2& status) const;
  uint16_t computedCrc(uint32_t region, tStatus2& status) const;

  // Region check of one region (0, 1, 2; another index kErrIndexOutOfRange):
  // its mismatch warning over a clean status only.
  void checkRegion(uint32_t region, tStatus2& status);

 protected:
  // size 0: the cache's kErrValueTooLarge; 0xFFFFFFFF: kErrNotAllowed.
  tBaseQTM3EEPROM(const tStorageProfile& profile, uint32_t simulated, uint32_t size, uint8_t fill,
                  bool readFromCache, tStatus2& status);

  // Whether the region table applies: a product with calibration data, a
  // real device, and a store that is not erased.
  bool regionsApply() const;
  // The range walk after a read (check) or a write (the derived store's
  // refresh): only with regionsChecked, from protectedStart to the end of
  // region 2.
  void checkRange(uint32_t address, uint32_t size, tStatus2& status);
  template <class tVisit>
  void walkRange(uint32_t address, uint32_t size, tVisit&& visit);

  static void reverse(uint8_t* bytes, uint32_t size);

  tMemoryCache& mutableCache() { return _cache; }
  void setOpenMode(uint32_t mode) { _openMode = mode; }
  void setRegionsChecked(bool checked) { _regionsChecked = checked ? 1 : 0; }

 private:
  uint32_t regionValue(uint32_t value, tStatus2& status) const { return failed(status) ? 0 : value; }
  uint16_t readLengthWord(uint32_t address, tStatus2& status);

  tStorageProfile _profile;
  uint32_t _simulated;
  uint32_t _size;
  tMemoryCache _cache;
  uint32_t _protectedStart = 0;
  uint32_t _regionStart[kRegionCount] = {};
  uint32_t _regionLength[kRegionCount] = {};
  uint32_t _regionBad[kRegionCount] = {};
  uint32_t _regionsLocated = 0;
  uint32_t _regionsChecked = 0;
  uint32_t _openMode = nEEPROMOpenMode::kClosed;
  uint8_t _readFromCache;
  tModulePtr<tQTM3EEPROMDeviceSpecificNode> _node;
};

template <class tVisit>
void tBaseQTM3EEPROM::walkRange(uint32_t address, uint32_t size, tVisit&& visit) {
  if (!_profile.hasCalibration || _regionsChecked == 0 || address < _protectedStart) return;
  const uint64_t end2 = uint64_t{_regionStart[2]} + _regionLength[2];
  if (address >= end2) return;
  const uint64_t last = uint64_t{address} + size;
  uint64_t p = address;
  if (address < _regionStart[0]) {
    visit(1u);
    p = _regionStart[0];
    if (last < _regionStart[0]) return;
  }
  if (p < _regionStart[2]) {
    visit(0u);
    if (last < _regionStart[2]) return;
  }
  visit(2u);
}
