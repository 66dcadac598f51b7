// The AI path of a Quartz bridge board, built once by its board device and
// owned for the board's life: the Quartz translator, the Quartz FIFO, the
// Quartz timing controller, the hardware-event notifier, the board's AI
// interrupt handler on its interrupt proxy, the Quartz single-point
// controller with its error resolver, and the Quartz front end. The members
// are built in that order; a step that fails deletes what it made, leaves
// its member null, and the later steps do nothing. The handler is on the
// proxy exactly as long as it exists.
//
// The Jasper AI subsystem is this one with the Jasper front end.
#pragma once

#include <cstdint>

#include "caps/tProductCapsRecord.h"
#include "primitives/input/tInputHardwareEventNotifier.h"
#include "primitives/qtm3/input/tQTM3AITranslator.h"
#include "primitives/qtm3/input/tQuartzAITranslator.h"
#include "primitives/quartz/tLintelQuartzQTM3Bus.h"
#include "primitives/quartz/tQuartzAIInterruptHandler.h"
#include "primitives/quartz/tQuartzAIScanningFrontEndPrimitive.h"
#include "primitives/quartz/tQuartzAITimingControllerPrimitive.h"
#include "primitives/quartz/tQuartzAI_FIFOPrimitive.h"
#include "primitives/quartz/tQuartzInputHWTSPControllerPrimitive.h"
#include "qtm3/bridge/tLintelInterruptProxy.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "qtm3runtime/hardwareEvents.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tQuartzAISubsystem : public tModuleObject {
 public:
  static constexpr const char* kSource = "tQuartzAISubsystem";
  static constexpr uint32_t kLineNoProxy = 107;
  // Where the handler reads the pushed block from: it reads 0x1A instead.
  static constexpr uint32_t kHandlerOffset = 0;

  // None of the arguments is owned. `singlePointA` and `singlePointB` go to
  // the single-point controller (its page size and transfer granule). A
  // missing bus or dispatcher: kErrMissingObject; a bus without an AI
  // block: kErrNotAllowed; no interrupt proxy: kErrMissingObject, nothing
  // built after the notifier.
  tQuartzAISubsystem(const tProductCapsRecord* product, tLintelQuartzQTM3Bus* bus, uint32_t singlePointA,
                     uint32_t singlePointB, tQTM3AIInterruptDispatcher* dispatcher, tLintelInterruptProxy* proxy,
                     nVQQTM3R100::iPLLPrimitive* pll, uint32_t keepHardwareState, tStatus2& status);
  // The front end and the single-point controller, the handler off the
  // proxy and deleted, then the notifier, controller, FIFO and translator.
  virtual ~tQuartzAISubsystem();
  tQuartzAISubsystem(const tQuartzAISubsystem&) = delete;
  tQuartzAISubsystem& operator=(const tQuartzAISubsystem&) = delete;

  tQTM3AITranslator* translator() const { return _translator.get(); }
  tQuartzAI_FIFOPrimitive* fifo() const { return _fifo.get(); }
  tQuartzAITimingControllerPrimitive* timingController() const { return _timingController.get(); }
  tInputHardwareEventNotifier* notifier() const { return _notifier.get(); }
  tQuartzInputHWTSPControllerPrimitive* singlePointController() const { return _singlePoint.get(); }
  tQuartzAI_HWTSPErrorResolver& errorResolver() { return _resolver; }
  tLintelInterruptProxy* interruptProxy() const { return _proxy; }
  tQuartzAIInterruptHandler* interruptHandler() const { return _handler.get(); }
  tQuartzAIScanningFrontEndPrimitive* frontEnd() const { return _frontEnd.get(); }
  uint32_t keepHardwareState() const { return _keepHardwareState; }

 protected:
  // Everything but the front end, which the caller then builds (it is the
  // family's); `noProxyLine` is where a missing proxy is reported.
  struct tWithoutFrontEnd {
    uint32_t noProxyLine;
  };
  tQuartzAISubsystem(const tProductCapsRecord* product, tLintelQuartzQTM3Bus* bus, uint32_t singlePointA,
                     uint32_t singlePointB, tQTM3AIInterruptDispatcher* dispatcher, tLintelInterruptProxy* proxy,
                     nVQQTM3R100::iPLLPrimitive* pll, uint32_t keepHardwareState, tWithoutFrontEnd path,
                     tStatus2& status);
  // Keeps a front end made by `new` (null: kErrOutOfMemory); one whose
  // construction failed is deleted.
  void keepFrontEnd(tQuartzAIScanningFrontEndPrimitive* frontEnd, tStatus2& status);

 private:
  tModulePtr<tQuartzAITranslator> _translator;
  tModulePtr<tQuartzAI_FIFOPrimitive> _fifo;
  tModulePtr<tQuartzAITimingControllerPrimitive> _timingController;
  tModulePtr<tInputHardwareEventNotifier> _notifier;
  tModulePtr<tQuartzInputHWTSPControllerPrimitive> _singlePoint;
  tQuartzAI_HWTSPErrorResolver _resolver;
  tLintelInterruptProxy* _proxy;
  tModulePtr<tQuartzAIInterruptHandler> _handler;
  tModulePtr<tQuartzAIScanningFrontEndPrimitive> _frontEnd;
  uint32_t _keepHardwareState;
};

}  // namespace nVQTESSP100
