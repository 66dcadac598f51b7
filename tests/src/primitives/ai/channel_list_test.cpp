// The channel list's serial form: the order of its values, a round trip,
// streams that end early or announce more than they hold, and allocation
// failures along the way.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "harness/faults.h"
#include "src/primitives/qtm3/ai/aiFrontTestSupport.h"
#include "testkit/sweep.h"

namespace {

using namespace nAIFrontTest;
using nPlatformHarness::tAllocationFaults;

// The serial form written down a second time, value by value, big-endian.
class tExpectedBytes {
 public:
  tExpectedBytes& u32(uint32_t v) { return put(v, 4); }
  tExpectedBytes& i32(int32_t v) { return put(static_cast<uint32_t>(v), 4); }
  tExpectedBytes& u16(uint16_t v) { return put(v, 2); }
  tExpectedBytes& value(int32_t mantissa, int16_t exponent, uint16_t unit) {
    // Eight bytes in all. The cast keeps a negative exponent's two's complement bits, so -3 goes
    // out as FF FD.
    return i32(mantissa).u16(static_cast<uint16_t>(exponent)).u16(unit);
  }
  const std::vector<uint8_t>& bytes() const { return _bytes; }

 private:
  tExpectedBytes& put(uint32_t v, int n) {
    // The highest byte goes first: for n = 2 and v = 0x0102, i = 1 pushes 01 and i = 0 pushes 02.
    for (int i = n - 1; i >= 0; --i) _bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  std::vector<uint8_t> _bytes;
};

// A record with a distinct value in every field.
void fillDistinct(tAIChannelRecord& r, uint32_t seed) {
  // Equal values would let two swapped fields pass unseen. The offsets stay below 100, so seeds 0
  // and 100 give records that differ. extraWords is left to the caller.
  r.flagA = seed + 1;
  r.field2 = seed + 2;
  r.flagB = seed + 3;
  r.range = {{-(static_cast<int32_t>(seed) + 4), -3, 5}, {static_cast<int32_t>(seed) + 6, -6, 7}};
  r.secondInput = -(static_cast<int32_t>(seed) + 8);
  r.firstInput = static_cast<int32_t>(seed) + 9;
  r.field7 = -(static_cast<int32_t>(seed) + 10);
  r.physicalChannel = seed + 11;
  r.field9 = seed + 12;
  r.field10 = seed + 13;
  r.field11 = seed + 14;
  r.field12 = -(static_cast<int32_t>(seed) + 15);
  r.field13 = seed + 16;
  r.field14 = seed + 17;
  r.field15 = seed + 18;
  r.field16 = -(static_cast<int32_t>(seed) + 19);
  r.value17 = {-(static_cast<int32_t>(seed) + 20), 3, 21};
  r.field18 = static_cast<int32_t>(seed) + 22;
  r.field19 = -(static_cast<int32_t>(seed) + 23);
}

// Without words a record takes 12 + 16 + 48 + 8 + 8 + 4 = 96 bytes, the last 4 being the word
// count, which is written even when it is 0. The words come from the caller, not from
// r.extraWords, so the two must be kept in step.
void expectRecordBytes(tExpectedBytes& e, const tAIChannelRecord& r, std::initializer_list<uint32_t> words) {
  e.u32(r.flagA).u32(r.field2).u32(r.flagB);
  e.value(r.range.low.mantissa, r.range.low.exponent, r.range.low.unit);
  e.value(r.range.high.mantissa, r.range.high.exponent, r.range.high.unit);
  e.i32(r.secondInput).i32(r.firstInput).i32(r.field7);
  e.u32(r.physicalChannel).u32(r.field9).u32(r.field10).u32(r.field11);
  e.i32(r.field12);
  e.u32(r.field13).u32(r.field14).u32(r.field15);
  e.i32(r.field16).value(r.value17.mantissa, r.value17.exponent, r.value17.unit);
  e.i32(r.field18).i32(r.field19);
  e.u32(static_cast<uint32_t>(words.size()));
  for (uint32_t w : words) e.u32(w);
}

// Compares serial forms, so a value the writer leaves out would go unnoticed. Both writes share
// one status, and a failure of either makes the answer false. Sizes are compared first because
// std::equal is given only x's end.
bool sameRecord(const tAIChannelRecord& a, const tAIChannelRecord& b) {
  tByteVector x, y;
  tStatus2 status;
  tArrayWriter wx(x), wy(y);
  a.writeExternal(wx, status);
  b.writeExternal(wy, status);
  return status.getCode() == 0 && x.size() == y.size() && std::equal(x.data(), x.data() + x.size(), y.data());
}

// Two records, one with two extra words and one with none, plus four different list-level values.
// The constructor uses EXPECT_TRUE because gtest's ASSERT macros return from the function, which a
// constructor does not allow.
struct tListFixture {
  tAIChannelList list;
  tListFixture() {
    tAIChannelRecord a;
    fillDistinct(a, 0);
    a.extraWords.push_back(0xA1A2A3A4);
    a.extraWords.push_back(7);
    tAIChannelRecord b;
    fillDistinct(b, 100);
    EXPECT_TRUE(list.append(a));
    EXPECT_TRUE(list.append(b));
    list.listField1 = -5;
    list.postProgramDelay = 12345;
    list.listField3 = 0x01020304;
    list.appendUnusedChannel = 1;
  }
  std::vector<uint8_t> bytes() const {
    tByteVector out;
    tArrayWriter writer(out);
    tStatus2 status;
    list.writeExternal(writer, status);
    EXPECT_EQ(status.getCode(), 0);
    return std::vector<uint8_t>(out.data(), out.data() + out.size());
  }
};

TEST(ChannelListSerialForm, ValuesInTheirOrder) {
  tListFixture f;
  tExpectedBytes e;
  e.u32(2);
  expectRecordBytes(e, f.list[0], {0xA1A2A3A4, 7});
  expectRecordBytes(e, f.list[1], {});
  e.i32(-5).u32(12345).u32(0x01020304).u32(1);
  EXPECT_EQ(f.bytes(), e.bytes());
  // 4 for the count, 2 * 96 for the records, 8 for the first one's two words and 16 for the four
  // list-level fields: 220 bytes.
  EXPECT_EQ(f.bytes().size(), 4 + 2 * tAIChannelRecord::kSerialBytesWithoutWords + 8 + 16);
}

TEST(ChannelListSerialForm, RoundTrip) {
  tListFixture f;
  std::vector<uint8_t> bytes = f.bytes();
  tByteArray array{bytes.data(), bytes.size(), 0};
  tArrayReader reader(array);
  tAIChannelList back;
  addRecord(back, 3, 257);  // emptied by the read
  tStatus2 status;
  back.readExternal(reader, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(reader.bytesLeft(), 0u);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_TRUE(sameRecord(back[0], f.list[0]));
  EXPECT_TRUE(sameRecord(back[1], f.list[1]));
  // sameRecord goes through the writer again, so a few values are also checked directly; the
  // exponent -3 shows that the 16-bit field comes back with its sign.
  ASSERT_EQ(back[0].extraWords.size(), 2u);
  EXPECT_EQ(back[0].extraWords[0], 0xA1A2A3A4u);
  EXPECT_EQ(back[0].range.low.exponent, -3);
  EXPECT_EQ(back.listField1, -5);
  EXPECT_EQ(back.postProgramDelay, 12345u);
  EXPECT_EQ(back.listField3, 0x01020304u);
  EXPECT_EQ(back.appendUnusedChannel, 1u);
}

TEST(ChannelListSerialForm, ZeroRecordsKeepTheListLevelFieldsOfTheStream) {
  tExpectedBytes e;
  e.u32(0).i32(-1).u32(2).u32(3).u32(4);
  tByteArray array{e.bytes().data(), e.bytes().size(), 0};
  tArrayReader reader(array);
  tAIChannelList list;
  tStatus2 status;
  list.readExternal(reader, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.listField1, -1);
  EXPECT_EQ(list.postProgramDelay, 2u);
  EXPECT_EQ(list.listField3, 3u);
  EXPECT_EQ(list.appendUnusedChannel, 4u);
}

// A record whose stream ends early keeps the defaults in every field not
// yet read, and the read is an error, not a quiet success.
TEST(ChannelListSerialForm, ARecordWhoseStreamEndsEarly) {
  tAIChannelRecord source;
  fillDistinct(source, 0);
  tByteVector out;
  tArrayWriter writer(out);
  tStatus2 written;
  source.writeExternal(writer, written);
  ASSERT_EQ(written.getCode(), 0);
  // Cut in the middle of firstInput: flagA .. secondInput are read.
  constexpr size_t kThroughSecondInput = 12 + 16 + 4;
  // 32 whole bytes plus 2 of firstInput's 4, so the stream ends inside a value rather than between
  // two.
  tByteArray array{out.data(), kThroughSecondInput + 2, 0};
  tArrayReader reader(array);
  tAIChannelRecord record;
  tStatus2 status;
  record.readExternal(reader, status);
  EXPECT_EQ(status.getCode(), -50005);
  EXPECT_STREQ(status.getImplementation()->getFile(), "tAIChannelList");
  EXPECT_EQ(record.flagA, source.flagA);
  EXPECT_EQ(record.flagB, source.flagB);
  EXPECT_TRUE(sameRange(record.range, source.range));
  EXPECT_EQ(record.secondInput, source.secondInput);
  const tAIChannelRecord defaults;
  // The half-read firstInput must keep its default 257, not the source's 9 or a partial value. The
  // literals pin defaults that a comparison with a default record alone would let change.
  EXPECT_EQ(record.firstInput, 257);
  EXPECT_EQ(record.field12, 4);
  EXPECT_EQ(record.field18, 41);
  EXPECT_EQ(record.value17.unit, 1);
  EXPECT_EQ(record.physicalChannel, defaults.physicalChannel);
  EXPECT_TRUE(record.extraWords.empty());
}

// Every cut of a list's stream: the read fails, the list holds exactly the
// records read completely before the cut, and nothing leaks.
TEST(ChannelListSerialForm, EveryCutOfAListStreamFails) {
  tListFixture f;
  std::vector<uint8_t> bytes = f.bytes();
  const size_t firstRecordEnd = 4 + tAIChannelRecord::kSerialBytesWithoutWords + 8;
  const size_t secondRecordEnd = firstRecordEnd + tAIChannelRecord::kSerialBytesWithoutWords;
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(testing::Message() << "cut at " << cut << " of " << bytes.size());
    tByteArray array{bytes.data(), cut, 0};
    tArrayReader reader(array);
    tAIChannelList list;
    tStatus2 status;
    list.readExternal(reader, status);
    EXPECT_EQ(status.getCode(), -50005);
    EXPECT_FALSE(list.failed());
    // The first record ends at 108 and the second at 204 of 220. Two announced records need at
    // least 192 bytes after the count, so cuts below 196 give 0 even where the first is whole.
    // Cuts 196 to 203 pass that check but run out in the second record, since the first took 8
    // more bytes for its words: 1. From 204 on only the list-level fields are short: 2.
    size_t complete = cut >= secondRecordEnd ? 2 : cut >= firstRecordEnd ? 1 : 0;
    // A count the bytes left cannot hold is refused before any record.
    if (cut < 4 + 2 * tAIChannelRecord::kSerialBytesWithoutWords) complete = 0;
    EXPECT_EQ(list.size(), complete);
    if (cut < secondRecordEnd) {
      EXPECT_EQ(list.postProgramDelay, 0u);
    }
  }
}

// A count from the stream never drives an allocation beyond what the bytes
// could hold.
TEST(ChannelListSerialForm, CountsTheBytesLeftCannotHold) {
  struct tCase {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  tExpectedBytes hugeList;
  hugeList.u32(0xFFFFFFFF).u32(0).u32(0);
  tExpectedBytes oneTooMany;
  // One record and the 16 list-level bytes leave 112 bytes after the count, short of the 192 that
  // two records need.
  oneTooMany.u32(2);
  tAIChannelRecord plain;
  expectRecordBytes(oneTooMany, plain, {});
  oneTooMany.i32(0).u32(0).u32(0).u32(0);
  // One record whose extra-word count is 0x40000000.
  std::vector<uint8_t> words;
  {
    tExpectedBytes r;
    r.u32(1);
    expectRecordBytes(r, plain, {});
    words = r.bytes();
    // plain has no extra words, so its word count is the last 4 bytes and this is the highest of
    // them: 0 becomes 0x40000000. At 4 bytes a word that is 2^32 bytes, which would wrap to 0 in a
    // 32-bit product.
    words[words.size() - 4] = 0x40;
    words.insert(words.end(), {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  }
  const tCase cases[] = {
      {"four billion records in twelve bytes", hugeList.bytes()},
      {"two records announced, one there", oneTooMany.bytes()},
      {"a billion extra words in sixteen bytes", words},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tByteArray array{c.bytes.data(), c.bytes.size(), 0};
    tArrayReader reader(array);
    const int64_t liveBefore = tAllocationFaults::liveTotal();
    {
      tAIChannelList list;
      tStatus2 status;
      tAllocationFaults::failNth(1000000);  // armed only to count the attempts
      list.readExternal(reader, status);
      const uint64_t attempts = tAllocationFaults::attempts();
      tAllocationFaults::disarm();
      EXPECT_EQ(status.getCode(), -50005);
      EXPECT_TRUE(list.empty());
      // Room for one record is allowed because the third stream does hold enough bytes for the one
      // it announces; that read fails only at the word count.
      EXPECT_LE(list.capacity(), 1u);
      EXPECT_LE(attempts, 4u) << "no storage for what the stream only announced";
    }
    EXPECT_EQ(tAllocationFaults::liveTotal(), liveBefore);
  }
}

// A failed list says so and moves nothing more.
void expectFailedAndMovingNothing(const tAIChannelList& list) {
  EXPECT_TRUE(list.failed());
  tByteVector out;
  tArrayWriter writer(out);
  // A fresh status, so -50352 can only come from the list itself. Not even the record count may be
  // written.
  tStatus2 write;
  list.writeExternal(writer, write);
  EXPECT_EQ(write.getCode(), -50352);
  EXPECT_EQ(out.size(), 0u);
}

TEST(ChannelListSerialForm, AllocationFailuresWhileReading) {
  tListFixture f;
  std::vector<uint8_t> bytes = f.bytes();
  // The source bytes are built before the sweep, and each run makes its own reader and list, so no
  // read state carries over. A run in which no failure fired must be a complete read.
  uint64_t runs = nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
    tByteArray array{bytes.data(), bytes.size(), 0};
    tArrayReader reader(array);
    tAIChannelList list;
    tStatus2 status;
    list.readExternal(reader, status);
    if (!tAllocationFaults::fired()) {
      EXPECT_EQ(status.getCode(), 0);
      EXPECT_EQ(list.size(), 2u);
      return;
    }
    EXPECT_EQ(status.getCode(), -50352);
    expectFailedAndMovingNothing(list);
  });
  EXPECT_GT(runs, 3u);
}

// A source that lost a record to a failed allocation cannot be copied: the
// copy says so and moves nothing, rather than passing for the whole list.
TEST(ChannelListCopy, ASourceThatLostARecordIsNoCopySource) {
  tListFixture f;
  // No memory can hold SIZE_MAX records, so this marks the list failed without arming a fault.
  EXPECT_FALSE(f.list.reserve(SIZE_MAX));
  ASSERT_TRUE(f.list.failed());
  tAIChannelList copy;
  EXPECT_FALSE(copy.assign(f.list));
  EXPECT_EQ(copy.size(), 0u);
  expectFailedAndMovingNothing(copy);
  // A sound source copies whole.
  tAIChannelList whole;
  // The temporary fixture is destroyed at the end of this statement, so whole must not depend on
  // the source's storage.
  EXPECT_TRUE(whole.assign(tListFixture().list));
  EXPECT_FALSE(whole.failed());
  EXPECT_EQ(whole.size(), 2u);
}

TEST(ChannelListSerialForm, NothingOnAFailedStatus) {
  tListFixture f;
  tByteVector out;
  tArrayWriter writer(out);
  tStatus2 status;
  fail(status);
  f.list.writeExternal(writer, status);
  f.list[0].writeExternal(writer, status);
  EXPECT_EQ(out.size(), 0u);
  std::vector<uint8_t> bytes = tListFixture().bytes();
  tByteArray array{bytes.data(), bytes.size(), 0};
  tArrayReader reader(array);
  f.list.readExternal(reader, status);
  f.list[0].readExternal(reader, status);
  EXPECT_EQ(array.position, 0u);
  // On a good status the read would have emptied the list first. Here the two records, the stream
  // position and the earlier code -50400 all stay as they were.
  EXPECT_EQ(f.list.size(), 2u);
  EXPECT_EQ(status.getCode(), -50400);
}

}  // namespace
