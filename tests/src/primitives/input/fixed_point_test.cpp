// The signed 64.64 product and sum by which the input reads keep their
// schedules: a table of products, each naming what it guards against.
#include <gtest/gtest.h>

#include "primitives/input/fixedPoint64x64.h"

namespace {

using namespace nFixedPoint64x64;

constexpr uint64_t kHalf = uint64_t{1} << 63;
constexpr uint64_t kQuarter = uint64_t{1} << 62;

struct tProductCase {
  const char* name;
  tFixed a;
  tFixed b;
  tFixed expected;
};

const tProductCase kProducts[] = {
    // 1.5 x 3: a fraction times an integer keeps the half.
    {"OneAndAHalfTimesThree", {1, kHalf}, fromInteger(3), {4, kHalf}},
    {"TimesZeroIsZero", {1, kHalf}, fromInteger(0), {0, 0}},
    {"ZeroTimesNegativeIsZeroNotMinusZero", negate({1, kHalf}), fromInteger(0), {0, 0}},
    // -1.5 x 2 = -3: the sign applied to the magnitude, in two's complement.
    {"NegativeIntervalTimesTwo", negate({1, kHalf}), fromInteger(2), negate(fromInteger(3))},
    {"NegativeTimesNegativeIsPositive", negate({1, kHalf}), negate(fromInteger(2)), fromInteger(3)},
    // 0.5 x 2^-64: the product's bit 63 is set, so the result rounds up to
    // one unit of the fraction.
    {"DroppedHalfRoundsUp", {0, kHalf}, {0, 1}, {0, 1}},
    // 0.25 x 2^-64: below one half, dropped.
    {"DroppedQuarterRoundsDown", {0, kQuarter}, {0, 1}, {0, 0}},
    // Rounding on the magnitude: -0.5 x 2^-64 is -2^-64, not 0.
    {"NegativeRoundsAwayFromZero", negate({0, kHalf}), {0, 1}, negate({0, 1})},
    // 0.75 x 2 = 1.5: the fraction's product carries into the integer word.
    {"FractionCarriesIntoIntegerWord", {0, kHalf | kQuarter}, fromInteger(2), {1, kHalf}},
    // (2^16 + 0.5) x 2^32: the partial products land across word boundaries.
    {"LargePartialsCrossWords", {uint64_t{1} << 16, kHalf}, fromInteger(int64_t{1} << 32),
     {(uint64_t{1} << 48) + (uint64_t{1} << 31), 0}},
    // All-ones fraction squared: (1 - 2^-64)^2 = 1 - 2^-63 + 2^-128, kept
    // bits give 0xFFF..FE, bit 63 of the dropped part is 0.
    {"FullFractionSquared", {0, ~uint64_t{0}}, {0, ~uint64_t{0}}, {0, ~uint64_t{0} - 1}},
};

class Product : public testing::TestWithParam<tProductCase> {};

TEST_P(Product, MatchesTheExactValue) {
  const tProductCase& c = GetParam();
  tFixed result = multiply(c.a, c.b);
  EXPECT_EQ(result.high, c.expected.high);
  EXPECT_EQ(result.low, c.expected.low);
  // The product commutes; an operand order bug would show here.
  EXPECT_EQ(multiply(c.b, c.a), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, Product, testing::ValuesIn(kProducts),
                         [](const testing::TestParamInfo<tProductCase>& info) { return info.param.name; });

TEST(FixedPointSum, CarriesFromTheFractionIntoTheIntegerWord) {
  EXPECT_EQ(add({5, kHalf | 1}, {0, kHalf}), (tFixed{6, 1}));
  EXPECT_EQ(add({0, ~uint64_t{0}}, {0, 1}), (tFixed{1, 0}));
  // Minus one half plus one half is zero: the carry clears the borrow.
  EXPECT_EQ(add(negate({0, kHalf}), {0, kHalf}), (tFixed{0, 0}));
}

TEST(FixedPointSchedule, StartPlusIntervalTimesCount) {
  const tAbsTime128 start{kQuarter, 100};
  const tTime128 interval{1, kHalf};  // 1.5 s
  EXPECT_EQ(scheduleTime(start, interval, 0), start);
  EXPECT_EQ(scheduleTime(start, interval, 3), (tAbsTime128{kQuarter | kHalf, 104}));
  // A negative interval moves the due time back by its magnitude per count.
  const tFixed negative = negate(fromTime(interval));
  EXPECT_EQ(scheduleTime(start, tTime128{negative.high, negative.low}, 2), (tAbsTime128{kQuarter, 97}));
  // The count is a whole unsigned number: the top bit does not make it
  // negative.
  EXPECT_EQ(multiplyByCount({0, 1}, uint64_t{1} << 63), (tFixed{0, kHalf}));
}

}  // namespace
