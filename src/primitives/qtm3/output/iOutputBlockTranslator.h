// The selects of an output block that its output timer does not hold: the
// AO block's and the correlated-DO block's translators implement it, so
// that the output timing controller and the output FIFO program either
// block without knowing which. Every operation takes the caller's status
// last and does nothing when it already holds an error.
#pragma once

#include <cstdint>

#include "status/tStatus2.h"

namespace nVQTESSP100 {

class iOutputBlockTranslator {
 public:
  virtual ~iOutputBlockTranslator() = default;

  // The block's selects to their idle values in the soft copies, once,
  // inside the controller's first programming pass; nothing is written.
  virtual void prepare(tStatus2& status) = 0;
  // Each a select value and a polarity (0 or 1) of the framework, written
  // at once.
  virtual void programTrigger1(uint32_t select, uint32_t polarity, tStatus2& status) = 0;
  virtual void programStartTrigger(uint32_t select, uint32_t polarity, uint32_t option, tStatus2& status) = 0;
  virtual void programTrigger2(uint32_t select, uint32_t polarity, tStatus2& status) = 0;
  // A 16-bit strobe of the block (not used by the timing controller).
  virtual void writeStrobe(uint16_t value, tStatus2& status) = 0;
  // Soft-copy edits only; finish writes them.
  virtual void undoTrigger2(tStatus2& status) = 0;
  virtual void undoTrigger1(uint32_t enable, tStatus2& status) = 0;
  virtual void undoStartTrigger(tStatus2& status) = 0;
  virtual void finish(tStatus2& status) = 0;
  // The code the output path reports for an error of this block.
  virtual int32_t getErrorCode() const = 0;
};

}  // namespace nVQTESSP100
