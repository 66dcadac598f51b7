// Fixtures of the storage tests: an in-memory accessor that counts what the
// node reader reads, the profiles of the bridge EEPROM and the flash
// boards, and a board: the bridge model with its configuration-port helper
// and a device (the SPI EEPROM or the serial flash) on port 0. Every test
// also checks that the module's allocations come back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "caps/tProductCapsRecord.h"
#include "eepromImageBuilder.h"
#include "harness/clock.h"
#include "harness/faults.h"
#include "kernel/physicalMemory.h"
#include "lintelBridgeModel.h"
#include "primitives/eeprom/storageProfile.h"
#include "primitives/eeprom/tEEPROMAccessor.h"
#include "qtm3/bridge/tBridgeBlock.h"
#include "qtm3/bridge/tConfigPortHelper.h"
#include "serialFlashModel.h"
#include "spiEepromModel.h"
#include "status/tStatus2.h"
#include "support/moduleNew.h"
#include "testkit/sweep.h"

namespace nEepromTest {

using nSim::tEepromImageBuilder;
using tModel = nSim::tLintelBridgeModel;

// Reads a byte image; every other operation is refused. Counts the reads of
// each kind, so a test sees whether the reader used the cache.
class tMemoryAccessor final : public tEEPROMAccessor {
 public:
  explicit tMemoryAccessor(std::vector<uint8_t> bytes) : _bytes(std::move(bytes)) {}

  void read(uint32_t address, uint32_t size, uint8_t* buffer, uint32_t mode, tStatus2& status) override {
    ++directReads;
    copy(address, size, buffer, mode, status);
  }
  void readCached(uint32_t address, uint32_t size, uint8_t* buffer, uint32_t mode, tStatus2& status) override {
    ++cachedReads;
    copy(address, size, buffer, mode, status);
  }
  void write(uint32_t, uint32_t, const uint8_t*, uint32_t, tStatus2& status) override { refuse(status); }
  void writeCached(uint32_t, uint32_t, const uint8_t*, uint32_t, tStatus2& status) override { refuse(status); }
  void reload(tStatus2& status) override { refuse(status); }
  void commit(tStatus2& status) override { refuse(status); }
  void openForRead(tStatus2&) override {}
  void openForWrite(tStatus2& status) override { refuse(status); }
  void close(tStatus2&) override {}

  std::vector<uint8_t>& bytes() { return _bytes; }
  uint32_t directReads = 0;
  uint32_t cachedReads = 0;
  // Addresses read, in order.
  std::vector<uint32_t> readAddresses;

 private:
  void copy(uint32_t address, uint32_t size, uint8_t* buffer, uint32_t mode, tStatus2& status) {
    if (status.isFatal()) return;
    readAddresses.push_back(address);
    if (uint64_t{address} + size > _bytes.size()) {
      status.setCode(kErrRangeOutsideStorage, "test", "tMemoryAccessor", 1);
      return;
    }
    std::memcpy(buffer, _bytes.data() + address, size);
    if (reversesByteOrder(mode)) std::reverse(buffer, buffer + size);
  }
  static void refuse(tStatus2& status) { status.setCode(kErrUnsupported, "test", "tMemoryAccessor", 2); }

  std::vector<uint8_t> _bytes;
};

inline tStorageProfile profile(uint32_t busKind, uint32_t size, const tCalibrationLayout* layout) {
  tStorageProfile p;
  p.busKind = busKind;
  p.storeSize = size;
  p.hasCalibration = layout != nullptr;
  if (layout != nullptr) p.calibration = *layout;
  return p;
}
inline constexpr tCalibrationLayout kOnyxLayout = {8, 98, 46};
inline tStorageProfile bridgeProfile(bool calibration = true) {
  return profile(kBusKindPCIe, 2048, calibration ? &kOnyxLayout : nullptr);
}
// The worked numbers of the caching strategies: N = 8, C2 = 98, C3 = 46.
inline constexpr tCalibrationLayout kFlashLayout = {8, 98, 46};
inline tStorageProfile flashProfile(uint32_t size = 1024 * 1024, const tCalibrationLayout& layout = kFlashLayout) {
  return profile(kBusKindPCIe, size, &layout);
}

// The module's allocations, tag by tag, are back where they were when the
// test ends (objects under test live inside the test body).
class tStorageFixture : public testing::Test {
 protected:
  void SetUp() override {
    nPlatformHarness::tPhysicalMemory::resetPlacement();
    _before = nPlatformHarness::tAllocationFaults::liveCounts();
  }
  void TearDown() override {
    EXPECT_EQ(nTestSupport::liveCountChanges(_before, nPlatformHarness::tAllocationFaults::liveCounts()), "");
    nPlatformHarness::tAllocationFaults::disarm();
    nPlatformHarness::tPhysicalMemory::resetPlacement();
  }

 private:
  std::map<uint32_t, int64_t> _before;
};

// The bridge model with the port helper over it and a device on port 0.
class tBoard {
 public:
  explicit tBoard(nSim::iSpiDevice* device, const tModel::tOptions& options = {})
      : _model(std::make_unique<tModel>(options)) {
    _model->attachSpiDevice(0, device);
    _bridge.base = static_cast<volatile uint8_t*>(_model->window().base());
    _bridge.size = 0x10000;
    tStatus2 status;
    _helper.reset(new tConfigPortHelper(_bridge.base, &_bridge, options.qtm3Offset, status));
    EXPECT_EQ(status.getCode(), 0) << "the port helper did not come up";
  }
  ~tBoard() {
    _helper.reset();
    _model.reset();
  }
  tBoard(const tBoard&) = delete;
  tBoard& operator=(const tBoard&) = delete;

  tModel& model() { return *_model; }
  tConfigPortHelper* ports() { return _helper.get(); }
  nSim::tSpiEngineModel& engine() { return _model->spiEngine(); }

 private:
  std::unique_ptr<tModel> _model;
  tBridgeBlock _bridge{};
  tModulePtr<tConfigPortHelper> _helper;
};

inline std::string codeOf(const tStatus2& status) { return std::to_string(status.getCode()); }

}  // namespace nEepromTest
