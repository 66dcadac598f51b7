// Allocation-failure sweep: runs an operation once for each N = 1, 2, ...
// with the N-th allocation failing (or, sticky, every allocation from the
// N-th on), until a run in which no injected failure was handed out (the
// operation needed fewer than N allocations). After each run every live
// allocation count, tag by tag, must be back where it started, and so must
// whatever else the caller says a run may not leave behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>

#include "harness/faults.h"

namespace nTestSupport {

enum class tFailureMode : uint8_t {
  kOnlyTheNth,    // the N-th allocation fails, the ones after it succeed
  kFromTheNthOn,  // the N-th and every later one fail: memory stays gone
};

struct tSweepRun {
  uint64_t n;  // which allocation fails first
  tFailureMode mode;
};

struct tSweepOptions {
  uint32_t tag = nPlatformHarness::kAnyTag;  // only allocations with this tag are counted and failed
  tFailureMode mode = tFailureMode::kOnlyTheNth;
  uint64_t limit = 20000;
  // What else a run must leave as it found it (registrations, records), as
  // text compared before and after each run.
  std::function<std::string()> snapshot;
  // What each run needs made anew before its allocations are failed (a
  // fresh board whose state the last run moved on), called with nothing
  // armed and before the live counts are taken.
  std::function<void()> prepare;
};

// The tag as the four characters it is made of.
inline std::string tagText(uint32_t tag) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>(tag >> (8 * i) & 0xFF);
    text.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  }
  return text;
}

// "tag: before -> after" for every tag whose live count changed.
inline std::string liveCountChanges(const std::map<uint32_t, int64_t>& before,
                                    const std::map<uint32_t, int64_t>& after) {
  std::string changes;
  auto countIn = [](const std::map<uint32_t, int64_t>& counts, uint32_t tag) {
    auto it = counts.find(tag);
    return it == counts.end() ? int64_t{0} : it->second;
  };
  std::map<uint32_t, bool> tags;
  for (const auto& entry : before) tags[entry.first] = true;
  for (const auto& entry : after) tags[entry.first] = true;
  for (const auto& entry : tags) {
    const int64_t was = countIn(before, entry.first);
    const int64_t is = countIn(after, entry.first);
    if (was == is) continue;
    changes += "'" + tagText(entry.first) + "': " + std::to_string(was) + " -> " + std::to_string(is) + "; ";
  }
  return changes;
}

// What a run that reported success lacks against a run without an injected
// failure, both counted while the object stands: "tag: whole -> now" for
// every tag with fewer (or more) live blocks. The tags in `optional` name
// the parts a run may come up without; an empty answer means the object is
// whole.
inline std::string partsMissing(const std::map<uint32_t, int64_t>& whole, const std::map<uint32_t, int64_t>& now,
                                std::initializer_list<uint32_t> optional = {}) {
  std::map<uint32_t, int64_t> wholeNeeded = whole;
  std::map<uint32_t, int64_t> nowNeeded = now;
  for (uint32_t tag : optional) {
    wholeNeeded.erase(tag);
    nowNeeded.erase(tag);
  }
  return liveCountChanges(wholeNeeded, nowNeeded);
}

// `run` does the whole operation, set-up and tear-down, and checks its own
// outcome for the given run (tAllocationFaults::fired() tells whether an
// injected failure reached it). Returns how many runs were made.
inline uint64_t sweepAllocationFailures(const std::function<void(const tSweepRun&)>& run,
                                        const tSweepOptions& options) {
  using nPlatformHarness::tAllocationFaults;
  uint64_t n = 1;
  for (; n <= options.limit; ++n) {
    if (options.prepare) options.prepare();
    const std::map<uint32_t, int64_t> before = tAllocationFaults::liveCounts();
    const std::string stateBefore = options.snapshot ? options.snapshot() : std::string();
    if (options.mode == tFailureMode::kFromTheNthOn) {
      tAllocationFaults::failFrom(n, options.tag);
    } else {
      tAllocationFaults::failNth(n, options.tag);
    }
    bool fired = false;
    {
      SCOPED_TRACE(testing::Message() << "allocation " << n
                                      << (options.mode == tFailureMode::kFromTheNthOn ? " and every later one" : "")
                                      << " fails");
      run(tSweepRun{n, options.mode});
      fired = tAllocationFaults::fired();
    }
    tAllocationFaults::disarm();
    const std::string leaked = liveCountChanges(before, tAllocationFaults::liveCounts());
    EXPECT_EQ(leaked, "") << "live counts changed after failing allocation " << n;
    if (options.snapshot) {
      EXPECT_EQ(options.snapshot(), stateBefore) << "left behind after failing allocation " << n;
    }
    if (!fired) break;
    if (testing::Test::HasFatalFailure()) break;
  }
  EXPECT_LE(n, options.limit) << "sweep did not finish";
  return n;
}

// Register-seam sweep: `run` once for each n = 1, 1 + step, ... while n is
// within `accesses` (what a run without a failure makes; the step keeps the
// sweep to about `runs` runs), with the n-th access to simulated hardware
// failing, or, sticky, every one from the n-th on (the board is gone). The
// same check as above that every live allocation count comes back.
inline uint64_t sweepRegisterFaults(const std::function<void(const tSweepRun&)>& run, uint64_t accesses,
                                    tFailureMode mode, uint64_t runs = 200) {
  using nPlatformHarness::tAllocationFaults;
  using nPlatformHarness::tRegisterFaults;
  const uint64_t step = accesses / runs + 1;
  uint64_t made = 0;
  for (uint64_t n = 1; n <= accesses; n += step) {
    const std::map<uint32_t, int64_t> before = tAllocationFaults::liveCounts();
    if (mode == tFailureMode::kFromTheNthOn) {
      tRegisterFaults::failFrom(n);
    } else {
      tRegisterFaults::failNth(n);
    }
    {
      SCOPED_TRACE(testing::Message() << "register access " << n
                                      << (mode == tFailureMode::kFromTheNthOn ? " and every later one" : "")
                                      << " fails");
      run(tSweepRun{n, mode});
    }
    tRegisterFaults::disarm();
    EXPECT_EQ(liveCountChanges(before, tAllocationFaults::liveCounts()), "")
        << "live counts changed after failing register access " << n;
    ++made;
    if (testing::Test::HasFatalFailure()) break;
  }
  return made;
}

inline uint64_t sweepAllocationFailures(const std::function<void(const tSweepRun&)>& run,
                                        uint32_t tag = nPlatformHarness::kAnyTag, uint64_t limit = 20000) {
  tSweepOptions options;
  options.tag = tag;
  options.limit = limit;
  return sweepAllocationFailures(run, options);
}

// The same sweep with every allocation from the N-th on failing.
inline uint64_t sweepStickyAllocationFailures(const std::function<void(const tSweepRun&)>& run,
                                              tSweepOptions options = {}) {
  options.mode = tFailureMode::kFromTheNthOn;
  return sweepAllocationFailures(run, options);
}

}  // namespace nTestSupport
