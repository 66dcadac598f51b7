// The calibration layout the board families share. Each calibration area:
//
//   offset     content
//   0          array 14687, 8 bytes
//   8          array 14688, 4 bytes
//   12         array 14689, 4 bytes
//   16         N AI blocks (kind 1) of B1 bytes, block i for index i
//   16 + K1    AO blocks (kind 2) of B2 bytes; array 15914 (4 N bytes)
//              starts at the same offset
//
// (K1 = B1 x N; N is the count of AI calibration blocks, 0 on a product
// without AI.) An AI block holds four mode records of M bytes (mode
// indexes 0 to 3), then range records of 8 bytes from R1 (range categories
// 0 to 6); an AO block one mode record, then range records from R2
// (categories 0 to 3). Mode record: field 19 at 0 (1 byte), 18 at 1, 17 at
// 5, 16 at 9, 15 at 13. Range record: 17 at 0, 18 at 4.
//
// Calibration data is outside input to whoever asks for it, and so are the
// keys: an AI index of N or more, or a field whose end would lie past the
// active area (once the area's size is known), is refused with
// kErrIndexOutOfRange rather than answered with another block's address.
#pragma once

#include <cstdint>

#include "primitives/eeprom/iEEPROMContentMap.h"
#include "primitives/eeprom/storageProfile.h"

struct tPhysicalValueRange;

class tKcalEEPROMContentMap : public iEEPROMContentMap {
 public:
  struct tBlockLayout {
    uint32_t modeRecordSize;    // M
    uint32_t rangeRecordSize;   // 8
    uint32_t aiRangeOffset;     // R1
    uint32_t aiBlockSize;       // B1
    uint32_t aoRangeOffset;     // R2
    uint32_t aoBlockSize;       // B2
    uint32_t aiRangeCategories; // categories an AI block has records for
  };
  static constexpr tBlockLayout kBoardBlocks = {17, 8, 68, 124, 17, 49, 7};
  static constexpr uint32_t kAIBlocksOffset = 16;
  static constexpr uint32_t kAORangeCategories = 4;

  // N comes from the profile (the storage profile of the product).
  tKcalEEPROMContentMap(const tStorageProfile& profile, tStatus2& status);
  ~tKcalEEPROMContentMap() override = default;

  // Stores the values: area 14693 address and size, area 14694 address and
  // size, string base, string 14690 address, offset and size.
  void locate(const uint32_t (&layout)[8], tStatus2& status) override;
  void setAddressingMode(uint32_t mode, tStatus2& status) override;
  uint32_t getAddressingMode() const override { return _addressingMode; }
  void setActiveArea(uint32_t area, tStatus2& status) override;
  uint32_t getActiveArea() const override { return _activeArea; }
  void lookupField(uint32_t id, uint32_t kind, uint32_t index, const tPhysicalValueRange* range, uint32_t sub,
                   uint32_t& address, uint32_t& size, uint32_t extra, tStatus2& status) override;
  void lookupArray(uint32_t id, uint32_t& address, uint32_t& size, tStatus2& status) override;
  void lookupString(uint32_t id, uint32_t& address, uint32_t& size, tStatus2& status) override;
  // Never reached through the maps the boards build; refuses every key.
  void lookupIndexed(uint32_t kind, uint32_t row, uint32_t& address, uint32_t& size, tStatus2& status) override;
  uint32_t getAreaAddress(uint32_t area, tStatus2& status) override;
  uint32_t getAreaSize(uint32_t area, tStatus2& status) override;
  // kErrUnsupported and kNoValue.
  uint32_t getContentValueA(uint32_t selector, tStatus2& status) override;
  uint32_t getContentValueB(uint32_t selector, tStatus2& status) override;
  uint32_t getByteOrderMode() const override;

  // Sub 1 to 4 → mode index 0 to 3; another sub kErrIndexOutOfRange.
  virtual uint32_t getModeIndex(uint32_t sub, tStatus2& status);
  // The seven categories; a null or unknown range kErrIndexOutOfRange and
  // kNoValue.
  virtual uint32_t getRangeCategory(const tPhysicalValueRange* range, tStatus2& status);

  uint32_t aiBlockCount() const { return _aiBlocks; }
  const tBlockLayout& blocks() const { return _blocks; }
  // K1: the bytes of the AI blocks.
  uint32_t aiAreaLength() const { return _blocks.aiBlockSize * _aiBlocks; }

 protected:
  // The category of a range among the first `count` of the table (0 to
  // 6), or kNoValue.
  static uint32_t categoryOf(const tPhysicalValueRange* range, uint32_t count);
  void setBlockLayout(const tBlockLayout& blocks) { _blocks = blocks; }
  // What the board maps' locate sets.
  void setAreas(uint32_t address14693, uint32_t size14693, uint32_t address14694, uint32_t size14694);
  void setStrings(uint32_t base, uint32_t offset14690, uint32_t size14690);
  // The active area's address in mode 1, else 0.
  uint32_t areaBase() const;

 private:
  // The field's offset within a calibration area; false with the status
  // set when the keys name none.
  bool fieldOffset(uint32_t id, uint32_t kind, uint32_t index, const tPhysicalValueRange* range, uint32_t sub,
                   uint64_t& offset, tStatus2& status);
  // Refuses a field or array that would end past the active area.
  bool fitsArea(uint64_t offset, uint32_t size, tStatus2& status) const;

  uint32_t _address14693 = nEEPROMContent::kNotLocated;
  uint32_t _address14694 = nEEPROMContent::kNotLocated;
  uint32_t _stringBase = nEEPROMContent::kNotLocated;
  uint32_t _string14690Address = nEEPROMContent::kNotLocated;
  uint32_t _size14693 = 0;
  uint32_t _size14694 = 0;
  uint32_t _string14690Offset = 0;
  uint32_t _string14690Size = 0;
  tBlockLayout _blocks{};
  uint32_t _aiBlocks = 0;
  uint32_t _activeArea = nEEPROMContent::kArea14693;
  uint32_t _addressingMode = nEEPROMContent::kRelativeToArea;
};
