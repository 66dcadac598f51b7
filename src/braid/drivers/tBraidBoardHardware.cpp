/*
 * Builds the pools, resources and strategies through which a USB board's hardware is reserved,
 * guided by the product record and the device object. create makes the device first and then runs
 * one stage per area, each adding its parts to _parts in an order that matters to population. The
 * stages share one status and do nothing once it has failed, so an ordinary error stops those that
 * follow. A failed device bring-up or digital stage is instead given to the failure holder and
 * cleared from the status. Counted pools report to the driver's one reservation count, and a
 * student device takes its own path in several stages.
 */
#include "braid/drivers/tBraidBoardHardware.h"

#include "braid/ai/tBraidQTM3AISubsystem.h"
#include "braid/device/tBraidCalPWMPrimitive.h"
#include "braid/device/tBraidTesselCalSubsystem.h"
#include "braid/device/tBraidTesselDevice.h"
#include "braid/digital/tBraidQTM3DIOSubsystem.h"
#include "braid/drivers/tBraidBoardPools.h"
#include "braid/input/tBraidInputImmediateTransferPrimitive.h"
#include "braid/input/tBraidInputImmediateTransferSupervisor.h"
#include "braid/transport/tBraidCtrBulkTransferManager.h"
#include "braid/transport/tBraidEndpointManager.h"
#include "braid/transport/tUSB_DMAEndpointInfo.h"
#include "caps/tProductCapsRecord.h"
#include "digital/immedDig.h"
#include "drivers/bridgeDriverPools.h"
#include "drivers/driverResourceNames.h"
#include "drivers/remote/tBraidBrdServicesRoutable.h"
#include "drivers/remote/tBraidCounterRoutable.h"
#include "drivers/remote/tBraidInTimerRoutable.h"
#include "drivers/remote/tBraidTriggersRoutable.h"
#include "drivers/routing/iTesselRoutableRegistrar.h"
#include "package/windows/version.h"
#include "primitives/ao/iAO_DACPrimitive.h"
#include "primitives/onyx/tOnyxProgPowerupPrimitive.h"
#include "primitives/ao/iMultiAO_DACPrimitive.h"
#include "primitives/qtm3/cdio/iQTM3CDIOSubsystem.h"
#include "qtm3runtime/resources.h"
#include "staticdigital/staticDigital.h"
#include "supervisors/tAO_DACSupervisor.h"
#include "supervisors/tBaseAIScanningFrontEndSupervisor.h"
#include "supervisors/tBaseAnalogTriggerSupervisor.h"
#include "supervisors/tCDIOImmedDigSupervisor.h"
#include "supervisors/tCalPWMSupervisor.h"
#include "supervisors/tES51981DMMKernelSupervisor.h"
#include "supervisors/tEEPROMSupervisor.h"
#include "supervisors/tEduLAB_AO_DACLeafPool.h"
#include "supervisors/tEduLAB_DMM.h"
#include "supervisors/tInputRoutable.h"
#include "supervisors/tInputTimingControllerSupervisor.h"
#include "supervisors/tInterchangeableResourcePool.h"
#include "supervisors/tNullRoutable.h"
#include "supervisors/tOutputFIFOTransferSupervisor.h"
#include "supervisors/tOutputTimingControllerSupervisor.h"
#include "supervisors/tQTM3ChangeDetectionSupervisor.h"
#include "supervisors/tQTM3PFIDigSupervisor.h"
#include "supervisors/tTemperatureSensorSupervisor.h"
#include "support/status.h"

namespace nVQTESSL100 {

using namespace nVQQTM3R100;
using nVQTESSP100::tBraidQTM3DIOSubsystem;
using tStage = tBraidStage;
using tPart = tBraidBoardHardware::tPart;

namespace {

// The resource-type names only a USB board parks.
constexpr const char* kAIImmediateName = "AIImmediateTransfer";
// Taken from the counter bulk-transfer manager, so the pool made in createEndpointStage and that
// manager share one resource-type string.
constexpr const char* kEndpointManagerName = nVQTESSP100::tBraidCtrBulkTransferManager::kEndpointResourceType;
constexpr const char* kDMMName = "tDMM";

// The index every comm-routing addition carries, after port 0 and the PFI
// port.
constexpr uint32_t kCommRoutingIndex = 2;
// The PFI lines the PFI reserver takes terminals for.
constexpr uint32_t kPFILines = 16;
// What the runtime's Braid records carry as their fixed word.
constexpr uint32_t kBraidRecordWord = 1;

// The pool kinds, for listings.
constexpr const char* kExclusive = "counted exclusive";
constexpr const char* kMasked = "counted masked";
constexpr const char* kShared = "counted shared strategy";

// The masked strategy values of the ports and lines.
struct tPortValues {
  // Passed to tPortStrategy in this order; v[0] is also the index under which the strategy is
  // kept.
  uint32_t v[5];
};
constexpr tPortValues kStudentPort{{0, 8, 1, 1, 0}};
constexpr tPortValues kPortZero{{0, 32, 1, 0, 0}};
constexpr tPortValues kPFIPort{{1, 8, 2, 1, 0}};
constexpr tPortValues lineValues(uint32_t line) { return {{line, line != 0 ? 1u : 0u, 0, 1, 1}}; }

// The DI filter line goes on a status of its own that nobody hears: its
// teardown is not the board's to report.
void destroyDIFilterQuietly(tPart& part, tStatus2&) {
  tStatus2 dropped;
  tDigitalInputFilterLineResourceFactory::destroy(static_cast<iBraidDigitalInputFilterLineResource*>(part.leaf),
                                                  dropped);
  // Cleared so that the part does not go on naming a destroyed resource.
  part.leaf = nullptr;
}

// An index past the end gives null instead of reading outside the list. createPortResources passes
// that null on as an empty leaf, while createPowerup skips the port.
nVQHUQ100::iImmedDigPrim* portAt(const nVQTESSP100::tImmedDigPortList& list, uint32_t index) {
  return index < list.size() ? list[index] : nullptr;
}

}  // namespace

tBraidBoardHardware::tBraidBoardHardware(tTesselDriver& driver, iBraidFailureHolder& holder)
    : _driver(driver), _holder(holder) {}

tBraidBoardHardware::~tBraidBoardHardware() { shutdown(nullptr); }

// Decided by the presence of the student block alone. Without a product record the answer is
// false, so it can be asked before create has checked the record.
bool tBraidBoardHardware::isStudentDevice() const {
  return product() != nullptr && product()->studentBlock != nullptr;
}

// A ports record whose flags are 0 counts as no comm routing.
bool tBraidBoardHardware::hasCommRouting() const {
  return product() != nullptr && product()->dioPorts != nullptr && product()->dioPorts->flags != 0;
}

tBraidQTM3DIOSubsystem* tBraidBoardHardware::dioBundle() const {
  // The remote device keeps only the remote bundle in its slot.
  return _device ? static_cast<tBraidQTM3DIOSubsystem*>(_device->dioSubsystem()) : nullptr;
}

// For pools that can count by themselves: the pool is made and kept first, then pointed at the
// driver's count. Null comes back when it could not be kept, and callers that use the result have
// to test it.
template <class tPool, class... tArgs>
tPool* tBraidBoardHardware::keepCounted(tStage stage, const char* name, uint32_t index, const char* kind,
                                        tStatus2& status, tArgs&&... args) {
  tPool* pool = _parts.template keepPool<tPool>(stage, name, index, kind, status, static_cast<tArgs&&>(args)...);
  if (pool != nullptr) pool->countReservationsIn(&_driver.reservationCount());
  return pool;
}

// Counts by wrapping instead: tCountedPool is built around the pool type and takes the address of
// the driver's count ahead of the pool's own arguments. Nothing is returned, so success shows in
// the status alone.
template <class tPool, class... tArgs>
void tBraidBoardHardware::keepWrapped(tStage stage, const char* name, uint32_t index, const char* kind,
                                      tStatus2& status, tArgs&&... args) {
  _parts.template keepPool<tCountedPool<tPool>>(stage, name, index, kind, status, &_driver.reservationCount(),
                                                static_cast<tArgs&&>(args)...);
}

void tBraidBoardHardware::holdFailure(tStatus2& status) {
  _hardwareFailed = 1;
  // The code is read before the clear, which would lose it. The holder then gets a cleared status,
  // so an error of its own can still reach create's caller.
  const int32_t code = status.getCode();
  status.clear();
  _holder.holdHardwareFailure(code, status);
}

// --- Hardware creation --------------------------------------------------------------

void tBraidBoardHardware::create(const tBraidBoardLink& link, tStatus2& status) {
  if (failed(status)) return;
  // A board is built once between two shutdowns.
  if (_device || _parts.size() != 0) {
    // This also covers a bring-up whose failure was held: createDevice keeps a device object it
    // could make, so another create is refused until a shutdown has removed it.
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  _hardwareFailed = 0;
  // The one check of the product record for the whole build; the stages below use product()
  // without asking again.
  if (product() == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // Stored before the first stage, because the device and the later stages take dispatcher,
  // events, pool and endpoints from _link.
  _link = link;
  createDevice(status);
  if (failed(status)) {
    // A bring-up that failed is held, not reported, and nothing is built
    // over it.
    holdFailure(status);
    return;
  }
  createAIStage(status);
  createAOStage(status);
  createCounterStage(status);
  createFilterStage(status);
  // The test keeps an error of the AI, AO, counter or filter stage in the status for the caller.
  // Without it the digital stage would return at once and holdFailure would take that earlier
  // error away as if it were its own.
  if (!failed(status)) {
    createDigitalStage(status);
    // Held as the bring-up's is; the later stages are built all the same.
    if (failed(status)) holdFailure(status);
  }
  createStorageStage(status);
  createRoutables(status);
  createEndpointStage(status);
  createDMMStage(status);
}

void tBraidBoardHardware::createDevice(tStatus2& status) {
  const uint32_t version = kCurrentVersion;
  auto* made = new tBraidTesselDevice(_driver.deviceNodeId(), _driver.identifier(), _link.dispatcher, _link.events,
                                      _link.pool, &version, &_driver.deviceContext(), status);
  if (made == nullptr) {
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return;
  }
  // Kept whatever its construction said: its destructor takes back what a
  // half-done bring-up built.
  _device.reset(made);
  _device->initialize(status);
  // The multimeter is made here and not in createDMMStage, so a failure to make it counts as a
  // failed bring-up and is held by create.
  if (failed(status) || !isStudentDevice()) return;
  tEduLAB_DMM* dmm = moduleNew<tEduLAB_DMM>(_link.dispatcher, _link.pool, status);
  if (dmm == nullptr) {
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return;
  }
  _dmm.reset(dmm);
}

void tBraidBoardHardware::createAIStage(tStatus2& status) {
  if (failed(status)) return;
  const tProductCapsRecord* p = product();
  // The pool needs the whole chain from the AI caps to the analog trigger in the record; the
  // primitive itself comes from the device.
  if (p->aiCaps != nullptr && p->aiCaps->analogTrigger != nullptr)
    keepCounted<tAnalogTriggerLeafPool>(tStage::ai, kAnalogTriggerName, 0, kExclusive, status,
                                        _device->analogTrigger());
  // Unlike the AI pools at the end of this stage, the temperature pool is left out altogether when
  // there is no calibration subsystem or no sensor.
  tBraidTesselCalSubsystem* calibration = _device->calibrationSubsystem();
  if (calibration != nullptr && calibration->sensor() != nullptr)
    keepCounted<tTemperatureSensorLeafPool>(tStage::ai, kTemperatureSensorName, 0, kExclusive, status,
                                            calibration->sensor());
  // The PLL is shared by whoever routes or reads its clock; its pool holds
  // the device's primitive and owns nothing.
  if (p->hasPLL() && _device->pll() != nullptr)
    _parts.keepPool<tPLLLeafPool>(tStage::ai, kPLLResource, 0, "unrestricted", status, _device->pll());
  nVQTESSP100::tBraidQTM3AISubsystem* ai = _device->aiSubsystem();
  // The front end, timing and immediate transfer pools are made even when the device has no AI
  // subsystem; each then holds a null leaf.
  keepCounted<tAIFrontEndLeafPool>(tStage::ai, kAIFrontEndName, 0, kExclusive, status,
                                   ai != nullptr ? ai->frontEnd() : nullptr);
  keepCounted<tInputTimingLeafPool>(tStage::ai, kAITimingName, 0, kExclusive, status,
                                    ai != nullptr ? ai->timingController() : nullptr);
  keepCounted<tBraidInputImmediateTransferLeafPool>(tStage::ai, kAIImmediateName, 0, kExclusive, status,
                                                    ai != nullptr ? ai->immediateTransfer() : nullptr);
}

void tBraidBoardHardware::createAOStage(tStatus2& status) {
  const tAOCaps* caps = product()->aoCaps;
  if (failed(status) || caps == nullptr) return;
  nVQTESSP100::iMultiAO_DACPrimitive* ao = _device->aoPrimitive();
  const bool student = isStudentDevice();
  // Starts from a fresh strategy at each build, so nothing from a former build carries over. The
  // student channels' pools below are all given this one object, where other boards get an
  // exclusive pool per channel.
  if (student) _eduLabAO = tEduLAB_AO_DACReservationStrategy{};
  for (uint32_t c = 0; c < caps->channelCount && !failed(status); ++c) {
    // A bundle with fewer channels than the record names leaves the rest
    // of the pools empty.
    tStatus2 own;
    // The lookup has its own status so that a missing channel does not end the build. If the
    // record names two channels and the bundle has one, pool 0 gets its DAC and pool 1 is made
    // with null.
    nVQTESSP100::iAO_DACPrimitive* dac = ao != nullptr ? ao->getDAC(c, own) : nullptr;
    if (failed(own)) dac = nullptr;
    if (student) {
      keepCounted<tEduLAB_AO_DACLeafPool>(tStage::ao, kAODACName, c, kShared, status, _eduLabAO, dac);
    } else {
      keepCounted<tAO_DACLeafPool>(tStage::ao, kAODACName, c, kExclusive, status, dac);
    }
  }
  keepCounted<tOutputTimingLeafPool>(tStage::ao, kAOTimingName, 0, kExclusive, status,
                                     ao != nullptr ? ao->getTimingController() : nullptr);
}

void tBraidBoardHardware::createCounterStage(tStatus2& status) {
  if (failed(status)) return;
  const tBoardBlock* board = product()->boardBlock;
  // Without a board block or a counter record the loop runs zero times, but the FREQ OUT resource
  // after it is still made.
  const uint32_t count = board != nullptr && board->counters != nullptr ? board->counters->count : 0;
  for (uint32_t i = 0; i < count && !failed(status); ++i) {
    // The manager is kept first because the counter's parameter block points to it. The status
    // appears twice: once for keepObject and once as the manager's own last constructor argument.
    auto* manager = _parts.keepObject<nVQTESSP100::tBraidCtrBulkTransferManager>(
        tStage::counters, i, "bulk-transfer manager", status, _driver.identifier(), status);
    if (failed(status)) return;
    tCounterResourceParameterBraid parameter;
    parameter.reservationCount = &_driver.reservationCount();
    parameter.counterIndex = i;
    parameter.transport = _link.dispatcher;
    parameter.eventDispatcher = _device->eventDispatcher();
    parameter.btidPool = _link.pool;
    parameter.bulkTransferManager = static_cast<iCtrBulkTransferManager*>(manager);
    parameter.one = kBraidRecordWord;
    parameter.pll = _device->pll();
    parameter.streamValues[0] = _device->maxRequestPayload();
    parameter.streamValues[1] = _device->maxReplyPayload();
    iBraidCounterResource* counter = tCounterResourceFactory::createCounterResource(parameter, status);
    // A null result without an error is turned into kErrOutOfMemory, so a null counter is never
    // kept as a part.
    if (counter == nullptr && !failed(status)) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    if (failed(status)) return;
    // A resource made by a factory has to go back to that factory, so the part carries a destroy
    // function bound to the matching destroy call.
    _parts.keep(tPart{tStage::counters, kCounterResource, i, "counter", counter, nullptr,
                      &destroyPartResource<iBraidCounterResource, &tCounterResourceFactory::destroyCounterResource,
                                           tPart>},
                status);
    // Raised one at a time, after the counter has been kept. If counter 2 fails, the count stays
    // at 2 and covers counters 0 and 1.
    if (!failed(status)) _counterCount = i + 1;
  }
  if (failed(status)) return;
  // The fields are filled by position, so the order here has to follow the struct's declaration.
  const tFREQOUTResourceParameterBraid freqOut{&_driver.reservationCount(), _link.dispatcher, _link.pool,
                                               kBraidRecordWord, _device->pll()};
  iBraidFREQOUTResource* resource = tFREQOUTResourceFactory::createFREQOUTResource(freqOut, status);
  if (resource == nullptr && !failed(status)) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  if (failed(status)) return;
  _parts.keep(tPart{tStage::counters, kFREQOUTResource, 0, "FREQ OUT", resource, nullptr,
                    &destroyPartResource<iBraidFREQOUTResource, &tFREQOUTResourceFactory::destroyFREQOUTResource,
                                         tPart>},
              status);
}

void tBraidBoardHardware::createFilterStage(tStatus2& status) {
  const tBoardBlock* board = product()->boardBlock;
  // A board block that reports no filter lines is treated like a missing one: neither filter
  // resource is made, and that is no error.
  if (failed(status) || board == nullptr || board->filterLines == 0) return;
  // One parameter record serves both the digital input and the trigger filter factory.
  const tFilterLineResourceParameterBraid parameter{&_driver.reservationCount(), _link.dispatcher, _link.pool,
                                                    kBraidRecordWord};
  iBraidDigitalInputFilterLineResource* di =
      tDigitalInputFilterLineResourceFactory::createFilterResource(parameter, status);
  if (failed(status)) return;
  _parts.keep(tPart{tStage::filters, kDigitalInputFilterLineResource, 0, "filter line", di, nullptr,
                    &destroyDIFilterQuietly},
              status);
  if (failed(status)) return;
  iBraidTriggerFilterLineResource* trigger = tTriggerFilterLineResourceFactory::createFilterResource(parameter, status);
  if (failed(status)) return;
  // The trigger line uses the common destroy helper, in contrast to the digital input line, whose
  // teardown errors are dropped.
  _parts.keep(tPart{tStage::filters, kTriggerFilterLineResource, 0, "filter line", trigger, nullptr,
                    &destroyPartResource<iBraidTriggerFilterLineResource, &tTriggerFilterLineResourceFactory::destroy,
                                         tPart>},
              status);
}

// The digital stage adds its parts in the order population parks them:
// each part's place in the list is its place in the resource pool.
void tBraidBoardHardware::createDigitalStage(tStatus2& status) {
  if (failed(status)) return;
  const tProductCapsRecord* p = product();
  tBraidQTM3DIOSubsystem* dio = dioBundle();
  nVQTESSP100::iQTM3CDIOSubsystem* cdio = _device->cdioSubsystem();
  constexpr tStage kStage = tStage::digital;
  // The record's CDIO caps decide whether the redirector pool exists; the device decides what it
  // holds. With the caps present but either bundle missing, the pool is made with a null port.
  if (p->cdioCaps != nullptr) {
    keepWrapped<tWriteRedirectorLeafPool>(kStage, kWriteRedirectorTypeName, 0, "counted unrestricted", status,
                                          dio != nullptr && cdio != nullptr ? cdio->getCDIOImmedDigPort() : nullptr);
  }
  // Here the device decides alone: without a change detection primitive there is no pool, not an
  // empty one. The watchdog handler and the watchdog primitive further down follow the same rule.
  if (_device->changeDetection() != nullptr)
    keepCounted<tChangeDetectionLeafPool>(kStage, kChangeDetectionName, 0, kExclusive, status,
                                          _device->changeDetection());
  createPortResources(dio, status);
  if (dio != nullptr && dio->getWatchdogInterruptHandler() != nullptr)
    keepCounted<tWatchdogInterruptHandlerLeafPool>(kStage, nVQKAZ000::kWatchdogInterruptHandlerName, 0, kExclusive,
                                                   status, dio->getWatchdogInterruptHandler());
  if (dio != nullptr && dio->getWatchdogPrimitive() != nullptr)
    keepCounted<tWatchdogLeafPool>(kStage, nVQKAZ000::kWatchdogPrimName, 0, kExclusive, status,
                                   dio->getWatchdogPrimitive());
  // The CDIO timing pools come after the port and watchdog parts. Moving this block up to the
  // first cdioCaps test would change their places in the resource pool.
  if (p->cdioCaps != nullptr) {
    keepCounted<tInputTimingLeafPool>(kStage, kCDITimingName, 0, kExclusive, status,
                                      cdio != nullptr ? cdio->getCDITimingController() : nullptr);
    keepCounted<tOutputTimingLeafPool>(kStage, kCDOTimingName, 0, kExclusive, status,
                                       cdio != nullptr ? cdio->getCDOTimingController() : nullptr);
  }
  createPowerup(dio, status);
  createCommRouting(dio, status);
}

void tBraidBoardHardware::createPortResources(tBraidQTM3DIOSubsystem* dio, tStatus2& status) {
  using nVQKAZ000::tSharedImmedDigResource;
  if (failed(status) || dio == nullptr) return;
  constexpr tStage kStage = tStage::digital;
  const tGUID& guid = _driver.identifier();
  // Makes a strategy and leaves it with _parts, so the pointer it returns is borrowed. Null means
  // that it could not be kept, and since the callers dereference the result they return first.
  auto strategyOf = [&](const tPortValues& values) {
    const uint32_t* v = values.v;
    return _parts.keepObject<tPortStrategy>(kStage, v[0], "strategy", status, guid, v[0], v[1], v[2], v[3], v[4]);
  };
  const nVQTESSP100::tImmedDigPortList& ports = dio->getImmedDigPorts();
  if (isStudentDevice()) {
    // The student device's one port is a PFI-class port: its own pool is
    // not parked, its shared resource is the first of the port resources.
    nVQHUQ100::iImmedDigPrim* port = portAt(ports, 0);
    tPortStrategy* strategy = strategyOf(kStudentPort);
    if (strategy == nullptr) return;
    // The pool and the shared resource below get the same port and the same strategy object, so
    // reservations through either are judged by one set of state. The ports and lines further down
    // are paired in the same way.
    keepCounted<tPFIImmedDigLeafPool>(kStage, nullptr, 0, kMasked, status, *strategy, port);
    keepWrapped<tSharedImmedDigResource>(kStage, nVQHUV100::kImmedDigPrimName, 0, "counted shared port", status,
                                         port, strategy);
    return;
  }
  // Port 0's pool and the PFI port's first, then both shared resources: the
  // port pools are parked before the port resources.
  tPortStrategy* zero = strategyOf(kPortZero);
  if (zero == nullptr) return;
  // A device that lacks the port still gets this pool, with the null from portAt as its primitive.
  keepCounted<tImmedDigLeafPool>(kStage, kPortZeroPoolName, 0, kMasked, status, *zero, portAt(ports, 0));
  tPortStrategy* pfi = strategyOf(kPFIPort);
  if (pfi == nullptr) return;
  keepCounted<tPFIImmedDigLeafPool>(kStage, nullptr, 1, kMasked, status, *pfi, portAt(ports, 1));
  keepWrapped<tSharedImmedDigResource>(kStage, nVQHUV100::kImmedDigPrimName, 0, "counted shared port", status,
                                       portAt(ports, 0), zero);
  keepWrapped<tSharedImmedDigResource>(kStage, nVQHUV100::kImmedDigPrimName, 1, "counted shared port", status,
                                       portAt(ports, 1), pfi);
  const nVQTESSP100::tImmedDigPortList& lines = dio->getLatchedDigPorts();
  // Each line adds its strategy, its pool and its shared resource before the next line starts, so
  // the lines' parts alternate, unlike the two ports above, whose pools both precede their
  // resources.
  for (uint32_t i = 0; i < lines.size() && !failed(status); ++i) {
    tPortStrategy* strategy = strategyOf(lineValues(i));
    if (strategy == nullptr) return;
    keepCounted<tPFIImmedDigLeafPool>(kStage, nullptr, i, kMasked, status, *strategy, lines[i]);
    keepWrapped<tSharedImmedDigResource>(kStage, kLatchedName, i, "counted shared port", status, lines[i], strategy);
  }
}

void tBraidBoardHardware::createPowerup(tBraidQTM3DIOSubsystem* dio, tStatus2& status) {
  const tProductCapsRecord* p = product();
  // Boards whose ports record does not give exactly two PFI ports have no stored power-up states
  // here and get neither the primitive nor its pool.
  if (failed(status) || p->dioPorts == nullptr || p->dioPorts->pfiPortCount != 2) return;
  constexpr tStage kStage = tStage::digital;
  tBraidTesselCalSubsystem* calibration = _device->calibrationSubsystem();
  auto* powerup = _parts.keepObject<nVQTESSP100::tOnyxProgPowerupPrimitive>(
      kStage, nVQTESSP100::tOnyxProgPowerupPrimitive::kPortCount, "power-up primitive", status,
      calibration != nullptr ? calibration->facade() : nullptr, p);
  if (powerup == nullptr) return;
  keepWrapped<nVQKAZ000::tProgPowerupResource>(kStage, nVQKAZ000::kProgPowerupPrimName, 0, "counted power-up",
                                               status, powerup);
  // The power-up resource is already kept by now; without a digital bundle there are just no ports
  // to apply the stored states to.
  if (failed(status) || dio == nullptr) return;
  // The stored states, one record per port: port 0 takes them from record
  // 0 on, the PFI port (two records) from record 1 on. The count is the
  // primitive's; a port given fewer records than it reads refuses them.
  uint32_t count = 0;
  const nVQKAZ000::tProgPowerupRecord* records = powerup->getPowerupStates(&count, status);
  if (failed(status) || records == nullptr) return;
  // The records are read in place as line-state groups, and groups + n is record n only while both
  // types have the same size. Changing one type alone stops the build here.
  static_assert(sizeof(nVQKAZ000::tProgPowerupRecord) == sizeof(nVQHUQ100::tLineStateGroup));
  const auto* groups = reinterpret_cast<const nVQHUQ100::tLineStateGroup*>(records);
  const nVQTESSP100::tImmedDigPortList& ports = dio->getImmedDigPorts();
  struct tApply {
    uint32_t port;
    uint32_t first;
    uint32_t useRecord;
  };
  // Each entry names a port, its first record and how many records it uses. With three records,
  // port 0 is offered all three and uses one, and port 1 is offered the two from record 1 on and
  // uses both.
  for (const tApply& a : {tApply{0, 0, 1}, tApply{1, 1, 2}}) {
    nVQHUQ100::iImmedDigPrim* port = portAt(ports, a.port);
    if (port == nullptr) continue;
    // Both values are clamped to the count. With one record, port 1 gets a pointer just past the
    // end and a count of 0; an unclamped 1 - 2 or 0 - 1 in unsigned arithmetic would wrap to a
    // huge count.
    const nVQHUQ100::tLineStateRecord record{groups + (a.first < count ? a.first : count),
                                             count > a.first ? count - a.first : 0};
    port->resetLines(&record, a.useRecord, status);
  }
}

void tBraidBoardHardware::createCommRouting(tBraidQTM3DIOSubsystem* dio, tStatus2& status) {
  if (failed(status) || !hasCommRouting()) return;
  constexpr tStage kStage = tStage::digital;
  keepCounted<tHWTimingLeafPool>(kStage, nVQHUV100::kHWTimingControllerName, kCommRoutingIndex, kExclusive, status,
                                 dio != nullptr ? dio->getHWTimingController() : nullptr);
  keepCounted<tSWTimingLeafPool>(kStage, nVQHUV100::kSWTimingControllerName, kCommRoutingIndex, kExclusive, status,
                                 dio != nullptr ? dio->getSWTimingController() : nullptr);
  nVQHUQ100::iImmedDigPrim* helper = dio != nullptr ? dio->getPFIHelper() : nullptr;
  // The PFI helper is the one part here whose absence is an error; the timing and comm routing
  // pools accept null leaves. Asking only on a good status keeps an earlier error from being
  // replaced.
  if (!failed(status) && helper == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  keepWrapped<nVQHUV110::tImmedDigResource>(kStage, nVQHUV100::kImmedDigPrimName, kCommRoutingIndex,
                                            "counted port", status, helper);
  keepCounted<tCommRoutingLeafPool>(kStage, nVQHUV100::kXQSGCommRoutingPrimName, kCommRoutingIndex, kExclusive,
                                    status, dio != nullptr ? dio->getCommRouting() : nullptr);
  const tGUID& guid = _driver.identifier();
  // Both reservers belong to _parts; the members are borrowed pointers for use after the build.
  _pfiReserver = _parts.keepObject<tQTM3PFIDigReserver>(kStage, 1, "reserver", status, guid, nullptr, kPFILines);
  _lineReserver = _parts.keepObject<tQTM3DigLineReserver>(kStage, 0, "reserver", status, guid);
  // Both pointers are dropped when anything failed, so that one reserver is never found without
  // the other.
  if (failed(status)) {
    _pfiReserver = nullptr;
    _lineReserver = nullptr;
  }
}

void tBraidBoardHardware::createStorageStage(tStatus2& status) {
  if (failed(status) || product()->eeprom == nullptr) return;
  tBraidTesselCalSubsystem* calibration = _device->calibrationSubsystem();
  // The facade behind the EEPROM pool is the one the power-up primitive is built on. Without a
  // calibration subsystem the pool is made with a null leaf.
  keepCounted<tEEPROMLeafPool>(tStage::storage, kEEPROMName, 0, "counted EEPROM", status,
                               calibration != nullptr ? calibration->facade() : nullptr);
  // A student device gets the EEPROM pool but no calibration PWM pool.
  if (isStudentDevice()) return;
  keepCounted<tCalPWMLeafPool>(tStage::storage, kCalibrationPWMName, 0, kExclusive, status,
                               calibration != nullptr ? calibration->calPWM() : nullptr);
}

void tBraidBoardHardware::createEndpointStage(tStatus2& status) {
  if (failed(status)) return;
  constexpr tStage kStage = tStage::endpoints;
  // The outer pool is made before the endpoints are looked at, so a board without endpoint
  // information still has it, with no members.
  auto* pool = _parts.keepPool<tInterchangeableResourcePool>(kStage, kEndpointManagerName, 0, "interchangeable",
                                                             status);
  if (pool == nullptr || _link.endpoints == nullptr) return;
  const tVector<nVQTESSP100::tUSBEndpointRecord>& records = _link.endpoints->records();
  tVector<iLeafResourcePool*> members;
  for (uint32_t i = 0; i < records.size() && !failed(status); ++i) {
    // The first record that names the endpoint describes it.
    const nVQTESSP100::tUSBEndpointRecord* record = &records[i];
    // If records 0 and 1 both name endpoint 4, two managers are made, with indexes 0 and 1, and
    // both are described by record 0.
    for (const nVQTESSP100::tUSBEndpointRecord& r : records) {
      if (r.endpointId == records[i].endpointId) {
        record = &r;
        break;
      }
    }
    auto* manager = _parts.keepObject<nVQTESSP100::tBraidEndpointManager>(
        kStage, i, "endpoint manager", status, _link.dispatcher, _link.pool, product(), _driver.deviceNode(), *record,
        status);
    if (failed(status)) return;
    // Held as the interface type because keepCounted deduces its argument types: the leaf pool is
    // then given an interface pointer, not one to the concrete manager.
    nVQTESSP100::iBraidEndpointManager* endpoint = manager;
    auto* leaf = keepCounted<nVQTESSP100::tBraidEndpointLeafPool>(kStage, nullptr, i, kExclusive, status, endpoint);
    // The list only borrows the leaf pools, which _parts keeps. A null leaf is left out; the loop
    // condition then sees the failed status and ends the loop.
    if (leaf != nullptr && !members.push_back(leaf)) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  }
  // The members join after the loop, in record order, so a manager that fails and returns early
  // leaves the outer pool without members instead of partly filled.
  for (iLeafResourcePool* member : members) pool->addMemberPool(member, status);
}

void tBraidBoardHardware::createDMMStage(tStatus2& status) {
  if (failed(status) || !isStudentDevice()) return;
  // The pool borrows the multimeter that createDevice made; _dmm stays the owner and has to
  // outlive the pool.
  keepCounted<tDMMLeafPool>(tStage::dmm, kDMMName, 0, kExclusive, status, _dmm.get());
}

}  // namespace nVQTESSL100
