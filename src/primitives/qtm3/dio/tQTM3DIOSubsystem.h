// The static digital I/O of one bridge board, built once from its product
// record: port 0 (DI/DO) and the PFI port, their latched views, the digital
// watchdog (hardware, primitive and interrupt handler, with both ports as
// its targets) and, on products with the accessory-control flag, the XQSG
// comm routing, the hardware- and software-timed controllers and the PFI
// helper's auxiliary lines. The bundle owns them all.
//
// Construction builds the members in a fixed order; the first that fails
// stays null, ends the construction with its status, and every later
// member stays null too. The board deletes the bundle then; the destructor
// deletes what exists in the reverse order.
#pragma once

#include <cstdint>

#include "caps/tProductCapsRecord.h"
#include "digital/iXQSGPrims.h"
#include "objects/tGUID.h"
#include "primitives/qtm3/dio/iQTM3DIOSubsystem.h"
#include "primitives/qtm3/dio/tQTM3CommRoutingPrimitive.h"
#include "primitives/qtm3/dio/tQTM3ImmedDigPrimitive.h"
#include "primitives/qtm3/dio/tQTM3LatchedDigPrimitive.h"
#include "primitives/qtm3/dio/tQTM3PFIHelper.h"
#include "primitives/qtm3/dio/tQTM3PFIImmedDigPrimitive.h"
#include "primitives/qtm3/dio/tQTM3TimingControllerPrimitives.h"
#include "primitives/qtm3/dio/tQTM3WatchdogHardware.h"
#include "primitives/qtm3/dio/tQTM3WatchdogPrimitive.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "qtm3/bridge/tQTM3WatchdogInterruptHandler.h"
#include "regmaps/qtm3/tBrdServices.h"
#include "regmaps/qtm3/tDI.h"
#include "regmaps/qtm3/tDO.h"
#include "regmaps/qtm3/tTriggers.h"
#include "staticdigital/iWatchdogPrim.h"
#include "support/moduleNew.h"
#include "support/tVector.h"

namespace nVQTESSP100 {

class tQTM3DIOSubsystem final : public tModuleObject, public iQTM3DIOSubsystem {
 public:
  static constexpr uint32_t kPortCount = 2;

  // The maps, the dispatcher and the record are the board's, not owned.
  // The record's digital block must hold port records 0 and 1 (else
  // kErrIndexOutOfRange, nothing built); a missing record or block gives
  // kErrMissingObject. `simulated` goes to the hardware-timed controller.
  tQTM3DIOSubsystem(tQTM3GeneralInterruptDispatcher* general, tDI* di, tDO* outputs, tTriggers* triggers,
                    tBrdServices* services, const tProductCapsRecord* product, tGUID device, uint32_t simulated,
                    tStatus2& status);
  ~tQTM3DIOSubsystem() override;
  tQTM3DIOSubsystem(const tQTM3DIOSubsystem&) = delete;
  tQTM3DIOSubsystem& operator=(const tQTM3DIOSubsystem&) = delete;

  const tImmedDigPortList& getImmedDigPorts() const override { return _ports; }
  const tImmedDigPortList& getLatchedDigPorts() const override { return _latchedPorts; }
  tQTM3PFIHelper* getPFIHelper() const override { return _pfiHelper.get(); }
  nVQHUQ100::iXQSGCommRoutingPrim* getCommRouting() const override { return _commRouting.get(); }
  nVQHUQ100::iXQSG_SWTimingController* getSWTimingController() const override { return _swTiming.get(); }
  nVQHUQ100::iXQSG_HWTimingController* getHWTimingController() const override { return _hwTiming.get(); }
  nVQKAZ000::iWatchdogPrim* getWatchdog() const override { return _watchdog.get(); }
  nVQKAZ000::iWatchdogInterruptHandler* getWatchdogInterruptHandler() const override { return _handler.get(); }
  void setWatchdogExpiryTargets(const tWatchdogTargetList& targets, tStatus2& status) override;
  void setPFIWatchdogExpiryTargets(const tWatchdogTargetList& targets, tStatus2& status) override;

  // The members by their own types, for the board device and the
  // correlated digital I/O built over this bundle.
  tQTM3ImmedDigPrimitive* getPort0() const { return _port0.get(); }
  tQTM3PFIImmedDigPrimitive* getPFIPort() const { return _pfi.get(); }
  tQTM3LatchedDigPrimitive* getLatchedPort0() const { return _latched0.get(); }
  tQTM3PFILatchedDigPrimitive* getLatchedPFIPort() const { return _latched1.get(); }
  const tWatchdogTargetList& getExpiryTargets() const { return _expiryTargets; }
  const tWatchdogLineCounts& getLineCounts() const { return _lineCounts; }
  tQTM3WatchdogHardware* getWatchdogHardware() const { return _watchdogHardware.get(); }
  tQTM3WatchdogPrimitive* getWatchdogPrimitive() const { return _watchdog.get(); }
  tQTM3WatchdogInterruptHandler* getQTM3WatchdogInterruptHandler() const { return _handler.get(); }
  tQTM3CommRoutingPrimitive* getQTM3CommRouting() const { return _commRouting.get(); }
  tQTM3HWTimingControllerPrimitive* getQTM3HWTimingController() const { return _hwTiming.get(); }
  tQTM3SWTimingControllerPrimitive* getQTM3SWTimingController() const { return _swTiming.get(); }

 private:
  void build(tQTM3GeneralInterruptDispatcher* general, tDI* di, tDO* outputs, tTriggers* triggers,
             tBrdServices* services, const tProductCapsRecord* product, const tGUID& device, uint32_t simulated,
             tStatus2& status);
  void setExtraTargets(uint32_t port, const tWatchdogTargetList& targets, tStatus2& status);

  // Declared in the reverse of the order they go: the lists last.
  tImmedDigPortList _ports;
  tWatchdogTargetList _expiryTargets;
  tWatchdogLineCounts _lineCounts;
  tImmedDigPortList _latchedPorts;
  tModulePtr<tQTM3ImmedDigPrimitive> _port0;
  tModulePtr<tQTM3PFIImmedDigPrimitive> _pfi;
  tModulePtr<tQTM3WatchdogHardware> _watchdogHardware;
  tModulePtr<tQTM3WatchdogPrimitive> _watchdog;
  tModulePtr<tQTM3WatchdogInterruptHandler> _handler;
  tModulePtr<tQTM3LatchedDigPrimitive> _latched0;
  tModulePtr<tQTM3PFILatchedDigPrimitive> _latched1;
  tModulePtr<tQTM3HWTimingControllerPrimitive> _hwTiming;
  tModulePtr<tQTM3SWTimingControllerPrimitive> _swTiming;
  tModulePtr<tQTM3CommRoutingPrimitive> _commRouting;
  tModulePtr<tQTM3PFIHelper> _pfiHelper;
};

}  // namespace nVQTESSP100
