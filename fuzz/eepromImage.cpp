// Board images are outside input: an EEPROM or flash arrives as written at
// manufacture, or corrupted. Over arbitrary images this runs what a board
// load runs (the node walk, the device-specific node, the bridge store's
// region table and CRC checks, the flash's region list, copy choice and
// load) over stores that keep the image in memory, and, when asked, a
// flash commit. Nothing may read or write outside the image, hang, or
// leak; a commit that succeeds must load back as written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "caps/tProductCapsRecord.h"
#include "eepromImageInput.h"
#include "harness/faults.h"
#include "primitives/eeprom/tBaseQTM3EEPROM.h"
#include "primitives/eeprom/tBaseQTM3FlashEEPROM.h"
#include "primitives/eeprom/tEEPROMNode.h"
#include "primitives/eeprom/tFlashCachingStrategy.h"
#include "support/status.h"

using namespace nEepromImageInput;

namespace {

// The bridge and remote stores' base over an image in its cache.
class tImageEEPROM final : public tBaseQTM3EEPROM {
 public:
  tImageEEPROM(const tStorageProfile& profile, const std::vector<uint8_t>& image, bool cached, tStatus2& status)
      : tBaseQTM3EEPROM(profile, 0, static_cast<uint32_t>(image.size()), 0xFF, cached, status) {
    writeCached(0, static_cast<uint32_t>(image.size()), image.data(), kByteOrderAsStored, status);
    mutableCache().clearAllDirty(tStatusRef::of(status));
  }
  void read(uint32_t address, uint32_t size, uint8_t* buffer, uint32_t mode, tStatus2& status) override {
    readCached(address, size, buffer, mode, status);
    checkRange(address, size, status);
  }
  void write(uint32_t, uint32_t, const uint8_t*, uint32_t, tStatus2& status) override { refuse(status); }
  void reload(tStatus2&) override {}
  void commit(tStatus2& status) override { refuse(status); }
  void openForRead(tStatus2&) override { setOpenMode(nEEPROMOpenMode::kRead); }
  void openForWrite(tStatus2&) override { setOpenMode(nEEPROMOpenMode::kWrite); }
  void close(tStatus2&) override { setOpenMode(nEEPROMOpenMode::kClosed); }
  void verifyRegions(tStatus2& status) override {
    for (uint32_t region : {1u, 0u, 2u}) checkRegion(region, status);
  }

 private:
  static void refuse(tStatus2& status) { setStatus(status, kErrUnsupported, "eepromImage", __LINE__); }
};

// The flash store over a flash in memory, programmed as a flash is: a
// program clears bits, an erase sets a whole sector.
class tImageFlash final : public tBaseQTM3FlashEEPROM {
 public:
  tImageFlash(std::vector<uint8_t>& flash, tStatus2& status)
      : tBaseQTM3FlashEEPROM(static_cast<uint32_t>(flash.size()), 0, status), _flash(flash) {}
  void openForRead(tStatus2&) override {
    if (openMode() != nEEPROMOpenMode::kWrite) setOpenMode(nEEPROMOpenMode::kRead);
  }
  void openForWrite(tStatus2&) override { setOpenMode(nEEPROMOpenMode::kWrite); }
  void close(tStatus2&) override { setOpenMode(nEEPROMOpenMode::kClosed); }
  uint8_t readFlashByte(uint32_t address, tStatus2& status) override {
    if (failed(status)) return 0;
    if (address >= _flash.size()) std::abort();  // the store checks every address first
    return _flash[address];
  }
  void programFlashByte(uint32_t address, uint8_t value, tStatus2& status) override {
    if (failed(status)) return;
    if (address >= _flash.size() || openMode() != nEEPROMOpenMode::kWrite) std::abort();
    _flash[address] &= value;
    if (_flash[address] != value) setStatus(status, kErrStorageInvalid, "eepromImage", __LINE__);
  }
  void eraseFlashSector(uint32_t address, tStatus2& status) override {
    if (failed(status)) return;
    if (address >= _flash.size() || (address & kSectorOffsetMask) != 0 || openMode() != nEEPROMOpenMode::kWrite)
      std::abort();
    std::memset(_flash.data() + address, 0xFF, kSectorSize);
  }

 private:
  std::vector<uint8_t>& _flash;
};

tStorageProfile profileOf(const uint8_t* header, uint32_t busKind, uint32_t size) {
  tStorageProfile profile;
  profile.busKind = busKind;
  profile.storeSize = size;
  profile.hasCalibration = (header[1] & kCalibration) != 0;
  profile.calibration.aiCalibrationBlocks = header[2] % 33;
  profile.calibration.bytesAfterAIBlocks = (header[3] | (header[4] << 8)) & 0x3FF;
  profile.calibration.tableLength = (header[5] | (header[6] << 8)) & 0x3FF;
  return profile;
}

void runEEPROM(const tStorageProfile& profile, const std::vector<uint8_t>& image, bool cached) {
  tStatus2 status;
  tImageEEPROM store(profile, image, cached, status);
  store.locateContent(status);
  if (failed(status)) return;
  store.verifyRegions(status);
  for (uint32_t r = 0; r < tBaseQTM3EEPROM::kRegionCount; ++r) {
    const uint64_t end = uint64_t{store.regionStart(r)} + store.regionLength(r) + 2;
    if (store.getDeviceSpecificNode(status) != nullptr && profile.hasCalibration && !store.regionIsBad(r) &&
        end > image.size())
      std::abort();  // a region the checks would read past the store
  }
  std::vector<uint8_t> all(image.size());
  tStatus2 readAll;
  store.read(0, static_cast<uint32_t>(all.size()), all.data(), kByteOrderAsStored, readAll);
  if (!failed(readAll) && all != image) std::abort();
}

void runFlash(const tStorageProfile& profile, std::vector<uint8_t>& flash, bool updatable, bool commit) {
  tQuartzFlashCachingStrategy quartz;
  tFWUpdatableFlashCachingStrategy firmware;
  iFlashCachingStrategy& strategy = updatable ? static_cast<iFlashCachingStrategy&>(firmware) : quartz;
  tStatus2 status;
  tImageFlash store(flash, status);
  if (updatable) tBaseQTM3FlashEEPROM::ensureCalibrationCopies(store, profile, 0, status);
  store.loadRegions(strategy, profile, status);
  if (failed(status)) return;
  for (uint32_t r = 0; r < store.regionCount(); ++r) {
    const tFlashCacheRegion& region = *store.region(r);
    tStatus2 check;
    // A two-copy region loads only from a copy that is valid.
    if (region.hasTwoCopies != 0 && !store.isCopyValid(store.loadedCopy(r), region.length, check)) std::abort();
  }
  if (!commit || store.regionCount() == 0) return;
  const tFlashCacheRegion region = *store.region(0);
  if (region.length == 0) return;
  const uint8_t flipped = static_cast<uint8_t>(~store.cacheBytes()[region.cacheOffset + 2]);
  tStatus2 write;
  store.openForWrite(write);
  store.writeCached(tBaseQTM3FlashEEPROM::kCachedSpace | (region.cacheOffset + 2), 1, &flipped, 1, write);
  tTargetCopy target = store.chooseTargetCopy(*const_cast<tFlashCacheRegion*>(store.region(0)), write);
  store.commit(write);
  store.close(write);
  // Past 0xFFFFFFFF a generation wraps and the older copy wins again.
  if (failed(write) || target.generation == 0xFFFFFFFF) return;
  tStatus2 again;
  tImageFlash reloaded(flash, again);
  reloaded.loadRegions(strategy, profile, again);
  if (failed(again)) std::abort();  // the commit broke the image
  for (uint32_t r = 0; r < reloaded.regionCount(); ++r) {
    const tFlashCacheRegion& a = *store.region(r);
    if (std::memcmp(reloaded.cacheBytes() + a.cacheOffset + 2, store.cacheBytes() + a.cacheOffset + 2, a.length) != 0)
      std::abort();  // a region does not load back as committed
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeaderBytes) return 0;
  const uint8_t* header = data;
  const uint8_t* body = data + kHeaderBytes;
  const size_t bodySize = size - kHeaderBytes;
  switch (header[0] & 3) {
    case kBridge: {
      std::vector<uint8_t> image(2048, 0xFF);
      std::memcpy(image.data(), body, bodySize < image.size() ? bodySize : image.size());
      runEEPROM(profileOf(header, kBusKindPCIe, 2048), image, (header[1] & kCached) != 0);
      break;
    }
    case kRemote: {
      const size_t length = bodySize < 16 ? 16 : (bodySize > 65536 ? 65536 : bodySize);
      std::vector<uint8_t> image(length, 0xFF);
      std::memcpy(image.data(), body, bodySize < length ? bodySize : length);
      runEEPROM(profileOf(header, kBusKindUSB, static_cast<uint32_t>(length)), image, (header[1] & kCached) != 0);
      break;
    }
    default: {
      size_t length = (bodySize + 4095) & ~size_t{4095};
      if (length == 0) length = 4096;
      if (length > 1024 * 1024) length = 1024 * 1024;
      std::vector<uint8_t> flash(length, 0xFF);
      std::memcpy(flash.data(), body, bodySize < length ? bodySize : length);
      runFlash(profileOf(header, kBusKindPCIe, static_cast<uint32_t>(length)), flash, (header[0] & 3) == kUpdatableFlash,
               (header[1] & kCommit) != 0);
      break;
    }
  }
  if (nPlatformHarness::tAllocationFaults::liveTotal() < 0) std::abort();
  return 0;
}
