/*
 * Translates route ids through a fixed table and stores their values in the target's route block.
 * An id without an entry is skipped silently, while a missing target or block is an error.
 */
#include "supervisors/tInputRoutable.h"

#include "support/status.h"

namespace nVQTESSL100 {

namespace {
// Route id -> route-block entry, for ids 0 to 15 (13 and 14 have none).
constexpr uint32_t kEntries[16] = {11, 12, 9, 10, 0, 1, 4, 5, 2, 3, 6, 7, 8, tInputRoutable::kNoEntry,
                                   tInputRoutable::kNoEntry, 13};
// The table uses entries 0 to 13 once each, so a block of another size would need a new table.
static_assert(nVQTESSP100::iInputRouteTarget::kRouteEntries == 14);
}  // namespace

uint32_t tInputRoutable::entryOf(uint32_t route) {
  // Route 4 gives entry 0 and route 15 gives 13; route 16 is past the table and gives kNoEntry.
  return route < sizeof kEntries / sizeof kEntries[0] ? kEntries[route] : kNoEntry;
}

void tInputRoutable::writeField(uint32_t route, uint32_t value, tStatus2& status) {
  if (failed(status)) return;
  if (_target == nullptr) {
    setStatus(status, kErrMissingObject, kSource, kLineNoTarget);
    return;
  }
  const uint32_t entry = entryOf(route);
  if (entry == kNoEntry) return;
  uint32_t* block = _target->getRouteBlock();
  if (block == nullptr) {
    setStatus(status, kErrMissingObject, kSource, kLineNoTarget);
    return;
  }
  block[entry] = value;
}

void tInputRoutable::writeFields(const tRoutingFieldPair* begin, const tRoutingFieldPair* end, tStatus2& status) {
  if (begin == nullptr || end == nullptr) return;
  // After a failure the remaining calls return at once, and values already written stay.
  for (const tRoutingFieldPair* pair = begin; pair < end; ++pair) writeField(pair->handle, pair->value, status);
}

uint32_t tInputRoutable::readBack(tStatus2&) { return 0; }

}  // namespace nVQTESSL100
