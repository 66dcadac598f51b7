// The single-point base's error check after each update: the two masks
// with allowLate on and off, the late counter at and past the limit, the
// acknowledges in the out-timer, and a pending code from the observers
// merged over success, a warning and an error. Also what the observers
// record and how they wake a waiting writer.
#include <gtest/gtest.h>

#include "src/primitives/qtm3/ao/aoHwtspTestSupport.h"

namespace nAOHWTSPTest {
namespace {

// Whole words expected at timer register 0x28: bit 16 (0x10000) answers mask A, bit 29
// (0x20000000) answers mask B. Each goes out as a write of its own, so a case with both bits can
// expect two entries, in that order.
constexpr uint32_t kAcknowledge9 = 1u << 16;
constexpr uint32_t kAcknowledge13 = 1u << 29;

class tCheckErrors : public tAOBoard {
 protected:
  void SetUp() override {
    tAOBoard::SetUp();
    build(2);
  }
  // Started with these settings; the late counter then raised `updates`
  // times.
  void run(uint32_t allowLate, uint32_t lateLimit, uint32_t updates) {
    tStatus2 status;
    prepare({0, 1}, 1, status, allowLate, lateLimit);
    // A failed ASSERT leaves only this helper, not the calling test, so after such a failure the
    // caller still goes on, with a board that did not start.
    ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
    for (uint32_t k = 0; k < updates; ++k) hwtsp().bridgeController()->noteSampleSetWritten();
    // Dropped here so that writes found later come from checkErrors alone, not from starting.
    window().clearLog();
  }
};

TEST_F(tCheckErrors, EachMaskIsAcknowledgedAndReportedPastTheLimitOnly) {
  struct tCase {
    const char* name;
    uint32_t bits;
    uint32_t allowLate;
    // The limit itself is still allowed: 3 updates against 3 report nothing, the fourth does.
    uint32_t updates;  // against a limit of 3
    int32_t code;
    std::vector<uint64_t> acknowledges;
    const char* source;
  };
  const char* late = tQTM3OutputHWTSPControllerPrimitive::kLateSource;
  const tCase cases[] = {
      {"no bits", 0, 0, 9, 0, {}, nullptr},
      {"mask A at the limit", 0x4, 0, 3, 0, {kAcknowledge9}, nullptr},
      {"mask A past the limit", 0x4, 0, 4, kErrHWTSPLateUpdate, {kAcknowledge9}, late},
      {"mask A past the limit, allowed", 0x4, 1, 4, kWarnHWTSPLateUpdate, {kAcknowledge9}, late},
      {"mask B at the limit", 0x8, 0, 3, 0, {kAcknowledge13}, nullptr},
      {"mask B past the limit", 0x8, 0, 4, kErrHWTSPUpdateOverrun, {kAcknowledge13}, late},
      {"mask B past the limit, allowed", 0x8, 1, 4, kWarnHWTSPUpdateOverrun, {kAcknowledge13}, late},
      {"both, allowed: the first warning stays", 0xC, 1, 4, kWarnHWTSPLateUpdate, {kAcknowledge9, kAcknowledge13},
       late},
      {"both: the first error stays", 0xC, 0, 4, kErrHWTSPLateUpdate, {kAcknowledge9}, late},
      {"other bits only", 0x3, 0, 9, 0, {}, nullptr},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    run(c.allowLate, 3, c.updates);
    tStatus2 status;
    hwtsp().checkErrors(c.bits, status);
    EXPECT_EQ(status.getCode(), c.code);
    if (c.source != nullptr) {
      EXPECT_EQ(fileOf(status), c.source);
    }
    // An acknowledge is due even at the limit, where nothing is reported. With 0xC and late
    // updates not allowed, mask A's error ends the check before mask B, leaving only the bit 16
    // write; when allowed, the warning lets mask B be acknowledged too, though its own warning
    // does not replace the first.
    EXPECT_EQ(writesAt(timerRegister(0x28)), c.acknowledges);
    // stop does nothing on a status that holds an error, and this one may still hold checkErrors'
    // result, hence the fresh one.
    hwtsp().stop(fresh(status));
    hwtsp().cleanup(status);
    ASSERT_EQ(status.getCode(), 0);
  }
}

TEST_F(tCheckErrors, AnAllowedLateUpdateLeavesAWarningTheStatusHoldsAlone) {
  // One update against a limit of 0 is already late, so with late updates allowed the check has a
  // warning to offer; the caller's positive code 12345 came first and keeps both code and origin.
  run(1, 0, 1);
  tStatus2 status;
  setStatus(status, 12345, "caller", 1);
  hwtsp().checkErrors(0x4, status);
  EXPECT_EQ(status.getCode(), 12345);
  EXPECT_EQ(fileOf(status), "caller");
}

TEST_F(tCheckErrors, APendingCodeIsMergedOverTheCallersStatusAndReleased) {
  struct tCase {
    const char* name;
    int32_t before;
    int32_t pending;
    int32_t after;
  };
  const tCase cases[] = {
      {"error over success", 0, -7, -7},
      {"warning over success", 0, 7, 7},
      {"error over a warning", 5, -7, -7},
      {"warning does not replace a warning", 5, 7, 5},
      {"an error status takes nothing", -1, -7, -1},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    // No late updates, and no status bits passed below, so the pending code is the only thing
    // checkErrors can report.
    run(0, 100, 0);
    hwtsp().hardwareEventObserver().onHardwareEvent(c.pending);
    tStatus2 status;
    if (c.before != 0) setStatus(status, c.before, "caller", 1);
    hwtsp().checkErrors(0, status);
    EXPECT_EQ(status.getCode(), c.after);
    if (c.after == c.pending) {
      EXPECT_EQ(fileOf(status), tQTM3OutputHWTSPControllerPrimitive::kSource);
      EXPECT_EQ(status.getImplementation()->getLine(), tQTM3OutputHWTSPControllerPrimitive::kPendingLine);
    }
    // An error status leaves the pending code for the write's end.
    EXPECT_EQ(hwtsp().pendingCode(), c.before < 0 ? c.pending : 0);
    hwtsp().stop(fresh(status));
    hwtsp().cleanup(status);
    hwtsp().commit(status);  // drops what is left
    hwtsp().cleanup(status);
  }
}

TEST_F(tCheckErrors, TheObserversKeepThePendingCodeByTheMergeRuleAndAlwaysAbort) {
  struct tCase {
    const char* name;
    std::vector<int32_t> codes;
    int32_t pending;
  };
  const tCase cases[] = {
      {"zero only wakes", {0}, 0},
      {"a warning", {9}, 9},
      {"a warning is not replaced by a warning", {9, 11}, 9},
      {"a warning is replaced by an error", {9, -11}, -11},
      {"an error stays", {-11, -12, 9}, -11},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    run(0, 100, 0);
    bool second = false;
    // Codes alternate between the two report calls, starting with onHardwareEvent: in the last
    // case -11 arrives as an event, -12 as an error and 9 as an event, and the first error
    // outlasts both.
    for (int32_t code : c.codes) {
      // Both report operations record the same way.
      if (second) {
        hwtsp().hardwareEventObserver().onHardwareError(code);
      } else {
        hwtsp().hardwareEventObserver().onHardwareEvent(code);
      }
      second = !second;
    }
    EXPECT_EQ(hwtsp().pendingCode(), c.pending);
    // Set even for the lone code 0, which leaves nothing pending; the bridge controller must get
    // the request as well.
    EXPECT_TRUE(hwtsp().abortRequested());
    EXPECT_TRUE(hwtsp().bridgeController()->abortRequested());
    tStatus2 status;
    hwtsp().stop(status);
    hwtsp().cleanup(status);
    hwtsp().commit(status);
    hwtsp().cleanup(status);
    ASSERT_EQ(status.getCode(), 0);
  }
}

TEST_F(tCheckErrors, TheTimerAndFIFOObserversWakeWithoutAborting) {
  run(0, 100, 0);
  for (nVQTESSP100::iOutputTimingEventSink* sink : {&hwtsp().trigger2Observer(), &hwtsp().fifoObserver()}) {
    EXPECT_EQ(sink->onInterrupt(), 2u);
    sink->onEvent();
    // Unlike the hardware observer, where even code 0 requests an abort, these two must leave both
    // the flag and the pending code untouched.
    EXPECT_FALSE(hwtsp().abortRequested());
    EXPECT_EQ(hwtsp().pendingCode(), 0);
  }
}

TEST_F(tCheckErrors, EveryOperationDoesNothingOnAFailedStatus) {
  run(0, 100, 5);
  hwtsp().hardwareEventObserver().onHardwareEvent(-3);
  window().clearLog();
  const int16_t values[2] = {1, 2};
  tStatus2 status;
  setStatus(status, -1, "caller", 1);
  hwtsp().checkErrors(0xC, status);
  hwtsp().checkStatus(status);
  hwtsp().stop(status);
  hwtsp().start(status);
  hwtsp().commit(status);
  hwtsp().cleanup(status);
  EXPECT_EQ(hwtsp().write(1, 0, values, nullptr, status), 0u);
  EXPECT_EQ(status.getCode(), -1);
  EXPECT_EQ(window().accessCount(), 0u);
  // Code -3 must survive: commit and checkErrors, which would otherwise drop or release it, did
  // nothing.
  EXPECT_EQ(hwtsp().pendingCode(), -3);
}

TEST_F(tCheckErrors, TheSecondStreamOperationIsRefused) {
  tStatus2 status;
  EXPECT_EQ(hwtsp().transfer(4, nullptr, status), 0u);
  EXPECT_EQ(status.getCode(), kErrOutputStreamOperationUnsupported);
  EXPECT_EQ(status.getImplementation()->getLine(), tQTM3OutputHWTSPControllerPrimitive::kUnsupportedLine);
}

TEST(OutputHWTSPByName, ADefaultObjectRefusesWhatNeedsTheDevice) {
  tQTM3AO_HWTSPControllerPrimitive byName;
  EXPECT_EQ(byName.maskA(), 0x4u);
  EXPECT_EQ(byName.maskB(), 0x8u);
  EXPECT_EQ(byName.settings().lateLimit, 100u);
  EXPECT_EQ(byName.settings().writeMode, 1);
  tStatus2 status;
  byName.commit(status);
  EXPECT_EQ(status.getCode(), kErrMissingObject);
  const int16_t values[1] = {0};
  // A fresh status is needed for this to show anything: on the failed one from commit, write would
  // return 0 without looking for the device.
  EXPECT_EQ(byName.write(1, 0, values, nullptr, fresh(status)), 0u);
  EXPECT_EQ(status.getCode(), kErrMissingObject);
  byName.requestCancel();  // no device to wake: nothing breaks
  EXPECT_TRUE(byName.abortRequested());
}

}  // namespace
}  // namespace nAOHWTSPTest
