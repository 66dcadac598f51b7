/*
 * Holds two small constant tables and passes each public call to the shared lookup with its own
 * table; the tables are checked at compile time and no state changes at run time.
 */
#include "primitives/translators/analogTriggerEnumTranslators.h"

#include "primitives/translators/enumTable.h"

namespace {

using nEnumTranslation::makeTable;
using nEnumTranslation::tEnumTable;
using nEnumTranslation::tSegment;
using nEnumTranslation::translate;

constexpr const char* kSource = kAnalogTriggerEnumTranslatorsSource;

// The condition codes skip 3 and 5.
constexpr tSegment kFieldASegments[] = {{0, 2, 0}, {3, 3, 4 - 3}, {4, 4, 6 - 4}};
// Inputs 0 and 2 both give code 1, so the input cannot be recovered from the code.
constexpr tSegment kFieldBSegments[] = {{0, 0, 1}, {1, 1, 0 - 1}, {2, 2, 1 - 2}, {3, 4, -1}};

constexpr tEnumTable kFieldA = makeTable(kFieldASegments, kSource, 32, 0, 3);
// A refusal yields 1, the same code as inputs 0 and 2, so only the status tells them apart.
constexpr tEnumTable kFieldB = makeTable(kFieldBSegments, kSource, 53, 1, 2);

constexpr const tEnumTable* kAllTables[] = {&kFieldA, &kFieldB};
static_assert(nEnumTranslation::allWellFormed(kAllTables), "an analog-trigger table is out of order or too wide");

}  // namespace

uint32_t translateAnalogTriggerFieldA(uint32_t v, const tStatusRef& s) { return translate(kFieldA, v, s); }
int32_t translateAnalogTriggerFieldB(uint32_t v, const tStatusRef& s) {
  // The codes are 0 to 3, so the cast to signed cannot change the value.
  return static_cast<int32_t>(translate(kFieldB, v, s));
}
