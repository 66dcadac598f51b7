// Port 0: line kinds with the exact register order, correlated formats,
// resets with and without a record, writes, the watchdog's refusals and the
// locks its clear leaves, the latched port, and every operation on a status
// that already holds an error.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dioTestSupport.h"
#include "primitives/qtm3/dio/tQTM3ImmedDigPrimitive.h"
#include "primitives/qtm3/dio/tQTM3LatchedDigPrimitive.h"
#include "support/statusCodes.h"

namespace {

using namespace nDioTest;
using nVQHUQ100::tLineStateGroup;
using nVQHUQ100::tLineStateRecord;
using nVQTESSP100::tQTM3ImmedDigPrimitive;
using tCalls = std::vector<tRecordingCDO::tCall>;

// Short names for the four line kinds used throughout. Their values must stay out of the list of
// refused kinds in AnUnknownKindIsRefusedAndChangesNothing, or that test would ask for a valid
// kind.
constexpr int32_t kInput = nVQHUQ100::kLineKindInput;
constexpr int32_t kOutput = nVQHUQ100::kLineKindOutput;
constexpr int32_t kCorrelatedInput = nVQHUQ100::kLineKindCorrelatedInput;
constexpr int32_t kCorrelatedOutput = nVQHUQ100::kLineKindCorrelatedOutput;

// Puts one immediate port on the simulated board, with a controller that records its calls. The
// member order matters: the port keeps a pointer to cdo, and because port is declared last it is
// destroyed first, while cdo still exists.
struct tPort0 : tDigitalBoard {
  // With withCDO false the port gets no timing controller, which is how the missing-controller
  // refusal is tested. The choice is kept in cdoSet because start() has to avoid the kind that
  // needs the controller.
  explicit tPort0(bool withCDO = true) {
    tStatus2 status;
    port.reset(new tQTM3ImmedDigPrimitive(inputs.get(), outputs.get(), kDevice, status));
    EXPECT_EQ(status.getCode(), 0);
    cdoSet = withCDO;
    if (withCDO) port->setCDOTimingController(&cdo);
    EXPECT_EQ(take(), tLog{}) << "construction touches no register";
  }

  // The lines of `outputs` outputs at `value`, the rest inputs; then both
  // correlated formats applied once (1-byte samples in lane 0 in, 4-byte
  // out), so that the cases below see only what their own step does.
  void start(uint32_t outputLines, uint32_t value = 0) {
    tStatus2 status;
    const tLineStateGroup group{1, ~outputLines, value};
    const tLineStateRecord record{&group, 1};
    port->resetLines(&record, 1, status);
    port->setCorrelatedFormat(1, 0, kCorrelatedInput, status);
    port->setCorrelatedFormat(4, 0, kCorrelatedOutput, status);
    // An empty mask applies the kept format without giving a line the correlated kind. A format is
    // otherwise written by the next correlated kind, and its register write would then turn up in
    // the log of the case under test.
    port->setLineKind(0, kCorrelatedInput, status);
    // Without a controller this request would be refused with kErrMissingObject and the
    // expectation below would fail.
    if (hasCDO()) port->setLineKind(0, kCorrelatedOutput, status);
    EXPECT_EQ(status.getCode(), 0);
    // Both logs are emptied here, so that a case compares against its own accesses and calls and
    // not those of the preparation.
    take();
    cdo.take();
  }
  bool hasCDO() const { return cdoSet; }

  // Makes a request that has to succeed, on a status of its own. It is used for setup steps and
  // for steps where the register log or the locks are the point.
  void kind(uint32_t mask, int32_t kind) {
    tStatus2 status;
    port->setLineKind(mask, kind, status);
    EXPECT_EQ(status.getCode(), 0);
  }

  // The watchdog's clear after an expiry that put `affected` into a state
  // and drove `driven` of them.
  void expireAndClear(uint32_t affected, uint32_t driven) {
    tStatus2 status;
    port->setExpiryMasks(affected, driven, status);
    port->expire(status);
    port->clearExpiry(status);
    EXPECT_EQ(status.getCode(), 0);
  }

  // Stands for the timing controller. It records the calls made to it and keeps the last line mask
  // it was given in lines.
  tRecordingCDO cdo;
  bool cdoSet = true;
  tModulePtr<tQTM3ImmedDigPrimitive> port;
};

// ---------------------------------------------------------------------------
// setLineKind over the four kinds.

struct tKindCase {
  // Doubles as the test name through the name generator of the instantiation, so it must be unique
  // in the table and contain only characters gtest accepts in a name.
  const char* name;
  uint32_t outputs;  // static outputs after the reset
  // Brings the lines into the starting kinds after start(); null when the static outputs are
  // enough. What it does to the registers and the controller is dropped before the request under
  // test.
  std::function<void(tPort0&)> setup;
  uint32_t fifo;  // what the correlated-output FIFO shows
  uint32_t mask;
  int32_t kind;
  // The state expected after the request, in the order of these fields. outputEnable and input are
  // complements of each other in every row, since a correlated output also counts as an enabled
  // output.
  uint32_t outputEnable, input, correlatedOutput, correlatedInput, outputValue;
  // The exact accesses in order. DO 0x04 takes the output value, DO 0x08 the driver enables, DO
  // 0x10 the lines the FIFO drives and DI 0x08 the lines sampled by correlated input; DI 0x00
  // reads the present levels. A changed order fails the case even if the final masks agree.
  tLog log;
  tCalls cdo;
};

// gtest finds this by argument-dependent lookup, so it has to live in the namespace of tKindCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const tKindCase& c, std::ostream* out) { *out << c.name; }

// Carries the table-driven test. The plain TEST cases that use the same suite name do not clash
// with it, because gtest registers the parameterised suite under the prefix Cases.
class Port0LineKind : public testing::TestWithParam<tKindCase> {};

TEST_P(Port0LineKind, ProgramsTheMasksInItsOrder) {
  const tKindCase& c = GetParam();
  tPort0 board;
  board.start(c.outputs);
  if (c.setup) c.setup(board);
  // The FIFO level is set after the setup, when the correlated outputs exist, and before the
  // request, which may have to read it back in order to hold released lines at their level.
  board.model.setCorrelatedOutput(c.fifo);
  board.take();
  board.cdo.take();

  tStatus2 status;
  board.port->setLineKind(c.mask, c.kind, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(board.take(), c.log);
  EXPECT_EQ(board.cdo.take(), c.cdo);
  EXPECT_EQ(board.port->outputEnableMask(), c.outputEnable);
  // The applied mask must agree with the requested one: a difference would mean that the drivers
  // were left behind the software state.
  EXPECT_EQ(board.port->appliedOutputEnableMask(), c.outputEnable);
  EXPECT_EQ(board.port->inputMask(), c.input);
  EXPECT_EQ(board.port->correlatedOutputLines(), c.correlatedOutput);
  EXPECT_EQ(board.port->correlatedInputLines(), c.correlatedInput);
  EXPECT_EQ(board.port->outputValue(), c.outputValue);
  EXPECT_EQ(board.cdo.lines, c.correlatedOutput) << "the controller's lines follow DO 0x10";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Port0LineKind,
    testing::Values(
        tKindCase{"OutputTurnsDriversOnLast",
                  0,
                  nullptr,
                  0,
                  0x0F,
                  kOutput,
                  0x0F,
                  ~0x0Fu,
                  0,
                  0,
                  0,
                  {wr(dout(0x08), 4, 0x0F), diReadBack(), doReadBack()},
                  {{"lines", 0}}},
        tKindCase{"InputTurnsDriversOffFirst",
                  0xFF,
                  nullptr,
                  0,
                  0x0F,
                  kInput,
                  0xF0,
                  ~0xF0u,
                  0,
                  0,
                  0,
                  {wr(dout(0x08), 4, 0xF0), diReadBack(), doReadBack()},
                  {{"lines", 0}}},
        tKindCase{"InputOnCorrelatedOutputsDropsDriversBeforeTheFIFO",
                  0,
                  [](tPort0& b) { b.kind(0x0F, kCorrelatedOutput); },
                  0,
                  0x0F,
                  kInput,
                  0,
                  ~0u,
                  0,
                  0,
                  0,
                  {wr(dout(0x08), 4, 0), wr(dout(0x10), 4, 0), diReadBack(), doReadBack()},
                  {{"lines", 0}}},
        tKindCase{"OutputOnCorrelatedInputsDrivesAfterTheSamplingLetsGo",
                  0,
                  [](tPort0& b) { b.kind(0xF00, kCorrelatedInput); },
                  0,
                  0xF00,
                  kOutput,
                  0xF00,
                  ~0xF00u,
                  0,
                  0,
                  0,
                  {wr(di(0x08), 4, 0), wr(dout(0x08), 4, 0xF00), diReadBack(), doReadBack()},
                  {{"lines", 0}}},
        tKindCase{"CorrelatedInputOnOutputs",
                  0xFF,
                  nullptr,
                  0,
                  0xF0,
                  kCorrelatedInput,
                  0x0F,
                  ~0x0Fu,
                  0,
                  0xF0,
                  0,
                  {diReadBack(), wr(dout(0x08), 4, 0x0F), wr(di(0x08), 4, 0xF0), diReadBack(), doReadBack()},
                  {{"lines", 0}}},
        tKindCase{"CorrelatedInputReplacesTheSampledLines",
                  0,
                  [](tPort0& b) { b.kind(0x0F, kCorrelatedInput); },
                  0,
                  0xF0,
                  kCorrelatedInput,
                  0,
                  ~0u,
                  0,
                  0xF0,
                  0,
                  {diReadBack(), wr(di(0x08), 4, 0xF0), diReadBack(), doReadBack()},
                  {{"lines", 0}}},
        tKindCase{"CorrelatedOutputOnInputs",
                  0,
                  nullptr,
                  0,
                  0xF00,
                  kCorrelatedOutput,
                  0xF00,
                  ~0xF00u,
                  0xF00,
                  0,
                  0,
                  {doReadBack(), wr(dout(0x10), 4, 0xF00), wr(dout(0x08), 4, 0xF00), diReadBack(), doReadBack()},
                  {{"clear", 0}, {"lines", 0xF00}}},
        tKindCase{"CorrelatedOutputMovedKeepsTheReleasedLinesAtTheirLevel",
                  0,
                  [](tPort0& b) { b.kind(0x0F, kCorrelatedOutput); },
                  0x05,
                  0xF0,
                  kCorrelatedOutput,
                  0xFF,
                  ~0xFFu,
                  0xF0,
                  0,
                  0x05,
                  {doReadBack(), rd(di(0x00), 4, 0x05), wr(dout(0x04), 4, 0x05), wr(dout(0x10), 4, 0xF0),
                   wr(dout(0x08), 4, 0xFF), diReadBack(), doReadBack()},
                  {{"clear", 0}, {"lines", 0xF0}}},
        tKindCase{"OutputOnSomeCorrelatedOutputsKeepsTheRest",
                  0,
                  [](tPort0& b) { b.kind(0x0F, kCorrelatedOutput); },
                  0x05,
                  0x03,
                  kOutput,
                  0x0F,
                  ~0x0Fu,
                  0x0C,
                  0,
                  0x01,
                  {rd(di(0x00), 4, 0x05), wr(dout(0x04), 4, 0x01), wr(dout(0x10), 4, 0x0C), diReadBack(), doReadBack()},
                  {{"lines", 0x0C}}}),
    [](const testing::TestParamInfo<tKindCase>& info) { return std::string(info.param.name); });

TEST(Port0LineKind, ARequestInForceTouchesNothingButUnlocksTheLines) {
  tPort0 board;
  board.start(0x0F);
  board.expireAndClear(0x0F, 0);
  // These two are assertions because the rest of the test means nothing unless the lines are both
  // locked and inputs.
  ASSERT_EQ(board.port->lockedMask(), 0x0Fu);
  ASSERT_EQ(board.port->inputMask() & 0x0F, 0x0Fu) << "the expiry left lines 0..3 inputs";
  board.take();
  board.cdo.take();

  board.kind(0x0F, kInput);
  EXPECT_EQ(board.take(), tLog{});
  EXPECT_EQ(board.cdo.take(), tCalls{});
  EXPECT_EQ(board.port->lockedMask(), 0u);

  board.kind(0xF0, kInput);
  board.kind(0x0F, kOutput);
  board.take();
  board.kind(0x0F, kOutput);
  EXPECT_EQ(board.take(), tLog{}) << "outputs already";
}

TEST(Port0LineKind, ADirtyRegisterIsWrittenEvenWhenTheRequestIsInForce) {
  tPort0 board;
  board.start(0);
  // The soft copy of DO 0x10 is 0 and stays 0. Marking it dirty says that the hardware may differ,
  // so comparing masks alone is not enough to skip the write.
  board.outputs->markDirty(tDO::tReg10::kId, nullptr);
  board.kind(0x0F, kInput);
  EXPECT_EQ(board.take(), (tLog{wr(dout(0x10), 4, 0), diReadBack(), doReadBack()}));
}

// The check of the kind has to come before the locks are dropped and before a mask changes; the
// locks set up here would expose a check made too late.
TEST(Port0LineKind, AnUnknownKindIsRefusedAndChangesNothing) {
  for (int32_t kind : {-1, 2, 3, 5, 8, 100}) {
    SCOPED_TRACE(kind);
    tPort0 board;
    board.start(0xFF);
    board.expireAndClear(0x03, 0);
    board.take();
    tStatus2 status;
    board.port->setLineKind(0xF0, kind, status);
    EXPECT_EQ(status.getCode(), kErrNotAllowed);
    EXPECT_EQ(board.take(), tLog{});
    EXPECT_EQ(board.port->lockedMask(), 0x03u) << "the locks stay";
    EXPECT_EQ(board.port->outputEnableMask(), 0xFCu);
  }
}

// The missing controller has to be noticed before DO 0x10 or the drivers are touched, otherwise
// lines would be handed to a FIFO that nobody has prepared.
TEST(Port0LineKind, CorrelatedOutputWithoutTheControllerIsRefusedBeforeAnyChange) {
  tPort0 board(false);
  board.start(0xFF);
  tStatus2 status;
  board.port->setCorrelatedFormat(4, 0, kCorrelatedOutput, status);
  board.port->setLineKind(0x0F, kCorrelatedOutput, status);
  EXPECT_EQ(status.getCode(), kErrMissingObject);
  EXPECT_EQ(board.take(), tLog{});
  EXPECT_EQ(board.port->correlatedOutputLines(), 0u);

  // A fresh status is needed: on one that already holds an error the call does nothing, and the
  // earlier kErrMissingObject would pass for its own result.
  tStatus2 reset;
  board.port->resetCorrelatedOutput(reset);
  EXPECT_EQ(reset.getCode(), kErrMissingObject);
  EXPECT_EQ(board.take(), tLog{});

  // Correlated input and static input are asked for on the same board, to show that the refusal
  // belongs to correlated output and not to the port as a whole.
  tStatus2 others;
  board.port->setLineKind(0x0F, kCorrelatedInput, others);
  board.port->setLineKind(0x30, kInput, others);
  EXPECT_EQ(others.getCode(), 0) << "the other kinds need no controller";
}

// ---------------------------------------------------------------------------
// Correlated formats.

struct tFormatCase {
  // A row is run for correlated input and for correlated output alike, so its expected code and
  // bits must hold for both registers.
  const char* name;
  uint32_t width;
  uint32_t lane;
  int32_t code;   // 0: applied
  uint32_t bits;  // bits 12..15 of DI 0x04 / DO 0x14 when applied
};

void PrintTo(const tFormatCase& c, std::ostream* out) { *out << c.name; }

class Port0Format : public testing::TestWithParam<tFormatCase> {};

// setCorrelatedFormat() stores width and lane without judging them, and the next correlated
// setLineKind() checks and writes them. An impossible format therefore reports its error from the
// second call, and that call must then leave lines, register and controller as they were.
TEST_P(Port0Format, IsAppliedByTheNextCorrelatedKind) {
  const tFormatCase& c = GetParam();
  for (int32_t kind : {kCorrelatedInput, kCorrelatedOutput}) {
    SCOPED_TRACE(kind);
    tPort0 board;
    board.start(0);
    const uint32_t offset = kind == kCorrelatedInput ? di(0x04) : dout(0x14);
    // The casts bring the two register types to their common base, as the conditional operator
    // needs one type for both branches.
    tMapRegister& reg = kind == kCorrelatedInput ? static_cast<tMapRegister&>(board.inputs->reg04W)
                                                 : static_cast<tMapRegister&>(board.outputs->reg14);
    // Taken before the format is stored, so that a refused format can be shown to leave the whole
    // soft copy alone and not just the format bits.
    const uint64_t before = reg.softValue();
    tStatus2 status;
    board.port->setCorrelatedFormat(c.width, c.lane, kind, status);
    EXPECT_EQ(status.getCode(), 0) << "only kept until applied";
    EXPECT_EQ(board.take(), tLog{});

    board.port->setLineKind(0x0F, kind, status);
    EXPECT_EQ(status.getCode(), c.code);
    if (c.code != 0) {
      EXPECT_EQ(board.take(), tLog{}) << "a refused format changes nothing";
      EXPECT_EQ(board.cdo.take(), tCalls{});
      EXPECT_EQ(board.port->correlatedInputLines() | board.port->correlatedOutputLines(), 0u);
      EXPECT_EQ(reg.softValue(), before);
      // The remaining checks are about an applied format, so a refused one goes on to the next
      // kind.
      continue;
    }
    EXPECT_EQ(reg.softValue() & 0xF000, c.bits);
    // The soft copy could match even if the value had not reached the bus, so the written value is
    // checked separately.
    EXPECT_EQ(board.window.writtenValue(offset, 4) & 0xF000, c.bits);
    if (kind == kCorrelatedOutput) {
      const tCalls calls = board.cdo.take();
      // Calling front() on an empty vector is undefined behaviour, so the test stops here if the
      // controller was not called.
      ASSERT_FALSE(calls.empty());
      EXPECT_EQ(calls.front(), (tRecordingCDO::tCall{"clear", 0})) << "the FIFO is cleared after the format";
    }
  }
}

// Bits 12 and 13 hold the lane, bits 14 and 15 the width: 0 for one byte, 1 for two, 2 for four.
// Two bytes in lane 1 give 0x4000 + 0x1000 = 0x5000, and one byte in lane 3 gives 0x3000. The
// sample has to fit in four bytes, so lanes run to 3, 1 and 0 for the three widths. A width other
// than 1, 2 or 4 is reported with a different code from a lane out of range.
INSTANTIATE_TEST_SUITE_P(Cases, Port0Format,
                         testing::Values(tFormatCase{"OneByteLane0", 1, 0, 0, 0x0000},
                                         tFormatCase{"OneByteLane3", 1, 3, 0, 0x3000},
                                         tFormatCase{"OneByteLane4", 1, 4, kErrCorrelatedLaneOutOfRange, 0},
                                         tFormatCase{"TwoBytesLane1", 2, 1, 0, 0x5000},
                                         tFormatCase{"TwoBytesLane2", 2, 2, kErrCorrelatedLaneOutOfRange, 0},
                                         tFormatCase{"FourBytesLane0", 4, 0, 0, 0x8000},
                                         tFormatCase{"FourBytesLane1", 4, 1, kErrCorrelatedLaneOutOfRange, 0},
                                         tFormatCase{"WidthZero", 0, 0, kErrIndexOutOfRange, 0},
                                         tFormatCase{"WidthThree", 3, 0, kErrIndexOutOfRange, 0},
                                         tFormatCase{"WidthEight", 8, 0, kErrIndexOutOfRange, 0}),
                         [](const testing::TestParamInfo<tFormatCase>& info) { return std::string(info.param.name); });

TEST(Port0Format, ResetCorrelatedOutputGoesBackToFourBytesAndClearsTheFIFO) {
  tPort0 board;
  board.start(0);
  tStatus2 status;
  // One byte in lane 2 puts 0x2000 into the format bits. The reset then replaces only the width,
  // giving 0xA000, and writes it at once without waiting for a correlated kind.
  board.port->setCorrelatedFormat(1, 2, kCorrelatedOutput, status);
  board.kind(0x0F, kCorrelatedOutput);
  board.take();
  board.cdo.take();
  board.port->resetCorrelatedOutput(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(board.take(), (tLog{wr(dout(0x14), 4, 0xA000)})) << "bit 14 cleared, bit 15 set, lane kept";
  EXPECT_EQ(board.cdo.take(), (tCalls{{"clear", 0}}));
}

// ---------------------------------------------------------------------------
// Resets and writes.

TEST(Port0Reset, WithoutARecordEveryLineIsAnInputHoldingItsLevel) {
  tPort0 board;
  // Gives every pin a recognisable level. All lines end as inputs, so this whole pattern has to
  // appear in the output value.
  board.model.setPort0External(0x12345678);
  board.window.setReadValue(di(kDIReadBack), 4, 0xCAFE);
  tStatus2 status;
  // A null record with count 0 means that no record was given, which is a valid request. A null
  // record with count 1 is refused in ARecordWithoutItsGroupIsRefused.
  EXPECT_EQ(board.port->resetLines(nullptr, 0, status), 0xCAFEu) << "the DI read-back value";
  EXPECT_EQ(status.getCode(), 0);
  // The levels are read first and loaded into DO 0x04 before DO 0x10 and DO 0x08 are cleared. The
  // final DI 0x04 read supplies the return value, which is why 0xCAFE was planted there.
  EXPECT_EQ(board.take(), (tLog{rd(di(0x00), 4, 0x12345678), wr(dout(0x04), 4, 0x12345678), wr(dout(0x10), 4, 0),
                                wr(dout(0x08), 4, 0), doReadBack(), wr(di(0x08), 4, 0), rd(di(0x04), 4, 0xCAFE)}));
  EXPECT_EQ(board.port->inputMask(), ~0u);
  EXPECT_EQ(board.port->outputEnableMask(), 0u);
  EXPECT_EQ(board.port->outputValue(), 0x12345678u);
  EXPECT_EQ(board.cdo.take(), (tCalls{{"lines", 0}}));
}

TEST(Port0Reset, ARecordDrivesItsOutputsAtTheirValueAndForcesEveryWrite) {
  tPort0 board;
  board.start(0xFF, 0xA5);  // the same state once already: the writes are forced
  board.kind(0x0F00, kCorrelatedOutput);
  board.model.setPort0External(0xFFFF0000);
  board.take();
  board.cdo.take();
  const tLineStateGroup group{7, 0xFFFFFF00u, 0x1234A5};
  const tLineStateRecord record{&group, 1};
  tStatus2 status;
  board.port->resetLines(&record, 1, status);
  EXPECT_EQ(status.getCode(), 0);
  // The static outputs already stood at this state, yet DO 0x04 and DO 0x08 are written again. A
  // reset cannot rely on the soft copies matching the hardware.
  EXPECT_EQ(board.take(), (tLog{rd(di(0x00), 4, 0xFFFF0000 | 0xA5), wr(dout(0x04), 4, 0xFFFF00A5), wr(dout(0x10), 4, 0),
                                wr(dout(0x08), 4, 0xFF), doReadBack(), wr(di(0x08), 4, 0), diReadBack()}));
  EXPECT_EQ(board.port->outputValue(), 0xFFFF00A5u) << "input lines keep their level as the latent value";
  EXPECT_EQ(board.port->correlatedOutputLines(), 0u);
  EXPECT_EQ(board.cdo.take(), (tCalls{{"lines", 0}})) << "the controller no longer drives lines 8..11";
  EXPECT_EQ(board.model.port0Levels() & 0xFF, 0xA5u);
}

TEST(Port0Reset, ARecordWithoutItsGroupIsRefused) {
  tPort0 board;
  board.start(0xFF);
  // The record exists but holds no group, so it is too short for the lines and yields
  // kErrValueTooLarge. The missing record below is a different error, kErrMissingObject. Both are
  // found before a register is touched, so the old outputs remain.
  const tLineStateRecord empty{nullptr, 0};
  tStatus2 shortRecord;
  board.port->resetLines(&empty, 1, shortRecord);
  EXPECT_EQ(shortRecord.getCode(), kErrValueTooLarge);
  tStatus2 missing;
  board.port->resetLines(nullptr, 1, missing);
  EXPECT_EQ(missing.getCode(), kErrMissingObject);
  EXPECT_EQ(board.take(), tLog{});
  EXPECT_EQ(board.port->outputEnableMask(), 0xFFu);
}

TEST(Port0Write, TakesTheMaskedBitsAndAnUnchangedValueMakesNoBusWrite) {
  tPort0 board;
  board.start(0xFF, 0x0F);
  tStatus2 status;
  // Only the masked bits are taken: (0x0F & ~0xF0) | (0xFFFF & 0xF0) = 0xFF. The return value is 1
  // for a write that was accepted, and it stays 1 below, where nothing had to go over the bus.
  EXPECT_EQ(board.port->writeLines(0xF0, 0xFFFF, status), 1u);
  EXPECT_EQ(board.take(), (tLog{wr(dout(0x04), 4, 0xFF)}));
  EXPECT_EQ(board.model.port0Levels() & 0xFF, 0xFFu);
  EXPECT_EQ(board.port->writeLines(0x0F, 0x0F, status), 1u);
  EXPECT_EQ(board.take(), tLog{}) << "the soft copy is unchanged and clean";
  uint32_t value = 0;
  // Reading masks the levels without shifting them: 0xFF & 0x3C = 0x3C.
  EXPECT_EQ(board.port->readLines(0x3C, &value, status), 1u);
  EXPECT_EQ(value, 0x3Cu);
  EXPECT_EQ(board.take(), (tLog{rd(di(0x00), 4, 0xFF)}));
  EXPECT_EQ(status.getCode(), 0);
}

TEST(Port0Write, ResyncTakesThePresentLevelsWithoutAWrite) {
  tPort0 board;
  board.start(0x0F, 0x05);
  board.model.setPort0External(0xF0);
  tStatus2 status;
  board.port->resyncOutputValue(status);
  EXPECT_EQ(board.port->outputValue(), 0xF5u);
  EXPECT_EQ(board.takeWrites(), tLog{});
}

// ---------------------------------------------------------------------------
// The watchdog's refusals and the locks of its clear.

TEST(Port0Watchdog, AfterAClearTheTristatedLinesAreLockedInputsUntilSetAgain) {
  tPort0 board;
  board.start(0x0F, 0x0F);
  board.expireAndClear(0x0F, 0);
  EXPECT_FALSE(board.port->isExpired());
  EXPECT_EQ(board.port->outputEnableMask() & 0x0F, 0u);
  EXPECT_EQ(board.port->inputMask() & 0x0F, 0x0Fu);
  EXPECT_EQ(board.port->lockedMask(), 0x0Fu);
  EXPECT_EQ(board.model.port0Driven() & 0x0F, 0u) << "DO 0x08 no longer drives them";

  // A write to a locked line fails although no expiry is pending any more. The caller has to
  // choose a kind again first, so that a program unaware of the expiry does not go on as if its
  // outputs were still driven.
  tStatus2 locked;
  EXPECT_EQ(board.port->writeLines(0x01, 0, locked), 0u);
  EXPECT_EQ(locked.getCode(), kErrLinesLockedByWatchdog);
  EXPECT_EQ(describedDevice(locked), kDeviceText);
  tStatus2 others;
  EXPECT_EQ(board.port->writeLines(0x10, 0x10, others), 1u) << "the other lines take writes";

  board.kind(0x01, kOutput);
  tStatus2 again;
  EXPECT_EQ(board.port->writeLines(0x01, 0, again), 1u);
  EXPECT_EQ(again.getCode(), 0);
  EXPECT_EQ(board.port->lockedMask(), 0u);
}

TEST(Port0Watchdog, AClearKeepsDrivenLinesAtTheirLevelAndTakesTheAffectedOnesFromTheFIFO) {
  tPort0 board;
  board.start(0xFF, 0x00);
  board.kind(0xF00, kCorrelatedOutput);
  board.model.setCorrelatedOutput(0x300);
  tStatus2 status;
  // Lines 4..9 take part: 4..7 tristated, 8 and 9 driven.
  board.port->setExpiryMasks(0x3F0, 0x300, status);
  board.port->expire(status);
  board.take();
  board.cdo.take();
  board.port->clearExpiry(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(board.take(), (tLog{rd(di(0x00), 4, 0x300), wr(dout(0x04), 4, 0x300), wr(dout(0x10), 4, 0xC00),
                                wr(dout(0x08), 4, 0xF0F), diReadBack(), doReadBack()}));
  EXPECT_EQ(board.port->outputEnableMask(), 0xF0Fu);
  EXPECT_EQ(board.port->inputMask(), ~0xF0Fu);
  EXPECT_EQ(board.port->lockedMask(), 0x0F0u) << "only the lines whose direction changed";
  EXPECT_EQ(board.port->correlatedOutputLines(), 0xC00u);
  EXPECT_EQ(board.port->outputValue(), 0x300u) << "lines 8 and 9 stay at the level the FIFO left";
  EXPECT_EQ(board.cdo.take(), (tCalls{{"lines", 0xC00}}));
  EXPECT_FALSE(board.port->isExpired());
}

struct tRefusalCase {
  const char* name;
  // affected holds the lines that take part in the expiry, and driven those of them that the
  // watchdog drives. The difference is the tristated lines, the ones that end up locked after a
  // clear.
  uint32_t affected;
  uint32_t driven;
  bool write;  // a write, else a kind
  uint32_t mask;
  int32_t kind;
  int32_t code;          // 0: allowed
  // The default lets the rows for a pending expiry leave this field out.
  bool cleared = false;  // the expiry was cleared before the operation
};

void PrintTo(const tRefusalCase& c, std::ostream* out) { *out << c.name; }

class Port0Refusal : public testing::TestWithParam<tRefusalCase> {};

// Lines 0..7 outputs, 8..15 inputs; the expiry pending (or cleared).
TEST_P(Port0Refusal, WhileAnExpiryIsPendingOrHasLockedLines) {
  const tRefusalCase& c = GetParam();
  tPort0 board;
  board.start(0xFF);
  tStatus2 status;
  board.port->setExpiryMasks(c.affected, c.driven, status);
  board.port->expire(status);
  if (c.cleared) board.port->clearExpiry(status);
  ASSERT_EQ(status.getCode(), 0);
  board.take();
  // Taken after the expiry or its clear, since a clear changes the enables by itself. The refusal
  // is then measured against this state and not against the 0xFF of start().
  const uint32_t outputEnable = board.port->outputEnableMask();
  if (c.write) {
    EXPECT_EQ(board.port->writeLines(c.mask, 0xFFFFFFFF, status), c.code == 0 ? 1u : 0u);
  } else {
    board.port->setLineKind(c.mask, c.kind, status);
  }
  EXPECT_EQ(status.getCode(), c.code);
  // The checks below describe a refusal; an allowed request may reach the registers.
  if (c.code == 0) return;
  EXPECT_EQ(describedDevice(status), kDeviceText);
  EXPECT_EQ(board.take(), tLog{}) << "a refusal changes nothing";
  EXPECT_EQ(board.port->outputEnableMask(), outputEnable);
  // A refused request must not end a pending expiry, nor bring back one that was cleared.
  EXPECT_EQ(board.port->isExpired(), !c.cleared);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Port0Refusal,
    testing::Values(tRefusalCase{"WriteToAffectedLines", 0x03, 0x01, true, 0x02, 0, kErrWatchdogExpiredLines},
                    tRefusalCase{"WriteBesideThem", 0x03, 0x01, true, 0xF0, 0, 0},
                    tRefusalCase{"InputOnDrivenLines", 0x03, 0x01, false, 0x01, kInput, kErrWatchdogDrivenLines},
                    tRefusalCase{"CorrelatedInputOnDrivenLines", 0x03, 0x01, false, 0x01, kCorrelatedInput,
                                 kErrWatchdogDrivenLines},
                    tRefusalCase{"OutputOnAffectedLines", 0x03, 0x01, false, 0x02, kOutput, kErrWatchdogExpiredLines},
                    tRefusalCase{"CorrelatedOutputOnAffectedLines", 0x03, 0x01, false, 0x02, kCorrelatedOutput,
                                 kErrWatchdogExpiredLines},
                    tRefusalCase{"OutputOnAnInput", 0x03, 0x01, false, 0x100, kOutput, kErrDirectionChangeWhileExpired},
                    tRefusalCase{"InputOnAnOutput", 0x03, 0x01, false, 0x10, kInput, kErrDirectionChangeWhileExpired},
                    tRefusalCase{"OutputOnOutputs", 0x03, 0x01, false, 0x30, kOutput, 0},
                    tRefusalCase{"InputOnInputs", 0x03, 0x01, false, 0x300, kInput, 0},
                    tRefusalCase{"WriteToLockedLines", 0x03, 0x01, true, 0x02, 0, kErrLinesLockedByWatchdog, true},
                    tRefusalCase{"WriteBesideLockedLines", 0x03, 0x01, true, 0x01, 0, 0, true}),
    [](const testing::TestParamInfo<tRefusalCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The latched port.

TEST(LatchedPort0, ReadsTheLatchedValueAndRefusesTheRest) {
  tDigitalBoard board;
  nVQTESSP100::tQTM3LatchedDigPrimitive latched(board.inputs.get());
  board.model.setLatched(0xDEADBEEF, 0x1234);
  tStatus2 status;
  uint32_t value = 0;
  EXPECT_EQ(latched.readLines(0xFFFF0000, &value, status), 1u);
  EXPECT_EQ(value, 0xDEAD0000u);
  EXPECT_EQ(board.take(), (tLog{rd(di(0x14), 4, 0xDEADBEEF)}));
  // These two are accepted and ignored: the status stays good and no register is accessed. The
  // operations in the list below are refused instead, so a caller can tell that they had no
  // effect.
  latched.setLineKind(0xFF, kOutput, status);
  latched.resyncOutputValue(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(board.take(), tLog{});

  const std::vector<std::pair<const char*, std::function<void(tStatus2&)>>> refused = {
      {"writeLines", [&](tStatus2& s) { EXPECT_EQ(latched.writeLines(1, 1, s), 0u); }},
      {"resetLines", [&](tStatus2& s) { latched.resetLines(nullptr, 0, s); }},
      {"setCorrelatedFormat", [&](tStatus2& s) { latched.setCorrelatedFormat(1, 0, kCorrelatedInput, s); }},
      {"resetCorrelatedOutput", [&](tStatus2& s) { latched.resetCorrelatedOutput(s); }},
  };
  for (const auto& [name, run] : refused) {
    SCOPED_TRACE(name);
    // Each operation gets its own status, because the kErrUnsupported of the first would otherwise
    // be found again after all the others.
    tStatus2 local;
    run(local);
    EXPECT_EQ(local.getCode(), kErrUnsupported);
  }
  EXPECT_EQ(board.take(), tLog{});
  // The port can be reached through the interface, but a cast to its concrete class answers null.
  // Callers must not depend on getting the class back, in contrast to the immediate port in
  // Port0Casts.
  EXPECT_NE(latched.dynamicCast(classTokenOf<nVQHUQ100::iImmedDigPrim>()), nullptr);
  EXPECT_EQ(latched.dynamicCast(classTokenOf<nVQTESSP100::tQTM3LatchedDigPrimitive>()), nullptr);

  tStatus2 held;
  fail(held);
  // Starts at a value other than 0, to show that the latched port clears it on a failed status.
  // The immediate port behaves differently and leaves the caller's value alone, as
  // EveryOperationDoesNothing checks.
  value = 7;
  EXPECT_EQ(latched.readLines(0xFF, &value, held), 0u);
  EXPECT_EQ(value, 0u) << "value 0 on a failed status";
}

TEST(Port0Casts, AnswerTheInterfaceAndTheClass) {
  tPort0 board;
  nVQHUQ100::iImmedDigPrim* port = board.port.get();
  EXPECT_EQ(nVQHUQ100::immedDigCast<tQTM3ImmedDigPrimitive>(port), board.port.get());
  EXPECT_EQ(nVQHUQ100::immedDigCast<nVQHUQ100::iImmedDigPrim>(port), port);
  // A cast to an unrelated class behind the same interface must give null, not a pointer of the
  // wrong type.
  EXPECT_EQ(nVQHUQ100::immedDigCast<nVQTESSP100::tQTM3LatchedDigPrimitive>(port), nullptr);
}

// ---------------------------------------------------------------------------
// A status that already holds an error.

TEST(Port0FailedStatus, EveryOperationDoesNothing) {
  tPort0 board;
  board.start(0x0F, 0x05);
  // No input lines and the value 0xFF: if the reset went ahead, the enable mask and the output
  // value would both differ from the state checked in the loop.
  const nVQHUQ100::tLineStateGroup group{1, 0, 0xFF};
  const tLineStateRecord record{&group, 1};
  // The arguments are chosen so that most slips would show, for example writing 0 over 0x05 or
  // setting the affected mask to 0xF. A new operation of the port belongs in this list.
  const std::vector<std::pair<const char*, std::function<void(tStatus2&)>>> operations = {
      {"readLines",
       [&](tStatus2& s) {
         uint32_t v = 7;
         EXPECT_EQ(board.port->readLines(0xFF, &v, s), 0u);
         EXPECT_EQ(v, 7u);
       }},
      {"writeLines", [&](tStatus2& s) { EXPECT_EQ(board.port->writeLines(0xFF, 0, s), 0u); }},
      {"setLineKind", [&](tStatus2& s) { board.port->setLineKind(0xF0, kOutput, s); }},
      {"setLineKind7", [&](tStatus2& s) { board.port->setLineKind(0xF0, kCorrelatedOutput, s); }},
      {"resetLines", [&](tStatus2& s) { EXPECT_EQ(board.port->resetLines(&record, 1, s), 0u); }},
      {"setCorrelatedFormat", [&](tStatus2& s) { board.port->setCorrelatedFormat(2, 1, kCorrelatedInput, s); }},
      {"resetCorrelatedOutput", [&](tStatus2& s) { board.port->resetCorrelatedOutput(s); }},
      {"resyncOutputValue", [&](tStatus2& s) { board.port->resyncOutputValue(s); }},
      {"expire", [&](tStatus2& s) { board.port->expire(s); }},
      {"setExpiryMasks", [&](tStatus2& s) { board.port->setExpiryMasks(0xF, 0xF, s); }},
      {"clearExpiry", [&](tStatus2& s) { board.port->clearExpiry(s); }},
  };
  for (const auto& [name, run] : operations) {
    SCOPED_TRACE(name);
    tStatus2 held;
    // Puts the code -50150 and the file name "earlier" into the status. Both must survive, because
    // the first error is the one the caller needs to see.
    fail(held);
    run(held);
    EXPECT_EQ(held.getCode(), -50150);
    EXPECT_EQ(fileOf(held), "earlier");
    EXPECT_EQ(board.take(), tLog{});
    EXPECT_EQ(board.cdo.take(), tCalls{});
    EXPECT_EQ(board.port->outputEnableMask(), 0x0Fu);
    EXPECT_EQ(board.port->outputValue(), 0x05u);
    EXPECT_EQ(board.port->watchdogAffectedMask(), 0u);
    EXPECT_FALSE(board.port->isExpired());
  }
}

TEST(Port0Construction, WithoutItsMapsEveryOperationIsRefused) {
  tDigitalBoard board;
  tStatus2 status;
  // The constructor cannot return a failure, so it reports through the status and leaves an object
  // that exists but is unusable. Each later operation has to find that out again on its own clean
  // status.
  tQTM3ImmedDigPrimitive port(nullptr, board.outputs.get(), kDevice, status);
  EXPECT_EQ(status.getCode(), kErrMissingObject);
  tStatus2 later;
  uint32_t value = 0;
  EXPECT_EQ(port.readLines(1, &value, later), 0u);
  EXPECT_EQ(later.getCode(), kErrMissingObject);
  tStatus2 write;
  EXPECT_EQ(port.writeLines(1, 1, write), 0u);
  EXPECT_EQ(write.getCode(), kErrMissingObject);
  EXPECT_EQ(board.take(), tLog{});
}

}  // namespace
