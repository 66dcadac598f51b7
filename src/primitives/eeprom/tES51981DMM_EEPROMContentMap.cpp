#include "primitives/eeprom/tES51981DMM_EEPROMContentMap.h"

#include "support/status.h"
#include "support/tStatusRecord.h"

namespace {
constexpr const char* kFile = "tES51981DMM_EEPROMContentMap";
}  // namespace

uint32_t tES51981DMM_EEPROMContentMap::slotOf(const tPhysicalValueRange* range) {
  if (range == nullptr) return nEEPROMContent::kNoValue;
  for (const tRangeSlot& known : kRanges) {
    // A range that cannot be brought to the table's exponents is not this
    // one; that is no error of the lookup's.
    int32_t code = 0;
    if (tPhysicalValueRange::equals(*range, known.range, tStatusRef::of(code))) return known.slot;
  }
  return nEEPROMContent::kNoValue;
}

void tES51981DMM_EEPROMContentMap::locate(const uint32_t (&layout)[8], tStatus2& status) {
  if (failed(status) || _simulated != 0) return;
  _address14693 = layout[0];
  _size14693 = layout[1];
  _address14694 = layout[2];
  _size14694 = layout[3];
  for (uint32_t i = 0; i < 4; ++i) _further[i] = layout[4 + i];
}

void tES51981DMM_EEPROMContentMap::setAddressingMode(uint32_t mode, tStatus2& status) {
  if (failed(status)) return;
  _addressingMode = mode;
}

void tES51981DMM_EEPROMContentMap::setActiveArea(uint32_t area, tStatus2& status) {
  if (failed(status)) return;
  _activeArea = area;
}

void tES51981DMM_EEPROMContentMap::lookupField(uint32_t id, uint32_t kind, uint32_t, const tPhysicalValueRange* range,
                                               uint32_t sub, uint32_t& address, uint32_t& size, uint32_t extra,
                                               tStatus2& status) {
  if (failed(status)) return;
  if (sub != 0 || extra != 0 || kind != kKindMultimeter)
    return void(setStatus(status, kErrIndexOutOfRange, kFile, __LINE__));
  const uint32_t slot = slotOf(range);
  if (slot == nEEPROMContent::kNoValue) return void(setStatus(status, kErrIndexOutOfRange, kFile, __LINE__));
  uint32_t inSlot = 0;
  if (id == nEEPROMContent::kField17) {
    inSlot = kGainOffset;
  } else if (id == nEEPROMContent::kField18) {
    inSlot = kOffsetOffset;
  } else {
    return void(setStatus(status, kErrIndexOutOfRange, kFile, __LINE__));
  }
  const uint32_t offset = kSlotBytes * slot + inSlot;
  uint32_t base = 0;
  if (_addressingMode == nEEPROMContent::kRelativeToArea) {
    const bool first = _activeArea == nEEPROMContent::kArea14693;
    const uint32_t areaSize = first ? _size14693 : _size14694;
    // The area's size is the image's own word: a slot past it belongs to
    // whatever follows the area.
    if (areaSize != 0 && uint64_t{offset} + 4 > areaSize)
      return void(setStatus(status, kErrIndexOutOfRange, kFile, __LINE__));
    base = first ? _address14693 : _address14694;
  }
  // A located area's address is the image's word too: a slot that would
  // wrap past the address space names no place in the store. An area not
  // located keeps its marker plus the offset, as the simulated device
  // answers (nothing is read there).
  if (base != nEEPROMContent::kNotLocated && uint64_t{base} + offset + 4 > 0xFFFFFFFFull)
    return void(setStatus(status, kErrIndexOutOfRange, kFile, __LINE__));
  address = static_cast<uint32_t>(uint64_t{base} + offset);
  size = 4;
}

void tES51981DMM_EEPROMContentMap::lookupArray(uint32_t, uint32_t&, uint32_t&, tStatus2& status) {
  setStatus(status, kErrUnsupported, kFile, __LINE__);
}

void tES51981DMM_EEPROMContentMap::lookupString(uint32_t, uint32_t&, uint32_t&, tStatus2& status) {
  setStatus(status, kErrUnsupported, kFile, __LINE__);
}

void tES51981DMM_EEPROMContentMap::lookupIndexed(uint32_t, uint32_t, uint32_t&, uint32_t&, tStatus2& status) {
  setStatus(status, kErrUnsupported, kFile, __LINE__);
}

uint32_t tES51981DMM_EEPROMContentMap::getAreaAddress(uint32_t area, tStatus2& status) {
  if (failed(status)) return 0;
  return area == nEEPROMContent::kArea14693 ? _address14693 : _address14694;
}

uint32_t tES51981DMM_EEPROMContentMap::getAreaSize(uint32_t area, tStatus2& status) {
  if (failed(status)) return 0;
  return area == nEEPROMContent::kArea14693 ? _size14693 : _size14694;
}

uint32_t tES51981DMM_EEPROMContentMap::getContentValueA(uint32_t, tStatus2& status) {
  setStatus(status, kErrUnsupported, kFile, __LINE__);
  return nEEPROMContent::kNoValue;
}

uint32_t tES51981DMM_EEPROMContentMap::getContentValueB(uint32_t, tStatus2& status) {
  setStatus(status, kErrUnsupported, kFile, __LINE__);
  return nEEPROMContent::kNoValue;
}

void tES51981DMM_EEPROMContentMap::readAuxiliaryValue(uint32_t&, tStatus2& status) {
  setStatus(status, kErrUnsupported, kFile, __LINE__);
}
