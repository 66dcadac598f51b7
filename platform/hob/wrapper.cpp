/*
 * Sends requests to a module's IRP handler on devices made under its own driver object. Each
 * request gets a fresh IRP, which is filled in, handed over, completed here if the handler left
 * that undone, and then freed unless it is still pending. The IRP's current location tells whether
 * it has been completed.
 */
#include "hob/wrapper.h"

namespace nPlatformHarness {

tWdmWrapperStandIn::tWdmWrapperStandIn(tHandleIrp handleIrp) : _handleIrp(handleIrp) {}

// Relies on IoDeleteDevice unlinking the head of the driver's device list, so each pass sees the
// next device.
tWdmWrapperStandIn::~tWdmWrapperStandIn() {
  while (_driver.DeviceObject != nullptr) IoDeleteDevice(_driver.DeviceObject);
}

DEVICE_OBJECT* tWdmWrapperStandIn::createDevice() {
  DEVICE_OBJECT* device = nullptr;
  return IoCreateDevice(&_driver, 0, 0, &device) == kStatusSuccess ? device : nullptr;
}

void tWdmWrapperStandIn::deleteDevice(DEVICE_OBJECT* device) { IoDeleteDevice(device); }

bool tWdmWrapperStandIn::send(DEVICE_OBJECT* device, const tRequest& request, tResult& result) {
  IRP* irp = IoAllocateIrp(1, false);
  if (irp == nullptr) return false;
  irp->IoStatus.Status = request.status;
  irp->IoStatus.Information = request.information;
  irp->SystemBuffer = request.systemBuffer;

  // Arrival at the device: its stack location becomes the current one.
  irp->CurrentLocation--;
  // The index and the pointer must move together: with one stack location the index goes from 2 to
  // 1.
  irp->CurrentStackLocation--;
  IO_STACK_LOCATION* location = irp->CurrentStackLocation;
  location->MajorFunction = request.major;
  location->MinorFunction = request.minor;
  location->DeviceObject = device;
  if (request.major == IRP_MJ_PNP && request.minor == IRP_MN_QUERY_DEVICE_RELATIONS) {
    location->Parameters.QueryDeviceRelations.Type = request.relationType;
  } else {
    location->Parameters.DeviceIoControl.IoControlCode = request.ioControlCode;
    location->Parameters.DeviceIoControl.InputBufferLength = request.inputLength;
    location->Parameters.DeviceIoControl.OutputBufferLength = request.outputLength;
  }

  result.returned = _handleIrp(device, irp);
  // Completion moves the location past the stack again, so 2 > 1 means the handler completed the
  // IRP.
  result.completedByModule = irp->CurrentLocation > irp->StackCount;
  // A pending IRP must not be completed here, since its holder will do that later.
  if (!result.completedByModule && result.returned != kStatusPending) {
    irp->IoStatus.Status = result.returned;
    IofCompleteRequest(irp, 0);
  }
  // Copied before the IRP may be freed below.
  result.ioStatus = irp->IoStatus;
  // A pending IRP belongs to whoever holds it now; it is not freed here.
  if (irp->CurrentLocation > irp->StackCount) IoFreeIrp(irp);
  return true;
}

}  // namespace nPlatformHarness
