// What the board device and the driver ask of a board's static digital I/O
// bundle, whichever kind of board it is: the bridge boards' bundle
// (tQTM3DIOSubsystem) and the USB boards' (tBraidQTM3DIOSubsystem) answer
// the same getters, so the driver fills its pools from either the same way.
#pragma once

#include <cstdint>

#include "caps/tProductCapsRecord.h"
#include "digital/iImmedDigPrim.h"
#include "digital/iXQSGPrims.h"
#include "qtm3/bridge/tQTM3WatchdogInterruptHandler.h"
#include "staticdigital/iWatchdogInterruptHandler.h"
#include "staticdigital/iWatchdogPrim.h"
#include "status/tStatus2.h"
#include "support/tVector.h"

namespace nVQTESSP100 {

using tImmedDigPortList = tVector<nVQHUQ100::iImmedDigPrim*>;

// What the board device and the driver ask of the bundle.
class iQTM3DIOSubsystem {
 public:
  virtual ~iQTM3DIOSubsystem() = default;
  // Two entries: port 0, the PFI port (null where not built).
  virtual const tImmedDigPortList& getImmedDigPorts() const = 0;
  virtual const tImmedDigPortList& getLatchedDigPorts() const = 0;
  // The accessory-control members: null without the product's flag.
  virtual nVQHUQ100::iImmedDigPrim* getPFIHelper() const = 0;
  virtual nVQHUQ100::iXQSGCommRoutingPrim* getCommRouting() const = 0;
  virtual nVQHUQ100::iXQSG_SWTimingController* getSWTimingController() const = 0;
  virtual nVQHUQ100::iXQSG_HWTimingController* getHWTimingController() const = 0;
  virtual nVQKAZ000::iWatchdogPrim* getWatchdog() const = 0;
  virtual nVQKAZ000::iWatchdogInterruptHandler* getWatchdogInterruptHandler() const = 0;
  // Further expiry targets of port 0 (the correlated digital I/O's) or of
  // port 1 (the trigger-block routable's), copied into the handler. Nothing
  // without a handler; a copy that cannot be made gives kErrOutOfMemory.
  virtual void setWatchdogExpiryTargets(const tWatchdogTargetList& targets, tStatus2& status) = 0;
  virtual void setPFIWatchdogExpiryTargets(const tWatchdogTargetList& targets, tStatus2& status) = 0;
};

// The product's port records 0 and 1 (port 0, the PFI port), or false with
// the status set at `source`: no record or digital block gives
// kErrMissingObject, a table that ends (or says it ends) before record 1
// kErrIndexOutOfRange, and nothing is read past its end.
bool dioPortRecords(const tProductCapsRecord* product, const tDigitalPortRecord*& port0,
                    const tDigitalPortRecord*& port1, const char* source, tStatus2& status);

}  // namespace nVQTESSP100
