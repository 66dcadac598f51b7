// The IRPs of the device objects the WDM wrapper made for the module, routed
// by major code to the platform layer's dispatchers.
#include "hob/dispatch.h"
#include "package/windows/childDeviceBus.h"
#include "package/windows/clientPkgExportDriver.h"

namespace {

constexpr NTSTATUS kStatusOpenFailed = static_cast<NTSTATUS>(0xC0000183u);

NTSTATUS completeWith(IRP* irp, NTSTATUS status) {
  irp->IoStatus.Status = status;
  IofCompleteRequest(irp, 0);
  return status;
}

NTSTATUS handleCreate(DEVICE_OBJECT* device, IRP* irp) {
  irp->IoStatus.Information = 0;
  logPackageEvent(kPhaseOpen);
  if (moduleRecord().ssMain(kPhaseOpen) < 0) return completeWith(irp, kStatusOpenFailed);
  return vqhobDispatch(device, irp);
}

NTSTATUS handleClose(DEVICE_OBJECT* device, IRP* irp) {
  irp->IoStatus.Information = 0;
  return vqhobDispatch(device, irp);
}

NTSTATUS handleCleanup(DEVICE_OBJECT* device, IRP* irp) {
  irp->IoStatus.Information = 0;
  logPackageEvent(kPhaseCleanup);
  (void)moduleRecord().ssMain(kPhaseCleanup);
  return vqhobDispatch(device, irp);
}

NTSTATUS handlePnp(DEVICE_OBJECT* device, IRP* irp) {
  const IO_STACK_LOCATION* location = IoGetCurrentIrpStackLocation(irp);
  switch (location->MinorFunction) {
    case IRP_MN_START_DEVICE:
      if (attachChildDeviceBus(device) == nullptr) return completeWith(irp, kStatusInsufficientResources);
      break;
    case IRP_MN_QUERY_DEVICE_RELATIONS:
      if (location->Parameters.QueryDeviceRelations.Type == BusRelations) {
        tChildDeviceBus* bus = findChildDeviceBus(device);
        if (bus != nullptr && !answerBusRelations(bus, irp)) return completeWith(irp, kStatusInsufficientResources);
      }
      break;
    case IRP_MN_REMOVE_DEVICE: {
      tChildDeviceBus* bus = findChildDeviceBus(device);
      if (bus == nullptr) break;
      // The platform sees the removal while the record still exists.
      NTSTATUS status = vqhobDispatchPnp(device, irp);
      detachChildDeviceBus(bus);
      return status;
    }
    default:
      break;
  }
  return vqhobDispatchPnp(device, irp);
}

using tIrpHandler = NTSTATUS (*)(DEVICE_OBJECT* device, IRP* irp);

// By major code; a null entry is a code the module does not serve.
constexpr tIrpHandler kIrpHandlers[IRP_MJ_MAXIMUM_FUNCTION + 1] = {
    /* 0x00 create */ handleCreate,
    /* 0x01 */ nullptr,
    /* 0x02 close */ handleClose,
    /* 0x03 */ nullptr,
    /* 0x04 */ nullptr,
    /* 0x05 */ nullptr,
    /* 0x06 */ nullptr,
    /* 0x07 */ nullptr,
    /* 0x08 */ nullptr,
    /* 0x09 */ nullptr,
    /* 0x0A */ nullptr,
    /* 0x0B */ nullptr,
    /* 0x0C */ nullptr,
    /* 0x0D */ nullptr,
    /* 0x0E device control */ vqhobDispatch,
    /* 0x0F internal device control */ vqhobDispatch,
    /* 0x10 */ nullptr,
    /* 0x11 */ nullptr,
    /* 0x12 cleanup */ handleCleanup,
    /* 0x13 */ nullptr,
    /* 0x14 */ nullptr,
    /* 0x15 */ nullptr,
    /* 0x16 power */ vqhobDispatchPower,
    /* 0x17 system control */ vqhobDispatchSystemControl,
    /* 0x18 */ nullptr,
    /* 0x19 */ nullptr,
    /* 0x1A */ nullptr,
    /* 0x1B Plug and Play */ handlePnp,
};

}  // namespace

const GUID* pkgSetWDMWrapperLoadStateAndGetGUID(int32_t state) {
  if (state != 0) initializeChildDeviceBusList();
  modulePackage().wdmWrapperLoadState = static_cast<uint32_t>(state);
  return &moduleIdentity().guid;
}

NTSTATUS pkgWDMWrapperHandleIrp(DEVICE_OBJECT* device, IRP* irp) {
  const UCHAR major = IoGetCurrentIrpStackLocation(irp)->MajorFunction;
  tIrpHandler handler = major <= IRP_MJ_MAXIMUM_FUNCTION ? kIrpHandlers[major] : nullptr;
  // Returning an error without completing would leave the IRP hanging: the
  // request is refused and completed here.
  if (handler == nullptr) return completeWith(irp, kStatusUnsuccessful);
  return handler(device, irp);
}
