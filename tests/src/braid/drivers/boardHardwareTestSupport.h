// What the USB board hardware tests add to the board's world (the testkit's
// USB board world): a fixture that finds everything given back, the
// population as lines, and the load.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "braid/drivers/tBraidBoardHardware.h"
#include "harness/faults.h"
#include "testkit/quartzDriverWorld.h"
#include "testkit/sweep.h"
#include "testkit/usbBoardWorld.h"

namespace nBraidHardwareTest {

// A fresh registrar log; every runtime resource, registrar and allocation
// given back by the end of the test.
class tBraidBoardTest : public testing::Test {
 protected:
  void SetUp() override {
    registrarLog() = {};
    _live = nBridgeDriverTest::runtimeLive();
    _before = nPlatformHarness::tAllocationFaults::liveCounts();
  }
  void TearDown() override {
    EXPECT_EQ(nBridgeDriverTest::runtimeLive(), _live) << "runtime resources left alive";
    EXPECT_EQ(registrarLog().live, 0) << "registrar objects left alive";
    EXPECT_EQ(nTestSupport::liveCountChanges(_before, nPlatformHarness::tAllocationFaults::liveCounts()), "");
  }

 private:
  uint32_t _live = 0;
  std::map<uint32_t, int64_t> _before;
};

// "name index kind", one line per parked part, in population order.
inline std::vector<std::string> population(const tBraidBoardHardware& hardware) {
  std::vector<std::string> lines;
  for (uint32_t i = 0; i < hardware.partCount(); ++i) {
    const tBraidBoardHardware::tPart& p = hardware.part(i);
    if (p.name == nullptr || p.leaf == nullptr) continue;
    lines.push_back(std::string(p.name) + " " + std::to_string(p.index) + " " + p.kind);
  }
  return lines;
}

inline int32_t load(nVQTESSL100::tTesselDriver& driver) { return nBridgeDriverTest::command(driver, 8, 1); }

// Everything the QTM3 runtime and the PLL factory hold now.
inline uint32_t runtimeLive() { return nBridgeDriverTest::runtimeLive(); }

}  // namespace nBraidHardwareTest
