// Loading an image with allocation N failing, for N = 1, 2, ...: the bridge
// EEPROM's location of its content and the serial flash's region load
// (both strategies), each with the store built and torn down inside the
// run. Every run ends in success or an allocation's error, never in a
// half-built store that reports success, and gives back all it took (the
// port and the window included).
#include <gtest/gtest.h>

#include "eepromTestSupport.h"
#include "primitives/eeprom/tLintelQTM3EEPROM.h"
#include "primitives/eeprom/tSST25SeriesFlashEEPROM.h"

namespace nEepromTest {
namespace {

using namespace nSim::nSampleImages;
using nPlatformHarness::tAllocationFaults;
using nTestSupport::sweepAllocationFailures;
using nTestSupport::sweepStickyAllocationFailures;
using nTestSupport::tSweepRun;

class StorageSweep : public tStorageFixture {};

void expectOutcome(const tStatus2& status, bool fired) {
  if (!fired) {
    EXPECT_EQ(status.getCode(), 0);
  } else {
    // The window's register bus reports its lock the support pieces' way.
    const int32_t code = status.getCode();
    EXPECT_TRUE(code == 0 || code == kErrOutOfMemory || code == kErrSupportAllocationFailed) << code;
  }
}

TEST_F(StorageSweep, BridgeEepromLocateContent) {
  nSim::tSpiEepromModel eeprom;
  eeprom.load(bridgeEeprom().bytes());
  tBoard board(&eeprom);
  auto run = [&](const tSweepRun&) {
    tStatus2 status;
    {
      tModulePtr<tLintelQTM3EEPROM> store(new tLintelQTM3EEPROM(board.ports(), bridgeProfile(), 0, status));
      if (store) store->locateContent(status);
      const bool fired = tAllocationFaults::fired();
      expectOutcome(status, fired);
      if (store && !failed(status)) {
        EXPECT_TRUE(store->regionsChecked());
        EXPECT_NE(store->getDeviceSpecificNode(status), nullptr);
      }
    }
    EXPECT_FALSE(board.ports()->isAcquired(0));
    EXPECT_EQ(board.ports()->window(0), nullptr);
  };
  EXPECT_GT(sweepAllocationFailures(run), 1u);
  EXPECT_GT(sweepStickyAllocationFailures(run), 1u);
  EXPECT_EQ(eeprom.bytesWritten(), 0u);
}

void sweepFlash(iFlashCachingStrategy& strategy, bool ensureCopies) {
  const tFlashLayout layout;
  nSim::tSerialFlashModel::tOptions options;
  options.size = layout.flashSize;
  nSim::tSerialFlashModel flash(options);
  flash.load(serialFlash(layout).bytes());
  tBoard board(&flash);
  auto run = [&](const tSweepRun&) {
    tStatus2 status;
    {
      tModulePtr<tSST25SeriesFlashEEPROM> store(
          new tSST25SeriesFlashEEPROM(board.ports(), flashProfile(), 0, &strategy, status));
      if (store && ensureCopies) tBaseQTM3FlashEEPROM::ensureCalibrationCopies(*store, flashProfile(), 0, status);
      if (store) store->loadRegions(status);
      expectOutcome(status, tAllocationFaults::fired());
      if (store && !failed(status)) {
        EXPECT_EQ(store->loadedCopy(0), flashCopyB(layout, 0));
        EXPECT_EQ(store->cacheSize(), strategy.getCacheSize(flashProfile(), status));
      }
    }
    EXPECT_FALSE(board.ports()->isAcquired(0));
  };
  EXPECT_GT(sweepAllocationFailures(run), 1u);
  EXPECT_GT(sweepStickyAllocationFailures(run), 1u);
  EXPECT_TRUE(flash.programLog().empty());
  EXPECT_EQ(flash.errors(), std::vector<std::string>{});
}

TEST_F(StorageSweep, SerialFlashLoadWithTheQuartzStrategy) {
  tQuartzFlashCachingStrategy strategy;
  sweepFlash(strategy, false);
}

TEST_F(StorageSweep, SerialFlashLoadWithTheFirmwareUpdatableStrategy) {
  tFWUpdatableFlashCachingStrategy strategy;
  sweepFlash(strategy, true);
}

}  // namespace
}  // namespace nEepromTest
