/*
 * Checks how compareVersion answers a wanted version range through an in-out status, what it
 * leaves in the trace, and how version numbers turn into text and back. Table rows drive the
 * status outcomes, and a separate test pins the exact trace lines. The tTrace instance is shared,
 * so a test clears it before each check whose text it reads, and the one that switches it off
 * switches it on again.
 */
#include <gtest/gtest.h>

#include <string>

#include "hob/version.h"
#include "package/windows/version.h"
#include "status/tTrace.h"

namespace {

using nVQTESSL100::compareVersion;

// entry is the status before the call and expected the one after it, so a row shows both the range
// verdict and whether an earlier code outranks it.
struct tCompareCase {
  uint32_t maximum;
  uint32_t minimum;
  int32_t entry;
  int32_t expected;
};

const tCompareCase kCompareCases[] = {
    {0x1901C005, 0x02004000, 0, 0},
    {0x1901C005, 0x1901C005, 0, 0},
    {0x02004000, 0x02004000, 0, 0},
    {0x10000000, 0x10000001, 0, -50000},  // min above max, both in range
    {0x02003FFF, 0x01000000, 0, -50253},  // max one below the oldest compatible
    {0x20000000, 0x1901C006, 0, -50252},  // min one above the current
    {0x01000000, 0x20000000, 0, -50000},  // the order check comes first
    {0x1901C005, 0x02004000, 7, 7},       // a warning survives a passing range
    {0x02003FFF, 0x01000000, 7, -50253},  // and gives way to a failing one
    {0x02003FFF, 0x01000000, -1, -1},     // an error on entry stays, untraced
};

TEST(CompareVersion, AnswersTheRangeCheckThroughTheStatus) {
  for (const auto& c : kCompareCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.maximum << " " << c.minimum << " " << std::dec << c.entry);
    nVQVTRQ::tTrace::getInstance().clear();
    int32_t status = c.entry;
    compareVersion(tSSVersion(c.maximum), tSSVersion(c.minimum), status, "nTest");
    EXPECT_EQ(status, c.expected);
    // A report is due only when the call itself turned the status negative: entry 7 ending at
    // -50253 leaves text, while 7 staying 7 and -1 staying -1 leave none.
    EXPECT_EQ(nVQVTRQ::tTrace::getInstance().text().empty(), status >= 0 || c.entry < 0);
  }
}

TEST(CompareVersion, TracesAFailedRangeWithAndWithoutAComponent) {
  nVQVTRQ::tTrace& trace = nVQVTRQ::tTrace::getInstance();
  trace.clear();
  int32_t status = 0;
  compareVersion(tSSVersion(0x20000000), tSSVersion(0x1901C006), status, "nTest");
  // The match is exact, bracketed fields included, and the range is printed minimum first:
  // 0x1901C006 reads 25.0.1f6, 0x20000000 reads 32.0.0d0.
  EXPECT_EQ(trace.text(),
            "warning: CHECK(hobStatusIsNonfatal(status)) [vqtesslk|version|117] version check failed with status = "
            "-50252. Component 'nTest' desires the range 25.0.1f6 - 32.0.0d0 however the installed range is "
            "2.0.0a0 - 25.0.1f5\n");

  trace.clear();
  status = 0;
  compareVersion(tSSVersion(0x10000000), tSSVersion(0x10000001), status, nullptr);
  EXPECT_EQ(trace.text(),
            "warning: CHECK(hobStatusIsNonfatal(status)) [vqtesslk|version|105] version check failed with status = "
            "-50000. The calling component desires the range 16.0.0d1 - 16.0.0d0 however the installed range is "
            "2.0.0a0 - 25.0.1f5\n");

  // A check the status module does not report leaves the status alone.
  trace.clear();
  trace.setEnabled(false);
  status = 0;
  compareVersion(tSSVersion(0x10000000), tSSVersion(0x10000001), status, nullptr);
  trace.setEnabled(true);
  EXPECT_EQ(status, -50000);
  EXPECT_EQ(trace.text(), "");
}

TEST(ModuleVersions, CurrentAndOldestCompatible) {
  int32_t status = -9;
  EXPECT_EQ(nVQTESSL100::getCurrentVersion(status).getValue(), 0x1901C005u);
  EXPECT_EQ(nVQTESSL100::getOldestCompatibleVersion(status).getValue(), 0x02004000u);
  EXPECT_EQ(status, -9);
}

TEST(SSVersion, RendersAndParsesItsText) {
  const struct {
    uint32_t value;
    const char* text;
  } cases[] = {{0x1901C005, "25.0.1f5"}, {0x02004000, "2.0.0a0"}, {0x1900C06C, "25.0.0f108"},
               {0x01008012, "1.0.0b18"}, {0xFFFFCFFF, "255.15.15f4095"}};
  for (const auto& c : cases) {
    char text[tSSVersion::kTextSize];
    tSSVersion(c.value).toString(text);
    EXPECT_STREQ(text, c.text);
    tSSVersion parsed;
    ASSERT_TRUE(tSSVersion::fromString(c.text, parsed)) << c.text;
    EXPECT_EQ(parsed.getValue(), c.value);
  }
  // One object goes through every failed parse, so a stray write by one of them would show at the
  // end. 256, 16 and 4096 are each one past the largest text above, 255.15.15f4095.
  tSSVersion untouched(5);
  for (const char* bad : {"", "25", "25.0.1", "25.0.1x5", "256.0.0f0", "25.16.0f0", "25.0.1f4096", "25.0.1f5 "}) {
    EXPECT_FALSE(tSSVersion::fromString(bad, untouched)) << bad;
  }
  EXPECT_EQ(untouched.getValue(), 5u);
}

}  // namespace
