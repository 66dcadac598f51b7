// The static digital I/O of one USB board, built once from its product
// record: port 0 and the PFI port on the device's digital controller, the
// two software-cached lines change detection feeds, the digital watchdog
// (remote hardware, the watchdog primitive over it and the event handler,
// with both ports as its targets) and, on products with the
// accessory-control flag, the comm routing and the do-nothing timing
// controllers and PFI helper the driver's pools expect. The student device
// has one port only, a PFI-class port on controller object 1, and nothing
// else. The bundle owns them all and sends nothing itself.
//
// Construction builds the members in a fixed order; the first that fails
// stays null, ends the construction with its status, and every later
// member stays null too (the board deletes the half-built bundle). The
// destructor deletes what exists in the reverse order. The last step of
// construction resets the watchdog, which the device sees as methods 9,
// 17, 15 and 13 with an all-clear table.
#pragma once

#include <cstdint>

#include "braid/digital/tBraidNullHWTimingController.h"
#include "braid/digital/tBraidNullPFIHelper.h"
#include "braid/digital/tBraidNullSWTimingController.h"
#include "braid/digital/tBraidQTM3CommRoutingPrimitive.h"
#include "braid/digital/tBraidSoftwareCachedImmedDigPrimitive.h"
#include "braid/digital/tBraidTesselImmedDigPrimitive.h"
#include "braid/digital/tBraidTesselPFIImmedDigPrimitive.h"
#include "braid/digital/tBraidWatchdogHardware.h"
#include "braid/digital/tBraidWatchdogInterruptHandler.h"
#include "braidtransport/transport.h"
#include "caps/tProductCapsRecord.h"
#include "primitives/qtm3/dio/iQTM3DIOSubsystem.h"
#include "primitives/qtm3/dio/tQTM3WatchdogPrimitive.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tBraidQTM3DIOSubsystem final : public tModuleObject, public iQTM3DIOSubsystem {
 public:
  static constexpr const char* kSource = "tBraidQTM3DIOSubsystem";
  static constexpr uint32_t kPortCount = 2;

  // The transport, event dispatcher and pool are the device's, the record
  // the board's; none is owned. A missing record or digital block gives
  // kErrMissingObject; a board other than the student device needs port
  // records 0 and 1 (else kErrIndexOutOfRange) and a port 0 of at most 32
  // lines (else kErrValueTooLarge), before anything is built.
  tBraidQTM3DIOSubsystem(nVQBXL100::iMessageDispatcher* transport, nVQBXL100::iEventDispatcher* events,
                         nVQBXL100::iBTIDPool* pool, const tProductCapsRecord* product, tStatus2& status);
  ~tBraidQTM3DIOSubsystem() override;
  tBraidQTM3DIOSubsystem(const tBraidQTM3DIOSubsystem&) = delete;
  tBraidQTM3DIOSubsystem& operator=(const tBraidQTM3DIOSubsystem&) = delete;

  // Port 0 then the PFI port (the student device: its one port).
  const tImmedDigPortList& getImmedDigPorts() const override { return _ports; }
  // The two software-cached lines (none on the student device).
  const tImmedDigPortList& getLatchedDigPorts() const override { return _lines; }
  nVQHUQ100::iImmedDigPrim* getPFIHelper() const override { return _pfiHelper.get(); }
  nVQHUQ100::iXQSGCommRoutingPrim* getCommRouting() const override { return _commRouting.get(); }
  nVQHUQ100::iXQSG_SWTimingController* getSWTimingController() const override { return _swTiming.get(); }
  nVQHUQ100::iXQSG_HWTimingController* getHWTimingController() const override { return _hwTiming.get(); }
  nVQKAZ000::iWatchdogPrim* getWatchdog() const override { return _watchdog.get(); }
  nVQKAZ000::iWatchdogInterruptHandler* getWatchdogInterruptHandler() const override { return _handler.get(); }
  // The correlated output's targets (port 0's extra list) and the trigger
  // routable's (the PFI port's), copied into the handler. Nothing without
  // a handler (the student device); a copy that cannot be made gives
  // kErrOutOfMemory.
  void setWatchdogExpiryTargets(const tWatchdogTargetList& targets, tStatus2& status) override;
  void setPFIWatchdogExpiryTargets(const tWatchdogTargetList& targets, tStatus2& status) override;

  // The members by their own types, for the board device, change detection
  // and the correlated digital I/O built over this bundle.
  tBraidTesselImmedDigPrimitive* getPort0() const { return _port0.get(); }
  tBraidTesselPFIImmedDigPrimitive* getPFIPort() const { return _pfi.get(); }
  tBraidSoftwareCachedImmedDigPrimitive* getCachedPort0() const { return _cached0.get(); }
  tBraidSoftwareCachedImmedDigPrimitive* getCachedPFIPort() const { return _cached1.get(); }
  const tWatchdogTargetList& getExpiryTargets() const { return _expiryTargets; }
  const tWatchdogLineCounts& getLineCounts() const { return _lineCounts; }
  tBraidWatchdogHardware* getWatchdogHardware() const { return _watchdogHardware.get(); }
  tQTM3WatchdogPrimitive* getWatchdogPrimitive() const { return _watchdog.get(); }
  tBraidWatchdogInterruptHandler* getBraidWatchdogInterruptHandler() const { return _handler.get(); }
  tBraidQTM3CommRoutingPrimitive* getBraidCommRouting() const { return _commRouting.get(); }

 private:
  void build(nVQBXL100::iMessageDispatcher* transport, nVQBXL100::iEventDispatcher* events,
             nVQBXL100::iBTIDPool* pool, const tProductCapsRecord* product, tStatus2& status);
  bool buildPorts(nVQBXL100::iMessageDispatcher* transport, nVQBXL100::iBTIDPool* pool,
                  const tProductCapsRecord* product, tStatus2& status);
  bool buildWatchdog(nVQBXL100::iMessageDispatcher* transport, nVQBXL100::iEventDispatcher* events,
                     nVQBXL100::iBTIDPool* pool, tStatus2& status);
  void buildAccessory(tStatus2& status);

  // Declared in the reverse of the order they go: the lists last.
  tImmedDigPortList _ports;
  tImmedDigPortList _lines;
  tWatchdogTargetList _expiryTargets;
  tWatchdogLineCounts _lineCounts;
  tModulePtr<tBraidTesselImmedDigPrimitive> _port0;
  tModulePtr<tBraidTesselPFIImmedDigPrimitive> _pfi;
  tModulePtr<tBraidSoftwareCachedImmedDigPrimitive> _cached0;
  tModulePtr<tBraidSoftwareCachedImmedDigPrimitive> _cached1;
  tModulePtr<tBraidWatchdogHardware> _watchdogHardware;
  tModulePtr<tQTM3WatchdogPrimitive> _watchdog;
  tModulePtr<tBraidWatchdogInterruptHandler> _handler;
  tModulePtr<tBraidQTM3CommRoutingPrimitive> _commRouting;
  tModulePtr<tBraidNullPFIHelper> _pfiHelper;
  tModulePtr<tBraidNullHWTimingController> _hwTiming;
  tModulePtr<tBraidNullSWTimingController> _swTiming;
};

}  // namespace nVQTESSP100
