// Every value of every enum translator against the documentation's tables,
// transcribed a second time here in their own words: each accepted value
// gives its code with the status untouched, each refused value the
// translator's failure result with kErrNotAllowed under its source and line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "primitives/translators/analogTriggerEnumTranslators.h"
#include "primitives/translators/inputEnumTranslators.h"
#include "primitives/translators/outputEnumTranslators.h"
#include "status/tStatus2.h"
#include "support/status.h"
#include "testkit/statusProbes.h"
#include "transcription.h"

namespace {

using nTestStatus::componentOf;
using nTestStatus::fileOf;
using nTestStatus::lineOf;

using tTranslator = uint32_t (*)(uint32_t, const tStatusRef&);

// One translator with all that is expected of it. The rules and refused texts use the grammar that
// nTranscription::parse reads, and between them they must place a value exactly once, which sweep
// checks for the values it tries. The last three fields describe a refusal: the source name and
// line the status must carry, and the value the translator still returns.
struct tRow {
  const char* name;
  tTranslator translate;
  const char* rules;
  const char* refused;
  const char* source;
  // Compared exactly with the line held in the refused status, so a row has to change whenever
  // that reported number does.
  uint32_t line;
  // Rows that leave this out expect 0 on a refusal. The in-timer and update-clock selects expect
  // 28 and analog trigger field B expects 1; in all tables this is also the code of an accepted 0,
  // so the result alone does not reveal a refusal.
  uint32_t failureResult = 0;
};

// Source names in the form fileOf returns them for a refused status.
constexpr const char* kIn = "inputenumtranslators";
constexpr const char* kOut = "outputenumtranslators";
constexpr const char* kTrig = "analogtriggerenumtranslators";

// The input table: accepted values, the ones remapped, the refused ones.
const std::vector<tRow> kInputRows = {
    {"FIFO mode", translateInputFIFOMode, "0..3 =", ">3", kIn, 88},
    {"AI polarity", translateAIPolarity, "0, 1 =", ">1", kIn, 172},
    {"DI polarity", translateDIPolarity, "0, 1 =", ">1", kIn, 188},
    {"AI clock select", translateAIClockSelect, "0..63 except 29, 40, 61 =; 62 -> 40; 63 -> 29", "29, 40, 61, >63",
     kIn, 363},
    {"DI clock select", translateDIClockSelect, "0..61 =", ">61", kIn, 439},
    {"generic clock select", translateGenericClockSelect,
     "0..63 except 41, 42, 61 =; 29 -> 42; 40 -> 41; 62 -> 40; 63 -> 29", "41, 42, 61, >63", kIn, 514},
    {"AI trigger-A select", translateAITriggerASelect, "0..61 except 28, 29, 40 =; 61 -> 40", "28, 29, 40, >61", kIn,
     607},
    {"DI trigger-A select", translateDITriggerASelect, "0..60 except 28, 29 =", "28, 29, >60", kIn, 680},
    {"generic trigger-A select", translateGenericTriggerASelect, "0..61 except 28, 29, 41, 42 =; 40 -> 41; 61 -> 40",
     "28, 29, 41, 42, >61", kIn, 752},
    {"AI trigger-B select", translateAITriggerBSelect, "0..61 except 29, 32..35, 40 =; 61 -> 40",
     "29, 32..35, 40, >61", kIn, 824},
    {"DI trigger-B select", translateDITriggerBSelect, "0..60 except 29, 32..35 =", "29, 32..35, >60", kIn, 894},
    {"generic trigger-B select", translateGenericTriggerBSelect,
     "0..61 except 29, 32..35, 41, 42 =; 40 -> 41; 61 -> 40", "29, 32..35, 41, 42, >61", kIn, 963},
    {"AI start select", translateAIStartSelect, "0..61 except 29, 32..35, 40 =; 61 -> 40", "29, 32..35, 40, >61", kIn,
     1035},
    {"DI start select", translateDIStartSelect, "0..60 except 29, 32..35 =", "29, 32..35, >60", kIn, 1105},
    {"generic start select", translateGenericStartSelect, "0..61 except 29, 32..35, 41, 42 =; 40 -> 41; 61 -> 40",
     "29, 32..35, 41, 42, >61", kIn, 1174},
    {"in-timer select", translateInTimerSelect,
     "1..17, 19..27, 29, 30, 0, 32, 33, 34 =; 0 -> 28; 19 -> 18; 32 -> 0; 33 -> 19; 34 -> 31", "18, 28, 31, >34", kIn,
     1242, 28},
    {"end mode", translateInputEndMode, "0, 1, 2 =", ">2", kIn, 1263},
    {"2-bit line field", translateInTimerLineField, "0..3 =", ">3", kIn, 1287},
    {"divideEnable", checkDivideEnable, "0, 1 =", ">1", kIn, 32},
    {"auxiliaryEnable", checkAuxiliaryEnable, "0, 1 =", ">1", kIn, 50},
    {"route 15", checkInputRoute15, "0, 1 =", ">1", kIn, 68},
    {"route 11", checkInputRoute11, "0, 1 =", ">1", kIn, 220},
    {"timerBit24Enable", checkTimerBit24Enable, "0, 1 =", ">1", kIn, 532},
    {"route 12", checkInputRoute12, "0, 1 =", ">1", kIn, 1192},
};

// The output table: value -> result, and the rejected values.
const std::vector<tRow> kOutputRows = {
    {"translateFIFOMode", translateOutputFIFOMode, "0..3 =", ">3", kOut, 74},
    {"translateUpdateClockSelect", translateUpdateClockSelect,
     "0 -> 28; 1..17, 19..27, 29, 30 =; 32 -> 0; 33 -> 18; 34 -> 31", "18, 28, 31, >34", kOut, 124, 28},
    {"translateAOTrigger2Select", translateAOTrigger2Select,
     "0..27, 30, 31 =; 32 -> 28; 33 -> 29; 34..46 -> v - 2; 48..63 -> v - 3; 65 -> 61", "28, 29, 47, 64, >65", kOut,
     202},
    {"translateCDOTrigger2Select", translateCDOTrigger2Select,
     "0..27, 30, 31 =; 32 -> 28; 33 -> 29; 34..45 -> v - 2; 47..64 -> v - 3", "28, 29, 46, >64", kOut, 278},
    {"translateAOStartTriggerSelect", translateAOStartTriggerSelect,
     "0..17, 19..27, 30, 31 =; 32 -> 18; 33 -> 28; 34 -> 29; 35..46 -> v - 3; 48..64 -> v - 3", "18, 28, 29, 47, >64",
     kOut, 355},
    {"translateCDOStartTriggerSelect", translateCDOStartTriggerSelect,
     "0..17, 19..27, 30, 31 =; 32 -> 18; 33 -> 28; 34 -> 29; 35..45 -> v - 3; 47 -> 43; 48..64 -> v - 3",
     "18, 28, 29, 46, >64", kOut, 430},
    {"translateAOTrigger1Select", translateAOTrigger1Select,
     "0..17, 20..27, 30, 31 =; 32 -> 18; 33 -> 19; 34..46 -> v - 2; 48..63 -> v - 3", "18, 19, 28, 29, 47, >63", kOut,
     505},
    {"translateCDOTrigger1Select", translateCDOTrigger1Select,
     "0..17, 20..27, 30, 31 =; 32 -> 18; 33 -> 19; 34..45 -> v - 2; 47..63 -> v - 3", "18, 19, 28, 29, 46, >63", kOut,
     578},
    {"translateAOTriggerPolarity", translateAOTriggerPolarity, "0, 1 =", ">1", kOut, 604},
    {"translateCDOTriggerPolarity", translateCDOTriggerPolarity, "0, 1 =", ">1", kOut, 620},
    {"translateAOTrigger1Polarity", translateAOTrigger1Polarity, "0, 1 =", ">1", kOut, 654},
    {"translateCDOTrigger1Polarity", translateCDOTrigger1Polarity, "0, 1 =", ">1", kOut, 670},
    {"translateStartTriggerMode", translateStartTriggerMode, "0, 1, 2 =", ">2", kOut, 726},
    {"update-clock polarity", translateUpdateClockPolarity, "0, 1 =", ">1", kOut, 636},
    {"update-clock mode", translateUpdateClockMode, "0 -> 0; 1, 2 -> 1", ">2", kOut, 689},
    {"mode flag", translateOutputModeFlag, "0, 1 =", ">1", kOut, 707},
    // The AO channel's settings 1 and 2 (configuration bits 6 and 7).
    {"DAC setting 1", translateDACConfigurationBit6, "0 -> 0; 1, 2 -> 1", ">2", kOut, 32},
    {"DAC setting 2", translateDACConfigurationBit7, "0, 1 =", ">1", kOut, 50},
};

// tRow holds a plain function pointer with a uint32_t result. The cast brings this translator's
// result to that type, so that it can stand in the same table as the others.
uint32_t fieldB(uint32_t value, const tStatusRef& status) {
  return static_cast<uint32_t>(translateAnalogTriggerFieldB(value, status));
}

// Neither table is an identity: field A skips codes, with 3 giving 4 and 4 giving 6, and field B
// gives 1 for both 0 and 2. Since 1 is also field B's failure result, only the status separates a
// refused 5 from an accepted 2.
const std::vector<tRow> kAnalogTriggerRows = {
    {"translateAnalogTriggerFieldA", translateAnalogTriggerFieldA, "0 -> 0; 1 -> 1; 2 -> 2; 3 -> 4; 4 -> 6", ">4",
     kTrig, 32, 0},
    {"translateAnalogTriggerFieldB", fieldB, "0 -> 1; 1 -> 0; 2 -> 1; 3 -> 2; 4 -> 3", ">4", kTrig, 53, 1},
};

// Every value up to two past the largest one the table names, and values
// far outside it.
void sweep(const tRow& row) {
  SCOPED_TRACE(row.name);
  const nTranscription::tTable table = nTranscription::parse(row.rules, row.refused);
  std::vector<uint32_t> values;
  // An open refusal such as ">63" counts as naming 64, its first value, so that table is swept
  // from 0 to 66. A table ending in ">3" is swept from 0 to 6.
  for (uint32_t v = 0; v <= table.highestNamed + 2; ++v) values.push_back(v);
  // These lie on both sides of the sign bit and at the very top of the range, where a signed
  // comparison or a narrowed value would let a refused input through.
  for (uint32_t v : {1000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu}) values.push_back(v);
  uint32_t acceptedCount = 0;
  for (uint32_t v : values) {
    SCOPED_TRACE(testing::Message() << "value " << v);
    const auto accepted = table.accepted.find(v);
    const bool refused = nTranscription::inRuns(table.refused, v);
    // Both sides are bools, so this demands exactly one of them: a value named twice or not at all
    // fails. It has to stop the sweep, because the accepted branch below dereferences the
    // iterator, which would be the end iterator for a value in neither list.
    ASSERT_NE(accepted != table.accepted.end(), refused) << "the transcription must accept or refuse every value";
    // A new status for each value, since an error left by one refusal would stay in place and hide
    // the outcome of the next value.
    tStatus2 status;
    const uint32_t code = row.translate(v, tStatusRef::of(status));
    if (!refused) {
      ++acceptedCount;
      EXPECT_EQ(code, accepted->second);
      EXPECT_EQ(status.getCode(), 0);
    } else {
      // The returned value is checked as well as the status, because a caller that goes on after a
      // refusal gets this value.
      EXPECT_EQ(code, row.failureResult);
      EXPECT_EQ(status.getCode(), -50150);
      EXPECT_EQ(fileOf(status), row.source);
      EXPECT_EQ(lineOf(status), row.line);
      EXPECT_EQ(componentOf(status), "vqtesslk");
    }
  }
  // Shows that the sweep reached all entries of the accepted map, so no rule went untested because
  // its values lay outside the swept range.
  EXPECT_EQ(acceptedCount, table.accepted.size());
}

TEST(InputEnumTranslators, EveryValueFollowsItsTable) {
  // The ASSERT in sweep returns from sweep only, so a row with a faulty transcription does not
  // keep the later rows from running.
  for (const tRow& row : kInputRows) sweep(row);
}

TEST(OutputEnumTranslators, EveryValueFollowsItsTable) {
  for (const tRow& row : kOutputRows) sweep(row);
}

TEST(AnalogTriggerEnumTranslators, EveryValueFollowsItsTable) {
  for (const tRow& row : kAnalogTriggerRows) sweep(row);
}

// A select field is 6 bits wide: no accepted value may produce a code that
// does not fit, and the start-trigger selects leave 44 unused.
TEST(OutputEnumTranslators, SelectCodesFitTheirFieldAndStartTriggersSkip44) {
  for (const tRow& row : kOutputRows) {
    const nTranscription::tTable table = nTranscription::parse(row.rules, row.refused);
    // The map supplies only the values to try. The code checked is the one the translator returns,
    // not the transcribed one.
    for (const auto& [value, code] : table.accepted) {
      tStatus2 status;
      // 64 is 2 to the power 6, the first code too wide for the field. The largest input in these
      // tables, 65 for AO trigger 2, comes down to 61.
      EXPECT_LT(row.translate(value, tStatusRef::of(status)), 64u) << row.name << " " << value;
    }
  }
  for (tTranslator start : {translateAOStartTriggerSelect, translateCDOStartTriggerSelect}) {
    // Goes over plain numbers instead of the transcribed table and lets the status pick out the
    // accepted ones. For AO, 46 gives 43 and 48 gives 45; for CDO, 47 gives 43 and 48 gives 45, so
    // 44 is passed over in both.
    for (uint32_t v = 0; v <= 66; ++v) {
      tStatus2 status;
      uint32_t code = start(v, tStatusRef::of(status));
      if (status.getCode() == 0) {
        EXPECT_NE(code, 44u) << v;
      }
    }
  }
}

// The translators never look at the status first: an accepted value
// translates over an error, a refusal leaves an earlier error in place and
// replaces a warning.
TEST(EnumTranslators, StatusAlreadyHeldFollowsTheMergeRule) {
  // Pointers, so that the three tables are not copied into the list.
  for (const std::vector<tRow>* rows : {&kInputRows, &kOutputRows, &kAnalogTriggerRows}) {
    for (const tRow& row : *rows) {
      SCOPED_TRACE(row.name);
      const nTranscription::tTable table = nTranscription::parse(row.rules, row.refused);
      // The largest accepted value is used because its code differs from the failure result in all
      // rows, for example 34 giving 31 against 28 for the in-timer select. The value 0 would give
      // the failure result itself and prove nothing here.
      const auto [value, code] = *table.accepted.rbegin();

      tStatus2 earlier;
      earlier.setCode(-50004, "caller", "earlier", 7);
      EXPECT_EQ(row.translate(value, tStatusRef::of(earlier)), code);
      // The refusal still returns its failure result, although the status keeps the code and
      // source of the error that came first.
      EXPECT_EQ(row.translate(0xFFFFFFFFu, tStatusRef::of(earlier)), row.failureResult);
      EXPECT_EQ(earlier.getCode(), -50004);
      EXPECT_EQ(fileOf(earlier), "earlier");

      tStatus2 warned;
      // A positive code is a warning, which ranks below an error, so the refusal must replace it
      // together with its line: the 7 set here gives way to the row's line.
      warned.setCode(52012, "caller", "earlier", 7);
      row.translate(0xFFFFFFFFu, tStatusRef::of(warned));
      EXPECT_EQ(warned.getCode(), -50150);
      EXPECT_EQ(lineOf(warned), row.line);
    }
  }
}

// Any status kind can take a refusal: a plain code as the register layer's
// callers hold one.
TEST(EnumTranslators, ARefusalReachesAPlainCode) {
  int32_t code = 0;
  // 28 is also the code of an accepted 0 in this table, so the check of the plain code below is
  // what proves the refusal.
  EXPECT_EQ(translateInTimerSelect(18, tStatusRef::of(code)), 28u);
  EXPECT_EQ(code, -50150);
}

}  // namespace
