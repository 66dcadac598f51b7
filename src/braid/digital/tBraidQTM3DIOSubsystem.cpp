/*
 * Builds a board's digital I/O objects from its product record and hands them out as lists and
 * pointers. The constructor runs build(), which takes either the one-port student path or ports
 * followed by the watchdog, and then adds the accessory objects if the record's flags ask for
 * them. Smart pointers own the objects, while the port and target lists hold raw pointers to the
 * same objects, so a list must never outlive what it points to. One status runs through the whole
 * construction and the first failure ends it.
 */
#include "braid/digital/tBraidQTM3DIOSubsystem.h"

#include "support/status.h"

using namespace nVQBXL100;

namespace nVQTESSP100 {

namespace {

// The PFI port's record counts one of its two groups of eight lines.
constexpr uint32_t kPfiRecordFactor = 2;
// The width of the u32 watchdog masks: four groups of eight lines, the same limit
// tBraidWatchdogHardware sets with kMaxPort0Groups.
constexpr uint32_t kPort0MaxLines = 32;
constexpr uint32_t kLinesPerGroup = 8;

}  // namespace

tBraidQTM3DIOSubsystem::tBraidQTM3DIOSubsystem(iMessageDispatcher* transport, iEventDispatcher* events,
                                               iBTIDPool* pool, const tProductCapsRecord* product, tStatus2& status) {
  build(transport, events, pool, product, status);
}

// The steps depend on each other: the watchdog is built from the target and line-count lists that
// buildPorts fills, so the ports come first.
void tBraidQTM3DIOSubsystem::build(iMessageDispatcher* transport, iEventDispatcher* events, iBTIDPool* pool,
                                   const tProductCapsRecord* product, tStatus2& status) {
  if (failed(status)) return;
  // The digital block is required for the student device too, because its flags are read at the
  // end on both paths.
  if (product == nullptr || product->dioPorts == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  if (product->studentBlock != nullptr) {
    // The student device's one port is its digital controller's object 1.
    _ports.resize(1, nullptr);
    // The list reports a failed allocation through failed(), so this must be checked before slot 0
    // is written.
    if (_ports.failed()) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    if (failed(status)) return;
    if (!holdNew(_pfi, new tBraidTesselPFIImmedDigPrimitive(transport, pool, status), status, kSource, __LINE__))
      return;
    // Here the PFI-class port sits in slot 0, while on other boards it is in slot 1. The line and
    // target lists stay empty and no handler exists.
    _ports[0] = _pfi.get();
  } else {
    if (!buildPorts(transport, pool, product, status)) return;
    if (!buildWatchdog(transport, events, pool, status)) return;
  }
  // Any non-zero flags value selects the accessory objects, and both paths reach this test.
  if (product->dioPorts->flags != 0) buildAccessory(status);
}

bool tBraidQTM3DIOSubsystem::buildPorts(iMessageDispatcher* transport, iBTIDPool* pool,
                                        const tProductCapsRecord* product, tStatus2& status) {
  const tDigitalPortRecord* record0 = nullptr;
  const tDigitalPortRecord* record1 = nullptr;
  if (!dioPortRecords(product, record0, record1, kSource, status)) return false;
  // The watchdog's masks are u32 groups of eight: a wider port 0 has lines
  // no mask can name.
  if (record0->lineCount > kPort0MaxLines) {
    setStatus(status, kErrValueTooLarge, kSource, __LINE__);
    return false;
  }
  // All four lists get their full size before any primitive exists, so the slot assignments below
  // need no further allocation and one check covers them all. Slot 0 is port 0 and slot 1 is PFI
  // in each list.
  _ports.resize(kPortCount, nullptr);
  _lines.resize(kPortCount, nullptr);
  _expiryTargets.resize(kPortCount, nullptr);
  _lineCounts.resize(kPortCount, 0);
  if (_ports.failed() || _lines.failed() || _expiryTargets.failed() || _lineCounts.failed()) {
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return false;
  }
  if (!holdNew(_port0, new tBraidTesselImmedDigPrimitive(transport, pool, status), status, kSource, __LINE__))
    return false;
  _ports[0] = _port0.get();
  // The same primitive serves as immediate port and as expiry target, so there is one object per
  // port and no second owner.
  _expiryTargets[0] = _port0.get();
  _lineCounts[0] = record0->lineCount;
  if (!holdNew(_pfi, new tBraidTesselPFIImmedDigPrimitive(transport, pool, status), status, kSource, __LINE__))
    return false;
  _ports[1] = _pfi.get();
  _expiryTargets[1] = _pfi.get();
  // A record count of 8 gives 2 * 8 = 16 lines, the number the PFI primitive covers with its
  // default mask 0xFFFF.
  _lineCounts[1] = kPfiRecordFactor * record1->lineCount;
  if (!holdNew(_cached0, new tBraidSoftwareCachedImmedDigPrimitive(), status, kSource, __LINE__)) return false;
  if (!holdNew(_cached1, new tBraidSoftwareCachedImmedDigPrimitive(), status, kSource, __LINE__)) return false;
  // The cached lines go only into this list and not into the expiry targets, as they have no
  // device lines to drive.
  _lines[0] = _cached0.get();
  _lines[1] = _cached1.get();
  return true;
}

bool tBraidQTM3DIOSubsystem::buildWatchdog(iMessageDispatcher* transport, iEventDispatcher* events, iBTIDPool* pool,
                                           tStatus2& status) {
  // Rounded up, as the expiry planner counts port 0's groups.
  const uint32_t port0Groups = (_lineCounts[0] + kLinesPerGroup - 1) / kLinesPerGroup;
  // With 12 lines the rounding gives (12 + 7) / 8 = 2 groups, and with 32 it gives 4. Because
  // buildPorts refuses wider ports, the count stays within what the hardware accepts.
  if (!holdNew(_watchdogHardware, new tBraidWatchdogHardware(transport, pool, port0Groups, status), status, kSource,
               __LINE__))
    return false;
  if (!holdNew(_watchdog, new tQTM3WatchdogPrimitive(_watchdogHardware.get(), status), status, kSource, __LINE__))
    return false;
  if (!holdNew(_handler,
               new tBraidWatchdogInterruptHandler(transport, events, pool, _watchdog.get(), _watchdogHardware.get(),
                                                  _expiryTargets, _lineCounts, status),
               status, kSource, __LINE__))
    return false;
  // The handler needs the watchdog at construction, so the watchdog can learn of its handler only
  // afterwards.
  _watchdog->setInterruptHandler(_handler.get());
  // A failed reset makes this method return false, which skips the accessory objects, but the
  // watchdog objects built above stay in place.
  _watchdog->reset(status);
  return !failed(status);
}

void tBraidQTM3DIOSubsystem::buildAccessory(tStatus2& status) {
  if (failed(status)) return;
  if (!holdNew(_commRouting, new tBraidQTM3CommRoutingPrimitive(), status, kSource, __LINE__)) return;
  if (!holdNew(_hwTiming, new tBraidNullHWTimingController(), status, kSource, __LINE__)) return;
  if (!holdNew(_pfiHelper, new tBraidNullPFIHelper(), status, kSource, __LINE__)) return;
  // Nothing follows this step, so its result is not tested; a failure reaches the caller through
  // the status.
  holdNew(_swTiming, new tBraidNullSWTimingController(), status, kSource, __LINE__);
}

// Users go before what they use: the handler before the watchdog, the watchdog before its
// hardware, and each list before the primitives it points to. Keep that order when adding a
// member.
tBraidQTM3DIOSubsystem::~tBraidQTM3DIOSubsystem() {
  _swTiming.reset();
  _hwTiming.reset();
  _pfiHelper.reset();
  _commRouting.reset();
  _handler.reset();
  _watchdog.reset();
  _watchdogHardware.reset();
  _expiryTargets.clear();
  _lineCounts.clear();
  _lines.clear();
  _cached1.reset();
  _cached0.reset();
  _ports.clear();
  _pfi.reset();
  _port0.reset();
}

// Index 0 is port 0's slot, as in the expiry target list. Without a handler the status is left as
// it was, so the caller sees no error.
void tBraidQTM3DIOSubsystem::setWatchdogExpiryTargets(const tWatchdogTargetList& targets, tStatus2& status) {
  if (failed(status) || !_handler) return;
  _handler->setExtraTargets(0, targets, status);
}

// Index 1 is the PFI port's slot.
void tBraidQTM3DIOSubsystem::setPFIWatchdogExpiryTargets(const tWatchdogTargetList& targets, tStatus2& status) {
  if (failed(status) || !_handler) return;
  _handler->setExtraTargets(1, targets, status);
}

}  // namespace nVQTESSP100
