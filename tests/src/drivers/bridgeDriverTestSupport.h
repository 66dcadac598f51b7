// The world of the bridge-board driver tests (testkit/quartzDriverWorld.h).
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "testkit/quartzDriverWorld.h"
#include "testkit/sweep.h"

namespace nBridgeDriverTest {

// A driver test that leaves no runtime resource and no registrar alive.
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

// Every allocation of initialize, the load, the stop and the unload of a
// driver of the family fails once in turn: each run loads or records its
// failure, and every runtime resource (counted from `live`), pool entry and
// registrar comes back. The number of runs.
template <class tDriver>
uint64_t sweepLoadStopAndUnload(tWorld& world, const tProductCapsRecord& product, uint32_t live) {
  return nTestSupport::sweepAllocationFailures(
      [&](const nTestSupport::tSweepRun&) {
        auto* driver = new tDriver();
        if (driver == nullptr) return;
        tStatus2 status;
        driver->initialize(kGuid, kNode, status);
        driver->useProductRecord(&product);
        driver->setPlatformDevice(&world.model.device());
        if (!failed(status)) {
          const int32_t code = load(*driver);
          // The command's own in block may find no memory: refused, nothing built.
          if (code == kErrNotAllowed && !driver->isBuilt()) {
          } else if (code != 0) {
            EXPECT_TRUE(driver->loadFailurePool() != nullptr || code == kErrOutOfMemory) << code;
          } else {
            EXPECT_TRUE(driver->isCreated());
          }
          command(*driver, 2);
          EXPECT_FALSE(driver->isBuilt());
          EXPECT_EQ(world.pool.entryCount(), 0u);
        }
        delete driver;
        EXPECT_EQ(world.pool.entryCount(), 0u);
        EXPECT_EQ(runtimeLive(), live);
        EXPECT_EQ(registrarLog().live, 0);
      },
      {});
}

// What a loaded board answers to one driver command code.
struct tServedCode {
  uint32_t code;
  int32_t status;
};
// Every driver command code of 1 to the last on a fresh board loaded by
// `makeLoaded` (an object with `driver` and `world`), with the in block's
// first word 1: the served codes answer as listed, every other one is
// unsupported, and the board still unloads with nothing left.
template <class tMakeLoaded>
void expectEveryCode(std::initializer_list<tServedCode> served, tMakeLoaded&& makeLoaded) {
  const uint32_t live = runtimeLive();
  for (uint32_t code = 1; code <= nVQTESSL100::tTesselDriver::kLastCommand; ++code) {
    SCOPED_TRACE("code " + std::to_string(code));
    auto board = makeLoaded();
    ASSERT_EQ(load(*board->driver), 0);
    int32_t expected = kErrUnsupported;
    for (const tServedCode& e : served)
      if (e.code == code) expected = e.status;
    EXPECT_EQ(command(*board->driver, code, 1), expected);
    board->driver.reset();
    EXPECT_EQ(board->world.pool.entryCount(), 0u);
    EXPECT_EQ(runtimeLive(), live);
    EXPECT_EQ(registrarLog().live, 0);
  }
}

}  // namespace nBridgeDriverTest
