/*
 * Adds fault reporting to the base controller's arm, disarm and event handling. _faultSubscribed
 * links the steps: arm sets it once the dispatcher has accepted the subscription, and disarm and
 * the destructor remove the subscription only while it is set. Incoming events are split by class
 * in onDeviceEvent, faults going to the first claimant and the rest to the base.
 */
#include "braid/output/tEduLAB_BraidQTM3OutputTimingControllerPrimitive.h"

#include "braid/client/braidClasses.h"
#include "support/status.h"

using namespace nVQBXL100;

namespace nVQTESSP100 {

namespace {
// The student device has one AO block and one power task, both object 0.
constexpr uint16_t kObjectId = 0;
constexpr uint32_t kSubscriptionFlag = 1;
}  // namespace

tEduLAB_BraidQTM3OutputTimingControllerPrimitive::tEduLAB_BraidQTM3OutputTimingControllerPrimitive(
    const tProductCapsRecord* caps, iMessageDispatcher* transport, iEventDispatcher* events, iBTIDPool* pool,
    tBraidQTM3OutputFIFOPrimitive* fifo, const tGUID* deviceGuid, uint16_t, nVQQTM3R100::iPLLPrimitive* pll,
    tStatus2& status)
    : tBraidQTM3OutputTimingControllerPrimitive(caps, transport, events, pool, fifo, deviceGuid, kObjectId, pll,
                                                status),
      _fault(this, kEventSubscriptionKind, nBraidClass::kEduLABEventSource, kObjectId, kFaultEvent, status,
             kSubscriptionFlag) {}

// Removal has to happen here: the subscription names this object as observer, and once the base
// destructor runs, onDeviceEvent no longer reaches this override.
tEduLAB_BraidQTM3OutputTimingControllerPrimitive::~tEduLAB_BraidQTM3OutputTimingControllerPrimitive() {
  if (_faultSubscribed != 0 && events() != nullptr) {
    tStatus2 dropped;
    events()->remove(_fault, dropped);
  }
  _faultSubscribed = 0;
}

void tEduLAB_BraidQTM3OutputTimingControllerPrimitive::arm(tStatus2& status) {
  if (failed(status)) return;
  tBraidQTM3OutputTimingControllerPrimitive::arm(status);
  // No rollback is needed at this point, since a failing base arm has already disarmed.
  if (failed(status)) return;
  // Arming again without a disarm in between must not add the subscription twice.
  if (_faultSubscribed == 0) {
    if (events() == nullptr) {
      setStatus(status, kErrMissingObject, kSource, __LINE__);
    } else {
      events()->add(_fault, status);
      if (!failed(status)) _faultSubscribed = 1;
    }
  }
  if (!failed(status)) {
    tBraidArguments<> none;
    reservedCall(reserver(), kObjectId, transport(),
                 none.request(nBraidClass::kEduLABPowerTaskStatus, kPowerTaskStatusMethod), tReplyReader{}, status);
  }
  if (failed(status)) {
    // disarm returns at once on a failed status, so it gets a fresh one; the caller keeps the
    // error that caused the rollback.
    tStatus2 rollback;
    disarm(rollback);
  }
}

void tEduLAB_BraidQTM3OutputTimingControllerPrimitive::disarm(tStatus2& status) {
  if (failed(status)) return;
  {
    tScratchStatus step(status);
    if (_faultSubscribed != 0 && events() != nullptr) {
      events()->remove(_fault, step);
      // A failed removal leaves the flag set, so a later disarm or the destructor tries again.
      if (!failed(step.status())) _faultSubscribed = 0;
    }
  }
  tScratchStatus step(status);
  tBraidQTM3OutputTimingControllerPrimitive::disarm(step);
}

uint32_t tEduLAB_BraidQTM3OutputTimingControllerPrimitive::onDeviceEvent(uint16_t classId, uint16_t objectId,
                                                                         uint16_t eventId, int32_t value,
                                                                         const uint8_t* payload,
                                                                         const uint8_t* payloadEnd,
                                                                         tStatus2& status) {
  if (failed(status)) return 0;
  if (classId != nBraidClass::kEduLABEventSource)
    return tBraidQTM3OutputTimingControllerPrimitive::onDeviceEvent(classId, objectId, eventId, value, payload,
                                                                    payloadEnd, status);
  // The fault travels in its own status, so the caller's status does not become failed because of
  // it.
  tStatus2 fault;
  const int32_t code = eduLABFaultCode(eventId, value);
  setStatus(fault, code, kSource, code == kErrStudentFaultWithoutCode ? kFaultWithoutCodeLine : __LINE__);
  // The atomic claimant is loaded once, so the null test and the call use the same pointer even if
  // the slot is emptied meanwhile.
  if (nVQQTM3R100::iPLLObserver* claimant = firstClaim()) claimant->onPLLEvent(fault);
  return 1;
}

}  // namespace nVQTESSP100
