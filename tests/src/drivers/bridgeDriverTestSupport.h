// The world of the bridge-board driver tests (testkit/quartzDriverWorld.h).
#pragma once

#include <gtest/gtest.h>

#include "testkit/quartzDriverWorld.h"

namespace nBridgeDriverTest {

// Each test starts with an empty registrar log and ends with every runtime
// resource and registrar object it made gone again.
class tBridgeDriverTest : public testing::Test {
 protected:
  void SetUp() override {
    registrarLog() = {};
    _live = runtimeLive();
  }
  void TearDown() override {
    EXPECT_EQ(runtimeLive(), _live) << "runtime resources left alive";
    EXPECT_EQ(registrarLog().live, 0) << "registrar objects left alive";
  }

 private:
  uint32_t _live = 0;
};

}  // namespace nBridgeDriverTest
