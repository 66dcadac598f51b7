/*
 * Grows byte and bit vectors and compares content, size and capacity with what a growth step
 * should leave behind. Allocation failures are armed just before the call under test and disarmed
 * right after it, so the comparisons that follow can allocate normally. A failed growth has to set
 * the failure state and keep the old content readable.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "harness/faults.h"
#include "support/bitVector.h"
#include "support/byteVector.h"

namespace {

using nPlatformHarness::tAllocationFaults;

std::vector<uint8_t> contents(const tByteVector& v) { return std::vector<uint8_t>(v.data(), v.end()); }

TEST(ByteVector, GapsGrowToTwiceTheCapacityOrTheNeededSize) {
  tByteVector v;
  ASSERT_TRUE(v.reserve(3));
  EXPECT_EQ(v.capacity(), 3u);
  const uint8_t abc[] = {'a', 'b', 'c'};
  ASSERT_TRUE(v.append(abc, 3));
  EXPECT_EQ(v.capacity(), 3u);

  ASSERT_TRUE(v.insert(1, 2, 'x'));  // 5 > 3: grows to max(6, 5)
  EXPECT_EQ(v.capacity(), 6u);
  EXPECT_EQ(contents(v), (std::vector<uint8_t>{'a', 'x', 'x', 'b', 'c'}));

  ASSERT_TRUE(v.insert(0, 10, 'y'));  // 15 > 12: grows to 15
  EXPECT_EQ(v.capacity(), 15u);
  EXPECT_EQ(v.size(), 15u);
  EXPECT_EQ(v[9], 'y');
  EXPECT_EQ(v[10], 'a');
  EXPECT_EQ(v[14], 'c');

  EXPECT_FALSE(v.insert(16, 1, 0));  // past the end: refused, not a container failure
  EXPECT_FALSE(v.failed());
}

TEST(ByteVector, FailureByteIsSetAndContentKept) {
  tByteVector v;
  ASSERT_TRUE(v.push_back(1));
  tAllocationFaults::failNth(1);
  EXPECT_FALSE(v.push_back(2));
  tAllocationFaults::disarm();
  EXPECT_TRUE(v.failed());
  EXPECT_EQ(contents(v), std::vector<uint8_t>{1});

  tByteVector overflow;
  ASSERT_TRUE(overflow.push_back(1));
  // SIZE_MAX plus the one byte already held does not fit in size_t. Unlike the insert past the end
  // above, this refusal does count as a container failure.
  EXPECT_FALSE(overflow.insert(0, SIZE_MAX, 0));
  EXPECT_TRUE(overflow.failed());
  EXPECT_EQ(contents(overflow), std::vector<uint8_t>{1});
}

// Against a plain model, across byte boundaries and whole-byte runs.
TEST(BitVector, AppendAndAssignRanges) {
  tBitVector bits;
  std::vector<bool> model;
  // The runs end at bits 3, 12, 13, 43 and 50, so the later ones start in mid-byte. 50 bits need
  // (50 + 7) / 8 = 7 bytes.
  const std::pair<size_t, bool> appends[] = {{3, false}, {9, true}, {1, false}, {30, true}, {7, false}};
  for (auto [n, value] : appends) {
    ASSERT_TRUE(bits.append(n, value));
    model.insert(model.end(), n, value);
  }
  EXPECT_EQ(bits.byteCount(), (model.size() + 7) / 8);
  // {5, 27} ends exactly on the byte boundary at 32, {8, 16} covers two whole bytes, {49, 1} is
  // the last bit, and {0, 0} must change nothing.
  const struct {
    size_t first, n;
    bool value;
  } ranges[] = {{0, 50, false}, {2, 1, true}, {5, 27, true}, {8, 16, false}, {49, 1, true}, {0, 0, true}};
  for (const auto& r : ranges) {
    bits.assign(r.first, r.n, r.value);
    for (size_t i = r.first; i < r.first + r.n; ++i) model[i] = r.value;
    ASSERT_EQ(bits.size(), model.size());
    for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(bits.test(i), model[i]) << "bit " << i;
  }
}

TEST(BitVector, FailedGrowthChangesNothing) {
  tBitVector bits;
  ASSERT_TRUE(bits.append(8, true));
  tAllocationFaults::failNth(1);
  EXPECT_FALSE(bits.append(1, false));
  tAllocationFaults::disarm();
  EXPECT_TRUE(bits.failed());
  EXPECT_EQ(bits.size(), 8u);
  // 8 + SIZE_MAX wraps to 7, so a plain addition would shrink the vector instead of growing it.
  EXPECT_FALSE(bits.append(SIZE_MAX, false));
  EXPECT_EQ(bits.size(), 8u);
}

}  // namespace
