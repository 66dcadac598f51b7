// The correlated digital I/O of one bridge board (port-0 lines moved in
// hardware-timed streams), built once by the board device after the DIO
// bundle when the product record has a correlated-digital block, and owned
// for the board's life. On the DI block: the CDI translator, input FIFO,
// input timing controller with its hardware-event notifier, and the input
// single-point controller with the DI resolver; on the DO block: the CDO
// translator, CDO FIFO, CDO timing controller (one expiry target in the
// list it hands the watchdog), the DO single-point controller; and the
// immediate port that writes static values through the CDO FIFO.
//
// Construction builds the members in that order; a step that fails deletes
// what it just built, leaves its member and every later one null, and ends
// the construction with its status. The destructor deletes: the immediate
// port, the DO single-point controller, the CDO timing controller (it still
// reaches its FIFO as it goes), the expiry-target list emptied, the CDO FIFO
// and translator, then the input single-point controller, the notifier, the
// input timing controller, the CDI FIFO and translator.
//
// After construction the board device wires the bundle to the DIO bundle
// with wireCDIOSubsystem (below), once.
#pragma once

#include <cstdint>

#include "caps/tProductCapsRecord.h"
#include "primitives/qtm3/cdio/iQTM3CDIOSubsystem.h"
#include "primitives/input/tInputHardwareEventNotifier.h"
#include "primitives/qtm3/cdio/tQTM3CDIOImmedDigPrimitive.h"
#include "primitives/qtm3/cdio/tQTM3CDITranslator.h"
#include "primitives/qtm3/cdio/tQTM3CDOTimingControllerPrimitive.h"
#include "primitives/qtm3/cdio/tQTM3CDOTranslator.h"
#include "primitives/qtm3/cdio/tQTM3CDO_FIFOPrimitive.h"
#include "primitives/qtm3/cdio/tQTM3DI_HWTSPErrorResolver.h"
#include "primitives/qtm3/cdio/tQTM3DO_HWTSPControllerPrimitive.h"
#include "primitives/qtm3/dio/tQTM3DIOSubsystem.h"
#include "primitives/qtm3/input/tQTM3InputFIFOPrimitive.h"
#include "primitives/qtm3/input/tQTM3InputHWTSPControllerPrimitive.h"
#include "primitives/qtm3/input/tQTM3InputTimingControllerPrimitive.h"
#include "qtm3/bridge/tLintelQTM3Bus.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "qtm3/bridge/tQTM3WatchdogInterruptHandler.h"
#include "qtm3runtime/hardwareEvents.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tQTM3CDIOSubsystem final : public tModuleObject, public iQTM3CDIOSubsystem {
 public:
  static constexpr const char* kSource = "tQTM3CDIOSubsystem";
  // The input single-point controller's status-push slot, and the DMA
  // channel and stream circuit of the correlated-digital streams.
  static constexpr uint32_t kDIStatusPushSlot = 6;
  static constexpr uint32_t kStreamIndex = 5;

  // None of the arguments is owned; the PLL may be null. `singlePointA` and
  // `singlePointB` go to the input single-point controller (its page size
  // and transfer granule). A missing bus or dispatcher gives kErrMissingObject;
  // a bus without a DI or DO block, its own code (kErrNotAllowed).
  tQTM3CDIOSubsystem(const tProductCapsRecord* caps, tLintelQTM3Bus* bus, uint32_t singlePointA,
                     uint32_t singlePointB, tQTM3DIInterruptDispatcher* diDispatcher,
                     tQTM3OutTimerInterruptDispatcher* doDispatcher, nVQQTM3R100::iPLLPrimitive* pll,
                     tStatus2& status);
  ~tQTM3CDIOSubsystem() override;
  tQTM3CDIOSubsystem(const tQTM3CDIOSubsystem&) = delete;
  tQTM3CDIOSubsystem& operator=(const tQTM3CDIOSubsystem&) = delete;

  iOutputTimingController* getCDOTimingController() const override { return _cdoTiming.get(); }
  iInputTimingControllerPrimitive* getCDITimingController() const override { return _cdiTiming.get(); }
  tInputHardwareEventNotifier* getCDIEventNotifier() const override;
  nVQQTM3R100::iHardwareEventNotifier* getCDOEventNotifier() const override;
  iOutputFIFOPrimitive* getCDOFIFO() const override { return _cdoFIFO.get(); }
  iInputFIFOPrimitive* getCDIFIFO() const override { return _cdiFIFO.get(); }
  tQTM3OutputHWTSPControllerPrimitive* getDOSinglePointController() const override { return _doSinglePoint.get(); }
  tQTM3InputHWTSPControllerPrimitive* getDISinglePointController() const override { return _diSinglePoint.get(); }
  iImmedDigWriteRedirector* getCDIOImmedDigPort() const override { return _immediate.get(); }
  // kErrUnsupported: the board device sets the immediate port's port 0 itself.
  void attachImmedDigPrimitive(nVQHUQ100::iImmedDigPrim* primitive, tStatus2& status) override;

  // The members by their own types.
  tQTM3CDITranslator* cdiTranslator() const { return _cdiTranslator.get(); }
  tQTM3InputFIFOPrimitive* cdiFIFO() const { return _cdiFIFO.get(); }
  tQTM3InputTimingControllerPrimitive* cdiTimingController() const { return _cdiTiming.get(); }
  tInputHardwareEventNotifier* cdiNotifier() const { return _cdiNotifier.get(); }
  tQTM3InputHWTSPControllerPrimitive* diSinglePointController() const { return _diSinglePoint.get(); }
  tQTM3DI_HWTSPErrorResolver& diErrorResolver() { return _resolver; }
  tQTM3CDOTranslator* cdoTranslator() const { return _cdoTranslator.get(); }
  tQTM3CDO_FIFOPrimitive* cdoFIFO() const { return _cdoFIFO.get(); }
  tQTM3CDOTimingControllerPrimitive* cdoTimingController() const { return _cdoTiming.get(); }
  tQTM3DO_HWTSPControllerPrimitive* doSinglePointController() const { return _doSinglePoint.get(); }
  tQTM3CDIOImmedDigPrimitive* immediatePort() const { return _immediate.get(); }
  // One entry (the CDO timing controller) once it is built.
  const tWatchdogTargetList& getExpiryTargets() const { return _expiryTargets; }

 private:
  tModulePtr<tQTM3CDITranslator> _cdiTranslator;
  tModulePtr<tQTM3InputFIFOPrimitive> _cdiFIFO;
  tModulePtr<tQTM3InputTimingControllerPrimitive> _cdiTiming;
  tModulePtr<tInputHardwareEventNotifier> _cdiNotifier;
  tModulePtr<tQTM3InputHWTSPControllerPrimitive> _diSinglePoint;
  tQTM3DI_HWTSPErrorResolver _resolver;
  tModulePtr<tQTM3CDOTranslator> _cdoTranslator;
  tModulePtr<tQTM3CDO_FIFOPrimitive> _cdoFIFO;
  tModulePtr<tQTM3CDOTimingControllerPrimitive> _cdoTiming;
  tWatchdogTargetList _expiryTargets;
  tModulePtr<tQTM3DO_HWTSPControllerPrimitive> _doSinglePoint;
  tModulePtr<tQTM3CDIOImmedDigPrimitive> _immediate;
};

// The board device's wiring of a freshly built bundle to the board's DIO
// bundle, in this order: port 0 keeps the CDO timing controller (its
// correlated-output lines and FIFO clear), the immediate port takes port 0,
// and the bundle's expiry-target list becomes port 0's extra watchdog
// targets. Call it once, before the watchdog's interrupt handler is
// attached. A bundle or DIO bundle without its members (a failed build)
// gives kErrMissingObject and wires nothing; the DIO bundle's own copy of the
// list may fail with kErrOutOfMemory, the first two steps then stay done.
void wireCDIOSubsystem(tQTM3CDIOSubsystem& cdio, tQTM3DIOSubsystem& dio, tStatus2& status);

}  // namespace nVQTESSP100
