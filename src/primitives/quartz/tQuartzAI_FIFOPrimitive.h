// The AI FIFO of the Quartz and Jasper bridge boards: the QTM3 AI block's
// FIFO, whose samples pass through the board logic's own FIFO first. A
// clear therefore resets the board's FIFO before the block's (the 0x1B/0x1C
// handshakes, each waited for at most 100 ms), and the AI interrupt is the
// board's (0x1A), enabled and disabled beside the block's source 6.
//
// keepHardwareState (a driver that takes over a running board) leaves the
// board as it is: the constructor writes nothing and a clear skips the
// board reset.
#pragma once

#include <cstdint>

#include "primitives/qtm3/input/tQTM3InputFIFOPrimitive.h"
#include "regmaps/boardmaps/tQuartz.h"
#include "regmaps/qtm3/tAI.h"
#include "regmaps/qtm3/tBrdServices.h"

namespace nVQTESSP100 {

class tQuartzAI_FIFOPrimitive final : public tQTM3InputFIFOPrimitive {
 public:
  VQ_OBJECT_CASTS(tQuartzAI_FIFOPrimitive, tQTM3InputFIFOPrimitive)
  using tModuleObject::operator new;
  using tModuleObject::operator delete;
  static constexpr const char* kSource = "tQuartzAI_FIFOPrimitive";
  static constexpr uint32_t kLineStatusBit14 = 82;
  static constexpr uint32_t kLineStatusBit13 = 95;
  static constexpr uint32_t kLineResetTimeout = 191;
  static constexpr uint32_t kLineFlushTimeout = 222;
  static constexpr uint32_t kHandshakeLimitMilliseconds = 100;

  // Nothing is owned. Unless keepHardwareState is set: AI 0x1A bits 6..5
  // cleared and bit 11 set, board-services 0x0E bit 0 set, each flushed.
  // A missing board map, AI map or board-services map: kErrMissingObject.
  tQuartzAI_FIFOPrimitive(tQuartz* board, tAI* ai, tBrdServices* boardServices, tInTimerRecord* binding,
                          iInputBlockTranslator* translator, tQTM3InTimerInterruptDispatcher* dispatcher,
                          uint32_t keepHardwareState, tStatus2& status);
  ~tQuartzAI_FIFOPrimitive() override = default;

  // The board has no such state bits.
  uint32_t readStatusBit14(tStatus2& status) override;
  uint32_t readStatusBit13(tStatus2& status) override;
  // The board FIFO reset (unless keepHardwareState), the board FIFO
  // strobe (0x14: 128, then 0), then the block's clear.
  uint32_t clear(tStatus2& status) override;
  void enableInterrupt(tStatus2& status) override;
  void disableInterrupt(tStatus2& status) override;

  tQuartz* board() const { return _board; }
  uint32_t keepHardwareState() const { return _keepHardwareState; }

 private:
  void resetBoardFIFO(tStatus2& status);

  tQuartz* _board;
  uint32_t _keepHardwareState;
};

}  // namespace nVQTESSP100
