// The kernel stand-in's request model: what every IRP path of the module
// relies on (completion reaching the sender, pending, cancellation, stack
// locations through a two-device stack, pool failures).
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "harness/faults.h"
#include "kernel/irp.h"
#include "kernel/sync.h"

namespace {

using nPlatformHarness::tAllocationFaults;
using nPlatformHarness::tScriptedIrpTarget;
using tMode = tScriptedIrpTarget::tMode;

// The device type sits from bit 16, the function from bit 2 and the method in the low two bits:
// 0x22 << 16 | 1 << 2 | 3.
constexpr ULONG kNeitherCode = CTL_CODE(0x22, 1, METHOD_NEITHER, 0);  // 0x220007
constexpr ULONG kBufferedCode = CTL_CODE(0x22, 2, METHOD_BUFFERED, 0);

// Holds what a built request reports to, the event and the status block, along with the scripted
// target. Both must outlive the request, because completion writes to them.
class IrpTest : public testing::Test {
 protected:
  void SetUp() override {
    irpsBefore = tAllocationFaults::live(kIrpPoolTag);
    buffersBefore = tAllocationFaults::live(kIrpBufferPoolTag);
    // A notification event stays set until it is cleared, so signalled() can look at it without
    // using it up.
    KeInitializeEvent(&event, NotificationEvent, 0);
    // A marker value that shows whether completion has written the block yet.
    ioStatus = {0x7777, 0x7777};
  }
  void TearDown() override {
    // Tests that use build() never free the request themselves, so a count above the baseline
    // means that completion or a failed build left one behind.
    EXPECT_EQ(tAllocationFaults::live(kIrpPoolTag), irpsBefore);
    EXPECT_EQ(tAllocationFaults::live(kIrpBufferPoolTag), buffersBefore);
  }
  IRP* build(ULONG code, DEVICE_OBJECT* device, void* in = nullptr, ULONG inLength = 0, void* out = nullptr,
             ULONG outLength = 0) {
    // The true asks for an internal device control, which the target then sees as
    // IRP_MJ_INTERNAL_DEVICE_CONTROL.
    return IoBuildDeviceIoControlRequest(code, device, in, inLength, out, outLength, true, &event, &ioStatus);
  }
  bool signalled() const { return KeReadStateEvent(&event) != 0; }

  int64_t irpsBefore = 0;
  int64_t buffersBefore = 0;
  KEVENT event;
  IO_STATUS_BLOCK ioStatus;
  tScriptedIrpTarget target;
};

// How a built request reaches its sender for each way the target answers.
TEST_F(IrpTest, BuiltRequestReportsToItsSender) {
  // status is what the target completes with and returned is what the sender gets from the call.
  // They differ once the target pends: the call gives kStatusPending and the real outcome arrives
  // only in ioStatus.
  struct tCase {
    tMode mode;
    NTSTATUS status;
    NTSTATUS returned;
  };
  const tCase cases[] = {
      {tMode::completeAtOnce, kStatusSuccess, kStatusSuccess},
      {tMode::completeAtOnce, static_cast<NTSTATUS>(0xC000009Du), static_cast<NTSTATUS>(0xC000009Du)},
      {tMode::pendThenComplete, kStatusCancelled, kStatusPending},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.status);
    // The event is still set from the previous case and would make the signalled() check pass by
    // itself.
    KeClearEvent(&event);
    target.script(c.mode, c.status, 3);
    IRP* irp = build(kNeitherCode, target.device());
    ASSERT_NE(irp, nullptr);
    // The next location is the one the target will see as its own. The event's address serves only
    // as a recognisable pointer.
    IoGetNextIrpStackLocation(irp)->Parameters.Others.Argument1 = &event;
    // The request may be gone when this returns, so the checks below look at the event, the status
    // block and the target, not at irp.
    EXPECT_EQ(IofCallDriver(target.device(), irp), c.returned);
    EXPECT_TRUE(signalled());
    EXPECT_EQ(ioStatus.Status, c.status);
    EXPECT_EQ(ioStatus.Information, 3u);
    EXPECT_EQ(target.lastMajor(), IRP_MJ_INTERNAL_DEVICE_CONTROL);
    EXPECT_EQ(target.lastControlCode(), 0x220007u);
    EXPECT_EQ(target.lastArgument1(), &event);
  }
}

TEST_F(IrpTest, HeldRequestCompletesWhenTheTargetSaysSo) {
  target.script(tMode::pendAndHold);
  IRP* irp = build(kNeitherCode, target.device());
  ASSERT_NE(irp, nullptr);
  EXPECT_EQ(IofCallDriver(target.device(), irp), kStatusPending);
  EXPECT_TRUE(target.holding());
  EXPECT_FALSE(signalled());
  EXPECT_EQ(ioStatus.Status, 0x7777);
  // Not cancelable: cancelling only sets the flag.
  EXPECT_FALSE(IoCancelIrp(irp));
  EXPECT_TRUE(target.completeHeld(static_cast<NTSTATUS>(0xC0000120u)));
  EXPECT_TRUE(signalled());
  EXPECT_EQ(ioStatus.Status, kStatusCancelled);
  // The target let go of the request when it completed it, so there is nothing left to complete a
  // second time.
  EXPECT_FALSE(target.completeHeld(kStatusSuccess));
}

TEST_F(IrpTest, CancelableHeldRequestEndsOnCancel) {
  target.script(tMode::pendAndHoldCancelable);
  IRP* irp = build(kNeitherCode, target.device());
  ASSERT_NE(irp, nullptr);
  EXPECT_EQ(IofCallDriver(target.device(), irp), kStatusPending);
  // True means a cancel routine was there to run. It completes the request before the call
  // returns, so the event is already set on the next line.
  EXPECT_TRUE(IoCancelIrp(irp));
  EXPECT_TRUE(signalled());
  EXPECT_EQ(ioStatus.Status, kStatusCancelled);
  EXPECT_FALSE(target.holding());
  // On Windows a cancel routine is entered with the cancel spin lock held and must release it, so
  // a level left raised would show here.
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
}

TEST_F(IrpTest, BufferedOutputIsCopiedBackNoFurtherThanTheCallersBuffer) {
  // The target claims more bytes than the caller's buffer holds (the
  // sanitizer build catches a copy past it).
  target.script(tMode::completeAtOnce, kStatusSuccess, 64);
  uint8_t in[4] = {1, 2, 3, 4};
  // Longer than the input, so the system buffer must have room for 6 bytes and not just the 4
  // copied in. Of the 64 bytes claimed, only these 6 may be copied back.
  uint8_t out[6] = {};
  IRP* irp = build(kBufferedCode, target.device(), in, sizeof in, out, sizeof out);
  ASSERT_NE(irp, nullptr);
  ASSERT_NE(irp->SystemBuffer, nullptr);
  EXPECT_EQ(std::memcmp(irp->SystemBuffer, in, sizeof in), 0);
  std::memset(irp->SystemBuffer, 0x5A, sizeof out);
  EXPECT_EQ(IofCallDriver(target.device(), irp), kStatusSuccess);
  for (uint8_t byte : out) EXPECT_EQ(byte, 0x5A);
}

// A filter over the scripted target: one routine that copies its location
// down with a completion routine, or skips its location.
struct tFilter {
  static NTSTATUS dispatch(DEVICE_OBJECT* device, IRP* irp) {
    // The test builds the filter inside the device extension, so the device alone leads back to
    // it.
    auto* self = static_cast<tFilter*>(device->DeviceExtension);
    if (self->skip) {
      IoSkipCurrentIrpStackLocation(irp);
    } else {
      IoCopyCurrentIrpStackLocationToNext(irp);
      // Must follow the copy: on Windows the copy clears the next location's control flags, which
      // would drop a routine set earlier. The three flags ask for the call on success, error and
      // cancel.
      IoSetCompletionRoutine(irp, &tFilter::completed, self, true, true, true);
    }
    return IofCallDriver(device->LowerDevice, irp);
  }
  // Serves both as the filter's routine and as that of a sender without a device, which is why the
  // state comes from context and not from the device.
  static NTSTATUS completed(DEVICE_OBJECT* device, IRP* irp, void* context) {
    auto* self = static_cast<tFilter*>(context);
    self->completedOn = device;
    self->sawPending = irp->PendingReturned;
    self->sawStatus = irp->IoStatus.Status;
    // dispatch returned the lower driver's pending status, so the filter's own location has to
    // carry the pending mark too. A sender without a location has none to mark; its test completes
    // at once, so the flag stays clear there.
    if (irp->PendingReturned) IoMarkIrpPending(irp);
    // kStatusMoreProcessingRequired stops completion and leaves the request to the routine's
    // owner, who must then free it.
    return self->keep ? kStatusMoreProcessingRequired : kStatusSuccess;
  }
  bool skip = false;
  bool keep = false;
  DEVICE_OBJECT* completedOn = nullptr;
  bool sawPending = false;
  NTSTATUS sawStatus = 0;
};

TEST_F(IrpTest, TwoDeviceStackRunsTheUpperCompletionRoutineOnItsOwnDevice) {
  DRIVER_OBJECT driver{};
  for (auto& entry : driver.MajorFunction) entry = &tFilter::dispatch;
  DEVICE_OBJECT* upper = nullptr;
  ASSERT_EQ(IoCreateDevice(&driver, sizeof(tFilter), 0x22, &upper), kStatusSuccess);
  // Built in memory that belongs to the device, so filter must not be used after IoDeleteDevice.
  auto* filter = new (upper->DeviceExtension) tFilter;
  EXPECT_EQ(IoAttachDeviceToDeviceStack(upper, target.device()), target.device());
  // One location for the filter plus one for the target. Requests are built for upper so that they
  // get both.
  EXPECT_EQ(upper->StackSize, 2);

  target.script(tMode::pendThenComplete, static_cast<NTSTATUS>(0xC0000185u));
  IRP* irp = build(kNeitherCode, upper);
  ASSERT_NE(irp, nullptr);
  EXPECT_EQ(IofCallDriver(upper, irp), kStatusPending);
  EXPECT_EQ(filter->completedOn, upper);
  EXPECT_TRUE(filter->sawPending);
  EXPECT_EQ(filter->sawStatus, static_cast<NTSTATUS>(0xC0000185u));
  EXPECT_EQ(ioStatus.Status, static_cast<NTSTATUS>(0xC0000185u));
  EXPECT_EQ(target.lastControlCode(), 0x220007u);

  // Skipping hands the target the filter's own location.
  filter->skip = true;
  // Still holds upper from the first request; only after this reset does null prove that the
  // routine did not run.
  filter->completedOn = nullptr;
  target.script(tMode::completeAtOnce, kStatusSuccess);
  irp = build(kNeitherCode, upper);
  ASSERT_NE(irp, nullptr);
  EXPECT_EQ(IofCallDriver(upper, irp), kStatusSuccess);
  EXPECT_EQ(filter->completedOn, nullptr);
  EXPECT_EQ(target.lastControlCode(), 0x220007u);

  // Takes the lower device, and comes before the delete so that the target is not left with a
  // deleted device attached above it.
  IoDetachDevice(target.device());
  IoDeleteDevice(upper);
}

TEST_F(IrpTest, RoutineThatKeepsTheIrpStopsCompletion) {
  tFilter owner;
  owner.keep = true;
  target.script(tMode::completeAtOnce, kStatusSuccess);
  // A request allocated this way has no event or status block, and the sender fills in the
  // target's location itself.
  IRP* irp = IoAllocateIrp(target.device()->StackSize, false);
  ASSERT_NE(irp, nullptr);
  IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(irp);
  next->MajorFunction = IRP_MJ_PNP;
  next->MinorFunction = IRP_MN_QUERY_DEVICE_RELATIONS;
  next->Parameters.QueryDeviceRelations.Type = BusRelations;
  IoSetCompletionRoutine(irp, &tFilter::completed, &owner, true, true, true);
  EXPECT_EQ(IofCallDriver(target.device(), irp), kStatusSuccess);
  EXPECT_EQ(owner.completedOn, nullptr);  // no device above the sender
  EXPECT_EQ(target.lastMinor(), IRP_MN_QUERY_DEVICE_RELATIONS);
  // The routine kept the request, so it is still the sender's to free; TearDown would count it
  // otherwise.
  IoFreeIrp(irp);
}

TEST_F(IrpTest, DriverWithoutHandlerFailsTheRequest) {
  DRIVER_OBJECT driver{};
  DEVICE_OBJECT* device = nullptr;
  ASSERT_EQ(IoCreateDevice(&driver, 0, 0x22, &device), kStatusSuccess);
  EXPECT_EQ(driver.DeviceObject, device);
  IRP* irp = build(kNeitherCode, device);
  ASSERT_NE(irp, nullptr);
  // The request is completed as well as refused, so the sender finds the same status in ioStatus
  // and no request is left over.
  EXPECT_EQ(IofCallDriver(device, irp), kStatusInvalidDeviceRequest);
  EXPECT_EQ(ioStatus.Status, kStatusInvalidDeviceRequest);
  IoDeleteDevice(device);
  EXPECT_EQ(driver.DeviceObject, nullptr);
}

TEST_F(IrpTest, PoolFailuresGiveNoRequest) {
  tAllocationFaults::failNth(1, kIrpPoolTag);
  EXPECT_EQ(build(kNeitherCode, target.device()), nullptr);
  // Now the request's system buffer is refused. TearDown's counts then show that no half-built
  // request stays in the pool.
  tAllocationFaults::failNth(1, kIrpBufferPoolTag);
  uint8_t out[8];
  EXPECT_EQ(build(kBufferedCode, target.device(), nullptr, 0, out, sizeof out), nullptr);
  tAllocationFaults::disarm();
}

TEST(IrpDeathTest, CompletingTwiceIsABugCheck) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  tScriptedIrpTarget target;
  target.script(tMode::completeAtOnce);
  IRP* irp = IoAllocateIrp(1, false);
  ASSERT_NE(irp, nullptr);
  IoGetNextIrpStackLocation(irp)->MajorFunction = IRP_MJ_CLOSE;
  IofCallDriver(target.device(), irp);  // completed and left at the top
  // The second completion happens in the child process, so the parent's request is untouched and
  // can still be freed.
  EXPECT_DEATH(IofCompleteRequest(irp, 0), "completed twice");
  IoFreeIrp(irp);
}

}  // namespace
