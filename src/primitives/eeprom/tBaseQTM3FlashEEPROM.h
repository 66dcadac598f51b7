// The flash store of the Quartz, Jasper, Garnet and Beryl boards. A flash
// is erased in 4096-byte sectors and programmed byte by byte, so a change
// cannot be written in place safely; the store shows two address spaces
// through the one accessor:
//
// - the cached region space (address bit 31 set): a RAM image of the
//   CRC-protected regions the caching strategy lays out, each kept in the
//   flash as one or two copies with a generation; a commit overwrites the
//   older copy and carries the newer generation on;
// - the plain flash space (bit 31 clear): the flash itself, written by
//   sector read-modify-write.
//
// One copy in the flash, L + 8 bytes from its address C:
//   C       u16  length word (normally L)
//   C + 2        L data bytes
//   C + 2 + L    u32 generation (the newer copy has the higher one)
//   C + 6 + L    u16 CRC over the L + 4 bytes from C + 2
// The cache holds the first L + 6 bytes; the CRC is computed whenever a
// copy is checked or written.
//
// The device operations (open, close, byte read, byte program, sector
// erase) belong to the derived flash. A simulated store reads zeros and
// writes nothing.
#pragma once

#include <cstdint>

#include "primitives/eeprom/storageProfile.h"
#include "primitives/eeprom/tEEPROMAccessor.h"
#include "primitives/eeprom/tFlashCachingStrategy.h"
#include "support/byteVector.h"
#include "support/moduleNew.h"
#include "support/tVector.h"

class tQTM3EEPROMDeviceSpecificNode;

struct tTargetCopy {
  uint32_t address;
  uint32_t generation;  // the newer generation the write carries on
};

class tBaseQTM3FlashEEPROM : public tEEPROMAccessor, public tModuleObject {
 public:
  static constexpr uint32_t kCachedSpace = 0x80000000;
  static constexpr uint32_t kSectorShift = 12;
  static constexpr uint32_t kSectorSize = 4096;
  static constexpr uint32_t kSectorBaseMask = 0xFFFFF000;
  static constexpr uint32_t kSectorOffsetMask = 0x00000FFF;
  static constexpr uint32_t kNoCopy = 0xFFFFFFFF;
  // Length word, generation and CRC around a copy's data.
  static constexpr uint32_t kCopyOverhead = 8;
  // The part of a copy the cache keeps (no CRC).
  static constexpr uint32_t kCachedOverhead = 6;
  static constexpr uint32_t kLongestCopy = 65534;
  // The redundant calibration area's default record.
  static constexpr uint32_t kDefaultRecordBytes = 22;
  static const uint8_t kDefaultRecordData[14];

  ~tBaseQTM3FlashEEPROM() override;
  tBaseQTM3FlashEEPROM(const tBaseQTM3FlashEEPROM&) = delete;
  tBaseQTM3FlashEEPROM& operator=(const tBaseQTM3FlashEEPROM&) = delete;

  // Cached space: pending changes in the range are dropped and re-read from
  // the copy the region loads from. Plain space: the flash. A range past
  // the space: kErrHardwareTimeout. The byte-order mode is not applied.
  void read(uint32_t address, uint32_t size, uint8_t* buffer, uint32_t byteOrderMode, tStatus2& status) override;
  // Cached space: the bytes that differ become changes, then every region
  // the range touches is committed. Plain space: sector read-modify-write;
  // bytes of 0xFF are left erased.
  void write(uint32_t address, uint32_t size, const uint8_t* buffer, uint32_t byteOrderMode,
             tStatus2& status) override;
  // Bit 31 ignored; a range past the cache: kErrHardwareTimeout.
  void readCached(uint32_t address, uint32_t size, uint8_t* buffer, uint32_t byteOrderMode,
                  tStatus2& status) override;
  // Every written offset becomes a change, whether or not its value did.
  void writeCached(uint32_t address, uint32_t size, const uint8_t* buffer, uint32_t byteOrderMode,
                   tStatus2& status) override;
  // Pending changes dropped, re-read from each region's copy.
  void reload(tStatus2& status) override;
  // Every region with a change written to its target copy.
  void commit(tStatus2& status) override;

  virtual uint8_t readFlashByte(uint32_t address, tStatus2& status) = 0;
  virtual void programFlashByte(uint32_t address, uint8_t value, tStatus2& status) = 0;
  virtual void eraseFlashSector(uint32_t address, tStatus2& status) = 0;

  // The copy to read: the valid one, the one of the higher generation when
  // both are (copy B on a tie); neither: kErrStorageInvalid and kNoCopy. A
  // single copy is read even when bad (kWarnFlashSingleCopyInvalid over a
  // clean status; singleCopyBad tells).
  uint32_t chooseCopy(tFlashCacheRegion& region, tStatus2& status, bool* singleCopyBad = nullptr);
  // The copy to overwrite (the older, or the bad one) and the newer
  // generation; neither copy valid: kErrStorageInvalid.
  tTargetCopy chooseTargetCopy(tFlashCacheRegion& region, tStatus2& status);
  // A copy that fits the flash and whose CRC matches. A copy that does not
  // fit is not valid, and nothing is read for it.
  bool isCopyValid(uint32_t address, uint32_t length, tStatus2& status);
  // The u32 at C + L + 2; 0 for a copy that does not fit the flash.
  uint32_t generationOf(uint32_t address, uint32_t length, tStatus2& status);

  // Garnet and Beryl: the redundant calibration area (node fields 82 and
  // 83, else 0xE000 and 0xF000). When neither copy is valid both get the
  // default record; otherwise nothing is written.
  static void ensureCalibrationCopies(tBaseQTM3FlashEEPROM& flash, const tStorageProfile& profile,
                                      uint32_t simulated, tStatus2& status);

  // Loads the cached regions: the node through the root walk (direct
  // reads), the strategy's regions and cache, each region from its chosen
  // copy; nodeLocated sees the node first. A simulated store only gets a
  // zero-filled cache of the strategy's size.
  void loadRegions(iFlashCachingStrategy& strategy, const tStorageProfile& profile, tStatus2& status);

  uint32_t openMode() const { return _openMode; }
  bool simulated() const { return _simulated != 0; }
  uint32_t flashSize() const { return _flashSize; }
  uint32_t cacheSize() const { return _cacheSize; }
  uint32_t regionCount() const { return static_cast<uint32_t>(_regions.size()); }
  const tFlashCacheRegion* region(uint32_t index) const {
    return index < _regions.size() ? &_regions[index] : nullptr;
  }
  // The copy each region was loaded from (kNoCopy before).
  uint32_t loadedCopy(uint32_t index) const { return index < _loadedFrom.size() ? _loadedFrom[index] : kNoCopy; }
  const uint8_t* cacheBytes() const { return _cache.data(); }
  bool isChanged(uint32_t offset) const { return offset < _changed.size() && _changed[offset] != 0; }
  uint32_t changedCount() const;

 protected:
  tBaseQTM3FlashEEPROM(uint32_t flashSize, uint32_t simulated, tStatus2& status);

  void setOpenMode(uint32_t mode) { _openMode = mode; }
  virtual void nodeLocated(const tQTM3EEPROMDeviceSpecificNode& node, tStatus2& status);
  tVector<tFlashCacheRegion>& regions() { return _regions; }
  // Frees the cache; the derived store empties the region list through its
  // strategy.
  void releaseCache();

 private:
  bool allocateCache(uint32_t size, tStatus2& status);
  bool inCache(uint32_t offset, uint32_t size, tStatus2& status) const;
  bool inFlash(uint32_t address, uint32_t size, tStatus2& status) const;
  bool copyFits(uint32_t address, uint32_t length) const;
  int32_t regionOf(uint32_t offset) const;
  void markChanged(uint32_t offset) { _changed[offset] = 1; }
  void clearChanged(uint32_t offset) { _changed[offset] = 0; }
  bool hasChangedData(const tFlashCacheRegion& region) const;
  // Re-reads the changed offsets of [first, end) of a region from copy.
  void dropChanges(const tFlashCacheRegion& region, uint32_t copy, uint32_t first, uint32_t end, tStatus2& status);
  void writeRegion(uint32_t index, tStatus2& status);
  // The walk to the device-specific node, noting the directory's span.
  uint32_t locateDirectory(const tStorageProfile& profile, tStatus2& status);
  void noteDeviceNode(uint32_t address, uint32_t nodeSize);
  bool touchesDirectory(uint64_t start, uint64_t end) const;
  // Refuses a target whose erased sectors would reach data that must stay.
  bool sectorsAreFree(uint32_t index, uint32_t target, tStatus2& status) const;
  void writePlain(uint32_t address, uint32_t size, const uint8_t* buffer, tStatus2& status);
  uint16_t copyCrc(uint32_t address, uint32_t length, tStatus2& status);

  uint32_t _simulated;
  uint32_t _openMode = nEEPROMOpenMode::kClosed;
  uint32_t _cacheSize = 0;
  tVector<tFlashCacheRegion> _regions;
  tVector<uint32_t> _loadedFrom;
  uint32_t _flashSize;
  tByteVector _cache;
  // One byte per cache offset: written into the cache, not yet to the flash.
  tByteVector _changed;
  // The image directory the regions must not share a sector with, besides
  // the header: the bank word, and the span from the lowest node the walk
  // met to the end of the device-specific node.
  uint32_t _bankWord = 0;
  uint64_t _directoryStart = 0;
  uint64_t _directoryEnd = 0;
};
