// The input timing controller of a Beryl board: the QTM3 one, which also
// programs the board's converter timing (single-chip I/O 0x10: the timing
// mode, the start-trigger and PLL-follow bits; 0x70/0x74: clock A's counts)
// and the trigger block's first select (0xCF), waits in commit until the
// converter timing has taken its settings (0x10 bit 0, at most a second),
// and lets the converters settle between arm and start (the arm delay).
// While a finite task (count mode 2) runs, each source-9 event pulses 0x10
// bit 0.
#pragma once

#include <cstdint>

#include "primitives/beryl/tLintelBerylQTM3Bus.h"
#include "primitives/qtm3/input/tQTM3InputTimingControllerPrimitive.h"
#include "regmaps/boardmaps/tBerylSyeoRegMap.h"
#include "regmaps/qtm3/tTriggers.h"
#include "support/tPreciseTimer.h"

namespace nVQTESSP100 {

class tBerylAITimingControllerPrimitive final : public tQTM3InputTimingControllerPrimitive {
 public:
  VQ_OBJECT_CASTS(tBerylAITimingControllerPrimitive, tQTM3InputTimingControllerPrimitive)
  using tModuleObject::operator new;
  using tModuleObject::operator delete;
  static constexpr const char* kSource = "tBerylAITimingControllerPrimitive";
  static constexpr uint32_t kStatusBit11Line = 264;
  static constexpr int32_t kFiniteCountMode = 2;
  // The converters' settling between arm and start, in time unit 2.
  static constexpr uint64_t kArmDelay = 1;
  static constexpr int32_t kArmDelayUnit = kTimerMicroseconds;
  // The busy wait of commit, in seconds.
  static constexpr uint64_t kBusyLimitSeconds = 1;

  // The board-services map, the AI in-timer, the single-chip I/O block and
  // the trigger block are the bus's; none of the arguments is owned. A bus
  // without its board block: kErrMissingObject.
  tBerylAITimingControllerPrimitive(tLintelBerylQTM3Bus* bus, iInputBlockTranslator* translator,
                                    tQTM3AIInterruptDispatcher* dispatcher, iInputFIFOPrimitive* fifo,
                                    nVQQTM3R100::iPLLPrimitive* pll, tStatus2& status);
  ~tBerylAITimingControllerPrimitive() override = default;

  void commit(tStatus2& status) override;
  void arm(tStatus2& status) override;
  void start(tStatus2& status) override;
  void uncommit(tStatus2& status) override;
  void checkStatus(tStatus2& status) override;

  // The converter timing mode that commit programs for these settings
  // (0x10 bits 10..9): 2 a start with the arm, 3 settings word 33 (the
  // record's last word), 1 an external clock 2 or an in-timer source
  // select, else 0.
  static uint32_t timingMode(const tInputTimingSettingsData& settings, const uint32_t* routes,
                             const tInputTimingProgram& program);
  // The trigger select's code for a start source (route 8); false for a
  // source without one.
  static bool startSelectCode(uint32_t route, uint32_t& code);

  iInputTimingEventSink& boardObserver() { return _observer; }
  const tPreciseTimer& armDelay() const { return _armDelay; }

 private:
  class tBoardObserver final : public iInputTimingEventSink {
   public:
    explicit tBoardObserver(tBerylAITimingControllerPrimitive& owner) : _owner(owner) {}
    uint32_t onInterrupt() override { return 2; }
    // In dispatch: nothing to report an error to. The map clears the pulse
    // bits in its soft copy after the write.
    void onEvent() override {
      tStatus2 dropped;
      if (_owner._board != nullptr) _owner._board->reg10.writeBit0(1, &dropped);
    }

   private:
    tBerylAITimingControllerPrimitive& _owner;
  };

  bool hasBoard(tStatus2& status) const;

  tBoardObserver _observer{*this};
  tBerylSyeoRegMap* _board;
  tTriggers* _triggers;
  tPreciseTimer _armDelay;
};

}  // namespace nVQTESSP100
