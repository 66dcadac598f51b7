// Equality of physical values and ranges, and the range lookup that walks a
// front end's table with it.
#include <gtest/gtest.h>

#include "src/primitives/qtm3/ai/aiFrontTestSupport.h"
#include "support/tPhysicalValue.h"
#include "support/tStatusRecord.h"

namespace {

using namespace nAIFrontTest;

// Two values are equal when their units match and their mantissas agree at the smaller of the two
// exponents. Each step of three multiplies the mantissa by 1000, so -2 at exponent 6 becomes
// -2000000 at exponent 0.
TEST(PhysicalValueEquality, AlignsExponentsInStepsOfThree) {
  struct tCase {
    const char* name;
    tPhysicalValue a, b;
    bool equal;
    int32_t code;
    uint32_t line;
  };
  // Units are compared first, so a mismatch gives a plain false even where the exponents could not
  // be aligned. With equal units, a failed alignment gives false and an error: exponents 0 and -1
  // are not a multiple of three apart, and 3000000 times 1000 is 3000000000, above the 32-bit
  // limit of 2147483647.
  const tCase cases[] = {
      {"same value, same exponent", {10, 0, 1}, {10, 0, 1}, true, 0, 0},
      {"10 equals 10000e-3", {10, 0, 1}, {10000, -3, 1}, true, 0, 0},
      {"10000e-3 equals 10, either way round", {10000, -3, 1}, {10, 0, 1}, true, 0, 0},
      {"two steps apart", {-2, 6, 1}, {-2000000, 0, 1}, true, 0, 0},
      {"aligned but different", {10, 0, 1}, {10001, -3, 1}, false, 0, 0},
      {"zero at any distance", {0, 30, 1}, {0, -30, 1}, true, 0, 0},
      {"units differ: unequal, no status", {10, 0, 1}, {10, 0, 2}, false, 0, 0},
      {"units differ even with exponents that cannot align", {1, 0, 1}, {10, -1, 2}, false, 0, 0},
      {"1 and 10e-1 cannot be aligned", {1, 0, 1}, {10, -1, 1}, false, -50150, 121},
      {"scaling leaves 32 bits", {3000000, 0, 1}, {1, -3, 1}, false, -50150, 129},
      {"scaling leaves 32 bits below", {-3000000, 0, 1}, {1, -3, 1}, false, -50150, 137},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tStatus2 status;
    // The call gets these locals, so the table entry stays as the reference for the checks that
    // neither operand was rescaled.
    tPhysicalValue a = c.a;
    tPhysicalValue b = c.b;
    EXPECT_EQ(tPhysicalValue::equals(a, b, tStatusRef::of(status)), c.equal);
    EXPECT_EQ(status.getCode(), c.code);
    if (c.code != 0) {
      EXPECT_STREQ(status.getImplementation()->getFile(), "tPhysicalValue");
      EXPECT_EQ(status.getImplementation()->getLine(), c.line);
    }
    // Copies were aligned, never the values compared.
    EXPECT_EQ(a.mantissa, c.a.mantissa);
    EXPECT_EQ(a.exponent, c.a.exponent);
    EXPECT_EQ(b.mantissa, c.b.mantissa);
    EXPECT_EQ(b.exponent, c.b.exponent);
  }
}

TEST(PhysicalValueEquality, RangesCompareBothEnds) {
  struct tCase {
    const char* name;
    tPhysicalValueRange a, b;
    bool equal;
    int32_t code;
  };
  // The low ends are compared first, and an error there ends the test. In the last case the high
  // ends, 5 and 50e-1, could not be aligned; the code of 0 shows that they were not looked at.
  const tCase cases[] = {
      {"-10..10 V equals -10000..10000 mV", range(-10, 10, 0), range(-10000, 10000, -3), true, 0},
      {"low ends differ", range(-5, 10, 0), range(-10, 10, 0), false, 0},
      {"high ends differ", range(-10, 5, 0), range(-10, 10, 0), false, 0},
      {"different units", range(-10, 10, 0), range(-10, 10, 0, 2), false, 0},
      {"low ends cannot be aligned", range(-5, 5, 0), range(-5, 5, -1), false, -50150},
      {"unequal low ends end the test before the high ends", {{-5, 0, 1}, {5, 0, 1}}, {{-4, 0, 1}, {50, -1, 1}},
       false, 0},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tStatus2 status;
    EXPECT_EQ(tPhysicalValueRange::equals(c.a, c.b, tStatusRef::of(status)), c.equal);
    EXPECT_EQ(status.getCode(), c.code);
  }
}

TEST(PhysicalValueEquality, NothingOnAFailedStatus) {
  tStatus2 status;
  fail(status);
  // The operands are equal, so false can only come from the status that had already failed, and
  // its code stays as it was.
  EXPECT_FALSE(tPhysicalValue::equals({1, 0, 1}, {1, 0, 1}, tStatusRef::of(status)));
  EXPECT_FALSE(tPhysicalValueRange::equals(range(-1, 1, 0), range(-1, 1, 0), tStatusRef::of(status)));
  EXPECT_EQ(status.getCode(), -50400);
}

// The range lookup: the first equal entry gives the codes; an entry that
// cannot be compared with the wanted range does not end the walk.
TEST(RangeLookup, FirstEqualEntryAndEntriesThatCannotBeAligned) {
  // -100e-1 .. 100e-1 is +-10 V too, but at an exponent no step of 3 brings
  // to 0; the entry after it is the one the lookup must find.
  tTestDescriptor descriptor({{range(-100, 100, -1), 6, 0},
                              {range(-3000000, 3000000, 0), 5, 0},
                              kTenVolts,
                              {range(-10000, 10000, -3), 3, 1},
                              kHundredMillivolts});
  struct tCase {
    const char* name;
    tPhysicalValueRange wanted;
    int32_t code;
    uint16_t codeA, codeB;
  };
  // Wanting -10000..10000 at exponent -3 passes two entries that raise errors: the first is two
  // exponents away, and -3000000 overflows when scaled by 1000. The third matches with codes 1 and
  // 0, ahead of the identical fourth with 3 and 1. The final status is 0, so errors from skipped
  // entries must not reach the caller.
  const tCase cases[] = {
      {"after an entry that cannot be aligned", range(-10, 10, 0), 0, 1, 0},
      {"listed twice: the first entry's codes", range(-10000, 10000, -3), 0, 1, 0},
      {"millivolts", range(-100, 100, -3), 0, 7, 0},
      {"millivolts in microvolts", range(-100000, 100000, -6), 0, 7, 0},
      {"not offered", range(-2, 2, 0), -50150, 0xEEEE, 0xEEEE},
      {"offered in another unit only", range(-10, 10, 0, 2), -50150, 0xEEEE, 0xEEEE},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tStatus2 status;
    // No code expected from a match has this value, so finding it afterwards shows that a failed
    // lookup leaves both outputs unwritten.
    uint16_t codeA = 0xEEEE;
    uint16_t codeB = 0xEEEE;
    tAIFrontEndCaps::findRange(descriptor.get(), &c.wanted, codeA, codeB, tStatusRef::of(status));
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_EQ(codeA, c.codeA);
    EXPECT_EQ(codeB, c.codeB);
    if (c.code != 0) {
      EXPECT_STREQ(status.getImplementation()->getFile(), "tAIFrontEndCaps");
      EXPECT_EQ(status.getImplementation()->getLine(), 55u);
    }
  }
}

}  // namespace
