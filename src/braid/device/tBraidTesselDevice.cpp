/*
 * Brings up a USB board through a fixed table of steps and takes it down in the destructor. The
 * link and payload steps come first, because calibration, AI and change detection need the payload
 * limits they yield. The PLL follows and is handed to the post-flush strategy, AI, AO and CDIO.
 * Steps for parts that the product record lacks succeed and leave their member empty. Errors from
 * preparing the link wait in _deferred until the last step.
 */
#include "braid/device/tBraidTesselDevice.h"

#include "braid/ai/tBraidQTM3AISubsystem.h"
#include "braid/ao/tBraidMultiAO_DACPrimitive.h"
#include "braid/client/braidCall.h"
#include "braid/client/braidClasses.h"
#include "braid/client/usbControlMessage.h"
#include "braid/device/tBraidQTM3AnalogTriggerPrimitive.h"
#include "braid/device/tBraidTesselCalSubsystem.h"
#include "braid/digital/tBraidQTM3CDIOSubsystem.h"
#include "braid/digital/tBraidQTM3ChangeDetectionPrimitive.h"
#include "braid/digital/tBraidQTM3DIOSubsystem.h"
#include "braid/input/tBraidPLLPostFlushStrategy.h"
#include "braidtransport/simulatedEventDispatcher.h"
#include "primitives/device/tAnalogTriggerSourceAdaptor.h"
#include "primitives/device/tBaseAnalogTriggerPrimitive.h"
#include "qtm3runtime/pllFactory.h"
#include "support/status.h"
#include "support/statusCodes.h"
#include "support/tEfficientTimer.h"
#include "toolbox/driverParameters.h"

using namespace nVQBXL100;
using namespace nVQTESSP100;

namespace {
// Fixed transfer and object ids of the two link calls: the payload sizes
// go to object 1 under id 0, the link preparation to object 0 under id 1.
constexpr tRemoteObjectProxy sizeProxy(iMessageDispatcher* transport) { return {0, 1, transport}; }
constexpr tRemoteObjectProxy linkProxy(iMessageDispatcher* transport) { return {1, 0, transport}; }

// Asks the module's parameter object, or a temporary one when the module has no instance. The
// value starts at 0, which stepLink takes as permission to check for an update.
uint32_t readDisableAutoUpdate(tStatus2& status) {
  uint32_t value = 0;
  if (tGlobalDriverParametersImpl* parameters = tGlobalDriverParametersImpl::moduleInstance()) {
    parameters->getDisableAutoUpdate(value, status);
  } else {
    tGlobalDriverParametersImpl local;
    local.getDisableAutoUpdate(value, status);
  }
  return value;
}
}  // namespace

// The handle of the remote Global_Class calls.
struct tBraidTesselDevice::tGlobalClassProxy : tModuleObject {
  tGlobalClassProxy(iMessageDispatcher* t, uint32_t v) : transport(t), expectedVersion(v) {}
  bool isUpdateRequired(tStatus2& status) const {
    return Global_Class::isUpdateRequired(transport, expectedVersion, status);
  }
  iMessageDispatcher* transport;
  uint32_t expectedVersion;
};

// The order carries dependencies: payload sizes before calibration, the PLL before the strategy
// and the subsystems that take _pll, and the deferred status last. A step answers false to report
// failure and true when it has nothing to do.
const tBraidTesselDevice::tStep<tBraidTesselDevice> tBraidTesselDevice::kSteps[] = {
    {"transport", &tBraidTesselDevice::stepTransport},
    {"link", &tBraidTesselDevice::stepLink},
    {"payload sizes", &tBraidTesselDevice::stepPayloadSizes},
    {"calibration", &tBraidTesselDevice::stepCalibration},
    {"hardware verification", &tBraidTesselDevice::stepHardwareVerification},
    {"PLL", &tBraidTesselDevice::stepPLL},
    {"post-flush strategy", &tBraidTesselDevice::stepPostFlushStrategy},
    {"AI", &tBraidTesselDevice::stepAI},
    {"AO", &tBraidTesselDevice::stepAO},
    {"digital I/O", &tBraidTesselDevice::stepDigitalIO},
    {"analog trigger", &tBraidTesselDevice::stepAnalogTrigger},
    {"deferred status", &tBraidTesselDevice::stepDeferred},
};

// Only stores and checks the pointers; the device is first contacted in initializeHardware. A null
// expectedVersion is kept as 0.
tBraidTesselDevice::tBraidTesselDevice(uint32_t nodeId, const tGUID& deviceGuid, iMessageDispatcher* transport,
                                       iEventDispatcher* events, iBTIDPool* pool, const uint32_t* expectedVersion,
                                       tTesselDeviceContext* context, tStatus2& status)
    : tTesselDevice(nodeId, deviceGuid, context, status),
      _transport(transport),
      _events(events),
      _pool(pool),
      _expectedVersion(expectedVersion != nullptr ? *expectedVersion : 0) {
  if (failed(status)) return;
  if (_transport == nullptr || _events == nullptr || _pool == nullptr)
    setStatus(status, kErrMissingObject, kSource, __LINE__);
}

// The resets are explicit because their order matters. Subsystems go before the PLL and the event
// dispatcher they were given, and change detection goes before the DIO subsystem whose ports it
// was built with.
tBraidTesselDevice::~tBraidTesselDevice() {
  _analogTrigger.reset();
  _sourceAdaptor1.reset();
  _sourceAdaptor0.reset();
  _changeDetection.reset();
  _dio.reset();
  _cdio.reset();
  _ao.reset();
  _ai.reset();
  if (_pll != nullptr) {
    // A destructor has no caller to report to, so errors from destroying the PLL are dropped.
    tStatus2 dropped;
    nVQQTM3R100::tPLLPrimitiveFactory::destroyPLLPrimitive(_pll, dropped);
    _pll = nullptr;
  }
  // Released after the PLL, which was given a plain pointer to this strategy.
  _postFlush.reset();
  _calibration.reset();
  _global.reset();
  if (_ownEvents != nullptr) {
    tStatus2 dropped;
    tEventDispatcherFactory::destroyEventDispatcher(_ownEvents, dropped);
    _ownEvents = nullptr;
  }
  _transport = nullptr;
  _events = nullptr;
  _pool = nullptr;
}

void tBraidTesselDevice::initializeHardware(tStatus2& status) {
  if (failed(status)) return;
  // A repeated bring-up must not report the deferred error of an earlier one.
  _deferred.clear();
  runSteps(*this, kSteps, status);
}

bool tBraidTesselDevice::stepTransport(tStatus2& status) {
  if (_transport != nullptr) return true;
  setStatus(status, kErrNotAllowed, kSource, __LINE__);
  return false;
}

bool tBraidTesselDevice::stepLink(tStatus2& status) {
  // A simulated board gets its own event dispatcher, which replaces the one passed in for the
  // later steps. The early return skips the serial number, the update check and the link
  // preparation, so _global stays empty.
  if (simulatedFlag() != 0) {
    tEventDispatcherParameterSimulated parameters;
    parameters.nodeId = deviceContext()->nodeId;
    _ownEvents = tEventDispatcherFactory::createEventDispatcher(_transport, parameters, status);
    if (_ownEvents == nullptr) return false;
    _events = _ownEvents;
    return true;
  }
  {
    tUSBControlMessage message(deviceContext()->nodeId, status);
    tUSBSerialNumberPublisher::publish(message, status);
    if (failed(status)) return false;
  }
  if (!holdNew(_global, new tGlobalClassProxy(_transport, _expectedVersion), status, kSource, __LINE__))
    return false;
  const uint32_t disabled = readDisableAutoUpdate(status);
  if (failed(status)) return false;
  // The device is asked about its version only when updates are not disabled, as the left side of
  // the && decides first.
  if (disabled == 0 && _global->isUpdateRequired(status)) tControl::beginAutoUpdate(_transport, status);
  if (failed(status)) return false;
  // Whatever the device says to this is reported only at the end.
  mergeStatus(_deferred, status);
  if (!failed(_deferred)) tControl::prepareLink(linkProxy(_transport), _deferred);
  return true;
}

namespace {
// Gives the room left for payload in one endpoint frame, or 0 with an error. With an overhead of
// 12, say, a frame of 10 would come out as 65534 in 16 bits without the check.
uint16_t payloadSize(iMessageDispatcher* transport, uint8_t endpointAddress, uint16_t overhead,
                     tStatus2& status) {
  const uint16_t frame = tControl::getEndpointPayloadSize(sizeProxy(transport), endpointAddress, status);
  if (failed(status)) return 0;
  // A frame too small for the overhead would wrap to a huge payload, and
  // one that leaves less than the least payload could never carry a call.
  if (frame < overhead + tBraidTesselDevice::kMinimumPayload) {
    setStatus(status, kErrValueTooLarge, tBraidTesselDevice::kSource, __LINE__);
    return 0;
  }
  return static_cast<uint16_t>(frame - overhead);
}
}  // namespace

// Both results are zeroed first, so a failure cannot leave an older size behind. If the request
// size fails, the reply size is not asked for and both are 0.
void tBraidTesselDevice::askPayloadSizes(iMessageDispatcher* transport, uint8_t outEndpoint, uint8_t inEndpoint,
                                         uint16_t& maxRequestPayload, uint16_t& maxReplyPayload, tStatus2& status) {
  maxRequestPayload = 0;
  maxReplyPayload = 0;
  if (failed(status)) return;
  maxRequestPayload = payloadSize(transport, outEndpoint, kRequestFrameOverhead, status);
  if (failed(status)) return;
  maxReplyPayload = payloadSize(transport, inEndpoint, kReplyFrameOverhead, status);
}

bool tBraidTesselDevice::stepPayloadSizes(tStatus2& status) {
  // pipes[1] supplies the out endpoint for requests and pipes[0] the in endpoint for replies; just
  // the low byte is the address. Exchanging them would exchange the two limits.
  const tBusDescriptor* bus = productRecord()->bus;
  askPayloadSizes(_transport, static_cast<uint8_t>(bus->pipes[1] & 0xFF), static_cast<uint8_t>(bus->pipes[0] & 0xFF),
                  _maxRequestPayload, _maxReplyPayload, status);
  return !failed(status);
}

bool tBraidTesselDevice::stepCalibration(tStatus2& status) {
  // Tested here because the calibration subsystem treats a product without an EEPROM descriptor as
  // an error, while for the device it just means there is nothing to build.
  if (productRecord()->eeprom == nullptr || deviceContext()->calibration == nullptr) return true;
  return holdNew(_calibration,
                 new tBraidTesselCalSubsystem(_transport, _pool, productRecord(), deviceContext(),
                                              deviceContext()->calibration, _maxRequestPayload, _maxReplyPayload,
                                              status),
                 status, kSource, __LINE__);
}

void tBraidTesselDevice::verify(uint8_t btid, tStatus2& status) {
  tHardwareVerification::verify(tRemoteObjectProxy{btid, 0, _transport}, status);
}

// Entered with a cleared status after a first "not ready" answer, so returning at once counts as
// success. The caller's transfer id is used for all the attempts.
void tBraidTesselDevice::retryVerification(uint8_t btid, tStatus2& status) {
  // Only the student device takes time to become ready; any other board
  // that answers "not ready" goes on without it.
  if (productRecord()->studentBlock == nullptr) return;
  tEfficientTimer timer;
  timer.initializeAndStart(kVerificationLimitMilliseconds);
  for (;;) {
    // The limit is tested before an attempt, not during one, so a call that starts just in time
    // may finish after it.
    if (timer.hasExpired()) return void(setStatus(status, kErrTimeout, kSource, __LINE__));
    verify(btid, status);
    // Success and errors other than "not ready" both end the loop, and the status tells the caller
    // which it was.
    if (status.getCode() != kErrHardwareVerificationPending) return;
    // Cleared so that the next attempt, or the timeout, starts from a clean status and not from
    // the pending code.
    status.clear();
    tThreadUtility::sleep(kVerificationPauseMilliseconds, kTimerMilliseconds);
  }
}

// Uses a reserver made for this step alone. The inner block returns the transfer id before the
// reserver it came from is destroyed, and the destroy call is reached whether or not verification
// succeeded.
bool tBraidTesselDevice::stepHardwareVerification(tStatus2& status) {
  iBTIDReserver* reserver = makeAttachedReserver(_pool, kSource, status);
  if (reserver == nullptr) return false;
  {
    // No id to be had is an error of its own; the call is not made.
    tAutoBTIDReserver held(reserver, status);
    if (held.held()) {
      verify(held.btid(), status);
      if (status.getCode() == kErrHardwareVerificationPending) {
        status.clear();
        retryVerification(held.btid(), status);
      }
    }
  }
  tBTIDReserverFactory::destroy(reserver);
  return !failed(status);
}

bool tBraidTesselDevice::stepPLL(tStatus2& status) {
  // _pll stays null on such boards, and the later steps pass that null on to the subsystems they
  // build.
  if (!productRecord()->hasPLL()) return true;
  nVQQTM3R100::tPLLPrimitiveParameterBraid parameters;
  parameters.transport = _transport;
  parameters.eventDispatcher = _events;
  parameters.btidPool = _pool;
  parameters.simulated = simulatedFlag();
  _pll = nVQQTM3R100::tPLLPrimitiveFactory::createPLLPrimitive(parameters, status);
  return !failed(status);
}

bool tBraidTesselDevice::stepPostFlushStrategy(tStatus2& status) {
  if (_pll == nullptr || !(productRecord()->familyIs("qrtz") || productRecord()->familyIs("jspr"))) return true;
  _postFlush = tBraidPLLPostFlushStrategy::create(_transport, _pool, status);
  if (failed(status)) {
    _postFlush.reset();
    return false;
  }
  // The PLL gets a plain pointer while _postFlush keeps ownership, so the strategy must outlive
  // the PLL. If the PLL does not accept it, the strategy is dropped and the step fails.
  nVQQTM3R100::tPLLPrimitiveFactory::setPostFlushStrategy(_pll, _postFlush.get(), status);
  if (!failed(status)) return true;
  _postFlush.reset();
  return false;
}

bool tBraidTesselDevice::stepAI(tStatus2& status) {
  if (productRecord()->aiCaps == nullptr) return true;
  // The immediate transfer opens its tap on the device as it is made.
  const tBraidImmediateTransferConstruction immediate{deviceGuid(), 0};
  return holdNew(_ai,
                 new tBraidQTM3AISubsystem(productRecord(), _transport, _events, _pool, _maxReplyPayload,
                                           _maxRequestPayload, immediate, _pll, status),
                 status, kSource, __LINE__);
}

bool tBraidTesselDevice::stepAO(tStatus2& status) {
  if (productRecord()->aoCaps == nullptr) return true;
  // On a simulated board the AO block is left without its initial programming.
  return holdNew(_ao,
                 new tBraidMultiAO_DACPrimitive(productRecord(), &deviceGuid(), _transport, _events, _pool,
                                                simulatedFlag(), _pll, status),
                 status, kSource, __LINE__);
}

bool tBraidTesselDevice::stepDigitalIO(tStatus2& status) {
  if (productRecord()->dioPorts == nullptr) return true;
  // The plain pointer is kept beside the owning _dio because the CDIO wiring and the change
  // detection below need the concrete object.
  auto* dio = new tBraidQTM3DIOSubsystem(_transport, _events, _pool, productRecord(), status);
  if (!holdNew(_dio, dio, status, kSource, __LINE__)) return false;
  // Lies inside the DIO step, so a product without DIO ports gets no CDIO either, whatever its
  // cdioCaps say.
  if (productRecord()->cdioCaps != nullptr) {
    auto* cdio = new tBraidQTM3CDIOSubsystem(productRecord(), &deviceGuid(), _transport, _events, _pool, _pll, status);
    if (!holdNew(_cdio, cdio, status, kSource, __LINE__)) return false;
    // A failed link ends the bring-up; both bundles stay for the destructor.
    wireBraidCDIOSubsystem(*cdio, *dio, status);
    if (failed(status)) return false;
  }
  // The student device ends here, with no change detection.
  if (productRecord()->studentBlock != nullptr) return true;
  return holdNew(_changeDetection,
                 new tBraidQTM3ChangeDetectionPrimitive(_transport, _events, _pool, _maxReplyPayload,
                                                        dio->getCachedPort0(), dio->getCachedPFIPort(), status),
                 status, kSource, __LINE__);
}

bool tBraidTesselDevice::stepAnalogTrigger(tStatus2& status) {
  // aiCaps is tested first because the analog trigger entry is reached through it.
  if (productRecord()->aiCaps == nullptr || productRecord()->aiCaps->analogTrigger == nullptr) return true;
  return holdNew(_analogTrigger, new tBraidQTM3AnalogTriggerPrimitive(_transport, _pool, deviceContext(), status),
                 status, kSource, __LINE__);
}

bool tBraidTesselDevice::stepDeferred(tStatus2& status) {
  // A deferred link error fails the bring-up only now, when the other parts already exist; they
  // stay in place until the destructor. Clearing _deferred afterwards keeps the error from being
  // reported twice.
  mergeStatus(status, _deferred);
  _deferred.clear();
  return !failed(status);
}
