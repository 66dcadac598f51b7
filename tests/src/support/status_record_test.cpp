/*
 * Checks how a status code is merged into three kinds of holder, a bare int32_t, a tStatus2 and a
 * tStatus record, and how a record cuts, clears, merges and prints its fields. tStatusRef::of
 * wraps a holder, so what is set through the reference is read back from the holder itself. The
 * later tests carry a code from one kind to another, either through mergeStatus2IntoRef or through
 * a scope that lends out a record and merges it into its caller at the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/status.h"
#include "support/tStatusRecord.h"

namespace {

struct tMergeCase {
  int32_t held;
  int32_t incoming;
  int32_t expected;
  bool taken;
};

// Negative codes are errors and positive ones warnings. An error replaces 0 or a warning, a
// warning replaces only 0, and a held error stays. So 52012 <- 50002 keeps 52012, while 52012 <-
// -50150 becomes -50150.
const tMergeCase kMergeCases[] = {
    {0, 0, 0, false},           {0, 50002, 50002, true},        {0, -50150, -50150, true},
    {52012, 50002, 52012, false}, {52012, -50150, -50150, true}, {-50352, -1, -50352, false},
    {-50352, 7, -50352, false},   {-50352, 0, -50352, false},    {7, 0, 7, false},
};

// The three reference kinds apply one merge rule.
TEST(StatusRef, MergeRuleIsTheSameForEveryKind) {
  for (const auto& c : kMergeCases) {
    SCOPED_TRACE(testing::Message() << c.held << " <- " << c.incoming);
    int32_t code = c.held;
    EXPECT_EQ(tStatusRef::of(code).setCode(c.incoming, "x", "f", 1), c.taken);
    EXPECT_EQ(code, c.expected);

    tStatus2 status;
    // A fresh tStatus2 already stands for 0, so only a nonzero held code needs an implementation
    // object.
    if (c.held != 0) status._allocateImplementationObject(c.held, "y", "g", 2, nullptr);
    EXPECT_EQ(tStatusRef::of(status).setCode(c.incoming, "x", "f", 1), c.taken);
    EXPECT_EQ(status.getCode(), c.expected);

    tStatus record;
    record.code = c.held;
    EXPECT_EQ(tStatusRef::of(record).setCode(c.incoming, "x", "f", 1), c.taken);
    EXPECT_EQ(record.code, c.expected);
  }
}

TEST(StatusRef, GettersPerKind) {
  int32_t code = -5;
  tStatusRef plain = tStatusRef::of(code);
  EXPECT_STREQ(plain.getComponent(), "");
  EXPECT_EQ(plain.getLine(), 0u);
  EXPECT_TRUE(plain.isError());
  plain.clear();
  EXPECT_TRUE(plain.isSuccess());

  tStatus2 status;
  tStatusRef ref2 = tStatusRef::of(status);
  EXPECT_STREQ(ref2.getFile(), "");
  setStatus(ref2, -50003, "tMap", 42);
  EXPECT_STREQ(ref2.getComponent(), "vqtesslk");
  EXPECT_STREQ(ref2.getFile(), "tMap");
  EXPECT_EQ(ref2.getLine(), 42u);
  ref2.clear();
  // Clearing drops the whole implementation object, not just its code.
  EXPECT_EQ(status.getImplementation(), nullptr);
  EXPECT_EQ(status.getCode(), 0);

  tStatus basic = tStatus::basic();
  tStatusRef refb = tStatusRef::of(basic);
  // A basic record accepts the code, but component and line still read back as empty and 0.
  EXPECT_TRUE(refb.setCode(-1, "comp", "file", 3));
  EXPECT_STREQ(refb.getComponent(), "");
  EXPECT_EQ(refb.getLine(), 0u);
}

TEST(StatusRecord, FieldsAreCutToTheirRoom) {
  tStatus record;
  std::string path100(100, 'a');
  ASSERT_TRUE(record.setCode(-1, "twelve_chars", path100.c_str(), 9));
  // The component keeps 9 of its 12 characters; a path of 100 still fits whole.
  EXPECT_STREQ(record.component, "twelve_ch");
  EXPECT_EQ(std::string(record.file), path100);

  // One character too long, so the middle is cut: 49 + 2 dots + 49 = 100. The three characters
  // "MID" are lost and the tail starts at "DLE".
  std::string path101 = std::string(49, 'h') + "MIDDLE" + std::string(46, 't');
  ASSERT_EQ(path101.size(), 101u);
  // The held -1 would refuse -2, so the code goes back to 0 first.
  record.code = 0;
  ASSERT_TRUE(record.setCode(-2, "c", path101.c_str(), 9));
  EXPECT_EQ(std::string(record.file), path101.substr(0, 49) + ".." + path101.substr(101 - 49));
  EXPECT_EQ(std::strlen(record.file), 100u);
}

TEST(StatusRecord, ClearOfABasicRecordTouchesOnlyTheCode) {
  tStatus basic = tStatus::basic();
  basic.code = -3;
  std::memcpy(basic.component, "keep", 5);
  basic.clear();
  EXPECT_EQ(basic.code, 0);
  EXPECT_STREQ(basic.component, "keep");
}

TEST(StatusRecord, MergeCopiesTheStackUpToItsEnd) {
  tStatus source;
  source.setCode(-7, "c", "f", 1);
  source.stack[0] = 0x11;
  source.stack[1] = 0x22;
  // A 0 entry ends the stack. The 0x44 behind it must not be copied, which the target's own 0x99
  // in that slot shows.
  source.stack[2] = 0;
  source.stack[3] = 0x44;
  tStatus target;
  target.stack[3] = 0x99;
  ASSERT_TRUE(target.merge(source));
  EXPECT_EQ(target.code, -7);
  EXPECT_EQ(target.stack[1], 0x22u);
  EXPECT_EQ(target.stack[2], 0u);
  EXPECT_EQ(target.stack[3], 0x99u);
  // The target now holds -7 itself, so the same error is refused.
  EXPECT_FALSE(target.merge(source));
}

TEST(StatusRecord, ToStringOfSuccessAndItsBufferEdge) {
  tStatus record;
  const std::string first = "\ntStatus contents:\n\tcode = 0\n";
  char buffer[256];
  EXPECT_EQ(record.toString(buffer, sizeof buffer), first.size());
  EXPECT_EQ(std::string(buffer), first);

  uint32_t tooShort = static_cast<uint32_t>(first.size());  // no room for the terminator
  EXPECT_EQ(record.toString(buffer, tooShort), 0xFFFFFFFFu);
  EXPECT_EQ(std::string(buffer), first.substr(0, first.size() - 1));
}

TEST(StatusRecord, ToStringOfAnErrorWithAnEmptyStack) {
  tStatus record;
  record.setCode(-50352, "vqtesslk", "tMemoryCache", 26);
  char buffer[512];
  uint32_t n = record.toString(buffer, sizeof buffer);
  const std::string expected =
      "\ntStatus contents:\n\tcode = -50352\n"
      "\tcomponent name = vqtesslk\n\tfile name: tMemoryCache\n\tline number = 26\n\tstack trace:\n"
      "\t\t0x0000000000000000\n";
  EXPECT_EQ(std::string(buffer), expected);
  EXPECT_EQ(n, expected.size());
  // A buffer of 40 takes 39 characters and the terminator; the text is cut, and the return value
  // says so.
  EXPECT_EQ(record.toString(buffer, 40), 0xFFFFFFFFu);
  EXPECT_EQ(std::strlen(buffer), 39u);
}

TEST(StatusRef, MergeStatus2IntoRef) {
  tStatus2 warning;
  warning._allocateImplementationObject(50002, "vqtesslk", "src", 5, nullptr);
  tStatus2 target;
  target._allocateImplementationObject(52012, "vqtesslk", "dst", 6, nullptr);
  EXPECT_FALSE(mergeStatus2IntoRef(tStatusRef::of(target), warning));
  EXPECT_EQ(target.getCode(), 52012);

  tStatus2 error;
  error._allocateImplementationObject(-50003, "vqtesslk", "err", 7, nullptr);
  EXPECT_TRUE(mergeStatus2IntoRef(tStatusRef::of(target), error));
  EXPECT_EQ(target.getCode(), -50003);
  // The error brings its origin along with its code.
  EXPECT_STREQ(target.getImplementation()->getFile(), "err");

  tStatus record;
  EXPECT_TRUE(mergeStatus2IntoRef(tStatusRef::of(record), error));
  EXPECT_STREQ(record.file, "err");
  EXPECT_EQ(record.line, 7u);
}

TEST(StatusRecordScope, MergesBackWhenItEnds) {
  tStatus2 caller;
  {
    tStatusRecordScope scope(caller);
    scope.record().setCode(-52000, "vqtesslk", "protons/x", 34);
    // Nothing reaches the caller while the scope is open; the merge happens when it is destroyed.
    EXPECT_TRUE(caller.isSuccess());
  }
  EXPECT_EQ(caller.getCode(), -52000);
  EXPECT_STREQ(caller.getImplementation()->getFile(), "protons/x");
  {
    // With true the record starts from the caller's status, and merging the same error back
    // changes nothing.
    tStatusRecordScope seeded(caller, true);
    EXPECT_EQ(seeded.record().code, -52000);
  }
  EXPECT_EQ(caller.getCode(), -52000);
}

}  // namespace
