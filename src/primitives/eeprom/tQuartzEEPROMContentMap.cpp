/*
 * Maps content to cache addresses obtained from the flash store's region queries. locate fetches
 * every address and length first and stores them together, so the flash needs its regions loaded
 * by then. The field-10 and indexed lookups add fixed offsets to the table address and check them
 * against the table length, while other ids go to the base map. The two content-value getters
 * bypass the located state and ask the flash on each call.
 */
#include "primitives/eeprom/tQuartzEEPROMContentMap.h"

#include "primitives/eeprom/tEEPROMNode.h"
#include "primitives/eeprom/tFlashCachingStrategy.h"
#include "primitives/eeprom/tSST25SeriesFlashEEPROM.h"
#include "support/status.h"

namespace {

constexpr const char* kFile = "tQuartzEEPROMContentMap";

// Rows need no base of their own here, since the offsets of all three count from the start of one
// table.
struct tIndexedRow {
  uint32_t kind2Offset;
  uint32_t kind2Size;
  uint32_t kind0Offset;
  uint32_t kind0Size;
};
// Offsets within the per-board table.
constexpr tIndexedRow kRows[nEEPROMContent::kIndexedRows] = {{2, 4, 6, 4}, {10, 1, 12, 1}, {11, 1, 13, 1}};

}  // namespace

tQuartzEEPROMContentMap::tQuartzEEPROMContentMap(tSST25SeriesFlashEEPROM* flash, uint32_t simulated,
                                                 const tStorageProfile& profile, tStatus2& status)
    : tKcalEEPROMContentMap(profile, status), _flash(flash), _simulated(simulated) {}

void tQuartzEEPROMContentMap::locate(const uint32_t (&)[8], tStatus2& status) {
  if (failed(status) || _simulated != 0) return;
  if (_flash == nullptr) {
    setStatus(status, kErrMissingObject, kFile, __LINE__);
    return;
  }
  using namespace nFlashRegionKind;
  // Once the status has failed, the flash's region queries answer 0 and do nothing more, so the
  // seven calls can run in sequence with a single test at the end.
  const uint32_t size14693 = _flash->getRegionLength(kCalibrationArea14693, status);
  const uint32_t size14694 = _flash->getRegionLength(kCalibrationArea14694, status);
  const uint32_t address14693 = _flash->getRegionDataAddress(kCalibrationArea14693, status);
  const uint32_t address14694 = _flash->getRegionDataAddress(kCalibrationArea14694, status);
  const uint32_t strings = _flash->getRegionDataAddress(kStrings, status);
  const uint32_t table = _flash->getRegionDataAddress(kPerBoardTable, status);
  const uint32_t tableLength = _flash->getRegionLength(kPerBoardTable, status);
  // Nothing has been stored up to here. A failure in any query therefore leaves the areas, the
  // strings and the table as they were, never a mix of old and new.
  if (failed(status)) return;
  setAreas(address14693, size14693, address14694, size14694);
  setStrings(strings, kString14690Offset, kString14690Size);
  _tableAddress = table;
  _tableLength = tableLength;
}

void tQuartzEEPROMContentMap::lookupField(uint32_t id, uint32_t kind, uint32_t index, const tPhysicalValueRange* range,
                                          uint32_t sub, uint32_t& address, uint32_t& size, uint32_t extra,
                                          tStatus2& status) {
  if (failed(status)) return;
  if (id != nEEPROMContent::kField10) {
    tKcalEEPROMContentMap::lookupField(id, kind, index, range, sub, address, size, extra, status);
    return;
  }
  // Worked out in 64 bits because 4 * index can pass 2^32: index 0x40000000 would wrap to offset
  // 14 and pass for entry 0. With a table of 30 bytes, entry 3 spans 26 to 29 and is accepted,
  // while entry 4 would end at 34 and is refused.
  const uint64_t offset = kField10Offset + 4 * uint64_t{index};
  // Once the table is located, an entry must lie inside it.
  if (offset + 4 > 0xFFFFFFFFull || (_tableLength != 0 && offset + 4 > _tableLength)) {
    setStatus(status, kErrIndexOutOfRange, kFile, __LINE__);
    return;
  }
  address = inTable(offset);
  size = 4;
}

void tQuartzEEPROMContentMap::lookupIndexed(uint32_t kind, uint32_t row, uint32_t& address, uint32_t& size,
                                            tStatus2& status) {
  if (failed(status)) return;
  // Guards the kRows access below as well as the kind, since any kind other than kIndexedKind2 is
  // read from the kind-0 columns.
  if (!nEEPROMContent::isIndexedLocation(kind, row)) {
    setStatus(status, kErrIndexOutOfRange, kFile, __LINE__);
    return;
  }
  const tIndexedRow& r = kRows[row];
  const uint32_t offset = kind == nEEPROMContent::kIndexedKind2 ? r.kind2Offset : r.kind0Offset;
  const uint32_t bytes = kind == nEEPROMContent::kIndexedKind2 ? r.kind2Size : r.kind0Size;
  // The sum stays small, at most 13 + 1 = 14, so 32 bits are enough here. A length of 0 skips the
  // test, which lets a simulated device get an answer.
  if (_tableLength != 0 && offset + bytes > _tableLength) {
    setStatus(status, kErrIndexOutOfRange, kFile, __LINE__);
    return;
  }
  address = inTable(offset);
  size = bytes;
}

uint32_t tQuartzEEPROMContentMap::inTable(uint64_t offset) const {
  // A table not located (a simulated device, whose store reads zeros) keeps
  // its marker plus the offset, as the calibration areas do: taken modulo
  // 2^32 on purpose, never read from.
  return static_cast<uint32_t>((uint64_t{_tableAddress} + offset) & 0xFFFFFFFFull);
}

// Does not depend on locate. A missing flash is an error here even on a simulated device, whereas
// locate returns before looking at the pointer; with a simulated flash present, selectors 0 and 1
// both give 0.
uint32_t tQuartzEEPROMContentMap::getContentValueA(uint32_t selector, tStatus2& status) {
  if (failed(status)) return nEEPROMContent::kNoValue;
  if (_flash == nullptr) {
    setStatus(status, kErrMissingObject, kFile, __LINE__);
    return nEEPROMContent::kNoValue;
  }
  switch (selector) {
    case 0: return _flash->getField80(status);
    case 1: return _flash->getRegionDataAddress(nFlashRegionKind::kRedundantArea, status);
    default: setStatus(status, kErrUnsupported, kFile, __LINE__); return nEEPROMContent::kNoValue;
  }
}

// Follows the same checks as getContentValueA. For selector 1 the two answers describe one region,
// so a caller needs both calls to succeed before using the pair.
uint32_t tQuartzEEPROMContentMap::getContentValueB(uint32_t selector, tStatus2& status) {
  if (failed(status)) return nEEPROMContent::kNoValue;
  if (_flash == nullptr) {
    setStatus(status, kErrMissingObject, kFile, __LINE__);
    return nEEPROMContent::kNoValue;
  }
  switch (selector) {
    case 0: return _flash->getField81(status);
    case 1: return _flash->getRegionLength(nFlashRegionKind::kRedundantArea, status);
    default: setStatus(status, kErrUnsupported, kFile, __LINE__); return nEEPROMContent::kNoValue;
  }
}
