// The AI block's side of the generic input primitives: the timing-signal
// source selects in AI 0x2C and 0x30, the sample size and finite flag in
// AI 0x28, the data register 0x08, and AI interrupt sources 13 and 8 in the
// block's dispatcher. A select is checked whole (polarity, then select)
// before any soft copy changes, so a refused one leaves the block as it was.
// Registers are written only when their soft copy changed; every sequence
// ends with a read-back of the AI bus.
//
// The single-point resolvers of the AI block (tQTM3AI_HWTSPErrorResolver,
// tQuartzAI_HWTSPErrorResolver) live beside the hardware-timed single-point
// input controller that asks them; the AI subsystems embed them.
#pragma once

#include <cstdint>

#include "primitives/input/iInputTimingInterfaces.h"
#include "qtm3/bridge/tLintelInputHWTSPController.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "regmaps/qtm3/tAI.h"

namespace nVQTESSP100 {

class tQTM3AITranslator : public iInputBlockTranslator {
 public:
  static constexpr const char* kSource = "tqtm3aitranslator";
  static constexpr uint32_t kSampleSizeLine = 83;
  static constexpr uint32_t kSource13 = 13;
  static constexpr uint32_t kSource8 = 8;

  // Neither is owned; both are the AI block's.
  tQTM3AITranslator(tAI* ai, tQTM3AIInterruptDispatcher* dispatcher) : _ai(ai), _dispatcher(dispatcher) {}
  virtual ~tQTM3AITranslator() = default;

  void resetRegisters(tStatus2& status) override;
  void setSampleSize(const tInputFIFOSettingsData& fifo, tStatus2& status) override;
  uint16_t readData16(tStatus2& status) override;
  volatile uint8_t* data16Address() override {
    return _ai != nullptr && _dispatcher != nullptr ? _ai->reg08R16.directAddress() : nullptr;
  }
  uint32_t readData32(tStatus2& status) override;
  void setTriggerASelect(uint32_t select, uint32_t polarity, tStatus2& status) override;
  void setStartSelect(uint32_t select, uint32_t polarity, uint32_t enable, tStatus2& status) override;
  void setTriggerBSelect(uint32_t select, uint32_t polarity, uint32_t enable, tStatus2& status) override;
  void setClock2Select(uint32_t select, uint32_t polarity, tStatus2& status) override;
  void setClock1Select(uint32_t select, uint32_t polarity, uint32_t enable, tStatus2& status) override;
  void setFiniteFlag(uint32_t flag, tStatus2& status) override;
  int32_t errorForStatusBit11() override { return kErrInputTimerStatusBit11; }
  int32_t errorForStatusBit15() override { return kErrInputTimerStatusBit15; }
  void registerSource13Callbacks(iQTM3InterruptCallback* a, iQTM3InterruptCallback* b, tStatus2& status) override {
    bind(kSource13, a, b, status);
  }
  void enableSource13(tStatus2& status) override { enable(kSource13, true, status); }
  void disableSource13(tStatus2& status) override { enable(kSource13, false, status); }
  void acknowledgeSource13(tStatus2& status) override { acknowledge(kSource13, status); }
  void unregisterSource13Callbacks(tStatus2& status) override { unbind(kSource13, status); }
  void registerSource8Callbacks(iQTM3InterruptCallback* a, iQTM3InterruptCallback* b, tStatus2& status) override {
    bind(kSource8, a, b, status);
  }
  void enableSource8(tStatus2& status) override { enable(kSource8, true, status); }
  void disableSource8(tStatus2& status) override { enable(kSource8, false, status); }
  void acknowledgeSource8(tStatus2& status) override { acknowledge(kSource8, status); }
  void unregisterSource8Callbacks(tStatus2& status) override { unbind(kSource8, status); }

 protected:
  tAI* ai() const { return _ai; }
  // False (with kErrMissingObject) for a translator without its block.
  bool usable(tStatus2& status) const;

 private:
  void bind(uint32_t id, iQTM3InterruptCallback* a, iQTM3InterruptCallback* b, tStatus2& status);
  void enable(uint32_t id, bool on, tStatus2& status);
  void acknowledge(uint32_t id, tStatus2& status);
  void unbind(uint32_t id, tStatus2& status);
  void flushAndReadBack(tMapRegister& reg, tStatus2& status);

  tAI* _ai;
  tQTM3AIInterruptDispatcher* _dispatcher;
};

}  // namespace nVQTESSP100
