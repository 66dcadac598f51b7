/*
 * Keeps the running totals of a run and turns them into one line of text at the end. Each update
 * is counted first and then may refresh a progress line on standard error.
 */
#include "runSummary.h"

#include <unistd.h>

#include <cstdio>

namespace nVqtess {

// `_shown` copies `_start`, which works because `_start` is declared before it.
tRunSummary::tRunSummary(const char* unit, uint64_t expected, bool quiet)
    : _unit(unit), _expected(expected), _quiet(quiet), _start(std::chrono::steady_clock::now()), _shown(_start) {}

tRunSummary::~tRunSummary() {
  // The progress line is rewritten in place; the terminal gets its line end.
  if (_progressShown) std::fprintf(stderr, "\n");
}

void tRunSummary::update(const std::string& values, bool late, bool missed) {
  if (_count == 0) _first = values;
  _last = values;
  ++_count;
  if (late) ++_late;
  if (missed) ++_missed;
  showProgress();
}

void tRunSummary::showProgress() {
  const auto now = std::chrono::steady_clock::now();
  // Nothing is shown in the first second, then at most one refresh per 200 ms.
  if (now - _start < std::chrono::seconds(1) || now - _shown < std::chrono::milliseconds(200)) return;
  if (::isatty(STDERR_FILENO) == 0) return;
  _shown = now;
  _progressShown = true;
  std::fprintf(stderr, "\r%llu of %llu %s", static_cast<unsigned long long>(_count),
               static_cast<unsigned long long>(_expected), _unit);
  std::fflush(stderr);
}

std::string tRunSummary::line(uint64_t boardNanoseconds) const {
  std::string text = "summary: " + std::to_string(_count) + " " + _unit + " (of " + std::to_string(_expected) + ")";
  if (_count != 0) text += ", first " + _first + ", last " + _last;
  // Whole milliseconds only: 3,999,999 ns is printed as 3 ms.
  text += ", " + std::to_string(_late) + " late, " + std::to_string(_missed) + " missed, " +
          std::to_string(boardNanoseconds / 1'000'000) + " ms of board time";
  return text;
}

}  // namespace nVqtess
