// The AI bundle of a USB board, as the board's bring-up builds it: the
// front end chosen by the product's family (the scanning one on Onyx
// boards, the Jasper table front end on Jasper boards, the plain table front
// end elsewhere), the remote input FIFO (the student device's on the student
// device, on FIFO object 0; FIFO object 2 elsewhere), the remote input
// timing controller over it with its hardware-event notifier, and the
// board's immediate-transfer primitive.
//
// Members are built in that order; a step that fails deletes what it made
// and leaves that member and every later one null.
#pragma once

#include <cstdint>

#include "braid/ai/tBraidQTM3AINonScanningFrontEndPrimitive.h"
#include "braid/ai/tBraidQTM3AIScanningFrontEndPrimitive.h"
#include "braid/input/tBraidInputImmediateTransferPrimitive.h"
#include "braid/input/tBraidQTM3InputFIFOPrimitive.h"
#include "braid/input/tBraidQTM3InputTimingControllerPrimitive.h"
#include "primitives/input/tInputHardwareEventNotifier.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tBraidQTM3AISubsystem final : public tModuleObject {
 public:
  static constexpr const char* kSource = "tBraidQTM3AISubsystem";
  // The device's input objects of the AI path.
  static constexpr uint16_t kAIFIFOObject = 2;
  static constexpr uint16_t kStudentFIFOObject = 0;
  static constexpr uint16_t kAITimingObject = 2;

  // None of the pointers is owned. `maxReplySize` and `immediate` are the
  // immediate transfer's; `maxPayload` bounds one front-end request.
  tBraidQTM3AISubsystem(const tProductCapsRecord* product, nVQBXL100::iMessageDispatcher* transport,
                        nVQBXL100::iEventDispatcher* events, nVQBXL100::iBTIDPool* pool, uint16_t maxReplySize,
                        uint32_t maxPayload, const tBraidImmediateTransferConstruction& immediate,
                        nVQQTM3R100::iPLLPrimitive* pll, tStatus2& status);
  // The immediate transfer, the notifier, the timing controller, the FIFO,
  // then the front end.
  ~tBraidQTM3AISubsystem();
  tBraidQTM3AISubsystem(const tBraidQTM3AISubsystem&) = delete;
  tBraidQTM3AISubsystem& operator=(const tBraidQTM3AISubsystem&) = delete;

  // Front end, timing controller, FIFO and immediate transfer all there.
  bool isComplete() const;

  tBaseAIScanningFrontEndPrimitive* frontEnd() const { return _frontEnd.get(); }
  tBraidQTM3InputFIFOPrimitive* fifo() const { return _fifo.get(); }
  tBraidQTM3InputTimingControllerPrimitive* timingController() const { return _timing.get(); }
  tInputHardwareEventNotifier* notifier() const { return _notifier.get(); }
  tBraidInputImmediateTransferPrimitive* immediateTransfer() const { return _immediate.get(); }

 private:
  tModulePtr<tBaseAIScanningFrontEndPrimitive> _frontEnd;
  tModulePtr<tBraidQTM3InputFIFOPrimitive> _fifo;
  tModulePtr<tBraidQTM3InputTimingControllerPrimitive> _timing;
  tModulePtr<tInputHardwareEventNotifier> _notifier;
  tModulePtr<tBraidInputImmediateTransferPrimitive> _immediate;
};

}  // namespace nVQTESSP100
