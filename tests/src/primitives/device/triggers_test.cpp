// The analog triggers of the four bridge-board families over the bridge
// model: what program writes (the source selection per family, 0xA0, the
// two values), arm by mode, the states with the supervisor's word writes,
// cancel, the settling time of every program and Beryl's selection poll on
// the virtual clock, and what a failed program leaves.
#include <gtest/gtest.h>

#include <optional>

#include "boardBusTestSupport.h"
#include "primitives/beryl/tBerylAnalogTriggerPrimitive.h"
#include "primitives/jasper/tJasperAnalogTriggerPrimitive.h"
#include "primitives/onyx/tOnyxAnalogTriggerPrimitive.h"
#include "primitives/quartz/tQuartzAnalogTriggerPrimitive.h"
#include "regmaps/qtm3/tBrdServices.h"

namespace nBoardBusTest {
namespace {

using nVQTESSP100::tBaseAnalogTriggerPrimitive;
using nVQTESSP100::tBerylAnalogTriggerPrimitive;
using nVQTESSP100::tBoardAnalogTriggerPrimitive;
using nVQTESSP100::tJasperAnalogTriggerPrimitive;
using nVQTESSP100::tOnyxAnalogTriggerPrimitive;
using nVQTESSP100::tQuartzAnalogTriggerPrimitive;
using tWord = tBaseAnalogTriggerPrimitive::tWord;
using tValues = std::vector<uint64_t>;

// Each test builds a board of one bridge-board family on simulated hardware, sets the trigger's
// words, runs one operation and compares the logged register writes with exact lists. Values reach
// the board through two source adaptors, while the source selection and the mode go to registers
// that differ by family. Tests read the trigger's state as a number: 1 is idle, 2 is programmed,
// and 5 is what a refused construction leaves. The order of calls matters: words before program,
// and logs cleared just before the step under test. Tests that measure or spend the settling time
// put a virtual clock in place first.
enum class tFamily { quartz, jasper, beryl, onyx };
const char* nameOf(tFamily f) {
  switch (f) {
    case tFamily::quartz: return "Quartz";
    case tFamily::jasper: return "Jasper";
    case tFamily::beryl: return "Beryl";
    case tFamily::onyx: return "Onyx";
  }
  return "?";
}
constexpr tFamily kFamilies[] = {tFamily::quartz, tFamily::jasper, tFamily::beryl, tFamily::onyx};

// One board of a family over the model, its bus, the device's two source
// adaptors and the family's trigger.
class tTriggerBoard {
 public:
  // Builds from the bottom up: models, bus, adaptors, trigger. The steps cannot be swapped,
  // because the adaptors need the bus's board services and the trigger needs both adaptors and the
  // family's own bus.
  explicit tTriggerBoard(tFamily family, const tTriggerProduct& product = tTriggerProduct(),
                         const tBerylBoardModel::tOptions& berylOptions = {})
      : family(family), product(product), board(family == tFamily::beryl) {
    // The Beryl register block goes over the window before the bus is created on it; for the other
    // families the optional stays empty, so block must not be dereferenced there.
    if (family == tFamily::beryl) block.emplace(board.model, berylOptions);
    tStatus2 status;
    // The adaptors need a QTM3 bus whatever the family. Three families wrap one and hand it out
    // through qtm3(); Onyx's bus is the QTM3 bus itself.
    tLintelQTM3Bus* qtm3 = nullptr;
    switch (family) {
      case tFamily::quartz:
        quartzBus = tLintelQuartzQTM3Bus::create(0, &board.model.device(), quartzDescriptors().list(), kGuid, status);
        qtm3 = &quartzBus->qtm3();
        break;
      case tFamily::jasper:
        jasperBus = tLintelJasperQTM3Bus::create(0, &board.model.device(), quartzDescriptors().list(), kGuid, status);
        qtm3 = &jasperBus->qtm3();
        break;
      case tFamily::beryl:
        berylBus = tLintelBerylQTM3Bus::create(0, &board.model.device(), berylDescriptors().list(), kGuid, flag,
                                               status);
        qtm3 = &berylBus->qtm3();
        break;
      case tFamily::onyx:
        onyxBus = bringUp(0, board.model.device(), quartzDescriptors(), status);
        qtm3 = onyxBus.get();
        break;
    }
    EXPECT_EQ(status.getCode(), 0);
    adaptor0 = std::make_unique<tAnalogTriggerSourceAdaptor>(qtm3->getBrdServices(status), 0);
    adaptor1 = std::make_unique<tAnalogTriggerSourceAdaptor>(qtm3->getBrdServices(status), 1);
    // Bus bring-up and the adaptors have made their accesses by now. Clearing here leaves just the
    // trigger's own construction in the logs, which the first test relies on.
    clearLogs();
    // Adaptor 1 comes first in the argument list. It carries value A and adaptor 0 carries value
    // B, so swapping the two would exchange the values on the hardware.
    trigger = construct(adaptor1.get(), adaptor0.get(), status);
    // Kept as a code and not checked here; tests that depend on a good construction compare it
    // with 0 themselves.
    constructionStatus = status.getCode();
  }
  // The trigger goes first because destroying a programmed trigger cancels it, which writes
  // through both adaptors. The adaptors go next, since they were built on the board services of a
  // bus that is released last.
  ~tTriggerBoard() {
    trigger.reset();
    adaptor0.reset();
    adaptor1.reset();
    quartzBus.reset();
    jasperBus.reset();
    berylBus.reset();
    onyxBus.reset();
  }

  // Makes a further trigger of the same family on this board's bus. Tests use it to pass null
  // adaptors or adaptors over another bus; the adaptors stay the caller's and must outlive the
  // trigger.
  std::unique_ptr<tBoardAnalogTriggerPrimitive> construct(tAnalogTriggerSourceAdaptor* a1,
                                                          tAnalogTriggerSourceAdaptor* a0, tStatus2& status) {
    switch (family) {
      case tFamily::quartz:
        return std::make_unique<tQuartzAnalogTriggerPrimitive>(a1, a0, &product.record, quartzBus.get(), status);
      case tFamily::jasper:
        return std::make_unique<tJasperAnalogTriggerPrimitive>(a1, a0, &product.record, jasperBus.get(), status);
      case tFamily::beryl:
        return std::make_unique<tBerylAnalogTriggerPrimitive>(a1, a0, &product.record, berylBus.get(), status);
      case tFamily::onyx:
        // Onyx is given the product's trigger settings directly, where the other three families
        // get the product record. A test that wants these settings missing has to bypass this
        // method.
        return std::make_unique<tOnyxAnalogTriggerPrimitive>(a1, a0, &product.trigger, onyxBus.get(), status);
    }
    return nullptr;
  }

  // Sets five of the trigger's words without touching the hardware. The channel comes last in the
  // parameters, after the two values. One status runs through the calls, and setWord does nothing
  // on a failed status, so the single check at the end covers them all.
  void words(uint32_t source, uint32_t mode, uint32_t valueA, uint32_t valueB, uint32_t channel) {
    tStatus2 status;
    trigger->setWord(tWord::kWordSource, source, status);
    trigger->setWord(tWord::kWordMode, mode, status);
    trigger->setWord(tWord::kWordValueA, valueA, status);
    trigger->setWord(tWord::kWordValueB, valueB, status);
    trigger->setWord(tWord::kWordChannel, channel, status);
    EXPECT_EQ(status.getCode(), 0);
  }

  // Two logs, because Quartz and Jasper select their source in the board logic while the adaptors
  // and 0xA0 sit behind the bridge window. Clearing one alone would leave old writes to be
  // counted.
  void clearLogs() {
    board.model.window().clearLog();
    board.logic.clearLog();
  }
  tLog log() { return board.model.window().log(); }
  // The source selection's writes: the board register of the family (none
  // on Onyx, whose selection is in 0xA0).
  tValues selectionWrites() {
    switch (family) {
      case tFamily::quartz:
      case tFamily::jasper: return board.logic.writesAt(0x10);
      case tFamily::beryl: return board.model.window().writesAt(tBerylBoardModel::kSelection);
      case tFamily::onyx: return {};
    }
    return {};
  }
  tValues a0Writes() { return board.model.window().writesAt(kTriggerA0); }
  tValues adaptor1Writes() { return board.model.window().writesAt(kSourceRegister1); }
  tValues adaptor0Writes() { return board.model.window().writesAt(kSourceRegister0); }
  // Accesses of the hardware at all (bridge window and board logic).
  bool touched() { return !log().empty() || !board.logic.log().empty(); }

  tFamily family;
  tTriggerProduct product;
  tBoardModel board;
  // Takes a reference to board.model in its initializer, so it has to stay declared after board:
  // members are initialized in declaration order.
  tBoardReadinessModel readiness{board.model};
  std::optional<tBerylBoardModel> block;
  // Stays 0 for this board. The test that wants a Beryl bus without a board map creates its own
  // bus with 1.
  uint32_t flag = 0;
  tModulePtr<tLintelQuartzQTM3Bus> quartzBus;
  tModulePtr<tLintelJasperQTM3Bus> jasperBus;
  tModulePtr<tLintelBerylQTM3Bus> berylBus;
  tModulePtr<tLintelQTM3Bus> onyxBus;
  std::unique_ptr<tAnalogTriggerSourceAdaptor> adaptor0;
  std::unique_ptr<tAnalogTriggerSourceAdaptor> adaptor1;
  std::unique_ptr<tBoardAnalogTriggerPrimitive> trigger;
  int32_t constructionStatus = 0;
};

using tTriggers = tBusFixture;

// The adaptors already existed when the logs were cleared, so the zeros seen here come from
// constructing the trigger. No source selection is written at this point; that waits for program.
TEST_F(tTriggers, ConstructionZeroesTheSourcesAndLeavesTheTriggerIdle) {
  for (tFamily f : kFamilies) {
    SCOPED_TRACE(nameOf(f));
    tTriggerBoard board(f);
    EXPECT_EQ(board.constructionStatus, 0);
    EXPECT_EQ(board.trigger->state(), 1u);
    EXPECT_EQ(board.trigger->isAvailable(), 1u);
    // A fresh board-services map holds its elements dirty: 0 goes out.
    EXPECT_EQ(board.adaptor1Writes(), (tValues{0}));
    EXPECT_EQ(board.adaptor0Writes(), (tValues{0}));
    // 0x300 is both source bits of 0xA0 set, the value Onyx also returns to on cancel. The other
    // families do not write 0xA0 during construction.
    EXPECT_EQ(board.a0Writes(), f == tFamily::onyx ? tValues{0x300} : tValues{}) << "Onyx starts quiet";
    EXPECT_TRUE(board.selectionWrites().empty());
    for (uint32_t k = 0; k < tWord::kWordCount; ++k) EXPECT_EQ(board.trigger->word(k), 0u);
  }
}

// ---------------------------------------------------------------------------
// program, per family

struct tProgramCase {
  const char* name;
  uint32_t source, channel, mode;
  int32_t code;
  tValues selection;  // the family's source-selection writes
  tValues a0;         // 0xA0's writes
};

// Runs each case on a new board, so no selection or soft copy carries over from the case before.
// With aiChannels at 0 the product sets no channel limit: Quartz then takes channel 31.
void runProgramCases(tFamily family, const std::vector<tProgramCase>& cases, uint32_t aiChannels = 0) {
  for (const tProgramCase& c : cases) {
    SCOPED_TRACE(std::string(nameOf(family)) + ": " + c.name);
    // program sleeps through the settling time, 250 ms with the default product; on the virtual
    // clock the cases do not spend it for real.
    nPlatformHarness::tVirtualClockScope clock;
    tTriggerBoard board(family, tTriggerProduct(aiChannels));
    ASSERT_EQ(board.constructionStatus, 0);
    // The two values differ, so a swap of the adaptors would show up in the checks below.
    board.words(c.source, c.mode, 0x1357, 0x2468, c.channel);
    // Removes the zeros that construction wrote; otherwise they would stand in front of the
    // expected values.
    board.clearLogs();
    tStatus2 status;
    board.trigger->program(status);
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_EQ(board.selectionWrites(), c.selection);
    EXPECT_EQ(board.a0Writes(), c.a0);
    if (c.code == 0) {
      EXPECT_EQ(board.trigger->state(), 2u);
      EXPECT_EQ(board.adaptor1Writes(), (tValues{0x1357})) << "value A to 0x26";
      EXPECT_EQ(board.adaptor0Writes(), (tValues{0x2468})) << "value B to 0x24";
      EXPECT_EQ(readsIn(board.log(), kTriggersReadBack), 1u) << "0xA0 pushed out before the values";
    } else {
      // A refused program sets both sources to 0. Here they hold 0 already, so nothing goes out;
      // the later test with a programmed trigger shows the zeros being written.
      EXPECT_EQ(board.trigger->state(), 1u);
      EXPECT_TRUE(board.adaptor1Writes().empty()) << "still 0 from construction: nothing to write";
      EXPECT_TRUE(board.adaptor0Writes().empty());
    }
  }
}

// The register value is the select shifted left by 3, plus the channel within its group of eight.
// Groups 0 to 3 use selects 0, 1, 4 and 5, since 2 and 3 belong to sources 2 and 3. Channel 31 is
// group 3, channel 7: 5 * 8 + 7 = 0x2F. The modes 0 to 4 reach 0xA0 as 0, 1, 2, 4 and 6.
TEST_F(tTriggers, QuartzProgramsRegister0x10) {
  runProgramCases(tFamily::quartz, {
      {"channel 17: select 4, channel 1", 1, 17, 0, 0, {0x21}, {0x0}},
      {"channel 0", 1, 0, 1, 0, {0x00}, {0x1}},
      {"channel 9: select 1", 1, 9, 2, 0, {0x09}, {0x2}},
      {"channel 31: select 5, channel 7", 1, 31, 4, 0, {0x2F}, {0x6}},
      {"source 2", 2, 0, 3, 0, {0x10}, {0x4}},
      {"source 3 (Quartz only)", 3, 0, 0, 0, {0x18}, {0x0}},
      {"channel 32 would pick another source", 1, 32, 0, -50003, {}, {}},
      {"channel 40 likewise", 1, 40, 0, -50003, {}, {}},
      {"source 0", 0, 0, 0, -50003, {}, {}},
      {"source 4", 4, 0, 0, -50003, {}, {}},
      {"mode 5: the selection went out first", 1, 5, 5, -50150, {0x05}, {}},
  });
}

// With 16 AI channels the last valid number is 15. Channel 16 would be accepted without that
// limit, so the refusal has to come from the board's channel count, and before the selection is
// written.
TEST_F(tTriggers, QuartzRefusesAChannelBeyondTheBoardsAIChannels) {
  runProgramCases(tFamily::quartz, {
      {"channel 15 of 16", 1, 15, 0, 0, {0x0F}, {0x0}},
      {"channel 16 of 16", 1, 16, 0, -50003, {}, {}},
  }, 16);
}

// Jasper uses the same select and channel layout as Quartz but in two writes. Channel 26 is group
// 3, channel 2: first select 5 alone, 0x28, then 0x28 + 2 = 0x2A. Source 2 writes 0x10 twice,
// because the second half goes out even when it changes nothing.
TEST_F(tTriggers, JasperWritesSelectThenChannelInGroup) {
  runProgramCases(tFamily::jasper, {
      {"channel 17: select 4 written, then channel 1", 1, 17, 0, 0, {0x20, 0x21}, {0x0}},
      {"channel 3: both halves written, changed or not", 1, 3, 1, 0, {0x00, 0x03}, {0x1}},
      {"channel 26", 1, 26, 4, 0, {0x28, 0x2A}, {0x6}},
      {"source 2", 2, 0, 2, 0, {0x10, 0x10}, {0x2}},
      {"source 3 is not Jasper's", 3, 0, 0, -50003, {}, {}},
      {"channel 32 would alias channel 24", 1, 32, 0, -50003, {}, {}},
  });
}

// The selection is one plain code: 0 to 7 for the channels and 8 for source 2. That is why channel
// 8 must be refused and not passed through, as it would silently select the other source.
TEST_F(tTriggers, BerylProgramsTheSingleChipSelection) {
  runProgramCases(tFamily::beryl, {
      {"channel 5", 1, 5, 0, 0, {5}, {0x0}},
      {"channel 7", 1, 7, 3, 0, {7}, {0x4}},
      {"source 2 is code 8", 2, 0, 1, 0, {8}, {0x1}},
      {"channel 8 would be source 2", 1, 8, 0, -50003, {}, {}},
      {"channel 17 would alias channel 1", 1, 17, 0, -50003, {}, {}},
      {"source 3 is not Beryl's", 3, 0, 0, -50003, {}, {}},
  });
}

// Source and mode share one register, so program changes it in two steps and a step that changes
// nothing writes nothing. Source 0 with mode 2 goes from 0x300 to 0x100, then to 0x102. When the
// mode is refused after the source went out, the source bits are set back to 3, hence 0x100
// followed by 0x300.
TEST_F(tTriggers, OnyxProgramsTheSourceInto0xA0Bits8To9) {
  runProgramCases(tFamily::onyx, {
      // From the quiet 0x300: bits 8..9 (translator B), then bits 0..2.
      {"source 0 gives 1", 0, 0, 2, 0, {}, {0x100, 0x102}},
      {"source 1 gives 0", 1, 0, 1, 0, {}, {0x000, 0x001}},
      {"source 3 gives 2, mode 0 changes nothing", 3, 0, 0, 0, {}, {0x200}},
      {"source 4 gives 3: nothing to write until the mode", 4, 0, 4, 0, {}, {0x306}},
      {"source 5: refused by translator B", 5, 0, 0, -50150, {}, {}},
      {"mode 7: refused by translator A", 2, 0, 7, -50150, {}, {0x100, 0x300}},
  });
}

// ---------------------------------------------------------------------------

TEST_F(tTriggers, ArmPulsesOnlyInModes3And4) {
  for (tFamily f : kFamilies) {
    for (uint32_t mode = 0; mode <= 4; ++mode) {
      SCOPED_TRACE(std::string(nameOf(f)) + ", mode " + std::to_string(mode));
      tTriggerBoard board(f);
      board.words(2, mode, 0, 0, 0);
      board.clearLogs();
      tStatus2 status;
      board.trigger->arm(status);
      // The second call shows that the pulse is written again although the value is the same as
      // before; a write skipped as unchanged would lose it.
      board.trigger->arm(status);
      EXPECT_EQ(status.getCode(), 0);
      const uint64_t quiet = f == tFamily::onyx ? 0x300 : 0;
      if (mode == 3 || mode == 4) {
        EXPECT_EQ(board.a0Writes(), (tValues{quiet | 0x20, quiet | 0x20})) << "bit 5 on every call";
        EXPECT_EQ(readsIn(board.log(), kTriggersReadBack), 2u);
        // A bit left in the soft copy would go out again with the next write of 0xA0 and pulse the
        // trigger unasked.
        EXPECT_EQ(board.trigger->triggers()->regA0.softCopy() & 0x20, 0) << "the pulse bit is not kept";
      } else {
        EXPECT_FALSE(board.touched());
      }
      EXPECT_EQ(board.trigger->state(), 1u) << "arm leaves the state alone";
    }
  }
}

// One board goes through three rounds of program, and each round leaves state 2 by another way: a
// changed word, cancel, then disarm. The status is shared and must stay good up to the last step,
// as a failed one would turn the later calls into no-ops.
TEST_F(tTriggers, StatesFollowProgramTheSupervisorsWordsDisarmAndCancel) {
  for (tFamily f : kFamilies) {
    SCOPED_TRACE(nameOf(f));
    nPlatformHarness::tVirtualClockScope clock;
    tTriggerBoard board(f);
    board.words(2, 1, 0x10, 0x20, 0);
    tStatus2 status;
    board.trigger->program(status);
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_EQ(board.trigger->state(), 2u);

    // A word written after program: not programmed any more, no access.
    board.clearLogs();
    // Even the spare word drops the programmed state, so a caller must set all words before
    // program and not between program and use.
    board.trigger->setWord(tWord::kWordSpare, 9, status);
    EXPECT_EQ(board.trigger->state(), 1u);
    EXPECT_EQ(board.trigger->word(tWord::kWordSpare), 9u);
    EXPECT_FALSE(board.touched());
    board.trigger->cancel(status);
    EXPECT_FALSE(board.touched()) << "cancel in state 1 does nothing";

    board.trigger->program(status);
    board.clearLogs();
    board.trigger->cancel(status);
    EXPECT_EQ(board.trigger->state(), 1u);
    // The sources held 0x10 and 0x20 from program, so zeroing them is a real change and gives one
    // write each.
    EXPECT_EQ(board.adaptor1Writes(), (tValues{0}));
    EXPECT_EQ(board.adaptor0Writes(), (tValues{0}));
    // Onyx goes from 0x101 to 0x301: the source bits return to 3, while the mode bit written by
    // program stays.
    EXPECT_EQ(board.a0Writes(), f == tFamily::onyx ? tValues{0x301} : tValues{}) << "Onyx back to quiet";

    board.trigger->program(status);
    board.clearLogs();
    board.trigger->disarm(status);
    EXPECT_EQ(board.trigger->state(), 1u);
    EXPECT_EQ(board.adaptor1Writes(), (tValues{0}));
    EXPECT_EQ(board.adaptor0Writes(), (tValues{0}));
    EXPECT_EQ(status.getCode(), 0);

    // Index 6 lies outside the words and is refused with an error, not ignored.
    board.trigger->setWord(6, 1, status);
    EXPECT_EQ(status.getCode(), -50003);
  }
}

// The trigger sits on a normal Quartz bus but gets adaptors over a separate recording bus, so the
// value writes can fail while the selection and 0xA0 still work. It is declared last and therefore
// destroyed first, while its adaptors still exist.
TEST_F(tTriggers, CancelReturnsToIdleEvenWhenTheAdaptorWritesFail) {
  // Adaptors over a board-services block on a bus whose writes can be made
  // to fail.
  tRecordingBus services(0x80, 0x60);
  tStatus2 setup;
  auto map = buildMap<tBrdServices>(services, &setup);
  tAnalogTriggerSourceAdaptor a0(map.get(), 0);
  tAnalogTriggerSourceAdaptor a1(map.get(), 1);
  tTriggerBoard board(tFamily::quartz);
  nPlatformHarness::tVirtualClockScope clock;
  tStatus2 status;
  auto trigger = board.construct(&a1, &a0, status);
  trigger->setWord(tWord::kWordSource, 2, status);
  // Value A must not be 0, or cancel would have nothing to zero and the failing write would never
  // be tried. Value B is left at 0, which is why just 0x26 is checked below.
  trigger->setWord(tWord::kWordValueA, 5, status);
  trigger->program(status);
  ASSERT_EQ(status.getCode(), 0);
  // Empties the record so that the later take holds what cancel wrote and nothing from program.
  services.take();
  services.failWritesWith = -50400;
  trigger->cancel(status);
  EXPECT_EQ(status.getCode(), 0) << "cancel's own status is dropped";
  EXPECT_EQ(trigger->state(), 1u);
  EXPECT_EQ(writesAt(services.take(), 0x26), (tValues{0})) << "the zeroing was tried";
  services.failWritesWith = 0;
}

// The first program succeeds, so both sources hold real values when the second one fails. That is
// what makes the clean-up visible as writes.
TEST_F(tTriggers, AFailedProgramLeavesBothSourcesAtZeroAndTheTriggerIdle) {
  for (tFamily f : kFamilies) {
    SCOPED_TRACE(nameOf(f));
    nPlatformHarness::tVirtualClockScope clock;
    tTriggerBoard board(f);
    board.words(2, 0, 0x111, 0x222, 0);
    tStatus2 status;
    board.trigger->program(status);
    ASSERT_EQ(status.getCode(), 0);
    board.clearLogs();
    // A source no family takes; Onyx's translator refuses it too.
    board.trigger->setWord(tWord::kWordSource, 9, status);
    board.trigger->program(status);
    EXPECT_EQ(status.getCode(), f == tFamily::onyx ? -50150 : -50003);
    EXPECT_EQ(board.trigger->state(), 1u);
    EXPECT_EQ(board.adaptor1Writes(), (tValues{0}));
    EXPECT_EQ(board.adaptor0Writes(), (tValues{0}));
    // The refused source was never written, so Onyx has a single write, from 0x100 back to 0x300.
    EXPECT_EQ(board.a0Writes(), f == tFamily::onyx ? tValues{0x300} : tValues{}) << "Onyx's source back to 3";
  }
}

// 0x10000 is the first value that does not fit in 16 bits. Source and mode are valid, so without
// this early check the selection would already have gone out when the value is refused.
TEST_F(tTriggers, AValueWiderThanItsRegisterIsRefusedBeforeAnyWrite) {
  for (tFamily f : kFamilies) {
    SCOPED_TRACE(nameOf(f));
    tTriggerBoard board(f);
    board.words(2, 0, 0x10000, 1, 0);
    board.clearLogs();
    tStatus2 status;
    board.trigger->program(status);
    EXPECT_EQ(status.getCode(), -50005);
    EXPECT_TRUE(board.selectionWrites().empty());
    EXPECT_TRUE(board.a0Writes().empty());
    EXPECT_TRUE(board.adaptor1Writes().empty());
    EXPECT_EQ(board.trigger->state(), 1u);
  }
}

// ---------------------------------------------------------------------------
// Time

TEST_F(tTriggers, EveryProgramSleepsTheWholeSettlingTime) {
  for (tFamily f : kFamilies) {
    for (uint32_t settling : {250000u, 1000u}) {
      SCOPED_TRACE(std::string(nameOf(f)) + ", " + std::to_string(settling) + " us");
      nPlatformHarness::tVirtualClockScope clock;
      tTriggerBoard board(f, tTriggerProduct(0, settling));
      board.words(2, 1, 3, 4, 0);
      for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first" : "again, nothing changed");
        tStatus2 status;
        const uint64_t before = nPlatformHarness::tClock::nowNanoseconds();
        board.trigger->program(status);
        const uint64_t spent = nPlatformHarness::tClock::nowNanoseconds() - before;
        EXPECT_EQ(status.getCode(), 0);
        // Microseconds to nanoseconds: a setting of 1000 us must take at least 1,000,000 ns and,
        // by the next check, less than 1,010,000 ns.
        EXPECT_GE(spent, uint64_t{settling} * 1000);
        // The sleep rounds to whole microseconds; Beryl's selection poll
        // adds a yield or two.
        EXPECT_LT(spent, uint64_t{settling} * 1000 + 10'000) << "and not much more";
        EXPECT_FALSE(board.trigger->settlingTimer().isRunning()) << "cleared for the next program";
      }
      tStatus2 refused;
      // Setting the source also returns the trigger to idle. The program that follows fails on
      // source 9 and must leave the clock exactly where it was, with no tolerance.
      board.trigger->setWord(tWord::kWordSource, 9, refused);
      const uint64_t before = nPlatformHarness::tClock::nowNanoseconds();
      board.trigger->program(refused);
      EXPECT_TRUE(failed(refused));
      EXPECT_EQ(nPlatformHarness::tClock::nowNanoseconds(), before) << "a refused program does not wait";
    }
  }
}

// The number of reads is the number of yields plus one, so the time follows from the read count.
// Three busy reads take 30 ms on top of the settling time. In the case that never ends, 102 reads
// mean 101 yields of 10 ms, or 1.01 s, the first step past one second.
TEST_F(tTriggers, BerylWaitsUpToOneSecondForTheSelection) {
  struct tCase {
    const char* name;
    tBerylBoardModel::tOptions block;
    int32_t code;
    uint32_t reads;
  };
  tBerylBoardModel::tOptions late;
  late.busyReads = 3;
  tBerylBoardModel::tOptions never;
  never.busyNever = true;
  const tCase cases[] = {
      {"done at the first read", tBerylBoardModel::tOptions{0x17F, 0, false}, 0, 1},
      {"done after three busy reads", late, 0, 4},
      {"never done", never, -50152, 102},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tFastVirtualClock clock;  // a yield is 10 ms
    tTriggerBoard board(tFamily::beryl, tTriggerProduct(), c.block);
    board.words(1, 0, 0x55, 0x66, 3);
    board.clearLogs();
    tStatus2 status;
    const uint64_t before = nPlatformHarness::tClock::nowNanoseconds();
    board.trigger->program(status);
    const uint64_t spent = nPlatformHarness::tClock::nowNanoseconds() - before;
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_EQ(board.block->selectionReads(), c.reads);
    // The settling time (to the next whole microsecond past it), then one
    // yield per busy read.
    EXPECT_EQ(spent, 250'001'000u + (c.reads - 1) * 10'000'000u);
    if (c.code == 0) {
      EXPECT_EQ(board.trigger->state(), 2u);
    } else {
      EXPECT_EQ(board.trigger->state(), 1u);
      // The values are on the sources before the poll has finished, so a timeout has to take them
      // back. The log therefore shows the value and then 0.
      EXPECT_EQ(board.adaptor1Writes(), (tValues{0x55, 0})) << "zeroed after the timeout";
      EXPECT_EQ(board.adaptor0Writes(), (tValues{0x66, 0}));
    }
  }
}

// ---------------------------------------------------------------------------
// Construction refusals and the way out

TEST_F(tTriggers, AConstructionThatFindsSomethingMissingTouchesNoHardware) {
  for (tFamily f : kFamilies) {
    struct tCase {
      const char* name;
      bool noAdaptor1, noAdaptor0, noRecord;
    };
    for (const tCase& c : {tCase{"no adaptor 1", true, false, false}, tCase{"no adaptor 0", false, true, false},
                           tCase{"no analog-trigger record", false, false, true}}) {
      SCOPED_TRACE(std::string(nameOf(f)) + ": " + c.name);
      tTriggerBoard board(f);
      if (c.noRecord) {
        // The product belongs to this loop's board, so the change does not reach the next case.
        board.product.ai.analogTrigger = nullptr;
        board.product.trigger.settlingMicroseconds = 0;
      }
      board.clearLogs();
      tStatus2 status;
      // construct always passes the address of the Onyx settings, so a null pointer needs a direct
      // construction. The explicit unique_ptr to the base is needed because all returns of the
      // lambda must have the same type.
      auto trigger = [&] {
        if (c.noRecord && f == tFamily::onyx) {
          return std::unique_ptr<tBoardAnalogTriggerPrimitive>(std::make_unique<tOnyxAnalogTriggerPrimitive>(
              board.adaptor1.get(), board.adaptor0.get(), nullptr, board.onyxBus.get(), status));
        }
        return board.construct(c.noAdaptor1 ? nullptr : board.adaptor1.get(),
                               c.noAdaptor0 ? nullptr : board.adaptor0.get(), status);
      }();
      EXPECT_EQ(status.getCode(), -50004);
      EXPECT_EQ(trigger->state(), 5u);
      EXPECT_FALSE(board.touched());
      // Nor does anything later, with a status a caller cleared.
      tStatus2 later;
      trigger->program(later);
      EXPECT_EQ(later.getCode(), -50004);
      // Destroyed by hand, so that the last check also covers the destructor.
      trigger.reset();
      EXPECT_FALSE(board.touched());
    }
  }
}

// Adaptors and product come from a complete board, so the bus without a board map is the sole
// thing missing. The construction reports the same code as a null adaptor does.
TEST_F(tTriggers, ABerylBusWithoutBoardMembersGetsNoTrigger) {
  tTriggerBoard board(tFamily::beryl);
  uint32_t flag = 1;
  tStatus2 status;
  auto bus = tLintelBerylQTM3Bus::create(1, &board.board.model.device(), berylDescriptors().list(), kGuid, flag,
                                         status);
  ASSERT_EQ(status.getCode(), 0);
  ASSERT_EQ(bus->boardMap(), nullptr);
  tBerylAnalogTriggerPrimitive trigger(board.adaptor1.get(), board.adaptor0.get(), &board.product.record, bus.get(),
                                       status);
  EXPECT_EQ(status.getCode(), -50004);
  EXPECT_EQ(trigger.state(), 5u);
}

TEST_F(tTriggers, OnyxWithoutATriggerBlockIsNotAvailable) {
  // A copy of the shared descriptor with the count of the trigger block set to 0. The bus itself
  // still comes up without an error; the lookup fails when the trigger is constructed.
  tQTM3InstanceDescriptor noTriggers = kQTM3InstanceDescriptor;
  noTriggers.blocks[static_cast<uint32_t>(tQTM3Block::triggers)].count = 0;
  tBoardModel board;
  tStatus2 setup;
  auto bus = bringUp(0, board.model.device(), oneInstance(noTriggers), setup);
  ASSERT_EQ(setup.getCode(), 0);
  tAnalogTriggerSourceAdaptor a0(bus->getBrdServices(setup), 0);
  tAnalogTriggerSourceAdaptor a1(bus->getBrdServices(setup), 1);
  tTriggerProduct product;
  tStatus2 status;
  tOnyxAnalogTriggerPrimitive trigger(&a1, &a0, &product.trigger, bus.get(), status);
  // The trigger keeps the error of the failed lookup and does not replace it with -50004, the code
  // for a missing argument.
  EXPECT_EQ(status.getCode(), -50150) << "the lookup's";
  EXPECT_EQ(trigger.isAvailable(), 0u);
  EXPECT_EQ(trigger.state(), 5u);
}

TEST_F(tTriggers, AProgrammedTriggerIsCancelledOnTheWayOut) {
  for (tFamily f : kFamilies) {
    SCOPED_TRACE(nameOf(f));
    nPlatformHarness::tVirtualClockScope clock;
    tTriggerBoard board(f);
    board.words(2, 0, 0x77, 0x88, 0);
    tStatus2 status;
    board.trigger->program(status);
    ASSERT_EQ(status.getCode(), 0);
    board.clearLogs();
    // Destroys the trigger alone; the board and its logs stay, so the zeros that the destructor
    // writes can be read afterwards.
    board.trigger.reset();
    EXPECT_EQ(board.adaptor1Writes(), (tValues{0}));
    EXPECT_EQ(board.adaptor0Writes(), (tValues{0}));
  }
}

// Mode 4 is chosen because arm would pulse in it on a good status, so an untouched board means
// something. The mode word must still read 4 at the end, which shows that setWord was ignored as
// well.
TEST_F(tTriggers, EveryOperationDoesNothingOnAFailedStatus) {
  for (tFamily f : kFamilies) {
    SCOPED_TRACE(nameOf(f));
    tTriggerBoard board(f);
    board.words(2, 4, 1, 1, 0);
    board.clearLogs();
    tStatus2 status;
    fail(status);
    board.trigger->program(status);
    board.trigger->arm(status);
    board.trigger->disarm(status);
    board.trigger->cancel(status);
    board.trigger->setWord(tWord::kWordMode, 0, status);
    EXPECT_EQ(status.getCode(), -50150);
    EXPECT_FALSE(board.touched());
    EXPECT_EQ(board.trigger->state(), 1u);
    EXPECT_EQ(board.trigger->word(tWord::kWordMode), 4u);
  }
}

}  // namespace
}  // namespace nBoardBusTest
