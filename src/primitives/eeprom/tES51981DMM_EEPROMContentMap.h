// The multimeter part of the student device's EEPROM: one 8-byte slot per
// multimeter range, gain (field 17) at +0 and offset (field 18) at +4 of
// the slot, in two areas (14693 and 14694) of the same layout. Fields are
// looked up by kind 4 and the range; the nineteen ranges and their slots
// are one table (kRanges).
//
// Its locate takes the values of the calibration layout's locate, in the
// same order (area 14693 address and size, area 14694 address and size,
// string base, string 14690 address, offset and size); only the areas are
// used. The area sizes come from the image: a slot whose end lies past the
// active area, once its size is known, is refused.
#pragma once

#include <cstdint>

#include "primitives/eeprom/iEEPROMContentMap.h"
#include "support/tPhysicalValue.h"

class tES51981DMM_EEPROMContentMap final : public iEEPROMContentMap {
 public:
  static constexpr uint32_t kKindMultimeter = 4;
  static constexpr uint32_t kSlotBytes = 8;
  static constexpr uint32_t kGainOffset = 0;    // field 17
  static constexpr uint32_t kOffsetOffset = 4;  // field 18

  struct tRangeSlot {
    tPhysicalValueRange range;
    uint32_t slot;
  };
  static constexpr uint16_t kVolts = 1;
  static constexpr tRangeSlot kRanges[] = {
      {{{-2, 0, 1}, {2, 0, 1}}, 0},       {{{-20, 0, 1}, {20, 0, 1}}, 1},    {{{-60, 0, 1}, {60, 0, 1}}, 2},
      {{{-200, -3, 1}, {200, -3, 1}}, 4}, {{{-2, 0, 3}, {2, 0, 3}}, 5},      {{{-20, 0, 3}, {20, 0, 3}}, 6},
      {{{-200, -3, 3}, {200, -3, 3}}, 9}, {{{-20, -3, 2}, {20, -3, 2}}, 10}, {{{-200, -3, 2}, {200, -3, 2}}, 11},
      {{{-1, 0, 2}, {1, 0, 2}}, 14},      {{{-20, -3, 4}, {20, -3, 4}}, 16}, {{{-200, -3, 4}, {200, -3, 4}}, 17},
      {{{-1, 0, 4}, {1, 0, 4}}, 20},      {{{0, 0, 5}, {200, 0, 5}}, 22},    {{{0, 0, 5}, {2, 3, 5}}, 23},
      {{{0, 0, 5}, {20, 3, 5}}, 24},      {{{0, 0, 5}, {200, 3, 5}}, 25},    {{{0, 0, 5}, {2, 6, 5}}, 26},
      {{{0, 0, 5}, {20, 6, 5}}, 27},
  };
  static constexpr uint32_t kRangeCount = sizeof kRanges / sizeof kRanges[0];

  // The slot of a range, or kNoValue for a null or unknown one.
  static uint32_t slotOf(const tPhysicalValueRange* range);

  explicit tES51981DMM_EEPROMContentMap(uint32_t simulated) : _simulated(simulated) {}
  ~tES51981DMM_EEPROMContentMap() override = default;

  // Nothing on a simulated device.
  void locate(const uint32_t (&layout)[8], tStatus2& status) override;
  void setAddressingMode(uint32_t mode, tStatus2& status) override;
  uint32_t getAddressingMode() const override { return _addressingMode; }
  void setActiveArea(uint32_t area, tStatus2& status) override;
  uint32_t getActiveArea() const override { return _activeArea; }
  // Kind 4, sub 0, extra 0, a known range and field 17 or 18; anything
  // else kErrIndexOutOfRange. The index is not used.
  void lookupField(uint32_t id, uint32_t kind, uint32_t index, const tPhysicalValueRange* range, uint32_t sub,
                   uint32_t& address, uint32_t& size, uint32_t extra, tStatus2& status) override;
  // kErrUnsupported.
  void lookupArray(uint32_t id, uint32_t& address, uint32_t& size, tStatus2& status) override;
  void lookupString(uint32_t id, uint32_t& address, uint32_t& size, tStatus2& status) override;
  void lookupIndexed(uint32_t kind, uint32_t row, uint32_t& address, uint32_t& size, tStatus2& status) override;
  uint32_t getAreaAddress(uint32_t area, tStatus2& status) override;
  uint32_t getAreaSize(uint32_t area, tStatus2& status) override;
  // kErrUnsupported and kNoValue.
  uint32_t getContentValueA(uint32_t selector, tStatus2& status) override;
  uint32_t getContentValueB(uint32_t selector, tStatus2& status) override;
  uint32_t getByteOrderMode() const override { return 1; }
  void readAuxiliaryValue(uint32_t& value, tStatus2& status) override;

  // Layout values 4 to 7 as located (kept for listings, used by no lookup).
  uint32_t layoutValue(uint32_t i) const { return i >= 4 && i < 8 ? _further[i - 4] : 0; }

 private:
  uint32_t _simulated;
  uint32_t _address14693 = nEEPROMContent::kNotLocated;
  uint32_t _address14694 = nEEPROMContent::kNotLocated;
  uint32_t _size14693 = 0;
  uint32_t _size14694 = 0;
  uint32_t _further[4] = {};
  uint32_t _activeArea = nEEPROMContent::kArea14693;
  uint32_t _addressingMode = nEEPROMContent::kRelativeToArea;
};
