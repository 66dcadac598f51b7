/*
 * Connects and disconnects two signal routes by editing shared board registers and borrowing
 * port-0 lines, and records which reservations it holds. connect reserves route A's lines and
 * terminal before it programs a register; disconnect and resetRouting undo the programming first
 * and give the reservations back last. The recorded masks decide what a teardown may touch, so
 * they must change together with the reservers' state. Both reservers have to be set before
 * connect, while construction already resets the routing without them.
 */
#include "primitives/qtm3/dio/tQTM3CommRoutingPrimitive.h"

#include "primitives/qtm3/dio/sharedServicesRegister.h"
#include "qtm3/engine/mapLock.h"
#include "support/status.h"

namespace nVQTESSP100 {

namespace {

constexpr const char* kSource = "tQTM3CommRoutingPrimitive";

// Board services 0x12: route B's bit and route A's.
constexpr uint32_t kRouteBBit = 0x02;
constexpr uint32_t kRouteABit = 0x04;
// DO 0x00 while route A drives lines 0..2.
constexpr uint32_t kRouteADrive = 7;
// PFI 10's output select while route A routes it.
constexpr uint32_t kPfi10 = 10;
constexpr uint32_t kRouteASelect = 11;
// Lines 0..2 drive, line 4 receives.
constexpr uint32_t kDrivenLines = 0x07;
// Together with the driven lines this makes up the whole reservation: 0x07 | 0x10 = 0x17, the
// value of kRouteALines.
constexpr uint32_t kReceivedLines = 0x10;

iSync* selectLock(tTriggers& triggers) {
  tRegisterGroup* group = triggers.pfiSelectArray();
  return group != nullptr ? group->sync : nullptr;
}

}  // namespace

tQTM3CommRoutingPrimitive::tQTM3CommRoutingPrimitive(tBrdServices* services, tDO* outputs, tTriggers* triggers,
                                                     tQTM3ImmedDigPrimitive* port0, tStatus2& status)
    : _services(services), _do(outputs), _triggers(triggers), _port0(port0) {
  if (failed(status)) return;
  tSyncParameters lock;  // kind 1, variant 0: a lock without time limit
  int32_t code = 0;
  _lock = syncOpen(lock, &code);
  if (_lock == nullptr) {
    // A null lock whose code is not negative would otherwise carry no error, so that case gets one
    // of its own.
    setStatus(status, code < 0 ? code : kErrSupportAllocationFailed, kSource, __LINE__);
    return;
  }
  // Nothing is reserved yet, so this only clears the route bits in 0x12 and bit 0 of 0x14. A
  // missing map or port is reported from here, through usable.
  resetRouting(status);
}

tQTM3CommRoutingPrimitive::~tQTM3CommRoutingPrimitive() {
  if (_lock != nullptr) syncClose(_lock);
}

bool tQTM3CommRoutingPrimitive::usable(tStatus2& status) const {
  if (failed(status)) return false;
  if (_services == nullptr || _do == nullptr || _triggers == nullptr || _port0 == nullptr || _lock == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return false;
  }
  return true;
}

// Skips what an earlier connect still holds, so a repeated connect reserves nothing twice. A mask
// is set only after its reserver has accepted. If the lines are granted and the terminal is
// refused, the lines go back and the error stays in status.
bool tQTM3CommRoutingPrimitive::reserveRouteA(tStatus2& status) {
  bool tookLines = false;
  bool tookTrigger = false;
  if (_reservedLines == 0) {
    _lineReserver->reserve(kRouteALines, status);
    if (!failed(status)) {
      _reservedLines = kRouteALines;
      tookLines = true;
    }
  }
  if (!failed(status) && _reservedTrigger == 0) {
    _triggerReserver->reserve(kRouteATrigger, status);
    if (!failed(status)) {
      _reservedTrigger = kRouteATrigger;
      tookTrigger = true;
    }
  }
  if (!failed(status)) return true;
  // Only what this call took goes back; an earlier connect's stays.
  if (tookLines) {
    // status already carries the refusal, so the release runs under a status of its own.
    tScratchStatus release(status);
    _lineReserver->release(kRouteALines, release);
    _reservedLines = 0;
  }
  if (tookTrigger) {
    tScratchStatus release(status);
    _triggerReserver->release(kRouteATrigger, release);
    _reservedTrigger = 0;
  }
  return false;
}

void tQTM3CommRoutingPrimitive::programRouteA(tStatus2& status) {
  tStatus2* bus = &status;
  _port0->setLineKind(kReceivedLines, nVQHUQ100::kLineKindInput, status);
  editShared12(*_services, kRouteABit, kRouteABit, status);
  _do->reg00W.write(kRouteADrive, bus);
  _do->readBack(bus);
  _port0->setLineKind(kDrivenLines, nVQHUQ100::kLineKindOutput, status);
  if (failed(status)) return;
  tSyncScope selects(selectLock(*_triggers));
  // The select goes in before the drive bit, so PFI 10 starts driving with the route's source
  // already chosen.
  _triggers->arrayBA[kPfi10].write(kRouteASelect, bus);
  _triggers->regA4.writeBit10(1, bus);
  _triggers->readBack(bus);
}

void tQTM3CommRoutingPrimitive::programRouteB(bool connected, uint32_t bits12, tStatus2& status) {
  if (failed(status)) return;
  tStatus2* bus = &status;
  // Held to the end of the method, so 0x12's lock also covers the 0x14 edit and the read-back.
  tShared12Scope shared(*_services);
  editShared12Locked(*_services, bits12, connected ? bits12 : 0, status);
  {
    tSyncScope own(_lock);
    _services->reg14.writeBit0(connected ? 1 : 0, bus);
  }
  _services->readBack(bus);
}

// Undoes each half of route A only where its reservation is held, since lines not held may be in
// use elsewhere. An error on the lines does not keep the terminal from being switched off. The
// masks stay set for releaseRouteA.
void tQTM3CommRoutingPrimitive::teardownRouteA(tStatus2& status) {
  if (_reservedLines == kRouteALines) {
    tScratchStatus step(status);
    tStatus2* bus = step.pointer();
    _port0->setLineKind(kRouteALines, nVQHUQ100::kLineKindInput, step);
    editShared12(*_services, kRouteABit, 0, step);
    _do->reg00W.write(0, bus);
    _do->readBack(bus);
  }
  if (_reservedTrigger == kRouteATrigger) {
    tScratchStatus step(status);
    tStatus2* bus = step.pointer();
    // PFI 10's output select stays at the route's: the line is an input
    // again once its drive bit is off.
    tSyncScope selects(selectLock(*_triggers));
    _triggers->regA4.writeBit10(0, bus);
    _triggers->readBack(bus);
  }
}

// Forgets a reservation whatever the reserver reports, so the next connect asks for it again.
void tQTM3CommRoutingPrimitive::releaseRouteA(tStatus2& status) {
  if (_reservedLines != 0) {
    tScratchStatus step(status);
    if (_lineReserver != nullptr) _lineReserver->release(_reservedLines, step);
    _reservedLines = 0;
  }
  if (_reservedTrigger != 0) {
    tScratchStatus step(status);
    if (_triggerReserver != nullptr) _triggerReserver->release(_reservedTrigger, step);
    _reservedTrigger = 0;
  }
}

// Both reservers are required even for route B alone. With both routes asked for (3), a refused
// reservation for A ends the call before B is touched, and an error while programming A keeps
// programRouteB from writing.
void tQTM3CommRoutingPrimitive::connect(uint32_t route, tStatus2& status) {
  if (!usable(status)) return;
  if (_lineReserver == nullptr || _triggerReserver == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  if ((route & kRouteA) != 0 && !reserveRouteA(status)) return;
  if ((route & kRouteA) != 0) programRouteA(status);
  if ((route & kRouteB) != 0) programRouteB(true, kRouteBBit, status);
}

void tQTM3CommRoutingPrimitive::disconnect(uint32_t route, tStatus2& status) {
  if (!usable(status)) return;
  if ((route & kRouteA) != 0) teardownRouteA(status);
  if ((route & kRouteB) != 0) {
    // Route B's own bit: connect set bit 1, so bit 1 is what goes.
    tScratchStatus step(status);
    programRouteB(false, kRouteBBit, step);
  }
  // Last, so that lines and terminal stay reserved until their programming has been undone.
  if ((route & kRouteA) != 0) releaseRouteA(status);
}

void tQTM3CommRoutingPrimitive::resetRouting(tStatus2& status) {
  if (!usable(status)) return;
  teardownRouteA(status);
  {
    // Both routes' bits: after a reset neither route is connected, whatever
    // was held.
    tScratchStatus step(status);
    // 0x02 | 0x04 = 0x06 is the mask and 0 the value, so one edit clears both bits.
    programRouteB(false, kRouteBBit | kRouteABit, step);
  }
  releaseRouteA(status);
}

void tQTM3CommRoutingPrimitive::setLineReserver(nVQHUQ100::iDigitalLineReserver* reserver, tStatus2& status) {
  if (failed(status)) return;
  _lineReserver = reserver;
}

void tQTM3CommRoutingPrimitive::setTriggerReserver(nVQHUQ100::iDigitalLineReserver* reserver, tStatus2& status) {
  if (failed(status)) return;
  _triggerReserver = reserver;
}

}  // namespace nVQTESSP100
