#include "caps/tProductCapsRecord.h"

namespace {

constexpr const char* kSource = "tAIFrontEndCaps";

// Equal once both are at one exponent. A pair that cannot be brought there
// (the status then holds -50150) is not equal, whatever the raw mantissas.
bool valuesEqual(const tPhysicalValue& a, const tPhysicalValue& b, const tStatusRef& status) {
  tPhysicalValue x = a;
  tPhysicalValue y = b;
  tPhysicalValue::toCommonExponent(x, y, status);
  return status.isNotError() && x.mantissa == y.mantissa;
}

}  // namespace

bool tAIFrontEndCaps::rangesEqual(const tPhysicalValueRange& a, const tPhysicalValueRange& b, const tStatusRef& status) {
  if (status.isError()) return false;
  if (a.low.unit != b.low.unit) return false;
  if (!valuesEqual(a.low, b.low, status)) return false;
  if (a.high.unit != b.high.unit) return false;
  return valuesEqual(a.high, b.high, status);
}

void tAIFrontEndCaps::findRange(const tAIFrontEndCaps* frontEnd, const tPhysicalValueRange* wanted,
                                uint16_t& rangeCode, uint16_t& secondCode, const tStatusRef& status) {
  if (status.isError()) return;
  if (wanted == nullptr) {
    setStatus(status, -223749, kSource, 34);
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
  setStatus(status, -50150, kSource, 55);
}
