// Fixtures of the Lintel bus tests: a fixture that puts the physical-memory
// model in a known state and checks every live count per tag at the end
// (pool tags, page-locked blocks, I/O-space mappings, BAR resources,
// frames), the one way a test builds a map over a bus, descriptor lists,
// and the bring-up of a bus over the bridge model or in the module's own
// simulated mode.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "harness/clock.h"
#include "harness/faults.h"
#include "hob/memBlock.h"
#include "hob/platformDevice.h"
#include "kernel/ioSpace.h"
#include "kernel/mdl.h"
#include "kernel/physicalMemory.h"
#include "lintelBridgeModel.h"
#include "qtm3/bridge/tLintelQTM3Bus.h"
#include "src/qtm3/engine/regmapTestSupport.h"
#include "status/tStatus2.h"
#include "support/moduleNew.h"

namespace nBusTest {

using nPlatformHarness::tAllocationFaults;
using nPlatformHarness::tPhysicalMemory;
using nRegmapTest::fail;
using nRegmapTest::fileOf;
using nRegmapTest::rd;
using nRegmapTest::tAccess;
using nRegmapTest::wr;
using tModel = nSim::tLintelBridgeModel;
using tLog = std::vector<tAccess>;

inline constexpr uint32_t kTrackedTags[] = {
    makePoolTag("ahob"),
    makePoolTag("vqzp"),
    nPlatformHarness::kPlatformAllocatorTag,
    nPlatformHarness::kPageLockedTag,
    nPlatformHarness::kIoSpaceMappingTag,
    nPlatformHarness::kBarResourceTag,
    nPlatformHarness::kContiguousMemoryTag,
    nPlatformHarness::kPagesForMdlTag,
    nPlatformHarness::kKernelMdlTag,
    nPlatformHarness::kSystemMappingTag,
    nPlatformHarness::kLockedPagesTag,
};

// Objects under test live inside the test body, so that they are gone when
// TearDown counts what is still held.
class tBusFixture : public testing::Test {
 protected:
  void SetUp() override {
    tPhysicalMemory::resetPlacement();
    Mm64BitPhysicalAddress = 0;
    for (size_t k = 0; k < std::size(kTrackedTags); ++k) _before[k] = tAllocationFaults::live(kTrackedTags[k]);
    _framesBefore = tPhysicalMemory::liveFrames();
    _mappingsBefore = nPlatformHarness::liveIoSpaceMappings();
  }
  void TearDown() override {
    for (size_t k = 0; k < std::size(kTrackedTags); ++k) {
      EXPECT_EQ(tAllocationFaults::live(kTrackedTags[k]), _before[k])
          << "leak under tag " << nTestTagText(kTrackedTags[k]);
    }
    EXPECT_EQ(tPhysicalMemory::liveFrames(), _framesBefore) << "frames still held";
    EXPECT_EQ(nPlatformHarness::liveIoSpaceMappings(), _mappingsBefore) << "device memory still mapped";
    tAllocationFaults::disarm();
    tPhysicalMemory::resetPlacement();
  }

  static std::string nTestTagText(uint32_t tag) {
    std::string text;
    for (int i = 0; i < 4; ++i) text.push_back(static_cast<char>(tag >> (8 * i)));
    return text;
  }

 private:
  int64_t _before[std::size(kTrackedTags)] = {};
  uint64_t _framesBefore = 0;
  uint64_t _mappingsBefore = 0;
};

// Every test builds and attaches its maps here and nowhere else.
template <class tMap>
std::unique_ptr<tMap> buildMap(iRegisterBus& bus, tStatus2* status) {
  return std::unique_ptr<tMap>(new tMap(&bus, status));
}

// Descriptor lists: the built-in boards' one or two instances, and the
// Beryl boards'.
struct tDescriptors {
  const tQTM3InstanceDescriptor* entries[4];
  uint32_t count;
  tQTM3DescriptorList list() const { return {entries, count}; }
};
inline tDescriptors oneInstance(const tQTM3InstanceDescriptor& d = kQTM3InstanceDescriptor) {
  return {{&d, nullptr, nullptr, nullptr}, 1};
}
inline tDescriptors twoInstances() { return {{&kQTM3InstanceDescriptor, &kQTM3InstanceDescriptor}, 2}; }

inline tModulePtr<tLintelQTM3Bus> bringUp(uint32_t simulated, iPlatformDevice& device, const tDescriptors& descriptors,
                                          tStatus2& status) {
  tGUID guid{{1, 2, 3, 4}};
  return tModulePtr<tLintelQTM3Bus>(new tLintelQTM3Bus(simulated, &device, descriptors.list(), guid, status));
}

inline uint32_t read32(volatile uint8_t* base, uint32_t offset) {
  return nKernelRegisters::readRegister(reinterpret_cast<volatile uint32_t*>(base + offset));
}

// Writes of a log at one offset.
inline std::vector<uint64_t> writesAt(const tLog& log, uint32_t offset) {
  std::vector<uint64_t> out;
  for (const tAccess& a : log) {
    if (a.write && a.offset == offset) out.push_back(a.value);
  }
  return out;
}

// Makes the clock virtual with a coarse yield, so that a bounded poll that
// never sees its condition ends after a few thousand rounds.
class tFastVirtualClock {
 public:
  explicit tFastVirtualClock(uint64_t yieldNanoseconds = 10'000'000) {
    _step = nPlatformHarness::tClock::yieldStep();
    nPlatformHarness::tClock::setVirtual(true);
    nPlatformHarness::tClock::setYieldStep(yieldNanoseconds);
  }
  ~tFastVirtualClock() {
    nPlatformHarness::tClock::setYieldStep(_step);
    nPlatformHarness::tClock::setVirtual(false);
  }
  tFastVirtualClock(const tFastVirtualClock&) = delete;
  tFastVirtualClock& operator=(const tFastVirtualClock&) = delete;

 private:
  uint64_t _step;
};

}  // namespace nBusTest

namespace nSim {
inline void PrintTo(const tSimRegisterWindow::tAccess& access, std::ostream* out) { *out << access; }
}  // namespace nSim
