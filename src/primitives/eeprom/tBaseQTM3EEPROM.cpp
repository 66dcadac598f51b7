/*
 * Answers cached reads and writes from a byte image of the store and checks three regions of it
 * against the CRCs stored behind them. locateContent has to run first: it finds the device node
 * and fills the region table from its fields. A range check then goes from checkRange through the
 * walk to checkRegion, which compares storedCrc with computedCrc. Both read the cache, so the
 * derived store must have filled it by then. Locating again clears _regionsChecked, and the range
 * walk stays off until the derived store sets it.
 */
#include "primitives/eeprom/tBaseQTM3EEPROM.h"

#include <utility>

#include "primitives/eeprom/tCRC.h"
#include "support/status.h"

using namespace nEEPROMNode;

namespace {

constexpr const char* kSource = "tBaseQTM3EEPROM";
constexpr uint32_t kRefusedSize = 0xFFFFFFFF;

// Indexed by region number, not by the order in which the regions lie in the store.
constexpr int32_t kMismatchWarning[tBaseQTM3EEPROM::kRegionCount] = {
    kWarnRegion0CrcMismatch,
    kWarnRegion1CrcMismatch,
    kWarnRegion2CrcMismatch,
};

// A store of 0xFFFFFFFF bytes is refused; its cache is not even tried.
uint32_t cacheSizeFor(uint32_t size) { return size == kRefusedSize ? 1 : size; }

}  // namespace

tBaseQTM3EEPROM::tBaseQTM3EEPROM(const tStorageProfile& profile, uint32_t simulated, uint32_t size, uint8_t fill,
                                 bool readFromCache, tStatus2& status)
    : _profile(profile),
      _simulated(simulated),
      _size(size),
      _cache(cacheSizeFor(size), fill, tStatusRef::of(status)),
      _readFromCache(readFromCache ? 1 : 0) {
  // The members are built before this test runs, which is why cacheSizeFor has already swapped the
  // refused size for a single byte.
  if (size == kRefusedSize) setStatus(status, kErrNotAllowed, kSource, __LINE__);
}

tBaseQTM3EEPROM::~tBaseQTM3EEPROM() = default;

void tBaseQTM3EEPROM::reverse(uint8_t* bytes, uint32_t size) {
  // With size 0, j wraps to 0xFFFFFFFF, so the size test has to stop the loop. Four bytes swap 0
  // with 3 and 1 with 2; an odd middle byte stays.
  for (uint32_t i = 0, j = size - 1; size != 0 && i < j; ++i, --j) {
    const uint8_t t = bytes[i];
    bytes[i] = bytes[j];
    bytes[j] = t;
  }
}

void tBaseQTM3EEPROM::readCached(uint32_t address, uint32_t size, uint8_t* buffer, uint32_t byteOrderMode,
                                 tStatus2& status) {
  if (failed(status)) return;
  // A size of 0 names the reversed range [address, address - 1], which the
  // cache refuses as it refuses a range past its end.
  _cache.read(address, address + size - 1, buffer, tStatusRef::of(status));
  if (failed(status)) return;
  // The caller's buffer is turned round after the copy; the cache keeps the stored order.
  if (reversesByteOrder(byteOrderMode)) reverse(buffer, size);
}

void tBaseQTM3EEPROM::writeCached(uint32_t address, uint32_t size, const uint8_t* buffer, uint32_t byteOrderMode,
                                  tStatus2& status) {
  if (failed(status)) return;
  const tStatusRef ref = tStatusRef::of(status);
  if (!reversesByteOrder(byteOrderMode)) {
    _cache.write(address, address + size - 1, buffer, ref);
    return;
  }
  // The whole range is checked before the first byte is stored, so a
  // refused write changes nothing; the caller's buffer is only read.
  if (size == 0 || uint64_t{address} + size > _cache.getSize()) {
    _cache.write(address, address + size - 1, buffer, ref);  // the cache's own refusal
    if (!failed(status)) setStatus(status, kErrRangeOutsideStorage, kSource, __LINE__);
    return;
  }
  if (buffer == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // Reverses by index instead of in place: of four bytes, buffer[3] goes to address and buffer[0]
  // to address + 3.
  for (uint32_t i = 0; i < size && !failed(status); ++i) _cache.writeByte(address + i, buffer[size - 1 - i], ref);
}

uint16_t tBaseQTM3EEPROM::readLengthWord(uint32_t address, tStatus2& status) {
  uint8_t bytes[2] = {};
  if (_readFromCache != 0) {
    readCached(address, 2, bytes, kByteOrderAsStored, status);
  } else {
    read(address, 2, bytes, kByteOrderAsStored, status);
  }
  // The word is stored low byte first, so bytes 0x34 0x12 give 0x1234 from either source.
  return failed(status) ? 0 : static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

void tBaseQTM3EEPROM::locateContent(tStatus2& status) {
  if (failed(status) || _simulated != 0) return;
  // A second location starts from an empty table, so nothing of the old
  // image is checked against the new one.
  _node.reset();
  _regionsChecked = 0;
  _regionsLocated = 0;
  _protectedStart = 0;
  for (uint32_t r = 0; r < kRegionCount; ++r) _regionStart[r] = _regionLength[r] = _regionBad[r] = 0;

  if (_readFromCache == 0) {
    openForRead(status);
    if (failed(status)) return;
  }
  const uint32_t address = locateDeviceSpecificNodeAddress(*this, _profile, _readFromCache != 0, status);
  if (!failed(status)) {
    holdNew(_node, new tQTM3EEPROMDeviceSpecificNode(address, this, _profile, _readFromCache != 0, status), status,
            kAllocatorSource, kAllocatorLine);
  }
  if (_node && _profile.hasCalibration) {
    const uint32_t a = _node->getField(kFieldRegion1Length, status);
    const uint32_t b = _node->getField(kFieldRegion0Length, status);
    const uint32_t c = _node->getField(kFieldRegion2Length, status);
    // Puts region 0's field first, so that the index is the region number in the loops below.
    const uint32_t fields[kRegionCount] = {b, a, c};
    uint32_t lengths[kRegionCount] = {};
    for (uint32_t r : {1u, 0u, 2u}) lengths[r] = readLengthWord(fields[r], status);
    if (!failed(status)) {
      // Protection begins at region 1's length word, two bytes before its data. For example, a
      // field of 100 and a length of 50 put the data at 102 to 151 and the CRC at 152 and 153; the
      // end, 154, must not exceed the store size, so 153 bytes make the region bad.
      _protectedStart = a;
      for (uint32_t r = 0; r < kRegionCount; ++r) {
        _regionStart[r] = fields[r] + 2;
        _regionLength[r] = lengths[r];
        // The length is the image's own word: a CRC past the store (or a
        // start that wrapped) makes the region bad, never an access there.
        _regionBad[r] = uint64_t{fields[r]} + 2 + lengths[r] + 2 > _size ? 1 : 0;
      }
      _regionsLocated = 1;
    }
  }
  if (_readFromCache == 0) {
    // Reached after a failed location too, so a store opened above is closed again; close gets a
    // status of its own.
    tScratchStatus scratch(status);
    close(scratch);
  }
}

const tQTM3EEPROMDeviceSpecificNode* tBaseQTM3EEPROM::getDeviceSpecificNode(tStatus2& status) {
  return failed(status) ? nullptr : _node.get();
}

bool tBaseQTM3EEPROM::regionsApply() const {
  return _profile.hasCalibration && _simulated == 0 && _regionsLocated != 0 && _regionLength[1] != kErasedLength;
}

uint16_t tBaseQTM3EEPROM::storedCrc(uint32_t region, tStatus2& status) const {
  if (failed(status)) return 0;
  if (region >= kRegionCount) {
    setStatus(status, kErrIndexOutOfRange, kSource, __LINE__);
    return 0;
  }
  // A bad region yields 0 here and in computedCrc. The two would compare equal, so a caller must
  // test for a bad region itself, as checkRegion does.
  if (_regionBad[region] != 0) return 0;
  const uint32_t at = _regionStart[region] + _regionLength[region];
  const tStatusRef ref = tStatusRef::of(status);
  const uint8_t low = _cache.readByte(at, ref);
  const uint8_t high = _cache.readByte(at + 1, ref);
  return failed(status) ? 0 : static_cast<uint16_t>(low | (high << 8));
}

uint16_t tBaseQTM3EEPROM::computedCrc(uint32_t region, tStatus2& status) const {
  if (failed(status)) return 0;
  if (region >= kRegionCount) {
    setStatus(status, kErrIndexOutOfRange, kSource, __LINE__);
    return 0;
  }
  if (_regionBad[region] != 0) return 0;
  // Covers the data alone; the length word in front of it is not part of the CRC.
  return tCRC::of(_cache, _regionStart[region], _regionLength[region], status);
}

void tBaseQTM3EEPROM::checkRegion(uint32_t region, tStatus2& status) {
  if (failed(status)) return;
  if (region >= kRegionCount) {
    setStatus(status, kErrIndexOutOfRange, kSource, __LINE__);
    return;
  }
  if (!regionsApply()) return;
  bool matches = false;
  if (_regionBad[region] == 0) {
    const uint16_t stored = storedCrc(region, status);
    const uint16_t computed = computedCrc(region, status);
    if (failed(status)) return;
    matches = stored == computed;
  }
  // A warning already in the status is kept, so when several regions mismatch in one walk, the
  // first one visited is reported.
  if (!matches && status.getCode() == 0) setStatus(status, kMismatchWarning[region], kSource, __LINE__);
}

void tBaseQTM3EEPROM::checkRange(uint32_t address, uint32_t size, tStatus2& status) {
  if (failed(status) || !regionsApply()) return;
  // With region 1 data at 102 and region 0 data at 156, a read of 8 bytes at 110 ends at 118 and
  // checks region 1 alone. Once a check has failed, the later visits do nothing.
  walkRange(address, size, [&](uint32_t region) { checkRegion(region, status); });
}
