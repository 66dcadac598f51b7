// The AI path of an Onyx, many-channel Onyx or Garnet board, built once by
// its board device and owned for the board's life: translator, input FIFO,
// input timing controller, hardware-event notifier, single-point controller
// with its error resolver, and the front end that the product record names
// by class. The members are built in that order; a step that fails leaves
// its member null, deletes what it had made, and the later steps do nothing.
// Destruction runs in reverse.
#pragma once

#include <cstdint>

#include "caps/tProductCapsRecord.h"
#include "primitives/input/tInputHardwareEventNotifier.h"
#include "primitives/qtm3/ai/tOnyxAIScanningFrontEndPrimitive.h"
#include "primitives/qtm3/input/tQTM3AITranslator.h"
#include "primitives/qtm3/input/tQTM3InputFIFOPrimitive.h"
#include "primitives/qtm3/input/tQTM3InputHWTSPControllerPrimitive.h"
#include "primitives/qtm3/input/tQTM3InputTimingControllerPrimitive.h"
#include "qtm3/bridge/tLintelInputHWTSPController.h"
#include "qtm3/bridge/tLintelQTM3Bus.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "qtm3runtime/hardwareEvents.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tQTM3AISubsystem : public tModuleObject {
 public:
  static constexpr const char* kSource = "tQTM3AISubsystem";

  // None of the arguments is owned. `singlePointA` and `singlePointB` go to
  // the single-point controller (its page size and transfer granule). A bus
  // without an AI block: kErrNotAllowed; no front-end class in the record:
  // kErrMissingObject; a class that is no Onyx-family front end:
  // kErrWrongClass (the object made is deleted again).
  tQTM3AISubsystem(const tProductCapsRecord* product, tLintelQTM3Bus* bus, uint32_t singlePointA,
                   uint32_t singlePointB, tQTM3AIInterruptDispatcher* dispatcher, nVQQTM3R100::iPLLPrimitive* pll,
                   tStatus2& status);
  virtual ~tQTM3AISubsystem();
  tQTM3AISubsystem(const tQTM3AISubsystem&) = delete;
  tQTM3AISubsystem& operator=(const tQTM3AISubsystem&) = delete;

  tQTM3AITranslator* translator() const { return _translator.get(); }
  tQTM3InputFIFOPrimitive* fifo() const { return _fifo.get(); }
  tQTM3InputTimingControllerPrimitive* timingController() const { return _timingController.get(); }
  tInputHardwareEventNotifier* notifier() const { return _notifier.get(); }
  tQTM3InputHWTSPControllerPrimitive* singlePointController() const { return _singlePoint.get(); }
  tQTM3AI_HWTSPErrorResolver& errorResolver() { return _resolver; }
  tOnyxAIScanningFrontEndPrimitive* frontEnd() const { return _frontEnd; }

 protected:
  // The front end by name, cast and attached; null on any failure.
  static tOnyxAIScanningFrontEndPrimitive* createFrontEnd(const tProductCapsRecord* product, tLintelQTM3Bus& bus,
                                                          tStatus2& status);
  // Through its class, as the broker made it.
  static void deleteFrontEnd(tOnyxAIScanningFrontEndPrimitive* frontEnd);

  tModulePtr<tQTM3AITranslator> _translator;
  tModulePtr<tQTM3InputFIFOPrimitive> _fifo;
  tModulePtr<tQTM3InputTimingControllerPrimitive> _timingController;
  tModulePtr<tInputHardwareEventNotifier> _notifier;
  tModulePtr<tQTM3InputHWTSPControllerPrimitive> _singlePoint;
  tQTM3AI_HWTSPErrorResolver _resolver;
  tOnyxAIScanningFrontEndPrimitive* _frontEnd = nullptr;
};

}  // namespace nVQTESSP100
