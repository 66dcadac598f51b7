/*
 * Checks how values and counted strings become big-endian bytes and come back, first on the array
 * reader and writer, then through visitors that pick the operation by the type of the value.
 * Writers append to a tByteVector, while a reader moves the position of a tByteArray, which the
 * tests also read and set directly. Outcomes travel through a tStatusRef made from a tStatus2, a
 * tStatus record or a plain int32_t, and the test then looks at the status it owns. Where an
 * allocation is to fail, the fault is armed right before the call under test.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "harness/faults.h"
#include "recording_writer.h"
#include "support/serialization.h"
#include "support/status.h"
#include "testkit/sweep.h"

namespace {

using nPlatformHarness::tAllocationFaults;

// The whole literal, without pointer arithmetic on it.
template <class tString>
void setText(tString& target, std::string_view text) {
  target.assign(text.data(), text.data() + text.size());
}

// Copies the content into a standard vector, so that a whole expected byte sequence can be
// compared at once.
std::vector<uint8_t> bytesOf(const tByteVector& v) { return std::vector<uint8_t>(v.data(), v.end()); }

// The order of the members matters: array points into bytes and reader works on array, so each
// must be set up after the one before it. A copy would still point into the bytes of its source.
struct tInput {
  std::vector<uint8_t> bytes;
  tByteArray array;
  tArrayReader reader;
  explicit tInput(std::vector<uint8_t> b) : bytes(std::move(b)), array{bytes.data(), bytes.size(), 0}, reader(array) {}
};

// The first read takes four of the six bytes. The second finds only AB CD: they become the high
// bytes, the missing low ones read as zero, and the position stops at the size, 6.
TEST(ArrayReader, ShortDataReadsAsZeroAndStopsConsuming) {
  tInput in({0x12, 0x34, 0x56, 0x78, 0xAB, 0xCD});
  tStatus2 status;
  const tStatusRef ref = tStatusRef::of(status);
  EXPECT_EQ(in.reader.read<uint32_t>(ref), 0x12345678u);
  EXPECT_EQ(in.reader.read<uint32_t>(ref), 0xABCD0000u);
  EXPECT_EQ(status.getCode(), 52012);
  EXPECT_EQ(fileOf(status), "protons/serialization/tArrayReader");
  EXPECT_EQ(lineOf(status), 143u);
  EXPECT_EQ(in.array.position, 6u);

  // One byte, 0xCD, is left for a two-byte read. Padded like the read above it would give 0xCD00,
  // so the 0 shows that after short data not even a partial value is taken.
  in.array.position = 5;  // even with bytes left, nothing more is taken
  EXPECT_EQ(in.reader.read<uint16_t>(ref), 0u);
  EXPECT_EQ(in.array.position, 5u);

  // A position past the size (a descriptor handed in as it is) reads nothing.
  tInput odd({1, 2});
  odd.array.position = 9;
  // A status of its own, because the first one already holds 52012 and would prove nothing about
  // this read.
  tStatus2 other;
  EXPECT_EQ(odd.reader.read<uint8_t>(tStatusRef::of(other)), 0u);
  EXPECT_EQ(other.getCode(), 52012);
}

// A string is an eight-byte count followed by its characters, with no terminator.
TEST(ArrayWriter, StringsAreCountedAndBigEndian) {
  tByteVector out;
  tArrayWriter writer(out);
  tStatus2 status;
  const tStatusRef ref = tStatusRef::of(status);
  writer.writeString("abc", 3, ref);
  EXPECT_EQ(bytesOf(out), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 3, 'a', 'b', 'c'}));

  out.clear();
  // The count is in characters, not bytes: 2 stands before four bytes of text. Each character is
  // big-endian too, so 0xFFE9 gives FF E9, and -2 as int16_t gives FF FE.
  const char16_t wide[] = {0xFFE9, 0x0041};
  writer.writeString(wide, 2, ref);
  writer.write<int16_t>(-2, ref);
  writer.write<uint64_t>(0x0102030405060708u, ref);
  EXPECT_EQ(bytesOf(out), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 2, 0xFF, 0xE9, 0x00, 0x41, 0xFF, 0xFE, 1, 2, 3,
                                                4, 5, 6, 7, 8}));
  EXPECT_EQ(status.getCode(), 0);

  // With an error already held, both writes must leave the vector alone: it keeps its 8 + 4 + 2 +
  // 8 = 22 bytes.
  tStatus2 failed(-1);
  writer.write<uint8_t>(1, tStatusRef::of(failed));
  writer.writeString("x", 1, tStatusRef::of(failed));
  EXPECT_EQ(out.size(), 22u);
}

// A count that the bytes left cannot hold is short data: no allocation, no
// zero fill, an empty string.
TEST(ArrayReader, StringCountsAreCheckedAgainstTheBytesLeft) {
  struct tCase {
    std::vector<uint8_t> bytes;
    bool wide;
    int32_t code;
    // UTF-16 for both kinds; the narrow result is widened below so that one field serves all
    // cases.
    std::u16string text;
  };
  // Short data can be the count itself (three bytes) or the text: a wide count of 2 needs four
  // bytes and finds three. In the last case the count is 2^63, which doubled to bytes wraps to 0
  // in 64 bits, so a check on the product alone would let it through. The expected wide text is
  // split into two literals because the hex escape would otherwise take the A as another digit.
  const tCase cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 5, 'a', 'b', 'c'}, false, 52012, u""},
      {{0, 0, 0, 0, 0, 0, 0, 3, 'a', 'b', 'c'}, false, 0, u"abc"},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}, false, 52012, u""},
      {{0, 0, 0, 0, 0, 0, 0, 0}, false, 0, u""},
      {{0, 0, 0}, false, 52012, u""},
      {{0, 0, 0, 0, 0, 0, 0, 2, 0xFF, 0xE9, 0, 'A'}, true, 0, u"\xFFE9" u"A"},
      {{0, 0, 0, 0, 0, 0, 0, 2, 0xFF, 0xE9, 0}, true, 52012, u""},
      {{0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, 52012, u""},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    tInput in(c.bytes);
    tStatus2 status;
    std::u16string text;
    // Counting starts at the read: the old text's own block is not the
    // reader's doing.
    if (c.wide) {
      tBasicWideString target;
      tAllocationFaults::disarm();
      in.reader.readString(target, tStatusRef::of(status));
      text.assign(target.begin(), target.end());
    } else {
      tBasicNarrowString target;
      // The target starts with text, so the short cases also show that the old content is dropped
      // and not kept.
      setText(target, "old");
      tAllocationFaults::disarm();
      in.reader.readString(target, tStatusRef::of(status));
      // Through uint8_t first: where char is signed, a byte above 0x7F would otherwise widen to
      // 0xFFxx.
      for (char ch : target) text.push_back(static_cast<char16_t>(static_cast<uint8_t>(ch)));
    }
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_EQ(text, c.text);
    if (c.code != 0) {
      EXPECT_LE(tAllocationFaults::attempts(), 1u);  // at most the status description
    }
  }
}

// The input is complete, so only the refused allocation can spoil this read. Two characters are
// enough, as even so short a text needs storage from the allocator.
TEST(ArrayReader, StringStorageFailureIsReported) {
  tInput in({0, 0, 0, 0, 0, 0, 0, 2, 'h', 'i'});
  tStatus record;
  tBasicNarrowString target;
  tAllocationFaults::failNth(1);
  in.reader.readString(target, tStatusRef::of(record));
  tAllocationFaults::disarm();
  EXPECT_EQ(record.code, -52000);
  EXPECT_STREQ(record.file, "protons/status/stlStatus");
  EXPECT_EQ(record.line, 34u);
  EXPECT_TRUE(target.empty());
}

TEST(ArrayWriter, EveryFailedAppendIsAnAllocationError) {
  tByteVector out;
  tArrayWriter writer(out);
  tStatus2 status;
  tAllocationFaults::failNth(1);
  writer.write<uint32_t>(0x01020304, tStatusRef::of(status));
  tAllocationFaults::disarm();
  // The same code, file and line as for the string above. The vector also remembers the failure
  // itself, apart from the status.
  EXPECT_EQ(status.getCode(), -52000);
  EXPECT_EQ(fileOf(status), "protons/status/stlStatus");
  EXPECT_EQ(lineOf(status), 34u);
  EXPECT_TRUE(out.failed());
}

// Every value kind through the array visitors: what is written reads back,
// and the status comes back to the caller's kind of status.
TEST(ArrayVisitors, RoundTripEveryKind) {
  tByteVector out;
  tArrayWriter writer(out);
  tStatus2 status;
  const tStatusRef ref = tStatusRef::of(status);
  const iValueVisitor& w = kArrayWriteVisitor;
  // Negative numbers, set top bits and differing bytes, so that a lost sign, a cut-off width or a
  // swapped byte changes the result.
  uint8_t u8 = 0xFE;
  int8_t i8 = -3;
  uint16_t u16 = 0xBEEF;
  int16_t i16 = -300;
  uint32_t u32 = 0xDEADBEEF;
  int32_t i32 = -70000;
  uint64_t u64 = 0x0123456789ABCDEFu;
  int64_t i64 = INT64_MIN;
  tFrameworkNarrowString fs;
  setText(fs, "frame");
  tBasicNarrowString bs;
  setText(bs, "basic");
  tFrameworkWideString fw;
  const char16_t wideText[] = u"w\xFFE9";
  fw.assign(wideText, wideText + 2);
  tBasicWideString bw;
  bw.assign(wideText, wideText + 2);
  w.visit(&writer, fs, ref);
  w.visit(&writer, bs, ref);
  w.visit(&writer, fw, ref);
  w.visit(&writer, bw, ref);
  for (auto* v : {&u8}) w.visit(&writer, *v, ref);
  w.visit(&writer, i8, ref);
  w.visit(&writer, u16, ref);
  w.visit(&writer, i16, ref);
  w.visit(&writer, u32, ref);
  w.visit(&writer, i32, ref);
  w.visit(&writer, u64, ref);
  w.visit(&writer, i64, ref);
  ASSERT_EQ(status.getCode(), 0);
  // Narrow strings take 8 + 5 bytes, wide ones 8 + 2 * 2. Nothing marks the type of a value, so
  // the reads below must follow the order of the writes.
  EXPECT_EQ(out.size(), 13u + 13u + 12u + 12u + 1 + 1 + 2 + 2 + 4 + 4 + 8 + 8);

  // This is a view of the vector's own storage, so nothing may be appended to out while the reader
  // is in use.
  tByteArray array{out.data(), out.size(), 0};
  tArrayReader reader(array);
  const iValueVisitor& r = kArrayReadVisitor;
  tFrameworkNarrowString fs2;
  tBasicNarrowString bs2;
  tFrameworkWideString fw2;
  tBasicWideString bw2;
  uint8_t u8b = 0;
  int8_t i8b = 0;
  uint16_t u16b = 0;
  int16_t i16b = 0;
  uint32_t u32b = 0;
  int32_t i32b = 0;
  uint64_t u64b = 0;
  int64_t i64b = 0;
  tStatus record;  // the caller may hold a record too
  const tStatusRef rref = tStatusRef::of(record);
  r.visit(&reader, fs2, rref);
  r.visit(&reader, bs2, rref);
  r.visit(&reader, fw2, rref);
  r.visit(&reader, bw2, rref);
  r.visit(&reader, u8b, rref);
  r.visit(&reader, i8b, rref);
  r.visit(&reader, u16b, rref);
  r.visit(&reader, i16b, rref);
  r.visit(&reader, u32b, rref);
  r.visit(&reader, i32b, rref);
  r.visit(&reader, u64b, rref);
  r.visit(&reader, i64b, rref);
  EXPECT_EQ(record.code, 0);
  EXPECT_EQ(std::string(fs2.c_str()), "frame");
  EXPECT_EQ(std::string(bs2.c_str()), "basic");
  EXPECT_EQ(std::u16string(fw2.begin(), fw2.end()), u"w\xFFE9");
  EXPECT_EQ(std::u16string(bw2.begin(), bw2.end()), u"w\xFFE9");
  EXPECT_EQ(u8b, u8);
  EXPECT_EQ(i8b, i8);
  EXPECT_EQ(u16b, u16);
  EXPECT_EQ(i16b, i16);
  EXPECT_EQ(u32b, u32);
  EXPECT_EQ(i32b, i32);
  EXPECT_EQ(u64b, u64);
  EXPECT_EQ(i64b, i64);
  // Reading has used up exactly what was written, so the next read is short from its first byte.
  EXPECT_EQ(array.position, array.size);

  // Past the end: the warning comes back whole into the record, and into a
  // plain code.
  r.visit(&reader, u16b, rref);
  // It held 0xBEEF from the round trip, so short data overwrites the target with zero.
  EXPECT_EQ(u16b, 0u);
  EXPECT_EQ(record.code, 52012);
  EXPECT_STREQ(record.component, "vqtesslk");
  EXPECT_EQ(record.line, 143u);
  // A plain code has no room for component or line, so only the number can be checked. The string
  // still holds "frame" and must come back empty.
  int32_t code = 0;
  r.visit(&reader, fs2, tStatusRef::of(code));
  EXPECT_EQ(code, 52012);
  EXPECT_TRUE(fs2.empty());
}

// Whatever allocation fails, a string round trip through the array
// visitors reports it and leaks nothing.
TEST(ArrayVisitors, AllocationSweepOverAStringRoundTrip) {
  // Everything is built inside the lambda because it runs again for each failure and must start
  // afresh.
  uint64_t runs = nTestSupport::sweepAllocationFailures([](const nTestSupport::tSweepRun&) {
    tStatus2 status;
    const tStatusRef ref = tStatusRef::of(status);
    tByteVector out;
    tArrayWriter writer(out);
    tFrameworkNarrowString text;
    setText(text, "sweep");
    if (text.failed()) return;  // the test's own set-up
    kArrayWriteVisitor.visit(&writer, text, ref);
    // After a failed write this may hold less than the whole string, and the read gets a status
    // with an error in it. Such a run is judged by its status alone, not by the text.
    tByteArray array{out.data(), out.size(), 0};
    tArrayReader reader(array);
    tFrameworkNarrowString back;
    kArrayReadVisitor.visit(&reader, back, ref);
    if (!tAllocationFaults::fired()) {
      EXPECT_EQ(status.getCode(), 0);
      EXPECT_EQ(std::string(back.c_str()), "sweep");
      return;
    }
    // Either code counts as reported: -52000 is what failed string and vector storage gives in the
    // tests above.
    EXPECT_TRUE(status.getCode() == -52000 || status.getCode() == -50352) << status.getCode();
  });
  // Keeps a sweep that ends after its first few runs from passing unnoticed.
  EXPECT_GT(runs, 3u);
}

// An object reader and writer that keep one value of each kind.
class tValueStore : public iValueReader, public iValueWriter {
 public:
  // With 0 the store leaves the caller's status as it is.
  int32_t codeToRaise = 0;
  // Starts at a value no test passes in, so a status that never arrived shows up.
  int32_t codeSeen = 1;
  std::vector<std::string> calls;

  // The values have the top bit set or are negative, and they differ by kind. A call to the wrong
  // overload or a wrong sign is visible: 0x81 must come out as 129, not -127.
  void read(uint8_t& v, int32_t& s) override { take("u8", s), v = 0x81; }
  void read(int8_t& v, int32_t& s) override { take("i8", s), v = -1; }
  void read(uint16_t& v, int32_t& s) override { take("u16", s), v = 0x8001; }
  void read(int16_t& v, int32_t& s) override { take("i16", s), v = -2; }
  void read(uint32_t& v, int32_t& s) override { take("u32", s), v = 0x80000001; }
  void read(int32_t& v, int32_t& s) override { take("i32", s), v = -3; }
  void read(uint64_t& v, int32_t& s) override { take("u64", s), v = 0x8000000000000001; }
  void read(int64_t& v, int32_t& s) override { take("i64", s), v = -4; }
  void read(tFrameworkNarrowString& v, int32_t& s) override { take("narrow", s), setText(v, "nar"); }
  void read(tFrameworkWideString& v, int32_t& s) override {
    take("wide", s);
    const char16_t w[] = u"wi";
    v.assign(w, w + 2);
  }
  void write(uint8_t, int32_t& s) override { take("u8", s); }
  void write(int8_t, int32_t& s) override { take("i8", s); }
  void write(uint16_t, int32_t& s) override { take("u16", s); }
  void write(int16_t, int32_t& s) override { take("i16", s); }
  void write(uint32_t, int32_t& s) override { take("u32", s); }
  void write(int32_t, int32_t& s) override { take("i32", s); }
  void write(uint64_t, int32_t& s) override { take("u64", s); }
  void write(int64_t, int32_t& s) override { take("i64", s); }
  void write(const char* c, size_t n, int32_t& s) override { take("narrow " + std::string(c, n), s); }
  void write(const char16_t*, size_t n, int32_t& s) override { take("wide " + std::to_string(n), s); }

 private:
  // Notes the incoming status before replacing it. The readers set their value afterwards, even
  // when a code is raised.
  void take(const std::string& what, int32_t& status) {
    calls.push_back(what);
    codeSeen = status;
    if (codeToRaise != 0) status = codeToRaise;
  }
};

// Calls visit with a variable of each kind, in the fixed order that the expected lists rely on.
// The two narrow strings differ so that they can be told apart, and the integers start at 1 so
// that a reader which zeroes them is noticed.
template <class tVisit>
void everyKind(tVisit visit) {
  uint8_t u8 = 1;
  int8_t i8 = 1;
  uint16_t u16 = 1;
  int16_t i16 = 1;
  uint32_t u32 = 1;
  int32_t i32 = 1;
  uint64_t u64 = 1;
  int64_t i64 = 1;
  tFrameworkNarrowString fs;
  setText(fs, "ab");
  tBasicNarrowString bs;
  setText(bs, "cd");
  tFrameworkWideString fw;
  tBasicWideString bw;
  visit(fs);
  visit(bs);
  visit(fw);
  visit(bw);
  visit(u8);
  visit(i8);
  visit(u16);
  visit(i16);
  visit(u32);
  visit(i32);
  visit(u64);
  visit(i64);
}

TEST(ObjectVisitors, EachKindGoesToItsOwnOperationWithAPlainCode) {
  tValueStore store;
  tStatus2 status;
  // A positive code is a warning, so the visits go on, and the store must see the 7 as a plain
  // number.
  setStatus(status, 7, "caller", 1);
  // The store has two bases, so its address as a writer need not be its address as a whole. The
  // cast hands over the right one.
  everyKind([&](auto& v) { kObjectWriteVisitor.visit(static_cast<iValueWriter*>(&store), v, tStatusRef::of(status)); });
  EXPECT_EQ(store.calls, (std::vector<std::string>{"narrow ab", "narrow cd", "wide 0", "wide 0", "u8", "i8", "u16",
                                                   "i16", "u32", "i32", "u64", "i64"}));
  EXPECT_EQ(store.codeSeen, 7);

  store.calls.clear();
  std::vector<std::string> values;
  everyKind([&](auto& v) {
    kObjectReadVisitor.visit(static_cast<iValueReader*>(&store), v, tStatusRef::of(status));
    // v is a reference, which is never integral itself, so the reference has to be stripped before
    // the test. Strings are represented by their length.
    if constexpr (std::is_integral_v<std::remove_reference_t<decltype(v)>>) {
      values.push_back(std::to_string(v));
    } else {
      values.push_back(std::to_string(v.size()));
    }
  });
  EXPECT_EQ(store.calls, (std::vector<std::string>{"narrow", "narrow", "wide", "wide", "u8", "i8", "u16", "i16",
                                                   "u32", "i32", "u64", "i64"}));
  // The store can only fill framework strings, yet the basic ones report 3 and 2 as well, so the
  // text is carried over to them.
  EXPECT_EQ(values, (std::vector<std::string>{"3", "3", "2", "2", "129", "-1", "32769", "-2", "2147483649", "-3",
                                              "9223372036854775809", "-4"}));

  // The object's code comes back with no component, file or line.
  store.codeToRaise = -50150;
  tStatus2 fresh;
  uint32_t value = 0;
  kObjectReadVisitor.visit(static_cast<iValueReader*>(&store), value, tStatusRef::of(fresh));
  EXPECT_EQ(fresh.getCode(), -50150);
  EXPECT_EQ(fileOf(fresh), "");
  EXPECT_EQ(lineOf(fresh), 0u);
}

TEST(NullVisitors, ReadZerosAndWriteNothing) {
  tStatus2 status;
  everyKind([&](auto& v) {
    kNullReadVisitor.visit(nullptr, v, tStatusRef::of(status));
    if constexpr (std::is_integral_v<std::remove_reference_t<decltype(v)>>) {
      // Each integer came in as 1, so the zero is really written.
      EXPECT_EQ(v, 0);
    }
    kNullWriteVisitor.visit(nullptr, v, tStatusRef::of(status));
  });
  // Unlike a number, a string is left as it was, and unlike on short data it is not emptied.
  tBasicNarrowString kept;
  setText(kept, "kept");
  kNullReadVisitor.visit(nullptr, kept, tStatusRef::of(status));
  EXPECT_EQ(std::string(kept.c_str()), "kept");
  EXPECT_EQ(status.getCode(), 0);
  resetValueVisitor();
}

}  // namespace
