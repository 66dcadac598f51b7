// The reference-counting wrapper over the board's status-push manager and
// endpoint map: use counts of shared slots, the enable and disable they
// cause, the control bit, an enable that fails, slot numbers beyond the
// counts or the endpoint's registers, and a wrapper whose construction
// failed.
#include <gtest/gtest.h>

#include <thread>

#include "hwtspTestSupport.h"
#include "qtm3/bridge/tRefCountingStatusPushMemManagerWrapper.h"

namespace nHWTSPTest {
namespace {

using tWrapper = tRefCountingStatusPushMemManagerWrapper;

// One 32-bit register per slot: slot 5, for example, is at kQtm3 + 0x2094.
constexpr uint32_t slotControl(uint32_t slot) { return kQtm3 + 0x2080 + 4 * slot; }
constexpr uint32_t kPushControl = kQtm3 + 0x2004;

// Gives 0 for a status without an implementation, which has no line to report.
uint32_t lineOf(const tStatus2& status) {
  return status.getImplementation() == nullptr ? 0 : status.getImplementation()->getLine();
}

class tSlotSharing : public tBoardFixture {
 protected:
  // The wrapper works on the fixture's manager and endpoint. A failed construction still yields an
  // object, and the failure shows in the status.
  tModulePtr<tWrapper> wrapper(tStatus2& status) {
    return tModulePtr<tWrapper>(new tWrapper(&manager(), &endpoint(), status));
  }
};

TEST_F(tSlotSharing, TheFirstUserEnablesASlotAndTheLastDisablesIt) {
  tStatus2 status;
  auto w = wrapper(status);
  ASSERT_EQ(status.getCode(), 0);
  // Drops what was logged before, so that the exact write lists below hold just the writes of the
  // calls that follow.
  window().clearLog();
  // The result is 1 when the call takes the slot over the step between no user and one, and 0 when
  // it just changes the count.
  EXPECT_EQ(w->acquireSlot(0, status), 1);
  EXPECT_EQ(w->acquireSlot(0, status), 0);
  EXPECT_EQ(w->useCount(0), 2u);
  EXPECT_EQ(manager().enabledSlots(), 1u);
  EXPECT_EQ(writesAt(kPushControl), (std::vector<uint64_t>{1})) << "pushing started once";
  EXPECT_EQ(writesAt(slotControl(0)), (std::vector<uint64_t>{2, 1})) << "stopped, then started, once";

  EXPECT_EQ(w->releaseSlot(0, status), 0);
  EXPECT_EQ(manager().enabledSlots(), 1u) << "one user left";
  EXPECT_EQ(w->releaseSlot(0, status), 1);
  EXPECT_EQ(manager().enabledSlots(), 0u);
  EXPECT_EQ(w->useCount(0), 0u);
  // The log was not cleared in between: 1 is from the first acquire and 2 from the last release.
  EXPECT_EQ(writesAt(kPushControl), (std::vector<uint64_t>{1, 2}));
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(tSlotSharing, SlotsCountApart) {
  tStatus2 status;
  auto w = wrapper(status);
  EXPECT_EQ(w->acquireSlot(0, status), 1);
  EXPECT_EQ(w->acquireSlot(1, status), 1);
  EXPECT_EQ(w->acquireSlot(1, status), 0);
  // enabledSlots is a mask with one bit per slot: 3 means slots 0 and 1, and after slot 0 is
  // released 2 is left.
  EXPECT_EQ(manager().enabledSlots(), 3u);
  EXPECT_EQ(w->releaseSlot(0, status), 1);
  EXPECT_EQ(manager().enabledSlots(), 2u);
  EXPECT_EQ(w->useCount(1), 2u);
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(tSlotSharing, ReleasingASlotNobodyHoldsDisablesItAndSaysSo) {
  tStatus2 status;
  auto w = wrapper(status);
  window().clearLog();
  // The count is already 0 and has to stay there instead of wrapping. The result is still 1, as
  // for a last user.
  EXPECT_EQ(w->releaseSlot(3, status), 1);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(w->useCount(3), 0u);
  EXPECT_EQ(window().accessCount(), 0u) << "the manager had nothing enabled";
}

TEST_F(tSlotSharing, TheControlBitNeedsAUser) {
  tStatus2 status;
  auto w = wrapper(status);
  window().clearLog();
  w->setSlotControlBit2(5, status);
  EXPECT_EQ(status.getCode(), kErrSlotNotAcquired);
  EXPECT_EQ(fileOf(status), tWrapper::kSource);
  EXPECT_EQ(lineOf(status), tWrapper::kNotAcquiredLine);
  EXPECT_EQ(window().accessCount(), 0u) << "nothing written";

  // fresh() is needed because the status still holds the refusal, and an acquire with a failed
  // status does nothing.
  w->acquireSlot(5, fresh(status));
  window().clearLog();
  w->setSlotControlBit2(5, status);
  w->setSlotControlBit2(5, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(writesAt(slotControl(5)), (std::vector<uint64_t>{4, 4})) << "bit 2, a pulse: written each time";
  // The soft copy must not keep bit 2, or a later write made from that copy would send the pulse
  // again.
  EXPECT_EQ(endpoint().regArray2080[5].softCopy() & 4, 0u);
}

class tStuckSlotSharing : public tSlotSharing {
 protected:
  tModel::tOptions modelOptions() const override {
    tModel::tOptions options;
    options.busyStuck = true;
    options.pollReadNanoseconds = 10'000'000;
    return options;
  }
};

TEST_F(tStuckSlotSharing, AnAcquireWhoseEnableFailsStillCountsItsUser) {
  tStatus2 status;
  auto w = wrapper(status);
  // The result is 1 although the enable timed out, so a caller has to look at the status to learn
  // of the failure. The user has been counted and owes a release.
  EXPECT_EQ(w->acquireSlot(2, status), 1);
  EXPECT_EQ(status.getCode(), kErrHardwareTimeout);
  EXPECT_EQ(w->useCount(2), 1u);
  EXPECT_EQ(manager().enabledSlots(), 1u << 2) << "marked enabled, not started";
  // The caller undoes its failed start with a release.
  EXPECT_EQ(w->releaseSlot(2, fresh(status)), 1);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(w->useCount(2), 0u);
  EXPECT_EQ(manager().enabledSlots(), 0u);
}

TEST_F(tSlotSharing, SlotNumbersBeyondTheCountsOrTheControlRegistersAreRefused) {
  tStatus2 status;
  auto w = wrapper(status);
  window().clearLog();
  // 32 is the first number without a count, and 0xFFFFFFFF is one that would wrap to 0 if a check
  // added one to it.
  for (uint32_t slot : {32u, 33u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(w->acquireSlot(slot, fresh(status)), 0);
    EXPECT_EQ(status.getCode(), kErrIndexOutOfRange);
    EXPECT_EQ(w->releaseSlot(slot, fresh(status)), 0);
    EXPECT_EQ(status.getCode(), kErrIndexOutOfRange);
    // useCount takes no status, so for a number out of range it can only answer 0.
    EXPECT_EQ(w->useCount(slot), 0u);
  }
  // Slot 20 has a count but no control register: the manager refuses to
  // enable it, the user still counts, and the control bit is refused
  // rather than written past the endpoint's 16 registers.
  EXPECT_EQ(w->acquireSlot(20, fresh(status)), 1);
  EXPECT_EQ(status.getCode(), kErrIndexOutOfRange);
  EXPECT_EQ(w->useCount(20), 1u);
  w->setSlotControlBit2(20, fresh(status));
  EXPECT_EQ(status.getCode(), kErrIndexOutOfRange);
  // Nothing cleared the log since the start, so this covers each refused call above, including
  // those for slot 20.
  EXPECT_EQ(window().accessCount(), 0u);
}

TEST_F(tSlotSharing, AWrapperWhoseConstructionFailedRefusesRatherThanRunUnserialised) {
  struct tCase {
    const char* name;
    uint32_t tag;  // 0: the construction is handed a failed status
    int32_t code;
    const char* file;
  };
  const tCase cases[] = {
      {"handed a failed status", 0, -50150, "earlier"},
      {"no room for the counts", nPlatformHarness::kPlatformAllocatorTag, kErrOutOfMemory, kContainerCheckSource},
      {"no cell for the mutex", makePoolTag("ahob"), kErrSupportAllocationFailed, kPoolHandleSource},
      {"no mutex", makePoolTag("vqzp"), kErrSupportAllocationFailed, kKernelMutexSource},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tStatus2 status;
    // Tag 0 fails the status before the construction. The other cases make the first allocation
    // with the given tag fail during it.
    if (c.tag == 0) fail(status, -50150);
    else tAllocationFaults::failNth(1, c.tag);
    // On the stack, so that the first allocation is the wrapper's own.
    tWrapper wrapper(&manager(), &endpoint(), status);
    tWrapper* w = &wrapper;
    // Disarmed right after the construction, so the refusals below come from the wrapper's state
    // and not from another injected failure.
    tAllocationFaults::disarm();
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_EQ(fileOf(status), c.file);

    window().clearLog();
    // A separate status, because the one from the construction has failed and would by itself make
    // each call do nothing.
    tStatus2 use;
    EXPECT_EQ(w->acquireSlot(0, use), 0);
    EXPECT_EQ(use.getCode(), kErrSupportAllocationFailed) << "no mutex to wait for";
    EXPECT_EQ(fileOf(use), tWrapper::kSource);
    EXPECT_EQ(w->releaseSlot(0, fresh(use)), 0);
    EXPECT_EQ(use.getCode(), kErrSupportAllocationFailed);
    w->setSlotControlBit2(0, fresh(use));
    EXPECT_EQ(use.getCode(), kErrSupportAllocationFailed);
    EXPECT_EQ(manager().enabledSlots(), 0u);
    EXPECT_EQ(window().accessCount(), 0u);
  }
}

TEST_F(tSlotSharing, EveryOperationDoesNothingOnAFailedStatus) {
  tStatus2 status;
  auto w = wrapper(status);
  // One user is counted beforehand, so a stray acquire would show as 2 and a stray release as 0.
  w->acquireSlot(4, status);
  window().clearLog();
  tStatus2 failedStatus;
  fail(failedStatus);
  EXPECT_EQ(w->acquireSlot(4, failedStatus), 0);
  EXPECT_EQ(w->releaseSlot(4, failedStatus), 0);
  w->setSlotControlBit2(4, failedStatus);
  EXPECT_EQ(w->useCount(4), 1u);
  EXPECT_EQ(window().accessCount(), 0u);
  EXPECT_EQ(failedStatus.getCode(), -50150);
}

TEST_F(tSlotSharing, UsersOnTwoThreadsLeaveTheCountsRight) {
  tStatus2 status;
  auto w = wrapper(status);
  // The threads use a raw pointer. That works because w stays alive until both have been joined.
  tWrapper* shared = w.get();
  auto user = [shared] {
    for (int k = 0; k < 200; ++k) {
      // Each round has its own status, so an error in one round is reported there and does not
      // turn the following rounds into calls that do nothing.
      tStatus2 own;
      shared->acquireSlot(4, own);
      shared->acquireSlot(6, own);
      shared->releaseSlot(4, own);
      shared->releaseSlot(6, own);
      EXPECT_EQ(own.getCode(), 0);
    }
  };
  std::thread a(user);
  std::thread b(user);
  a.join();
  b.join();
  // Each thread pairs its acquires with releases, so a count other than 0 means that an update was
  // lost between the threads.
  EXPECT_EQ(w->useCount(4), 0u);
  EXPECT_EQ(w->useCount(6), 0u);
  EXPECT_EQ(manager().enabledSlots(), 0u) << "the last release of each slot disabled it";
  EXPECT_FALSE(model().pushing());
}

}  // namespace
}  // namespace nHWTSPTest
