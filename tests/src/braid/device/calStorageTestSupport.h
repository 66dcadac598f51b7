// Fixtures of the calibration-storage tests: a simulated USB board with its
// flash data store and the trigger and PWM recorders, the transport and a
// transfer-id pool over it, product records of each family, and the
// allocation check every test ends with.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "braiddevice/simBraidBoard.h"
#include "braiddevice/simCalibrationDevices.h"
#include "braidtransport/transport.h"
#include "caps/tProductCapsRecord.h"
#include "eepromImageBuilder.h"
#include "harness/faults.h"
#include "primitives/device/tTesselDevice.h"
#include "primitives/eeprom/storageProfile.h"
#include "testkit/sweep.h"

namespace nCalStorageTest {

inline constexpr tCalibrationLayout kLayout = {2, 98, 46};

// A product record of a family with its EEPROM descriptor, bus and (as
// asked) student-device block and analog trigger.
struct tProduct {
  tProduct(const char (&family)[5], uint32_t eepromKind, uint32_t busKind = kBusKindUSB, uint32_t storeSize = 2048,
           bool student = false, uint32_t aiChannels = 0) {
    record.familyTag = fourCharacterCode(family);
    eeprom.kind = eepromKind;
    eeprom.size = storeSize;
    bus.kind = busKind;
    frontEnd.words[7] = aiChannels;
    trigger.settlingMicroseconds = 250000;
    subsystem.frontEnd = &frontEnd;
    ai.subsystem = &subsystem;
    ai.analogTrigger = &trigger;
    record.aiCaps = &ai;
    record.eeprom = &eeprom;
    record.bus = &bus;
    if (student) record.studentBlock = &studentBlock;
    context.product = &record;
  }
  tProduct(const tProduct&) = delete;
  tProduct& operator=(const tProduct&) = delete;

  tAIFrontEndCaps frontEnd{};
  tAISubsystemCaps subsystem{};
  tAnalogTriggerCaps trigger{};
  tAICaps ai{};
  tEEPROMDescriptor eeprom{};
  tBusDescriptor bus{};
  tStudentBlock studentBlock{};
  tProductCapsRecord record{};
  tTesselDeviceContext context{};
};

// The module's allocations are back where they were when the test ends.
class tCalStorageFixture : public testing::Test {
 protected:
  void SetUp() override { _before = nPlatformHarness::tAllocationFaults::liveCounts(); }
  void TearDown() override {
    EXPECT_EQ(nTestSupport::liveCountChanges(_before, nPlatformHarness::tAllocationFaults::liveCounts()), "");
    nPlatformHarness::tAllocationFaults::disarm();
  }

 private:
  std::map<uint32_t, int64_t> _before;
};

// A USB board over the simulator: the store's image, the recorders, the
// transport and a pool of four transfer ids.
class tUsbBoard {
 public:
  explicit tUsbBoard(std::vector<uint8_t> image = nSim::nSampleImages::remoteImage().bytes())
      : store(board, std::move(image)), recorder(board) {
    tStatus2 status;
    transport = nVQBXL100::tBraidTransport::create(board, {}, status);
    pool = nVQBXL100::tBTIDPoolFactory::create(status);
    const uint8_t ids[] = {1, 2, 3, 4};
    if (pool != nullptr) pool->initialize(ids, 4, -88710, status);
    EXPECT_EQ(status.getCode(), 0);
  }
  ~tUsbBoard() {
    nVQBXL100::tBTIDPoolFactory::destroy(pool);
    nVQBXL100::tBraidTransport::destroy(transport);
  }
  tUsbBoard(const tUsbBoard&) = delete;
  tUsbBoard& operator=(const tUsbBoard&) = delete;

  nVQBXL100::iMessageDispatcher* dispatcher() { return &transport->messageDispatcher(); }
  // The request bytes of every exchange with the class, from the header's
  // byte 2 (reply flag, method, class, object, payload).
  std::vector<std::vector<uint8_t>> requestsTo(uint16_t classId) const {
    std::vector<std::vector<uint8_t>> found;
    for (const nSim::tSimExchange& e : board.exchanges()) {
      if (e.request.size() < 8 || (e.request[4] << 8 | e.request[5]) != classId) continue;
      const size_t pad = e.request[1] & 3u;
      found.emplace_back(e.request.begin() + 2, e.request.end() - static_cast<std::ptrdiff_t>(pad));
    }
    return found;
  }

  nSim::tSimBraidBoard board;
  nSim::tSimFlashDataStore store;
  nSim::tSimCalibrationRecorder recorder;
  nVQBXL100::tBraidTransport* transport = nullptr;
  nVQBXL100::iBTIDPool* pool = nullptr;
};

// The one place a test gets a remote store's profile.
inline tStorageProfile remoteProfile(uint32_t size = 2048, bool calibration = true) {
  tStorageProfile p;
  p.busKind = kBusKindUSB;
  p.storeSize = size;
  p.hasCalibration = calibration;
  p.calibration = kLayout;
  return p;
}

}  // namespace nCalStorageTest
