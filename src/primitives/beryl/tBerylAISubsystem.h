// The AI path of a Beryl board, built once by its board device and owned
// for the board's life: the QTM3 translator, the Beryl FIFO, the Beryl
// timing controller, the hardware-event notifier, the AI interrupt handler
// on the pushed status block (byte 24) and the Beryl front end. There is no
// hardware-timed single-point input on Beryl. The members are built in that
// order; a step that fails deletes what it made, leaves its member null,
// and the later steps do nothing. The handler is on the proxy exactly as
// long as it exists.
#pragma once

#include <cstdint>

#include "caps/tProductCapsRecord.h"
#include "primitives/beryl/tBerylAIInterruptHandler.h"
#include "primitives/beryl/tBerylAIScanningFrontEndPrimitive.h"
#include "primitives/beryl/tBerylAITimingControllerPrimitive.h"
#include "primitives/beryl/tBerylAI_FIFOPrimitive.h"
#include "primitives/beryl/tLintelBerylQTM3Bus.h"
#include "primitives/input/tInputHardwareEventNotifier.h"
#include "primitives/qtm3/input/tQTM3AITranslator.h"
#include "qtm3/bridge/tLintelInterruptProxy.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "qtm3runtime/hardwareEvents.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tBerylAISubsystem final : public tModuleObject {
 public:
  static constexpr const char* kSource = "tBerylAISubsystem";
  static constexpr uint32_t kLineNoProxy = 100;

  // None of the arguments is owned. `aiDataWindow` is the window the board
  // delivers its samples through (null: the FIFO's sample reads give
  // kErrMissingObject). A missing bus or dispatcher, or a bus without its
  // board block: kErrMissingObject; a bus without an AI block:
  // kErrNotAllowed; no interrupt proxy: kErrMissingObject, nothing built
  // after the notifier.
  tBerylAISubsystem(const tProductCapsRecord* product, tLintelBerylQTM3Bus* bus, iRegisterBus* aiDataWindow,
                    tQTM3AIInterruptDispatcher* dispatcher, tLintelInterruptProxy* proxy,
                    nVQQTM3R100::iPLLPrimitive* pll, uint32_t keepHardwareState, tStatus2& status);
  // The handler off the proxy, then the front end, handler, notifier,
  // controller, FIFO and translator.
  ~tBerylAISubsystem();
  tBerylAISubsystem(const tBerylAISubsystem&) = delete;
  tBerylAISubsystem& operator=(const tBerylAISubsystem&) = delete;

  tQTM3AITranslator* translator() const { return _translator.get(); }
  tBerylAI_FIFOPrimitive* fifo() const { return _fifo.get(); }
  tBerylAITimingControllerPrimitive* timingController() const { return _timingController.get(); }
  tInputHardwareEventNotifier* notifier() const { return _notifier.get(); }
  tLintelInterruptProxy* interruptProxy() const { return _proxy; }
  tBerylAIInterruptHandler* interruptHandler() const { return _handler.get(); }
  tBerylAIScanningFrontEndPrimitive* frontEnd() const { return _frontEnd.get(); }
  uint32_t keepHardwareState() const { return _keepHardwareState; }

 private:
  tModulePtr<tQTM3AITranslator> _translator;
  tModulePtr<tBerylAI_FIFOPrimitive> _fifo;
  tModulePtr<tBerylAITimingControllerPrimitive> _timingController;
  tModulePtr<tInputHardwareEventNotifier> _notifier;
  tLintelInterruptProxy* _proxy;
  tModulePtr<tBerylAIInterruptHandler> _handler;
  tModulePtr<tBerylAIScanningFrontEndPrimitive> _frontEnd;
  uint32_t _keepHardwareState;
};

}  // namespace nVQTESSP100
