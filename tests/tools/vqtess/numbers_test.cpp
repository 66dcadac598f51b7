// Numbers and versions read from outside text, and the version's round trip
// text -> value -> text -> value.
#include <gtest/gtest.h>

#include "testkit/caseNames.h"

#include <string>

#include "numbers.h"

using namespace nVqtess;

namespace {

struct tNumberCase {
  const char* text;
  bool ok;
  uint32_t value;
};

class ParseU32 : public testing::TestWithParam<tNumberCase> {};

TEST_P(ParseU32, TakesDecimalAndHexOnly) {
  const tNumberCase& c = GetParam();
  // The start value is a marker that no accepted case yields, so the second check also shows that
  // a refused text leaves the output untouched.
  uint32_t value = 0xA5A5A5A5u;
  EXPECT_EQ(parseU32(c.text, value), c.ok) << c.text;
  EXPECT_EQ(value, c.ok ? c.value : 0xA5A5A5A5u) << c.text;
}

// The range ends at 0xFFFFFFFF: 4294967295 passes and 4294967296 fails, in hex as in decimal. A
// leading zero does not mean octal, so 010 is ten. Signs, blanks, trailing letters and a bare 0x
// are refused instead of being read in part.
INSTANTIATE_TEST_SUITE_P(Cases, ParseU32,
                         testing::Values(tNumberCase{"0", true, 0}, tNumberCase{"4294967295", true, 0xFFFFFFFFu},
                                         tNumberCase{"0xffffffff", true, 0xFFFFFFFFu},
                                         tNumberCase{"0X1a", true, 0x1A}, tNumberCase{"010", true, 10},
                                         tNumberCase{"4294967296", false, 0}, tNumberCase{"0x100000000", false, 0},
                                         tNumberCase{"", false, 0}, tNumberCase{"0x", false, 0},
                                         tNumberCase{"-1", false, 0}, tNumberCase{"+1", false, 0},
                                         tNumberCase{" 1", false, 0}, tNumberCase{"1 ", false, 0},
                                         tNumberCase{"12abc", false, 0}, tNumberCase{"0x1g", false, 0},
                                         tNumberCase{"99999999999999999999999", false, 0}),
                         [](const testing::TestParamInfo<tNumberCase>& info) {
                           return nTestSupport::textCaseName(info.param.text);
                         });

// formatted is the text the value prints as, which can differ from the text read. It and value
// count only when ok is true.
struct tVersionCase {
  const char* text;
  bool ok;
  uint32_t value;
  const char* formatted;
};

class ParseVersion : public testing::TestWithParam<tVersionCase> {};

TEST_P(ParseVersion, ParsesFormatsAndReadsBackTheSameValue) {
  const tVersionCase& c = GetParam();
  tSSVersion version(0x12345678u);
  ASSERT_EQ(parseVersion(c.text, version), c.ok) << c.text;
  if (!c.ok) {
    EXPECT_EQ(version.getValue(), 0x12345678u) << "a refused text leaves the version as it was";
    return;
  }
  EXPECT_EQ(version.getValue(), c.value);
  // The printed text need not equal the input, since hex and decimal numbers are accepted too; it
  // must parse back to the same value.
  const std::string formatted = formatVersion(version);
  EXPECT_EQ(formatted, c.formatted);
  tSSVersion back;
  ASSERT_TRUE(parseVersion(formatted, back));
  EXPECT_EQ(back, version);
}

// The top byte holds the first number, the next two hex digits the second and third, then comes
// one digit for the phase letter and three for the build: 25.0.1f5 packs as 19, 0, 1, C, 005. The
// letters d, a and f stand for 0, 4 and C. 255.15.15f4095 fills every number, and 256 no longer
// fits its byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseVersion,
    testing::Values(tVersionCase{"25.0.1f5", true, 0x1901C005u, "25.0.1f5"},
                    tVersionCase{"2.0.0a0", true, 0x02004000u, "2.0.0a0"},
                    tVersionCase{"0x1901C005", true, 0x1901C005u, "25.0.1f5"},
                    tVersionCase{"419545093", true, 0x1901C005u, "25.0.1f5"},
                    // Phase values between two letters have no text: hex.
                    tVersionCase{"0x1901D005", true, 0x1901D005u, "0x1901D005"},
                    tVersionCase{"0xFFFFFFFF", true, 0xFFFFFFFFu, "0xFFFFFFFF"},
                    tVersionCase{"0", true, 0, "0.0.0d0"},
                    tVersionCase{"255.15.15f4095", true, 0xFFFFCFFFu, "255.15.15f4095"},
                    tVersionCase{"256.0.0f0", false, 0, ""}, tVersionCase{"25.0.1x5", false, 0, ""},
                    tVersionCase{"25.0.1f", false, 0, ""}, tVersionCase{"25.0.1f5 ", false, 0, ""},
                    tVersionCase{"", false, 0, ""}, tVersionCase{"-1", false, 0, ""},
                    tVersionCase{"0x1FFFFFFFF", false, 0, ""}),
    [](const testing::TestParamInfo<tVersionCase>& info) { return nTestSupport::textCaseName(info.param.text); });

TEST(ParseVersionLimits, LongTextIsRefusedBeforeItIsRead) {
  tSSVersion version;
  EXPECT_TRUE(parseVersion(std::string(kMaxVersionText, '0'), version)) << "leading zeros, at the cap";
  EXPECT_FALSE(parseVersion(std::string(kMaxVersionText + 1, '0'), version));
  // The explicit length of 9 keeps the NUL in the string; without it the constructor would stop at
  // the valid 25.0.1f5.
  EXPECT_FALSE(parseVersion(std::string("25.0.1f5\0", 9), version)) << "an embedded NUL ends nothing";
}

// Running through all 16 phase digits covers both printed forms: with build 1, phase C gives
// 0x1901C001, printed as 25.0.1f1, while phase D has no letter and prints as 0x1901D001.
TEST(FormatVersion, EveryPhaseAndBuildReadsBack) {
  for (uint32_t phase = 0; phase < 16; ++phase) {
    for (uint32_t build : {0u, 1u, 0xFFFu}) {
      const tSSVersion version(0x19010000u | phase << 12 | build);
      tSSVersion back;
      ASSERT_TRUE(parseVersion(formatVersion(version), back)) << formatVersion(version);
      EXPECT_EQ(back, version) << formatVersion(version);
    }
  }
}

}  // namespace
