/*
 * Builds a board's static digital objects in order of dependency and hands them out through lists
 * and getters. Ports come first because the watchdog parts and the comm routing are given pointers
 * to them; the expiry list and line counts are filled before the interrupt handler receives them.
 * A null member therefore means that construction stopped earlier or that the product lacks the
 * feature, and callers have to allow for it. Destruction walks the same chain backwards.
 */
#include "primitives/qtm3/dio/tQTM3DIOSubsystem.h"

#include "support/status.h"

namespace nVQTESSP100 {

namespace {

constexpr const char* kSource = "tQTM3DIOSubsystem";

// The PFI port's record counts one of its two groups of eight lines.
constexpr uint32_t kPfiRecordFactor = 2;
constexpr uint32_t kPfiGroups = 2;

}  // namespace

tQTM3DIOSubsystem::tQTM3DIOSubsystem(tQTM3GeneralInterruptDispatcher* general, tDI* di, tDO* outputs,
                                     tTriggers* triggers, tBrdServices* services, const tProductCapsRecord* product,
                                     tGUID device, uint32_t simulated, tStatus2& status) {
  build(general, di, outputs, triggers, services, product, device, simulated, status);
}

void tQTM3DIOSubsystem::build(tQTM3GeneralInterruptDispatcher* general, tDI* di, tDO* outputs, tTriggers* triggers,
                              tBrdServices* services, const tProductCapsRecord* product, const tGUID& device,
                              uint32_t simulated, tStatus2& status) {
  // Sized and filled with null before any object is built, so a construction that stops halfway
  // leaves two-entry lists with null for what was not reached.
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
  // Checked before the first object is made; the code below relies on both records and on
  // product->dioPorts being non-null.
  if (!dioPortRecords(product, record0, record1, kSource, status)) return;

  if (!holdNew(_port0, new tQTM3ImmedDigPrimitive(di, outputs, device, status), status, kSource, __LINE__)) return;
  _ports[0] = _port0.get();
  _expiryTargets[0] = _port0.get();
  _lineCounts[0] = record0->lineCount;

  if (!holdNew(_pfi, new tQTM3PFIImmedDigPrimitive(triggers, device, status), status, kSource, __LINE__)) return;
  _ports[1] = _pfi.get();
  _expiryTargets[1] = _pfi.get();
  // A record that counts 8 lines gives 2 * 8 = 16, both groups of the port.
  _lineCounts[1] = kPfiRecordFactor * record1->lineCount;

  // Rounds up to whole groups of eight: 32 lines give 39 / 8 = 4, and 9 lines give 2. With the two
  // PFI groups, the total passed for 32 lines is 6.
  const uint32_t port0Groups = (_lineCounts[0] + 7) / 8;
  if (!holdNew(_watchdogHardware,
               new tQTM3WatchdogHardware(services, outputs, triggers, port0Groups, port0Groups + kPfiGroups), status,
               kSource, __LINE__))
    return;

  if (!holdNew(_watchdog, new tQTM3WatchdogPrimitive(_watchdogHardware.get(), status), status, kSource, __LINE__))
    return;

  if (!holdNew(_handler,
               new tQTM3WatchdogInterruptHandler(general, _watchdog.get(), _expiryTargets, _lineCounts,
                                                 _watchdogHardware.get(), status),
               status, kSource, __LINE__))
    return;
  // Handler and watchdog refer to each other. The handler needs the watchdog at construction, so
  // the link back is set afterwards, and the reset runs only once both are joined.
  _watchdog->setInterruptHandler(_handler.get());
  _watchdog->reset(status);
  if (failed(status)) return;

  if (!holdNew(_latched0, new tQTM3LatchedDigPrimitive(di), status, kSource, __LINE__)) return;
  _latchedPorts[0] = _latched0.get();
  if (!holdNew(_latched1, new tQTM3PFILatchedDigPrimitive(di), status, kSource, __LINE__)) return;
  _latchedPorts[1] = _latched1.get();

  // Not an error: status stays good and the accessory members below stay null.
  if (product->dioPorts->flags == 0) return;
  if (!holdNew(_hwTiming, new tQTM3HWTimingControllerPrimitive(services, simulated), status, kSource, __LINE__))
    return;
  _hwTiming->initialize(status);
  if (failed(status)) {
    // Dropped so that the getter gives null and not a controller whose initialization failed.
    _hwTiming.reset();
    return;
  }
  if (!holdNew(_swTiming, new tQTM3SWTimingControllerPrimitive(services), status, kSource, __LINE__)) return;
  if (!holdNew(_commRouting, new tQTM3CommRoutingPrimitive(services, outputs, triggers, _port0.get(), status), status,
               kSource, __LINE__))
    return;
  if (!holdNew(_pfiHelper, new tQTM3PFIHelper(services), status, kSource, __LINE__)) return;
  _pfiHelper->initialize(status);
  if (failed(status)) _pfiHelper.reset();
}

// The order matters because later members hold pointers to earlier ones: the comm routing uses
// port 0, and the handler uses the watchdog and its hardware. List entries are nulled before the
// objects they point to are deleted.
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

// Without a handler the call does nothing and leaves status as it was. Index 0 is port 0 and index
// 1 the PFI port, as in the lists.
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

// Sets port0 and port1 only on success. source names the caller in the reported error. Fewer than
// two records, or a null one among the first two, counts as out of range.
bool dioPortRecords(const tProductCapsRecord* product, const tDigitalPortRecord*& port0,
                    const tDigitalPortRecord*& port1, const char* source, tStatus2& status) {
  if (product == nullptr || product->dioPorts == nullptr) {
    setStatus(status, kErrMissingObject, source, __LINE__);
    return false;
  }
  const tDigitalPorts& block = *product->dioPorts;
  if (block.ports == nullptr || block.portCount < 2 || block.ports[0] == nullptr || block.ports[1] == nullptr) {
    setStatus(status, kErrIndexOutOfRange, source, __LINE__);
    return false;
  }
  port0 = block.ports[0];
  port1 = block.ports[1];
  return true;
}

}  // namespace nVQTESSP100
