/*
 * Works out how a board's flash regions are packed into one cache: the cache size, the list of
 * regions with their flash copies, and the index for a region kind. Sizes come from the storage
 * profile and copy addresses from the device-specific node. The firmware-updatable variant reuses
 * the common regions and adds one at the end. A region's kind doubles as its list index, so the
 * append order, the offsets and the size formulas have to agree.
 */
#include "primitives/eeprom/tFlashCachingStrategy.h"

#include "primitives/eeprom/tEEPROMNode.h"
#include "support/status.h"

using namespace nEEPROMNode;

namespace {

constexpr const char* kSource = "tFlashCachingStrategy";

constexpr uint32_t kAreaHeader = 16;
constexpr uint32_t kAIBlockBytes = 124;
constexpr uint32_t kStringsLength = 30;
// Length word and generation around a region's data in the cache.
constexpr uint32_t kRegionOverhead = 6;
// A copy's length word is a u16.
constexpr uint64_t kLongestRegion = 0xFFFF;

// These counts serve both as the capacity reserved for the list and as the bound on valid kinds,
// so they must match the number of regions appended.
constexpr uint32_t kQuartzRegions = 4;
constexpr uint32_t kFWRegions = 5;

// Sum of four regions with 6 bytes of overhead each: 2 (L + 6) + (30 + 6) + (C3 + 6) = 2L + C3 +
// 54. The sum is 64 bits wide so that it can be checked before it is narrowed.
uint64_t quartzCacheEnd(uint64_t area, uint64_t table) { return 2 * area + table + 54; }

bool fits(uint64_t value, uint64_t limit, tStatus2& status) {
  if (value <= limit) return true;
  setStatus(status, kErrValueTooLarge, kSource, __LINE__);
  return false;
}

}  // namespace

// With 2 AI blocks and 40 bytes after them, the length is 16 + 248 + 40 = 304.
uint64_t tQuartzFlashCachingStrategy::calibrationAreaLength(const tStorageProfile& profile) {
  if (!profile.hasCalibration) return 0;
  return kAreaHeader + uint64_t{kAIBlockBytes} * profile.calibration.aiCalibrationBlocks +
         profile.calibration.bytesAfterAIBlocks;
}

// With an area length of 304 and a table of 20 bytes, the cache takes 608 + 20 + 54 = 682 bytes.
uint32_t tQuartzFlashCachingStrategy::getCacheSize(const tStorageProfile& profile, tStatus2& status) {
  if (failed(status)) return 0;
  const uint64_t size = quartzCacheEnd(calibrationAreaLength(profile), profile.calibration.tableLength);
  return fits(size, UINT32_MAX, status) ? static_cast<uint32_t>(size) : 0;
}

// The extra region adds 14 data bytes and 6 of overhead, so the 682 bytes of a common layout
// become 702.
uint32_t tFWUpdatableFlashCachingStrategy::getCacheSize(const tStorageProfile& profile, tStatus2& status) {
  if (failed(status)) return 0;
  // From the profile rather than the L of the last build: the same number
  // once the list is built, and not a wrong one before.
  const uint64_t size =
      quartzCacheEnd(calibrationAreaLength(profile), profile.calibration.tableLength) + kRedundantAreaLength + 6;
  return fits(size, UINT32_MAX, status) ? static_cast<uint32_t>(size) : 0;
}

// Because it refuses to run on a failed status, it also catches errors from the node fields read
// just before it. No region is added with an address whose read failed.
bool tQuartzFlashCachingStrategy::append(tVector<tFlashCacheRegion>& regions, const tFlashCacheRegion& region,
                                         tStatus2& status) {
  if (failed(status)) return false;
  if (!regions.push_back(region)) {
    setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
    return false;
  }
  return true;
}

bool tQuartzFlashCachingStrategy::appendCommonRegions(tVector<tFlashCacheRegion>& regions,
                                                      const tQTM3EEPROMDeviceSpecificNode& node,
                                                      const tStorageProfile& profile, uint32_t capacity,
                                                      tStatus2& status) {
  if (failed(status)) return false;
  regions.clear();
  // Room for the whole list is reserved up front, so a shortage of memory shows before the first
  // region is added.
  if (regions.failed() || !regions.reserve(capacity)) {
    setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
    return false;
  }
  const uint64_t area = calibrationAreaLength(profile);
  const uint64_t table = profile.calibration.tableLength;
  // Checked before narrowing. With both lengths at most 0xFFFF, the 32-bit offsets below cannot
  // wrap.
  if (!fits(area, kLongestRegion, status) || !fits(table, kLongestRegion, status)) return false;
  const auto l = static_cast<uint32_t>(area);
  const auto c3 = static_cast<uint32_t>(table);

  auto field = [&](uint16_t id) { return node.getField(id, status); };
  const uint32_t f64 = field(kFieldRegion1Length);
  const uint32_t f65 = field(kFieldRegion1Length + 1);
  // Fields 64 and 65 feed index 0, although their constant speaks of region 1, and the values are
  // used as copy addresses, not lengths. The next region does the reverse with fields 66 and 67.
  if (!append(regions, {0, l, f64, f65, 1, 0, 0}, status)) return false;
  const uint32_t f66 = field(kFieldRegion0Length);
  const uint32_t f67 = field(kFieldRegion0Length + 1);
  if (!append(regions, {l + kRegionOverhead, l, f66, f67, 1, 0, 0}, status)) return false;
  const uint32_t f68 = field(kFieldRegion2Length);
  const uint32_t f69 = field(kFieldRegion2Length + 1);
  // Two areas of L + 6 bytes come before this one. For L = 304 the four regions start at 0, 310,
  // 620 and 656.
  if (!append(regions, {2 * l + 12, kStringsLength, f68, f69, 1, 0, 0}, status)) return false;
  const uint32_t f15 = field(kFieldTableCopy);
  // The table has a single copy, so the second address is 0 and the two-copies flag is off.
  return append(regions, {2 * l + 48, c3, f15, 0, 0, 0, 0}, status);
}

void tQuartzFlashCachingStrategy::buildRegionList(tVector<tFlashCacheRegion>& regions,
                                                  const tQTM3EEPROMDeviceSpecificNode& node,
                                                  const tStorageProfile& profile, tStatus2& status) {
  appendCommonRegions(regions, node, profile, kQuartzRegions, status);
}

void tFWUpdatableFlashCachingStrategy::buildRegionList(tVector<tFlashCacheRegion>& regions,
                                                       const tQTM3EEPROMDeviceSpecificNode& node,
                                                       const tStorageProfile& profile, tStatus2& status) {
  if (failed(status)) return;
  const uint64_t area = calibrationAreaLength(profile);
  // An area too long is recorded as 0; the common step then refuses the same length, so the offset
  // below is never computed from that 0.
  _areaLength = area <= kLongestRegion ? static_cast<uint32_t>(area) : 0;
  if (!appendCommonRegions(regions, node, profile, kFWRegions, status)) return;
  uint32_t copyA = node.getField(kFieldRedundantCopyA, status);
  uint32_t copyB = node.getField(kFieldRedundantCopyB, status);
  // Each copy falls back on its own, so a node with only one of the fields keeps that address.
  if (copyA == kFieldAbsent) copyA = kDefaultCopyA;
  if (copyB == kFieldAbsent) copyB = kDefaultCopyB;
  // This is where the common cache ends: 682 for L = 304 and a table of 20 bytes.
  const uint32_t start = 2 * _areaLength + 54 + profile.calibration.tableLength;
  append(regions, {start, kRedundantAreaLength, copyA, copyB, 1, 0, 0}, status);
}

// Empties the list even when status already holds an error, so it can follow a failed build.
void tQuartzFlashCachingStrategy::clearRegionList(tVector<tFlashCacheRegion>& regions, tStatus2& status) {
  (void)status;  // emptying cannot fail; the storage stays with the vector
  regions.clear();
}

uint32_t tQuartzFlashCachingStrategy::getRegionIndex(uint32_t kind, tStatus2& status) {
  if (failed(status)) return nFlashRegionKind::kNone;
  if (kind < kQuartzRegions) return kind;
  setStatus(status, kErrUnsupported, kSource, __LINE__);
  return nFlashRegionKind::kNone;
}

// Accepts kind 4 as well, which the base strategy refuses. The answer is a valid index only into a
// list this class has built completely.
uint32_t tFWUpdatableFlashCachingStrategy::getRegionIndex(uint32_t kind, tStatus2& status) {
  if (failed(status)) return nFlashRegionKind::kNone;
  if (kind < kFWRegions) return kind;
  setStatus(status, kErrUnsupported, kSource, __LINE__);
  return nFlashRegionKind::kNone;
}
