// The AI translator's register placement and refusals, the single-point
// resolvers it is paired with, and the input FIFO's programming and
// interrupt steps.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "inTimingTestSupport.h"
#include "testkit/statusProbes.h"

namespace {

using namespace nInTimingTest;

// The maps and the translator are built by the member initializers in declaration order, all
// reporting into buildStatus, so SetUp only has to check it and empty the log.
class Translator : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(buildStatus.getCode(), 0);
    // Everything the reset left dirty goes out now, so that a test sees
    // only the writes of the step it makes.
    ai->flushAll(&buildStatus);
    sim.window.clearLog();
  }
  tStatus2 buildStatus;
  tSimulatedBus sim{kAIWindow, kAIReadBack};
  nSim::tInTimerModel model{sim.window};
  std::unique_ptr<tAI> ai = attachMap<tAI>(sim.bus, &buildStatus);
  tQTM3AIInterruptDispatcher dispatcher{ai.get(), buildStatus};
  tQTM3AITranslator translator{ai.get(), &dispatcher};
};

// value is the whole 32-bit register expected on the bus and not just the field, so a stray bit
// fails the case too.
struct tSelectCase {
  std::string name;
  std::function<void(tQTM3AITranslator&, tStatus2&)> call;
  uint32_t offset;
  uint32_t value;
};

class SelectPlacement : public Translator, public testing::WithParamInterface<tSelectCase> {};

// A select must make exactly two accesses: one write of its register, then a read of 0x04.
// Checking the count first keeps the two index accesses within the log.
TEST_P(SelectPlacement, WritesTheFieldsOfItsRegisterAndReadsBack) {
  const tSelectCase& k = GetParam();
  tStatus2 status;
  k.call(translator, status);
  ASSERT_EQ(status.getCode(), 0);
  std::vector<nMapTest::tAccess> log = sim.take();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], nMapTest::wr(k.offset, 4, k.value));
  EXPECT_EQ(log[1], nMapTest::rd(kAIReadBack, 4, 0));
}

// Each value is built from the call's arguments. Trigger A with 3 and 1 puts 3 at bit 16 and the
// polarity at bit 23. A start enable of 3 counts as 1 and one of 2 as 0, since only its lowest bit
// is used. Clock 2 code 62 goes out as 40.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectPlacement,
    testing::Values(
        tSelectCase{"TriggerA", [](auto& t, auto& s) { t.setTriggerASelect(3, 1, s); }, 0x2C, (3u << 16) | (1u << 23)},
        tSelectCase{"StartUsesOnlyBit0OfEnable", [](auto& t, auto& s) { t.setStartSelect(5, 1, 3, s); }, 0x2C,
                    5u | (1u << 6) | (1u << 7)},
        tSelectCase{"StartEnableTwoIsOff", [](auto& t, auto& s) { t.setStartSelect(5, 0, 2, s); }, 0x2C, 5u},
        tSelectCase{"TriggerB", [](auto& t, auto& s) { t.setTriggerBSelect(4, 1, 1, s); }, 0x2C,
                    (4u << 8) | (1u << 14) | (1u << 15)},
        tSelectCase{"Clock2", [](auto& t, auto& s) { t.setClock2Select(7, 1, s); }, 0x2C, (7u << 24) | (1u << 31)},
        tSelectCase{"Clock2RemapsItsOwnCode", [](auto& t, auto& s) { t.setClock2Select(62, 0, s); }, 0x2C,
                    40u << 24},
        tSelectCase{"Clock1", [](auto& t, auto& s) { t.setClock1Select(9, 1, 1, s); }, 0x30,
                    (9u << 16) | (1u << 22) | (1u << 23)},
        tSelectCase{"FiniteFlag", [](auto& t, auto& s) { t.setFiniteFlag(1, s); }, 0x28, 1u << 7},
        tSelectCase{"SampleSizeFour",
                    [](auto& t, auto& s) {
                      // Only size 4 fits this table. Size 2 asks for bit 8 clear, which it already
                      // is, so there would be no write to compare.
                      tInputFIFOSettingsData f;
                      f.sampleSize = 4;
                      t.setSampleSize(f, s);
                    },
                    0x28, 1u << 8}),
    [](const testing::TestParamInfo<tSelectCase>& info) { return info.param.name; });

// The second, identical call finds the field already at its value and skips the write, but the
// read of 0x04 still takes place.
TEST_F(Translator, AnUnchangedFieldIsNotWrittenAgain) {
  tStatus2 status;
  translator.setTriggerASelect(3, 1, status);
  sim.window.clearLog();
  translator.setTriggerASelect(3, 1, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(sim.take(), (nMapTest::tLog{nMapTest::rd(kAIReadBack, 4, 0)}));
}

// A polarity must be 0 or 1, and code 28 is not in trigger A's table. The refusal comes before
// anything is touched: no bus access, not even the read back, and no change to the soft copies
// that a later flush would send out.
TEST_F(Translator, ARefusedSelectChangesNoRegister) {
  struct tRefusal {
    const char* name;
    std::function<void(tStatus2&)> call;
  };
  const std::vector<tRefusal> refusals = {
      {"trigger A polarity 2", [&](tStatus2& s) { translator.setTriggerASelect(3, 2, s); }},
      {"start polarity 2", [&](tStatus2& s) { translator.setStartSelect(3, 2, 1, s); }},
      {"trigger B polarity 2", [&](tStatus2& s) { translator.setTriggerBSelect(3, 2, 1, s); }},
      {"clock 2 polarity 2", [&](tStatus2& s) { translator.setClock2Select(3, 2, s); }},
      {"clock 1 polarity 2", [&](tStatus2& s) { translator.setClock1Select(3, 2, 1, s); }},
      {"trigger A outside its table", [&](tStatus2& s) { translator.setTriggerASelect(28, 0, s); }},
  };
  for (const tRefusal& r : refusals) {
    tStatus2 status;
    r.call(status);
    EXPECT_EQ(status.getCode(), kErrNotAllowed) << r.name;
    // The log is not cleared between refusals, so the count must still be 0 after the last one.
    EXPECT_EQ(sim.window.accessCount(), 0u) << r.name;
    EXPECT_EQ(ai->reg2C.softValue(), 0u) << r.name;
    EXPECT_EQ(ai->reg30.softValue(), 0u) << r.name;
  }
}

TEST_F(Translator, SampleSizesOtherThanTwoAndFourAreRefused) {
  tInputFIFOSettingsData fifo;
  // Size 4 comes first so that bit 8 is set and size 2 really has to clear it.
  fifo.sampleSize = 4;
  tStatus2 status;
  translator.setSampleSize(fifo, status);
  fifo.sampleSize = 2;
  translator.setSampleSize(fifo, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(ai->reg28.softValue() & (1u << 8), 0u);
  sim.window.clearLog();
  fifo.sampleSize = 3;
  translator.setSampleSize(fifo, status);
  EXPECT_EQ(status.getCode(), kErrIndexOutOfRange);
  EXPECT_EQ(nTestStatus::lineOf(status), tQTM3AITranslator::kSampleSizeLine);
  EXPECT_EQ(sim.window.writesAt(0x28).size(), 0u);
}

// Samples come out in the order they were pushed, whichever read width takes them. The two error
// codes are the translator's own, fixed for status bits 11 and 15.
TEST_F(Translator, DataReadsTakeSamplesFromTheBlock) {
  model.pushSample(0x12345678u);
  model.pushSample(0xABCDu);
  tStatus2 status;
  EXPECT_EQ(translator.readData32(status), 0x12345678u);
  EXPECT_EQ(translator.readData16(status), 0xABCDu);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(translator.errorForStatusBit11(), -200019);
  EXPECT_EQ(translator.errorForStatusBit15(), -201319);
}

TEST(SinglePointResolvers, TheFirstMatchingBitDecides) {
  tQTM3AI_HWTSPErrorResolver qtm3;
  tStatus2 status;
  // Bits 24 and 26 are both set, and the result is the code for bit 26, so it is tested ahead of
  // bit 24.
  qtm3.resolve((1u << 24) | (1u << 26), 0, 0, status);
  EXPECT_EQ(status.getCode(), -201319);
  tQuartzAI_HWTSPErrorResolver quartz;
  tStatus2 wrapped;
  // The gap is expected minus the counter, taken in 24 bits: 0x000002 - 0xFFFFFF wraps to 3,
  // within the limit of 4. Without the wrap it would look hugely late.
  quartz.resolve(0xFFFFFF, 0x000002, 4, wrapped);
  EXPECT_EQ(wrapped.getCode(), 0) << "gap 3 across the wrap";
  tStatus2 late;
  // Here the gap is 0x10 - 0x01 = 15, above the limit of 4, so the sample is late.
  quartz.resolve(0x000001, 0x000010, 4, late);
  EXPECT_EQ(late.getCode(), -200714);
}

// Each refusal is reported by the resolver that made it, at its own line.
TEST(SinglePointResolvers, EachRefusalNamesItsResolverAndLine) {
  struct tCase {
    const char* name;
    bool quartz;
    uint32_t word;
    uint32_t expected;
    int32_t code;
    const char* source;
    uint32_t line;
  };
  // In the last case the low 24 bits equal the expected count, so the gap is 0 and the Quartz
  // resolver goes on to the status bits. It must then report bit 26 under its own name.
  const tCase cases[] = {
      {"bit 26", false, 1u << 26, 0, -201319, "tQTM3AI_HWTSPErrorResolver", 37},
      {"bit 25", false, 1u << 25, 0, -200019, "tQTM3AI_HWTSPErrorResolver", 42},
      {"bit 24", false, 1u << 24, 0, -200714, "tQTM3AI_HWTSPErrorResolver", 47},
      {"Quartz gap", true, 0x000001, 0x000010, -200714, "tQuartzAI_HWTSPErrorResolver", 51},
      {"Quartz bit 26", true, (1u << 26) | 0x10, 0x10, -201319, "tQuartzAI_HWTSPErrorResolver", 37},
  };
  tQTM3AI_HWTSPErrorResolver qtm3;
  tQuartzAI_HWTSPErrorResolver quartz;
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tStatus2 status;
    if (c.quartz) quartz.resolve(c.word, c.expected, 4, status);
    else qtm3.resolve(c.word, c.expected, 4, status);
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_EQ(nTestStatus::fileOf(status), c.source);
    EXPECT_EQ(nTestStatus::lineOf(status), c.line);
  }
}

// ---------------------------------------------------------------------------
// The input FIFO

class FIFO : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(buildStatus.getCode(), 0);
    rig.aiSim.window.clearLog();
  }
  tVirtualClockScope clock;
  tStatus2 buildStatus;
  tInTimingRig rig{buildStatus};
  tQTM3InputFIFOPrimitive& fifo() { return *rig.fifo; }
  tInputFIFOSettingsData settings;
};

// The mode sits in bits 22 and 23 of the in-timer's 0x08, so 3 sets both. Programming also writes
// 16 to 0x38 once.
TEST_F(FIFO, ProgramPutsTheModeInto0x08) {
  settings.fifoMode = 3;
  fifo().setSettingsSource(&settings);
  tStatus2 status;
  fifo().program(status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ((rig.written(kT + 0x08, 4) >> 22) & 3u, 3u);
  EXPECT_EQ(rig.aiSim.window.writesAt(kT + 0x38), (std::vector<uint64_t>{16}));
}

TEST_F(FIFO, ModeFourIsRefusedAndProgrammedAsZero) {
  // Mode 3 is programmed first so that the field holds something other than 0 and the fallback to
  // 0 has to be written.
  settings.fifoMode = 3;
  fifo().setSettingsSource(&settings);
  tStatus2 first;
  fifo().program(first);
  // The FIFO was given the address of settings, so this change reaches the next program call
  // without setting the source again.
  settings.fifoMode = 4;
  rig.aiSim.window.clearLog();
  tStatus2 status;
  fifo().program(status);
  // The two-bit field cannot hold 4. The call fails but still writes 0x08 once, with mode 0, and
  // then stops before it reaches 0x28.
  EXPECT_EQ(status.getCode(), kErrNotAllowed);
  EXPECT_EQ(nTestStatus::lineOf(status), 88u);
  EXPECT_EQ(rig.writesAt(kT + 0x08), 1u);
  EXPECT_EQ((rig.written(kT + 0x08, 4) >> 22) & 3u, 0u);
  EXPECT_EQ(rig.writesAt(0x28), 0u) << "nothing after the refusal";
}

// With no observer, source 6 is left out of the disable step, so its register at 0x30 gets no
// write. The writes to 0x2C and 0x38 must happen all the same.
TEST_F(FIFO, DisableWithoutAnObserverStillAcknowledgesAndClears) {
  tStatus2 status;
  fifo().disableInterrupt(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(rig.aiSim.window.writesAt(kT + 0x30).size(), 0u) << "source 6 left as it is";
  EXPECT_EQ(rig.aiSim.window.writesAt(kT + 0x2C), (std::vector<uint64_t>{1u << 31}));
  EXPECT_EQ(rig.aiSim.window.writesAt(kT + 0x38), (std::vector<uint64_t>{16}));
}

// The observer is set before programming and enabling, and one firing of source 6 must reach both
// of its entries. Disabling turns the source off in the model; unregistering must then leave no
// callback bound on any source.
TEST_F(FIFO, WithAnObserverSource6FollowsProgramEnableDisableUnregister) {
  tCountingSink sink;
  fifo().setObserver(&sink);
  fifo().setSettingsSource(&settings);
  tStatus2 status;
  fifo().program(status);
  fifo().enableInterrupt(status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_TRUE(rig.model.isEnabled(6));
  rig.fire(1u << 6);
  EXPECT_EQ(sink.interrupts, 1u);
  EXPECT_EQ(sink.events, 1u);
  fifo().disableInterrupt(status);
  EXPECT_FALSE(rig.model.isEnabled(6));
  fifo().unregisterCallbacks(status);
  EXPECT_TRUE(rig.boundSources().empty());
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(FIFO, StatusBitsAndAFailedStatus) {
  struct tBit {
    uint32_t bit;
    std::function<uint32_t(tStatus2&)> read;
  };
  // Pairs each status bit with the method that reads it.
  const std::vector<tBit> bits = {{12, [&](tStatus2& s) { return fifo().isEmpty(s); }},
                                  {14, [&](tStatus2& s) { return fifo().readStatusBit14(s); }},
                                  {13, [&](tStatus2& s) { return fifo().readStatusBit13(s); }},
                                  {1, [&](tStatus2& s) { return fifo().readStatusBit1(s); }}};
  for (const tBit& b : bits) {
    tStatus2 status;
    EXPECT_EQ(b.read(status), 0u) << b.bit;
    // The bit is read as 0, set, read as 1 and cleared again, so that the next bit starts from a
    // status word without it.
    rig.model.setStatusBit(b.bit, true);
    EXPECT_EQ(b.read(status), 1u) << b.bit;
    rig.model.setStatusBit(b.bit, false);
    EXPECT_EQ(status.getCode(), 0);
  }
  tStatus2 status;
  setStatus(status, kErrValueTooLarge, "test", 1);
  // Bit 12 is set so that a real read would return 1. With a status that has already failed,
  // isEmpty must return 0 without touching the bus, so that 0 does not mean the FIFO holds data.
  rig.model.setStatusBit(12, true);
  rig.aiSim.window.clearLog();
  EXPECT_EQ(fifo().isEmpty(status), 0u);
  EXPECT_EQ(rig.aiSim.window.accessCount(), 0u);
  tStatus2 unsupported;
  fifo().unsupported9(unsupported);
  EXPECT_EQ(unsupported.getCode(), kErrUnsupported);
}

}  // namespace
