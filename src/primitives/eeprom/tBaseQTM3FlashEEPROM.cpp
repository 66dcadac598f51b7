/*
 * Keeps regions of a flash in a RAM cache and writes them back as numbered, CRC-protected copies.
 * loadRegions must come first: it finds the node, has the strategy list the regions, and fills the
 * cache from the copy chooseCopy picks. Changes are marked byte by byte in _changed until write or
 * commit hands their region to writeRegion, which programs the copy not in use where there are
 * two. Addresses carrying kCachedSpace go to the cache, others to the flash itself. The derived
 * store supplies the byte reads, programming and sector erases.
 */
#include "primitives/eeprom/tBaseQTM3FlashEEPROM.h"

#include <cstring>

#include "primitives/eeprom/tCRC.h"
#include "primitives/eeprom/tEEPROMNode.h"
#include "support/status.h"

using namespace nEEPROMOpenMode;

namespace {

constexpr const char* kSource = "tBaseQTM3FlashEEPROM";
constexpr uint32_t kCrcChunk = 64;
// The image header (bank-word pointer, root pointers) in the flash's first
// bytes: no region copy may share its sector.
constexpr uint32_t kHeaderEnd = 24;

// Ranges are half open, so [0, 24) and [24, 32) do not overlap. The pair 0, 0, which stands for a
// directory not yet located, overlaps nothing when passed second.
bool overlaps(uint64_t aStart, uint64_t aEnd, uint64_t bStart, uint64_t bEnd) {
  return aStart < bEnd && bStart < aEnd;
}

}  // namespace

// The length must stay 14: ensureCalibrationCopies writes 0x0E as the length word and places the
// generation and CRC at fixed offsets behind this data.
const uint8_t tBaseQTM3FlashEEPROM::kDefaultRecordData[14] = {0x41, 0x55, 0x02, 0x00, 0x01, 0x00, 0x56,
                                                              0x53, 0x04, 0x00, 0x00, 0xC0, 0x00, 0x01};

tBaseQTM3FlashEEPROM::tBaseQTM3FlashEEPROM(uint32_t flashSize, uint32_t simulated, tStatus2& status)
    : _simulated(simulated), _flashSize(flashSize) {
  (void)status;  // nothing here can fail; the derived store loads the regions
}

tBaseQTM3FlashEEPROM::~tBaseQTM3FlashEEPROM() = default;

// The default hook does nothing. loadRegions calls it once the node is known and before the region
// list is built.
void tBaseQTM3FlashEEPROM::nodeLocated(const tQTM3EEPROMDeviceSpecificNode& node, tStatus2& status) {
  (void)node;
  (void)status;
}

void tBaseQTM3FlashEEPROM::releaseCache() {
  _cache.clear();
  _changed.clear();
  _cacheSize = 0;
}

// The cache and its change marks are sized together or not at all. _cacheSize is set last, so
// after a failed allocation inCache refuses every non-empty range.
bool tBaseQTM3FlashEEPROM::allocateCache(uint32_t size, tStatus2& status) {
  if (failed(status)) return false;
  releaseCache();
  if (!_cache.insert(0, size, 0) || !_changed.insert(0, size, 0) || _cache.failed() || _changed.failed()) {
    releaseCache();
    setStatus(status, kErrOutOfMemory, kAllocatorSource, kAllocatorLine);
    return false;
  }
  _cacheSize = size;
  return true;
}

uint32_t tBaseQTM3FlashEEPROM::changedCount() const {
  uint32_t count = 0;
  for (size_t i = 0; i < _changed.size(); ++i) count += _changed[i] != 0;
  return count;
}

bool tBaseQTM3FlashEEPROM::inCache(uint32_t offset, uint32_t size, tStatus2& status) const {
  // The sum is taken in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits
  // and pass.
  if (uint64_t{offset} + size <= _cacheSize) return true;
  setStatus(status, kErrHardwareTimeout, kSource, __LINE__);
  return false;
}

bool tBaseQTM3FlashEEPROM::inFlash(uint32_t address, uint32_t size, tStatus2& status) const {
  if (uint64_t{address} + size <= _flashSize) return true;
  setStatus(status, kErrHardwareTimeout, kSource, __LINE__);
  return false;
}

bool tBaseQTM3FlashEEPROM::copyFits(uint32_t address, uint32_t length) const {
  return uint64_t{address} + length + kCopyOverhead <= _flashSize;
}

// A region's cached span holds its length word, data and generation but no CRC, which exists in
// the flash copy alone. A byte outside the listed regions gives -1.
int32_t tBaseQTM3FlashEEPROM::regionOf(uint32_t offset) const {
  for (size_t r = 0; r < _regions.size(); ++r) {
    const tFlashCacheRegion& region = _regions[r];
    if (offset >= region.cacheOffset && uint64_t{offset} < uint64_t{region.cacheOffset} + region.length + kCachedOverhead)
      return static_cast<int32_t>(r);
  }
  return -1;
}

bool tBaseQTM3FlashEEPROM::hasChangedData(const tFlashCacheRegion& region) const {
  // Looks at data bytes only. With cacheOffset 100 and length 50 these are 102 to 151; a mark on
  // the length word or the generation does not cause a region to be written.
  const uint64_t first = uint64_t{region.cacheOffset} + 2;
  const uint64_t end = first + region.length;
  for (uint64_t o = first; o < end && o < _changed.size(); ++o) {
    if (_changed[o] != 0) return true;
  }
  return false;
}

// --- the cached space --------------------------------------------------------

void tBaseQTM3FlashEEPROM::readCached(uint32_t address, uint32_t size, uint8_t* buffer, uint32_t byteOrderMode,
                                      tStatus2& status) {
  (void)byteOrderMode;
  if (failed(status)) return;
  const uint32_t offset = address & ~kCachedSpace;
  // The range is tested before the empty size, so an empty read beyond the cache still fails,
  // while one inside it accepts a null buffer.
  if (!inCache(offset, size, status) || size == 0) return;
  if (buffer == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  if (_simulated != 0) {
    std::memset(buffer, 0, size);
    return;
  }
  std::memcpy(buffer, _cache.data() + offset, size);
}

void tBaseQTM3FlashEEPROM::writeCached(uint32_t address, uint32_t size, const uint8_t* buffer,
                                       uint32_t byteOrderMode, tStatus2& status) {
  (void)byteOrderMode;
  if (failed(status)) return;
  const uint32_t offset = address & ~kCachedSpace;
  if (!inCache(offset, size, status) || size == 0 || _simulated != 0) return;
  if (buffer == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // Each byte is marked even if its value stays the same, unlike in write. The flash is untouched
  // until a commit, or a write that reaches the region.
  for (uint32_t i = 0; i < size; ++i) {
    _cache[offset + i] = buffer[i];
    markChanged(offset + i);
  }
}

void tBaseQTM3FlashEEPROM::dropChanges(const tFlashCacheRegion& region, uint32_t copy, uint32_t first, uint32_t end,
                                       tStatus2& status) {
  for (uint32_t o = first; o < end && !failed(status); ++o) {
    if (!isChanged(o)) continue;
    // Cache offset and flash address run in parallel from the region's start. The mark goes only
    // after the byte has been read, so a failed read leaves this change and the later ones
    // pending.
    const uint8_t byte = readFlashByte(copy + (o - region.cacheOffset), status);
    if (failed(status)) return;
    _cache[o] = byte;
    clearChanged(o);
  }
}

void tBaseQTM3FlashEEPROM::read(uint32_t address, uint32_t size, uint8_t* buffer, uint32_t byteOrderMode,
                                tStatus2& status) {
  (void)byteOrderMode;
  if (failed(status) || size == 0) return;
  if (buffer == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  if (_simulated != 0) {
    std::memset(buffer, 0, size);
    return;
  }
  if ((address & kCachedSpace) == 0) {
    if (!inFlash(address, size, status)) return;
    for (uint32_t i = 0; i < size && !failed(status); ++i) buffer[i] = readFlashByte(address + i, status);
    return;
  }
  // A read here returns what the flash holds: pending changes inside the range are replaced by the
  // chosen copy's bytes and lost. readCached is the call that shows them.
  const uint32_t offset = address & ~kCachedSpace;
  if (!inCache(offset, size, status)) return;
  // chooseCopy runs a CRC over whole copies, so its answer is kept for as long as the changed
  // bytes stay in one region.
  int32_t chosenRegion = -1;
  uint32_t chosenCopy = kNoCopy;
  for (uint32_t i = 0; i < size; ++i) {
    const uint32_t o = offset + i;
    if (isChanged(o)) {
      const int32_t r = regionOf(o);
      if (r < 0) {
        // A changed byte outside every region has no place in the flash to be restored from, so
        // its mark is dropped and the cached value stands.
        clearChanged(o);
      } else {
        if (r != chosenRegion) {
          chosenCopy = chooseCopy(_regions[r], status);
          if (failed(status)) return;
          chosenRegion = r;
        }
        dropChanges(_regions[r], chosenCopy, o, o + 1, status);
        if (failed(status)) return;
      }
    }
    buffer[i] = _cache[o];
  }
}

void tBaseQTM3FlashEEPROM::write(uint32_t address, uint32_t size, const uint8_t* buffer, uint32_t byteOrderMode,
                                 tStatus2& status) {
  (void)byteOrderMode;
  if (failed(status) || _simulated != 0 || size == 0) return;
  if (buffer == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  if ((address & kCachedSpace) == 0) {
    if (inFlash(address, size, status)) writePlain(address, size, buffer, status);
    return;
  }
  const uint32_t offset = address & ~kCachedSpace;
  if (!inCache(offset, size, status)) return;
  for (uint32_t i = 0; i < size; ++i) {
    // Equal bytes are not marked, so writing back identical data to an unchanged region costs no
    // erase.
    if (_cache[offset + i] == buffer[i]) continue;
    _cache[offset + i] = buffer[i];
    markChanged(offset + i);
  }
  // A write in the cached space commits every region it touches, earlier
  // cached changes in them included.
  const uint64_t last = uint64_t{offset} + size - 1;
  for (uint32_t r = 0; r < _regions.size() && !failed(status); ++r) {
    const tFlashCacheRegion& region = _regions[r];
    if (offset <= uint64_t{region.cacheOffset} + region.length + kCachedOverhead - 1 && last >= region.cacheOffset)
      writeRegion(r, status);
  }
}

void tBaseQTM3FlashEEPROM::reload(tStatus2& status) {
  if (failed(status) || _simulated != 0) return;
  // Restores the length word and generation along with the data. An error ends the loop, leaving
  // the changes of the later regions pending.
  for (uint32_t r = 0; r < _regions.size() && !failed(status); ++r) {
    tFlashCacheRegion& region = _regions[r];
    const uint32_t copy = chooseCopy(region, status);
    if (failed(status)) return;
    dropChanges(region, copy, region.cacheOffset, region.cacheOffset + region.length + kCachedOverhead, status);
  }
}

void tBaseQTM3FlashEEPROM::commit(tStatus2& status) {
  if (failed(status) || _simulated != 0) return;
  // Regions are committed one by one in list order: after an error the earlier ones are already in
  // the flash and the later ones keep their changes.
  for (uint32_t r = 0; r < _regions.size() && !failed(status); ++r) writeRegion(r, status);
}

// --- copies ------------------------------------------------------------------

uint16_t tBaseQTM3FlashEEPROM::copyCrc(uint32_t address, uint32_t length, tStatus2& status) {
  tCRC crc;
  uint8_t chunk[kCrcChunk];
  // A copy is a length word, the data, a 4-byte generation and a CRC. The CRC leaves out the
  // length word: a length of 100 means 104 bytes, read as 64 and then 40.
  const uint32_t total = length + 4;  // data and generation
  for (uint32_t done = 0; done < total && !failed(status);) {
    const uint32_t piece = total - done < kCrcChunk ? total - done : kCrcChunk;
    read(address + 2 + done, piece, chunk, kByteOrderAsStored, status);
    if (failed(status)) break;
    crc.add(chunk, chunk + piece);
    done += piece;
  }
  return crc.value();
}

bool tBaseQTM3FlashEEPROM::isCopyValid(uint32_t address, uint32_t length, tStatus2& status) {
  // A copy that would run past the flash counts as invalid without an error, so the other copy can
  // still be used.
  if (failed(status) || !copyFits(address, length)) return false;
  const uint16_t computed = copyCrc(address, length, status);
  uint8_t stored[2] = {};
  // With a length of 50, the data starts at offset 2, the generation at 52 and the CRC at 56.
  read(address + length + 6, 2, stored, kByteOrderAsStored, status);
  return !failed(status) && computed == static_cast<uint16_t>(stored[0] | (stored[1] << 8));
}

uint32_t tBaseQTM3FlashEEPROM::generationOf(uint32_t address, uint32_t length, tStatus2& status) {
  if (failed(status) || !copyFits(address, length)) return 0;
  uint8_t bytes[4] = {};
  read(address + length + 2, 4, bytes, kByteOrderAsStored, status);
  if (failed(status)) return 0;
  // The top byte is widened to unsigned first, because shifting it by 24 as an int could run into
  // the sign bit.
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (uint32_t{bytes[3]} << 24);
}

uint32_t tBaseQTM3FlashEEPROM::chooseCopy(tFlashCacheRegion& region, tStatus2& status, bool* singleCopyBad) {
  if (singleCopyBad != nullptr) *singleCopyBad = false;
  if (failed(status)) return kNoCopy;
  // A single copy is returned even when invalid, with a warning on a clean status. singleCopyBad
  // reports it separately, since an earlier warning may already occupy the status. With two
  // copies, one must be valid or the choice is an error.
  const bool a = isCopyValid(region.copyA, region.length, status);
  if (region.hasTwoCopies == 0) {
    if (failed(status)) return kNoCopy;
    region.liveCopies = a ? 1 : 0;
    if (!a) {
      if (status.getCode() == 0) setStatus(status, kWarnFlashSingleCopyInvalid, kSource, __LINE__);
      if (singleCopyBad != nullptr) *singleCopyBad = true;
    }
    return region.copyA;
  }
  const bool b = isCopyValid(region.copyB, region.length, status);
  if (failed(status)) return kNoCopy;
  // Bit 0 stands for copy A and bit 1 for copy B; sectorsAreFree reads them to see whether the
  // region's other copy holds data worth keeping.
  region.liveCopies = (a ? 1u : 0u) | (b ? 2u : 0u);
  if (a && b) {
    const uint32_t generationA = generationOf(region.copyA, region.length, status);
    const uint32_t generationB = generationOf(region.copyB, region.length, status);
    if (failed(status)) return kNoCopy;
    // Equal generations choose B here and overwrite A in chooseTargetCopy. The two rules must stay
    // opposite, or a write would erase the copy in use. With A at 7 and B at 8, B is read and A is
    // rewritten as 9.
    return generationA > generationB ? region.copyA : region.copyB;
  }
  if (a) return region.copyA;
  if (b) return region.copyB;
  setStatus(status, kErrStorageInvalid, kSource, __LINE__);
  return kNoCopy;
}

tTargetCopy tBaseQTM3FlashEEPROM::chooseTargetCopy(tFlashCacheRegion& region, tStatus2& status) {
  if (failed(status)) return {kNoCopy, 0};
  const uint32_t generationA = generationOf(region.copyA, region.length, status);
  // A single copy is rewritten in place, so its generation is taken without asking whether the
  // copy is valid.
  if (region.hasTwoCopies == 0) return {region.copyA, generationA};
  const bool a = isCopyValid(region.copyA, region.length, status);
  const uint32_t generationB = generationOf(region.copyB, region.length, status);
  const bool b = isCopyValid(region.copyB, region.length, status);
  if (failed(status)) return {kNoCopy, 0};
  region.liveCopies = (a ? 1u : 0u) | (b ? 2u : 0u);
  if (a && b) {
    // The older copy is overwritten; the newer generation is carried on.
    return generationA <= generationB ? tTargetCopy{region.copyA, generationB} : tTargetCopy{region.copyB, generationA};
  }
  // With one valid copy, the new data goes over the invalid one, and the valid copy survives until
  // the new one is complete.
  if (a) return {region.copyB, generationA};
  if (b) return {region.copyA, generationB};
  setStatus(status, kErrStorageInvalid, kSource, __LINE__);
  return {kNoCopy, 0};
}

bool tBaseQTM3FlashEEPROM::sectorsAreFree(uint32_t index, uint32_t target, tStatus2& status) const {
  const tFlashCacheRegion& own = _regions[index];
  // Erasing works on whole sectors, so the copy's range is widened to their borders. If sectors
  // were 0x1000 bytes, a copy of 0x200 bytes at 0x1F00 would claim 0x1000 to 0x3000. The minus 1
  // keeps a copy that ends exactly on a border from claiming the next sector.
  const uint64_t first = target & kSectorBaseMask;
  const uint64_t end = ((uint64_t{target} + own.length + kCopyOverhead - 1) & kSectorBaseMask) + kSectorSize;
  bool shared = touchesDirectory(first, end);
  for (uint32_t r = 0; r < _regions.size() && !shared; ++r) {
    const tFlashCacheRegion& other = _regions[r];
    const uint32_t copies[2] = {other.copyA, other.copyB};
    for (uint32_t c = 0; c < 2 && !shared; ++c) {
      if (c == 1 && other.hasTwoCopies == 0) continue;
      // The target itself is about to be replaced, and a place that does not fit in the flash can
      // hold no copy, so neither blocks the write.
      if (copies[c] == target || !copyFits(copies[c], other.length)) continue;
      // Another region's copy place is its own, valid or not: a copy
      // written there now would be taken for that region's later. The
      // region's own other copy matters while it holds data; a field the
      // node lacks names no copy.
      if (r == index ? (other.liveCopies & (1u << c)) == 0 : copies[c] == nEEPROMNode::kFieldAbsent) continue;
      shared = overlaps(first, end, copies[c], uint64_t{copies[c]} + other.length + kCopyOverhead);
    }
  }
  if (shared) setStatus(status, kErrStorageInvalid, kSource, __LINE__);
  return !shared;
}

void tBaseQTM3FlashEEPROM::writeRegion(uint32_t index, tStatus2& status) {
  if (failed(status)) return;
  tFlashCacheRegion& region = _regions[index];
  // Without changed data nothing is erased and the generation does not advance.
  if (!hasChangedData(region)) return;
  const tTargetCopy target = chooseTargetCopy(region, status);
  if (failed(status)) return;
  const uint32_t length = region.length;
  if (!copyFits(target.address, length)) {
    setStatus(status, kErrHardwareTimeout, kSource, __LINE__);
    return;
  }
  // Only the region whose own single copy was bad starts again at 0; a
  // warning another region left in the status says nothing about this one.
  const uint32_t generation = region.loadedFromBadCopy != 0 ? 0 : target.generation + 1;
  const uint8_t bytes[4] = {static_cast<uint8_t>(generation), static_cast<uint8_t>(generation >> 8),
                            static_cast<uint8_t>(generation >> 16), static_cast<uint8_t>(generation >> 24)};
  // The generation goes through the cache so that the loop below programs it with the data and the
  // CRC covers it. It derives from the flash copies, not from the cached value, so a retry after a
  // refusal does not count twice.
  writeCached(kCachedSpace | (region.cacheOffset + 2 + length), 4, bytes, kByteOrderAsStored, status);
  if (failed(status) || !sectorsAreFree(index, target.address, status)) return;

  // Every sector the copy touches, length word to CRC.
  const uint32_t lastSector = (target.address + length + kCopyOverhead - 1) & kSectorBaseMask;
  // Erasing starts only after the sector check has passed, and must be finished before the first
  // byte is programmed.
  for (uint32_t sector = target.address & kSectorBaseMask; sector <= lastSector && !failed(status);
       sector += kSectorSize) {
    eraseFlashSector(sector, status);
  }
  const uint32_t start = region.cacheOffset;
  for (uint32_t j = 0; j < length + kCachedOverhead && !failed(status); ++j) {
    programFlashByte(target.address + j, _cache[start + j], status);
    if (!failed(status)) clearChanged(start + j);
  }
  if (failed(status)) return;
  // This range has to match copyCrc, from the data to the end of the generation. The CRC is
  // programmed last, so a copy cut short before it lacks its final checksum, and where there are
  // two copies the other one is still there to load.
  tCRC crc;
  crc.add(_cache.data() + start + 2, _cache.data() + start + length + kCachedOverhead);
  programFlashByte(target.address + length + 6, static_cast<uint8_t>(crc.value()), status);
  programFlashByte(target.address + length + 7, static_cast<uint8_t>(crc.value() >> 8), status);
  if (failed(status)) return;
  region.loadedFromBadCopy = 0;
  // Only the written copy's bit is added; the other copy lies outside the erased sectors and keeps
  // its state.
  region.liveCopies |= target.address == region.copyA ? 1u : 2u;
  if (index < _loadedFrom.size()) _loadedFrom[index] = target.address;
}

// --- the plain space -----------------------------------------------------------

void tBaseQTM3FlashEEPROM::writePlain(uint32_t address, uint32_t size, const uint8_t* buffer, tStatus2& status) {
  // Flash is erased by the sector, so each one is read into this buffer, patched, erased and
  // programmed back. Callers must rule out an empty size, with which last would fall before
  // address.
  tByteVector sector;
  if (!sector.insert(0, kSectorSize, 0xFF)) {
    setStatus(status, kErrOutOfMemory, kAllocatorSource, kAllocatorLine);
    return;
  }
  const uint64_t last = uint64_t{address} + size - 1;
  uint64_t base = address & kSectorBaseMask;
  uint32_t consumed = 0;
  while (!failed(status)) {
    // The last sector may be cut off by the end of the flash; bytes is then shorter than a sector.
    const uint64_t sectorEnd = base + kSectorSize < _flashSize ? base + kSectorSize : _flashSize;
    const auto bytes = static_cast<uint32_t>(sectorEnd - base);
    for (uint32_t i = 0; i < bytes && !failed(status); ++i) {
      sector[i] = readFlashByte(static_cast<uint32_t>(base + i), status);
    }
    // The erase destroys the neighbouring bytes, so it must not start unless the whole sector has
    // been read.
    if (failed(status)) return;
    // Only the first sector starts at the address's offset; it takes at least one byte, so
    // consumed is no longer 0 and later sectors are filled from their beginning.
    for (uint32_t i = consumed == 0 ? (address & kSectorOffsetMask) : 0; i < bytes && consumed < size; ++i) {
      sector[i] = buffer[consumed++];
    }
    eraseFlashSector(static_cast<uint32_t>(base), status);
    for (uint32_t i = 0; i < bytes && !failed(status); ++i) {
      // An erased flash byte already reads 0xFF, so programming it would change nothing.
      if (sector[i] != 0xFF) programFlashByte(static_cast<uint32_t>(base + i), sector[i], status);
    }
    if (base + kSectorSize > last) return;
    base += kSectorSize;
  }
}

// --- loading ---------------------------------------------------------------------

uint32_t tBaseQTM3FlashEEPROM::locateDirectory(const tStorageProfile& profile, tStatus2& status) {
  // The walk's nodes and the bank word are data that no write may erase;
  // their span is kept.
  struct tSpan final : iNodeWalkObserver {
    // The limits start crossed over, so a walk that visits no node leaves low above high and no
    // directory is recorded.
    uint64_t low = UINT64_MAX;
    uint64_t high = 0;
    void visit(uint32_t at, uint16_t, uint16_t) override {
      if (at < low) low = at;
      if (uint64_t{at} + 4 > high) high = uint64_t{at} + 4;
    }
  } span;
  // Cleared before the status test, so a failed location does not leave the span of an earlier one
  // behind. A remote device keeps bank word 0, whose four bytes lie within the header range
  // anyway.
  _bankWord = 0;
  _directoryStart = _directoryEnd = 0;
  if (failed(status)) return nEEPROMNode::kNotFound;
  if (!profile.isRemote()) {
    tLintelRootNode root(this, profile, false);
    _bankWord = root.readU32(nEEPROMNode::kBankWordPointer, status);
  }
  const uint32_t address = locateDeviceSpecificNodeAddress(*this, profile, false, status, &span);
  if (!failed(status) && span.low < span.high) {
    _directoryStart = span.low;
    _directoryEnd = span.high;
  }
  return address;
}

void tBaseQTM3FlashEEPROM::noteDeviceNode(uint32_t address, uint32_t nodeSize) {
  // Widens the walk's span to take in the device node, six bytes more than its size: a node at
  // 0x100 of size 0x60 ends at 0x166. It has to follow locateDirectory, which resets the span.
  const uint64_t end = uint64_t{address} + nodeSize + 6;
  if (_directoryEnd == 0 || address < _directoryStart) _directoryStart = address;
  if (end > _directoryEnd) _directoryEnd = end;
}

bool tBaseQTM3FlashEEPROM::touchesDirectory(uint64_t start, uint64_t end) const {
  // The directory is one span from the lowest to the highest node, so gaps between nodes count as
  // occupied too.
  return overlaps(start, end, 0, kHeaderEnd) || overlaps(start, end, _bankWord, uint64_t{_bankWord} + 4) ||
         overlaps(start, end, _directoryStart, _directoryEnd);
}


void tBaseQTM3FlashEEPROM::loadRegions(iFlashCachingStrategy& strategy, const tStorageProfile& profile,
                                       tStatus2& status) {
  if (failed(status)) return;
  if (_simulated != 0) {
    // A simulated device gets a cache of the right size for the range checks, but no region list;
    // its reads return zeros.
    allocateCache(strategy.getCacheSize(profile, status), status);
    return;
  }
  openForRead(status);
  if (failed(status)) return;
  const uint32_t address = locateDirectory(profile, status);
  tModulePtr<tQTM3EEPROMDeviceSpecificNode> node;
  if (!failed(status)) {
    holdNew(node, new tQTM3EEPROMDeviceSpecificNode(address, this, profile, false, status), status, kAllocatorSource,
            kAllocatorLine);
  }
  if (!failed(status)) {
    noteDeviceNode(address, node->nodeSize());
    nodeLocated(*node, status);
    strategy.buildRegionList(_regions, *node, profile, status);
  }
  const uint32_t size = strategy.getCacheSize(profile, status);
  // The loading loop indexes the cache directly, so each region has to be shown to fit before any
  // byte is loaded.
  for (uint32_t r = 0; r < _regions.size() && !failed(status); ++r) {
    const tFlashCacheRegion& region = _regions[r];
    if (uint64_t{region.cacheOffset} + region.length + kCachedOverhead > size || region.length > kLongestCopy)
      setStatus(status, kErrValueTooLarge, kSource, __LINE__);
  }
  // Holds one entry per region, the flash address its contents came from, and kNoCopy until the
  // region is loaded.
  if (allocateCache(size, status) && !_loadedFrom.resize(_regions.size(), kNoCopy)) {
    setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
  }
  uint32_t tableIndex = nFlashRegionKind::kNone;
  {
    tStatus2 probe;  // a strategy without the table kind has no table region
    tableIndex = strategy.getRegionIndex(nFlashRegionKind::kPerBoardTable, probe);
  }
  for (uint32_t r = 0; r < _regions.size() && !failed(status); ++r) {
    tFlashCacheRegion& region = _regions[r];
    bool bad = false;
    // The flag, not the status, tells whether this region's copy is bad, because a warning may
    // stem from a region loaded earlier.
    const uint32_t copy = chooseCopy(region, status, &bad);
    if (failed(status)) break;
    uint32_t first = 0;
    if (bad) {
      region.loadedFromBadCopy = 1;
      if (r == tableIndex && status.getCode() == kWarnFlashSingleCopyInvalid) {
        status.clear();
        setStatus(status, kWarnFlashTableCopyInvalid, kSource, __LINE__);
      }
      // The length word is the region's own; the rest is what the copy holds.
      _cache[region.cacheOffset] = static_cast<uint8_t>(region.length);
      // A bad copy's own length word is not used, so loading resumes at offset 2.
      _cache[region.cacheOffset + 1] = static_cast<uint8_t>(region.length >> 8);
      first = 2;
      // A copy that lies past the flash holds nothing to read.
      if (!copyFits(copy, region.length)) first = region.length + kCachedOverhead;
    }
    // Bytes are stored without a change mark, so a freshly loaded region has nothing to commit.
    // Where a copy past the flash is skipped, the zeros from allocateCache remain.
    for (uint32_t j = first; j < region.length + kCachedOverhead && !failed(status); ++j) {
      _cache[region.cacheOffset + j] = readFlashByte(copy + j, status);
    }
    if (!failed(status)) _loadedFrom[r] = copy;
  }
  tScratchStatus scratch(status);
  close(scratch);
}

// --- the redundant calibration area --------------------------------------------------

void tBaseQTM3FlashEEPROM::ensureCalibrationCopies(tBaseQTM3FlashEEPROM& flash, const tStorageProfile& profile,
                                                   uint32_t simulated, tStatus2& status) {
  // Writes a default record to both places when neither holds a valid copy. One valid copy is
  // enough to leave the flash alone, since the region's next write fills the other.
  if (simulated != 0 || failed(status)) return;
  flash.openForRead(status);
  if (failed(status)) return;
  const uint32_t address = flash.locateDirectory(profile, status);
  if (!failed(status)) {
    tQTM3EEPROMDeviceSpecificNode node(address, &flash, profile, false, status);
    if (!failed(status)) flash.noteDeviceNode(address, node.nodeSize());
    uint32_t copies[2] = {node.getField(nEEPROMNode::kFieldRedundantCopyA, status),
                          node.getField(nEEPROMNode::kFieldRedundantCopyB, status)};
    if (copies[0] == nEEPROMNode::kFieldAbsent) copies[0] = tFWUpdatableFlashCachingStrategy::kDefaultCopyA;
    if (copies[1] == nEEPROMNode::kFieldAbsent) copies[1] = tFWUpdatableFlashCachingStrategy::kDefaultCopyB;
    bool anyValid = false;
    for (uint32_t copy : copies) {
      tStatus2 probe;  // a copy that cannot be read is simply not valid
      uint8_t word[2] = {};
      flash.read(copy, 2, word, kByteOrderAsStored, probe);
      // The length is whatever the flash holds at that place, so it is held to kLongestCopy before
      // a CRC is run over that many bytes.
      const uint32_t length = word[0] | (word[1] << 8);
      anyValid = anyValid || (!failed(probe) && length <= kLongestCopy && flash.isCopyValid(copy, length, probe) &&
                              !failed(probe));
    }
    for (uint32_t copy : copies) {
      // The default record is written by sector read-modify-write, which
      // keeps the rest of the sector; over the directory it would still
      // take the board's node with it.
      if (!failed(status) && !anyValid && flash.touchesDirectory(copy, uint64_t{copy} + kDefaultRecordBytes))
        setStatus(status, kErrStorageInvalid, kSource, __LINE__);
    }
    if (!failed(status) && !anyValid) {
      // The record has the layout of a region copy: length word 14, data at 2 to 15, generation 1
      // at 16 to 19, and the CRC over bytes 2 to 19 at 20 and 21.
      uint8_t record[kDefaultRecordBytes] = {0x0E, 0x00};
      std::memcpy(record + 2, kDefaultRecordData, sizeof kDefaultRecordData);
      record[16] = 1;
      tCRC crc;
      crc.add(record + 2, record + 20);
      record[20] = static_cast<uint8_t>(crc.value());
      record[21] = static_cast<uint8_t>(crc.value() >> 8);
      {
        // The read mode opened above is ended before the store is opened for writing; the close at
        // the end then pairs with the write mode.
        tScratchStatus scratch(status);
        flash.close(scratch);
      }
      flash.openForWrite(status);
      // These addresses are used as plain flash addresses, not cached ones. If the first write
      // fails, the second does nothing, as write returns on a failed status.
      flash.write(copies[0], kDefaultRecordBytes, record, kByteOrderAsStored, status);
      flash.write(copies[1], kDefaultRecordBytes, record, kByteOrderAsStored, status);
    }
  }
  tScratchStatus scratch(status);
  flash.close(scratch);
}
