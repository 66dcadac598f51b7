// A physical value as the framework passes it: mantissa times ten to the
// exponent, in a unit given by code.
#pragma once

#include <cstdint>

struct tStatusRef;

struct tPhysicalValue {
  int32_t mantissa;
  int16_t exponent;
  uint16_t unit;

  // Brings both values to one exponent, the lower of the two, scaling in
  // steps of 1000 so that no precision is lost. Both are left untouched on
  // any failure: units that differ, exponents that no number of steps of 3
  // makes equal, or a mantissa that no longer fits 32 bits (each
  // kErrNotAllowed).
  // Does nothing when the status holds an error.
  static void toCommonExponent(tPhysicalValue& a, tPhysicalValue& b, const tStatusRef& status);
};

static_assert(sizeof(tPhysicalValue) == 8);
