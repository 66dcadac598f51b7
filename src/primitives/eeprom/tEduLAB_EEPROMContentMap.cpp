/*
 * Maps content lookups of a device whose EEPROM has two differently laid out parts onto two
 * embedded maps, one for calibration and one for the multimeter. Locating comes first: it turns
 * node fields and size words from the store into addresses and hands each embedded map its own
 * set. After that, field lookups are routed by kind, while array and string lookups go straight to
 * the calibration map. Mode and active area are kept here and copied into both maps, so all three
 * must change together.
 */
#include "primitives/eeprom/tEduLAB_EEPROMContentMap.h"

#include "primitives/eeprom/tEEPROMAccessor.h"
#include "primitives/eeprom/tEEPROMNode.h"
#include "support/status.h"

namespace {
constexpr const char* kFile = "tEduLAB_EEPROMContentMap";
constexpr uint32_t kLayoutG = 6;
}  // namespace

// A failure while the calibration map is built is reported only through status, so the caller has
// to check it before using the object. The simulated flag is also passed to the multimeter map,
// whose own locate then does nothing.
tEduLAB_EEPROMContentMap::tEduLAB_EEPROMContentMap(tEEPROMLayoutInfo* layout, tEEPROMAccessor* accessor,
                                                   uint32_t simulated, const tStorageProfile& profile, tStatus2& status)
    : _layout(layout),
      _accessor(accessor),
      _simulated(simulated),
      _calibration(profile, status),
      _multimeter(simulated) {}

// Reads one area's place and size. The outputs count only when it returns true, since the address
// is already written when the size read fails.
bool tEduLAB_EEPROMContentMap::areaAt(const tQTM3EEPROMDeviceSpecificNode& node, uint16_t field, uint32_t skip,
                                      uint32_t& address, uint32_t& size, tStatus2& status) {
  const uint32_t value = node.getField(field, status);
  if (failed(status)) return false;
  if (value == nEEPROMNode::kFieldAbsent) {
    setStatus(status, kErrUnsupported, kFile, __LINE__);
    return false;
  }
  // The returned address is that of the size word itself. With a field value of 1000 and a skip of
  // 18, both the size word and the area start at 1018.
  address = value + skip;
  uint8_t bytes[2] = {};
  _accessor->readCached(address, 2, bytes, kByteOrderAsStored, status);
  if (failed(status)) return false;
  // The low byte comes first whatever the host's byte order: bytes 0x34, 0x12 give 0x1234.
  size = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8;
  return true;
}

void tEduLAB_EEPROMContentMap::locate(const uint32_t (&layout)[8], tStatus2& status) {
  if (failed(status) || _simulated != 0) return;
  if (_layout == nullptr || _accessor == nullptr) return void(setStatus(status, kErrMissingObject, kFile, __LINE__));
  const tQTM3EEPROMDeviceSpecificNode* node = _layout->getDeviceSpecificNode(status);
  if (failed(status)) return;
  if (node == nullptr) return void(setStatus(status, kErrMissingObject, kFile, __LINE__));
  uint32_t a = 0, sa = 0, b = 0, sb = 0, c = 0, sc = 0, d = 0, sd = 0;
  // The first area that fails ends the chain with its error in status. Results go to locals, so
  // neither this map nor the embedded ones have changed by then.
  if (!areaAt(*node, kNodeFieldMultimeter14693, kMultimeterSkip, a, sa, status) ||
      !areaAt(*node, kNodeFieldMultimeter14694, kMultimeterSkip, b, sb, status) ||
      !areaAt(*node, kNodeFieldCalibration14693, kCalibrationSkip, c, sc, status) ||
      !areaAt(*node, kNodeFieldCalibration14694, kCalibrationSkip, d, sd, status))
    return;
  const uint32_t strings = node->getField(kNodeFieldStrings, status);
  if (failed(status)) return;
  if (strings == nEEPROMNode::kFieldAbsent) return void(setStatus(status, kErrUnsupported, kFile, __LINE__));
  const uint32_t base = strings + kCalibrationSkip;
  // G counts from the start of the strings area, before the skip. With a strings field of 1000 and
  // G of 40, the base is 1002 and the string lies at 1042.
  const uint32_t string14690 = strings + layout[kLayoutG] + kCalibrationSkip;
  const uint32_t multimeter[8] = {a, sa, b, sb, base, string14690, kString14690Offset, kString14690Size};
  const uint32_t calibration[8] = {c, sc, d, sd, base, string14690, kString14690Offset, kString14690Size};
  // Both maps take the same order of eight words and differ only in the first four. This map's own
  // string fields follow only after both calls succeed.
  _multimeter.locate(multimeter, status);
  _calibration.locate(calibration, status);
  if (failed(status)) return;
  _stringBase = base;
  _string14690Address = string14690;
  _string14690Offset = kString14690Offset;
  _string14690Size = kString14690Size;
}

// With an error already in status nothing changes, which keeps the three copies of the mode equal.
void tEduLAB_EEPROMContentMap::setAddressingMode(uint32_t mode, tStatus2& status) {
  if (failed(status)) return;
  _addressingMode = mode;
  _multimeter.setAddressingMode(mode, status);
  _calibration.setAddressingMode(mode, status);
}

// One area number selects the matching area in both maps, so a single call switches multimeter and
// calibration lookups together.
void tEduLAB_EEPROMContentMap::setActiveArea(uint32_t area, tStatus2& status) {
  if (failed(status)) return;
  _activeArea = area;
  _multimeter.setActiveArea(area, status);
  _calibration.setActiveArea(area, status);
}

// The kind alone picks the map; the range, sub and extra arguments are checked by the map that
// receives them. An unknown kind leaves address and size untouched.
void tEduLAB_EEPROMContentMap::lookupField(uint32_t id, uint32_t kind, uint32_t index, const tPhysicalValueRange* range,
                                           uint32_t sub, uint32_t& address, uint32_t& size, uint32_t extra,
                                           tStatus2& status) {
  if (failed(status)) return;
  if (kind == nEEPROMContent::kKindAI || kind == nEEPROMContent::kKindAO) {
    _calibration.lookupField(id, kind, index, range, sub, address, size, extra, status);
  } else if (kind == tES51981DMM_EEPROMContentMap::kKindMultimeter) {
    _multimeter.lookupField(id, kind, index, range, sub, address, size, extra, status);
  } else {
    setStatus(status, kErrIndexOutOfRange, kFile, __LINE__);
  }
}

void tEduLAB_EEPROMContentMap::lookupArray(uint32_t id, uint32_t& address, uint32_t& size, tStatus2& status) {
  _calibration.lookupArray(id, address, size, status);
}

void tEduLAB_EEPROMContentMap::lookupString(uint32_t id, uint32_t& address, uint32_t& size, tStatus2& status) {
  _calibration.lookupString(id, address, size, status);
}

void tEduLAB_EEPROMContentMap::lookupIndexed(uint32_t, uint32_t, uint32_t&, uint32_t&, tStatus2& status) {
  setStatus(status, kErrUnsupported, kFile, __LINE__);
}

// An area number names two places here, one in each embedded map, so there is no single answer to
// give.
uint32_t tEduLAB_EEPROMContentMap::getAreaAddress(uint32_t, tStatus2& status) {
  setStatus(status, kErrUnsupported, kFile, __LINE__);
  return 0;
}

uint32_t tEduLAB_EEPROMContentMap::getAreaSize(uint32_t, tStatus2& status) {
  setStatus(status, kErrUnsupported, kFile, __LINE__);
  return 0;
}

uint32_t tEduLAB_EEPROMContentMap::getContentValueA(uint32_t, tStatus2& status) {
  setStatus(status, kErrUnsupported, kFile, __LINE__);
  return nEEPROMContent::kNoValue;
}

uint32_t tEduLAB_EEPROMContentMap::getContentValueB(uint32_t, tStatus2& status) {
  setStatus(status, kErrUnsupported, kFile, __LINE__);
  return nEEPROMContent::kNoValue;
}

void tEduLAB_EEPROMContentMap::readAuxiliaryValue(uint32_t&, tStatus2& status) {
  setStatus(status, kErrUnsupported, kFile, __LINE__);
}
