// Three components failing their version checks at the same moment: each
// status gets its own answer, and the trace holds every report as one
// whole line, none torn by another thread's.
#include <gtest/gtest.h>

#include <array>
#include <latch>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "package/windows/version.h"
#include "status/tTrace.h"

namespace {

using nVQTESSL100::compareVersion;

struct tFailingCheck {
  const char* component;
  uint32_t maximum;
  uint32_t minimum;
  int32_t code;
};

const tFailingCheck kChecks[] = {
    {"nFirst", 0x20000000, 0x1901C006, -50252},   // wants something newer than this module
    {"nSecond", 0x02003FFF, 0x01000000, -50253},  // wants something older than it keeps
    {nullptr, 0x10000000, 0x10000001, -50000},    // asks for an empty range
};

constexpr int kRounds = 200;

std::string expectedLine(const tFailingCheck& check) {
  nVQVTRQ::tTrace& trace = nVQVTRQ::tTrace::getInstance();
  trace.clear();
  int32_t status = 0;
  compareVersion(tSSVersion(check.maximum), tSSVersion(check.minimum), status, check.component);
  std::string line = trace.text();
  trace.clear();
  return line;
}

TEST(VersionCheckThreads, ThreeFailingChecksAtOnceTraceWholeLines) {
  std::map<std::string, int> expected;
  for (const tFailingCheck& check : kChecks) {
    const std::string line = expectedLine(check);
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\n');
    expected[line.substr(0, line.size() - 1)] = 0;
  }
  ASSERT_EQ(expected.size(), std::size(kChecks));

  std::latch start(std::size(kChecks));
  std::array<int, std::size(kChecks)> wrongAnswers{};
  std::vector<std::thread> threads;
  for (size_t t = 0; t < std::size(kChecks); ++t) {
    threads.emplace_back([&, t] {
      const tFailingCheck& check = kChecks[t];
      start.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        int32_t status = 0;
        compareVersion(tSSVersion(check.maximum), tSSVersion(check.minimum), status, check.component);
        if (status != check.code) ++wrongAnswers[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t t = 0; t < std::size(kChecks); ++t) EXPECT_EQ(wrongAnswers[t], 0) << "thread " << t;

  std::istringstream lines(nVQVTRQ::tTrace::getInstance().text());
  nVQVTRQ::tTrace::getInstance().clear();
  std::string line;
  int torn = 0;
  while (std::getline(lines, line)) {
    auto it = expected.find(line);
    if (it == expected.end()) {
      if (++torn <= 3) ADD_FAILURE() << "torn report: " << line;
      continue;
    }
    ++it->second;
  }
  EXPECT_EQ(torn, 0);
  for (const auto& [text, count] : expected) EXPECT_EQ(count, kRounds) << text;
}

}  // namespace
