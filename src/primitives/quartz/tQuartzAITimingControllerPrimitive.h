// The input timing controller of the Quartz and Jasper bridge boards: the
// QTM3 one, with the board told of every source-9 event of a finite task
// (count mode 2) through 0x1B, and a status check that looks only at the
// in-timer's bit 11 (the board's FIFO reports its own overflow).
#pragma once

#include <cstdint>

#include "primitives/qtm3/input/tQTM3InputTimingControllerPrimitive.h"
#include "regmaps/boardmaps/tQuartz.h"

namespace nVQTESSP100 {

class tQuartzAITimingControllerPrimitive final : public tQTM3InputTimingControllerPrimitive {
 public:
  VQ_OBJECT_CASTS(tQuartzAITimingControllerPrimitive, tQTM3InputTimingControllerPrimitive)
  using tModuleObject::operator new;
  using tModuleObject::operator delete;
  static constexpr const char* kSource = "tQuartzAITimingControllerPrimitive";
  static constexpr uint32_t kStatusBit11Line = 106;
  static constexpr int32_t kFiniteCountMode = 2;

  // As the QTM3 controller; the board map is not owned (null: the
  // observer's event writes nothing).
  tQuartzAITimingControllerPrimitive(tQuartz* board, tBrdServices* boardServices, tInTimerRecord* binding,
                                     iInputBlockTranslator* translator, tQTM3AIInterruptDispatcher* dispatcher,
                                     iInputFIFOPrimitive* fifo, nVQQTM3R100::iPLLPrimitive* pll, tStatus2& status)
      : tQTM3InputTimingControllerPrimitive(boardServices, binding, translator, dispatcher,
                                            dispatcher != nullptr ? &dispatcher->inTimer() : nullptr, fifo, pll,
                                            status),
        _board(board) {}
  ~tQuartzAITimingControllerPrimitive() override = default;

  void commit(tStatus2& status) override;
  void uncommit(tStatus2& status) override;
  void checkStatus(tStatus2& status) override;

  iInputTimingEventSink& boardObserver() { return _observer; }

 private:
  class tBoardObserver final : public iInputTimingEventSink {
   public:
    explicit tBoardObserver(tQuartzAITimingControllerPrimitive& owner) : _owner(owner) {}
    uint32_t onInterrupt() override { return 2; }
    // In dispatch: nothing to report an error to.
    void onEvent() override {
      tStatus2 dropped;
      if (_owner._board != nullptr) _owner._board->reg1B.write(1, &dropped);
    }

   private:
    tQuartzAITimingControllerPrimitive& _owner;
  };

  tQuartz* _board;
  tBoardObserver _observer{*this};
};

}  // namespace nVQTESSP100
