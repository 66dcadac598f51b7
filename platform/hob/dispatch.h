// Platform layer stand-in: the IRP dispatchers for the device objects the
// stack's WDM wrapper creates for a module. By default each completes the
// IRP with success and returns that; tests script another answer (or none:
// the IRP is then left to the caller, as a dispatcher that pends it would)
// and read back what reached which dispatcher.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/irp.h"

NTSTATUS vqhobDispatch(DEVICE_OBJECT* device, IRP* irp);
NTSTATUS vqhobDispatchPnp(DEVICE_OBJECT* device, IRP* irp);
NTSTATUS vqhobDispatchPower(DEVICE_OBJECT* device, IRP* irp);
NTSTATUS vqhobDispatchSystemControl(DEVICE_OBJECT* device, IRP* irp);

namespace nPlatformHarness {

enum class tHobDispatcher : uint8_t { kGeneral, kPnp, kPower, kSystemControl };

struct tHobDispatchCall {
  tHobDispatcher dispatcher;
  DEVICE_OBJECT* device;
  UCHAR major;
  UCHAR minor;
  // The IRP's status block as it reached the dispatcher.
  IO_STATUS_BLOCK ioStatus;
};

class tHobDispatchControl {
 public:
  // Every dispatcher back to completing with success; nothing recorded.
  static void reset();
  // The dispatcher returns the status and, when `complete`, completes the
  // IRP with it first.
  static void script(tHobDispatcher dispatcher, NTSTATUS status, bool complete = true);
  static const std::vector<tHobDispatchCall>& calls();
};

}  // namespace nPlatformHarness
