/*
 * Turns input-side setting and route values into register codes by looking each one up in a
 * constant table. Segment arrays say which values are accepted and how they shift; each table
 * joins one array to a failure result, a field width and the identity that a refusal reports. The
 * public functions only pick a table and hand it to the shared lookup, so behaviour is changed in
 * the data and not in the functions. Nothing here is written at run time, and calls may come in
 * any order.
 */
#include "primitives/translators/inputEnumTranslators.h"

#include "primitives/translators/enumTable.h"

namespace {

using nEnumTranslation::makeTable;
using nEnumTranslation::tEnumTable;
using nEnumTranslation::tSegment;
using nEnumTranslation::translate;

constexpr const char* kSource = kInputEnumTranslatorsSource;

// {first, last, shift}: the accepted runs in ascending order; a remapped
// value is a run of one whose shift lands it on its code.
constexpr tSegment kTwoBits[] = {{0, 3, 0}};
constexpr tSegment kBoolean[] = {{0, 1, 0}};
// Value 3 would fit a two-bit field but is refused: the segments decide what is accepted, and the
// width only bounds the codes.
constexpr tSegment kThreeModes[] = {{0, 2, 0}};

// The AI block's own select codes sit where the route numbers 29 and 40 are:
// 62 and 63 land there, and the generic table moves 29 and 40 to 42 and 41.
constexpr tSegment kAIClockSegments[] = {{0, 28, 0}, {30, 39, 0}, {41, 60, 0}, {62, 62, 40 - 62}, {63, 63, 29 - 63}};
// Route numbers 29 and 40 pass unchanged here, unlike in the AI and generic tables. 62 and 63 are
// refused although they would fit six bits.
constexpr tSegment kDIClockSegments[] = {{0, 61, 0}};
// Inputs 41 and 42 are refused because their codes belong to 40 and 29. With 62 going to 40 and 63
// to 29, the accepted values cover codes 0 to 60 with no code used twice.
constexpr tSegment kGenericClockSegments[] = {{0, 28, 0},  {29, 29, 42 - 29}, {30, 39, 0},      {40, 40, 41 - 40},
                                              {43, 60, 0}, {62, 62, 40 - 62}, {63, 63, 29 - 63}};

// 28, 29 and 40 are refused. Code 40 is reached only through 61, as 61 + (40 - 61) = 40.
constexpr tSegment kAITriggerASegments[] = {{0, 27, 0}, {30, 39, 0}, {41, 60, 0}, {61, 61, 40 - 61}};
// 40 keeps its own number here, so 61 has no remapping and is refused.
constexpr tSegment kDITriggerASegments[] = {{0, 27, 0}, {30, 60, 0}};
// 40 must move to 41 because 61 takes code 40. Inputs 41 and 42 are both refused, although no
// value lands on code 42 in this table.
constexpr tSegment kGenericTriggerASegments[] = {
    {0, 27, 0}, {30, 39, 0}, {40, 40, 41 - 40}, {43, 60, 0}, {61, 61, 40 - 61}};

// Trigger B and the start select take the same values.
constexpr tSegment kAITriggerBSegments[] = {{0, 28, 0}, {30, 31, 0}, {36, 39, 0}, {41, 60, 0}, {61, 61, 40 - 61}};
// Differs from trigger A in accepting 28 and in refusing 32 to 35.
constexpr tSegment kDITriggerBSegments[] = {{0, 28, 0}, {30, 31, 0}, {36, 60, 0}};
constexpr tSegment kGenericTriggerBSegments[] = {{0, 28, 0},       {30, 31, 0},  {36, 39, 0},
                                                 {40, 40, 41 - 40}, {43, 60, 0}, {61, 61, 40 - 61}};

// The accepted values fill all 32 codes of the five-bit field exactly once: 0 goes to 28, 19 to
// 18, 32 to 0, 33 to 19 and 34 to 31. Inputs 18, 28 and 31 are refused, so a new input could only
// share a code that is already taken.
constexpr tSegment kInTimerSelectSegments[] = {{0, 0, 28},       {1, 17, 0},       {19, 19, 18 - 19},
                                               {20, 27, 0},      {29, 30, 0},      {32, 32, 0 - 32},
                                               {33, 33, 19 - 33}, {34, 34, 31 - 34}};

// The number after the source is part of what a refusal reports, and callers compare it, so it
// must stay as it is. It is also why translators with identical segments still have a table each.
constexpr tEnumTable kFIFOMode = makeTable(kTwoBits, kSource, 88, 0, 2);
constexpr tEnumTable kAIPolarity = makeTable(kBoolean, kSource, 172, 0, 1);
constexpr tEnumTable kDIPolarity = makeTable(kBoolean, kSource, 188, 0, 1);
constexpr tEnumTable kAIClock = makeTable(kAIClockSegments, kSource, 363, 0, 6);
constexpr tEnumTable kDIClock = makeTable(kDIClockSegments, kSource, 439, 0, 6);
constexpr tEnumTable kGenericClock = makeTable(kGenericClockSegments, kSource, 514, 0, 6);
constexpr tEnumTable kAITriggerA = makeTable(kAITriggerASegments, kSource, 607, 0, 6);
constexpr tEnumTable kDITriggerA = makeTable(kDITriggerASegments, kSource, 680, 0, 6);
constexpr tEnumTable kGenericTriggerA = makeTable(kGenericTriggerASegments, kSource, 752, 0, 6);
constexpr tEnumTable kAITriggerB = makeTable(kAITriggerBSegments, kSource, 824, 0, 6);
constexpr tEnumTable kDITriggerB = makeTable(kDITriggerBSegments, kSource, 894, 0, 6);
constexpr tEnumTable kGenericTriggerB = makeTable(kGenericTriggerBSegments, kSource, 963, 0, 6);
// The start tables point at the trigger B segments, so an edit to those arrays changes both
// selects.
constexpr tEnumTable kAIStart = makeTable(kAITriggerBSegments, kSource, 1035, 0, 6);
constexpr tEnumTable kDIStart = makeTable(kDITriggerBSegments, kSource, 1105, 0, 6);
constexpr tEnumTable kGenericStart = makeTable(kGenericTriggerBSegments, kSource, 1174, 0, 6);
// The failure result 28 is also the code for input 0, so a refused value programs the same
// selection as 0 and only the status shows the difference.
constexpr tEnumTable kInTimerSelect = makeTable(kInTimerSelectSegments, kSource, 1242, 28, 5);
constexpr tEnumTable kEndMode = makeTable(kThreeModes, kSource, 1263, 0, 2);
constexpr tEnumTable kLineField = makeTable(kTwoBits, kSource, 1287, 0, 2);

constexpr tEnumTable kDivideEnable = makeTable(kBoolean, kSource, 32, 0, 1);
constexpr tEnumTable kAuxiliaryEnable = makeTable(kBoolean, kSource, 50, 0, 1);
constexpr tEnumTable kRoute15 = makeTable(kBoolean, kSource, 68, 0, 1);
constexpr tEnumTable kRoute11 = makeTable(kBoolean, kSource, 220, 0, 1);
constexpr tEnumTable kTimerBit24Enable = makeTable(kBoolean, kSource, 532, 0, 1);
constexpr tEnumTable kRoute12 = makeTable(kBoolean, kSource, 1192, 0, 1);

// The check below sees only the tables listed here, so a new table must be added to this list to
// be covered.
constexpr const tEnumTable* kAllTables[] = {
    &kFIFOMode,     &kAIPolarity,      &kDIPolarity,  &kAIClock,         &kDIClock,   &kGenericClock,
    &kAITriggerA,   &kDITriggerA,      &kGenericTriggerA, &kAITriggerB,  &kDITriggerB, &kGenericTriggerB,
    &kAIStart,      &kDIStart,         &kGenericStart, &kInTimerSelect,  &kEndMode,   &kLineField,
    &kDivideEnable, &kAuxiliaryEnable, &kRoute15,     &kRoute11,         &kTimerBit24Enable, &kRoute12};
// Order matters because the lookup stops at the first segment that starts above the value: a
// segment placed too late would never be reached. Two inputs sharing one code pass this check.
static_assert(nEnumTranslation::allWellFormed(kAllTables), "an input translation table is out of order or too wide");

}  // namespace

// All four values of the two-bit field are accepted. A larger value is refused and not masked, so
// 4 gives 0 with an error.
uint32_t translateInputFIFOMode(uint32_t v, const tStatusRef& s) { return translate(kFIFOMode, v, s); }
uint32_t translateAIPolarity(uint32_t v, const tStatusRef& s) { return translate(kAIPolarity, v, s); }
uint32_t translateDIPolarity(uint32_t v, const tStatusRef& s) { return translate(kDIPolarity, v, s); }
// For example, 62 passes over the first three runs and gives 62 - 22 = 40, while 61 lies below the
// run at 62 and is refused with 0.
uint32_t translateAIClockSelect(uint32_t v, const tStatusRef& s) { return translate(kAIClock, v, s); }
uint32_t translateDIClockSelect(uint32_t v, const tStatusRef& s) { return translate(kDIClock, v, s); }
// For example, 40 gives 41, but 41 itself falls between the runs at 40 and 43 and is refused, so a
// translated code must not be translated again.
uint32_t translateGenericClockSelect(uint32_t v, const tStatusRef& s) { return translate(kGenericClock, v, s); }
uint32_t translateAITriggerASelect(uint32_t v, const tStatusRef& s) { return translate(kAITriggerA, v, s); }
uint32_t translateDITriggerASelect(uint32_t v, const tStatusRef& s) { return translate(kDITriggerA, v, s); }
uint32_t translateGenericTriggerASelect(uint32_t v, const tStatusRef& s) { return translate(kGenericTriggerA, v, s); }
uint32_t translateAITriggerBSelect(uint32_t v, const tStatusRef& s) { return translate(kAITriggerB, v, s); }
uint32_t translateDITriggerBSelect(uint32_t v, const tStatusRef& s) { return translate(kDITriggerB, v, s); }
uint32_t translateGenericTriggerBSelect(uint32_t v, const tStatusRef& s) { return translate(kGenericTriggerB, v, s); }
uint32_t translateAIStartSelect(uint32_t v, const tStatusRef& s) { return translate(kAIStart, v, s); }
uint32_t translateDIStartSelect(uint32_t v, const tStatusRef& s) { return translate(kDIStart, v, s); }
uint32_t translateGenericStartSelect(uint32_t v, const tStatusRef& s) { return translate(kGenericStart, v, s); }
// For example, 33 gives 33 - 14 = 19, while 18 lies below the run at 19 and is refused with 28.
uint32_t translateInTimerSelect(uint32_t v, const tStatusRef& s) { return translate(kInTimerSelect, v, s); }
uint32_t translateInputEndMode(uint32_t v, const tStatusRef& s) { return translate(kEndMode, v, s); }
uint32_t translateInTimerLineField(uint32_t v, const tStatusRef& s) { return translate(kLineField, v, s); }
// The checks return an accepted value unchanged. A refused 2 comes back as 0, the same as a valid
// 0, so the caller has to look at the status.
uint32_t checkDivideEnable(uint32_t v, const tStatusRef& s) { return translate(kDivideEnable, v, s); }
uint32_t checkAuxiliaryEnable(uint32_t v, const tStatusRef& s) { return translate(kAuxiliaryEnable, v, s); }
uint32_t checkInputRoute15(uint32_t v, const tStatusRef& s) { return translate(kRoute15, v, s); }
uint32_t checkInputRoute11(uint32_t v, const tStatusRef& s) { return translate(kRoute11, v, s); }
uint32_t checkTimerBit24Enable(uint32_t v, const tStatusRef& s) { return translate(kTimerBit24Enable, v, s); }
uint32_t checkInputRoute12(uint32_t v, const tStatusRef& s) { return translate(kRoute12, v, s); }
