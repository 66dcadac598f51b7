// A memory cache's whole life with memory failing: made with the module's
// new, written, committed byte by byte and whole through both commit
// strategies, refused out-of-range accesses and a failing device. Each
// allocation fails in turn, alone or with every one after it; every code
// comes out as without the failure (the details when they could be had),
// the device sees exactly the same writes, and nothing stays allocated.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "harness/faults.h"
#include "recording_writer.h"
#include "support/tMemoryCache.h"
#include "testkit/sweep.h"

namespace {

using nPlatformHarness::tAllocationFaults;
using nTestSupport::tFailureMode;

constexpr uint32_t kSize = 64;
constexpr uint32_t kChunk = 16;

const tFailureMode kModes[] = {tFailureMode::kOnlyTheNth, tFailureMode::kFromTheNthOn};

void expectStatus(const tStatus2& status, int32_t code, const char* file, uint32_t line) {
  EXPECT_EQ(status.getCode(), code);
  if (const iStatus2Implementation* impl = status.getImplementation()) {
    EXPECT_STREQ(impl->getFile(), file);
    EXPECT_EQ(impl->getLine(), line);
  }
}

void runCacheLife() {
  tStatus2 made;
  tModulePtr<tMemoryCache> cache(new tMemoryCache(kSize, 0x5A, tStatusRef::of(made)));
  tRecordingWriter device;
  tModulePtr<tFixedSizeRechunkingMemoryCommitStrategy> chunks(
      new tFixedSizeRechunkingMemoryCommitStrategy(&device, kChunk, tStatusRef::of(made)));
  tModulePtr<tDelegatingCompleteMemoryValidatingCommitStrategy> whole(
      new tDelegatingCompleteMemoryValidatingCommitStrategy(chunks.get(), kSize, tStatusRef::of(made)));
  if (!cache || !chunks || !whole) {
    EXPECT_TRUE(tAllocationFaults::fired());
    return;
  }
  if (made.isFatal()) {
    // The cache's storage could not be had (its refusals are swept in
    // memory_cache_test); nothing reached the device.
    EXPECT_TRUE(tAllocationFaults::fired());
    expectStatus(made, kErrOutOfMemory, "status/stlCheckStatus", 26);
    EXPECT_TRUE(device.calls.empty());
    return;
  }
  EXPECT_EQ(made.getCode(), 0);

  // Bytes 8..23 and 40 change; 30 is written with the value it holds.
  tStatus2 status;
  const tStatusRef ref = tStatusRef::of(status);
  std::vector<uint8_t> pattern(16);
  std::iota(pattern.begin(), pattern.end(), uint8_t{0x10});
  cache->write(8, 23, pattern.data(), ref);
  cache->writeByte(40, 0x07, ref);
  cache->writeByte(30, 0x5A, ref);
  cache->commit(*chunks, 0, kSize - 1, ref);
  EXPECT_EQ(status.getCode(), 0);
  ASSERT_EQ(device.calls.size(), 17u);
  EXPECT_EQ(device.calls[0], (tWriteCall{8, 1, {0x10}}));
  EXPECT_EQ(device.calls[16], (tWriteCall{40, 1, {0x07}}));
  EXPECT_FALSE(cache->isDirty(8));
  EXPECT_FALSE(cache->isDirty(40));

  // The whole image through the validator, in chunks.
  device.calls.clear();
  cache->writeByte(63, 0x01, ref);
  cache->commitAll(*whole, ref);
  EXPECT_EQ(status.getCode(), 0);
  ASSERT_EQ(device.calls.size(), kSize / kChunk);
  EXPECT_EQ(device.calls[3].offset, 48u);
  EXPECT_EQ(device.calls[3].bytes.back(), 0x01);
  EXPECT_FALSE(cache->isDirty(63));

  // Refusals: each raises its code into a fresh status.
  uint8_t buffer[8] = {};
  tStatus2 outside;
  cache->write(60, 70, buffer, tStatusRef::of(outside));
  expectStatus(outside, -50007, "tMemoryCache", 375);
  tStatus2 reversed;
  cache->read(9, 3, buffer, tStatusRef::of(reversed));
  expectStatus(reversed, -50007, "tMemoryCache", 403);
  tStatus2 partial;
  whole->commit(buffer, buffer + 8, 0, 8, tStatusRef::of(partial));
  expectStatus(partial, -50005, "tDelegatingCompleteMemoryValidatingCommitStrategy", 108);
  tStatus2 offset;
  whole->commit(buffer, buffer + 8, 1, kSize, tStatusRef::of(offset));
  expectStatus(offset, -50007, "tDelegatingCompleteMemoryValidatingCommitStrategy", 97);

  // A device that refuses its second chunk: the image stays dirty, and a
  // later commit writes it again.
  tRecordingWriter refusing(2);
  tFixedSizeRechunkingMemoryCommitStrategy refusingChunks(&refusing, kChunk, ref);
  tDelegatingCompleteMemoryValidatingCommitStrategy refusingWhole(&refusingChunks, kSize, ref);
  cache->writeByte(5, 0x99, ref);
  tStatus2 refused;
  cache->commitAll(refusingWhole, tStatusRef::of(refused));
  expectStatus(refused, -50012, "tRecordingWriter", 1);
  EXPECT_EQ(refusing.calls.size(), 2u);
  EXPECT_TRUE(cache->isDirty(5));
  EXPECT_EQ(status.getCode(), 0);

  uint8_t back = 0;
  cache->read(5, 5, &back, ref);
  EXPECT_EQ(back, 0x99);
  EXPECT_EQ(status.getCode(), 0);
}

TEST(MemoryCacheSweep, EveryFailingAllocationOfACachesLifeIsReportedAndLeavesNothing) {
  for (const tFailureMode mode : kModes) {
    SCOPED_TRACE(mode == tFailureMode::kFromTheNthOn ? "sticky" : "only the N-th");
    nTestSupport::tSweepOptions options;
    options.mode = mode;
    const uint64_t runs = nTestSupport::sweepAllocationFailures([](const nTestSupport::tSweepRun&) { runCacheLife(); },
                                                                options);
    // Three objects, the bytes and the dirty bits, and the refusals' details.
    EXPECT_GT(runs, 3u + 2u + 5u);
  }
}

}  // namespace
