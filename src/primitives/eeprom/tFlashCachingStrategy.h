// How a flash board's cached regions are laid out: how large the cache is,
// which regions it holds, where each region's copies lie in the flash, and
// which region index answers to which region kind. The strategy is embedded
// in the calibration subsystem and handed to the flash store, which calls it
// while it loads.
//
// With N AI calibration blocks, C2 calibration bytes after them and a
// per-board table of C3 bytes, each calibration area is L = 16 + 124 N + C2
// bytes. A region takes L + 6 bytes of the cache (u16 length word, data,
// u32 generation), so its data starts 2 bytes into it:
//
//   kind  what                     cache start    length  copy A    copy B    copies
//   0     calibration area 14694   0              L       F64       F65       2
//   1     calibration area 14693   L + 6          L       F66       F67       2
//   2     strings                  2L + 12        30      F68       F69       2
//   3     per-board table          2L + 48        C3      F15       -         1
//   4     redundant area           2L + 54 + C3   14      F82       F83       2
//                                  (firmware-updatable boards only; F82 and
//                                  F83 default to 0xE000 and 0xF000)
//
// (Fn is field n of the device-specific node.) The Quartz cache ends after
// kind 3 (2L + C3 + 54 bytes), the firmware-updatable one after kind 4
// (2L + C3 + 74).
#pragma once

#include <cstdint>

#include "primitives/eeprom/storageProfile.h"
#include "status/tStatus2.h"
#include "support/moduleNew.h"
#include "support/tVector.h"

class tQTM3EEPROMDeviceSpecificNode;

// One cached region as the strategy lays it out; the last two words are
// the flash store's own record of what it found at load.
struct tFlashCacheRegion {
  uint32_t cacheOffset;   // V: where the region's image starts in the cache
  uint32_t length;        // L: data bytes
  uint32_t copyA;         // flash address of the first copy
  uint32_t copyB;         // flash address of the second copy
  uint32_t hasTwoCopies;  // 1 when copyB is used
  // The region was loaded from its single copy although that copy was bad:
  // its next write starts the generation again at 0.
  uint32_t loadedFromBadCopy;
  // Which copies hold data that a write must not erase (bit 0 copy A, bit
  // 1 copy B): valid when last looked at, or written since.
  uint32_t liveCopies;
};

namespace nFlashRegionKind {
inline constexpr uint32_t kCalibrationArea14694 = 0;
inline constexpr uint32_t kCalibrationArea14693 = 1;
inline constexpr uint32_t kStrings = 2;
inline constexpr uint32_t kPerBoardTable = 3;
inline constexpr uint32_t kRedundantArea = 4;
inline constexpr uint32_t kNone = 0xFFFFFFFF;
}  // namespace nFlashRegionKind

class iFlashCachingStrategy {
 public:
  virtual ~iFlashCachingStrategy() = default;
  // 0 when the status already holds an error.
  virtual uint32_t getCacheSize(const tStorageProfile& profile, tStatus2& status) = 0;
  // Empties the list and appends the strategy's regions, reading the node
  // fields as it goes; a list that cannot grow: kErrOutOfMemory before any
  // record; a length that does not fit a copy's u16 length word, or a
  // cache past 4 GiB: kErrValueTooLarge.
  virtual void buildRegionList(tVector<tFlashCacheRegion>& regions, const tQTM3EEPROMDeviceSpecificNode& node,
                               const tStorageProfile& profile, tStatus2& status) = 0;
  virtual void clearRegionList(tVector<tFlashCacheRegion>& regions, tStatus2& status) = 0;
  // The region index of a kind; a kind the strategy does not hold:
  // kErrUnsupported and 0xFFFFFFFF.
  virtual uint32_t getRegionIndex(uint32_t kind, tStatus2& status) = 0;
};

// Quartz and Jasper boards: kinds 0 to 3.
class tQuartzFlashCachingStrategy : public iFlashCachingStrategy, public tModuleObject {
 public:
  tQuartzFlashCachingStrategy() = default;
  ~tQuartzFlashCachingStrategy() override = default;

  // L of the profile (0 without calibration data); a board without AI has
  // no AI calibration blocks.
  static uint64_t calibrationAreaLength(const tStorageProfile& profile);

  uint32_t getCacheSize(const tStorageProfile& profile, tStatus2& status) override;
  void buildRegionList(tVector<tFlashCacheRegion>& regions, const tQTM3EEPROMDeviceSpecificNode& node,
                       const tStorageProfile& profile, tStatus2& status) override;
  void clearRegionList(tVector<tFlashCacheRegion>& regions, tStatus2& status) override;
  uint32_t getRegionIndex(uint32_t kind, tStatus2& status) override;

 protected:
  // Appends regions 0 to 3; false when the status then holds an error.
  bool appendCommonRegions(tVector<tFlashCacheRegion>& regions, const tQTM3EEPROMDeviceSpecificNode& node,
                           const tStorageProfile& profile, uint32_t capacity, tStatus2& status);
  static bool append(tVector<tFlashCacheRegion>& regions, const tFlashCacheRegion& region, tStatus2& status);
};

// Garnet and Beryl boards: kinds 0 to 4, the redundant area last.
class tFWUpdatableFlashCachingStrategy final : public tQuartzFlashCachingStrategy {
 public:
  static constexpr uint32_t kRedundantAreaLength = 14;
  static constexpr uint32_t kDefaultCopyA = 0xE000;
  static constexpr uint32_t kDefaultCopyB = 0xF000;

  uint32_t getCacheSize(const tStorageProfile& profile, tStatus2& status) override;
  void buildRegionList(tVector<tFlashCacheRegion>& regions, const tQTM3EEPROMDeviceSpecificNode& node,
                       const tStorageProfile& profile, tStatus2& status) override;
  uint32_t getRegionIndex(uint32_t kind, tStatus2& status) override;

  // L as the last region list was built with (0 before).
  uint32_t builtAreaLength() const { return _areaLength; }

 private:
  uint32_t _areaLength = 0;
};
