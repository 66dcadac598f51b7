// What stands under the output timing controller on its own:
// the recording PLL of the QTM3 runtime stand-in and the PLL observer
// adapter (general to the input and output paths), and the AO block's
// translator.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qtm3runtime/pll.h"
#include "src/primitives/qtm3/output/outTimingTestSupport.h"
#include "support/status.h"
#include "support/tPLLObserverAdapter.h"
#include "testkit/recordingPLLObserver.h"

using namespace nOutTimingTest;
using nVQQTM3R100::iPLLObserver;
using nVQQTM3R100::tPLLPrimitive;
using nVQTESSP100::tPLLObserverAdapter;

namespace {

using nTestFakes::tRecordingPLLObserver;

// What an observer that is called raises into the status it is handed.
constexpr int32_t kRaised = -1;

// Adding and activating are separate steps: b is added but never activated and must stay silent.
// Activation runs c then a, against the order of adding, so the two orders differ.
TEST(PLLStandIn, CallsOnlyItsActiveObserversInTheOrderTheyCame) {
  tPLLPrimitive pll;
  tRecordingPLLObserver a(kRaised), b(kRaised), c(kRaised);
  tStatus2 status;
  pll.addObserver(&a, status);
  pll.addObserver(&b, status);
  pll.addObserver(&c, status);
  pll.activateObserver(&c, status);
  pll.activateObserver(&a, status);
  ASSERT_EQ(status.getCode(), 0);
  // fire() returns how many observers it called, here a and c, and hands each the given code.
  EXPECT_EQ(pll.fire(-7), 2u);
  EXPECT_EQ(a.codes(), (std::vector<int32_t>{-7}));
  EXPECT_TRUE(b.codes().empty());
  EXPECT_EQ(c.codes(), (std::vector<int32_t>{-7}));
  pll.deactivateObserver(&a, status);
  pll.removeObserver(&c, status);
  // Both ways of silencing are tried: a is only deactivated and stays on the list, c is removed.
  // Three added less one removed leaves the count of 2 below.
  EXPECT_EQ(pll.fire(), 0u);
  EXPECT_EQ(pll.observerCount(), 2u);
}

// Each row runs on a PLL of its own that already knows one observer, so a refusal can be checked
// for its code, its record in the call list and its lack of effect on the list of observers.
TEST(PLLStandIn, RefusesWhatItCannotDoAndRecordsTheRefusal) {
  struct tCase {
    const char* name;
    std::function<void(tPLLPrimitive&, tStatus2&)> run;
    int32_t code;
  };
  // Static so that the lambdas can name them without a capture. Sharing them between rows does no
  // harm to the counts, since those belong to each row's own PLL.
  static tRecordingPLLObserver known, unknown;
  const std::vector<tCase> cases = {
      {"adding nothing", [](tPLLPrimitive& p, tStatus2& s) { p.addObserver(nullptr, s); }, -50004},
      {"adding twice", [](tPLLPrimitive& p, tStatus2& s) { p.addObserver(&known, s); }, -50150},
      {"removing one never added", [](tPLLPrimitive& p, tStatus2& s) { p.removeObserver(&unknown, s); }, -50150},
      {"activating one never added", [](tPLLPrimitive& p, tStatus2& s) { p.activateObserver(&unknown, s); },
       -50150},
      {"deactivating one never added", [](tPLLPrimitive& p, tStatus2& s) { p.deactivateObserver(&unknown, s); },
       -50150},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tPLLPrimitive pll;
    tStatus2 setup;
    pll.addObserver(&known, setup);
    // Drops the record of the setup's addObserver, so that call(0) below is the refused call and
    // the expected count is 1.
    pll.clearCalls();
    tStatus2 status;
    c.run(pll, status);
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_EQ(nTestStatus::componentOf(status), "vqqtm3rk");
    ASSERT_EQ(pll.callCount(), 1u);
    EXPECT_EQ(pll.call(0).result, c.code);
    EXPECT_EQ(pll.observerCount(), 1u);
  }
  tPLLPrimitive full;
  // One more than the limit. All the adds share one status, so the code seen afterwards comes from
  // the only add that does not fit, and the count stays at the limit.
  tRecordingPLLObserver many[tPLLPrimitive::kMaxObservers + 1];
  tStatus2 status;
  for (tRecordingPLLObserver& t : many) full.addObserver(&t, status);
  EXPECT_EQ(status.getCode(), -50352);
  EXPECT_EQ(full.observerCount(), tPLLPrimitive::kMaxObservers);
}

// The event arrives with -5 and the target raises -1. The target must see 0, and the caller's
// status must still read -5, so neither error crosses the adapter.
TEST(PLLObserverAdapter, ForwardsEachEventWithAFreshStatusOfItsOwn) {
  tRecordingPLLObserver target(kRaised);
  tStatus2 status;
  tPLLObserverAdapter adapter(&target, status);
  ASSERT_EQ(status.getCode(), 0);
  tStatus2 fromThePLL;
  fromThePLL.setCode(-5, "vqqtm3rk", "pll", 1);
  adapter.onPLLEvent(fromThePLL);
  EXPECT_EQ(target.codes(), (std::vector<int32_t>{0}));
  EXPECT_EQ(fromThePLL.getCode(), -5) << "what the target raised stays with the adapter's status";
}

TEST(PLLObserverAdapter, RefusesNoTargetAtItsPlaceAndThenForwardsNothing) {
  tStatus2 status;
  tPLLObserverAdapter adapter(nullptr, status);
  EXPECT_EQ(status.getCode(), -50004);
  EXPECT_EQ(nTestStatus::whereOf(status), "tpllobserveradapter:29");
  tStatus2 event;
  adapter.onPLLEvent(event);
  EXPECT_EQ(event.getCode(), 0);
  tStatus2 held;
  // A status that already failed keeps its first error: the adapter's own complaint about the null
  // target must not replace the recorded place.
  nTestStatus::fail(held);
  tPLLObserverAdapter quiet(nullptr, held);
  EXPECT_EQ(nTestStatus::fileOf(held), "earlier");
}

// ---------------------------------------------------------------------------
// The AO translator

TEST(AOTranslator, PreparesTheSoftCopiesOnly) {
  tSimulatedBus block(tAO::kWindowSize, kAOReadBack);
  tStatus2 status;
  std::unique_ptr<tAO> ao = buildMap<tAO>(block.bus, &status);
  tOutTimerRecord record{ao.get(), &ao->outTimer, 0, 0, 0, 0};
  tQTM3AOTranslator translator(&record, status);
  // Throws away what building the map and the translator logged, so the empty log below speaks for
  // prepare() alone.
  block.take();
  translator.prepare(status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(block.take(), tLog{}) << "nothing written";
  EXPECT_EQ(ao->reg48.softCopy(), 0u);
  for (auto& configuration : ao->regArray0x4C) EXPECT_EQ(configuration.softCopy(), 0x80u);
  EXPECT_EQ(ao->reg6A.softCopy(), 0u) << "from its reset value 0x0100";
  EXPECT_EQ(ao->reg6C.softCopy(), 0u) << "from its reset value 0x1000";
  ao->reg6A.flush(&status, false);
  EXPECT_EQ(block.take(), (tLog{wr(0x6A, 2, 0)})) << "the next flush writes it";
}

TEST(AOTranslator, UndoEditsTheSoftCopyAndFinishWritesIt) {
  tRig rig;
  tStatus2 status;
  rig.translator->programTrigger1(1, 1, status);
  rig.translator->programStartTrigger(2, 0, 1, status);
  rig.translator->programTrigger2(3, 1, status);
  ASSERT_EQ(status.getCode(), 0);
  const uint32_t programmed = rig.written(kSelects48);
  // Each trigger has its own selector value (3, 2 and 1), so a value landing in another trigger's
  // field would show. The whole word is 0x0E090700.
  EXPECT_EQ(programmed, (3u << 26) | bit(25) | (2u << 18) | bit(16) | (1u << 10) | bit(9) | bit(8));
  rig.take();
  rig.translator->undoTrigger2(status);
  rig.translator->undoTrigger1(0, status);
  rig.translator->undoStartTrigger(status);
  EXPECT_EQ(rig.take(), tLog{}) << "soft copies only";
  rig.translator->finish(status);
  // The undos clear the 3 at bit 26, the 2 at bit 18 and bit 8, and leave bits 25, 16, 10 and 9:
  // 0x0E090700 becomes 0x02010600. All three edits reach the register as one write, followed by
  // the read-back.
  EXPECT_EQ(rig.take(), (tLog{wr(kSelects48, 4, bit(25) | bit(16) | (1u << 10) | bit(9)), aoReadBack()}));
  rig.translator->finish(status);
  EXPECT_EQ(rig.take(), (tLog{aoReadBack()})) << "written only when dirty";
  EXPECT_EQ(rig.translator->getErrorCode(), -200018);
}

TEST(AOTranslator, WritesTheStrobeWithTwelveBits) {
  tRig rig;
  tStatus2 status;
  // The top four bits are dropped: 0xFABC & 0x0FFF is 0xABC. The register is two bytes wide, so
  // the full value would fit and the cut has to come from the translator.
  rig.translator->writeStrobe(0xFABC, status);
  EXPECT_EQ(rig.take(), (tLog{wr(kAOBlock + 0x6E, 2, 0xABC), aoReadBack()}));
}

TEST(AOTranslator, OnlyTheAOBlocksRecordWillDo) {
  tRig rig;
  tOutTimerRecord none{};
  tOutTimerRecord otherTimer{rig.ao.get(), nullptr, 0, 0, 0, 0};
  tOutTimerRecord otherMap{rig.busInterface.get(), &rig.ao->outTimer, 0, 0, 0, 0};
  // The cast gives the null entry the type of the others; a bare nullptr would keep the compiler
  // from deducing one element type for the list.
  for (tOutTimerRecord* record : {static_cast<tOutTimerRecord*>(nullptr), &none, &otherTimer, &otherMap}) {
    tStatus2 status;
    tQTM3AOTranslator translator(record, status);
    EXPECT_EQ(status.getCode(), -50004);
    // A fresh status, so the refusal cannot be a left-over of the constructor's error: a
    // translator that was refused its record goes on refusing by itself.
    tStatus2 later;
    translator.programTrigger1(0, 0, later);
    EXPECT_EQ(later.getCode(), -50004);
  }
  EXPECT_EQ(rig.take(), tLog{});
}

}  // namespace
