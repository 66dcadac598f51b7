// Statuses when their implementation objects cannot be had. The rule: the
// code is kept even when its details cannot be, so an error is never lost
// to an allocation failure, and a status never shows details of a code it
// no longer holds. First the status itself with exactly that allocation
// failing; then every way a status is raised or merged (directly, through a
// reference, out of a status record, from another status, at the end of a
// scratch scope), swept over every allocation.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "harness/faults.h"
#include "support/status.h"
#include "support/tStatusRecord.h"
#include "testkit/sweep.h"

namespace {

using nPlatformHarness::tAllocationFaults;
using nTestSupport::tFailureMode;

std::string textOf(const tStatus2& status) {
  char buffer[256];
  status.toString(buffer, sizeof buffer);
  return buffer;
}

class StatusImplementation : public testing::Test {
 protected:
  void SetUp() override { _liveBefore = tAllocationFaults::live(kStatus2ImplementationTag); }
  void TearDown() override {
    tAllocationFaults::disarm();
    EXPECT_EQ(tAllocationFaults::live(kStatus2ImplementationTag), _liveBefore);
  }

 private:
  int64_t _liveBefore = 0;
};

TEST_F(StatusImplementation, IsCountedUnderItsOwnTagUntilReleased) {
  const int64_t before = tAllocationFaults::live(kStatus2ImplementationTag);
  {
    tStatus2 status;
    EXPECT_TRUE(setStatus(status, kErrIndexOutOfRange, "tMap", 4));
    EXPECT_EQ(tAllocationFaults::live(kStatus2ImplementationTag), before + 1);
    status.clear();
    EXPECT_EQ(tAllocationFaults::live(kStatus2ImplementationTag), before);
    setStatus(status, kErrIndexOutOfRange, "tMap", 4);
  }
  EXPECT_EQ(tAllocationFaults::live(kStatus2ImplementationTag), before);
}

TEST_F(StatusImplementation, AnErrorWithoutRoomForItsDetailsKeepsItsCode) {
  tStatus2 status;
  tAllocationFaults::failNth(1, kStatus2ImplementationTag);
  EXPECT_TRUE(setStatus(status, kErrValueTooLarge, "tMap", 17));
  EXPECT_TRUE(tAllocationFaults::fired());
  EXPECT_EQ(status.getCode(), kErrValueTooLarge);
  EXPECT_TRUE(status.isFatal());
  EXPECT_EQ(status.getImplementation(), nullptr);
  EXPECT_EQ(textOf(status), "-50005");
  // The merge rule holds as for any error: a later one does not replace it.
  EXPECT_FALSE(setStatus(status, kErrIndexOutOfRange, "tOther", 1));
  EXPECT_EQ(status.getCode(), kErrValueTooLarge);
}

// A warning with details gives way to an error whose details cannot be
// had: the warning's details go with the warning.
TEST_F(StatusImplementation, ADetailedWarningGivesWayWithItsDetails) {
  tStatus2 status;
  ASSERT_TRUE(setStatus(status, 50002, "tWarner", 3));
  ASSERT_NE(status.getImplementation(), nullptr);
  tAllocationFaults::failNth(1, kStatus2ImplementationTag);
  EXPECT_TRUE(setStatus(status, kErrOutOfMemory, "tFailer", 9));
  EXPECT_EQ(status.getCode(), kErrOutOfMemory);
  EXPECT_EQ(status.getImplementation(), nullptr);
  EXPECT_EQ(textOf(status), "-50352");
}

TEST_F(StatusImplementation, ACopyWithoutRoomForTheDetailsKeepsTheCode) {
  tStatus2 source;
  ASSERT_TRUE(setStatus(source, kErrIndexOutOfRange, "tSource", 5));
  tStatus2 target;
  tAllocationFaults::failNth(1, kStatus2ImplementationTag);
  EXPECT_TRUE(mergeStatus(target, source));
  EXPECT_EQ(target.getCode(), kErrIndexOutOfRange);
  EXPECT_EQ(target.getImplementation(), nullptr);
  // The source keeps its own.
  ASSERT_NE(source.getImplementation(), nullptr);
  EXPECT_STREQ(source.getImplementation()->getFile(), "tSource");
}

// --- every way a status is raised, swept -----------------------------------------

struct tExpected {
  int32_t code;
  const char* file;
  uint32_t line;
};

struct tRaise {
  const char* name;
  // Leaves its outcome in the status; may allocate on its own.
  std::function<void(tStatus2&)> run;
  tExpected expected;
};

const tRaise kRaises[] = {
    {"setStatus", [](tStatus2& s) { setStatus(s, kErrIndexOutOfRange, "direct", 11); },
     {kErrIndexOutOfRange, "direct", 11}},
    {"through a reference", [](tStatus2& s) { setStatus(tStatusRef::of(s), kErrValueTooLarge, "byRef", 12); },
     {kErrValueTooLarge, "byRef", 12}},
    {"warning, then an error",
     [](tStatus2& s) {
       setStatus(s, 50002, "warn", 1);
       setStatus(s, kErrOutOfMemory, "error", 13);
     },
     {kErrOutOfMemory, "error", 13}},
    {"a status record's scope",
     [](tStatus2& s) {
       tStatusRecordScope scope(s);
       scope.record().setCode(-50150, kModuleComponent, "scoped", 14);
     },
     {-50150, "scoped", 14}},
    {"a seeded scope keeps the caller's error",
     [](tStatus2& s) {
       setStatus(s, -50004, "first", 15);
       tStatusRecordScope scope(s, true);
       scope.record().setCode(-50150, kModuleComponent, "second", 16);
     },
     {-50004, "first", 15}},
    {"merged from another status",
     [](tStatus2& s) {
       tStatus2 other;
       setStatus(other, -50202, "other", 17);
       mergeStatus(s, other);
     },
     {-50202, "other", 17}},
    {"merged into a reference",
     [](tStatus2& s) {
       tStatus2 other;
       setStatus(other, -50007, "viaRef", 18);
       mergeStatus2IntoRef(tStatusRef::of(s), other);
     },
     {-50007, "viaRef", 18}},
    {"a scratch status at scope end",
     [](tStatus2& s) {
       setStatus(s, 50002, "warn", 1);
       tScratchStatus scratch(s);
       setStatus(scratch.status(), -50003, "scratch", 19);
     },
     {-50003, "scratch", 19}},
    {"a record handed back through a reference",
     [](tStatus2& s) {
       tStatus record;
       record.setCode(-50012, kModuleComponent, "record", 20);
       mergeRecordIntoRef(tStatusRef::of(s), record);
     },
     {-50012, "record", 20}},
};

TEST(StatusRaiseSweep, EveryWayOfRaisingKeepsTheCodeWhateverAllocationFails) {
  for (const tFailureMode mode : {tFailureMode::kOnlyTheNth, tFailureMode::kFromTheNthOn}) {
    for (const tRaise& raise : kRaises) {
      SCOPED_TRACE(testing::Message() << raise.name << (mode == tFailureMode::kFromTheNthOn ? ", sticky" : ""));
      nTestSupport::tSweepOptions options;
      options.mode = mode;
      const uint64_t runs = nTestSupport::sweepAllocationFailures(
          [&](const nTestSupport::tSweepRun&) {
            tStatus2 status;
            raise.run(status);
            EXPECT_EQ(status.getCode(), raise.expected.code);
            const iStatus2Implementation* impl = status.getImplementation();
            if (impl == nullptr) {
              EXPECT_TRUE(tAllocationFaults::fired());
              EXPECT_EQ(textOf(status), std::to_string(raise.expected.code));
              return;
            }
            EXPECT_STREQ(impl->getComponent(), kModuleComponent);
            EXPECT_STREQ(impl->getFile(), raise.expected.file);
            EXPECT_EQ(impl->getLine(), raise.expected.line);
          },
          options);
      EXPECT_GT(runs, 1u);
    }
  }
}

}  // namespace
