// Every operation handed a status that already holds an error does nothing:
// the status keeps its code and details, and the operation's own effects are
// absent.
#include <gtest/gtest.h>

#include <functional>

#include "harness/clock.h"
#include "harness/faults.h"
#include "status/tStatus2.h"
#include "support/allocation.h"
#include "support/frameworkString.h"
#include "support/nstring.h"
#include "support/status.h"
#include "support/tEfficientTimer.h"
#include "support/tHardwarePollingTimer.h"
#include "support/tPhysicalValue.h"
#include "support/tStatusRecord.h"

namespace {

using nPlatformHarness::tAllocationFaults;

// Runs each operation in a table against a status that already holds an error and checks that
// nothing happens. A table entry names the kinds of status it accepts and carries a function that
// builds its own objects, makes the call and reports whether they stayed untouched. The single
// test puts kHeld into a fresh status of each accepted kind, runs the function, then compares what
// the status holds with what was put in. An entry may therefore run several times and must keep no
// state between runs.
constexpr int32_t kHeld = kErrTimeout;

// Runs against a status reference that holds kHeld; returns true when the
// operation left no effect of its own.
enum class tTakes { kRecord, kStatus2, kAnyReference };

// The run function returns true when it saw no effect; the status itself is checked by the test,
// not here.
struct tOperation {
  const char* name;
  tTakes takes;
  std::function<bool(const tStatusRef&)> run;
};

// The cast is valid only if the reference was made from a tStatus2, so an entry using it must be
// marked kStatus2. The same holds for asRecord and kRecord.
tStatus2& asStatus2(const tStatusRef& ref) { return *static_cast<tStatus2*>(ref.status); }
tStatus& asRecord(const tStatusRef& ref) { return *static_cast<tStatus*>(ref.status); }

const tOperation kOperations[] = {
    {"toCommonExponent", tTakes::kAnyReference,
     [](const tStatusRef& s) {
       // The exponents 3 and 0 differ, so a call that did its work would have to change one of the
       // values.
       tPhysicalValue a{5, 3, 1}, b{7, 0, 2};
       tPhysicalValue::toCommonExponent(a, b, s);
       return a.mantissa == 5 && a.exponent == 3 && b.mantissa == 7;
     }},
    {"assignNarrowToWide", tTakes::kRecord,
     [](const tStatusRef& s) {
       tFrameworkWideString target;
       nstring::assignNarrowToWide("abc", 3, target, asRecord(s));
       return target.empty() && target.data() == nullptr;
     }},
    {"copyNarrowToWide", tTakes::kRecord,
     [](const tStatusRef& s) {
       // The marker in the first element shows any write there, even of a terminator alone.
       char16_t buffer[2] = {u'#', u'#'};
       uint64_t n = nstring::copyNarrowToWide("abc", 3, buffer, 2, asRecord(s), nstring::kCopyCounted);
       return n == 0 && buffer[0] == u'#';
     }},
    {"allocateWithStatus", tTakes::kRecord,
     [](const tStatusRef& s) {
       uint64_t before = tAllocationFaults::liveTotal();
       void* block = allocateWithStatus(16, asRecord(s));
       return block == nullptr && tAllocationFaults::liveTotal() == static_cast<int64_t>(before);
     }},
    {"efficient timer start", tTakes::kStatus2,
     [](const tStatusRef& s) {
       tEfficientTimer timer;
       timer.start(&asStatus2(s));
       return !timer.isRunning();
     }},
    {"efficient timer setTimeout", tTakes::kStatus2,
     [](const tStatusRef& s) {
       tEfficientTimer timer;
       timer.setTimeout(5, kTimerSeconds, &asStatus2(s));
       return timer.getTimeout() == 0;
     }},
    {"efficient timer getElapsed", tTakes::kStatus2,
     [](const tStatusRef& s) {
       // The timer is started without the status and the clock moved on, so a zero answer comes
       // from the held error and not from an idle timer.
       tEfficientTimer timer;
       timer.initializeAndStart(1);
       nPlatformHarness::tClock::advance(5'000'000);
       return timer.getElapsed(kTimerNanoseconds, &asStatus2(s)) == 0 &&
              timer.getCount(kTimerNanoseconds, &asStatus2(s)) == 0;
     }},
    {"polling timer", tTakes::kStatus2,
     [](const tStatusRef& s) {
       tHardwarePollingTimer timer(1, kTimerSeconds, &asStatus2(s));
       return timer.getTimeout() == 0 && !timer.isValid();
     }},
};

TEST(ErrorStatus, AnErrorAlreadyHeldChangesNothing) {
  nPlatformHarness::tVirtualClockScope virtualClock;
  for (const auto& op : kOperations) {
    SCOPED_TRACE(op.name);
    // Both this condition and the next let kAnyReference through, so such an entry runs three
    // times: on a tStatus, a tStatus2 and a bare code.
    if (op.takes != tTakes::kStatus2) {
      tStatus record;
      record.setCode(kHeld, "held", "origin", 7);
      EXPECT_TRUE(op.run(tStatusRef::of(record)));
      EXPECT_EQ(record.code, kHeld);
      EXPECT_STREQ(record.file, "origin");
      EXPECT_EQ(record.line, 7u);
    }
    if (op.takes != tTakes::kRecord) {
      tStatus2 status;
      status.setCode(kHeld, "held", "origin", 7);
      EXPECT_TRUE(op.run(tStatusRef::of(status)));
      EXPECT_EQ(status.getCode(), kHeld);
      EXPECT_STREQ(status.getImplementation()->getFile(), "origin");
      EXPECT_EQ(status.getImplementation()->getLine(), 7u);
    }
    if (op.takes == tTakes::kAnyReference) {
      // A bare code has no file or line, so only its value can be compared.
      int32_t code = kHeld;
      EXPECT_TRUE(op.run(tStatusRef::of(code)));
      EXPECT_EQ(code, kHeld);
    }
  }
}

}  // namespace
