// The Onyx-family front ends over the AI block and its in-timer model: the
// post-program delay of control code 4100, the reprogramming after 4101 saw
// the AI status word change, a commit that fails part way, and the word
// formats of the many-channel Onyx and Garnet front ends.
#include <gtest/gtest.h>

#include <vector>

#include "primitives/qtm3/ai/tOnyxAIScanningFrontEndPrimitive.h"
#include "src/primitives/qtm3/ai/aiFrontTestSupport.h"
#include "src/primitives/qtm3/input/aiSubTestSupport.h"
#include "testkit/statusProbes.h"

namespace {

using nAIFrontTest::kFiveVoltsSecondCode;
using nAIFrontTest::kTenVolts;
using nAIFrontTest::range;
using nAIFrontTest::tTestDescriptor;
using nInTimingTest::kT;
using nInTimingTest::tInTimingRig;
using nPlatformHarness::tClock;
using nPlatformHarness::tVirtualClockScope;
using nVQTESSP100::tAIChannelList;
using nVQTESSP100::tAIChannelRecord;
using nVQTESSP100::tGarnetAIScanningFrontEndPrimitive;
using nVQTESSP100::tManyChannelOnyxAIScanningFrontEndPrimitive;
using nVQTESSP100::tOnyxAIScanningFrontEndPrimitive;

// Offset of the configuration FIFO in the AI window. Writes logged there are the scan-list words,
// one per record, so their number shows how far a programming got.
constexpr uint32_t kConfigFIFO = 0x1E;
constexpr uint32_t kDelay = 1'000'000;  // 1 ms in time unit 1

// What a test says of one record (the records own storage and do not copy).
struct tChannel {
  // The field order matters to channel(), which fills the struct by position and leaves the range
  // out, so a record is at +-10 V unless inRange() replaces it.
  int32_t first;
  int32_t second;
  uint32_t flagA = 0;
  tPhysicalValueRange range = kTenVolts.range;
};
tChannel channel(int32_t first, int32_t second, uint32_t flagA = 0) { return {first, second, flagA}; }

// One front end attached to its own simulated AI block and in-timer. The constructor cannot
// assert, so attach errors stay in the caller's status, which must be checked before the rig is
// used.
template <class tFrontEnd>
class tFrontEndRig {
 public:
  explicit tFrontEndRig(tStatus2& status) : rig(status) {
    frontEnd.attachToAIBlock(descriptor.get(), &rig.record, status);
  }
  void setList(std::initializer_list<tChannel> channels, tStatus2& status) {
    tAIChannelList list;
    for (const tChannel& c : channels) {
      tAIChannelRecord record;
      record.firstInput = c.first;
      record.secondInput = c.second;
      record.flagA = c.flagA;
      record.range = c.range;
      list.append(record);
    }
    // Each list asks for the same delay, so a test can measure the wait against kDelay.
    list.postProgramDelay = kDelay;
    frontEnd.setChannelList(list, status);
  }
  // The log is not cleared between commits, so the count adds up: a list of two records gives 2
  // after the first programming and 4 after the second.
  std::vector<uint64_t> words() { return rig.aiSim.window.writesAt(kConfigFIFO); }
  // Sets what a 4-byte read at offset 0 returns, which is the AI status word that the front end
  // saves and later compares.
  void setStatusWord(uint32_t word) { rig.aiSim.window.setReadValue(0x00, 4, word); }

  tInTimingRig rig;
  // With pairing on and an offset of 8, channel 3 pairs with 11 and with no other. The channel
  // count of 0 sets no bound here: channel 130 is accepted in the many-channel cases.
  tTestDescriptor descriptor{{kTenVolts, kFiveVoltsSecondCode}, {.pairs = true, .pairingOffset = 8, .channelCount = 0}};
  // Declared last so that it is destroyed first: the descriptor and the rig's record, handed over
  // as pointers in the constructor, outlive it.
  tFrontEnd frontEnd;
};

// Starts each test with a valid two-record list set but not yet committed, and a known status word
// for the commit to save. The member order counts: the virtual clock is in place before the rig is
// built, and build must exist before fe takes it.
class OnyxFrontEnd : public testing::Test {
 protected:
  void SetUp() override {
    tClock::set(1'000'000'000);
    ASSERT_EQ(build.getCode(), 0);
    tStatus2 status;
    fe.setList({channel(3, 257), channel(4, 274)}, status);
    ASSERT_EQ(status.getCode(), 0);
    fe.setStatusWord(0x00C0FFEE);
  }
  tVirtualClockScope clock;
  tStatus2 build;
  tFrontEndRig<tOnyxAIScanningFrontEndPrimitive> fe{build};
};

TEST_F(OnyxFrontEnd, AttachEnablesTheBlockAndIsReadyOnlyThen) {
  EXPECT_TRUE(fe.frontEnd.isReady());
  EXPECT_EQ(fe.rig.aiSim.window.writtenValue(0x20, 1) & 1, 1u);
  // A front end that was never attached has no block to program, so its commit must report the
  // missing object.
  tOnyxAIScanningFrontEndPrimitive detached;
  EXPECT_FALSE(detached.isReady());
  tStatus2 status;
  detached.commit(status);
  EXPECT_EQ(status.getCode(), kErrMissingObject);
}

TEST_F(OnyxFrontEnd, Control4100RightAfterCommitWaitsTheRestOfTheDelayAndASecondReturnsAtOnce) {
  tStatus2 status;
  fe.frontEnd.commit(status);
  ASSERT_EQ(status.getCode(), 0);
  const uint64_t committed = tClock::nowNanoseconds();
  EXPECT_EQ(fe.words().size(), 2u);
  EXPECT_EQ(fe.frontEnd.state(), 2u);
  // A quarter of the delay passes here, 250,000 of 1,000,000 ns, so control 4100 has about 750,000
  // ns left to wait. A wait that started afresh would end at 1,250,000 ns or later and fail the
  // upper bound below.
  tClock::advance(kDelay / 4);
  fe.frontEnd.onControl4100(status);
  ASSERT_EQ(status.getCode(), 0);
  const uint64_t afterFirst = tClock::nowNanoseconds();
  EXPECT_GE(afterFirst, committed + kDelay);
  // It waited no longer than the spin's own granularity past the delay.
  EXPECT_LT(afterFirst, committed + kDelay + kDelay / 4);
  fe.frontEnd.onControl4100(status);
  // Exact equality is possible because the clock is virtual: it stands still unless a wait or the
  // test moves it.
  EXPECT_EQ(tClock::nowNanoseconds(), afterFirst);
  // Programmed: neither 4100 wrote the list again.
  EXPECT_EQ(fe.words().size(), 2u);
}

TEST_F(OnyxFrontEnd, Control4101AfterTheStatusWordChangedMakesTheNext4100Reprogram) {
  // Counted before the commit, so that the difference at the end covers just the two programmings,
  // the commit's and the later one by 4100, with one strobe each.
  const size_t strobesBefore = fe.rig.aiSim.window.writesAt(kT + 0x38).size();
  tStatus2 status;
  fe.frontEnd.commit(status);
  EXPECT_EQ(fe.frontEnd.savedAIStatus(), 0x00C0FFEEu);
  // Unchanged: still programmed.
  fe.frontEnd.onControl4101(status);
  EXPECT_TRUE(fe.frontEnd.scanListProgrammed());
  fe.frontEnd.onControl4100(status);
  EXPECT_EQ(fe.words().size(), 2u);
  // The board lost its configuration.
  fe.setStatusWord(0);
  // The changed status word only has to clear the programmed mark here; the two further words are
  // expected once 4100 has run.
  fe.frontEnd.onControl4101(status);
  EXPECT_FALSE(fe.frontEnd.scanListProgrammed());
  fe.frontEnd.onControl4100(status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(fe.words().size(), 4u);
  // The in-timer's programming strobes came with it: 0x38 before, bit 2 of
  // the command register after.
  EXPECT_EQ(fe.rig.aiSim.window.writesAt(kT + 0x38).size() - strobesBefore, 2u);
  EXPECT_EQ(fe.rig.aiSim.window.writtenValue(kT + 0x38, 2), 8u);
  EXPECT_EQ(fe.frontEnd.savedAIStatus(), 0u);
}

TEST_F(OnyxFrontEnd, ACommitThatFailsPartWayLeavesTheListUnprogrammed) {
  tStatus2 status;
  // The second record's reference is no reference of channel 3.
  fe.setList({channel(3, 257), channel(3, 5)}, status);
  fe.frontEnd.commit(status);
  EXPECT_EQ(status.getCode(), kErrIndexOutOfRange);
  // The first record's word was already out when the second was refused. It stays in the log, so
  // the complete rewrite below brings the total to 1 + 2 = 3.
  EXPECT_EQ(fe.words().size(), 1u);
  EXPECT_FALSE(fe.frontEnd.scanListProgrammed());
  EXPECT_EQ(fe.frontEnd.state(), 1u);
  // Once the list is right, 4100 (without a new commit) writes all of it.
  tStatus2 again;
  // A fresh status is needed, since the first one still holds the error and programming does
  // nothing when handed a failed status.
  fe.setList({channel(3, 257), channel(3, 11)}, again);
  fe.frontEnd.onControl4100(again);
  EXPECT_EQ(again.getCode(), 0);
  EXPECT_EQ(fe.words().size(), 3u);
}

struct tSlotCase {
  const char* name;
  void (tOnyxAIScanningFrontEndPrimitive::*slot)(tStatus2&);
  uint32_t line;
};
const tSlotCase kReservedSteps[] = {
    {"First", &tOnyxAIScanningFrontEndPrimitive::reservedControlStep1, 54},
    {"Second", &tOnyxAIScanningFrontEndPrimitive::reservedControlStep2, 87},
    {"Third", &tOnyxAIScanningFrontEndPrimitive::reservedControlStep3, 120},
    {"Fourth", &tOnyxAIScanningFrontEndPrimitive::reservedControlStep4, 138},
};
// Runs on the attached fixture with a list set, so the refusal comes from the step itself and not
// from a missing block.
class ReservedStep : public OnyxFrontEnd, public testing::WithParamInterface<tSlotCase> {};
TEST_P(ReservedStep, IsUnsupportedAtItsLine) {
  tStatus2 status;
  (fe.frontEnd.*GetParam().slot)(status);
  EXPECT_EQ(status.getCode(), kErrUnsupported);
  EXPECT_EQ(nTestStatus::lineOf(status), GetParam().line);
  EXPECT_EQ(nTestStatus::fileOf(status), tOnyxAIScanningFrontEndPrimitive::kSource);
}
// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, ReservedStep, testing::ValuesIn(kReservedSteps),
                         [](const testing::TestParamInfo<tSlotCase>& info) { return info.param.name; });

// --- word formats ----------------------------------------------------------

struct tWordCase {
  const char* name;
  tChannel record;
  int32_t code;
  uint32_t line;   // of the refusal
  uint16_t word;   // when accepted
};

// Programs each record alone on a fresh rig, so the log holds that case's word and nothing from
// the case before. It calls programScanList directly, which leaves the commit's state and delay
// out of the check.
template <class tFrontEnd>
void expectWords(const std::vector<tWordCase>& cases) {
  for (const tWordCase& c : cases) {
    SCOPED_TRACE(c.name);
    tStatus2 build;
    tFrontEndRig<tFrontEnd> fe(build);
    ASSERT_EQ(build.getCode(), 0);
    tStatus2 status;
    fe.setList({c.record}, status);
    fe.frontEnd.programScanList(status);
    EXPECT_EQ(status.getCode(), c.code);
    if (c.code == 0) {
      EXPECT_EQ(fe.words(), (std::vector<uint64_t>{c.word}));
    } else {
      EXPECT_EQ(nTestStatus::lineOf(status), c.line);
      // A refusal must come before the write: no partly built word may reach the FIFO.
      EXPECT_TRUE(fe.words().empty());
    }
  }
}

// Works on a copy, so a case can change the range inside the table's initializer.
tChannel inRange(tChannel c, const tPhysicalValueRange& r) {
  c.range = r;
  return c;
}

// The range's first code starts at bit 9. The upper bit of m goes to bit 15 and the lower to bit
// 13, so channel 3 against 11 with m = 1 and code 1 gives 0x2000 + 0x0200 + 3 = 0x2203. Internal
// sources leave both bits clear and put a fixed number where the channel would be, such as 199 for
// 257 against 263.
TEST(ManyChannelWords, FollowTheFamilysFormat) {
  expectWords<tManyChannelOnyxAIScanningFrontEndPrimitive>({
      // e = 3 maps to m = 2: bit 15 set, bit 13 clear; channel in 7..0.
      {"Channel130Against257", channel(130, 257), 0, 0, 0x8000 | (1 << 9) | 130},
      {"Channel8Against274IsTheSpecialCase", channel(8, 274), 0, 0, 0x8000 | 0x100 | (1 << 9) | 8},
      {"Channel0Against274IsTheSpecialCase", channel(0, 274), 0, 0, 0x8000 | 0x100 | (1 << 9)},
      // A channel against 274 otherwise: e = 0.
      {"Channel5Against274", channel(5, 274), 0, 0, (1 << 9) | 5},
      // e = 2 maps to m = 3: both bits.
      {"Channel5Against262", channel(5, 262), 0, 0, 0xA000 | (1 << 9) | 5},
      // Pairing: e = 1, m = 1.
      {"Channel3Against11Pairs", channel(3, 11), 0, 0, 0x2000 | (1 << 9) | 3},
      {"FlagAIsBit14", channel(5, 274, 1), 0, 0, 0x4000 | (1 << 9) | 5},
      {"SecondCodeIsBit12", inRange(channel(5, 274), kFiveVoltsSecondCode.range), 0, 0, 0x1000 | (2 << 9) | 5},
      {"Source257Against263", channel(257, 263), 0, 0, (1 << 9) | 199},
      {"Source266IsModeFive", channel(266, 257), 0, 0, (1 << 9) | 211},
      {"Source300Against256", channel(300, 256), 0, 0, (1 << 9) | 248},
      {"Source257Against275", channel(257, 275), kErrIndexOutOfRange, 315, 0},
      {"Source261Against262", channel(261, 262), kErrIndexOutOfRange, 233, 0},
      {"Source302HasNoWord", channel(302, 256), kErrIndexOutOfRange, 378, 0},
      {"Source274Against256", channel(274, 256), kErrIndexOutOfRange, 284, 0},
      {"RangeNotOnTheBoard", inRange(channel(5, 274), range(-1, 1, 0)), kErrNotAllowed, 55, 0},
  });
}

// The reference is coded above the channel bits: channel 5 gives 0x0700 + 5 against 274 and 0x0680
// + 5 against 257. The pair 3 and 11 is refused although the rig's descriptor has pairing on.
TEST(GarnetWords, FollowTheFamilysFormat) {
  expectWords<tGarnetAIScanningFrontEndPrimitive>({
      {"Channel5Against274", channel(5, 274), 0, 0, 0x0705},
      {"Channel5Against257", channel(5, 257), 0, 0, 0x0685},
      {"Channel5Against262", channel(5, 262), kErrIndexOutOfRange, 303, 0},
      // A pair is no Garnet reference either.
      {"Channel3Against11", channel(3, 11), kErrIndexOutOfRange, 303, 0},
      {"Source266Against257", channel(266, 257), 0, 0, 0x0400},
      {"Source257Against274", channel(257, 274), 0, 0, 0x0500},
      {"Source261Against257", channel(261, 257), 0, 0, 0x0080},
      {"FlagAIsBit14", channel(274, 257, 1), 0, 0, 0x4280},
      // The range's codes are not in the word; only its presence is checked.
      {"SecondCodeLeavesNoTrace", inRange(channel(5, 274), kFiveVoltsSecondCode.range), 0, 0, 0x0705},
      {"Source272HasNoWord", channel(272, 257), kErrIndexOutOfRange, 276, 0},
      {"Source257Against262", channel(257, 262), kErrIndexOutOfRange, 243, 0},
      {"RangeNotOnTheBoard", inRange(channel(5, 274), range(-1, 1, 0)), kErrNotAllowed, 55, 0},
  });
}

// The front end is deliberately left unattached, as a slot that only refuses needs no block. Each
// call gets its own status, so that an error from one cannot hide the result of the next.
template <class tFrontEnd>
void expectSlotsUnsupported(uint32_t translateLine, uint32_t singleLine, uint32_t fifoLine) {
  tFrontEnd frontEnd;
  tStatus2 a, b, c;
  uint32_t e = 0, f = 0;
  uint16_t g = 0;
  tAIChannelRecord record;
  frontEnd.translateChannelInputs(record, e, f, g, a);
  frontEnd.writeSingleEntry(nVQTESSP100::tAISingleEntry{}, b);
  frontEnd.writeConfigFIFOEntry(false, false, false, 0, 0, 0, 0, c);
  EXPECT_EQ(a.getCode(), kErrUnsupported);
  EXPECT_EQ(nTestStatus::lineOf(a), translateLine);
  EXPECT_EQ(b.getCode(), kErrUnsupported);
  EXPECT_EQ(nTestStatus::lineOf(b), singleLine);
  EXPECT_EQ(c.getCode(), kErrUnsupported);
  EXPECT_EQ(nTestStatus::lineOf(c), fifoLine);
}

// Both classes still produce words in the format tests above, which shows that their programming
// does not pass through these inherited slots.
TEST(OwnFormats, RefuseTheQTM3EntrySlots) {
  expectSlotsUnsupported<tManyChannelOnyxAIScanningFrontEndPrimitive>(403, 418, 431);
  expectSlotsUnsupported<tGarnetAIScanningFrontEndPrimitive>(320, 335, 348);
}

TEST(FrontEndCasts, AnswerForTheirOwnTokenAndTheOnesAbove) {
  tGarnetAIScanningFrontEndPrimitive garnet;
  // Going through the base pointer leaves the answer to the object itself. Garnet is also an Onyx
  // front end, but the many-channel class is a sibling, so that cast must give null.
  tObject* object = &garnet;
  EXPECT_EQ(objectCast<tGarnetAIScanningFrontEndPrimitive>(object), &garnet);
  EXPECT_EQ(objectCast<tOnyxAIScanningFrontEndPrimitive>(object), &garnet);
  EXPECT_NE(objectCast<nVQTESSP100::tBaseAIScanningFrontEndPrimitive>(object), nullptr);
  EXPECT_EQ(objectCast<tManyChannelOnyxAIScanningFrontEndPrimitive>(object), nullptr);
}

}  // namespace
