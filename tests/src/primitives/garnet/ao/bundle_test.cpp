// The Garnet AO bundle: channels from the EEPROM codes, banks from the
// product's channels per bank with bank 0's update of all banks, the
// refusals of products the board has no registers for, and an allocation
// sweep over the construction.
#include "src/primitives/garnet/ao/garnetAoTestSupport.h"
#include "testkit/sweep.h"

namespace nGarnetAOTest {
namespace {

using nTestSupport::sweepAllocationFailures;
using nTestSupport::tSweepRun;

using tGarnetBundle = tGarnetBoard;

struct tBankCase {
  const char* name;
  uint32_t channels;
  uint32_t perBank;
  uint32_t banks;
  std::vector<uint64_t> bank0Updates;
  // A product of the list whose AO table the case is; its table is used.
  const char* model = nullptr;
};

class tGarnetBanks : public tGarnetBoard, public testing::WithParamInterface<tBankCase> {};

TEST_P(tGarnetBanks, BuildsTheBanksAndUpdatesThemAllThroughBankZero) {
  const tBankCase& c = GetParam();
  if (c.model != nullptr) {
    tStatus2 status;
    buildFromList(c.model, status);
    ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
    EXPECT_EQ(caps.aoCaps->channelsPerBank, c.perBank);
  } else {
    build(c.channels, c.perBank);
  }
  EXPECT_EQ(bundle->bankCount(), c.banks);
  EXPECT_EQ(bundle->channelCount(), c.channels);
  EXPECT_EQ(garnet().updates(0), c.bank0Updates);
  for (uint32_t b = 1; b < 16; ++b) EXPECT_TRUE(garnet().updates(b).empty()) << "bank " << b;
  for (uint32_t b = 0; b < c.banks; ++b) {
    ASSERT_NE(bundle->bank(b), nullptr);
    EXPECT_EQ(bundle->bank(b)->bank(), b);
    EXPECT_EQ(garnet().window().writesAt(tGarnetBoardModel::bankMode(b)), (std::vector<uint64_t>{0}));
  }
  EXPECT_EQ(bundle->bank(c.banks), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Products, tGarnetBanks,
    testing::Values(tBankCase{"EightBanks", 64, 8, 8, {0xFF}},
                    // The shifted bit falls outside the 16-bit mask.
                    tBankCase{"SixteenBanks", 64, 4, 16, {0xFFFF}, "PXIe-K172"},
                    tBankCase{"EightBanksOfFour", 32, 4, 8, {0xFF}, "PCIe-K171"},
                    tBankCase{"EightBanksOfFourOnPXIe", 32, 4, 8, {0xFF}, "PXIe-K171"},
                    tBankCase{"TwoBanks", 4, 2, 2, {0x3}},
                    // Nothing to divide by: no banks, no update.
                    tBankCase{"NoChannelsPerBank", 32, 0, 0, {}}),
    [](const testing::TestParamInfo<tBankCase>& info) { return std::string(info.param.name); });

TEST_F(tGarnetBundle, SixtyFourChannelsStartFromTheirEEPROMCodes) {
  std::vector<uint16_t> codes;
  for (uint32_t c = 0; c < 64; ++c) codes.push_back(static_cast<uint16_t>(c % 2 ? 0x8000 + c : 0x1200 + c));
  prepareEEPROM(64, codes);
  tStatus2 status;
  buildBundle(64, 8, status);
  ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  ASSERT_EQ(bundle->channelCount(), 64u);
  for (uint32_t c = 0; c < 64; ++c) {
    EXPECT_EQ(garnet().window().writesAt(tGarnetBoardModel::channel(c)),
              (std::vector<uint64_t>{signExtended(codes[c])}))
        << "channel " << c;
    ASSERT_NE(bundle->getDAC(c, status), nullptr);
  }
  EXPECT_EQ(bundle->getDAC(64, status), nullptr);
  EXPECT_EQ(status.getCode(), kErrNotAllowed);
}

TEST_F(tGarnetBundle, SwitchesTheQTM3ChannelZeroToTheGarnetPath) {
  build(8, 4);
  const std::vector<uint64_t> config = writesAt(aoRegister(0x4C));
  ASSERT_FALSE(config.empty());
  EXPECT_NE(config.back() & 0x40, 0u);
}

TEST_F(tGarnetBundle, AChannelWritesOneSignExtendedStore) {
  build(8, 4);
  garnet().window().clearLog();
  tStatus2 status;
  const int16_t value = -2;
  EXPECT_TRUE(bundle->getDAC(3, status)->writeSample(&value, status));
  EXPECT_FALSE(bundle->getDAC(3, status)->writeSample(nullptr, status));
  const auto log = garnet().window().log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], (nSim::tSimRegisterWindow::tAccess{true, tGarnetBoardModel::channel(3), 4, 0xFFFFFFFEu}));
}

struct tRefusal {
  const char* name;
  uint32_t channels;
  uint32_t perBank;
};

class tGarnetRefusals : public tGarnetBoard, public testing::WithParamInterface<tRefusal> {};

// The channel registers end where the bank registers begin, the update
// registers where the mode registers begin.
TEST_P(tGarnetRefusals, AProductBeyondTheBoardsRegistersBuildsNothing) {
  tStatus2 status;
  build(GetParam().channels, GetParam().perBank, status);
  EXPECT_EQ(status.getCode(), kErrIndexOutOfRange);
  EXPECT_EQ(bundle->channelCount(), 0u);
  EXPECT_EQ(bundle->bankCount(), 0u);
  EXPECT_EQ(bundle->getTimingController(), nullptr);
  EXPECT_TRUE(garnet().window().writes().empty());
}

INSTANTIATE_TEST_SUITE_P(Products, tGarnetRefusals,
                         testing::Values(tRefusal{"SixtyFiveChannels", 65, 65}, tRefusal{"ThirtyTwoBanks", 64, 2},
                                         tRefusal{"SeventeenBanks", 17, 1}),
                         [](const testing::TestParamInfo<tRefusal>& info) { return std::string(info.param.name); });

TEST_F(tGarnetBundle, EveryFailedAllocationOfTheConstructionIsReportedAndNothingStays) {
  prepareEEPROM(8);
  const uint64_t runs = sweepAllocationFailures([&](const tSweepRun&) {
    tStatus2 status;
    buildBundle(8, 2, status);
    if (!bundle) {
      // The bundle object itself could not be had: its maker's business.
    } else if (nPlatformHarness::tAllocationFaults::fired()) {
      EXPECT_TRUE(failed(status)) << "a failed allocation is reported";
    } else {
      EXPECT_EQ(status.getCode(), 0);
      EXPECT_EQ(bundle->bankCount(), 4u);
    }
    bundle.reset();
  });
  EXPECT_GT(runs, 10u) << "every member and bank allocates";
}

}  // namespace
}  // namespace nGarnetAOTest
