/*
 * Maps output-side selections, polarities and modes to register codes through constant tables and
 * one shared lookup. The AO and CDO selects have separate segment arrays because their gaps fall
 * at different input numbers, while the plain flags share one array and differ only in what a
 * refusal reports. Each public function binds one table and keeps no state, so calls do not depend
 * on each other.
 */
#include "primitives/translators/outputEnumTranslators.h"

#include "primitives/translators/enumTable.h"

namespace {

using nEnumTranslation::makeTable;
using nEnumTranslation::tEnumTable;
using nEnumTranslation::tSegment;
using nEnumTranslation::translate;

constexpr const char* kSource = kOutputEnumTranslatorsSource;

// {first, last, shift}: the accepted runs in ascending order; a remapped
// value is a run of one whose shift lands it on its code.
constexpr tSegment kTwoBits[] = {{0, 3, 0}};
constexpr tSegment kBoolean[] = {{0, 1, 0}};
constexpr tSegment kThreeModes[] = {{0, 2, 0}};
// Folds 2 onto 1, since a one-bit field has no room for a third code.
constexpr tSegment kTwoOnOne[] = {{0, 1, 0}, {2, 2, 1 - 2}};

// Fills all 32 codes once, with 0 going to 28, 32 to 0, 33 to 18 and 34 to 31. Inputs 18, 28 and
// 31 are refused. Unlike in the in-timer select, 19 keeps its number, so the two tables are not
// interchangeable.
constexpr tSegment kUpdateClockSegments[] = {{0, 0, 28},       {1, 17, 0},      {19, 27, 0},      {29, 30, 0},
                                             {32, 32, 0 - 32}, {33, 33, 18 - 33}, {34, 34, 31 - 34}};

// The route numbers above 31 close the gaps the block's own codes leave.
constexpr tSegment kAOTrigger2Segments[] = {{0, 27, 0},  {30, 31, 0},  {32, 33, 28 - 32}, {34, 46, -2},
                                            {48, 63, -3}, {65, 65, 61 - 65}};
// The gap is at 46 here and at 47 for AO, so from 47 on the two differ: 48 gives 45 in both, but
// 47 gives 44 here and is refused there. The top code 61 comes from 64, where AO takes it from 65.
constexpr tSegment kCDOTrigger2Segments[] = {{0, 27, 0}, {30, 31, 0}, {32, 33, 28 - 32}, {34, 45, -2}, {47, 64, -3}};
// 32 fills code 18, and 33 and 34 fill 28 and 29. 46 gives 43 and 48 gives 45, so code 44 is never
// produced.
constexpr tSegment kAOStartSegments[] = {{0, 17, 0},       {19, 27, 0},       {30, 31, 0},  {32, 32, 18 - 32},
                                         {33, 34, 28 - 33}, {35, 46, -3},     {48, 64, -3}};
// 47 has a run of its own with shift -4 to land on 43. With the -3 of its neighbours it would give
// 44, a code this table leaves out.
constexpr tSegment kCDOStartSegments[] = {{0, 17, 0},   {19, 27, 0},       {30, 31, 0},  {32, 32, 18 - 32},
                                          {33, 34, 28 - 33}, {35, 45, -3}, {47, 47, 43 - 47}, {48, 64, -3}};
// 32 and 33 fill codes 18 and 19 here, not 28 and 29 as for trigger 2, so codes 28 and 29 are
// never produced.
constexpr tSegment kAOTrigger1Segments[] = {{0, 17, 0},   {20, 27, 0},  {30, 31, 0},
                                            {32, 33, 18 - 32}, {34, 46, -2}, {48, 63, -3}};
// Follows the AO table up to 45, then refuses 46 and accepts 47 as 44.
constexpr tSegment kCDOTrigger1Segments[] = {{0, 17, 0},   {20, 27, 0},  {30, 31, 0},
                                             {32, 33, 18 - 32}, {34, 45, -2}, {47, 63, -3}};

constexpr tEnumTable kFIFOMode = makeTable(kTwoBits, kSource, 74, 0, 2);
// A refusal gives 28, which is also the code for input 0, so the field value alone does not reveal
// it.
constexpr tEnumTable kUpdateClockSelect = makeTable(kUpdateClockSegments, kSource, 124, 28, 5);
constexpr tEnumTable kAOTrigger2 = makeTable(kAOTrigger2Segments, kSource, 202, 0, 6);
constexpr tEnumTable kCDOTrigger2 = makeTable(kCDOTrigger2Segments, kSource, 278, 0, 6);
constexpr tEnumTable kAOStart = makeTable(kAOStartSegments, kSource, 355, 0, 6);
constexpr tEnumTable kCDOStart = makeTable(kCDOStartSegments, kSource, 430, 0, 6);
constexpr tEnumTable kAOTrigger1 = makeTable(kAOTrigger1Segments, kSource, 505, 0, 6);
constexpr tEnumTable kCDOTrigger1 = makeTable(kCDOTrigger1Segments, kSource, 578, 0, 6);
constexpr tEnumTable kAOTriggerPolarity = makeTable(kBoolean, kSource, 604, 0, 1);
constexpr tEnumTable kCDOTriggerPolarity = makeTable(kBoolean, kSource, 620, 0, 1);
constexpr tEnumTable kUpdateClockPolarity = makeTable(kBoolean, kSource, 636, 0, 1);
constexpr tEnumTable kAOTrigger1Polarity = makeTable(kBoolean, kSource, 654, 0, 1);
constexpr tEnumTable kCDOTrigger1Polarity = makeTable(kBoolean, kSource, 670, 0, 1);
// The one-bit width makes the compile-time check reject any segment that would let 2 through
// unshifted.
constexpr tEnumTable kUpdateClockMode = makeTable(kTwoOnOne, kSource, 689, 0, 1);
constexpr tEnumTable kModeFlag = makeTable(kBoolean, kSource, 707, 0, 1);
constexpr tEnumTable kStartTriggerMode = makeTable(kThreeModes, kSource, 726, 0, 2);
constexpr tEnumTable kDACBit6 = makeTable(kTwoOnOne, kSource, 32, 0, 1);
constexpr tEnumTable kDACBit7 = makeTable(kBoolean, kSource, 50, 0, 1);

// A table missing from this list still compiles and works, but its segments go unchecked.
constexpr const tEnumTable* kAllTables[] = {
    &kFIFOMode,           &kUpdateClockSelect,  &kAOTrigger2,          &kCDOTrigger2,        &kAOStart,
    &kCDOStart,           &kAOTrigger1,         &kCDOTrigger1,         &kAOTriggerPolarity,  &kCDOTriggerPolarity,
    &kUpdateClockPolarity, &kAOTrigger1Polarity, &kCDOTrigger1Polarity, &kUpdateClockMode,    &kModeFlag,
    &kStartTriggerMode,   &kDACBit6,            &kDACBit7};
// Makes a bad edit, such as a shift that takes a code below zero or past the field, a build error
// and not a wrong register value.
static_assert(nEnumTranslation::allWellFormed(kAllTables), "an output translation table is out of order or too wide");

}  // namespace

uint32_t translateOutputFIFOMode(uint32_t v, const tStatusRef& s) { return translate(kFIFOMode, v, s); }
uint32_t translateUpdateClockSelect(uint32_t v, const tStatusRef& s) { return translate(kUpdateClockSelect, v, s); }
// For example, 34 gives 32, 48 gives 45 and 65 gives 61, while 47 and 64 fall between runs and are
// refused with 0.
uint32_t translateAOTrigger2Select(uint32_t v, const tStatusRef& s) { return translate(kAOTrigger2, v, s); }
uint32_t translateCDOTrigger2Select(uint32_t v, const tStatusRef& s) { return translate(kCDOTrigger2, v, s); }
// For example, 33 gives 33 - 5 = 28, while 28 itself is refused, so the argument must be a route
// number and not a code.
uint32_t translateAOStartTriggerSelect(uint32_t v, const tStatusRef& s) { return translate(kAOStart, v, s); }
uint32_t translateCDOStartTriggerSelect(uint32_t v, const tStatusRef& s) { return translate(kCDOStart, v, s); }
uint32_t translateAOTrigger1Select(uint32_t v, const tStatusRef& s) { return translate(kAOTrigger1, v, s); }
uint32_t translateCDOTrigger1Select(uint32_t v, const tStatusRef& s) { return translate(kCDOTrigger1, v, s); }
uint32_t translateAOTriggerPolarity(uint32_t v, const tStatusRef& s) { return translate(kAOTriggerPolarity, v, s); }
uint32_t translateCDOTriggerPolarity(uint32_t v, const tStatusRef& s) { return translate(kCDOTriggerPolarity, v, s); }
uint32_t translateAOTrigger1Polarity(uint32_t v, const tStatusRef& s) { return translate(kAOTrigger1Polarity, v, s); }
uint32_t translateCDOTrigger1Polarity(uint32_t v, const tStatusRef& s) {
  return translate(kCDOTrigger1Polarity, v, s);
}
// 3 is refused with 0 although the field has two bits.
uint32_t translateStartTriggerMode(uint32_t v, const tStatusRef& s) { return translate(kStartTriggerMode, v, s); }
uint32_t translateUpdateClockPolarity(uint32_t v, const tStatusRef& s) {
  return translate(kUpdateClockPolarity, v, s);
}
// Inputs 1 and 2 return the same code, so a caller that must tell them apart has to keep the
// original value.
uint32_t translateUpdateClockMode(uint32_t v, const tStatusRef& s) { return translate(kUpdateClockMode, v, s); }
uint32_t translateOutputModeFlag(uint32_t v, const tStatusRef& s) { return translate(kModeFlag, v, s); }
uint32_t translateDACConfigurationBit6(uint32_t v, const tStatusRef& s) { return translate(kDACBit6, v, s); }
// Unlike bit 6, this refuses 2 and yields 0.
uint32_t translateDACConfigurationBit7(uint32_t v, const tStatusRef& s) { return translate(kDACBit7, v, s); }
