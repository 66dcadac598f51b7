// The AO block's translator: the AO block's own trigger selects (register
// 0x48: trigger 1 in bits 8..15, the start trigger in bits 16..23, trigger 2
// in bits 25..31) as the output timing controller programs them, and the
// idle values of the block's configuration registers. It holds the AO
// block's timer record of the board bus, not owned.
#pragma once

#include <cstdint>

#include "primitives/qtm3/output/iOutputBlockTranslator.h"
#include "qtm3/bridge/tLintelQTM3Bus.h"
#include "regmaps/qtm3/tAO.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tQTM3AOTranslator final : public tModuleObject, public iOutputBlockTranslator {
 public:
  // A record whose map is not an AO map, or none, gives kErrMissingObject and a
  // translator that refuses everything with it.
  tQTM3AOTranslator(tOutTimerRecord* record, tStatus2& status);
  ~tQTM3AOTranslator() override = default;
  tQTM3AOTranslator(const tQTM3AOTranslator&) = delete;
  tQTM3AOTranslator& operator=(const tQTM3AOTranslator&) = delete;

  // 0x48 := 0, the configuration bytes := 0x80, 0x54, 0x56, 0x5C, 0x60,
  // 0x64, 0x68, 0x69, 0x6A and 0x6C := 0: soft copies, each marked dirty
  // where it changed; nothing written.
  void prepare(tStatus2& status) override;
  // Polarity 0 or 1 and a select of the trigger's table, else kErrNotAllowed
  // and nothing written.
  void programTrigger1(uint32_t select, uint32_t polarity, tStatus2& status) override;
  void programStartTrigger(uint32_t select, uint32_t polarity, uint32_t option, tStatus2& status) override;
  void programTrigger2(uint32_t select, uint32_t polarity, tStatus2& status) override;
  // value & 0xFFF to strobe 0x6E.
  void writeStrobe(uint16_t value, tStatus2& status) override;
  void undoTrigger2(tStatus2& status) override;
  void undoTrigger1(uint32_t enable, tStatus2& status) override;
  void undoStartTrigger(tStatus2& status) override;
  // 0x48 when dirty.
  void finish(tStatus2& status) override;
  int32_t getErrorCode() const override { return kErrAOBlockUnderflow; }

  tAO* map() const { return _ao; }

 private:
  bool usable(tStatus2& status) const;
  void finishSelect(tStatus2& status);

  tOutTimerRecord* _record = nullptr;
  tAO* _ao = nullptr;
};

}  // namespace nVQTESSP100
