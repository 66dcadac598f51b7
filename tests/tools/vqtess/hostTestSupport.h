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

// A board list with a board of every family and bus, and their names.
inline constexpr const char* kEveryFamilyBoards =
    "[Sim1]\nmodel = VQ Simulated DAQ Device\n"
    "[Quartz1]\nmodel = PXIe-K134\n"
    "[Jasper1]\nmodel = PXIe-K116\n"
    "[Onyx1]\nmodel = PCIe-K102\n"
    "[Garnet1]\nmodel = PXIe-K171\n"
    "[Beryl1]\nmodel = PXIe-K151\n"
    "[Usb1]\nmodel = USB-K111\n";
inline constexpr const char* kEveryFamilyBoardNames[] = {"Sim1",    "Quartz1", "Jasper1", "Onyx1",
                                                         "Garnet1", "Beryl1",  "Usb1"};

// The last line of a run's output (the failure line on standard error).
inline std::string lastLine(const std::string& text) {
  std::string trimmed = text;
  while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
  const size_t newline = trimmed.rfind('\n');
  return newline == std::string::npos ? trimmed : trimmed.substr(newline + 1);
}

}  // namespace nHostTest
