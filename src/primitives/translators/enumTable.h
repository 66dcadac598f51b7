// The generated enum translators as data: each translator is a table of
// segments (a run of accepted values and the shift that turns each into its
// register code), read by one lookup. A value outside every segment is
// refused with kErrNotAllowed under the translator's fixed source and line, and
// the translator answers its failure result, so that programming goes on with a
// defined field value. The translators never look at the status first: an
// accepted value translates whatever the status holds, and a refusal keeps an
// error that is already there (the merge rule).
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/tStatusRecord.h"

namespace nEnumTranslation {

// value in [first, last] -> value + shift
struct tSegment {
  uint32_t first;
  uint32_t last;
  int32_t shift;
};

struct tEnumTable {
  const tSegment* segments;
  uint32_t segmentCount;
  uint32_t failureResult;
  const char* source;  // the generated source the refusal is reported with
  uint32_t line;       // and its line there; callers compare against both
  uint32_t codeBits;   // width of the field the code goes into
};

// Segments in ascending order, not overlapping, every code inside the
// field: what each table is checked against when it is compiled.
constexpr bool wellFormed(const tEnumTable& table) {
  const uint64_t limit = uint64_t{1} << table.codeBits;
  if (table.segmentCount == 0 || table.failureResult >= limit) return false;
  for (uint32_t i = 0; i < table.segmentCount; ++i) {
    const tSegment& s = table.segments[i];
    if (s.first > s.last) return false;
    if (i > 0 && s.first <= table.segments[i - 1].last) return false;
    const int64_t low = int64_t{s.first} + s.shift;
    const int64_t high = int64_t{s.last} + s.shift;
    if (low < 0 || high >= static_cast<int64_t>(limit)) return false;
  }
  return true;
}

// The one lookup every translator goes through.
inline uint32_t translate(const tEnumTable& table, uint32_t value, const tStatusRef& status) {
  for (const tSegment* s = table.segments; s != table.segments + table.segmentCount; ++s) {
    if (value < s->first) break;
    if (value <= s->last) return static_cast<uint32_t>(static_cast<int64_t>(value) + s->shift);
  }
  setStatus(status, kErrNotAllowed, table.source, table.line);
  return table.failureResult;
}

template <size_t N>
constexpr tEnumTable makeTable(const tSegment (&segments)[N], const char* source, uint32_t line,
                               uint32_t failureResult, uint32_t codeBits) {
  return {segments, static_cast<uint32_t>(N), failureResult, source, line, codeBits};
}

// For one static_assert over every table of a translator source.
template <size_t N>
constexpr bool allWellFormed(const tEnumTable* const (&tables)[N]) {
  for (const tEnumTable* table : tables) {
    if (!wellFormed(*table)) return false;
  }
  return true;
}

}  // namespace nEnumTranslation
