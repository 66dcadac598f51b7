// The AO block's output FIFO over the out-timer model: it primes only an
// empty FIFO before its strobe, settles on the virtual clock, writes whole
// samples, programs the channel-order list (and refuses lists that would
// program another one), and binds out-timer source 13 while an observer is
// set, reaching its sink and the sample counter from interrupt dispatch.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "harness/clock.h"
#include "outTimingTestSupport.h"
#include "support/status.h"

using namespace nOutTimingTest;

namespace {

TEST(AOFIFOStart, PrimesOnlyAnEmptyFIFO) {
  struct tCase {
    const char* name;
    uint32_t fill;
    // The decode looks for empty first, then for half full, and for below half last, which is why
    // a fill of 5 costs more reads than a fill of 40.
    uint32_t stateReads;  // the state decode stops at the first bit it finds
    bool primes;
  };
  const std::vector<tCase> cases = {
      {"empty (state 1)", 0, 1, true},
      {"below half (state 2)", 5, 3, false},
      {"from half on (state 3)", 40, 2, false},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tRig rig;
    rig.model.setFill(c.fill);
    tStatus2 status;
    rig.fifo->start(status);
    ASSERT_EQ(status.getCode(), 0);
    tLog expected;
    for (uint32_t k = 0; k < c.stateReads; ++k) expected.push_back(rd(kStatus, 4, 0));
    if (c.primes) {
      // Priming reads back after each of its 16 zero samples, unlike writeSamples(), which reads
      // back once at the end.
      for (uint32_t k = 0; k < 16; ++k) {
        expected.push_back(wr(kData58, 2, 0));
        expected.push_back(aoReadBack());
      }
    }
    // The strobe has to come after the priming; comparing the whole log in order is what checks
    // this.
    expected.push_back(wr(kConfig34, 2, 8));
    expected.push_back(aoReadBack());
    tLog log = rig.take();
    // The state reads carry the fill's bit; compare them by place only.
    for (uint32_t k = 0; k < c.stateReads && k < log.size(); ++k) log[k].value = 0;
    EXPECT_EQ(log, expected);
    EXPECT_EQ(rig.model.fill(), c.fill + (c.primes ? 16 : 0));
    EXPECT_TRUE(rig.fifo->isStarted());
  }
}

TEST(AOFIFOStart, SettlesSevenHundredNanosecondsOnTheVirtualClock) {
  nPlatformHarness::tVirtualClockScope clock;
  tRig rig;
  // A FIFO that is not empty skips the priming, so the measured time belongs to the settling
  // alone.
  rig.model.setFill(40);
  const uint64_t before = nPlatformHarness::tClock::nowNanoseconds();
  tStatus2 status;
  rig.fifo->start(status);
  ASSERT_EQ(status.getCode(), 0);
  const uint64_t settled = nPlatformHarness::tClock::nowNanoseconds() - before;
  EXPECT_GE(settled, 700u);
  EXPECT_LT(settled, 1000u) << "nanoseconds, not a coarser unit";
}

TEST(AOFIFOStart, StartIfNotStartedStartsOnce) {
  tRig rig;
  rig.model.setFill(40);
  tStatus2 status;
  rig.fifo->startIfNotStarted(status);
  rig.fifo->startIfNotStarted(status);
  EXPECT_EQ(writesAt(rig.take(), kConfig34), (std::vector<uint64_t>{8}));
  // Forgetting the started state is what lets the next call strobe again; the take() above emptied
  // the log, so the single 8 below is a new one.
  rig.fifo->clearStarted(status);
  rig.fifo->startIfNotStarted(status);
  EXPECT_EQ(writesAt(rig.take(), kConfig34), (std::vector<uint64_t>{8}));
}

TEST(AOFIFOSamples, AreWrittenWholeAndOneReadBackFollows) {
  tRig rig;
  const uint8_t bytes[7] = {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0xFF};
  tStatus2 status;
  // The return value counts bytes, not samples. Seven bytes hold three 16-bit samples, low byte
  // first (0x34, 0x12 becomes 0x1234), and the odd 0xFF is left unwritten.
  EXPECT_EQ(rig.fifo->writeSamples(bytes, sizeof bytes, status), 6u);
  ASSERT_EQ(status.getCode(), 0);
  const tLog expected = {wr(kData58, 2, 0x1234), wr(kData58, 2, 0x5678), wr(kData58, 2, 0x9ABC), aoReadBack()};
  EXPECT_EQ(rig.take(), expected);
  EXPECT_EQ(rig.model.fill(), 3u);

  EXPECT_EQ(rig.fifo->writeSamples(nullptr, 4, status), 0u);
  EXPECT_EQ(status.getCode(), -50004);
  EXPECT_EQ(rig.take(), tLog{}) << "nothing read from nowhere";
}

// ---------------------------------------------------------------------------
// The channel-order list

tOutputTimingSettingsData withList(std::initializer_list<uint32_t> entries) {
  tOutputTimingSettingsData settings;
  fillStandardSettings(settings);
  // The standard settings already list channels 0 and 1, which would otherwise come before the
  // given entries.
  settings.extraWords.clear();
  for (uint32_t entry : entries) settings.extraWords.push_back(entry);
  return settings;
}

TEST(AOFIFOChannelOrder, GoesTo0x26ThenTheStrobesInListOrder) {
  tRig rig;
  // Kept in a local because the FIFO holds the address it is given and reads the settings when it
  // programs; a temporary would be gone by then.
  const tOutputTimingSettingsData settings = withList({3, 7, 15});
  rig.fifo->setSettings(&settings);
  tStatus2 status;
  rig.fifo->programBlock(status);
  ASSERT_EQ(status.getCode(), 0);
  // The high byte of the list register holds the length minus one, so three entries give (3 - 1)
  // << 8 | 1 = 0x0201. The start strobe must precede the entries, and one read-back closes the
  // whole run of strobes.
  const tLog expected = {
      wr(kList26, 2, 0x0201u),    aoReadBack(),           wr(kListStart44, 4, 1), wr(kListEntry40, 4, 3),
      wr(kListEntry40, 4, 7),     wr(kListEntry40, 4, 15), aoReadBack(),
  };
  EXPECT_EQ(rig.take(), expected);
  const std::vector<tOutTimerModel::tStrobe> strobes = {
      {kListStart44, 1}, {kListEntry40, 3}, {kListEntry40, 7}, {kListEntry40, 15}};
  EXPECT_EQ(rig.model.strobes(), strobes);
}

TEST(AOFIFOChannelOrder, TheCountFieldHoldsOneTo256Entries) {
  for (uint32_t length : {1u, 16u, 256u}) {
    SCOPED_TRACE(length);
    tRig rig;
    tOutputTimingSettingsData settings;
    // The remainder keeps each entry within the 16 channels, so only the length is under test.
    // Repeated channels are accepted: at 256 entries each one appears 16 times, and the register
    // holds 0xFF01.
    for (uint32_t k = 0; k < length; ++k) settings.extraWords.push_back(k % 16);
    rig.fifo->setSettings(&settings);
    tStatus2 status;
    rig.fifo->programBlock(status);
    ASSERT_EQ(status.getCode(), 0);
    const tLog log = rig.take();
    EXPECT_EQ(writesAt(log, kList26), (std::vector<uint64_t>{((length - 1) << 8) | 1}));
    EXPECT_EQ(writesAt(log, kListEntry40).size(), length);
  }
}

TEST(AOFIFOChannelOrder, AListThatWouldProgramAnotherOneWritesNothing) {
  struct tCase {
    const char* name;
    std::vector<uint32_t> entries;
    bool lostElements;
    int32_t code;
  };
  // Filled with a valid channel, so the length is the only reason to refuse it. 257 - 1 = 256 does
  // not fit in eight bits and would leave 0 in the field, which stands for one entry.
  std::vector<uint32_t> tooLong(257, 1);
  const std::vector<tCase> cases = {
      {"channel 16, which the 4-bit strobe would make channel 0", {0, 16}, false, -50003},
      {"an entry of all ones", {0xFFFFFFFFu}, false, -50003},
      {"no entries, which the count field would make 256", {}, false, -50005},
      {"257 entries, which the count field would make 1", tooLong, false, -50005},
      {"a list that lost elements", {0, 1}, true, -50352},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tRig rig;
    tOutputTimingSettingsData settings;
    for (uint32_t entry : c.entries) settings.extraWords.push_back(entry);
    // A reservation this large cannot be met and leaves the list marked as failed, although its
    // two entries are still valid channels.
    if (c.lostElements) settings.extraWords.reserve(SIZE_MAX);
    rig.fifo->setSettings(&settings);
    tStatus2 status;
    rig.fifo->programBlock(status);
    EXPECT_EQ(status.getCode(), c.code);
    // An empty log also shows that the whole list is checked before the first write: in {0, 16}
    // the first entry alone would be fine.
    EXPECT_EQ(rig.take(), tLog{});
  }
}

TEST(AOFIFOProgram, TranslatesTheFIFOModeOrWritesNothing) {
  tRig rig;
  tOutputTimingSettingsData settings;
  fillStandardSettings(settings);
  settings.fifoMode = 2;
  settings.fifoFlag = 1;
  settings.fifoEnable = 0;
  rig.fifo->setSettings(&settings);
  tStatus2 status;
  rig.fifo->program(status);
  ASSERT_EQ(status.getCode(), 0);
  // 2 << 14 is 0x8000 and the flag in bit 13 adds 0x2000.
  EXPECT_EQ(rig.written(kMode1C), 0xA000u) << "bits 14..15 = 2, bit 13";
  EXPECT_EQ(rig.written(kMode20), 0u);

  // Changed in place without another setSettings(), since the FIFO reads through the pointer it
  // holds. The mode field has two bits, so 4 is the first value that cannot fit.
  settings.fifoMode = 4;
  rig.take();
  rig.fifo->program(status);
  EXPECT_EQ(status.getCode(), -50150);
  // The place is a file name and a source line, so moving that line in the translators means
  // changing this string too.
  EXPECT_EQ(nTestStatus::whereOf(status), "outputenumtranslators:74");
  EXPECT_EQ(rig.take(), tLog{});
}

TEST(AOFIFOUnsupported, TheRemoteDataPathIsRefusedAtItsPlaces) {
  tRig rig;
  struct tCase {
    const char* name;
    std::function<void(tStatus2&)> run;
    // Source line the refusal reports. Edits that shift lines in the FIFO primitive's source must
    // be followed in the table below.
    uint32_t line;
  };
  const std::vector<tCase> cases = {
      {"setTransferEnable", [&](tStatus2& s) { rig.fifo->setTransferEnable(1, s); }, 153},
      {"setEndpoint", [&](tStatus2& s) { rig.fifo->setEndpoint(2, s); }, 162},
      {"resetEndpoint", [&](tStatus2& s) { rig.fifo->resetEndpoint(s); }, 171},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh for each case, so an earlier refusal cannot stand in for a later one.
    tStatus2 status;
    c.run(status);
    EXPECT_EQ(status.getCode(), -50256);
    EXPECT_EQ(nTestStatus::fileOf(status), "tqtm3outputfifoprimitive");
    EXPECT_EQ(nTestStatus::lineOf(status), c.line);
  }
  EXPECT_EQ(rig.take(), tLog{});
}

// ---------------------------------------------------------------------------
// Source 13

TEST(AOFIFOEvents, Source13IsBoundWhileEitherObserverIsSet) {
  tRig rig;
  tRecordingOutputTimingSink sink;
  tRecordingSampleCountObserver counter;
  tStatus2 status;
  // The dispatcher's own entry for source 13, watched to see the callbacks really set and cleared
  // rather than trusting callbacksBound() alone.
  tQTM3InterruptNotifier* record = rig.dispatcher->notifier(13, status);
  rig.fifo->attachEventObserver(&sink, status);
  EXPECT_TRUE(rig.fifo->callbacksBound());
  rig.fifo->setSampleCountObserver(&counter, status);
  rig.fifo->setSampleCountObserver(nullptr, status);
  EXPECT_TRUE(rig.fifo->callbacksBound()) << "the event observer still needs them";
  EXPECT_NE(record->callbackA(), nullptr);
  rig.fifo->detachEventObserver(status);
  EXPECT_FALSE(rig.fifo->callbacksBound());
  EXPECT_EQ(record->callbackA(), nullptr);
  EXPECT_EQ(record->callbackB(), nullptr);

  rig.fifo->setSampleCountObserver(&counter, status);
  EXPECT_TRUE(rig.fifo->callbacksBound());
  // Detaching with no event observer attached must not take away the callbacks the sample counter
  // still relies on.
  rig.fifo->detachEventObserver(status);
  EXPECT_TRUE(rig.fifo->callbacksBound()) << "no event observer was there to detach";
  rig.fifo->setSampleCountObserver(nullptr, status);
  EXPECT_FALSE(rig.fifo->callbacksBound());
  EXPECT_EQ(status.getCode(), 0);
}

TEST(AOFIFOEvents, ReachTheSinkAndTheSampleCounterFromDispatch) {
  tRig rig;
  tRecordingOutputTimingSink sink;
  tRecordingSampleCountObserver counter;
  tStatus2 status;
  rig.fifo->attachEventObserver(&sink, status);
  rig.fifo->setSampleCountObserver(&counter, status);
  rig.fifo->enableEvents(status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_TRUE(rig.model.enabled(13));
  // Each raise goes from the model through the rig's dispatch hook into the dispatcher and on to
  // the FIFO's callbacks, adding one entry to dispatchCodes.
  rig.model.raise(13);
  rig.model.raise(13);
  EXPECT_EQ(sink.interrupts(), 2u);
  EXPECT_EQ(sink.events(), 2u);
  // No trigger-2 event yet: 0 - 1 + 1 and 0 - 1 + 2, in 32 bits.
  EXPECT_EQ(counter.counts(), (std::vector<uint64_t>{0, 1}));
  EXPECT_FALSE(counter.statusGiven());
  EXPECT_EQ(rig.dispatchCodes, (std::vector<int32_t>{0, 0}));

  rig.fifo->disableEvents(status);
  // With the source disabled the model drops the interrupt before dispatch, so the sink's count
  // stays at 2.
  rig.model.raise(13);
  EXPECT_EQ(sink.events(), 2u);
  EXPECT_EQ(rig.model.dropped(13), 1u);
}

TEST(AOFIFOEvents, CallbacksOfAnotherOwnerAreNotOverwritten) {
  tRig rig;
  struct tForeign final : iQTM3InterruptCallback {
    void onInterrupt() override {}
  } foreign;
  tStatus2 status;
  tQTM3InterruptNotifier* record = rig.dispatcher->notifier(13, status);
  // Both callback slots are taken before the FIFO tries to bind; the attach must then fail and
  // leave them as they are.
  record->setCallbacks(&foreign, &foreign);
  tRecordingOutputTimingSink sink;
  rig.fifo->attachEventObserver(&sink, status);
  EXPECT_EQ(status.getCode(), -50106);
  EXPECT_EQ(record->callbackA(), &foreign);
  EXPECT_FALSE(rig.fifo->callbacksBound());
  // The foreign callback is declared after the rig and so destroyed before it; clearing keeps the
  // record from pointing at a dead object while the rig is torn down.
  record->clearCallbacks();
}

TEST(AOFIFOEvents, TheFIFOUnbindsWhatItBoundWhenItGoes) {
  tRig rig;
  tRecordingOutputTimingSink sink;
  tStatus2 status;
  rig.fifo->attachEventObserver(&sink, status);
  tQTM3InterruptNotifier* record = rig.dispatcher->notifier(13, status);
  ASSERT_NE(record->callbackA(), nullptr);
  // The controller was built with a pointer to the FIFO, so it has to go first. The record belongs
  // to the dispatcher, which stays alive, so it can still be read afterwards.
  rig.controller.reset();
  rig.fifo.reset();
  EXPECT_EQ(record->callbackA(), nullptr);
  EXPECT_EQ(record->callbackB(), nullptr);
}

}  // namespace
