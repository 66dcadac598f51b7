// The output timing controller of the student device: the remote controller
// of its one AO block (always object 0, so always the AO translators), which
// also follows the device's fault events (class 3217, event 0xDEAD) from arm
// to disarm and, at each arm, asks the device's power task for its status
// (tEduLABPowerTaskStatus, class 3218, method 9). A fault event reaches the
// first claimant (the notifier's error side, or the bulk output transfer's
// error reporter) as a status holding the fault's own negative code, or
// kErrStudentFaultWithoutCode when the event carries none.
#pragma once

#include <cstdint>

#include "braid/client/braidClasses.h"
#include "braid/output/tBraidQTM3OutputTimingControllerPrimitive.h"

namespace nVQTESSP100 {

class tEduLAB_BraidQTM3OutputTimingControllerPrimitive final : public tBraidQTM3OutputTimingControllerPrimitive {
 public:
  VQ_OBJECT_CASTS(tEduLAB_BraidQTM3OutputTimingControllerPrimitive, tBraidQTM3OutputTimingControllerPrimitive)

  static constexpr const char* kSource = "tEduLAB_BraidQTM3OutputTimingControllerPrimitive";
  static constexpr uint32_t kFaultWithoutCodeLine = 188;
  static constexpr uint16_t kFaultEvent = kEduLABFaultEvent;
  static constexpr uint8_t kPowerTaskStatusMethod = 9;

  // As the base, with object id 0 whatever objectId says.
  tEduLAB_BraidQTM3OutputTimingControllerPrimitive(const tProductCapsRecord* caps,
                                                   nVQBXL100::iMessageDispatcher* transport,
                                                   nVQBXL100::iEventDispatcher* events, nVQBXL100::iBTIDPool* pool,
                                                   tBraidQTM3OutputFIFOPrimitive* fifo, const tGUID* deviceGuid,
                                                   uint16_t objectId, nVQQTM3R100::iPLLPrimitive* pll,
                                                   tStatus2& status);
  // Unsubscribes the fault events when subscribed (errors dropped).
  ~tEduLAB_BraidQTM3OutputTimingControllerPrimitive() override;

  // The base arm, then the fault subscription and the power-task status
  // request; a failure after the base arm disarms again.
  void arm(tStatus2& status) override;
  void disarm(tStatus2& status) override;
  uint32_t onDeviceEvent(uint16_t classId, uint16_t objectId, uint16_t eventId, int32_t value,
                         const uint8_t* payload, const uint8_t* payloadEnd, tStatus2& status) override;

  bool faultSubscribed() const { return _faultSubscribed != 0; }

 private:
  nVQBXL100::tEventSubscription _fault;
  uint32_t _faultSubscribed = 0;
};

}  // namespace nVQTESSP100
