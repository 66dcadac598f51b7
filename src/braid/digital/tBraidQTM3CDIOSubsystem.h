// The correlated digital I/O of one USB board, built by the board device
// after the digital bundle when the product record has a correlated-digital
// block: the input FIFO (object 3), the input timing controller with its
// hardware-event notifier, the output FIFO and the correlated-output timing
// controller (object 1), whose expiry target is the one entry of the list
// handed to the watchdog, and the write redirector. The single-point
// controllers of a bridge board have no counterpart here: their getters
// answer null.
//
// Construction builds the members in that order; a step that fails deletes
// what it just built, leaves its member and every later one null, and ends
// the construction with its status. The destructor deletes the redirector,
// the timing controller (it still reaches its FIFO as it goes), empties the
// list, then the output FIFO, the notifier, the input timing controller and
// the input FIFO.
//
// After construction the board device wires it to the digital bundle with
// wireBraidCDIOSubsystem (below), once.
#pragma once

#include <cstdint>

#include "braid/digital/tBraidImmedDigWriteRedirector.h"
#include "braid/digital/tBraidQTM3CDOTimingControllerPrimitive.h"
#include "braid/digital/tBraidQTM3DIOSubsystem.h"
#include "braid/input/tBraidQTM3InputFIFOPrimitive.h"
#include "braid/input/tBraidQTM3InputTimingControllerPrimitive.h"
#include "braid/output/tBraidQTM3OutputFIFOPrimitive.h"
#include "primitives/input/tInputHardwareEventNotifier.h"
#include "primitives/qtm3/cdio/iQTM3CDIOSubsystem.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tBraidQTM3CDIOSubsystem final : public tModuleObject, public iQTM3CDIOSubsystem {
 public:
  static constexpr const char* kSource = "tBraidQTM3CDIOSubsystem";
  static constexpr uint16_t kCDIFIFOObject = 3;
  static constexpr uint16_t kCDITimingObject = 3;
  static constexpr uint16_t kCDOFIFOObject = 1;

  // None of the arguments is owned; the PLL may be null.
  tBraidQTM3CDIOSubsystem(const tProductCapsRecord* product, const tGUID* device,
                          nVQBXL100::iMessageDispatcher* transport, nVQBXL100::iEventDispatcher* events,
                          nVQBXL100::iBTIDPool* pool, nVQQTM3R100::iPLLPrimitive* pll, tStatus2& status);
  ~tBraidQTM3CDIOSubsystem() override;
  tBraidQTM3CDIOSubsystem(const tBraidQTM3CDIOSubsystem&) = delete;
  tBraidQTM3CDIOSubsystem& operator=(const tBraidQTM3CDIOSubsystem&) = delete;

  iOutputTimingController* getCDOTimingController() const override { return _cdoTiming.get(); }
  iInputTimingControllerPrimitive* getCDITimingController() const override { return _cdiTiming.get(); }
  tInputHardwareEventNotifier* getCDIEventNotifier() const override { return _cdiNotifier.get(); }
  // The CDO timing controller's; null without it.
  nVQQTM3R100::iHardwareEventNotifier* getCDOEventNotifier() const override;
  iOutputFIFOPrimitive* getCDOFIFO() const override { return _cdoFIFO.get(); }
  iInputFIFOPrimitive* getCDIFIFO() const override { return _cdiFIFO.get(); }
  tQTM3OutputHWTSPControllerPrimitive* getDOSinglePointController() const override { return nullptr; }
  tQTM3InputHWTSPControllerPrimitive* getDISinglePointController() const override { return nullptr; }
  iImmedDigWriteRedirector* getCDIOImmedDigPort() const override { return _redirector.get(); }
  // The redirector's port 0.
  void attachImmedDigPrimitive(nVQHUQ100::iImmedDigPrim* primitive, tStatus2& status) override;

  tBraidQTM3CDOTimingControllerPrimitive* cdoTimingController() const { return _cdoTiming.get(); }
  tBraidImmedDigWriteRedirector* redirector() const { return _redirector.get(); }
  // One entry (the CDO timing controller) once it is built.
  const tWatchdogTargetList& getExpiryTargets() const { return _expiryTargets; }

 private:
  void build(const tProductCapsRecord* product, const tGUID* device, nVQBXL100::iMessageDispatcher* transport,
             nVQBXL100::iEventDispatcher* events, nVQBXL100::iBTIDPool* pool, nVQQTM3R100::iPLLPrimitive* pll,
             tStatus2& status);

  tModulePtr<tBraidQTM3InputFIFOPrimitive> _cdiFIFO;
  tModulePtr<tBraidQTM3InputTimingControllerPrimitive> _cdiTiming;
  tModulePtr<tInputHardwareEventNotifier> _cdiNotifier;
  tModulePtr<tBraidQTM3OutputFIFOPrimitive> _cdoFIFO;
  tModulePtr<tBraidQTM3CDOTimingControllerPrimitive> _cdoTiming;
  tWatchdogTargetList _expiryTargets;
  tModulePtr<tBraidImmedDigWriteRedirector> _redirector;
};

// The board device's wiring of a freshly built subsystem to the board's
// digital bundle, in this order: the subsystem's expiry-target list becomes
// port 0's extra watchdog targets, port 0 keeps the CDO timing controller
// (the lines it hands to the correlated output), and the redirector takes
// port 0. Call it once, before the watchdog's handler is attached. A
// subsystem or bundle without its members (a failed build) gives
// kErrMissingObject and wires nothing.
void wireBraidCDIOSubsystem(tBraidQTM3CDIOSubsystem& cdio, tBraidQTM3DIOSubsystem& dio, tStatus2& status);

}  // namespace nVQTESSP100
