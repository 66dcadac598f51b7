// The pool's routing devices without a module behind them: a node whose
// topography class the broker lacks is refused and nothing is kept, an
// unknown GUID is said to be unknown, and nothing works without a pool.
#include <gtest/gtest.h>

#include "objects/tClass.h"
#include "routing/terminalPool.h"

namespace {

using namespace nVQTOV210;

const tGUID kBoard{{7, 7, 7, 7}};

TEST(RoutingDevices, WhatThePoolCannotServeItRefusesKeepingNothing) {
  tPoolOfRoutingPools pool;
  nPlatformHarness::setRoutingPool(&pool);
  tStatus2 made;
  tRoutingDeviceNode node(made);
  node.setTopographyClassName("nNoSuch::tTopography", made);
  struct tCase {
    const char* what;
    void (*call)(tRoutingDeviceNode& node, tStatus2& status);
    int32_t expected;
  };
  const tCase kCases[] = {
      {"a topography the broker lacks",
       [](tRoutingDeviceNode& n, tStatus2& s) { tPoolOfRoutingPools::addDevice(kBoard, n, s); },
       nVQJEX100::kBrokerClassNotFound},
      {"removing an unknown device",
       [](tRoutingDeviceNode&, tStatus2& s) { EXPECT_EQ(tPoolOfRoutingPools::removeDevice(kBoard, s), nullptr); },
       kRoutingDeviceUnknown},
      {"reserving an unknown device", [](tRoutingDeviceNode&, tStatus2& s) { tPoolOfRoutingPools::reserveAll(kBoard, s); },
       kRoutingDeviceUnknown},
      {"a route on an unknown device",
       [](tRoutingDeviceNode&, tStatus2& s) { tPoolOfRoutingPools::connect(kBoard, "PFI0", "PFI1", s); },
       kRoutingDeviceUnknown},
      {"a place beyond the device's",
       [](tRoutingDeviceNode& n, tStatus2& s) { n.addRoutable2(kMaxRoutables, nullptr, nullptr, 0, 0, 0, s); },
       kRoutingIndexOutOfRange},
  };
  for (const tCase& c : kCases) {
    SCOPED_TRACE(c.what);
    tStatus2 status;
    c.call(node, status);
    EXPECT_EQ(status.getCode(), c.expected);
    EXPECT_EQ(pool.deviceCount(), 0u);
  }
  nPlatformHarness::setRoutingPool(nullptr);
  tStatus2 none;
  tPoolOfRoutingPools::addDevice(kBoard, node, none);
  EXPECT_EQ(none.getCode(), kRoutingNotRunning);
  EXPECT_EQ(pool.deviceCount(), 0u);
}

}  // namespace
