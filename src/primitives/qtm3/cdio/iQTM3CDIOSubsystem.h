// What the board device and the driver ask of a board's correlated digital
// I/O, whichever kind of board it is: the bridge boards' bundle
// (tQTM3CDIOSubsystem) and the USB boards' (tBraidQTM3CDIOSubsystem) answer
// the same getters. A USB board has no single-point controllers: it
// answers null for them.
#pragma once

#include "digital/iImmedDigPrim.h"
#include "primitives/input/iInputTimingInterfaces.h"
#include "primitives/input/tInputHardwareEventNotifier.h"
#include "primitives/output/iOutputFIFOPrimitive.h"
#include "primitives/output/iOutputTimingController.h"
#include "primitives/qtm3/cdio/iImmedDigWriteRedirector.h"
#include "qtm3runtime/hardwareEvents.h"
#include "status/tStatus2.h"

namespace nVQTESSP100 {

class tQTM3OutputHWTSPControllerPrimitive;
class tQTM3InputHWTSPControllerPrimitive;

// What the board device and the driver ask of a correlated-digital bundle,
// local or remote.
class iQTM3CDIOSubsystem {
 public:
  virtual ~iQTM3CDIOSubsystem() = default;
  virtual iOutputTimingController* getCDOTimingController() const = 0;
  virtual iInputTimingControllerPrimitive* getCDITimingController() const = 0;
  // Null when there is no controller.
  virtual tInputHardwareEventNotifier* getCDIEventNotifier() const = 0;
  virtual nVQQTM3R100::iHardwareEventNotifier* getCDOEventNotifier() const = 0;
  virtual iOutputFIFOPrimitive* getCDOFIFO() const = 0;
  virtual iInputFIFOPrimitive* getCDIFIFO() const = 0;
  virtual tQTM3OutputHWTSPControllerPrimitive* getDOSinglePointController() const = 0;
  virtual tQTM3InputHWTSPControllerPrimitive* getDISinglePointController() const = 0;
  virtual iImmedDigWriteRedirector* getCDIOImmedDigPort() const = 0;
  virtual void attachImmedDigPrimitive(nVQHUQ100::iImmedDigPrim* primitive, tStatus2& status) = 0;
};

}  // namespace nVQTESSP100
