// The status-name table the failure lines use: made from the status-code
// header at configure time, so each check here is against the header
// itself, read as text.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>

#include "hostError.h"
#include "statusNames.h"
#include "support/statusCodes.h"

using namespace nVqtess;

namespace {

std::string readHeader() {
  std::string text;
  FILE* file = std::fopen(VQ_SOURCE_DIR "/src/support/statusCodes.h", "r");
  if (file == nullptr) return text;
  char chunk[4096];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, got);
  std::fclose(file);
  return text;
}

TEST(StatusNames, CodesTheHostReportsHaveTheirNames) {
  EXPECT_STREQ(statusName(kErrVersionTooNew), "kErrVersionTooNew");
  EXPECT_STREQ(statusName(-50005), "kErrValueTooLarge");
  EXPECT_STREQ(statusName(-50256), "kErrUnsupported");
  EXPECT_STREQ(statusName(kWarnShortData), "kWarnShortData") << "warnings are named too";
  EXPECT_EQ(statusName(0), nullptr);
  EXPECT_EQ(statusName(-2), nullptr);
}

// Every int32 code the header declares, in whatever layout it is written,
// is in the table with the header's name: a code added to the header is
// named without further work, and one the generator missed fails here.
TEST(StatusNames, EveryCodeOfTheHeaderIsInTheTable) {
  const std::string header = readHeader();
  ASSERT_FALSE(header.empty());
  const std::regex declaration(R"(constexpr\s+int32_t\s+(k\w+)\s*=)");
  std::set<std::string> declared;
  for (std::sregex_iterator it(header.begin(), header.end(), declaration), end; it != end; ++it) {
    declared.insert((*it)[1]);
  }
  ASSERT_GT(declared.size(), 10u);
  std::set<std::string> tabled;
  for (const tStatusName& entry : statusNameTable()) {
    tabled.insert(entry.name);
    EXPECT_NE(statusName(entry.code), nullptr);
  }
  EXPECT_EQ(tabled, declared);
}

TEST(StatusNames, TheFailureLineCarriesCodeNameSourceAndWhy) {
  const tHostError error = hostError(kErrValueTooLarge, "boardList", 97, "x: too large");
  EXPECT_EQ(failureLine("load", error),
            "vqtess: load: status -50005 (kErrValueTooLarge) from vqtess:boardList:97: x: too large");
  const tHostError unnamed{-12345, sourceText("vqtesslk", nullptr, 3), ""};
  EXPECT_EQ(failureLine("regs", unnamed), "vqtess: regs: status -12345 (unnamed) from vqtesslk:?:3");
}

TEST(StatusNames, OutsideTextInMessagesIsCutAndEscaped) {
  EXPECT_EQ(quoteText("Dev1"), "\"Dev1\"");
  EXPECT_EQ(quoteText(std::string(100, 'x'), 4), "\"xxxx...\"");
  EXPECT_EQ(quoteText(std::string("a\0\"\n", 4)), "\"a\\x00\\x22\\x0A\"");
}

}  // namespace
