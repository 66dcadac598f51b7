// A physical value as the framework passes it: mantissa times ten to the
// exponent, in a unit given by code; and a range of two of them, as the AI
// channel lists and the front ends' range tables hold them.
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

  // Equal in unit and, once copies of both are at one exponent, in
  // mantissa; the values themselves are left as they are. Different units
  // are unequal without a status; a pair that cannot be brought to one
  // exponent is unequal and leaves toCommonExponent's code in the status.
  // False at once when the status holds an error.
  static bool equals(const tPhysicalValue& a, const tPhysicalValue& b, const tStatusRef& status);
};

static_assert(sizeof(tPhysicalValue) == 8);

struct tPhysicalValueRange {
  tPhysicalValue low;
  tPhysicalValue high;

  // Low ends equal and high ends equal, as tPhysicalValue::equals.
  static bool equals(const tPhysicalValueRange& a, const tPhysicalValueRange& b, const tStatusRef& status);
};

static_assert(sizeof(tPhysicalValueRange) == 16);
