// Kernel stand-in: I/O request packets, their stack locations, device and
// driver objects, and the calls that pass a request down a device stack and
// complete it back up. The layout follows the kernel's model: an IRP carries
// one stack location per device in the stack, the current location belongs
// to the device that has the IRP now, the next one to the device below it.
//
// Every IRP and device object comes from the tagged pool, so the fault
// injection of harness/faults.h applies to them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/spinlock.h"
#include "kernel/sync.h"
#include "kernel/types.h"

struct IRP;
struct DEVICE_OBJECT;
struct DRIVER_OBJECT;

using ULONG_PTR = uintptr_t;
using CCHAR = int8_t;

// Status values an IRP path uses beyond those of kernel/types.h and
// kernel/sync.h.
constexpr NTSTATUS kStatusMoreProcessingRequired = static_cast<NTSTATUS>(0xC0000016u);
constexpr NTSTATUS kStatusCancelled = static_cast<NTSTATUS>(0xC0000120u);
constexpr NTSTATUS kStatusInvalidDeviceRequest = static_cast<NTSTATUS>(0xC0000010u);
constexpr NTSTATUS kStatusNotSupported = static_cast<NTSTATUS>(0xC00000BBu);

// Major function codes.
constexpr UCHAR IRP_MJ_CREATE = 0x00;
constexpr UCHAR IRP_MJ_CLOSE = 0x02;
constexpr UCHAR IRP_MJ_READ = 0x03;
constexpr UCHAR IRP_MJ_WRITE = 0x04;
constexpr UCHAR IRP_MJ_DEVICE_CONTROL = 0x0E;
constexpr UCHAR IRP_MJ_INTERNAL_DEVICE_CONTROL = 0x0F;
constexpr UCHAR IRP_MJ_SHUTDOWN = 0x10;
constexpr UCHAR IRP_MJ_CLEANUP = 0x12;
constexpr UCHAR IRP_MJ_POWER = 0x16;
constexpr UCHAR IRP_MJ_SYSTEM_CONTROL = 0x17;
constexpr UCHAR IRP_MJ_PNP = 0x1B;
constexpr UCHAR IRP_MJ_MAXIMUM_FUNCTION = 0x1B;

// Plug and Play minor codes.
constexpr UCHAR IRP_MN_START_DEVICE = 0x00;
constexpr UCHAR IRP_MN_QUERY_REMOVE_DEVICE = 0x01;
constexpr UCHAR IRP_MN_REMOVE_DEVICE = 0x02;
constexpr UCHAR IRP_MN_CANCEL_REMOVE_DEVICE = 0x03;
constexpr UCHAR IRP_MN_STOP_DEVICE = 0x04;
constexpr UCHAR IRP_MN_QUERY_STOP_DEVICE = 0x05;
constexpr UCHAR IRP_MN_CANCEL_STOP_DEVICE = 0x06;
constexpr UCHAR IRP_MN_QUERY_DEVICE_RELATIONS = 0x07;
constexpr UCHAR IRP_MN_SURPRISE_REMOVAL = 0x17;

enum DEVICE_RELATION_TYPE : int32_t {
  BusRelations = 0,
  EjectionRelations = 1,
  PowerRelations = 2,
  RemovalRelations = 3,
  TargetDeviceRelation = 4,
};

// The answer to a relations query: Count device objects, the array running
// on past its declared single entry. Whoever sends the query frees it from
// paged pool.
struct DEVICE_RELATIONS {
  ULONG Count;
  DEVICE_OBJECT* Objects[1];
};
constexpr size_t deviceRelationsSize(ULONG count) {
  return offsetof(DEVICE_RELATIONS, Objects) + sizeof(DEVICE_OBJECT*) * (count == 0 ? 1 : count);
}

// Control codes: device type, access, function, transfer method.
constexpr ULONG CTL_CODE(ULONG deviceType, ULONG function, ULONG method, ULONG access) {
  return (deviceType << 16) | (access << 14) | (function << 2) | method;
}
constexpr ULONG METHOD_BUFFERED = 0;
constexpr ULONG METHOD_IN_DIRECT = 1;
constexpr ULONG METHOD_OUT_DIRECT = 2;
constexpr ULONG METHOD_NEITHER = 3;
constexpr ULONG ioctlMethod(ULONG code) { return code & 3; }

struct IO_STATUS_BLOCK {
  NTSTATUS Status;
  ULONG_PTR Information;
};

using IO_COMPLETION_ROUTINE = NTSTATUS(DEVICE_OBJECT* device, IRP* irp, void* context);
using DRIVER_DISPATCH = NTSTATUS(DEVICE_OBJECT* device, IRP* irp);
using DRIVER_CANCEL = void(DEVICE_OBJECT* device, IRP* irp);

// Control bits of a stack location.
constexpr UCHAR SL_PENDING_RETURNED = 0x01;
constexpr UCHAR SL_INVOKE_ON_CANCEL = 0x20;
constexpr UCHAR SL_INVOKE_ON_SUCCESS = 0x40;
constexpr UCHAR SL_INVOKE_ON_ERROR = 0x80;

struct IO_STACK_LOCATION {
  UCHAR MajorFunction;
  UCHAR MinorFunction;
  UCHAR Flags;
  UCHAR Control;
  union {
    struct {
      ULONG OutputBufferLength;
      ULONG InputBufferLength;
      ULONG IoControlCode;
      void* Type3InputBuffer;
    } DeviceIoControl;
    struct {
      DEVICE_RELATION_TYPE Type;
    } QueryDeviceRelations;
    struct {
      void* Argument1;
      void* Argument2;
      void* Argument3;
      void* Argument4;
    } Others;
  } Parameters;
  DEVICE_OBJECT* DeviceObject;
  IO_COMPLETION_ROUTINE* CompletionRoutine;
  void* Context;
};

struct IRP {
  IO_STATUS_BLOCK IoStatus;
  // Set while completion runs: the device below returned pending.
  bool PendingReturned;
  bool Cancel;
  KIRQL CancelIrql;
  DRIVER_CANCEL* volatile CancelRoutine;
  // Buffered transfers: the copy of the caller's data the drivers work on.
  void* SystemBuffer;
  // Direct and unbuffered transfers: the caller's output buffer.
  void* UserBuffer;
  // Where completion reports to the sender of a built request.
  IO_STATUS_BLOCK* UserIosb;
  KEVENT* UserEvent;
  CCHAR StackCount;
  // 1..StackCount while a driver holds the IRP, StackCount + 1 before the
  // first call down and after completion reached the top.
  CCHAR CurrentLocation;
  IO_STACK_LOCATION* CurrentStackLocation;

  // Stand-in bookkeeping (no counterpart a driver may touch).
  struct {
    bool built;          // made by IoBuild...: freed when completion reaches the top
    bool completing;     // between IofCompleteRequest and the end of its walk
    bool bufferedOutput; // copy SystemBuffer back to UserBuffer at the end
    ULONG outputLength;
  } standIn;

  IO_STACK_LOCATION Stack[1];  // StackCount entries follow
};

struct DRIVER_OBJECT {
  DEVICE_OBJECT* DeviceObject;  // first device the driver created
  DRIVER_DISPATCH* MajorFunction[IRP_MJ_MAXIMUM_FUNCTION + 1];
};

struct DEVICE_OBJECT {
  DRIVER_OBJECT* DriverObject;
  DEVICE_OBJECT* NextDevice;      // next device of the same driver
  DEVICE_OBJECT* AttachedDevice;  // the device stacked on top of this one
  // The device this one was stacked on (what the kernel keeps in the device
  // object extension; drivers usually keep a copy in their own extension).
  DEVICE_OBJECT* LowerDevice;
  void* DeviceExtension;
  ULONG Flags;
  ULONG DeviceType;
  CCHAR StackSize;
};

// Pool tags of this file's blocks.
inline constexpr ULONG kIrpPoolTag = 0x20707249;      // "Irp "
inline constexpr ULONG kDevicePoolTag = 0x20766544;   // "Dev "
inline constexpr ULONG kIrpBufferPoolTag = 0x66427249;// "IrBf"

// --- stack locations ---------------------------------------------------------
inline IO_STACK_LOCATION* IoGetCurrentIrpStackLocation(IRP* irp) { return irp->CurrentStackLocation; }
inline IO_STACK_LOCATION* IoGetNextIrpStackLocation(IRP* irp) { return irp->CurrentStackLocation - 1; }
// The device below gets this device's location as its own.
void IoSkipCurrentIrpStackLocation(IRP* irp);
// Everything but the completion routine, its context and the control bits.
void IoCopyCurrentIrpStackLocationToNext(IRP* irp);
// Called by the device that will call the routine's owner back: sets the
// routine in the next location (the one of the device below).
void IoSetCompletionRoutine(IRP* irp, IO_COMPLETION_ROUTINE* routine, void* context, bool onSuccess,
                            bool onError, bool onCancel);
inline void IoMarkIrpPending(IRP* irp) { irp->CurrentStackLocation->Control |= SL_PENDING_RETURNED; }

// --- IRP lifetime ------------------------------------------------------------
// Null when the pool has no room. Fields zero, CurrentLocation = StackCount+1.
IRP* IoAllocateIrp(CCHAR stackSize, bool chargeQuota);
void IoFreeIrp(IRP* irp);
// A device-control request (internal or not) for the device, its next stack
// location filled in. Buffered codes get a system buffer holding a copy of
// the input, and the output is copied back to the caller's buffer at
// completion. At completion the status block is written, the event (may be
// null) signalled and the IRP freed. Null when the pool has no room.
IRP* IoBuildDeviceIoControlRequest(ULONG ioControlCode, DEVICE_OBJECT* device, void* inputBuffer,
                                   ULONG inputLength, void* outputBuffer, ULONG outputLength,
                                   bool internalDeviceIoControl, KEVENT* event, IO_STATUS_BLOCK* ioStatus);

// --- passing down and completing -----------------------------------------------
// Moves to the next location, records the device in it and calls the
// device's dispatch routine for the location's major code (a driver without
// one fails the IRP with kStatusInvalidDeviceRequest, as the kernel does).
NTSTATUS IofCallDriver(DEVICE_OBJECT* device, IRP* irp);
inline NTSTATUS IoCallDriver(DEVICE_OBJECT* device, IRP* irp) { return IofCallDriver(device, irp); }
// Walks the locations back up, calling completion routines; a routine that
// returns kStatusMoreProcessingRequired stops the walk and owns the IRP.
// Completing an IRP twice aborts (a bug check on the target).
void IofCompleteRequest(IRP* irp, CCHAR priorityBoost);
inline void IoCompleteRequest(IRP* irp, CCHAR priorityBoost) { IofCompleteRequest(irp, priorityBoost); }

// --- cancellation --------------------------------------------------------------
// The routine is called with the cancel spin lock held and must release it
// with IoReleaseCancelSpinLock(irp->CancelIrql).
DRIVER_CANCEL* IoSetCancelRoutine(IRP* irp, DRIVER_CANCEL* routine);
// Sets Cancel; true when a cancel routine was set and has been called.
bool IoCancelIrp(IRP* irp);
void IoAcquireCancelSpinLock(KIRQL* oldIrql);
void IoReleaseCancelSpinLock(KIRQL oldIrql);

// --- device objects --------------------------------------------------------------
// A device with a zeroed extension of the given size and StackSize 1.
NTSTATUS IoCreateDevice(DRIVER_OBJECT* driver, ULONG extensionSize, ULONG deviceType, DEVICE_OBJECT** device);
void IoDeleteDevice(DEVICE_OBJECT* device);
// Stacks the device on top of the target's stack; returns the device it now
// sits on (null when the target is null).
DEVICE_OBJECT* IoAttachDeviceToDeviceStack(DEVICE_OBJECT* source, DEVICE_OBJECT* target);
void IoDetachDevice(DEVICE_OBJECT* lower);

namespace nPlatformHarness {

// A device at the bottom of a stack whose answer a test scripts: complete at
// once, mark pending and complete before returning (the event is already set
// when the sender waits), or hold the IRP pending until the test completes
// it (or, when holding cancelably, until it is cancelled). Records what it
// received.
class tScriptedIrpTarget {
 public:
  enum class tMode { completeAtOnce, pendThenComplete, pendAndHold, pendAndHoldCancelable };

  tScriptedIrpTarget();
  ~tScriptedIrpTarget();  // completes a still-held IRP with kStatusCancelled
  tScriptedIrpTarget(const tScriptedIrpTarget&) = delete;
  tScriptedIrpTarget& operator=(const tScriptedIrpTarget&) = delete;

  DEVICE_OBJECT* device() { return &_device; }

  void script(tMode mode, NTSTATUS status = kStatusSuccess, ULONG_PTR information = 0);
  // Completes the held IRP with the status; false when none is held.
  bool completeHeld(NTSTATUS status, ULONG_PTR information = 0);
  bool holding() const;

  uint32_t received() const { return _received; }
  UCHAR lastMajor() const { return _lastMajor; }
  UCHAR lastMinor() const { return _lastMinor; }
  ULONG lastControlCode() const { return _lastControlCode; }
  void* lastArgument1() const { return _lastArgument1; }

 private:
  static NTSTATUS dispatch(DEVICE_OBJECT* device, IRP* irp);
  static void cancel(DEVICE_OBJECT* device, IRP* irp);
  IRP* takeHeld();

  DRIVER_OBJECT _driver{};
  DEVICE_OBJECT _device{};
  tMode _mode = tMode::completeAtOnce;
  NTSTATUS _status = kStatusSuccess;
  ULONG_PTR _information = 0;
  IRP* volatile _held = nullptr;
  bool _heldCancelable = false;
  KSPIN_LOCK _heldLock;
  uint32_t _received = 0;
  UCHAR _lastMajor = 0;
  UCHAR _lastMinor = 0;
  ULONG _lastControlCode = 0;
  void* _lastArgument1 = nullptr;
};

}  // namespace nPlatformHarness
