// The content map of the student device (EEPROM kind 9): its device
// calibration is laid out like every calibration area (an embedded
// tKcalEEPROMContentMap), its multimeter calibration has a layout of its
// own (an embedded tES51981DMM_EEPROMContentMap). Lookups of kinds 1 and 2
// go to the first, kind 4 to the second; the active area and the
// addressing mode reach both.
//
// Locating reads, from the cache of the remote store, four u16 area sizes
// at the addresses the device-specific node gives:
//
//   multimeter area 14693   node field 51983 + 18, size at that address
//   multimeter area 14694   node field 51981 + 18
//   calibration area 14693  node field 66 + 2
//   calibration area 14694  node field 64 + 2
//   strings                 node field 68 + 2 (string 14690 at + G)
//
// A node field the image does not have (0xFFFF) is refused with
// kErrUnsupported rather than taken as an address.
#pragma once

#include <cstdint>

#include "primitives/eeprom/tES51981DMM_EEPROMContentMap.h"
#include "primitives/eeprom/tKcalEEPROMContentMap.h"

class tEEPROMLayoutInfo;
class tEEPROMAccessor;
class tQTM3EEPROMDeviceSpecificNode;

class tEduLAB_EEPROMContentMap final : public iEEPROMContentMap {
 public:
  static constexpr uint16_t kNodeFieldMultimeter14693 = 51983;
  static constexpr uint16_t kNodeFieldMultimeter14694 = 51981;
  static constexpr uint16_t kNodeFieldCalibration14693 = 66;
  static constexpr uint16_t kNodeFieldCalibration14694 = 64;
  static constexpr uint16_t kNodeFieldStrings = 68;
  static constexpr uint32_t kMultimeterSkip = 18;
  static constexpr uint32_t kCalibrationSkip = 2;
  static constexpr uint32_t kString14690Offset = 20;
  static constexpr uint32_t kString14690Size = 10;

  // layout and accessor are the two faces of the remote store, which
  // outlives the map.
  tEduLAB_EEPROMContentMap(tEEPROMLayoutInfo* layout, tEEPROMAccessor* accessor, uint32_t simulated,
                           const tStorageProfile& profile, tStatus2& status);
  ~tEduLAB_EEPROMContentMap() override = default;

  // Nothing on a simulated device; no store: kErrMissingObject. Only the
  // seventh layout value (G) is used.
  void locate(const uint32_t (&layout)[8], tStatus2& status) override;
  void setAddressingMode(uint32_t mode, tStatus2& status) override;
  uint32_t getAddressingMode() const override { return _addressingMode; }
  void setActiveArea(uint32_t area, tStatus2& status) override;
  uint32_t getActiveArea() const override { return _activeArea; }
  // Kinds 1 and 2: the calibration map; kind 4: the multimeter map; other
  // kinds kErrIndexOutOfRange.
  void lookupField(uint32_t id, uint32_t kind, uint32_t index, const tPhysicalValueRange* range, uint32_t sub,
                   uint32_t& address, uint32_t& size, uint32_t extra, tStatus2& status) override;
  void lookupArray(uint32_t id, uint32_t& address, uint32_t& size, tStatus2& status) override;
  void lookupString(uint32_t id, uint32_t& address, uint32_t& size, tStatus2& status) override;
  // The composite has no indexed locations, area addresses, content values
  // or auxiliary value: kErrUnsupported (areas 0, values kNoValue).
  void lookupIndexed(uint32_t kind, uint32_t row, uint32_t& address, uint32_t& size, tStatus2& status) override;
  uint32_t getAreaAddress(uint32_t area, tStatus2& status) override;
  uint32_t getAreaSize(uint32_t area, tStatus2& status) override;
  uint32_t getContentValueA(uint32_t selector, tStatus2& status) override;
  uint32_t getContentValueB(uint32_t selector, tStatus2& status) override;
  uint32_t getByteOrderMode() const override { return 1; }
  void readAuxiliaryValue(uint32_t& value, tStatus2& status) override;

  tKcalEEPROMContentMap& calibration() { return _calibration; }
  tES51981DMM_EEPROMContentMap& multimeter() { return _multimeter; }
  uint32_t stringBase() const { return _stringBase; }
  uint32_t string14690Address() const { return _string14690Address; }

 private:
  // The store address a node field names, plus skip, and the u16 there.
  bool areaAt(const tQTM3EEPROMDeviceSpecificNode& node, uint16_t field, uint32_t skip, uint32_t& address,
              uint32_t& size, tStatus2& status);

  tEEPROMLayoutInfo* _layout;
  tEEPROMAccessor* _accessor;
  uint32_t _simulated;
  tKcalEEPROMContentMap _calibration;
  tES51981DMM_EEPROMContentMap _multimeter;
  uint32_t _stringBase = nEEPROMContent::kNotLocated;
  uint32_t _string14690Address = nEEPROMContent::kNotLocated;
  uint32_t _string14690Offset = 0;
  uint32_t _string14690Size = 0;
  uint32_t _activeArea = nEEPROMContent::kArea14693;
  uint32_t _addressingMode = nEEPROMContent::kRelativeToArea;
};
