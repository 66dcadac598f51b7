/*
 * Drives the strategies that sit between a cached memory image and its device: one cuts a commit
 * into pieces of a fixed size, the other passes on a commit of the complete memory and refuses the
 * rest. Both are given the next writer at construction, so chains are built from the device end
 * backwards. A recording writer takes the device's place and keeps the offset, size and bytes of
 * what reaches it. Errors come back through the status handed to constructors and commits, and the
 * recorded line tells apart checks that share a code.
 */
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

#include "recording_writer.h"
#include "support/tMemoryCache.h"

namespace {

// Byte i holds i modulo 256, so a piece cut from the wrong place in a short image shows up in the
// comparison.
std::vector<uint8_t> image(size_t n) {
  std::vector<uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), uint8_t{0});
  return bytes;
}

struct tChunkCase {
  uint32_t chunk;
  uint32_t offset;
  uint32_t size;
  size_t bytes;  // bytes actually in the range
  std::vector<std::pair<uint32_t, uint32_t>> calls;  // (offset, size)
};

// Pieces are counted from the commit's own offset and are not aligned to multiples of the chunk
// size: offset 100 with chunk 16 gives pieces at 100 and 116.
TEST(RechunkingStrategy, CutsWritesIntoPiecesOfTheChunkSize) {
  const tChunkCase cases[] = {
      {16, 0, 40, 40, {{0, 16}, {16, 16}, {32, 8}}},
      {16, 100, 32, 32, {{100, 16}, {116, 16}}},
      {7, 0, 7, 7, {{0, 7}}},
      {64, 8, 40, 40, {{8, 40}}},
      {16, 0, 0, 8, {}},
      // A size larger than the range stops at the range's end.
      {16, 0, 40, 20, {{0, 16}, {16, 4}}},
  };
  for (const tChunkCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "chunk " << c.chunk << " offset " << c.offset << " size " << c.size);
    tStatus2 status;
    tRecordingWriter inner;
    tFixedSizeRechunkingMemoryCommitStrategy strategy(&inner, c.chunk, tStatusRef::of(status));
    std::vector<uint8_t> bytes = image(c.bytes);
    strategy.commit(bytes.data(), bytes.data() + bytes.size(), c.offset, c.size, tStatusRef::of(status));
    EXPECT_EQ(status.getCode(), 0);
    ASSERT_EQ(inner.calls.size(), c.calls.size());
    // Position in the source bytes, kept apart from the device offset. In the case at offset 100
    // the first piece still starts at source byte 0.
    size_t at = 0;
    for (size_t i = 0; i < c.calls.size(); ++i) {
      EXPECT_EQ(inner.calls[i].offset, c.calls[i].first);
      EXPECT_EQ(inner.calls[i].size, c.calls[i].second);
      EXPECT_EQ(inner.calls[i].bytes, std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + c.calls[i].second));
      at += c.calls[i].second;
    }
  }
}

TEST(RechunkingStrategy, StopsAtTheFirstFailingPieceAndAtTheEndOfDeviceOffsets) {
  tStatus2 status;
  // This writer fails its second call. The failing call is recorded too, so two calls out of the
  // four possible pieces mean that the last two were never tried.
  tRecordingWriter inner(2);
  tFixedSizeRechunkingMemoryCommitStrategy strategy(&inner, 4, tStatusRef::of(status));
  std::vector<uint8_t> bytes = image(16);
  strategy.commit(bytes.data(), bytes.data() + 16, 0, 16, tStatusRef::of(status));
  EXPECT_EQ(status.getCode(), -50012);
  EXPECT_EQ(inner.calls.size(), 2u);

  // Chunks beyond 4 GiB would wrap to offset 0 of the device.
  status.clear();
  tRecordingWriter wrapped;
  tFixedSizeRechunkingMemoryCommitStrategy wrapping(&wrapped, 4, tStatusRef::of(status));
  wrapping.commit(bytes.data(), bytes.data() + 16, 0xFFFFFFF8u, 16, tStatusRef::of(status));
  EXPECT_EQ(status.getCode(), -50005);
  // The pieces at 0xFFFFFFF8 and 0xFFFFFFFC would still fit, yet they are not written either: the
  // whole range is checked before the first piece goes out.
  EXPECT_TRUE(wrapped.calls.empty());
}

TEST(ValidatingStrategy, PassesOnlyTheCompleteMemory) {
  struct tCase {
    uint32_t offset, size;
    int32_t code;
    uint32_t line;
  };
  // One byte too few and one too many fail the same check. With the right size but offset 1, a
  // different check answers, with its own code and line.
  const tCase cases[] = {{0, 32, 0, 0}, {0, 31, -50005, 108}, {0, 33, -50005, 108}, {1, 32, -50007, 97}};
  std::vector<uint8_t> bytes = image(32);
  for (const tCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << "/" << c.size);
    tStatus2 status;
    tRecordingWriter inner;
    tDelegatingCompleteMemoryValidatingCommitStrategy strategy(&inner, 32, tStatusRef::of(status));
    strategy.commit(bytes.data(), bytes.data() + bytes.size(), c.offset, c.size, tStatusRef::of(status));
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_EQ(lineOf(status), c.line);
    EXPECT_EQ(inner.calls.size(), c.code == 0 ? 1u : 0u);
  }
}

// A strategy built without a writer or with size 0 reports it, and refuses
// every later commit instead of following the missing writer.
TEST(Strategies, ConstructionChecks) {
  struct tCase {
    bool validating;
    bool withInner;
    uint32_t size;
    int32_t code;
    uint32_t line;
  };
  // When the writer is missing and the size is 0 as well, the missing writer is reported, so that
  // check has to come first in both classes.
  const tCase cases[] = {
      {true, false, 8, -50004, 55},  {true, true, 0, -50005, 65},  {true, false, 0, -50004, 55},
      {false, false, 8, -50004, 53}, {false, true, 0, -50005, 63}, {false, false, 0, -50004, 53},
  };
  std::vector<uint8_t> bytes = image(8);
  for (const tCase& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.validating ? "validating" : "rechunking") << " inner " << c.withInner
                                    << " size " << c.size);
    tRecordingWriter inner;
    iMemoryCommitStrategy* writer = c.withInner ? &inner : nullptr;
    tStatus2 status;
    std::unique_ptr<iMemoryCommitStrategy> strategy;
    if (c.validating)
      strategy.reset(new tDelegatingCompleteMemoryValidatingCommitStrategy(writer, c.size, tStatusRef::of(status)));
    else
      strategy.reset(new tFixedSizeRechunkingMemoryCommitStrategy(writer, c.size, tStatusRef::of(status)));
    // The constructors report through the status, so an object exists even after a failed check
    // and its commit can be called.
    ASSERT_NE(strategy, nullptr);
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_EQ(lineOf(status), c.line);

    // Cleared so that the code and line compared below can come only from the commit, not from the
    // construction error still held.
    status.clear();
    strategy->commit(bytes.data(), bytes.data() + 8, 0, c.size, tStatusRef::of(status));
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_EQ(lineOf(status), c.line);
    EXPECT_TRUE(inner.calls.empty());
  }
}

// The remote EEPROM's chain: the cache commits everything through the
// validating strategy into the rechunking one, which feeds the device.
TEST(Strategies, CacheThroughBothStrategies) {
  tStatus2 status;
  const tStatusRef ref = tStatusRef::of(status);
  tMemoryCache cache(40, 0, ref);
  tRecordingWriter device;
  // The inner strategy is declared before the one that points to it. Locals are destroyed in
  // reverse order, so the pointer stays valid for as long as it is held.
  tFixedSizeRechunkingMemoryCommitStrategy chunks(&device, 16, ref);
  tDelegatingCompleteMemoryValidatingCommitStrategy whole(&chunks, 40, ref);
  cache.writeByte(20, 0x77, ref);
  // One dirty byte still commits all 40 bytes, as the validating strategy would refuse less. The
  // device receives them as 16, 16 and 8.
  cache.commitAll(whole, ref);
  ASSERT_EQ(status.getCode(), 0);
  ASSERT_EQ(device.calls.size(), 3u);
  EXPECT_EQ(device.calls[1].offset, 16u);
  // Byte 20 lies in the second chunk, at 20 - 16 = 4.
  EXPECT_EQ(device.calls[1].bytes[4], 0x77);
  EXPECT_EQ(device.calls[2].size, 8u);
  EXPECT_FALSE(cache.isDirty(20));

  // A device that refuses the second chunk leaves the image dirty.
  tRecordingWriter refusing(2);
  tFixedSizeRechunkingMemoryCommitStrategy refusingChunks(&refusing, 16, ref);
  tDelegatingCompleteMemoryValidatingCommitStrategy refusingWhole(&refusingChunks, 40, ref);
  cache.writeByte(5, 0x01, ref);
  cache.commitAll(refusingWhole, ref);
  EXPECT_EQ(status.getCode(), -50012);
  EXPECT_EQ(refusing.calls.size(), 2u);
  // Byte 5 was in the first chunk, which the device accepted, yet it stays dirty: the marks go
  // away only when the commit as a whole succeeds. A retry therefore writes the complete image
  // again.
  EXPECT_TRUE(cache.isDirty(5));

  // A cache of another size than the validator expects writes nothing.
  tStatus2 other;
  // A status of its own, because the first one still holds the device error from above.
  tMemoryCache small(39, 0, tStatusRef::of(other));
  tRecordingWriter untouched;
  tFixedSizeRechunkingMemoryCommitStrategy untouchedChunks(&untouched, 16, tStatusRef::of(other));
  tDelegatingCompleteMemoryValidatingCommitStrategy untouchedWhole(&untouchedChunks, 40, tStatusRef::of(other));
  small.commitAll(untouchedWhole, tStatusRef::of(other));
  EXPECT_EQ(other.getCode(), -50005);
  EXPECT_TRUE(untouched.calls.empty());
}

}  // namespace
