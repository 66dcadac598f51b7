// The correlated translators on the simulated board: where each select's
// fields land in DI 0x0C and DO 0x18, polarity refused before the select is
// translated (nothing written), DO bit 8 following the trigger-1 select,
// the undo edits reaching the bus only with finish, the DO strobe's 12
// bits, and the codes the blocks answer.
#include <gtest/gtest.h>

#include "cdioTestSupport.h"
#include "primitives/translators/inputEnumTranslators.h"
#include "primitives/translators/outputEnumTranslators.h"

namespace nCDIOTest {
namespace {

using nVQTESSP100::tQTM3CDITranslator;
using nVQTESSP100::tQTM3CDOTranslator;

// Runs both translators against the simulated board's DI and DO blocks. Each test gets a fresh
// pair over the base fixture's maps, and checks them by reading what the window recorded, so a
// test's result depends on when the log was last cleared.
class tTranslators : public tCDIOBoard {
 protected:
  void SetUp() override {
    tCDIOBoard::SetUp();
    tStatus2 status;
    cdi = std::make_unique<tQTM3CDITranslator>(diDispatcher.get(), bus().getDIInTimer(status), status);
    cdo = std::make_unique<tQTM3CDOTranslator>(bus().getDOOutTimer(status), status);
    ASSERT_EQ(status.getCode(), 0);
    // Whatever the setup and the constructors logged is dropped here. NothingOnAFailedStatus
    // expects zero accesses without clearing the log itself, so it would count setup traffic if
    // this went.
    window().clearLog();
  }
  // The input translator was given a raw pointer to the DI dispatcher, which the base TearDown
  // destroys, so both translators go first.
  void TearDown() override {
    cdo.reset();
    cdi.reset();
    tCDIOBoard::TearDown();
  }
  // Looks up the code a select translates to, so the expected words below follow the translation
  // tables instead of repeating their values. It uses its own status, and EXPECT rather than
  // ASSERT because a function returning a value can't use ASSERT.
  static uint32_t code(uint32_t (*translate)(uint32_t, const tStatusRef&), uint32_t select) {
    tStatus2 status;
    const uint32_t value = translate(select, tStatusRef::of(status));
    EXPECT_EQ(status.getCode(), 0);
    return value;
  }
  std::unique_ptr<tQTM3CDITranslator> cdi;
  std::unique_ptr<tQTM3CDOTranslator> cdo;
};

TEST_F(tTranslators, EachDISelectLandsInItsFieldsOfDI0C) {
  struct tCase {
    const char* name;
    std::function<void(uint32_t, uint32_t, tStatus2&)> set;
    uint32_t (*translate)(uint32_t, const tStatusRef&);
    uint32_t shift;
    uint32_t polarityBit;
    int32_t enableBit;  // -1: none
  };
  // Each row passes select 1 and polarity 1. Start's extra argument is 1 and trigger B's is 3, and
  // both rows expect their single enable bit set.
  const tCase cases[] = {
      {"trigger A", [&](uint32_t s, uint32_t p, tStatus2& st) { cdi->setTriggerASelect(s, p, st); },
       ::translateDITriggerASelect, 16, 23, -1},
      {"start", [&](uint32_t s, uint32_t p, tStatus2& st) { cdi->setStartSelect(s, p, 1, st); },
       ::translateDIStartSelect, 0, 7, 6},
      {"trigger B", [&](uint32_t s, uint32_t p, tStatus2& st) { cdi->setTriggerBSelect(s, p, 3, st); },
       ::translateDITriggerBSelect, 8, 15, 14},
      {"clock 2", [&](uint32_t s, uint32_t p, tStatus2& st) { cdi->setClock2Select(s, p, st); },
       ::translateDIClockSelect, 24, 31, -1},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tStatus2 getter;
    tDI& di = *bus().getDI(getter);
    // The check below compares the whole word, so every row starts from zero; otherwise the fields
    // of the row before would still be in it.
    di.reg0C.set(0, nullptr);
    tStatus2 status;
    c.set(1, 1, status);
    ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
    // For start this gives code | 0x80 | 0x40, for trigger B (code << 8) | 0x8000 | 0x4000.
    // Trigger A and clock 2 have no enable bit, so trigger A gives (code << 16) | 0x800000.
    uint32_t expected = (code(c.translate, 1) << c.shift) | (1u << c.polarityBit);
    if (c.enableBit >= 0) expected |= 1u << c.enableBit;
    EXPECT_EQ(window().writtenValue(diRegister(0x0C), 4), expected);
    EXPECT_EQ(window().log().back().offset, diRegister(0x04)) << "ends with the DI read-back";
  }
}

TEST_F(tTranslators, APolarityOtherThanZeroOrOneIsRefusedBeforeAnythingIsWritten) {
  struct tCase {
    const char* name;
    std::function<void(tStatus2&)> call;
    // The polarity translation the row's call should fail in. DO trigger 1 has one of its own; the
    // other two DO rows share another.
    uint32_t (*polarity)(uint32_t, const tStatusRef&);
  };
  const tCase cases[] = {
      {"DI trigger A", [&](tStatus2& s) { cdi->setTriggerASelect(0xFFFFu, 2, s); }, ::translateDIPolarity},
      {"DI start", [&](tStatus2& s) { cdi->setStartSelect(0xFFFFu, 2, 1, s); }, ::translateDIPolarity},
      {"DI trigger B", [&](tStatus2& s) { cdi->setTriggerBSelect(0xFFFFu, 2, 1, s); }, ::translateDIPolarity},
      {"DI clock 2", [&](tStatus2& s) { cdi->setClock2Select(0xFFFFu, 2, s); }, ::translateDIPolarity},
      {"DO trigger 1", [&](tStatus2& s) { cdo->programTrigger1(0xFFFFu, 2, s); }, ::translateCDOTrigger1Polarity},
      {"DO start", [&](tStatus2& s) { cdo->programStartTrigger(0xFFFFu, 2, 1, s); }, ::translateCDOTriggerPolarity},
      {"DO trigger 2", [&](tStatus2& s) { cdo->programTrigger2(0xFFFFu, 2, s); }, ::translateCDOTriggerPolarity},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    window().clearLog();
    tStatus2 status;
    c.call(status);
    EXPECT_EQ(status.getCode(), kErrNotAllowed);
    // The select is outside every table too: the polarity's refusal is the
    // one recorded (its line, not the select table's).
    EXPECT_EQ(window().accessCount(), 0u);
    tStatus2 bad;
    const tStatusRef ref = tStatusRef::of(bad);
    // Fails the polarity translation directly to learn where it records its refusal. Matching
    // locations show that the polarity was checked before the select, which the error code by
    // itself would not show.
    c.polarity(2, ref);
    EXPECT_EQ(nTestStatus::whereOf(status), nTestStatus::whereOf(bad)) << "refused by the polarity";
  }
}

TEST_F(tTranslators, EachDOSelectLandsInItsFieldsOfDO18AndSelectZeroClearsBit8) {
  tDO& outputs = doMap();
  struct tCase {
    const char* name;
    std::function<void(uint32_t, tStatus2&)> program;
    uint32_t (*translate)(uint32_t, const tStatusRef&);
    uint32_t select;
    uint32_t expectedExtra;  // the flag bits the row sets
    uint32_t shift;
    uint32_t polarityBit;
  };
  const tCase cases[] = {
      {"trigger 1, select 1", [&](uint32_t s, tStatus2& st) { cdo->programTrigger1(s, 1, st); },
       ::translateCDOTrigger1Select, 1, 1u << 8, 10, 9},
      {"trigger 1, select 0", [&](uint32_t s, tStatus2& st) { cdo->programTrigger1(s, 1, st); },
       ::translateCDOTrigger1Select, 0, 0, 10, 9},
      {"start trigger", [&](uint32_t s, tStatus2& st) { cdo->programStartTrigger(s, 1, 3, st); },
       ::translateCDOStartTriggerSelect, 1, 1u << 16, 18, 17},
      {"trigger 2", [&](uint32_t s, tStatus2& st) { cdo->programTrigger2(s, 1, st); },
       ::translateCDOTrigger2Select, 1, 0, 26, 25},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Bit 8 starts out set in every row: trigger 1 with select 0 must clear it, while the start
    // trigger and trigger 2 must leave it alone.
    outputs.reg18.set(1u << 8, nullptr);
    tStatus2 status;
    c.program(c.select, status);
    ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
    // Shift 10 marks the trigger 1 rows, whose bit 8 comes from expectedExtra alone. Select 1
    // gives (code << 10) | 0x200 | 0x100, select 0 the same without 0x100. The start trigger gives
    // (code << 18) | 0x20000 | 0x10000, plus the seeded 0x100.
    const uint32_t expected = (code(c.translate, c.select) << c.shift) | (1u << c.polarityBit) | c.expectedExtra |
                              (c.shift == 10 ? 0 : 1u << 8);
    EXPECT_EQ(window().writtenValue(doRegister(0x18), 4), expected);
  }
}

TEST_F(tTranslators, UndoEditsReachTheBusOnlyWithFinishInOneWrite) {
  tStatus2 status;
  cdo->programTrigger2(1, 1, status);
  cdo->programStartTrigger(1, 0, 0, status);
  ASSERT_EQ(status.getCode(), 0);
  // The two program calls above may log writes to the same register; clearing here leaves only the
  // undo and finish traffic to count.
  window().clearLog();
  cdo->undoTrigger2(status);
  cdo->undoStartTrigger(status);
  cdo->undoTrigger1(0, status);
  EXPECT_EQ(writesAt(doRegister(0x18)).size(), 0u) << "soft copy only";
  cdo->finish(status);
  ASSERT_EQ(status.getCode(), 0);
  const std::vector<uint64_t> writes = writesAt(doRegister(0x18));
  ASSERT_EQ(writes.size(), 1u);
  // The masks cover the code fields only, bits 26 to 31 and then 18 to 23. The polarity bits 25
  // and 17 are not checked.
  EXPECT_EQ(writes[0] & 0xFC000000u, 0u) << "trigger 2's code cleared";
  EXPECT_EQ(writes[0] & 0x00FC0000u, 0u) << "the start trigger's code cleared";
  cdo->finish(status);
  // The log was not cleared in between, so a count still at one means the second finish added
  // nothing.
  EXPECT_EQ(writesAt(doRegister(0x18)).size(), 1u) << "nothing dirty: no second write";
}

TEST_F(tTranslators, TheStrobeKeepsBits0To11AndTheCodesAreTheBlocks) {
  tStatus2 status;
  cdo->writeStrobe(0xFFFF, status);
  EXPECT_EQ(writesAt(doRegister(0x30)), (std::vector<uint64_t>{0xFFF}));
  EXPECT_EQ(cdi->errorForStatusBit11(), -200715);
  EXPECT_EQ(cdi->errorForStatusBit15(), -50152) << "as given for the DI block, not the AI block's -201319";
  EXPECT_EQ(cdo->getErrorCode(), -200716);
}

TEST_F(tTranslators, TheDIRegistersOfTheCorrelatedInput) {
  tStatus2 status;
  cdi->resetRegisters(status);
  // Of bits 14 and 15, the reset must leave 15 set and 14 clear.
  EXPECT_EQ(window().writtenValue(diRegister(0x04), 4) & 0xC000u, 0x8000u) << "32-bit samples";
  cdi->setFiniteFlag(1, status);
  EXPECT_EQ(window().writtenValue(diRegister(0x00), 1) & 0x80u, 0x80u);
  inTimer->pushSample(0x12345678);
  inTimer->pushSample(0xABCDEF01);
  // Samples come out in the order pushed, one per read whatever its width: the 32-bit read takes
  // the first whole, and the 16-bit read returns the low half of the second, 0xABCDEF01.
  EXPECT_EQ(cdi->readData32(status), 0x12345678u);
  EXPECT_EQ(cdi->readData16(status), 0xEF01u);
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(tTranslators, NothingOnAFailedStatus) {
  tStatus2 status;
  // With an error already in the status, each call must return without touching the bus, the read
  // must give 0, and the first error must still be there at the end.
  setStatus(status, kErrValueTooLarge, "test", 1);
  cdi->setTriggerASelect(1, 1, status);
  cdi->resetRegisters(status);
  cdi->setFiniteFlag(1, status);
  EXPECT_EQ(cdi->readData32(status), 0u);
  cdo->programTrigger1(1, 1, status);
  cdo->writeStrobe(1, status);
  cdo->finish(status);
  EXPECT_EQ(window().accessCount(), 0u);
  EXPECT_EQ(status.getCode(), kErrValueTooLarge);
}

}  // namespace
}  // namespace nCDIOTest
