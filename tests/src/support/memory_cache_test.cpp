/*
 * Drives a small memory cache through reads, writes, commits and clears, and checks the status
 * code with its file and line, the bytes, and which offsets are dirty. Most tests share a fixture
 * with four bytes that start at 0xFF and one status handed to its calls, so a test that provokes
 * an error clears that status before it goes on. Commits go to a recording writer that shows what
 * reached it and can refuse a chosen call. The last tests make allocations fail and use a cache
 * left without storage.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "recording_writer.h"
#include "support/tMemoryCache.h"
#include "testkit/sweep.h"

namespace {

// The status has to stay declared before the cache: members are built in declaration order, and
// the cache's constructor already takes a reference to it. Each test gets a fresh fixture, so no
// dirty bits carry over.
struct MemoryCacheOfFour : testing::Test {
  tStatus2 status;
  tMemoryCache cache{4, 0xFF, tStatusRef::of(status)};
  tStatusRef ref() { return tStatusRef::of(status); }

  std::vector<uint32_t> dirtyOffsets() const {
    std::vector<uint32_t> dirty;
    for (uint32_t i = 0; i < cache.getSize(); ++i)
      if (cache.isDirty(i)) dirty.push_back(i);
    return dirty;
  }
  // Offset 3 gets 0x13, which differs from the initial 0xFF and so marks the byte. Calling it
  // again for the same offset marks nothing, because the byte then already holds that value.
  void dirty(std::initializer_list<uint32_t> offsets) {
    for (uint32_t i : offsets) cache.writeByte(i, static_cast<uint8_t>(0x10 + i), ref());
  }
};

TEST_F(MemoryCacheOfFour, OnlyChangedBytesBecomeDirty) {
  ASSERT_EQ(status.getCode(), 0);
  std::array<uint8_t, 4> out{};
  cache.read(0, 3, out.data(), ref());
  EXPECT_EQ(out, (std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));

  cache.writeByte(2, 0xFF, ref());
  EXPECT_TRUE(dirtyOffsets().empty());
  cache.writeByte(2, 0x00, ref());
  EXPECT_EQ(dirtyOffsets(), std::vector<uint32_t>{2});
  EXPECT_EQ(cache.readByte(2, ref()), 0x00);

  // A range write marks what differs and leaves the other bits as they were.
  const uint8_t block[] = {0xFF, 0x01, 0x00};
  // Byte 0 already holds 0xFF and stays clean, byte 1 changes to 0x01, and byte 2 already holds
  // 0x00 but keeps the bit set by the earlier writeByte.
  cache.write(0, 2, block, ref());
  EXPECT_EQ(dirtyOffsets(), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(status.getCode(), 0);
}

// Every range operation refuses a bad range the same way and touches nothing.
TEST_F(MemoryCacheOfFour, BadRangesAreRefusedByEveryOperation) {
  struct tRange {
    uint32_t begin, end, line;
  };
  const tRange ranges[] = {{3, 4, 375}, {4, 4, 375}, {4, 3, 375}, {3, 2, 403}, {0xFFFFFFFF, 0, 375}};
  tRecordingWriter writer;
  // With every bit set, a clearDirty or commit that acted on part of a bad range would show up as
  // a missing bit or a recorded call.
  dirty({0, 1, 2, 3});
  const std::pair<const char*, std::function<void(uint32_t, uint32_t, uint8_t*)>> operations[] = {
      {"read", [&](uint32_t b, uint32_t e, uint8_t* buffer) { cache.read(b, e, buffer, ref()); }},
      {"write", [&](uint32_t b, uint32_t e, uint8_t* buffer) { cache.write(b, e, buffer, ref()); }},
      {"commit", [&](uint32_t b, uint32_t e, uint8_t*) { cache.commit(writer, b, e, ref()); }},
      {"clearDirty", [&](uint32_t b, uint32_t e, uint8_t*) { cache.clearDirty(b, e, ref()); }},
  };
  for (const auto& [name, operation] : operations) {
    for (const tRange& r : ranges) {
      SCOPED_TRACE(testing::Message() << name << " " << r.begin << ".." << r.end);
      // A call on a status that already holds an error does nothing, so without this the previous
      // refusal would pass for the current one.
      status.clear();
      uint8_t buffer[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
      operation(r.begin, r.end, buffer);
      EXPECT_EQ(status.getCode(), -50007);
      EXPECT_EQ(lineOf(status), r.line);
      EXPECT_EQ(fileOf(status), "tMemoryCache");
      EXPECT_EQ(buffer[0], 0xAA);
    }
  }
  EXPECT_TRUE(writer.calls.empty());
  EXPECT_EQ(dirtyOffsets(), (std::vector<uint32_t>{0, 1, 2, 3}));

  status.clear();
  EXPECT_EQ(cache.readByte(4, ref()), 0);
  EXPECT_EQ(lineOf(status), 375u);
  status.clear();
  cache.writeByte(4, 1, ref());
  EXPECT_EQ(lineOf(status), 375u);
}

TEST_F(MemoryCacheOfFour, NullBuffers) {
  // The range 0..1 is valid, so the refusal can only come from the null buffer.
  cache.read(0, 1, nullptr, ref());
  EXPECT_EQ(status.getCode(), -50004);
  EXPECT_EQ(lineOf(status), 109u);
  status.clear();
  cache.write(0, 1, nullptr, ref());
  EXPECT_EQ(status.getCode(), -50004);
  EXPECT_EQ(lineOf(status), 175u);
}

TEST_F(MemoryCacheOfFour, CommitWritesEachDirtyByteOnceAndClearsTheirBits) {
  dirty({1, 3});
  tRecordingWriter writer;
  cache.commit(writer, 0, 3, ref());
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(writer.calls, (std::vector<tWriteCall>{{1, 1, {0x11}}, {3, 1, {0x13}}}));
  EXPECT_TRUE(dirtyOffsets().empty());

  // Bits outside the committed range are not touched.
  dirty({0, 2});
  // Byte 3 still holds 0x13 from the first round, so it takes another value to make it dirty
  // again.
  cache.writeByte(3, 0x55, ref());
  cache.commit(writer, 1, 3, ref());
  EXPECT_EQ(dirtyOffsets(), std::vector<uint32_t>{0});
  // Two calls from the first commit, then one each for offsets 2 and 3.
  EXPECT_EQ(writer.calls.size(), 4u);
}

TEST_F(MemoryCacheOfFour, FailingWriterStopsTheWalkAndKeepsEveryDirtyBit) {
  dirty({0, 1, 3});
  // The second call is refused but still recorded: offset 0 goes through, offset 1 fails and
  // offset 3 is not tried. Byte 0 stays dirty although it was written, since bits are cleared only
  // once the whole walk has succeeded.
  tRecordingWriter writer(2);
  cache.commit(writer, 0, 3, ref());
  EXPECT_EQ(status.getCode(), -50012);
  ASSERT_EQ(writer.calls.size(), 2u);
  EXPECT_EQ(writer.calls[1].offset, 1u);
  EXPECT_EQ(dirtyOffsets(), (std::vector<uint32_t>{0, 1, 3}));

  // The next commit writes them all again.
  status.clear();
  tRecordingWriter again;
  cache.commit(again, 0, 3, ref());
  EXPECT_EQ(again.calls.size(), 3u);
  EXPECT_TRUE(dirtyOffsets().empty());
}

TEST_F(MemoryCacheOfFour, CommitAllWritesTheWholeImageInOneCall) {
  dirty({2});
  tRecordingWriter failing(1);
  cache.commitAll(failing, ref());
  EXPECT_EQ(status.getCode(), -50012);
  EXPECT_EQ(dirtyOffsets(), std::vector<uint32_t>{2});

  status.clear();
  tRecordingWriter writer;
  cache.commitAll(writer, ref());
  // Clean bytes go out as well; only offset 2 was changed, to 0x12.
  EXPECT_EQ(writer.calls, (std::vector<tWriteCall>{{0, 4, {0xFF, 0xFF, 0x12, 0xFF}}}));
  EXPECT_TRUE(dirtyOffsets().empty());
}

TEST_F(MemoryCacheOfFour, NothingHappensOnAnErrorStatus) {
  setStatus(status, -1, "caller", 1);
  tRecordingWriter writer;
  uint8_t value = 0;
  // Each call here would leave a trace if it ran: the writes would turn 0xFF into 0 and set a bit,
  // the commit would record a call, and the reads would return 0xFF instead of 0.
  cache.writeByte(0, 0, ref());
  cache.write(0, 0, &value, ref());
  cache.clearAllDirty(ref());
  cache.commitAll(writer, ref());
  cache.read(0, 0, &value, ref());
  EXPECT_EQ(cache.readByte(0, ref()), 0);
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(writer.calls.empty());
  EXPECT_TRUE(dirtyOffsets().empty());
  EXPECT_EQ(status.getCode(), -1);
}

TEST(MemoryCache, SizeZeroIsRefused) {
  int32_t code = 0;
  // This status reference wraps a bare integer, so only the code can be checked. The refused cache
  // still exists, and with no bytes even offset 0 is out of range.
  tMemoryCache cache(0, 0, tStatusRef::of(code));
  EXPECT_EQ(code, -50005);
  tStatus2 status;
  cache.readByte(0, tStatusRef::of(status));
  EXPECT_EQ(status.getCode(), -50007);
}

// Each allocation of the construction fails in turn: the cache reports
// kErrOutOfMemory, and a cache without storage refuses every later access without
// touching memory it does not have.
TEST(MemoryCache, AllocationFailuresBecomeContainerErrors) {
  uint64_t runs = nTestSupport::sweepAllocationFailures([](const nTestSupport::tSweepRun&) {
    tStatus2 status;
    tMemoryCache cache(64, 0x5A, tStatusRef::of(status));
    // The sweep's last run has no failing allocation, and there the construction must succeed.
    if (!nPlatformHarness::tAllocationFaults::fired()) {
      EXPECT_EQ(status.getCode(), 0);
      return;
    }
    EXPECT_EQ(status.getCode(), -50352);
    EXPECT_EQ(fileOf(status), "status/stlCheckStatus");
    EXPECT_EQ(lineOf(status), 26u);

    struct tExpect {
      const char* name;
      std::function<void(const tStatusRef&)> run;
      int32_t code;
      uint32_t line;
    };
    tRecordingWriter writer;
    uint8_t buffer[64] = {};
    // The offsets lie within the requested 64 bytes, so the range check passes and the missing
    // storage is what gets reported. A single byte write reports it as -50150, the range
    // operations as -50352.
    const tExpect expectations[] = {
        {"writeByte", [&](const tStatusRef& s) { cache.writeByte(3, 1, s); }, -50150, 143},
        {"write", [&](const tStatusRef& s) { cache.write(0, 63, buffer, s); }, -50352, 26},
        {"read", [&](const tStatusRef& s) { cache.read(0, 63, buffer, s); }, -50352, 26},
        {"commit", [&](const tStatusRef& s) { cache.commit(writer, 0, 63, s); }, -50352, 26},
        {"commitAll", [&](const tStatusRef& s) { cache.commitAll(writer, s); }, -50352, 26},
        {"clearAllDirty", [&](const tStatusRef& s) { cache.clearAllDirty(s); }, -50352, 26},
    };
    for (const tExpect& e : expectations) {
      SCOPED_TRACE(e.name);
      // The construction's status still holds its error and would turn each operation into a
      // no-op, so each gets its own.
      tStatus2 later;
      e.run(tStatusRef::of(later));
      EXPECT_EQ(later.getCode(), e.code);
      EXPECT_EQ(lineOf(later), e.line);
    }
    EXPECT_TRUE(writer.calls.empty());
  });
  EXPECT_EQ(runs, 3u);  // the bytes, the dirty bits, then an undisturbed run
}

TEST(MemoryCache, ReadByteOfAMissingByteIsNotAllowed) {
  nPlatformHarness::tAllocationFaults::failNth(1);
  tStatus2 status;
  tMemoryCache cache(8, 0, tStatusRef::of(status));
  // Disarmed before the read, so that the later status can allocate the details that lineOf looks
  // up.
  nPlatformHarness::tAllocationFaults::disarm();
  tStatus2 later;
  EXPECT_EQ(cache.readByte(0, tStatusRef::of(later)), 0);
  EXPECT_EQ(later.getCode(), -50150);
  EXPECT_EQ(lineOf(later), 83u);
}

}  // namespace
