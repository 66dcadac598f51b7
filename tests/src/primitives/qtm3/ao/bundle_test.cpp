// The bridge boards' AO bundle: the channels start from their EEPROM field
// 10 codes, the block flag is cleared through channel 0, channel getters
// refuse an index past the count, a capability record with more channels
// than the block has is refused before anything is built, the destructor's
// order lets the timing controller reach the FIFO, and a failed allocation
// at any step of construction is reported and leaves nothing behind.
#include <gtest/gtest.h>

#include "aoHwtspTestSupport.h"
#include "testkit/sweep.h"

namespace nAOHWTSPTest {
namespace {

using nTestSupport::sweepAllocationFailures;
using nTestSupport::tSweepRun;

class tAOBundle : public tAOBoard {};

TEST_F(tAOBundle, ChannelsStartFromTheirEEPROMCodesAndChannelZeroClearsTheBlockFlag) {
  useCodes({0x8001, 0x7FFE, 0x0000, 0x1234});
  window().clearLog();
  buildFromList("PCIe-K103");  // four AO channels
  ASSERT_EQ(bundle->channelCount(), 4u);
  EXPECT_EQ(writesAt(dacRegister(0)), (std::vector<uint64_t>{0xFFFF8001u})) << "low half, sign-extended";
  EXPECT_EQ(writesAt(dacRegister(1)), (std::vector<uint64_t>{0x7FFEu}));
  EXPECT_EQ(writesAt(dacRegister(2)), (std::vector<uint64_t>{0u}));
  EXPECT_EQ(writesAt(dacRegister(3)), (std::vector<uint64_t>{0x1234u}));
  EXPECT_EQ(writesAt(aoRegister(0x69)), (std::vector<uint64_t>{0})) << "setBlockFlag(0), once, on channel 0";
  tStatus2 status;
  for (uint32_t c = 0; c < 4; ++c) {
    auto* channel = objectCast<nVQTESSP100::tQTM3AO_DACPrimitive>(bundle->getDAC(c, status));
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->getChannel(), c);
  }
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_NE(bundle->getHWTSPController(), nullptr);
  EXPECT_EQ(bundle->getHardwareEventNotifier(), bundle->timingController()->getEventNotifier());
}

TEST_F(tAOBundle, AnIndexAtTheCountIsRefused) {
  buildFromList("PCIe-K102");  // two AO channels
  struct tCase {
    const char* name;
    std::function<bool(tStatus2&)> call;
  };
  const tCase cases[] = {
      {"getDAC", [&](tStatus2& s) { return bundle->getDAC(2, s) == nullptr; }},
      {"getChannel", [&](tStatus2& s) { return bundle->getChannel(7, s) == nullptr; }},
      {"setChannel", [&](tStatus2& s) {
         bundle->setChannel(nullptr, 2, s);
         return true;
       }},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tStatus2 status;
    EXPECT_TRUE(c.call(status));
    EXPECT_EQ(status.getCode(), kErrNotAllowed);
  }
}

TEST_F(tAOBundle, MoreChannelsThanTheBlockHasAreRefusedBeforeAnythingIsBuilt) {
  window().clearLog();
  tStatus2 status;
  build(9, status);
  EXPECT_EQ(status.getCode(), kErrIndexOutOfRange);
  EXPECT_EQ(bundle->channelCount(), 0u);
  EXPECT_EQ(bundle->translator(), nullptr);
  EXPECT_EQ(window().accessCount(), 0u);
}

TEST_F(tAOBundle, AProductWithoutAOBuildsNothingAndAMissingCodeStopsTheChannels) {
  caps.aoCaps = nullptr;
  tStatus2 status;
  build(2, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(bundle->getTimingController(), nullptr);
  EXPECT_EQ(bundle->getHardwareEventNotifier(), nullptr);

  caps.aoCaps = &aoCaps;
  useCodes({1});  // field 10 for channel 0 only
  build(2, status);
  EXPECT_EQ(status.getCode(), kErrUnsupported);
  EXPECT_NE(bundle->getChannel(0, fresh(status)), nullptr);
  EXPECT_EQ(bundle->getChannel(1, status), nullptr);
  EXPECT_NE(bundle->getHWTSPController(), nullptr) << "what was built before stays";
}

TEST_F(tAOBundle, TheDestructorLetsTheTimingControllerReachItsFIFO) {
  build(2);
  // With the notifier attached and the FIFO's events bound the timing
  // controller's destructor detaches through the FIFO: the FIFO must still
  // be there (a use after free shows under the sanitizer).
  tOutputTimingSettingsData timing;
  timing.updateInterval = 50;
  timing.firstSegmentLength = 100;
  timing.segmentLength = 40;
  timing.segmentCount = 3;
  timing.extraWords.push_back(0);
  tStatus2 status;
  bundle->timingController()->setSettings(timing, status);
  prepare({0, 1}, 0, status);
  ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  ASSERT_TRUE(bundle->timingController()->eventNotifier()->isAttached());
  bundle.reset();
  window().clearLog();
  dispatcher().dispatch(0xFFFFFFFFu, status);  // nothing bound is left to call
  SUCCEED();
}

TEST_F(tAOBundle, EveryFailedAllocationOfTheConstructionIsReportedAndNothingStays) {
  prepareEEPROM(2);
  const uint64_t runs = sweepAllocationFailures([&](const tSweepRun&) {
    tStatus2 status;
    buildBundle(2, status);
    if (!bundle) {
      // The bundle object itself could not be had: its maker's business.
    } else if (nPlatformHarness::tAllocationFaults::fired()) {
      EXPECT_TRUE(failed(status)) << "a failed allocation is reported";
    } else {
      EXPECT_EQ(status.getCode(), 0);
    }
    bundle.reset();
  });
  EXPECT_GT(runs, 5u) << "every member allocates";
}

}  // namespace
}  // namespace nAOHWTSPTest
