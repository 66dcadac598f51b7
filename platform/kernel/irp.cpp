/*
 * Moves I/O request packets down a stack of devices and back up, in ordinary process memory. A
 * sender allocates or builds an IRP, IofCallDriver steps to the next lower location and runs that
 * device's dispatch routine, and IofCompleteRequest climbs back through the completion routines.
 * The position is kept twice, as a number and as a pointer, and both must move together.
 * Cancellation runs alongside: an atomic exchange of the cancel routine decides who completes the
 * IRP. The scripted target at the end uses these same calls to play the lowest device.
 */
#include "kernel/irp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/pool.h"

namespace {

using nPlatformHarness::bugCheck;

KSPIN_LOCK gCancelLock;

void signalUserEvent(KEVENT* event) {
  if (event != nullptr) KeSetEvent(event, 0, false);
}

// The end of completion, what the I/O manager does for the sender of a built
// request.
void finishBuiltRequest(IRP* irp) {
  // Output is copied back only on success; after a failure the caller's buffer keeps its old
  // contents.
  if (irp->standIn.bufferedOutput && irp->SystemBuffer != nullptr && irp->UserBuffer != nullptr &&
      NT_SUCCESS(irp->IoStatus.Status)) {
    ULONG_PTR bytes = irp->IoStatus.Information;
    // The system buffer may be larger than the caller's output buffer. With 32 bytes in, 8 out and
    // Information 32, only 8 are copied, while the status block still reports 32.
    if (bytes > irp->standIn.outputLength) bytes = irp->standIn.outputLength;
    std::memcpy(irp->UserBuffer, irp->SystemBuffer, bytes);
  }
  if (irp->UserIosb != nullptr) *irp->UserIosb = irp->IoStatus;
  // The event pointer is saved because the IRP is freed before signalling. Signalling comes last,
  // so a woken sender finds its output and status block already written.
  KEVENT* event = irp->UserEvent;
  IoFreeIrp(irp);
  signalUserEvent(event);
}

// The cancel bit adds a reason to call and never suppresses one: a cancelled IRP without that bit
// is still judged by its status.
bool invokes(const IO_STACK_LOCATION& location, const IRP& irp) {
  if (irp.Cancel && (location.Control & SL_INVOKE_ON_CANCEL)) return true;
  if (NT_SUCCESS(irp.IoStatus.Status)) return (location.Control & SL_INVOKE_ON_SUCCESS) != 0;
  return (location.Control & SL_INVOKE_ON_ERROR) != 0;
}

}  // namespace

// Stepping up by one cancels the step down in IofCallDriver, so the lower device lands on this
// same location, including any completion routine already set in it.
void IoSkipCurrentIrpStackLocation(IRP* irp) {
  irp->CurrentLocation++;
  irp->CurrentStackLocation++;
}

void IoCopyCurrentIrpStackLocationToNext(IRP* irp) {
  IO_STACK_LOCATION* current = IoGetCurrentIrpStackLocation(irp);
  IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(irp);
  // The copied part still includes Control, which is why it is cleared below; otherwise this
  // device's pending and invoke bits would appear in the lower one's location.
  std::memcpy(next, current, offsetof(IO_STACK_LOCATION, CompletionRoutine));
  next->CompletionRoutine = nullptr;
  next->Context = nullptr;
  next->Control = 0;
}

void IoSetCompletionRoutine(IRP* irp, IO_COMPLETION_ROUTINE* routine, void* context, bool onSuccess,
                            bool onError, bool onCancel) {
  IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(irp);
  next->CompletionRoutine = routine;
  next->Context = context;
  // Starting from zero discards the conditions of an earlier call, so the last call for a location
  // decides alone.
  next->Control = 0;
  if (onSuccess) next->Control |= SL_INVOKE_ON_SUCCESS;
  if (onError) next->Control |= SL_INVOKE_ON_ERROR;
  if (onCancel) next->Control |= SL_INVOKE_ON_CANCEL;
}

IRP* IoAllocateIrp(CCHAR stackSize, bool) {
  if (stackSize < 1) return nullptr;
  size_t bytes = offsetof(IRP, Stack) + sizeof(IO_STACK_LOCATION) * static_cast<size_t>(stackSize);
  auto* irp = static_cast<IRP*>(ExAllocatePoolWithTag(NonPagedPoolNx, bytes, kIrpPoolTag));
  if (irp == nullptr) return nullptr;
  std::memset(static_cast<void*>(irp), 0, bytes);
  irp->StackCount = stackSize;
  irp->CurrentLocation = static_cast<CCHAR>(stackSize + 1);
  // Points one past the last entry, matching the number StackCount + 1. With two locations the
  // number is 3 and the pointer Stack + 2, so the next location is Stack[1]; there is no current
  // location to use until the first call down.
  irp->CurrentStackLocation = irp->Stack + stackSize;
  return irp;
}

void IoFreeIrp(IRP* irp) {
  if (irp == nullptr) return;
  // Only built requests own their system buffer; in an IRP from IoAllocateIrp it stays with
  // whoever set it.
  if (irp->standIn.built && irp->SystemBuffer != nullptr) ExFreePoolWithTag(irp->SystemBuffer, kIrpBufferPoolTag);
  ExFreePoolWithTag(irp, kIrpPoolTag);
}

IRP* IoBuildDeviceIoControlRequest(ULONG ioControlCode, DEVICE_OBJECT* device, void* inputBuffer,
                                   ULONG inputLength, void* outputBuffer, ULONG outputLength,
                                   bool internalDeviceIoControl, KEVENT* event, IO_STATUS_BLOCK* ioStatus) {
  if (device == nullptr) return nullptr;
  // One location per device from the given one downwards; the sender gets none of its own.
  IRP* irp = IoAllocateIrp(device->StackSize, false);
  if (irp == nullptr) return nullptr;
  irp->standIn.built = true;
  irp->UserEvent = event;
  irp->UserIosb = ioStatus;

  IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(irp);
  next->MajorFunction = internalDeviceIoControl ? IRP_MJ_INTERNAL_DEVICE_CONTROL : IRP_MJ_DEVICE_CONTROL;
  next->Parameters.DeviceIoControl.IoControlCode = ioControlCode;
  next->Parameters.DeviceIoControl.InputBufferLength = inputLength;
  next->Parameters.DeviceIoControl.OutputBufferLength = outputLength;

  switch (ioctlMethod(ioControlCode)) {
    case METHOD_BUFFERED: {
      // One buffer serves both directions, so it takes the larger length. With 8 bytes in and 32
      // out, 32 are zeroed and the first 8 then filled from the input.
      ULONG bytes = inputLength > outputLength ? inputLength : outputLength;
      if (bytes != 0) {
        irp->SystemBuffer = ExAllocatePoolWithTag(NonPagedPoolNx, bytes, kIrpBufferPoolTag);
        if (irp->SystemBuffer == nullptr) {
          // The IRP is already marked as built, but its system buffer is null, so only the IRP
          // itself is released.
          IoFreeIrp(irp);
          return nullptr;
        }
        std::memset(irp->SystemBuffer, 0, bytes);
        if (inputBuffer != nullptr && inputLength != 0) std::memcpy(irp->SystemBuffer, inputBuffer, inputLength);
      }
      irp->UserBuffer = outputBuffer;
      irp->standIn.bufferedOutput = outputBuffer != nullptr && outputLength != 0;
      irp->standIn.outputLength = outputLength;
      break;
    }
    case METHOD_IN_DIRECT:
    case METHOD_OUT_DIRECT:
      // Without memory descriptor lists here, the drivers see the caller's
      // buffers themselves: the input as system buffer, the output as user
      // buffer.
      irp->UserBuffer = outputBuffer;
      next->Parameters.DeviceIoControl.Type3InputBuffer = inputBuffer;
      break;
    default:
      irp->UserBuffer = outputBuffer;
      next->Parameters.DeviceIoControl.Type3InputBuffer = inputBuffer;
      break;
  }
  return irp;
}

NTSTATUS IofCallDriver(DEVICE_OBJECT* device, IRP* irp) {
  if (device == nullptr || irp == nullptr) bugCheck("IofCallDriver without device or IRP");
  // Location 1 is the lowest. An IRP with one location starts at 2, the first call moves it to 1,
  // and a second call without a skip stops here.
  if (irp->CurrentLocation <= 1) bugCheck("IRP has no stack location left");
  irp->CurrentLocation--;
  irp->CurrentStackLocation--;
  IO_STACK_LOCATION* location = irp->CurrentStackLocation;
  // Completion and cancellation later read this field to know which device to hand to a routine.
  location->DeviceObject = device;
  DRIVER_DISPATCH* dispatch = nullptr;
  if (device->DriverObject != nullptr && location->MajorFunction <= IRP_MJ_MAXIMUM_FUNCTION)
    dispatch = device->DriverObject->MajorFunction[location->MajorFunction];
  if (dispatch == nullptr) {
    irp->IoStatus.Status = kStatusInvalidDeviceRequest;
    irp->IoStatus.Information = 0;
    // The IRP may be freed by this call, so the status is returned as a constant and not read back
    // from it.
    IofCompleteRequest(irp, 0);
    return kStatusInvalidDeviceRequest;
  }
  return dispatch(device, irp);
}

void IofCompleteRequest(IRP* irp, CCHAR) {
  if (irp == nullptr) bugCheck("IofCompleteRequest without IRP");
  // A location above StackCount means the IRP is with its sender: either no driver has received it
  // yet or a walk has already reached the top.
  if (irp->standIn.completing || irp->CurrentLocation > irp->StackCount)
    bugCheck("IRP completed twice or never passed to a driver");
  if (irp->IoStatus.Status == kStatusPending) bugCheck("IRP completed with STATUS_PENDING");
  // A routine left in place could still be called by IoCancelIrp on an IRP that has been completed
  // and perhaps freed.
  if (irp->CancelRoutine != nullptr) bugCheck("IRP completed with its cancel routine still set");
  irp->standIn.completing = true;

  while (irp->CurrentLocation <= irp->StackCount) {
    IO_STACK_LOCATION* done = irp->CurrentStackLocation;
    irp->PendingReturned = (done->Control & SL_PENDING_RETURNED) != 0;
    irp->CurrentLocation++;
    irp->CurrentStackLocation++;
    bool atTop = irp->CurrentLocation > irp->StackCount;
    // A completion routine sits in the lower device's location but belongs to the device above, so
    // that is the device it receives. At the top the routine is the sender's, which has no
    // location, so it gets null.
    DEVICE_OBJECT* upper = atTop ? nullptr : irp->CurrentStackLocation->DeviceObject;

    IO_COMPLETION_ROUTINE* routine = done->CompletionRoutine;
    void* context = done->Context;
    bool call = routine != nullptr && invokes(*done, *irp);
    // Cleared before the call, since the routine may send the IRP down again and set a new routine
    // in this same location.
    done->CompletionRoutine = nullptr;
    done->Context = nullptr;
    done->Control = 0;
    if (call) {
      // The routine may free, reuse or complete the IRP again once it says
      // it keeps it; the walk must not touch it after that.
      irp->standIn.completing = false;
      if (routine(upper, irp, context) == kStatusMoreProcessingRequired) return;
      irp->standIn.completing = true;
    } else if (irp->PendingReturned && !atTop) {
      // Without a routine to call, the pending mark is carried up here, so the next device up
      // still sees it. A routine that is called must pass it on itself using PendingReturned.
      IoMarkIrpPending(irp);
    }
  }
  irp->standIn.completing = false;
  if (irp->standIn.built) finishBuiltRequest(irp);
}

DRIVER_CANCEL* IoSetCancelRoutine(IRP* irp, DRIVER_CANCEL* routine) {
  // The exchange makes ownership unambiguous: of two parties that both swap in null, only one gets
  // the routine back, and that one goes on to complete the IRP.
  return __atomic_exchange_n(&irp->CancelRoutine, routine, __ATOMIC_SEQ_CST);
}

bool IoCancelIrp(IRP* irp) {
  KIRQL irql;
  IoAcquireCancelSpinLock(&irql);
  // Set before the routine is taken. A driver that installs its routine and then checks Cancel
  // therefore either sees the flag or has its routine found here.
  irp->Cancel = true;
  DRIVER_CANCEL* routine = IoSetCancelRoutine(irp, nullptr);
  if (routine == nullptr) {
    IoReleaseCancelSpinLock(irql);
    return false;
  }
  // The lock is still held when the routine runs, so the level to restore travels in the IRP.
  // After the call the IRP may be gone and is not touched again.
  irp->CancelIrql = irql;
  DEVICE_OBJECT* device = irp->CurrentLocation <= irp->StackCount ? irp->CurrentStackLocation->DeviceObject : nullptr;
  routine(device, irp);
  return true;
}

void IoAcquireCancelSpinLock(KIRQL* oldIrql) { KeAcquireSpinLock(&gCancelLock, oldIrql); }
void IoReleaseCancelSpinLock(KIRQL oldIrql) { KeReleaseSpinLock(&gCancelLock, oldIrql); }

NTSTATUS IoCreateDevice(DRIVER_OBJECT* driver, ULONG extensionSize, ULONG deviceType, DEVICE_OBJECT** device) {
  *device = nullptr;
  size_t bytes = sizeof(DEVICE_OBJECT) + extensionSize;
  auto* created = static_cast<DEVICE_OBJECT*>(ExAllocatePoolWithTag(NonPagedPoolNx, bytes, kDevicePoolTag));
  if (created == nullptr) return kStatusInsufficientResources;
  std::memset(static_cast<void*>(created), 0, bytes);
  created->DriverObject = driver;
  created->DeviceType = deviceType;
  created->StackSize = 1;
  // The extension lies directly behind the device object in the same block, so IoDeleteDevice
  // releases both with one free.
  created->DeviceExtension = extensionSize != 0 ? static_cast<void*>(created + 1) : nullptr;
  if (driver != nullptr) {
    // New devices go to the front, so the driver's list runs from newest to oldest.
    created->NextDevice = driver->DeviceObject;
    driver->DeviceObject = created;
  }
  *device = created;
  return kStatusSuccess;
}

void IoDeleteDevice(DEVICE_OBJECT* device) {
  if (device == nullptr) return;
  if (DRIVER_OBJECT* driver = device->DriverObject) {
    // Walking the links and not the devices lets the list head be rewritten in the same way as a
    // middle entry.
    for (DEVICE_OBJECT** link = &driver->DeviceObject; *link != nullptr; link = &(*link)->NextDevice) {
      if (*link == device) {
        *link = device->NextDevice;
        break;
      }
    }
  }
  ExFreePoolWithTag(device, kDevicePoolTag);
}

DEVICE_OBJECT* IoAttachDeviceToDeviceStack(DEVICE_OBJECT* source, DEVICE_OBJECT* target) {
  if (source == nullptr || target == nullptr) return nullptr;
  DEVICE_OBJECT* top = target;
  while (top->AttachedDevice != nullptr) top = top->AttachedDevice;
  top->AttachedDevice = source;
  source->LowerDevice = top;
  // One more than the device below, so an IRP sized from this device has a location for each
  // layer: on top of a device with size 2 it becomes 3.
  source->StackSize = static_cast<CCHAR>(top->StackSize + 1);
  return top;
}

// Takes the device underneath, the one IoAttachDeviceToDeviceStack returned, and not the device
// being removed.
void IoDetachDevice(DEVICE_OBJECT* lower) {
  if (lower == nullptr || lower->AttachedDevice == nullptr) return;
  lower->AttachedDevice->LowerDevice = nullptr;
  lower->AttachedDevice = nullptr;
}

namespace nPlatformHarness {

tScriptedIrpTarget::tScriptedIrpTarget() {
  KeInitializeSpinLock(&_heldLock);
  // All major codes share one handler, so no request reaches the missing-dispatch path of
  // IofCallDriver.
  for (auto& entry : _driver.MajorFunction) entry = &tScriptedIrpTarget::dispatch;
  _driver.DeviceObject = &_device;
  _device.DriverObject = &_driver;
  // The static dispatch and cancel functions find their object through this pointer.
  _device.DeviceExtension = this;
  _device.StackSize = 1;
}

tScriptedIrpTarget::~tScriptedIrpTarget() {
  if (IRP* irp = takeHeld()) {
    irp->IoStatus.Status = kStatusCancelled;
    irp->IoStatus.Information = 0;
    IofCompleteRequest(irp, 0);
  }
}

// Applies to requests that arrive later. The two holding modes do not use the status or
// information given here; completeHeld supplies them.
void tScriptedIrpTarget::script(tMode mode, NTSTATUS status, ULONG_PTR information) {
  _mode = mode;
  _status = status;
  _information = information;
}

bool tScriptedIrpTarget::holding() const { return _held != nullptr; }

// Whoever takes the held IRP first (the test, the cancel routine, the
// destructor) completes it; the others find nothing.
IRP* tScriptedIrpTarget::takeHeld() {
  KIRQL irql;
  KeAcquireSpinLock(&_heldLock, &irql);
  IRP* irp = _held;
  // For a cancelable request the exchange decides the race. If null comes back, the pointer stays
  // in _held and the cancel routine clears it.
  if (irp != nullptr && _heldCancelable && IoSetCancelRoutine(irp, nullptr) == nullptr) {
    // Its cancel routine is running and will complete it.
    irp = nullptr;
  } else {
    _held = nullptr;
  }
  KeReleaseSpinLock(&_heldLock, irql);
  return irp;
}

bool tScriptedIrpTarget::completeHeld(NTSTATUS status, ULONG_PTR information) {
  IRP* irp = takeHeld();
  if (irp == nullptr) return false;
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IofCompleteRequest(irp, 0);
  return true;
}

void tScriptedIrpTarget::cancel(DEVICE_OBJECT* device, IRP* irp) {
  auto* self = static_cast<tScriptedIrpTarget*>(device->DeviceExtension);
  // The cancel lock is given back before _heldLock is taken, so this path never holds both, and
  // completion runs with neither.
  IoReleaseCancelSpinLock(irp->CancelIrql);
  KIRQL irql;
  KeAcquireSpinLock(&self->_heldLock, &irql);
  if (self->_held == irp) self->_held = nullptr;
  KeReleaseSpinLock(&self->_heldLock, irql);
  irp->IoStatus.Status = kStatusCancelled;
  irp->IoStatus.Information = 0;
  IofCompleteRequest(irp, 0);
}

NTSTATUS tScriptedIrpTarget::dispatch(DEVICE_OBJECT* device, IRP* irp) {
  auto* self = static_cast<tScriptedIrpTarget*>(device->DeviceExtension);
  IO_STACK_LOCATION* location = IoGetCurrentIrpStackLocation(irp);
  self->_received++;
  self->_lastMajor = location->MajorFunction;
  self->_lastMinor = location->MinorFunction;
  self->_lastControlCode = location->Parameters.DeviceIoControl.IoControlCode;
  self->_lastArgument1 = location->Parameters.Others.Argument1;

  switch (self->_mode) {
    case tMode::completeAtOnce:
      irp->IoStatus.Status = self->_status;
      irp->IoStatus.Information = self->_information;
      IofCompleteRequest(irp, 0);
      // Answers from the script and not from the IRP, which completion may already have freed.
      return self->_status;
    case tMode::pendThenComplete:
      // The mark must be in the location before completion reads it there, and it has to agree
      // with the pending status returned below.
      IoMarkIrpPending(irp);
      irp->IoStatus.Status = self->_status;
      irp->IoStatus.Information = self->_information;
      IofCompleteRequest(irp, 0);
      return kStatusPending;
    case tMode::pendAndHold:
    case tMode::pendAndHoldCancelable:
      break;
  }
  if (self->_held != nullptr) {
    // One request at a time: a second one while holding is refused.
    irp->IoStatus.Status = kStatusInsufficientResources;
    irp->IoStatus.Information = 0;
    IofCompleteRequest(irp, 0);
    return kStatusInsufficientResources;
  }
  // Done before the IRP is published in _held, because from then on another thread may complete
  // it.
  IoMarkIrpPending(irp);
  KIRQL irql;
  KeAcquireSpinLock(&self->_heldLock, &irql);
  self->_held = irp;
  self->_heldCancelable = self->_mode == tMode::pendAndHoldCancelable;
  if (self->_heldCancelable) {
    IoSetCancelRoutine(irp, &tScriptedIrpTarget::cancel);
    // If Cancel is set but the exchange yields null, IoCancelIrp has already taken the routine and
    // will complete the IRP, so this path leaves it alone.
    if (irp->Cancel && IoSetCancelRoutine(irp, nullptr) != nullptr) {
      // Cancelled before the routine was in place.
      self->_held = nullptr;
      // Released before completing, since a completion routine may send another request to this
      // target, which would need the same lock.
      KeReleaseSpinLock(&self->_heldLock, irql);
      irp->IoStatus.Status = kStatusCancelled;
      irp->IoStatus.Information = 0;
      IofCompleteRequest(irp, 0);
      return kStatusPending;
    }
  }
  KeReleaseSpinLock(&self->_heldLock, irql);
  return kStatusPending;
}

}  // namespace nPlatformHarness
