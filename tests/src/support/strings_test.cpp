/*
 * Checks the storage rules of two string families and two functions that widen narrow bytes to
 * 16-bit units, one into a framework string and one into a plain buffer. A string remembers a
 * failed allocation and is asked with failed(), while the conversions report through a tStatus
 * record. Failures are injected through the static tAllocationFaults, whose armed state would
 * outlast a test, so the fixture disarms it each time.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "harness/faults.h"
#include "support/frameworkString.h"
#include "support/nstring.h"
#include "support/tBasicString.h"
#include "support/tStatusRecord.h"
#include "testkit/sweep.h"

namespace {

using nPlatformHarness::tAllocationFaults;

template <class Char>
std::basic_string<Char> text(const tBasicString<Char>& s) {
  // Built from the range and not from c_str(), so a wrong size shows even when the terminator is
  // in place.
  return std::basic_string<Char>(s.begin(), s.end());
}

class Strings : public testing::Test {
 protected:
  // FrameworkStringAssignKeepsATerminator ends with failFrom still armed; without this, later
  // tests could not allocate.
  void TearDown() override { tAllocationFaults::disarm(); }
};

TEST_F(Strings, BasicStringStorageRules) {
  tBasicNarrowString s;
  // An empty string owns no storage, yet c_str() still gives a readable "". Reserving 0 must not
  // allocate either.
  EXPECT_EQ(s.data(), nullptr);
  EXPECT_STREQ(s.c_str(), "");
  s.reserve(0);
  EXPECT_EQ(s.data(), nullptr);

  const char abc[] = "abc";
  s.assign(abc, abc + 3);
  // The capacity leaves out the terminator: 3 here, with data()[3] still readable.
  EXPECT_EQ(s.capacity(), 3u);  // exact growth
  EXPECT_EQ(text(s), "abc");
  EXPECT_EQ(s.data()[3], '\0');

  s.push_back('d');
  EXPECT_EQ(s.capacity(), 4u);
  EXPECT_STREQ(s.c_str(), "abcd");

  const char xy[] = "xy";
  s.assign(xy, xy + 2);  // fits: in place
  EXPECT_EQ(s.capacity(), 4u);
  EXPECT_STREQ(s.c_str(), "xy");

  // An empty range keeps the storage and only moves the terminator to the front.
  s.assign(xy, xy);
  EXPECT_EQ(s.size(), 0u);
  EXPECT_EQ(s.data()[0], '\0');

  s.reserve(SIZE_MAX);  // n + 1 overflows
  EXPECT_TRUE(s.failed());
  EXPECT_EQ(s.capacity(), 4u);

  tBasicWideString w;
  w.reserve(static_cast<size_t>(INT64_MAX));  // more 16-bit units than can be addressed
  EXPECT_TRUE(w.failed());
  EXPECT_EQ(w.data(), nullptr);
}

TEST_F(Strings, BasicStringFailureByte) {
  tBasicWideString w;
  const char16_t hello[] = u"hello";
  // Starting with two units forces the later assign of five to allocate, so the injected failure
  // is sure to hit.
  w.assign(hello, hello + 2);

  // A growing assign that cannot have its storage keeps the old content.
  tAllocationFaults::failNth(1);
  w.assign(hello, hello + 5);
  EXPECT_TRUE(w.failed());
  EXPECT_EQ(text(w), u"he");

  // While the byte is set, appends change nothing.
  w.push_back(u'!');
  EXPECT_EQ(text(w), u"he");

  // A successful assign that replaced the storage clears it.
  tAllocationFaults::disarm();
  // The capacity is still 2, so this assign has to take new storage.
  w.assign(hello, hello + 5);
  EXPECT_FALSE(w.failed());
  EXPECT_EQ(text(w), u"hello");
  w.push_back(u'!');
  EXPECT_EQ(text(w), u"hello!");
}

TEST_F(Strings, FrameworkStringAssignKeepsATerminator) {
  tFrameworkNarrowString s;
  EXPECT_STREQ(s.c_str(), "");
  const char longer[] = "abcdef";
  ASSERT_TRUE(s.assign(longer, longer + 6));
  EXPECT_STREQ(s.c_str(), "abcdef");
  ASSERT_TRUE(s.assign(longer + 3, longer + 5));  // shorter: terminator moves
  EXPECT_EQ(s.size(), 2u);
  EXPECT_STREQ(s.c_str(), "de");
  // The source lies inside the string's own storage, so that storage must stay intact until the
  // copy is done.
  ASSERT_TRUE(s.assign(s.begin(), s.begin() + 1));  // from itself
  EXPECT_STREQ(s.c_str(), "d");
  ASSERT_TRUE(s.assign(longer, longer + 6));
  EXPECT_STREQ(s.c_str(), "abcdef");

  // From here on each allocation fails, so neither the assign nor the resize can get storage.
  tAllocationFaults::failFrom(1);
  tFrameworkNarrowString fresh;
  EXPECT_FALSE(fresh.assign(longer, longer + 6));
  EXPECT_TRUE(fresh.failed());
  EXPECT_FALSE(fresh.resize(3));
  EXPECT_TRUE(fresh.empty());
}

TEST_F(Strings, AssignNarrowToWide) {
  tFrameworkWideString target;
  tStatus record;
  const char bytes[] = {'a', 'b', 'c', static_cast<char>(0xE9), 0x7F, static_cast<char>(0x80)};
  nstring::assignNarrowToWide(bytes, 3, target, record);
  EXPECT_EQ(record.code, 0);
  ASSERT_EQ(target.size(), 3u);  // no trailing extra unit
  EXPECT_EQ(std::u16string(target.begin(), target.end()), u"abc");
  EXPECT_EQ(target.c_str()[3], 0);

  // Bytes are widened as signed 8-bit values.
  nstring::assignNarrowToWide(bytes + 3, 3, target, record);
  ASSERT_EQ(target.size(), 3u);
  // 0xE9 is -23 as a signed byte, which is 0xFFE9 in 16 bits; 0x7F is positive and keeps its
  // value.
  EXPECT_EQ(target[0], 0xFFE9);
  EXPECT_EQ(target[1], 0x007F);
  EXPECT_EQ(target[2], 0xFF80);

  // A length of 0 empties the target but still leaves a terminator.
  nstring::assignNarrowToWide(bytes, 0, target, record);
  EXPECT_TRUE(target.empty());
  EXPECT_EQ(target.c_str()[0], 0);
  EXPECT_EQ(record.code, 0);
}

TEST_F(Strings, AssignNarrowToWideReportsAFailedTarget) {
  const char bytes[] = "abcdefgh";
  nTestSupport::sweepAllocationFailures([&](const nTestSupport::tSweepRun&) {
    tFrameworkWideString target;
    tStatus record;
    nstring::assignNarrowToWide(bytes, 8, target, record);
    // Asks whether the injected failure hit in this run; a run without one must give the full
    // result.
    if (tAllocationFaults::fired()) {
      EXPECT_EQ(record.code, -50352);
      EXPECT_STREQ(record.file, "qza/nstring");
      EXPECT_EQ(record.line, 1020u);
    } else {
      EXPECT_EQ(record.code, 0);
      EXPECT_EQ(target.size(), 8u);
    }
  });
}

TEST_F(Strings, CopyNarrowToWide) {
  struct tCase {
    const char* name;
    const char* source;
    uint64_t sourceLength;
    uint64_t targetLength;  // 0: null target
    // Mode 0 copies sourceLength bytes; mode 1 stops at a 0 byte and needs one more unit for the
    // terminator, which the result does not count.
    uint32_t mode;
    uint64_t result;
    int32_t code;
    uint32_t line;
    const char16_t* written;  // expected target content, terminator included when written
    size_t writtenUnits;
  };
  // "hello" with room for 5 units succeeds in mode 0. In mode 1 the same 5 units are written, but
  // the terminator has no place, so -52019 is reported.
  const tCase cases[] = {
      {"counted, null target asks for room", "hello", 5, 0, 0, 5, 0, 0, u"", 0},
      {"counted, fits", "hello", 5, 5, 0, 5, 0, 0, u"hello", 5},
      {"counted, too small", "hello", 5, 3, 0, 3, -52019, 2348, u"hel", 3},
      {"terminated, null target counts to the 0", "hi\0yo", 5, 0, 1, 2, 0, 0, u"", 0},
      {"terminated, no room for the terminator", "hello", 5, 5, 1, 5, -52019, 2369, u"hello", 5},
      {"terminated, room for it", "hello", 5, 6, 1, 5, 0, 0, u"hello\0", 6},
      {"terminated, stops at a 0 byte", "hi\0yo", 5, 3, 1, 2, 0, 0, u"hi\0", 3},
      {"terminated, too small", "hello", 5, 2, 1, 2, -52019, 2369, u"he", 2},
      {"unknown mode", "hello", 5, 5, 2, 0, 0, 0, u"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char16_t buffer[8];
    // The filler shows where writing stopped. The longest case writes 6 of the 8 units, so the
    // unit checked after the text is always inside the buffer.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    tStatus record;
    uint64_t n = nstring::copyNarrowToWide(c.source, c.sourceLength, c.targetLength == 0 ? nullptr : buffer,
                                           c.targetLength, record, c.mode);
    EXPECT_EQ(n, c.result);
    EXPECT_EQ(record.code, c.code);
    if (c.code != 0) {
      EXPECT_STREQ(record.file, "qza/nstring");
      EXPECT_EQ(record.line, c.line);
    }
    EXPECT_EQ(std::u16string(buffer, c.writtenUnits), std::u16string(c.written, c.writtenUnits));
    EXPECT_EQ(buffer[c.writtenUnits], u'#') << "wrote past what it should";
  }
}

}  // namespace
