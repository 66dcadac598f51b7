// A run that reports a line per update (ao hwtsp, dio changes) ends with one
// summary line a script can read: how many, the first and last values, how
// many came late or were missed, and the board time they took. --quiet
// keeps the summary alone. A run that lasts longer than a second shows its
// progress on standard error while that is a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace nVqtess {

class tRunSummary {
 public:
  // `unit` names one update in the summary ("updates", "changes").
  tRunSummary(const char* unit, uint64_t expected, bool quiet);
  ~tRunSummary();
  tRunSummary(const tRunSummary&) = delete;
  tRunSummary& operator=(const tRunSummary&) = delete;

  bool quiet() const { return _quiet; }
  // One update as its line shows its values ("ch0=257 ch1=513").
  void update(const std::string& values, bool late, bool missed);
  // Updates asked for that never came (a read that got fewer scans).
  void miss(uint64_t count) { _missed += count; }
  // "summary: 3 updates (of 3), first ch0=257, last ch0=259, 1 late, 0 missed, 3 ms of board time"
  std::string line(uint64_t boardNanoseconds) const;
  uint64_t count() const { return _count; }

 private:
  void showProgress();

  const char* _unit;
  uint64_t _expected;
  bool _quiet;
  uint64_t _count = 0;
  uint64_t _late = 0;
  uint64_t _missed = 0;
  std::string _first;
  std::string _last;
  std::chrono::steady_clock::time_point _start;
  std::chrono::steady_clock::time_point _shown;
  bool _progressShown = false;
};

}  // namespace nVqtess
