#include "caps/tProductCapsRecord.h"

namespace {

// The fixed report source and lines: the AI supervisors keep what it
// reports.
constexpr const char* kSource = "tAIFrontEndCaps";
constexpr uint32_t kLineNoWantedRange = 34;
constexpr uint32_t kLineRangeNotOffered = 55;

}  // namespace

bool tAIFrontEndCaps::rangesEqual(const tPhysicalValueRange& a, const tPhysicalValueRange& b, const tStatusRef& status) {
  return tPhysicalValueRange::equals(a, b, status);
}

void tAIFrontEndCaps::findRange(const tAIFrontEndCaps* frontEnd, const tPhysicalValueRange* wanted,
                                uint16_t& rangeCode, uint16_t& secondCode, const tStatusRef& status) {
  if (failed(status)) return;
  if (wanted == nullptr) {
    setStatus(status, kErrNoMatchingRange, kSource, kLineNoWantedRange);
    return;
  }
  const tAIRangeEntry* entry = frontEnd != nullptr && frontEnd->ranges != nullptr ? frontEnd->ranges->entries : nullptr;
  for (; entry != nullptr && entry->range != nullptr; ++entry) {
    // An entry that cannot be aligned with the wanted range does not end
    // the walk: a later entry may still be the one.
    int32_t compared = 0;
    if (rangesEqual(*entry->range, *wanted, tStatusRef::of(compared))) {
      rangeCode = entry->rangeCode;
      secondCode = entry->secondCode;
      return;
    }
  }
  setStatus(status, kErrNotAllowed, kSource, kLineRangeNotOffered);
}
