// The DI block's side of the generic input primitives, for correlated
// digital input: the four timing-signal selects in DI 0x0C, the sample width
// in DI 0x04, the finite flag in DI 0x00, the correlated word at DI 0x08, and
// DI interrupt sources 13 and 8 in the block's dispatcher. A select is
// checked whole (polarity, then select) before any soft copy changes, so a
// refused one leaves the block as it was. Registers are written only when
// their soft copy changed; every sequence ends with a read-back of the DI
// bus.
#pragma once

#include <cstdint>

#include "primitives/input/iInputTimingInterfaces.h"
#include "qtm3/bridge/tLintelQTM3Bus.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "regmaps/qtm3/tDI.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tQTM3CDITranslator final : public tModuleObject, public iInputBlockTranslator {
 public:
  static constexpr const char* kSource = "tQTM3CDITranslator";
  static constexpr uint32_t kSource13 = 13;
  static constexpr uint32_t kSource8 = 8;
  // DI 0x04 bits 14..15: 32-bit correlated-input samples.
  static constexpr uint32_t kFourByteSamples = 2;

  // The DI block's timer record of the board bus and its dispatcher, not
  // owned. A record whose map is not a DI map, or a null one, gives
  // kErrMissingObject and a translator that refuses everything with it.
  tQTM3CDITranslator(tQTM3DIInterruptDispatcher* dispatcher, tInTimerRecord* record, tStatus2& status);
  ~tQTM3CDITranslator() = default;
  tQTM3CDITranslator(const tQTM3CDITranslator&) = delete;
  tQTM3CDITranslator& operator=(const tQTM3CDITranslator&) = delete;

  void resetRegisters(tStatus2& status) override;
  // The width is port 0's correlated-input format: nothing here.
  void setSampleSize(const tInputFIFOSettingsData& fifo, tStatus2& status) override;
  uint16_t readData16(tStatus2& status) override;
  volatile uint8_t* data16Address() override { return _di != nullptr ? _di->reg08R16.directAddress() : nullptr; }
  uint32_t readData32(tStatus2& status) override;
  void setTriggerASelect(uint32_t select, uint32_t polarity, tStatus2& status) override;
  void setStartSelect(uint32_t select, uint32_t polarity, uint32_t enable, tStatus2& status) override;
  void setTriggerBSelect(uint32_t select, uint32_t polarity, uint32_t enable, tStatus2& status) override;
  void setClock2Select(uint32_t select, uint32_t polarity, tStatus2& status) override;
  // The DI block has no clock-1 select.
  void setClock1Select(uint32_t select, uint32_t polarity, uint32_t enable, tStatus2& status) override;
  void setFiniteFlag(uint32_t flag, tStatus2& status) override;
  int32_t errorForStatusBit11() override { return kErrDIInputTimerStatusBit11; }
  int32_t errorForStatusBit15() override { return kErrCDIInputTimerStatusBit15; }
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

  tDI* map() const { return _di; }

 private:
  bool usable(tStatus2& status) const;
  void finishSelect(tStatus2& status);
  void bind(uint32_t id, iQTM3InterruptCallback* a, iQTM3InterruptCallback* b, tStatus2& status);
  void enable(uint32_t id, bool on, tStatus2& status);
  void acknowledge(uint32_t id, tStatus2& status);
  void unbind(uint32_t id, tStatus2& status);

  tQTM3DIInterruptDispatcher* _dispatcher = nullptr;
  tInTimerRecord* _record = nullptr;
  tDI* _di = nullptr;
};

}  // namespace nVQTESSP100
