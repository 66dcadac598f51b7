#include "primitives/qtm3/dio/tQTM3DIOSubsystem.h"

#include "support/status.h"

namespace nVQTESSP100 {

namespace {

constexpr const char* kSource = "tQTM3DIOSubsystem";

// The PFI port's record counts one of its two groups of eight lines.
constexpr uint32_t kPfiRecordFactor = 2;
constexpr uint32_t kPfiGroups = 2;

// Port records 0 and 1, or null with the status set: a table that ends (or
// says it ends) before record 1 is not read past its end.
bool portRecords(const tProductCapsRecord* product, const tDigitalPortRecord*& port0,
                 const tDigitalPortRecord*& port1, tStatus2& status) {
  if (product == nullptr || product->dioPorts == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return false;
  }
  const tDigitalPorts& block = *product->dioPorts;
  if (block.ports == nullptr || block.portCount < 2 || block.ports[0] == nullptr || block.ports[1] == nullptr) {
    setStatus(status, kErrIndexOutOfRange, kSource, __LINE__);
    return false;
  }
  port0 = block.ports[0];
  port1 = block.ports[1];
  return true;
}

// A member that could not be had.
template <class T>
bool built(const tModulePtr<T>& member, tStatus2& status, uint32_t line) {
  if (member) return !failed(status);
  setStatus(status, kErrOutOfMemory, kSource, line);
  return false;
}

}  // namespace

tQTM3DIOSubsystem::tQTM3DIOSubsystem(tQTM3GeneralInterruptDispatcher* general, tDI* di, tDO* outputs,
                                     tTriggers* triggers, tBrdServices* services, const tProductCapsRecord* product,
                                     tGUID device, uint32_t simulated, tStatus2& status) {
  build(general, di, outputs, triggers, services, product, device, simulated, status);
}

void tQTM3DIOSubsystem::build(tQTM3GeneralInterruptDispatcher* general, tDI* di, tDO* outputs, tTriggers* triggers,
                              tBrdServices* services, const tProductCapsRecord* product, const tGUID& device,
                              uint32_t simulated, tStatus2& status) {
  _ports.resize(kPortCount, nullptr);
  _latchedPorts.resize(kPortCount, nullptr);
  _expiryTargets.resize(kPortCount, nullptr);
  _lineCounts.resize(kPortCount, 0);
  if (_ports.failed() || _latchedPorts.failed() || _expiryTargets.failed() || _lineCounts.failed()) {
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  }
  if (failed(status)) return;
  const tDigitalPortRecord* record0 = nullptr;
  const tDigitalPortRecord* record1 = nullptr;
  if (!portRecords(product, record0, record1, status)) return;

  _port0.reset(new tQTM3ImmedDigPrimitive(di, outputs, device, status));
  if (!built(_port0, status, __LINE__)) {
    _port0.reset();
    return;
  }
  _ports[0] = _port0.get();
  _expiryTargets[0] = _port0.get();
  _lineCounts[0] = record0->lineCount;

  _pfi.reset(new tQTM3PFIImmedDigPrimitive(triggers, device, status));
  if (!built(_pfi, status, __LINE__)) {
    _pfi.reset();
    return;
  }
  _ports[1] = _pfi.get();
  _expiryTargets[1] = _pfi.get();
  _lineCounts[1] = kPfiRecordFactor * record1->lineCount;

  const uint32_t port0Groups = (_lineCounts[0] + 7) / 8;
  _watchdogHardware.reset(
      new tQTM3WatchdogHardware(services, outputs, triggers, port0Groups, port0Groups + kPfiGroups));
  if (!built(_watchdogHardware, status, __LINE__)) return;

  _watchdog.reset(new tQTM3WatchdogPrimitive(_watchdogHardware.get(), status));
  if (!built(_watchdog, status, __LINE__)) {
    _watchdog.reset();
    return;
  }

  _handler.reset(new tQTM3WatchdogInterruptHandler(general, _watchdog.get(), _expiryTargets, _lineCounts,
                                                   _watchdogHardware.get(), status));
  if (!built(_handler, status, __LINE__)) {
    _handler.reset();
    return;
  }
  _watchdog->setInterruptHandler(_handler.get());
  _watchdog->reset(status);
  if (failed(status)) return;

  _latched0.reset(new tQTM3LatchedDigPrimitive(di));
  if (!built(_latched0, status, __LINE__)) return;
  _latchedPorts[0] = _latched0.get();
  _latched1.reset(new tQTM3PFILatchedDigPrimitive(di));
  if (!built(_latched1, status, __LINE__)) return;
  _latchedPorts[1] = _latched1.get();

  if (product->dioPorts->flags == 0) return;
  _hwTiming.reset(new tQTM3HWTimingControllerPrimitive(services, simulated));
  if (!built(_hwTiming, status, __LINE__)) return;
  _hwTiming->initialize(status);
  if (failed(status)) {
    _hwTiming.reset();
    return;
  }
  _swTiming.reset(new tQTM3SWTimingControllerPrimitive(services));
  if (!built(_swTiming, status, __LINE__)) return;
  _commRouting.reset(new tQTM3CommRoutingPrimitive(services, outputs, triggers, _port0.get(), status));
  if (!built(_commRouting, status, __LINE__)) {
    _commRouting.reset();
    return;
  }
  _pfiHelper.reset(new tQTM3PFIHelper(services));
  if (!built(_pfiHelper, status, __LINE__)) return;
  _pfiHelper->initialize(status);
  if (failed(status)) _pfiHelper.reset();
}

tQTM3DIOSubsystem::~tQTM3DIOSubsystem() {
  _pfiHelper.reset();
  _commRouting.reset();
  _swTiming.reset();
  _hwTiming.reset();
  for (size_t k = _latchedPorts.size(); k > 0; --k) _latchedPorts[k - 1] = nullptr;
  _latched1.reset();
  _latched0.reset();
  _handler.reset();
  _watchdog.reset();
  _watchdogHardware.reset();
  _expiryTargets.clear();
  _lineCounts.clear();
  for (size_t k = _ports.size(); k > 0; --k) _ports[k - 1] = nullptr;
  _pfi.reset();
  _port0.reset();
}

void tQTM3DIOSubsystem::setExtraTargets(uint32_t port, const tWatchdogTargetList& targets, tStatus2& status) {
  if (failed(status) || !_handler) return;
  _handler->setExtraTargets(port, targets, status);
}

void tQTM3DIOSubsystem::setWatchdogExpiryTargets(const tWatchdogTargetList& targets, tStatus2& status) {
  setExtraTargets(0, targets, status);
}

void tQTM3DIOSubsystem::setPFIWatchdogExpiryTargets(const tWatchdogTargetList& targets, tStatus2& status) {
  setExtraTargets(1, targets, status);
}

}  // namespace nVQTESSP100
