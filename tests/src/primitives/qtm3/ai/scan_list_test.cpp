// Scan-list programming of the QTM3 front end, read from the simulated AI
// block's access log: the one-channel measurements as single-entry words,
// every other list as one configuration-FIFO word per channel.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "aiFrontTestSupport.h"
#include "harness/clock.h"
#include "testkit/productRecords.h"

namespace {

using namespace nAIFrontTest;

class ScanList : public testing::Test {
 protected:
  tSimulatedBus sim{kAIWindow, kAIReadBack};
  tStatus2 mapStatus;
  std::unique_ptr<tAI> ai = buildMap<tAI>(sim.bus, &mapStatus);
  tTestDescriptor onyx{{kTenVolts, kHundredMillivolts, kFiveVoltsSecondCode}};
  tTestDescriptor paired{{kTenVolts}, {.pairs = true, .pairingOffset = 8}};
  tTestDescriptor thirtyTwo{{kTenVolts}, {.pairs = true, .pairingOffset = 8, .channelCount = 32}};

  std::unique_ptr<tWordFrontEnd> frontEnd(const tTestDescriptor& descriptor) {
    tStatus2 status;
    auto fe = std::make_unique<tWordFrontEnd>(descriptor.get(), *ai, status);
    EXPECT_EQ(status.getCode(), 0);
    return fe;
  }

  // Programs the list; the accesses it made.
  std::vector<tAccess> program(const tAIChannelList& list, tStatus2& status,
                               const tTestDescriptor* descriptor = nullptr) {
    EXPECT_EQ(mapStatus.getCode(), 0);
    auto fe = frontEnd(descriptor != nullptr ? *descriptor : onyx);
    tStatus2 set;
    fe->setChannelList(list, set);
    EXPECT_EQ(set.getCode(), 0);
    sim.window.clearLog();
    fe->programScanList(status);
    return sim.take();
  }
};

// The four one-channel measurements: exactly one single-entry word (fields
// of the row, the range's codes in fields 6 and 7, bit 31 set), no FIFO word.
TEST_F(ScanList, OneChannelMeasurementsAreOneSingleEntryWord) {
  struct tCase {
    int32_t secondInput, firstInput;
    tRangeRow range;
    uint32_t word;
  };
  const tCase cases[] = {
      {274, 0, kTenVolts, 0x8007DF08},
      {274, 0, kFiveVoltsSecondCode, 0x804BDF08},
      {274, 8, kTenVolts, 0x8007FF08},  // f2 = 3
      {274, 8, kHundredMillivolts, 0x801FFF08},
      {274, 267, kTenVolts, 0x80079C88},
      {274, 267, kFiveVoltsSecondCode, 0x804B9C88},
      {275, 257, kTenVolts, 0x80079700},
      {275, 257, kHundredMillivolts, 0x801F9700},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.secondInput << "/" << c.firstInput << " code " << c.range.codeA);
    tAIChannelList list;
    addRecord(list, c.firstInput, c.secondInput, c.range.range);
    tStatus2 status;
    EXPECT_EQ(program(list, status), (std::vector<tAccess>{wr(0x00, 4, c.word), rd(0x04, 4, 0)}));
    EXPECT_EQ(status.getCode(), 0);
  }
}

// The bits 23..30 of the single-entry word keep their soft copy.
TEST_F(ScanList, SingleEntryKeepsTheUpperSoftCopyBits) {
  tStatus2 status;
  ai->reg00W.set(0x7F800000u, &status);
  tAIChannelList list;
  addRecord(list, 8, 274);
  EXPECT_EQ(program(list, status), (std::vector<tAccess>{wr(0x00, 4, 0xFF87FF08u), rd(0x04, 4, 0)}));
  EXPECT_EQ(status.getCode(), 0);
}

// A one-channel measurement needs a list of exactly one record: with two
// nothing is written at all.
TEST_F(ScanList, OneChannelMeasurementWithTwoRecords) {
  struct tCase {
    int32_t secondInput, firstInput;
    uint32_t line;
  };
  const tCase cases[] = {{274, 0, 90}, {274, 8, 117}, {274, 267, 144}, {275, 257, 183}};
  for (const tCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.secondInput << "/" << c.firstInput);
    tAIChannelList list;
    addRecord(list, c.firstInput, c.secondInput);
    addRecord(list, 5, 274);
    tStatus2 status;
    EXPECT_TRUE(program(list, status).empty());
    EXPECT_EQ(status.getCode(), -200329);
    EXPECT_EQ(whereOf(status), "tBaseQTM3AIScanningFrontEndPrimitive:" + std::to_string(c.line));
  }
}

// Only the first record decides: the same selectors later in a list are an
// ordinary channel.
TEST_F(ScanList, OnlyTheFirstRecordIsASpecialCase) {
  tAIChannelList list;
  addRecord(list, 5, 274);
  addRecord(list, 0, 274);
  addRecord(list, 8, 274);
  tStatus2 status;
  EXPECT_EQ(program(list, status), (std::vector<tAccess>{wr(0x1E, 2, 0x0205), rd(0x04, 4, 0), wr(0x1E, 2, 0x0200),
                                                         rd(0x04, 4, 0), wr(0x1E, 2, 0x0208), rd(0x04, 4, 0)}));
  EXPECT_EQ(status.getCode(), 0);
}

// One FIFO word per channel, in list order: a, b, c, d from the flags and
// the range's codes, e, f, g from the selectors.
TEST_F(ScanList, ConfigFIFOWordsInListOrder) {
  tAIChannelList list;
  addRecord(list, 37, 257, kTenVolts.range, 1, 0);             // a, d 1, e 3, f 2, g 5
  addRecord(list, 5, 274, kFiveVoltsSecondCode.range, 0, 1);   // b, c, d 2, e 0, g 5
  addRecord(list, 302, 256, kHundredMillivolts.range, 0, 0);   // d 7, f 1, g 2
  addRecord(list, 266, 257, kTenVolts.range, 7, 9);            // any non-zero flag: a, b; e 5, g 4
  tStatus2 status;
  EXPECT_EQ(program(list, status), (std::vector<tAccess>{wr(0x1E, 2, 0x42E5), rd(0x04, 4, 0), wr(0x1E, 2, 0x3405),
                                                         rd(0x04, 4, 0), wr(0x1E, 2, 0x0E12), rd(0x04, 4, 0),
                                                         wr(0x1E, 2, 0x6344), rd(0x04, 4, 0)}));
  EXPECT_EQ(status.getCode(), 0);
}

// The same word twice is written twice: each entry is a forced write.
TEST_F(ScanList, EveryEntryIsWrittenEvenWhenTheWordRepeats) {
  tAIChannelList list;
  addRecord(list, 3, 257);
  addRecord(list, 3, 257);
  tStatus2 status;
  EXPECT_EQ(program(list, status),
            (std::vector<tAccess>{wr(0x1E, 2, 0x02C3), rd(0x04, 4, 0), wr(0x1E, 2, 0x02C3), rd(0x04, 4, 0)}));
}

// The first error ends the programming; the entries before it stay.
TEST_F(ScanList, TheFirstErrorEndsTheProgramming) {
  struct tCase {
    const char* name;
    int32_t firstInput, secondInput;
    tPhysicalValueRange range;
    int32_t code;
    std::string where;
  };
  const tCase cases[] = {
      {"a channel beyond the word", 64, 257, kTenVolts.range, -50003, "tBaseQTM3AIScanningFrontEndPrimitive:487"},
      {"no reference", 4, 256, kTenVolts.range, -50003, "tBaseQTM3AIScanningFrontEndPrimitive:490"},
      {"an internal source with a wrong partner", 257, 258, kTenVolts.range, -50003,
       "tBaseQTM3AIScanningFrontEndPrimitive:291"},
      {"a range the board does not have", 4, 257, range(-2, 2, 0), -50150, "tAIFrontEndCaps:55"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tAIChannelList list;
    addRecord(list, 1, 257);
    addRecord(list, c.firstInput, c.secondInput, c.range);
    addRecord(list, 2, 257);
    tStatus2 status;
    EXPECT_EQ(program(list, status), (std::vector<tAccess>{wr(0x1E, 2, 0x02C1), rd(0x04, 4, 0)}));
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_EQ(whereOf(status), c.where);
  }
}

TEST_F(ScanList, NothingForAnEmptyListOrAFailedStatus) {
  tAIChannelList empty;
  tStatus2 status;
  EXPECT_TRUE(program(empty, status).empty());
  EXPECT_EQ(status.getCode(), 0);

  tAIChannelList list;
  addRecord(list, 1, 257);
  tStatus2 held;
  fail(held);
  EXPECT_TRUE(program(list, held).empty());
  EXPECT_EQ(held.getCode(), -50400);
}

// A range entry that cannot be aligned with the record's range does not
// end the lookup: the entry after it gives the codes.
TEST_F(ScanList, RangeLookupGoesOnPastAnEntryItCannotAlign) {
  tTestDescriptor descriptor({{range(-100, 100, -1), 6, 0}, kTenVolts});
  tAIChannelList list;
  addRecord(list, 3, 257);
  tStatus2 status;
  EXPECT_EQ(program(list, status, &descriptor), (std::vector<tAccess>{wr(0x1E, 2, 0x02C3), rd(0x04, 4, 0)}));
  EXPECT_EQ(status.getCode(), 0);
}

// The translation of the two selectors: the internal sources with the
// partners each allows, and channels against their references.
TEST_F(ScanList, TranslationOfTheSelectors) {
  struct tCase {
    int32_t firstInput, secondInput;
    const tTestDescriptor* board;  // null: the plain Onyx-like board
    int32_t code;
    uint32_t line;
    uint32_t e, f;
    uint16_t g;
  };
  const tTestDescriptor* const kPaired = &paired;
  const tTestDescriptor* const k32 = &thirtyTwo;
  const tCase cases[] = {
      // Internal sources.
      {257, 257, nullptr, 0, 0, 0, 0, 1},
      {257, 262, nullptr, 0, 0, 0, 0, 6},
      {257, 263, nullptr, 0, 0, 0, 0, 7},
      {257, 274, nullptr, 0, 0, 0, 0, 11},
      {257, 264, nullptr, -50003, 291, 0, 0, 0},
      {261, 257, nullptr, 0, 0, 0, 0, 5},
      {261, 274, nullptr, 0, 0, 0, 0, 10},
      {261, 262, nullptr, -50003, 361, 0, 0, 0},
      {266, 257, nullptr, 0, 0, 5, 0, 4},
      {266, 274, nullptr, -50003, 416, 0, 0, 0},
      {267, 268, nullptr, 0, 0, 5, 0, 8},
      {267, 257, nullptr, -50003, 429, 0, 0, 0},
      {269, 270, nullptr, 0, 0, 5, 0, 12},
      {269, 268, nullptr, -50003, 442, 0, 0, 0},
      {271, 271, nullptr, 0, 0, 7, 0, 0},
      {271, 257, nullptr, -50003, 455, 0, 0, 0},
      {272, 257, nullptr, 0, 0, 0, 0, 12},
      {272, 274, nullptr, -50003, 403, 0, 0, 0},
      {273, 257, nullptr, 0, 0, 0, 0, 13},
      {273, 256, nullptr, -50003, 390, 0, 0, 0},
      {274, 257, nullptr, 0, 0, 0, 0, 14},
      {274, 274, nullptr, 0, 0, 0, 0, 9},
      {274, 256, nullptr, -50003, 377, 0, 0, 0},
      {300, 256, nullptr, 0, 0, 0, 0, 2},
      {300, 257, nullptr, -50003, 304, 0, 0, 0},
      {301, 256, nullptr, 0, 0, 0, 0, 3},
      {301, 257, nullptr, -50003, 317, 0, 0, 0},
      {302, 256, nullptr, 0, 0, 0, 1, 2},
      {302, 257, nullptr, -50003, 331, 0, 0, 0},
      {303, 256, nullptr, 0, 0, 0, 1, 3},
      {303, 274, nullptr, -50003, 345, 0, 0, 0},
      // Channels against a reference: 257 single-ended, 262..265, 274.
      {5, 274, nullptr, 0, 0, 0, 0, 5},
      {37, 257, nullptr, 0, 0, 3, 2, 37},
      {0, 262, nullptr, 0, 0, 2, 0, 0},
      {9, 265, nullptr, 0, 0, 2, 0, 9},
      {63, 257, nullptr, 0, 0, 3, 3, 63},
      {4, 256, nullptr, -50003, 490, 0, 0, 0},
      {4, 266, nullptr, -50003, 490, 0, 0, 0},
      // Pairs: c with c + 8, where the board pairs its channels.
      {3, 11, kPaired, 0, 0, 1, 0, 3},
      {3, 11, nullptr, -50003, 490, 0, 0, 0},
      {3, 12, kPaired, -50003, 490, 0, 0, 0},
      {11, 3, kPaired, -50003, 490, 0, 0, 0},
      {55, 63, kPaired, 0, 0, 1, 3, 55},
      {60, 68, kPaired, -50003, 490, 0, 0, 0},  // the partner beyond the word
      {23, 31, k32, 0, 0, 1, 1, 23},
      {24, 32, k32, -50003, 490, 0, 0, 0},  // the partner beyond the board
      // Channels the word cannot name would alias one it can; beyond the
      // board's channels they are no channel.
      {64, 257, nullptr, -50003, 487, 0, 0, 0},
      {80, 274, nullptr, -50003, 487, 0, 0, 0},
      {255, 257, nullptr, -50003, 487, 0, 0, 0},
      {258, 257, nullptr, -50003, 487, 0, 0, 0},
      {299, 274, nullptr, -50003, 487, 0, 0, 0},
      {-1, 257, nullptr, -50003, 487, 0, 0, 0},
      {31, 257, k32, 0, 0, 3, 1, 31},
      {32, 257, k32, -50003, 487, 0, 0, 0},
  };
  auto fe = frontEnd(onyx);
  auto pairedFe = frontEnd(paired);
  auto fe32 = frontEnd(thirtyTwo);
  for (const tCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.firstInput << " against " << c.secondInput);
    tWordFrontEnd& target = c.board == kPaired ? *pairedFe : c.board == k32 ? *fe32 : *fe;
    tAIChannelRecord record;
    record.firstInput = c.firstInput;
    record.secondInput = c.secondInput;
    uint32_t e = 0xEE;
    uint32_t f = 0xEE;
    uint16_t g = 0xEE;
    tStatus2 status;
    target.translateChannelInputs(record, e, f, g, status);
    EXPECT_EQ(status.getCode(), c.code);
    if (c.code == 0) {
      EXPECT_EQ(e, c.e);
      EXPECT_EQ(f, c.f);
      EXPECT_EQ(g, c.g);
    } else {
      EXPECT_EQ(whereOf(status), "tBaseQTM3AIScanningFrontEndPrimitive:" + std::to_string(c.line));
      EXPECT_EQ(e, 0xEEu);
      EXPECT_EQ(f, 0xEEu);
      EXPECT_EQ(g, 0xEE);
    }
  }
}

// The words of the pairing and bank rules as they reach the FIFO.
TEST_F(ScanList, PairsAndBanksInTheWord) {
  tAIChannelList list;
  addRecord(list, 3, 11);   // e 1
  addRecord(list, 55, 63);  // e 1, f 3, g 7
  tStatus2 status;
  EXPECT_EQ(program(list, status, &paired),
            (std::vector<tAccess>{wr(0x1E, 2, 0x0243), rd(0x04, 4, 0), wr(0x1E, 2, 0x0277), rd(0x04, 4, 0)}));
  EXPECT_EQ(status.getCode(), 0);
}

// The list's Onyx records: their channel count bounds the channels, their
// pairing offset of 8 makes the differential pairs, their range table the
// codes (list B: +-10 V is code 0).
TEST_F(ScanList, TheListsOnyxRecordsBoundTheChannelsAndPairByEight) {
  struct tCase {
    const char* model;
    int32_t first, second;
    int32_t code;
  };
  const tCase cases[] = {
      {"PCIe-K102", 15, 274, 0}, {"PCIe-K102", 16, 274, -50003}, {"PCIe-K102", 3, 11, 0},
      {"PCIe-K102", 3, 12, -50003}, {"PCIe-K102", 8, 16, -50003},  // the pair's second channel is beyond
      {"PCIe-K103", 31, 274, 0}, {"PCIe-K103", 32, 274, -50003}, {"PCIe-K103", 20, 28, 0},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.model << " " << c.first << "/" << c.second);
    const tProductCapsRecord* record = nTestSupport::listRecord(c.model);
    ASSERT_NE(record, nullptr);
    tStatus2 built;
    tWordFrontEnd fe(record->aiFrontEnd(), *ai, built);
    ASSERT_EQ(built.getCode(), 0);
    tAIChannelList list;
    addRecord(list, c.first, c.second);
    tStatus2 set;
    fe.setChannelList(list, set);
    ASSERT_EQ(set.getCode(), 0);
    sim.window.clearLog();
    tStatus2 status;
    fe.programScanList(status);
    EXPECT_EQ(status.getCode(), c.code);
    const std::vector<tAccess> accesses = sim.take();
    if (c.code == 0) {
      ASSERT_FALSE(accesses.empty());
      EXPECT_EQ(accesses[0].value & 0xC00u, 0u) << "range code 0 in bits 9..11";
    } else {
      EXPECT_TRUE(accesses.empty());
    }
  }
}

// After programming the family restarts the delay with the list's
// postProgramDelay in time unit 1; the wait for it ends when it has passed.
TEST_F(ScanList, CommitStartsThePostProgramDelay) {
  nPlatformHarness::tVirtualClockScope virtualClock;
  auto fe = frontEnd(onyx);
  tAIChannelList list;
  addRecord(list, 1, 257);
  list.postProgramDelay = 5000;
  tStatus2 status;
  fe->setChannelList(list, status);
  EXPECT_FALSE(fe->postProgramDelayTimer().isRunning());
  fe->commit(status);
  ASSERT_EQ(status.getCode(), 0);
  const tPreciseTimer& timer = fe->postProgramDelayTimer();
  EXPECT_TRUE(timer.isRunning());
  EXPECT_EQ(timer.getTimeoutUnit(), kTimerNanoseconds);
  EXPECT_EQ(timer.getTimeout(), 5001u) << "one resolution value more than asked";
  const uint64_t start = nPlatformHarness::tClock::nowNanoseconds();
  EXPECT_TRUE(fe->waitOutDelay(status));
  EXPECT_EQ(nPlatformHarness::tClock::nowNanoseconds() - start, 5001u);

  // Attaching again puts the delay back to not started.
  fe->attachDevice(onyx.get(), status);
  EXPECT_FALSE(fe->postProgramDelayTimer().isRunning());
  EXPECT_EQ(status.getCode(), 0);
}

// The words themselves: the FIFO word keeps its bit 15 and drops what its
// fields cannot hold; the single-entry word its bits 23..30.
TEST_F(ScanList, RegisterWords) {
  tStatus2 status;
  sim.window.clearLog();
  nVQTESSP100::packOnyxConfigFIFOEntry(*ai, true, true, true, 7, 7, 0xF, 0xFFFF, status);
  nVQTESSP100::packOnyxConfigFIFOEntry(*ai, false, false, false, 0, 0, 0, 0, status);
  nVQTESSP100::writeAIConfigFIFOWord(*ai, 0xBEEF, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(sim.take(), (std::vector<tAccess>{wr(0x1E, 2, 0x7FFF), rd(0x04, 4, 0), wr(0x1E, 2, 0x0000),
                                              rd(0x04, 4, 0), wr(0x1E, 2, 0xBEEF)}));
  EXPECT_EQ(ai->dirtyByte(tAI::tReg1E::kId), 0);

  tStatus2 tooBig;
  nVQTESSP100::packOnyxConfigFIFOEntry(*ai, false, false, false, 8, 0, 0, 0, tooBig);
  EXPECT_EQ(tooBig.getCode(), -50005);
  EXPECT_TRUE(sim.take().empty());

  tStatus2 held;
  fail(held);
  nVQTESSP100::packOnyxConfigFIFOEntry(*ai, true, true, true, 1, 1, 1, 1, held);
  nVQTESSP100::writeAIConfigFIFOWord(*ai, 1, held);
  nVQTESSP100::packOnyxFrontEndEntry(*ai, {{1, 1, 1, 1, 1, 1, 1, 1, 1}}, held);
  nVQTESSP100::clearAIRegisterSoftCopies(*ai, held);
  EXPECT_TRUE(sim.take().empty());
  EXPECT_EQ(held.getCode(), -50400);
}

// Clearing the soft copies writes nothing, marks dirty only what changed,
// and reads the bus back once.
TEST_F(ScanList, ClearingTheSoftCopies) {
  tStatus2 status;
  ai->flushAll(&status);
  ai->reg0C.set(0x1234, &status);
  ai->flush(tAI::tReg0C::kId, &status, false);
  sim.window.clearLog();
  ASSERT_EQ(ai->reg18.softCopy(), 0x0303);
  nVQTESSP100::clearAIRegisterSoftCopies(*ai, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(sim.take(), (std::vector<tAccess>{rd(0x04, 4, 0)}));
  EXPECT_EQ(ai->reg18.softCopy(), 0);
  EXPECT_EQ(ai->reg1A.softCopy(), 0);
  EXPECT_EQ(ai->reg0C.softCopy(), 0u);
  EXPECT_EQ(ai->dirtyByte(tAI::tReg18::kId), 1);
  EXPECT_EQ(ai->dirtyByte(tAI::tReg1A::kId), 1);
  EXPECT_EQ(ai->dirtyByte(tAI::tReg0C::kId), 1);
  EXPECT_EQ(ai->dirtyByte(tAI::tReg10::kId), 0) << "already 0: not marked";
  EXPECT_EQ(ai->dirtyByte(tAI::tReg00W::kId), 0);
}

}  // namespace
