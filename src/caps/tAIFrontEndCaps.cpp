#include "caps/tProductCapsRecord.h"

namespace {

// The fixed report source and lines: the AI supervisors keep what it
// reports.
constexpr const char* kSource = "tAIFrontEndCaps";
constexpr uint32_t kLineNoWantedRange = 34;
constexpr uint32_t kLineRangeNotOffered = 55;

// Equal once both are at one exponent. A pair that cannot be brought there
// (the status then holds kErrNotAllowed) is not equal, whatever the raw
// mantissas.
bool valuesEqual(const tPhysicalValue& a, const tPhysicalValue& b, const tStatusRef& status) {
  tPhysicalValue x = a;
  tPhysicalValue y = b;
  tPhysicalValue::toCommonExponent(x, y, status);
  return !failed(status) && x.mantissa == y.mantissa;
}

}  // namespace

bool tAIFrontEndCaps::rangesEqual(const tPhysicalValueRange& a, const tPhysicalValueRange& b, const tStatusRef& status) {
  if (failed(status)) return false;
  if (a.low.unit != b.low.unit) return false;
  if (!valuesEqual(a.low, b.low, status)) return false;
  if (a.high.unit != b.high.unit) return false;
  return valuesEqual(a.high, b.high, status);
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
    if (rangesEqual(*entry->range, *wanted, status)) {
      rangeCode = entry->rangeCode;
      secondCode = entry->secondCode;
      return;
    }
  }
  setStatus(status, kErrNotAllowed, kSource, kLineRangeNotOffered);
}
