#include "support/tPhysicalValue.h"

#include <initializer_list>

#include "support/tStatusRecord.h"

namespace {

// The fixed report source and lines: the capability list's callers keep
// what it reports.
constexpr const char* kSource = "tPhysicalValue";
constexpr uint32_t kLineUnitsDiffer = 88;
constexpr uint32_t kLineExponentsDiffer = 121;
constexpr uint32_t kLineAboveRange = 129;
constexpr uint32_t kLineBelowRange = 137;

struct tScaled {
  int64_t mantissa;
  int32_t exponent;
};

// Lowers `value` towards `other`'s exponent by steps of 3, multiplying by
// 1000 per step. Beyond 32 bits the exact size no longer matters (it is an
// overflow either way), so the mantissa is pinned just outside that range
// instead of overflowing 64 bits.
void lowerTowards(tScaled& value, int32_t otherExponent) {
  if (value.exponent <= otherExponent) return;
  int32_t steps = (value.exponent - otherExponent - 1) / 3 + 1;
  value.exponent -= 3 * steps;
  constexpr int64_t kBeyond = int64_t{INT32_MAX} + 1;
  for (int32_t i = 0; i < steps && value.mantissa != 0; ++i) {
    value.mantissa *= 1000;
    if (value.mantissa > kBeyond) value.mantissa = kBeyond;
    if (value.mantissa < -kBeyond - 1) value.mantissa = -kBeyond - 1;
  }
}

}  // namespace

void tPhysicalValue::toCommonExponent(tPhysicalValue& a, tPhysicalValue& b, const tStatusRef& status) {
  if (failed(status)) return;
  if (a.unit != b.unit) {
    setStatus(status, kErrNotAllowed, kSource, kLineUnitsDiffer);
    return;
  }
  tScaled sa{a.mantissa, a.exponent};
  tScaled sb{b.mantissa, b.exponent};
  lowerTowards(sa, sb.exponent);
  lowerTowards(sb, sa.exponent);
  if (sa.exponent != sb.exponent) {
    setStatus(status, kErrNotAllowed, kSource, kLineExponentsDiffer);
    return;
  }
  for (const tScaled* s : {&sa, &sb}) {
    if (s->mantissa > INT32_MAX) {
      setStatus(status, kErrNotAllowed, kSource, kLineAboveRange);
      return;
    }
    if (s->mantissa < INT32_MIN) {
      setStatus(status, kErrNotAllowed, kSource, kLineBelowRange);
      return;
    }
  }
  a.mantissa = static_cast<int32_t>(sa.mantissa);
  a.exponent = static_cast<int16_t>(sa.exponent);
  b.mantissa = static_cast<int32_t>(sb.mantissa);
  b.exponent = static_cast<int16_t>(sb.exponent);
}

bool tPhysicalValue::equals(const tPhysicalValue& a, const tPhysicalValue& b, const tStatusRef& status) {
  if (failed(status)) return false;
  if (a.unit != b.unit) return false;
  tPhysicalValue x = a;
  tPhysicalValue y = b;
  toCommonExponent(x, y, status);
  return !failed(status) && x.mantissa == y.mantissa;
}

bool tPhysicalValueRange::equals(const tPhysicalValueRange& a, const tPhysicalValueRange& b,
                                 const tStatusRef& status) {
  return tPhysicalValue::equals(a.low, b.low, status) && tPhysicalValue::equals(a.high, b.high, status);
}
