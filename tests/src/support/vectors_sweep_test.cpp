// The byte and bit vectors with memory failing: a run of growths of every
// kind, each allocation failing in turn (alone, or with every one after it).
// An operation that fails changes nothing and sets the failure byte for
// good; one that succeeds does exactly what it does without failures; no
// block stays allocated.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "harness/faults.h"
#include "support/bitVector.h"
#include "support/byteVector.h"
#include "testkit/sweep.h"

namespace {

using nPlatformHarness::tAllocationFaults;
using nTestSupport::tFailureMode;

const tFailureMode kModes[] = {tFailureMode::kOnlyTheNth, tFailureMode::kFromTheNthOn};

nTestSupport::tSweepOptions sweepIn(tFailureMode mode) {
  nTestSupport::tSweepOptions options;
  options.mode = mode;
  return options;
}

std::vector<uint8_t> contents(const tByteVector& v) { return std::vector<uint8_t>(v.data(), v.end()); }

// One growth of the byte vector and what it does to a plain model.
struct tByteStep {
  const char* name;
  std::function<bool(tByteVector&)> run;
  std::function<void(std::vector<uint8_t>&)> model;
};

const uint8_t kSource[40] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                             21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40};

std::vector<tByteStep> byteSteps() {
  std::vector<tByteStep> steps;
  for (uint8_t i = 0; i < 9; ++i) {
    steps.push_back({"push_back", [i](tByteVector& v) { return v.push_back(i); },
                     [i](std::vector<uint8_t>& m) { m.push_back(i); }});
  }
  steps.push_back({"fill in the middle", [](tByteVector& v) { return v.insert(4, 3, 0xAA); },
                   [](std::vector<uint8_t>& m) { m.insert(m.begin() + 4, 3, 0xAA); }});
  steps.push_back({"copy at the front", [](tByteVector& v) { return v.insert(0, kSource, 7); },
                   [](std::vector<uint8_t>& m) { m.insert(m.begin(), kSource, kSource + 7); }});
  steps.push_back({"append", [](tByteVector& v) { return v.append(kSource, 40); },
                   [](std::vector<uint8_t>& m) { m.insert(m.end(), kSource, kSource + 40); }});
  steps.push_back({"reserve", [](tByteVector& v) { return v.reserve(200); }, [](std::vector<uint8_t>&) {}});
  steps.push_back({"fill at the end", [](tByteVector& v) { return v.insert(v.size(), 100, 0x55); },
                   [](std::vector<uint8_t>& m) { m.insert(m.end(), 100, 0x55); }});
  return steps;
}

TEST(VectorSweep, ByteVectorGrowthsFailWithoutChangingAnything) {
  const std::vector<tByteStep> steps = byteSteps();
  for (const tFailureMode mode : kModes) {
    SCOPED_TRACE(mode == tFailureMode::kFromTheNthOn ? "sticky" : "only the N-th");
    const uint64_t runs = nTestSupport::sweepAllocationFailures(
        [&](const nTestSupport::tSweepRun&) {
          tByteVector v;
          std::vector<uint8_t> model;
          bool anyFailed = false;
          for (const tByteStep& step : steps) {
            SCOPED_TRACE(step.name);
            if (step.run(v)) {
              step.model(model);
            } else {
              anyFailed = true;
              EXPECT_TRUE(v.failed());
            }
            ASSERT_EQ(contents(v), model);
            EXPECT_GE(v.capacity(), v.size());
          }
          EXPECT_EQ(v.failed(), anyFailed);
          EXPECT_EQ(anyFailed, tAllocationFaults::fired());
        },
        sweepIn(mode));
    // Doubling from 1 to 16, the larger inserts, the reserve.
    EXPECT_GT(runs, 6u);
  }
}

struct tBitStep {
  size_t n;
  bool value;
};

// Runs of ones and zeros that end inside a byte, on a byte boundary, and
// span whole bytes.
const tBitStep kBitSteps[] = {{3, true}, {10, false}, {17, true}, {64, false}, {1, true}, {200, true}, {5, false}};

TEST(VectorSweep, BitVectorAppendsFailWithoutChangingAnything) {
  for (const tFailureMode mode : kModes) {
    SCOPED_TRACE(mode == tFailureMode::kFromTheNthOn ? "sticky" : "only the N-th");
    const uint64_t runs = nTestSupport::sweepAllocationFailures(
        [&](const nTestSupport::tSweepRun&) {
          tBitVector bits;
          std::vector<bool> model;
          bool anyFailed = false;
          for (const tBitStep& step : kBitSteps) {
            SCOPED_TRACE(testing::Message() << step.n << " bits of " << step.value);
            if (bits.append(step.n, step.value)) {
              model.insert(model.end(), step.n, step.value);
            } else {
              anyFailed = true;
              EXPECT_TRUE(bits.failed());
            }
            ASSERT_EQ(bits.size(), model.size());
            ASSERT_EQ(bits.byteCount(), (model.size() + 7) / 8);
            for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(bits.test(i), model[i]) << "bit " << i;
          }
          // What was appended can still be rewritten in place.
          if (bits.size() > 20) {
            bits.assign(2, 18, false);
            for (size_t i = 2; i < 20; ++i) model[i] = false;
            for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(bits.test(i), model[i]) << "bit " << i;
          }
          EXPECT_EQ(bits.failed(), anyFailed);
          EXPECT_EQ(anyFailed, tAllocationFaults::fired());
        },
        sweepIn(mode));
    EXPECT_GT(runs, 3u);
  }
}

}  // namespace
