/*
 * Turns content keys into EEPROM addresses and sizes for the calibration areas and three strings;
 * it only computes and never touches the store. A field lookup first finds the offset within an
 * area from block, record and field, then checks that offset against the active area, and only
 * then adds the area's base. Arrays take the same last two steps, while strings bypass areas and
 * addressing mode altogether. The answers depend on state set beforehand: the area and string
 * locations, the addressing mode, the active area and the block sizes.
 */
#include "primitives/eeprom/tKcalEEPROMContentMap.h"

#include "primitives/eeprom/tEEPROMAccessor.h"
#include "support/status.h"
#include "support/tPhysicalValue.h"
#include "support/tStatusRecord.h"

namespace {

constexpr const char* kFile = "tKcalEEPROMContentMap";
constexpr uint16_t kVolts = 1;

// The calibration ranges, symmetric about 0, in category order.
struct tRangeEnd {
  // The value is mantissa times ten to the exponent, so {500, -3} is 0.5 V.
  int32_t mantissa;
  int16_t exponent;
};
// The position in this table is the category number and so picks the range record: reordering or
// inserting a row would move every later record. AO lookups use only the first four rows, 10 V
// down to 1 V.
constexpr tRangeEnd kCategoryHigh[] = {{10, 0}, {5, 0}, {2, 0}, {1, 0}, {500, -3}, {200, -3}, {100, -3}};
constexpr uint32_t kCategoryCount = sizeof kCategoryHigh / sizeof kCategoryHigh[0];

struct tRecordField {
  uint32_t id;
  uint32_t offset;
};
// Mode record and range record layouts.
constexpr tRecordField kModeRecord[] = {{19, 0}, {18, 1}, {17, 5}, {16, 9}, {15, 13}};
constexpr tRecordField kRangeRecord[] = {{17, 0}, {18, 4}};

// Leaves offset untouched when the record has no such field, so callers must act on the result.
// Field 17, for example, sits at 5 in a mode record but at 0 in a range record, which is why the
// table is passed in.
template <size_t n>
bool recordOffset(const tRecordField (&table)[n], uint32_t id, uint32_t& offset) {
  for (const tRecordField& field : table) {
    if (field.id == id) {
      offset = field.offset;
      return true;
    }
  }
  return false;
}

// Arrays of the area layout: id, offset, bytes. The one at the AO blocks'
// offset has `size` bytes per AI block.
struct tArrayEntry {
  uint32_t id;
  uint32_t offset;
  uint32_t size;
  bool atAOBlocks;
};
// For the last entry the offset column is ignored: lookupArray works out the start from the AI
// block count.
constexpr tArrayEntry kArrays[] = {
    {nEEPROMContent::kArray14687, 0, 8, false},
    {nEEPROMContent::kArray14688, 8, 4, false},
    {nEEPROMContent::kArray14689, 12, 4, false},
    {nEEPROMContent::kArray15914, 0, 4, true},
};

}  // namespace

tKcalEEPROMContentMap::tKcalEEPROMContentMap(const tStorageProfile& profile, tStatus2& status) {
  if (failed(status)) return;
  _blocks = kBoardBlocks;
  // Without calibration the count is 0: every AI index is then refused and the AO blocks start
  // directly at offset 16.
  _aiBlocks = profile.hasCalibration ? profile.calibration.aiCalibrationBlocks : 0;
}

// The order of the eight values is fixed by position. The address of string 14690 is taken as
// given here, whereas setStrings derives it from base and offset.
void tKcalEEPROMContentMap::locate(const uint32_t (&layout)[8], tStatus2& status) {
  if (failed(status)) return;
  setAreas(layout[0], layout[1], layout[2], layout[3]);
  _stringBase = layout[4];
  _string14690Address = layout[5];
  _string14690Offset = layout[6];
  _string14690Size = layout[7];
}

void tKcalEEPROMContentMap::setAreas(uint32_t address14693, uint32_t size14693, uint32_t address14694,
                                     uint32_t size14694) {
  _address14693 = address14693;
  _size14693 = size14693;
  _address14694 = address14694;
  _size14694 = size14694;
}

void tKcalEEPROMContentMap::setStrings(uint32_t base, uint32_t offset14690, uint32_t size14690) {
  _stringBase = base;
  _string14690Offset = offset14690;
  _string14690Size = size14690;
  _string14690Address = base + offset14690;
}

// The mode is stored unchecked. Anything but kRelativeToArea makes areaBase 0 and lifts the area
// size limit in fitsArea, so lookups then answer offsets within an area.
void tKcalEEPROMContentMap::setAddressingMode(uint32_t mode, tStatus2& status) {
  if (failed(status)) return;
  _addressingMode = mode;
}

void tKcalEEPROMContentMap::setActiveArea(uint32_t area, tStatus2& status) {
  if (failed(status)) return;
  _activeArea = area;
}

// Any active area other than 14693 counts as 14694, here as in fitsArea, getAreaAddress and
// getAreaSize.
uint32_t tKcalEEPROMContentMap::areaBase() const {
  if (_addressingMode != nEEPROMContent::kRelativeToArea) return 0;
  return _activeArea == nEEPROMContent::kArea14693 ? _address14693 : _address14694;
}

// With an area size of 264 and two AI blocks, array 15914 starts at 16 + 248 = 264 and ends at
// 272, so it is refused. The 64-bit offset keeps a huge index from wrapping round into a valid
// looking address.
bool tKcalEEPROMContentMap::fitsArea(uint64_t offset, uint32_t size, tStatus2& status) const {
  const uint32_t areaSize = _activeArea == nEEPROMContent::kArea14693 ? _size14693 : _size14694;
  // Offsets must stay addresses, also once a located area's address is
  // added (both come from the image; an area not located keeps its marker
  // plus the offset); in mode 1 a located area also bounds them.
  const bool bounded = _addressingMode == nEEPROMContent::kRelativeToArea && areaSize != 0;
  const uint64_t base = areaBase() == nEEPROMContent::kNotLocated ? 0 : areaBase();
  if (base + offset + size > 0xFFFFFFFFull || (bounded && offset + size > areaSize)) {
    setStatus(status, kErrIndexOutOfRange, kFile, __LINE__);
    return false;
  }
  return true;
}

// Rows are tried in order and the scan stops at count or the table's end, whichever comes first. A
// null range gives kNoValue without setting a status, which leaves the choice of error to the
// caller.
uint32_t tKcalEEPROMContentMap::categoryOf(const tPhysicalValueRange* range, uint32_t count) {
  if (range == nullptr) return nEEPROMContent::kNoValue;
  for (uint32_t c = 0; c < count && c < kCategoryCount; ++c) {
    const tPhysicalValueRange known = {{-kCategoryHigh[c].mantissa, kCategoryHigh[c].exponent, kVolts},
                                       {kCategoryHigh[c].mantissa, kCategoryHigh[c].exponent, kVolts}};
    // A range that cannot be brought to the table's exponents is simply not
    // this category.
    int32_t code = 0;
    // The code is local to one pass, so a failed comparison neither reaches the caller's status
    // nor spoils the next row.
    if (tPhysicalValueRange::equals(*range, known, tStatusRef::of(code))) return c;
  }
  return nEEPROMContent::kNoValue;
}

// The 0 returned on failure is also a valid mode index, so a caller has to look at the status, as
// fieldOffset does.
uint32_t tKcalEEPROMContentMap::getModeIndex(uint32_t sub, tStatus2& status) {
  if (failed(status)) return 0;
  if (sub < 1 || sub > 4) {
    setStatus(status, kErrIndexOutOfRange, kFile, __LINE__);
    return 0;
  }
  return sub - 1;
}

uint32_t tKcalEEPROMContentMap::getRangeCategory(const tPhysicalValueRange* range, tStatus2& status) {
  if (failed(status)) return nEEPROMContent::kNoValue;
  const uint32_t category = categoryOf(range, kCategoryCount);
  if (category == nEEPROMContent::kNoValue) setStatus(status, kErrIndexOutOfRange, kFile, __LINE__);
  return category;
}

// Sub selects the record type: 0 means a range record, found through range, and other accepted
// values mean a mode record, for which range is ignored. The result is relative to the area's
// start; neither base nor size limit is applied yet.
bool tKcalEEPROMContentMap::fieldOffset(uint32_t id, uint32_t kind, uint32_t index, const tPhysicalValueRange* range,
                                        uint32_t sub, uint64_t& offset, tStatus2& status) {
  uint32_t inRecord = 0;
  if (kind == nEEPROMContent::kKindAI) {
    if (index >= _aiBlocks) {
      setStatus(status, kErrIndexOutOfRange, kFile, __LINE__);
      return false;
    }
    if (sub == 0) {
      const uint32_t c = getRangeCategory(range, status);
      if (failed(status)) return false;
      // The table may know a category for which the block layout has no record, since
      // setBlockLayout can set a smaller count; without this check the offset would run into the
      // next block.
      if (c >= _blocks.aiRangeCategories || !recordOffset(kRangeRecord, id, inRecord)) {
        setStatus(status, kErrIndexOutOfRange, kFile, __LINE__);
        return false;
      }
      // For field 18 of the 1 V range, category 3, this gives 4 + 68 + 8 x 3 = 96. In block 1 the
      // final offset is then 16 + 124 + 96 = 236.
      inRecord += _blocks.aiRangeOffset + _blocks.rangeRecordSize * c;
    } else if (sub <= 4) {
      const uint32_t m = getModeIndex(sub, status);
      uint32_t f = 0;
      if (failed(status)) return false;
      if (!recordOffset(kModeRecord, id, f)) {
        setStatus(status, kErrIndexOutOfRange, kFile, __LINE__);
        return false;
      }
      // Sub 3 with field 17 is mode index 2, giving 17 x 2 + 5 = 39 within the block.
      inRecord = _blocks.modeRecordSize * m + f;
    } else {
      setStatus(status, kErrIndexOutOfRange, kFile, __LINE__);
      return false;
    }
    offset = kAIBlocksOffset + uint64_t{_blocks.aiBlockSize} * index + inRecord;
    return true;
  }
  if (kind == nEEPROMContent::kKindAO) {
    if (sub == 0) {
      // Calls categoryOf directly with the AO limit, so 0.5 V and below are refused, and an
      // override of getRangeCategory has no effect on AO lookups.
      const uint32_t c = categoryOf(range, kAORangeCategories);
      if (c == nEEPROMContent::kNoValue || !recordOffset(kRangeRecord, id, inRecord)) {
        setStatus(status, kErrIndexOutOfRange, kFile, __LINE__);
        return false;
      }
      inRecord += _blocks.aoRangeOffset + _blocks.rangeRecordSize * c;
    } else if (sub == 1) {
      if (!recordOffset(kModeRecord, id, inRecord)) {
        setStatus(status, kErrIndexOutOfRange, kFile, __LINE__);
        return false;
      }
    } else {
      setStatus(status, kErrIndexOutOfRange, kFile, __LINE__);
      return false;
    }
    // The AO blocks follow the last AI block. With two AI blocks, field 17 of the 2 V range in AO
    // block 1 lies at 16 + 248 + 49 + (17 + 8 x 2) = 346.
    offset = kAIBlocksOffset + uint64_t{aiAreaLength()} + uint64_t{_blocks.aoBlockSize} * index + inRecord;
    return true;
  }
  setStatus(status, kErrIndexOutOfRange, kFile, __LINE__);
  return false;
}

void tKcalEEPROMContentMap::lookupField(uint32_t id, uint32_t kind, uint32_t index, const tPhysicalValueRange* range,
                                        uint32_t sub, uint32_t& address, uint32_t& size, uint32_t /*extra*/,
                                        tStatus2& status) {
  if (failed(status)) return;
  // Cleared first so that a refused key leaves 0 and 0; a status that had already failed leaves
  // both outputs as they were.
  address = 0;
  size = 0;
  uint64_t offset = 0;
  if (!fieldOffset(id, kind, index, range, sub, offset, status)) return;
  const uint32_t bytes = id == nEEPROMContent::kField19 ? 1 : 4;
  // Must come before the base is added, because the check expects an offset within the area and
  // adds the base itself.
  if (!fitsArea(offset, bytes, status)) return;
  address = static_cast<uint32_t>(offset + areaBase());
  size = bytes;
}

// Unlike lookupField, a refusal here leaves address and size unchanged.
void tKcalEEPROMContentMap::lookupArray(uint32_t id, uint32_t& address, uint32_t& size, tStatus2& status) {
  if (failed(status)) return;
  for (const tArrayEntry& entry : kArrays) {
    if (entry.id != id) continue;
    const uint64_t offset = entry.atAOBlocks ? kAIBlocksOffset + uint64_t{aiAreaLength()} : entry.offset;
    // Two AI blocks give 4 x 2 = 8 bytes; with none the lookup still succeeds, with size 0.
    const uint32_t bytes = entry.atAOBlocks ? entry.size * _aiBlocks : entry.size;
    if (!fitsArea(offset, bytes, status)) return;
    address = static_cast<uint32_t>(offset + areaBase());
    size = bytes;
    return;
  }
  setStatus(status, kErrIndexOutOfRange, kFile, __LINE__);
}

void tKcalEEPROMContentMap::lookupString(uint32_t id, uint32_t& address, uint32_t& size, tStatus2& status) {
  if (failed(status)) return;
  switch (id) {
    case nEEPROMContent::kString14692:
      address = _stringBase;
      size = 10;
      return;
    // The highest base accepted is 0xFFFFFFEB, where both ten-byte strings end at 0xFFFFFFFF and
    // the sum still fits 32 bits.
    case nEEPROMContent::kString14691:
      // The base comes from the image: one whose second string would wrap
      // past the address space names no place in the store.
      if (_stringBase > 0xFFFFFFFFu - 20) return void(setStatus(status, kErrIndexOutOfRange, kFile, __LINE__));
      address = _stringBase + 10;
      size = 10;
      return;
    case nEEPROMContent::kString14690:
      address = _string14690Address;
      size = _string14690Size;
      return;
    default: setStatus(status, kErrIndexOutOfRange, kFile, __LINE__); return;
  }
}

void tKcalEEPROMContentMap::lookupIndexed(uint32_t, uint32_t, uint32_t&, uint32_t&, tStatus2& status) {
  if (failed(status)) return;
  setStatus(status, kErrIndexOutOfRange, kFile, __LINE__);
}

// An area that was not located answers kNotLocated here and 0 from getAreaSize, both without an
// error.
uint32_t tKcalEEPROMContentMap::getAreaAddress(uint32_t area, tStatus2& status) {
  if (failed(status)) return 0;
  return area == nEEPROMContent::kArea14693 ? _address14693 : _address14694;
}

uint32_t tKcalEEPROMContentMap::getAreaSize(uint32_t area, tStatus2& status) {
  if (failed(status)) return 0;
  return area == nEEPROMContent::kArea14693 ? _size14693 : _size14694;
}

uint32_t tKcalEEPROMContentMap::getContentValueA(uint32_t, tStatus2& status) {
  setStatus(status, kErrUnsupported, kFile, __LINE__);
  return nEEPROMContent::kNoValue;
}

uint32_t tKcalEEPROMContentMap::getContentValueB(uint32_t, tStatus2& status) {
  setStatus(status, kErrUnsupported, kFile, __LINE__);
  return nEEPROMContent::kNoValue;
}

uint32_t tKcalEEPROMContentMap::getByteOrderMode() const { return kByteOrderAsStored; }
