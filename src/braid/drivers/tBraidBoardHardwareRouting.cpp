// The USB board's routables, population, routing, release and shutdown.
#include "braid/device/tBraidTesselDevice.h"
#include "braid/digital/tBraidQTM3DIOSubsystem.h"
#include "braid/drivers/tBraidBoardHardware.h"
#include "braid/input/tBraidQTM3InputTimingControllerPrimitive.h"
#include "braid/ai/tBraidQTM3AISubsystem.h"
#include "caps/tProductCapsRecord.h"
#include "drivers/remote/tBraidBrdServicesRoutable.h"
#include "drivers/remote/tBraidCounterRoutable.h"
#include "drivers/remote/tBraidInTimerRoutable.h"
#include "drivers/remote/tBraidTriggersRoutable.h"
#include "drivers/routing/iTesselRoutableRegistrar.h"
#include "drivers/tBridgeBoardDriver.h"
#include "framework/identifiers.h"
#include "primitives/ao/iMultiAO_DACPrimitive.h"
#include "primitives/qtm3/cdio/iQTM3CDIOSubsystem.h"
#include "routing/terminalPool.h"
#include "supervisors/tEduLAB_DMM.h"
#include "supervisors/tInputRoutable.h"
#include "supervisors/tNullRoutable.h"
#include "supervisors/tOutputFIFOTransferSupervisor.h"
#include "supervisors/tQTM3PFIDigSupervisor.h"
#include "support/status.h"

namespace nVQTESSL100 {

using tStage = tBraidStage;

namespace {
// A path the product may lack: its routable over the path, or a null one.
template <class tRoutable, class tPath>
iRoutableResource* pathOrNull(bool present, tPath* path) {
  // The null routable keeps the slot filled, so the registrar is handed an object for a path the
  // product lacks. The path argument is ignored in that case and may be null.
  if (!present) return new tNullRoutable;
  return new tRoutable(path);
}

// The first port record's correlated-I/O flag.
bool hasCorrelatedPorts(const tProductCapsRecord& product) {
  const tDigitalPorts* ports = product.dioPorts;
  // Each link of the record is tested before the next is read, so a product without correlated
  // I/O, without ports or with a null first port counts as uncorrelated. Only port 0 decides; the
  // flags of later ports are not looked at.
  return product.cdioCaps != nullptr && ports != nullptr && ports->ports != nullptr && ports->ports[0] != nullptr &&
         ports->ports[0]->flags[0] != 0;
}
}  // namespace

// --- Routables ---------------------------------------------------------------------

void tBraidBoardHardware::createRoutables(tStatus2& status) {
  if (failed(status)) return;
  const tProductCapsRecord* p = product();
  nVQTESSP100::tBraidQTM3AISubsystem* ai = _device->aiSubsystem();
  nVQTESSP100::iMultiAO_DACPrimitive* ao = _device->aoPrimitive();
  nVQTESSP100::tBraidQTM3DIOSubsystem* dio = dioBundle();
  nVQTESSP100::iQTM3CDIOSubsystem* cdio = _device->cdioSubsystem();
  // A subsystem the device does not offer becomes a null path here, and the same pattern is used
  // for the paths below.
  nVQTESSP100::iInputRouteTarget* aiRoute = ai != nullptr ? ai->timingController() : nullptr;
  // A failed build ends the function at once. The routables already held stay in their members,
  // and destroyRoutables frees them at shutdown.
  if (!holdNew(_aiRoutable, pathOrNull<tInputRoutable>(p->aiCaps != nullptr, aiRoute), status, kSource, __LINE__))
    return;
  if (!holdNew(_aoRoutable,
               pathOrNull<tOutputRoutable>(p->aoCaps != nullptr, ao != nullptr ? ao->getTimingController() : nullptr),
               status, kSource, __LINE__))
    return;
  if (!holdNew(_brdServicesRoutable,
               new tBraidBrdServicesRoutable(_link.dispatcher, _link.pool,
                                             dio != nullptr ? dio->getWatchdogPrimitive() : nullptr, status),
               status, kSource, __LINE__))
    return;
  // A simulated device gets a null entry per counter instead of a routable, so entry i still
  // belongs to counter i: with two counters the list holds two nulls, not zero entries.
  const bool simulated = _driver.deviceContext().simulated != 0;
  for (uint32_t i = 0; i < _counterCount; ++i) {
    iRoutableResource* counter = nullptr;
    if (!simulated) {
      tModulePtr<iRoutableResource> made;
      const uint16_t objectId = tBraidCounterRoutable::objectIdOf(i);
      if (!holdNew(made, new tBraidCounterRoutable(objectId, _link.dispatcher, _link.pool, status), status, kSource,
                   __LINE__))
        return;
      // Ownership moves to the raw pointer here and, once the push succeeds, to the list, which
      // destroyRoutables empties by hand.
      counter = made.release();
    }
    if (!_counterRoutables.push_back(counter)) {
      // The list did not take the pointer, so this local owner deletes the routable on return;
      // otherwise it would leak.
      tModulePtr<iRoutableResource> lost(counter);
      setStatus(status, kErrOutOfMemory, kSource, __LINE__);
      return;
    }
  }
  // The first port's flag, not the presence of the subsystem, chooses between real and null
  // routables for both correlated directions.
  const bool correlated = hasCorrelatedPorts(*p);
  nVQTESSP100::iInputTimingControllerPrimitive* cdi = cdio != nullptr ? cdio->getCDITimingController() : nullptr;
  if (!holdNew(_cdiRoutable,
               pathOrNull<tInputRoutable>(correlated, objectCast<nVQTESSP100::iInputRouteTarget>(cdi)), status,
               kSource, __LINE__))
    return;
  if (!holdNew(_cdoRoutable,
               pathOrNull<tOutputRoutable>(correlated, cdio != nullptr ? cdio->getCDOTimingController() : nullptr),
               status, kSource, __LINE__))
    return;
  if (!holdNew(_inTimerRoutable,
               new tBraidInTimerRoutable(tBraidInTimerRoutable::kObjectId, _link.dispatcher, _link.pool, status),
               status, kSource, __LINE__))
    return;
  if (!holdNew(_triggersRoutable,
               new tBraidTriggersRoutable(_link.dispatcher, _link.pool, _driver.identifier(), status), status,
               kSource, __LINE__))
    return;
  // An expiring watchdog marks the triggers routable, so routes over the
  // PFI lines learn of it.
  if (!_watchdogTargets.push_back(static_cast<tTriggerRouteGuard*>(_triggersRoutable.get()))) {
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return;
  }
  // The watchdog is given a target inside the triggers routable, so that routable must outlive the
  // registration. destroyRoutables hands over an empty list before deleting it.
  if (dio != nullptr) dio->setPFIWatchdogExpiryTargets(_watchdogTargets, status);
}

// Copes with a partly built set and with a second call, since members never built are null and the
// lists are then empty. It needs the device still alive, because it reaches the watchdog through
// the digital bundle.
void tBraidBoardHardware::destroyRoutables() {
  if (!_watchdogTargets.empty()) {
    // The watchdog forgets the triggers routable before it goes.
    _watchdogTargets.clear();
    if (nVQTESSP100::tBraidQTM3DIOSubsystem* dio = dioBundle()) {
      // A failure to withdraw the targets is dropped, because the teardown has to go on
      // regardless.
      tStatus2 dropped;
      dio->setPFIWatchdogExpiryTargets(_watchdogTargets, dropped);
    }
  }
  _triggersRoutable.reset();
  _inTimerRoutable.reset();
  _cdoRoutable.reset();
  _cdiRoutable.reset();
  // Counts down with an unsigned index: the test reads i before the decrement, so size 2 visits 1
  // then 0, and size 0 visits nothing. Each slot is nulled before its routable is deleted at the
  // end of the pass.
  for (size_t i = _counterRoutables.size(); i-- > 0;) {
    tModulePtr<iRoutableResource> gone(_counterRoutables[i]);
    _counterRoutables[i] = nullptr;
  }
  _counterRoutables.clear();
  _brdServicesRoutable.reset();
  _aiRoutable.reset();
  _aoRoutable.reset();
}

// --- Population and routing --------------------------------------------------------------

void tBraidBoardHardware::populate(tStatus2& status) {
  if (failed(status) || _hardwareFailed != 0) return;
  if (_driver.resourcePool() != nullptr) {
    // Set before parking, not after, so that a parking that fails halfway is still undone by
    // release or shutdown.
    _populated = true;
    parkParts(_parts, *_driver.resourcePool(), _driver.identifier(), status, kSource);
  }
  if (failed(status)) return;
  nVQTESSP100::tBraidQTM3DIOSubsystem* dio = dioBundle();
  // The reservers are parts of the digital stage, so a board that built none skips this step
  // without an error.
  if (_lineReserver != nullptr && dio != nullptr && dio->getCommRouting() != nullptr) {
    dio->getCommRouting()->setLineReserver(_lineReserver, status);
    dio->getCommRouting()->setTriggerReserver(_pfiReserver, status);
  }
  const tProductCapsRecord* p = product();
  // A product without a routing record or registrar class is complete at this point: its parts are
  // parked, no registrar exists and the status stays good.
  if (failed(status) || p->routing == nullptr || p->routing->registrarClass == nullptr) return;
  _registrar = tBridgeBoardDriver::createRoutableRegistrar(p->routing->registrarClass, status);
  // If the routing setup fails, the registrar stays in its member, which is what makes shutdown
  // call release and delete it.
  if (_registrar != nullptr) setupRouting(status);
}

void tBraidBoardHardware::setupRouting(tStatus2& status) {
  tTerminalSetNames names;
  tTesselDriver::buildTerminalSetNames(_driver, names, status);
  // The names are later passed as a bare pointer with no count, so this null marks the end. The
  // failure test comes after this push so that it covers the terminator too.
  names.push_back(nullptr);
  if (!failed(status) && names.failed()) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  if (failed(status)) return;
  // Called on its own before populate has created a registrar, this reports an error instead of
  // registering nothing.
  if (!_device || _registrar == nullptr || !_triggersRoutable) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  iDevice* node = _driver.deviceNode();
  if (node == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  tRegistrarRoutables routables;
  routables.aiInput = _aiRoutable.get();
  routables.aoOutput = _aoRoutable.get();
  routables.brdServices = _brdServicesRoutable.get();
  // The span views the member list without copying it, null entries of a simulated device
  // included, so the list must not change while the registrar uses it.
  routables.counters = std::span<iRoutableResource* const>(_counterRoutables.begin(), _counterRoutables.size());
  routables.diInput = _cdiRoutable.get();
  routables.doOutput = _cdoRoutable.get();
  routables.inTimer = _inTimerRoutable.get();
  // The PLL of this platform offers no routable face: its place stays null.
  routables.pll = nullptr;
  routables.triggers = _triggersRoutable.get();
  // No return stands between begin and end, so the setup is closed even when the registration
  // reports a failure.
  _triggersRoutable->beginRoutingSetup();
  _registrar->registerRouting(_driver.identifier(), *node, routables, names.begin(), status);
  _triggersRoutable->endRoutingSetup();
  tPoolOfRoutingPools::makeTerminalNonRoutable(_driver.identifier(), kNonRoutableTerminal, 0, L"", status);
  // The student device stops after one blocked terminal; other boards go on to block three more,
  // four in all.
  if (isStudentDevice()) return;
  for (const char* terminal : kNonRoutableBesideStudent)
    tPoolOfRoutingPools::makeTerminalNonRoutable(_driver.identifier(), terminal, 0, L"", status);
}

// --- Release and shutdown --------------------------------------------------------------------

void tBraidBoardHardware::release(tStatus2* status) {
  // Every step runs whatever the status holds: nothing may stay parked or
  // registered over what a shutdown deletes. Without the caller's status
  // nothing is reported.
  tStatus2 own;
  tStatus2& s = status != nullptr ? *status : own;
  auto step = [&] {
    // Without a caller's status, the local one is wiped between steps so that one step's failure
    // is not carried into the next. A caller's status is left to accumulate.
    if (status == nullptr) own.clear();
  };
  if (_populated && _driver.resourcePool() != nullptr) {
    _driver.resourcePool()->removeResource(tGUIDIdentifier(_driver.identifier()), s);
  }
  // Cleared whatever the removal reported, so a later release or shutdown does not try it again.
  _populated = false;
  step();
  if (_registrar != nullptr) {
    // Routes are unregistered while the registrar still exists, then it is deleted. Nulling the
    // pointer makes a repeated release skip this block.
    tScratchStatus unregister(s);
    _registrar->unregisterRouting(_driver.identifier(), unregister);
    tBridgeBoardDriver::deleteRoutableRegistrar(_registrar, unregister);
    _registrar = nullptr;
  }
  step();
  nVQTESSP100::tBraidQTM3DIOSubsystem* dio = dioBundle();
  if (hasCommRouting() && dio != nullptr && dio->getCommRouting() != nullptr) {
    tScratchStatus detach(s);
    // Detached in the reverse of populate's order, and before shutdown releases the digital stage
    // that owns both reservers.
    dio->getCommRouting()->setTriggerReserver(nullptr, detach);
    dio->getCommRouting()->setLineReserver(nullptr, detach);
  }
  step();
}

void tBraidBoardHardware::shutdown(tStatus2* status) {
  // Always torn down, on a status of its own: a board handed an error must
  // still give back its device and every pool.
  tStatus2 own;
  // Covers a board never released and one whose populate failed partway. The null status keeps the
  // outcome of this release out of what shutdown reports.
  if (_populated || _registrar != nullptr) release(nullptr);
  // Routables go before the parts and the device because they were built over paths that the
  // device's subsystems supply.
  destroyRoutables();
  // This is not simply the build order reversed: endpoints and the DMM, built last, are also
  // released last.
  for (tStage stage : {tStage::storage, tStage::digital, tStage::filters, tStage::counters, tStage::ao, tStage::ai,
                       tStage::endpoints, tStage::dmm}) {
    _parts.releaseStage(stage, own);
  }
  _parts.clear();
  _counterCount = 0;
  // Both pointed at parts of the digital stage released above, so keeping them would leave them
  // dangling.
  _lineReserver = nullptr;
  _pfiReserver = nullptr;
  _dmm.reset();
  _device.reset();
  // The caller's status is touched only here, after everything is gone, so an error it already
  // held could not cut the teardown short.
  if (status != nullptr) mergeStatus(*status, own);
}

}  // namespace nVQTESSL100
