// The flash boards' content maps (the Quartz map, and the Garnet map over
// the firmware-updatable caching) take their layout from what the serial
// flash holds: the node's copy addresses and layout fields, the regions the
// store loads from them. Over arbitrary flash images this brings the store
// up as the calibration subsystems do (over the bridge model's SPI engine
// and the serial-flash model), locates the map and walks every key a facade
// can pass; each range the map answers is read through the store.
//
// Input: the eepromImage target's header (eepromImageInput.h), so its
// flash seeds serve here too: byte 0 bits 0-1 the board (1 Quartz, 2
// Garnet, 0 and 3 a simulated Quartz and Garnet), byte 1 bit 0 calibration,
// bytes 2-6 the profile (N taken mod 2, C2 and C3 their low 7 bits, so a
// load stays quick); then one byte K and K key bytes for the walk; then the
// flash image (a 64 KiB flash, missing bytes erased).
//
// What must hold: nothing reads or writes outside the flash or the cache,
// or trips a check of the fuzz build; a field or array the map answers is
// a range that does not wrap 32 bits; the store refuses what lies past its
// cache; the store never talks to the flash wrongly; nothing leaks.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "caps/tProductCapsRecord.h"
#include "contentMapWalk.h"
#include "eepromImageInput.h"
#include "harness/faults.h"
#include "lintelBridgeModel.h"
#include "primitives/eeprom/tFlashCachingStrategy.h"
#include "primitives/eeprom/tGarnetEEPROMContentMap.h"
#include "primitives/eeprom/tQuartzEEPROMContentMap.h"
#include "primitives/eeprom/tSST25SeriesFlashEEPROM.h"
#include "qtm3/bridge/tBridgeBlock.h"
#include "qtm3/bridge/tConfigPortHelper.h"
#include "serialFlashModel.h"
#include "support/moduleNew.h"

using namespace nContentMapWalk;
using namespace nEepromImageInput;

namespace {

// The flash of every input: the image, erased past its end.
constexpr uint32_t kFlashBytes = 64 * 1024;

struct tBoard {
  // Each board's window at a physical address of its own.
  explicit tBoard(uint64_t physicalAddress) : bridge(optionsAt(physicalAddress)) {
    nSim::tSerialFlashModel::tOptions options;
    options.size = kFlashBytes;
    flash.options() = options;
    flash.memory().assign(kFlashBytes, 0xFF);
    bridge.attachSpiDevice(0, &flash);
    block.base = static_cast<volatile uint8_t*>(bridge.window().base());
    block.size = 0x10000;
    tStatus2 status;
    ports.reset(new tConfigPortHelper(block.base, &block, nSim::tLintelBridgeModel::tOptions{}.qtm3Offset, status));
    if (failed(status)) broken();  // the model's bridge always comes up
  }
  static nSim::tLintelBridgeModel::tOptions optionsAt(uint64_t physicalAddress) {
    nSim::tLintelBridgeModel::tOptions options;
    options.physicalAddress = physicalAddress;
    return options;
  }
  nSim::tSerialFlashModel flash;
  nSim::tLintelBridgeModel bridge;
  tBridgeBlock block;
  tModulePtr<tConfigPortHelper> ports;
};
// The most bytes of one answered range read back (a string or area may be
// long; the bounds are what matter).
constexpr uint32_t kLongestRead = 4096;

tStorageProfile profileOf(const uint8_t* header, uint32_t size) {
  tStorageProfile profile;
  profile.busKind = kBusKindPCIe;
  profile.storeSize = size;
  profile.hasCalibration = (header[1] & kCalibration) != 0;
  profile.calibration.aiCalibrationBlocks = header[2] % 2;
  profile.calibration.bytesAfterAIBlocks = header[3] & 0x7F;
  profile.calibration.tableLength = header[5] & 0x7F;
  return profile;
}

void readBack(tSST25SeriesFlashEEPROM& store, uint32_t address, uint32_t size) {
  static uint8_t buffer[kLongestRead];
  if (size == 0) return;
  const uint32_t bytes = size < kLongestRead ? size : kLongestRead;
  tStatus2 status;
  store.readCached(address, bytes, buffer, kByteOrderAsStored, status);
  // A range inside the cache is read; one past it is refused.
  const uint64_t offset = address & ~tBaseQTM3FlashEEPROM::kCachedSpace;
  const bool inside = offset + bytes <= store.cacheSize();
  if (inside != !status.isFatal() && !store.simulated()) broken();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeaderBytes + 1) return 0;
  const uint8_t* header = data;
  const size_t keyBytes = data[kHeaderBytes];
  if (size < kHeaderBytes + 1 + keyBytes) return 0;
  tReader keys{data + kHeaderBytes + 1, keyBytes};
  const uint8_t* body = data + kHeaderBytes + 1 + keyBytes;
  const size_t bodySize = size - kHeaderBytes - 1 - keyBytes;

  const uint8_t kind = header[0] & 3;
  const bool garnet = (kind & 2) != 0;
  const uint32_t simulated = kind == 1 || kind == 2 ? 0 : 1;
  const tStorageProfile profile = profileOf(header, kFlashBytes);

  // The board (bridge model, port helper and flash model) is made once per
  // kind and outlives every input; the store, its load and the map are each
  // input's own. Never destroyed: at exit the allocator's bookkeeping may
  // already be gone.
  static tBoard& quartzBoard = *new tBoard(0xE0000000ull);
  static tBoard& garnetBoard = *new tBoard(0xE0100000ull);
  tBoard& board = garnet ? garnetBoard : quartzBoard;
  std::vector<uint8_t>& flash = board.flash.memory();
  std::memset(flash.data(), 0xFF, flash.size());
  std::memcpy(flash.data(), body, bodySize < flash.size() ? bodySize : flash.size());
  board.flash.clearLogs();
  board.bridge.window().clearLog();
  board.bridge.spiEngine().clearTransactions();

  const int64_t liveBefore = nPlatformHarness::tAllocationFaults::liveTotal();
  {
    tStatus2 status;
    tQuartzFlashCachingStrategy quartz;
    tFWUpdatableFlashCachingStrategy firmware;
    iFlashCachingStrategy& strategy = garnet ? static_cast<iFlashCachingStrategy&>(firmware) : quartz;
    tModulePtr<tSST25SeriesFlashEEPROM> store(
        new tSST25SeriesFlashEEPROM(board.ports.get(), profile, simulated, &strategy, status));
    // The Garnet subsystem writes the redundant area's default record
    // before it loads when neither copy is valid; that write (a sector
    // read-modify-write over the SPI engine, thousands of times slower than
    // a lookup) is the eepromImage target's. Here the map sees the area as
    // the image has it, valid or not.
    store->loadRegions(status);
    if (!failed(status)) {
      tModulePtr<tQuartzEEPROMContentMap> map(
          garnet ? new tGarnetEEPROMContentMap(store.get(), simulated, profile, status)
                 : new tQuartzEEPROMContentMap(store.get(), simulated, profile, status));
      const uint32_t layout[8] = {};
      map->locate(layout, status);
      if (!failed(status)) {
        tSST25SeriesFlashEEPROM& held = *store;
        walk(*map, keys, [&held](uint32_t address, uint32_t bytes) { readBack(held, address, bytes); });
      }
    }
  }
  if (board.flash.protocolErrors() != 0) broken();  // the store talked to the flash wrongly
  if (nPlatformHarness::tAllocationFaults::liveTotal() != liveBefore) broken();
  return 0;
}
