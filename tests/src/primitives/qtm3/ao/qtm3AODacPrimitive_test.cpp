// The QTM3 AO channel on the AO and AI blocks of a simulated window: the
// configuration byte it programs for each setting (against the channel
// tables written down again here), the AI-side coupling bit, the samples it
// writes, and what every sequence leaves in the exact access log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "aoDacTestSupport.h"
#include "primitives/qtm3/ao/tQTM3AO_DACPrimitive.h"
#include "support/status.h"

using namespace nAODacTest;
using nVQTESSP100::iAO_DACPrimitive;
using nVQTESSP100::tAO_DACSettings;
using nVQTESSP100::tQTM3AO_DACPrimitive;

namespace {

// The channel tables as the block documentation gives them. Settings 8..11
// name channels 0..3: the code is 4 + the named channel's place among the
// channels other than this one, in ascending order (channels 4..7 have all
// four before them); naming the channel itself is refused.
struct tExpectedCode {
  // When this is not 0 the code beside it is a filler and is not compared.
  int32_t refusal;  // 0: accepted
  uint32_t code;
};

// Needs a setting in 8..11. For setting 11 on channel 2 the named channel is 3, the others are 0,
// 1, 3, its place is 2 and the code 6. On channel 5 the others are 0..3, so the same setting gives
// 4 + 3 = 7. The caller passes the refusal because modes and sources refuse their own channel with
// different codes.
tExpectedCode relativeCode(uint32_t setting, uint32_t channel, int32_t ownChannelRefusal) {
  const uint32_t named = setting - 8;
  if (named == channel) return {ownChannelRefusal, 0};
  std::vector<uint32_t> others;
  for (uint32_t c = 0; c < 4; ++c) {
    if (c != channel) others.push_back(c);
  }
  const uint32_t place = static_cast<uint32_t>(std::find(others.begin(), others.end(), named) - others.begin());
  return {0, 4 + place};
}

// Modes 5 and 6 give the same codes as 0 and 1: in the configuration byte they cannot be told
// apart, and the difference lies only in the AI-side coupling bit.
tExpectedCode expectedMode(uint32_t s4, uint32_t channel) {
  switch (s4) {
    case 0:
    case 5:
      return {0, 0};
    case 1:
    case 6:
      return {0, 1};
    case 3:
      return {0, 2};
    case 4:
      return {0, 3};
    case 8:
    case 9:
    case 10:
    case 11:
      return relativeCode(s4, channel, kErrAOModeRefused);
    default:
      return {kErrAOModeRefused, 0};
  }
}

// Setting 2, values above 11 and the channel itself were documented with a
// code of -1, which is no status code; they are refused as any value not
// allowed here is.
tExpectedCode expectedSource(uint32_t s5, uint32_t channel) {
  switch (s5) {
    case 7:
      return {0, 0};
    case 1:
      return {0, 1};
    case 3:
      return {0, 2};
    case 4:
      return {0, 3};
    case 0:
      return {kErrAOSourceMissing, 0};
    case 5:
    case 6:
      return {kErrAOSourceRefused, 0};
    case 8:
    case 9:
    case 10:
    case 11:
      return relativeCode(s5, channel, kErrNotAllowed);
    default:
      return {kErrNotAllowed, 0};
  }
}

// The status is shared by all steps of a test, and a failed one turns later operations into
// no-ops. A test that provokes a refusal and goes on must therefore clear it first. Channels from
// make() point into the maps held by blocks, so they must not outlive the fixture.
class QTM3AODac : public testing::Test {
 protected:
  tQTM3Blocks blocks;
  tStatus2 status;

  // Construction itself writes registers, which is why most tests call blocks.take() right
  // afterwards to start from an empty log.
  std::unique_ptr<tQTM3AO_DACPrimitive> make(uint32_t channel, uint32_t coupling = 0, int16_t initial = 0) {
    auto channelPrimitive = std::unique_ptr<tQTM3AO_DACPrimitive>(
        new tQTM3AO_DACPrimitive(blocks.ao.get(), blocks.ai.get(), channel, coupling, initial, status));
    return channelPrimitive;
  }
  // Reads the soft copy and not the window, so it shows what the channel has prepared; whether it
  // was written is seen only in the log.
  uint8_t configurationByte(uint32_t channel) const { return blocks.ao->regArray0x4C[channel].softCopy(); }
};

// These settings give the byte 0x80: bit 7 set, mode code 0 and source code 0. The last element
// has to be 7, since a source of 0 is refused as missing and an all-zero array would not commit.
constexpr tAO_DACSettings kDefaults = {0, 0, 1, 0, 0, 7};

TEST_F(QTM3AODac, AFreshChannelHoldsTheDefaultsAndItsInitialCode) {
  for (uint32_t channel : {0u, 5u, 7u}) {
    SCOPED_TRACE(channel);
    auto dac = make(channel, 0, -2);
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_TRUE(std::equal(dac->getSettings(), dac->getSettings() + 6, kDefaults));
    EXPECT_EQ(configurationByte(channel), 0x80);
    // The order matters here: the configuration is written and read back before the initial code
    // goes out. The code -2 is sign-extended to 0xFFFFFFFE.
    EXPECT_EQ(blocks.take(), (std::vector<tAccess>{wr(aoConfiguration(channel), 1, 0x80), aoReadBack(),
                                                   wr(aoData(channel), 4, 0xFFFFFFFEu)}));
  }
}

TEST_F(QTM3AODac, ASampleIsOneSignExtendedStoreAndNothingElse) {
  auto dac = make(3);
  blocks.take();
  struct tCase {
    int16_t sample;
    uint32_t stored;
  };
  for (tCase c : {tCase{int16_t(0x8000), 0xFFFF8000u}, tCase{0x7FFF, 0x00007FFFu}, tCase{-1, 0xFFFFFFFFu},
                  tCase{0, 0}}) {
    SCOPED_TRACE(c.sample);
    EXPECT_TRUE(dac->writeSample(&c.sample, status));
    EXPECT_EQ(blocks.take(), std::vector<tAccess>{wr(aoData(3), 4, c.stored)});
  }
  // The value may sit anywhere in the caller's buffer.
  uint8_t buffer[3] = {0xAA, 0x34, 0x92};
  // The two bytes after 0xAA read as 0x9234 in little-endian order, which is negative as a 16-bit
  // value and so is stored as 0xFFFF9234. The address may be odd, so the primitive cannot count on
  // an aligned int16_t.
  EXPECT_TRUE(dac->writeSample(buffer + 1, status));
  EXPECT_EQ(blocks.take(), std::vector<tAccess>{wr(aoData(3), 4, 0xFFFF9234u)});
  EXPECT_EQ(status.getCode(), 0);
  // No soft copy: the data register's read view is untouched.
  EXPECT_EQ(blocks.ao->regArray0x00R[3].softCopy(), 0u);
  // A strobe register keeps no copy to compare with, so writing the same sample twice must still
  // give two stores.
  EXPECT_EQ(blocks.ao->regArray0x00W[3].kind(), tRegisterKind::strobe);
}

TEST_F(QTM3AODac, ASampleWithoutAValueOrOnAFailedStatusWritesNothing) {
  auto dac = make(1);
  blocks.take();
  EXPECT_FALSE(dac->writeSample(nullptr, status));
  EXPECT_EQ(status.getCode(), -50004);
  int16_t sample = 5;
  // This sample is valid; it is refused because the status still holds the error from the null
  // pointer.
  EXPECT_FALSE(dac->writeSample(&sample, status));
  EXPECT_EQ(status.getCode(), -50004);
  EXPECT_TRUE(blocks.take().empty());
}

// Every mode setting on every channel, the others at their defaults.
TEST_F(QTM3AODac, EveryModeSettingGivesTheTablesCode) {
  for (uint32_t channel = 0; channel < 8; ++channel) {
    auto dac = make(channel);
    ASSERT_EQ(status.getCode(), 0);
    for (uint32_t s4 : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 0xFFFFFFFFu}) {
      SCOPED_TRACE(testing::Message() << "channel " << channel << " mode " << s4);
      const tExpectedCode expected = expectedMode(s4, channel);
      // Puts the byte back to 0x80 before each case. Otherwise the expected log would depend on
      // the mode tried before, since an unchanged byte is not written.
      dac->setSettings(kDefaults, status);
      dac->commit(status);
      blocks.take();
      tAO_DACSettings settings = {0, 0, 1, 0, s4, 7};
      dac->setSettings(settings, status);
      dac->commit(status);
      // The shift binds tighter than the OR, so the mode code lands in bits 3 to 5: code 6 gives
      // 0x80 | 0x30 = 0xB0.
      const uint8_t byte = static_cast<uint8_t>(0x80 | expected.code << 3);
      if (expected.refusal == 0) {
        EXPECT_EQ(status.getCode(), 0);
        EXPECT_EQ(configurationByte(channel), byte);
        std::vector<tAccess> log;
        // Codes of 0 leave the byte at the 0x80 it already had, so the commit writes nothing and
        // only the read-back is logged.
        if (byte != 0x80) log.push_back(wr(aoConfiguration(channel), 1, byte));
        log.push_back(aoReadBack());
        EXPECT_EQ(blocks.take(), log);
      } else {
        EXPECT_EQ(status.getCode(), expected.refusal);
        EXPECT_EQ(configurationByte(channel), 0x80) << "the refused field and those after it stay";
        EXPECT_EQ(blocks.take(), std::vector<tAccess>{aoReadBack()}) << "nothing flushed; the undo's read-back";
        // Without this the next round's setSettings and commit would do nothing and every later
        // case would fail.
        status.clear();
      }
    }
  }
}

TEST_F(QTM3AODac, EverySourceSettingGivesTheTablesCode) {
  for (uint32_t channel = 0; channel < 8; ++channel) {
    auto dac = make(channel);
    ASSERT_EQ(status.getCode(), 0);
    for (uint32_t s5 : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 0x80000000u}) {
      SCOPED_TRACE(testing::Message() << "channel " << channel << " source " << s5);
      const tExpectedCode expected = expectedSource(s5, channel);
      dac->setSettings(kDefaults, status);
      dac->commit(status);
      blocks.take();
      tAO_DACSettings settings = {0, 0, 1, 0, 0, s5};
      dac->setSettings(settings, status);
      dac->commit(status);
      if (expected.refusal == 0) {
        EXPECT_EQ(status.getCode(), 0);
        // The source code sits in the lowest three bits and needs no shift: code 6 gives 0x86.
        EXPECT_EQ(configurationByte(channel), 0x80 | expected.code);
      } else {
        EXPECT_EQ(status.getCode(), expected.refusal);
        EXPECT_EQ(fileOf(status), "tQTM3AO_DACPrimitive");
        EXPECT_EQ(configurationByte(channel), 0x80);
        EXPECT_EQ(blocks.take(), std::vector<tAccess>{aoReadBack()});
        status.clear();
      }
    }
  }
}

// The documented examples, one by one.
TEST_F(QTM3AODac, ChannelRelativeCodesOfTheExamples) {
  struct tCase {
    uint32_t channel;
    uint32_t s4;
    uint32_t s5;
    int32_t code;
    uint8_t byte;
  };
  const tCase cases[] = {
      {0, 8, 7, kErrAOModeRefused, 0}, {1, 8, 7, 0, 0x80 | 4 << 3}, {3, 11, 7, kErrAOModeRefused, 0},
      {2, 8, 7, 0, 0x80 | 4 << 3}, {2, 9, 7, 0, 0x80 | 5 << 3}, {2, 11, 7, 0, 0x80 | 6 << 3},
      {2, 10, 7, kErrAOModeRefused, 0}, {2, 0, 10, kErrNotAllowed, 0}, {3, 0, 10, 0, 0x80 | 6},
      {3, 0, 7, 0, 0x80},          {3, 0, 0, kErrAOSourceMissing, 0},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "channel " << c.channel << " mode " << c.s4 << " source " << c.s5);
    tStatus2 local;
    // The AI map may be null because the coupling argument is 0. Each row has a new channel and a
    // status of its own, so a refused row does not affect the next one.
    tQTM3AO_DACPrimitive dac(blocks.ao.get(), nullptr, c.channel, 0, 0, local);
    tAO_DACSettings settings = {0, 0, 1, 0, c.s4, c.s5};
    dac.setSettings(settings, local);
    dac.commit(local);
    EXPECT_EQ(local.getCode(), c.code);
    if (c.code == 0) {
      EXPECT_EQ(configurationByte(c.channel), c.byte);
    }
  }
}

TEST_F(QTM3AODac, SettingOneOfTwoSetsBitSixAndThreeIsRefusedBeforeAnythingIsFlushed) {
  auto dac = make(2);
  blocks.take();
  for (uint32_t s1 : {1u, 2u}) {
    tAO_DACSettings settings = {0, s1, 1, 0, 0, 7};
    dac->setSettings(settings, status);
    dac->commit(status);
    // Values 1 and 2 both give 0x80 | 0x40. The second commit therefore finds the byte unchanged,
    // which is why the log below has one write but two read-backs.
    EXPECT_EQ(configurationByte(2), 0xC0);
  }
  EXPECT_EQ(blocks.take(),
            (std::vector<tAccess>{wr(aoConfiguration(2), 1, 0xC0), aoReadBack(), aoReadBack()}));

  // Only the 3 is invalid. The other elements are acceptable and differ from the defaults, so if
  // the commit let any of them through, the byte written below would not be 0x80.
  tAO_DACSettings bad = {0, 3, 0, 0, 4, 1};
  dac->setSettings(bad, status);
  dac->commit(status);
  EXPECT_EQ(status.getCode(), -50150);
  EXPECT_EQ(fileOf(status), "outputenumtranslators");
  EXPECT_EQ(lineOf(status), 32u);
  // Bit 6 cleared by the undo, every other field as it was.
  EXPECT_EQ(blocks.take(), (std::vector<tAccess>{wr(aoConfiguration(2), 1, 0x80), aoReadBack()}));

  status.clear();
  tAO_DACSettings badBit7 = {0, 0, 2, 0, 0, 7};
  dac->setSettings(badBit7, status);
  dac->commit(status);
  EXPECT_EQ(status.getCode(), -50150);
  EXPECT_EQ(lineOf(status), 50u);
  // Bit 6 was already clear, so this time the undo has nothing to write and leaves just its
  // read-back.
  EXPECT_EQ(blocks.take(), std::vector<tAccess>{aoReadBack()});
}

TEST_F(QTM3AODac, ACommitOfUnchangedSettingsWritesOnlyTheReadBack) {
  auto plain = make(4);
  auto coupled = make(1, 1);
  ASSERT_EQ(status.getCode(), 0);
  blocks.take();
  // Source and destination are the same array here, so the copy inside setSettings must leave the
  // values intact when they overlap completely.
  plain->setSettings(plain->getSettings(), status);  // handed its own array
  plain->commit(status);
  EXPECT_EQ(blocks.take(), std::vector<tAccess>{aoReadBack()});
  tAO_DACSettings same = {0, 0, 1, 0, 0, 7};
  coupled->setSettings(same, status);
  coupled->commit(status);
  // A coupled channel reads back both blocks, AO first, even when neither register has changed.
  EXPECT_EQ(blocks.take(), (std::vector<tAccess>{aoReadBack(), aiReadBack()}));
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(QTM3AODac, TheCouplingFlagCarriesModesFiveAndSixIntoTheAIBlock) {
  // With it, the AI element 0x24 + channel takes bit 0.
  for (uint32_t channel = 0; channel < 4; ++channel) {
    SCOPED_TRACE(channel);
    auto coupled = make(channel, 1);
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_EQ(blocks.take(), (std::vector<tAccess>{wr(aoConfiguration(channel), 1, 0x80), aoReadBack(),
                                                   wr(aiCoupling(channel), 1, 0), aiReadBack(),
                                                   wr(aoData(channel), 4, 0)}));
    // Mode 5 keeps the byte at 0x80 and sets the coupling bit. Mode 6 changes the byte to 0x88 and
    // finds the coupling already set, so the AI side logs only its read-back. Mode 0 undoes both.
    // The AO block is written and read back before the AI block in each commit.
    for (uint32_t s4 : {5u, 6u, 0u}) {
      tAO_DACSettings settings = {0, 0, 1, 0, s4, 7};
      coupled->setSettings(settings, status);
      coupled->commit(status);
    }
    EXPECT_EQ(blocks.take(),
              (std::vector<tAccess>{aoReadBack(), wr(aiCoupling(channel), 1, 1), aiReadBack(),
                                    wr(aoConfiguration(channel), 1, 0x88), aoReadBack(), aiReadBack(),
                                    wr(aoConfiguration(channel), 1, 0x80), aoReadBack(),
                                    wr(aiCoupling(channel), 1, 0), aiReadBack()}));
    EXPECT_EQ(status.getCode(), 0);
  }

  // Without the flag, mode 5 programs the byte of mode 0 and no AI register.
  auto plain = make(2);
  blocks.take();
  tAO_DACSettings mode5 = {0, 0, 1, 0, 5, 7};
  plain->setSettings(mode5, status);
  plain->commit(status);
  EXPECT_EQ(configurationByte(2), 0x80);
  EXPECT_EQ(blocks.take(), std::vector<tAccess>{aoReadBack()});
}

// The AI block has coupling bits for channels 0..3 only: channels 4..7
// touch no AI register, and refuse a coupled mode rather than report a
// coupling that is not there.
TEST_F(QTM3AODac, ChannelsWithoutACouplingBitRefuseTheCoupledModes) {
  for (uint32_t channel = 4; channel < 8; ++channel) {
    SCOPED_TRACE(channel);
    auto dac = make(channel, 1);
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_EQ(blocks.take(), (std::vector<tAccess>{wr(aoConfiguration(channel), 1, 0x80), aoReadBack(),
                                                   wr(aoData(channel), 4, 0)}));
    // An ordinary mode still works on these channels. It also moves the byte to 0x88, so the
    // refusals below are seen to keep the last committed value and not to fall back to the
    // default.
    tAO_DACSettings mode1 = {0, 0, 1, 0, 1, 7};
    dac->setSettings(mode1, status);
    dac->commit(status);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_EQ(blocks.take(), (std::vector<tAccess>{wr(aoConfiguration(channel), 1, 0x88), aoReadBack()}));
    for (uint32_t s4 : {5u, 6u}) {
      tAO_DACSettings coupledMode = {0, 0, 1, 0, s4, 7};
      dac->setSettings(coupledMode, status);
      dac->commit(status);
      EXPECT_EQ(status.getCode(), -50003);
      EXPECT_EQ(configurationByte(channel), 0x88);
      EXPECT_EQ(blocks.take(), std::vector<tAccess>{aoReadBack()});
      status.clear();
    }
  }
}

TEST_F(QTM3AODac, UncommitClearsBitSix) {
  auto dac = make(6);
  tAO_DACSettings settings = {0, 1, 1, 0, 3, 4};
  dac->setSettings(settings, status);
  dac->commit(status);
  // Mode 3 has code 2 and source 4 has code 3, so the byte is 0xC0 | 0x10 | 0x03 = 0xD3.
  // Uncommitting takes away 0x40 alone and leaves 0x93.
  EXPECT_EQ(configurationByte(6), 0xC0 | 2 << 3 | 3);
  blocks.take();
  dac->uncommit(status);
  EXPECT_EQ(blocks.take(), (std::vector<tAccess>{wr(aoConfiguration(6), 1, 0x80 | 2 << 3 | 3), aoReadBack()}));
  dac->uncommit(status);
  EXPECT_EQ(blocks.take(), std::vector<tAccess>{aoReadBack()});
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(QTM3AODac, TheBlockFlagIsBitZeroOfRegister69) {
  auto dac = make(0);
  blocks.take();
  // Only the lowest bit of the argument counts, so 3 is written as 1. Setting 1 afterwards changes
  // nothing and is therefore not written again.
  dac->setBlockFlag(3, status);
  EXPECT_EQ(blocks.take(), (std::vector<tAccess>{wr(kAOBlockFlag, 1, 1), aoReadBack()}));
  dac->setBlockFlag(1, status);
  EXPECT_EQ(blocks.take(), std::vector<tAccess>{aoReadBack()});
  dac->setBlockFlag(0, status);
  EXPECT_EQ(blocks.take(), (std::vector<tAccess>{wr(kAOBlockFlag, 1, 0), aoReadBack()}));
}

TEST_F(QTM3AODac, TheTimingCodesTouchNothing) {
  auto dac = make(0);
  blocks.take();
  dac->arm(status);
  dac->start(status);
  dac->stop(status);
  dac->disarm(status);
  dac->requestCancel(status);
  // Not even a read-back is allowed here, unlike a commit that changes nothing.
  EXPECT_TRUE(blocks.take().empty());
  EXPECT_EQ(status.getCode(), 0);
}

// Every operation handed a status that already holds an error does nothing.
TEST_F(QTM3AODac, EveryOperationOnAFailedStatusDoesNothing) {
  auto dac = make(2, 1);
  blocks.take();
  tStatus2 failedStatus;
  fail(failedStatus);
  // Every element that matters differs from the defaults, and mode 5 on a coupled channel would
  // also reach the AI block. Any operation that ignored the failed status would show in the stored
  // settings or in the log.
  tAO_DACSettings settings = {0, 1, 0, 0, 5, 3};
  dac->setSettings(settings, failedStatus);
  EXPECT_TRUE(std::equal(dac->getSettings(), dac->getSettings() + 6, kDefaults));
  dac->commit(failedStatus);
  dac->uncommit(failedStatus);
  dac->setBlockFlag(1, failedStatus);
  int16_t sample = 1;
  EXPECT_FALSE(dac->writeSample(&sample, failedStatus));
  EXPECT_TRUE(blocks.take().empty());
  EXPECT_EQ(failedStatus.getCode(), -50150);
  EXPECT_EQ(fileOf(failedStatus), "earlier");

  tStatus2 alsoFailed;
  fail(alsoFailed);
  // The constructor obeys the same rule: given a failed status it writes neither the configuration
  // nor the initial code 7.
  tQTM3AO_DACPrimitive notBuilt(blocks.ao.get(), blocks.ai.get(), 0, 0, 7, alsoFailed);
  EXPECT_TRUE(blocks.take().empty());
}

TEST_F(QTM3AODac, AChannelThatCannotBeBuiltRefusesEverythingAndTouchesNothing) {
  struct tCase {
    const char* what;
    bool ao;
    bool ai;
    uint32_t channel;
    uint32_t coupling;
    int32_t code;
  };
  const tCase cases[] = {
      {"no AO map", false, true, 0, 0, -50004},
      {"coupled without an AI map", true, false, 0, 1, -50004},
      {"channel beyond the block", true, true, 8, 0, -50003},
      {"channel far beyond", true, true, 0xFFFFFFFFu, 1, -50003},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    tStatus2 built;
    tQTM3AO_DACPrimitive dac(c.ao ? blocks.ao.get() : nullptr, c.ai ? blocks.ai.get() : nullptr, c.channel,
                             c.coupling, 0, built);
    EXPECT_EQ(built.getCode(), c.code);
    // The unary plus turns each lambda into a plain function pointer. Lambdas have distinct types,
    // and without it the braced list would have no common element type.
    for (auto operation : {+[](tQTM3AO_DACPrimitive& d, tStatus2& s) { d.commit(s); },
                           +[](tQTM3AO_DACPrimitive& d, tStatus2& s) { d.uncommit(s); },
                           +[](tQTM3AO_DACPrimitive& d, tStatus2& s) { d.setBlockFlag(1, s); },
                           +[](tQTM3AO_DACPrimitive& d, tStatus2& s) {
                             int16_t sample = 1;
                             EXPECT_FALSE(d.writeSample(&sample, s));
                           }}) {
      tStatus2 later;
      operation(dac, later);
      // Later calls answer with -50004 whatever stopped the construction, so a channel refused
      // with -50003 for its number also reports -50004 from here on.
      EXPECT_EQ(later.getCode(), -50004);
    }
    EXPECT_TRUE(blocks.take().empty());
  }
}

TEST_F(QTM3AODac, ACommitThatFailsKeepsTheFirstErrorAndClearsBitSix) {
  auto dac = make(1);
  tAO_DACSettings on = {0, 1, 1, 0, 0, 7};
  dac->setSettings(on, status);
  dac->commit(status);
  blocks.take();
  // Bit 6 is on from the commit before and is asked for again, but mode 7 is refused. The undo has
  // to run although the status has already failed, clearing bit 6 from 0xC0 to 0x80 without
  // replacing the first error.
  tAO_DACSettings refused = {0, 1, 1, 0, 7, 7};
  dac->setSettings(refused, status);
  dac->commit(status);
  EXPECT_EQ(status.getCode(), kErrAOModeRefused);
  EXPECT_EQ(fileOf(status), "tQTM3AO_DACPrimitive");
  EXPECT_EQ(blocks.take(), (std::vector<tAccess>{wr(aoConfiguration(1), 1, 0x80), aoReadBack()}));
}

// On a bus that is not the memory-mapped one, a sample is the bus's own
// 32-bit write, and a write the bus refuses is no sample written.
TEST(QTM3AODacOnAnotherBus, ASampleIsTheBussWrite32) {
  tRecordingBus bus;
  tStatus2 status;
  auto ao = buildMap<tAO>(bus, &status);
  tQTM3AO_DACPrimitive dac(ao.get(), nullptr, 2, 0, 0, status);
  ASSERT_EQ(status.getCode(), 0);
  bus.log.clear();
  int16_t sample = -3;
  EXPECT_TRUE(dac.writeSample(&sample, status));
  // The address is relative to the block, 4 * 2 = 0x08, because this bus has no window with the
  // block at an offset. The value is -3 sign-extended to 32 bits.
  EXPECT_EQ(bus.log, std::vector<tAccess>{wr(0x08, 4, 0xFFFFFFFDu)});
  bus.failWritesWith = -50401;
  // The bus's own error code must come through unchanged, together with the false result.
  EXPECT_FALSE(dac.writeSample(&sample, status));
  EXPECT_EQ(status.getCode(), -50401);
}

TEST(QTM3AODacCasts, TheChannelAnswersItsInterfaceByToken) {
  tRecordingBus bus;
  tStatus2 status;
  auto ao = buildMap<tAO>(bus, &status);
  tQTM3AO_DACPrimitive dac(ao.get(), nullptr, 0, 0, 0, status);
  tObject* object = &dac;
  // Compared with a static_cast because the interface part of the object may lie at another
  // address than the object itself.
  EXPECT_EQ(objectCast<iAO_DACPrimitive>(object), static_cast<iAO_DACPrimitive*>(&dac));
  EXPECT_EQ(objectCast<tQTM3AO_DACPrimitive>(object), &dac);
  // A class with a token of its own that the channel does not derive from, so the cast has to give
  // null instead of a pointer of the wrong type.
  struct tOther : public virtual tObject {
    VQ_OBJECT_CASTS(tOther, tObject)
  };
  EXPECT_EQ(objectCast<tOther>(object), nullptr);
}

}  // namespace
