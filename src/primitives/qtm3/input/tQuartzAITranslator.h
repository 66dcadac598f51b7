// The AI translator of the Quartz and Jasper boards: the QTM3 AI block's
// operations, except that the sample size also sets the board's FIFO word
// width (Quartz register 0x14, an 8-bit strobe straight to the bus).
#pragma once

#include "primitives/qtm3/input/tQTM3AITranslator.h"
#include "regmaps/boardmaps/tQuartz.h"

namespace nVQTESSP100 {

class tQuartzAITranslator final : public tQTM3AITranslator {
 public:
  static constexpr const char* kSource = "tquartzaitranslator";
  static constexpr uint32_t kSampleSizeLine = 90;
  static constexpr uint32_t kNarrowWords = 4;
  static constexpr uint32_t kWideWords = 8;

  // None is owned.
  tQuartzAITranslator(tAI* ai, tQTM3AIInterruptDispatcher* dispatcher, tQuartz* board)
      : tQTM3AITranslator(ai, dispatcher), _board(board) {}

  // The first rule that applies: the second flag (word 4), the first flag
  // (word 3), then the size. The AI bus is read back in every case, a
  // refused size included.
  void setSampleSize(const tInputFIFOSettingsData& fifo, tStatus2& status) override;

 private:
  tQuartz* _board;
};

}  // namespace nVQTESSP100
