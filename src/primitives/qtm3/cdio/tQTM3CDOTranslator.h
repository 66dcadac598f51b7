// The DO block's translator, for correlated digital output: the DO block's
// own trigger selects (DO 0x18: trigger 1 in bits 8..15, the start trigger
// in bits 16..23, trigger 2 in bits 25..31) as the output timing controller
// programs them, and the block's 16-bit strobe DO 0x30. A select is checked
// whole (polarity, then select) before its soft copy changes. It holds the
// DO block's timer record of the board bus, not owned.
#pragma once

#include <cstdint>

#include "primitives/qtm3/output/iOutputBlockTranslator.h"
#include "qtm3/bridge/tLintelQTM3Bus.h"
#include "regmaps/qtm3/tDO.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tQTM3CDOTranslator final : public tModuleObject, public iOutputBlockTranslator {
 public:
  static constexpr const char* kSource = "tQTM3CDOTranslator";

  // A record whose map is not a DO map, or none, gives kErrMissingObject and a
  // translator that refuses everything with it.
  tQTM3CDOTranslator(tOutTimerRecord* record, tStatus2& status);
  ~tQTM3CDOTranslator() override = default;
  tQTM3CDOTranslator(const tQTM3CDOTranslator&) = delete;
  tQTM3CDOTranslator& operator=(const tQTM3CDOTranslator&) = delete;

  // The DO block has no selects to idle: nothing.
  void prepare(tStatus2& status) override;
  // Polarity 0 or 1 and a select of the trigger's table, else kErrNotAllowed
  // and nothing written.
  void programTrigger1(uint32_t select, uint32_t polarity, tStatus2& status) override;
  void programStartTrigger(uint32_t select, uint32_t polarity, uint32_t option, tStatus2& status) override;
  void programTrigger2(uint32_t select, uint32_t polarity, tStatus2& status) override;
  // value & 0xFFF to strobe DO 0x30.
  void writeStrobe(uint16_t value, tStatus2& status) override;
  void undoTrigger2(tStatus2& status) override;
  void undoTrigger1(uint32_t enable, tStatus2& status) override;
  void undoStartTrigger(tStatus2& status) override;
  // DO 0x18 when dirty.
  void finish(tStatus2& status) override;
  int32_t getErrorCode() const override { return kErrCDOBlockError; }

  tDO* map() const { return _do; }
  tOutTimerRecord* record() const { return _record; }

 private:
  bool usable(tStatus2& status) const;
  void finishSelect(tStatus2& status);

  tOutTimerRecord* _record = nullptr;
  tDO* _do = nullptr;
};

}  // namespace nVQTESSP100
