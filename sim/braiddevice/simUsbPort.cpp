/*
 * Plays a device object that answers a ping request by running the reset action, unless a failure
 * status is set, and completes any other request as invalid.
 */
#include "braiddevice/simUsbPort.h"

namespace nSim {

tSimUsbPort::tSimUsbPort(std::function<void()> reset) : _reset(std::move(reset)) {
  for (auto& entry : _driver.MajorFunction) entry = &tSimUsbPort::dispatch;
  _driver.DeviceObject = &_device;
  _device.DriverObject = &_driver;
  // The static dispatch finds its way back to this object through the extension pointer.
  _device.DeviceExtension = this;
  _device.StackSize = 1;
}

NTSTATUS tSimUsbPort::dispatch(DEVICE_OBJECT* device, IRP* irp) {
  auto* self = static_cast<tSimUsbPort*>(device->DeviceExtension);
  const IO_STACK_LOCATION* location = IoGetCurrentIrpStackLocation(irp);
  NTSTATUS status = kStatusInvalidDeviceRequest;
  if (location->MajorFunction == IRP_MJ_INTERNAL_DEVICE_CONTROL &&
      location->Parameters.DeviceIoControl.IoControlCode == kPingControlCode) {
    // Counts pings that are made to fail as well, unlike _resets.
    ++self->_pings;
    status = self->_failure;
    if (status == kStatusSuccess) {
      ++self->_resets;
      if (self->_reset) self->_reset();
    }
  }
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = 0;
  IofCompleteRequest(irp, 0);
  return status;
}

}  // namespace nSim
