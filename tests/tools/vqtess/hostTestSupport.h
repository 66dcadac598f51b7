// Helpers of the host tests: a fresh temporary directory per test, and a
// bounded run of the vqtess program with its output and exit code.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/tempDir.h"

namespace nHostTest {

using tTempDir = nTestSupport::tTempDir;

struct tRun {
  int exitCode = -1;  // -1: killed (it ran past its time) or did not start
  std::string out;
  std::string err;
};

// Runs vqtess with the arguments and no standard input; a run that takes
// longer than `seconds` is killed, and its output is cut at 4 MiB, so a
// regression that reads forever or prints without end fails instead of
// hanging the suite.
tRun runVqtess(const std::vector<std::string>& arguments, int seconds = 60);

// The last line of a run's output (the failure line on standard error).
inline std::string lastLine(const std::string& text) {
  std::string trimmed = text;
  while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
  const size_t newline = trimmed.rfind('\n');
  return newline == std::string::npos ? trimmed : trimmed.substr(newline + 1);
}

}  // namespace nHostTest
