/*
 * Checks, case by case, how two physical values are brought to a common exponent. The value with
 * the larger exponent takes the smaller one and its mantissa grows by 1000 for every three
 * exponents; when that is impossible, both values stay as they were and the status names the
 * reason.
 */
#include <gtest/gtest.h>

#include "support/tPhysicalValue.h"
#include "support/tStatusRecord.h"

namespace {

TEST(PhysicalValue, ToCommonExponent) {
  struct tCase {
    tPhysicalValue a, b;
    int32_t code;
    uint32_t line;
    tPhysicalValue expectedA, expectedB;  // equal to a and b when the call fails
  };
  // The cases sit on both sides of the 32-bit limit: 2147483 times 1000 still fits below
  // 2147483647, while 2147484 times 1000 does not. The zero case spans 65535 exponents, which is
  // 21845 steps of three.
  const tCase cases[] = {
      {{5, 3, 1}, {7, 0, 1}, 0, 0, {5000, 0, 1}, {7, 0, 1}},
      {{7, -3, 1}, {5, 3, 1}, 0, 0, {7, -3, 1}, {5000000, -3, 1}},
      {{-2, 6, 9}, {1, 0, 9}, 0, 0, {-2000000, 0, 9}, {1, 0, 9}},
      {{4, 2, 1}, {4, 2, 1}, 0, 0, {4, 2, 1}, {4, 2, 1}},
      {{0, 32767, 1}, {1, -32768, 1}, 0, 0, {0, -32768, 1}, {1, -32768, 1}},  // zero scales any distance
      {{5, 3, 1}, {7, 0, 2}, -50150, 88, {5, 3, 1}, {7, 0, 2}},             // unit mismatch
      {{5, 4, 1}, {7, 0, 1}, -50150, 121, {5, 4, 1}, {7, 0, 1}},            // no multiple of 3 apart
      {{2147484, 3, 1}, {1, 0, 1}, -50150, 129, {2147484, 3, 1}, {1, 0, 1}},  // 2147484000
      {{-2147484, 3, 1}, {1, 0, 1}, -50150, 137, {-2147484, 3, 1}, {1, 0, 1}},
      {{2147483, 3, 1}, {1, 0, 1}, 0, 0, {2147483000, 0, 1}, {1, 0, 1}},
      {{1, 30000, 1}, {1, 0, 1}, -50150, 129, {1, 30000, 1}, {1, 0, 1}},  // far beyond 64 bits too
      {{-1, 30000, 1}, {1, 0, 1}, -50150, 137, {-1, 30000, 1}, {1, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a.mantissa << "e" << c.a.exponent << " vs " << c.b.mantissa << "e"
                                    << c.b.exponent);
    // The call rescales its arguments in place, so it works on copies of the table entry.
    tPhysicalValue a = c.a, b = c.b;
    tStatus record;
    tPhysicalValue::toCommonExponent(a, b, tStatusRef::of(record));
    EXPECT_EQ(record.code, c.code);
    if (c.code != 0) {
      EXPECT_STREQ(record.file, "tPhysicalValue");
      EXPECT_EQ(record.line, c.line);
    }
    EXPECT_EQ(a.mantissa, c.expectedA.mantissa);
    EXPECT_EQ(a.exponent, c.expectedA.exponent);
    EXPECT_EQ(a.unit, c.expectedA.unit);
    EXPECT_EQ(b.mantissa, c.expectedB.mantissa);
    EXPECT_EQ(b.exponent, c.expectedB.exponent);
  }
}

}  // namespace
