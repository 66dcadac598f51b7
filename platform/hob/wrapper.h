// Platform stand-in of the stack's WDM wrapper: it owns the device objects
// it makes for a module and hands every IRP that reaches them to the
// module's IRP export, exactly as its dispatch routines would. Tests, fuzz
// targets and the host program send requests through it.
#pragma once

#include <cstdint>

#include "kernel/irp.h"

namespace nPlatformHarness {

class tWdmWrapperStandIn {
 public:
  using tHandleIrp = NTSTATUS (*)(DEVICE_OBJECT* device, IRP* irp);

  struct tRequest {
    UCHAR major = 0;
    UCHAR minor = 0;
    // Plug and Play relation queries.
    DEVICE_RELATION_TYPE relationType = BusRelations;
    // What the IRP carries in when it arrives (a relations list a lower
    // driver already answered, for instance).
    ULONG_PTR information = 0;
    NTSTATUS status = kStatusNotSupported;
    // Device control.
    ULONG ioControlCode = 0;
    void* systemBuffer = nullptr;
    ULONG inputLength = 0;
    ULONG outputLength = 0;
  };

  struct tResult {
    NTSTATUS returned;
    // False when the IRP came back neither completed nor pending; the
    // wrapper then completed it itself with the returned status.
    bool completedByModule;
    IO_STATUS_BLOCK ioStatus;
  };

  explicit tWdmWrapperStandIn(tHandleIrp handleIrp);
  ~tWdmWrapperStandIn();  // deletes the devices still made
  tWdmWrapperStandIn(const tWdmWrapperStandIn&) = delete;
  tWdmWrapperStandIn& operator=(const tWdmWrapperStandIn&) = delete;

  // Null when the pool has no room.
  DEVICE_OBJECT* createDevice();
  void deleteDevice(DEVICE_OBJECT* device);

  // One IRP with one stack location, handed to the module as if it had just
  // arrived at the device. Major codes the kernel would never deliver (above
  // 27) reach the module all the same. False when no IRP could be had.
  bool send(DEVICE_OBJECT* device, const tRequest& request, tResult& result);

 private:
  tHandleIrp _handleIrp;
  DRIVER_OBJECT _driver{};
};

}  // namespace nPlatformHarness
