// The status-name table the failure lines use: made from the status-code
// header at configure time, so each check here is against the header
// itself, read as text.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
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

// A number with several meanings answers with its code, never an alias, and
// lists every alias in the header's order; a number of one name reads as
// that name alone.
TEST(StatusNames, ASharedNumberIsNamedByItsCodeWithItsAliases) {
  const struct {
    int32_t code;
    const char* name;
    const char* withAliases;
  } cases[] = {
      {kErrVersionTooNew, "kErrVersionTooNew", "kErrVersionTooNew"},
      {kWarnRestartPending, "kWarnRestartPending", "kWarnRestartPending"},
      {kErrCDIInputTimerStatusBit15, "kErrHardwareTimeout", "kErrHardwareTimeout, alias kErrCDIInputTimerStatusBit15"},
      {kErrHardwareTimeout, "kErrHardwareTimeout", "kErrHardwareTimeout, alias kErrCDIInputTimerStatusBit15"},
      {kErrInputReadTimedOut, "kErrHWTSPWaitTimedOut",
       "kErrHWTSPWaitTimedOut, aliases kErrChangeDetectionTimedOut, kErrRemoteReadTimedOut, kErrInputReadTimedOut"},
      {kErrHWTSPWriteAborted, "kErrPLLPostFlushNoAIFIFO",
       "kErrPLLPostFlushNoAIFIFO, aliases kErrInputReadAborted, kErrHWTSPWriteAborted"},
      {-2, nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    if (c.name == nullptr) {
      EXPECT_EQ(statusName(c.code), nullptr);
    } else {
      EXPECT_STREQ(statusName(c.code), c.name);
    }
    EXPECT_EQ(statusNameWithAliases(c.code), c.withAliases);
  }
}

// The header writes each number once: every other name for it is declared
// as that code (`kAlias = kCode`), and the table marks exactly those names
// as aliases. A second literal for a number already declared fails here.
TEST(StatusNames, EachNumberHasOneCodeAndTheHeadersAliases) {
  const std::string header = readHeader();
  ASSERT_FALSE(header.empty());
  const std::regex aliasDeclaration(R"(constexpr\s+int32_t\s+(k\w+)\s*=\s*(k\w+)\s*;)");
  std::map<std::string, std::string> declaredAliases;
  for (std::sregex_iterator it(header.begin(), header.end(), aliasDeclaration), end; it != end; ++it) {
    declaredAliases[(*it)[1]] = (*it)[2];
  }
  ASSERT_FALSE(declaredAliases.empty());
  std::map<int32_t, std::string> codes;
  std::map<std::string, int32_t> tabledAliases;
  for (const tStatusName& entry : statusNameTable()) {
    if (entry.alias) {
      tabledAliases[entry.name] = entry.code;
    } else {
      EXPECT_TRUE(codes.emplace(entry.code, entry.name).second)
          << entry.name << " repeats the number of " << codes[entry.code] << "; declare it as its alias";
    }
  }
  EXPECT_EQ(tabledAliases.size(), declaredAliases.size());
  for (const auto& [alias, code] : declaredAliases) {
    SCOPED_TRACE(alias);
    ASSERT_EQ(tabledAliases.count(alias), 1u);
    const auto primary = codes.find(tabledAliases[alias]);
    ASSERT_NE(primary, codes.end());
    EXPECT_EQ(primary->second, code) << "an alias names its number's code, not another alias";
  }
}

TEST(StatusNames, TheFailureLineCarriesCodeNameSourceAndWhy) {
  const tHostError error = hostError(kErrValueTooLarge, "boardList", 97, "x: too large");
  EXPECT_EQ(failureLine("load", error),
            "vqtess: load: status -50005 (kErrValueTooLarge) from vqtess:boardList:97: x: too large");
  const tHostError unnamed{-12345, sourceText("vqtesslk", nullptr, 3), ""};
  EXPECT_EQ(failureLine("regs", unnamed), "vqtess: regs: status -12345 (unnamed) from vqtesslk:?:3");
  // The record holds the source and line, not the name the site raised, so
  // a shared number reads as its code with its aliases.
  const tHostError shared{kErrCDIInputTimerStatusBit15, sourceText("vqtesslk", "tcditranslator", 88), ""};
  EXPECT_EQ(failureLine("task", shared),
            "vqtess: task: status -50152 (kErrHardwareTimeout, alias kErrCDIInputTimerStatusBit15) from "
            "vqtesslk:tcditranslator:88");
}

// Where the module's sources tell which name a raising site wrote for a
// shared number, the failure line names it by that name.
TEST(StatusNames, ASharedNumberIsNamedAsItsRaisingSiteWroteIt) {
  EXPECT_STREQ(siteStatusName(kErrHWTSPWaitTimedOut, "tLintelQTM3ChangeDetectionPrimitive"),
               "kErrChangeDetectionTimedOut");
  EXPECT_EQ(siteStatusName(kErrHWTSPWaitTimedOut, "tLintelQTM3ChangeDetection"), nullptr) << "the whole site";
  EXPECT_EQ(siteStatusName(kErrValueTooLarge, "tLintelQTM3ChangeDetectionPrimitive"), nullptr);
  const tHostError raised{kErrHWTSPWaitTimedOut, sourceText("vqtesslk", "tLintelQTM3ChangeDetectionPrimitive", 214),
                          "a change could not be read"};
  EXPECT_EQ(failureLine("dio", raised),
            "vqtess: dio: status -200474 (kErrChangeDetectionTimedOut, alias of kErrHWTSPWaitTimedOut) from "
            "vqtesslk:tLintelQTM3ChangeDetectionPrimitive:214: a change could not be read");
}

TEST(StatusNames, OutsideTextInMessagesIsCutAndEscaped) {
  EXPECT_EQ(quoteText("Dev1"), "\"Dev1\"");
  EXPECT_EQ(quoteText(std::string(100, 'x'), 4), "\"xxxx\u2026\"");
  EXPECT_EQ(quoteText(std::string("a\0\"\n", 4)), "\"a\\x00\\x22\\x0A\"");
}

}  // namespace
