// What the PLL of a Quartz or Jasper bridge board runs after each flush:
// a two-step handshake on board register 0x1C (0x10, then 0x20, then the
// board sets bit 7 when it is done), then the AI FIFO is cleared, since
// samples taken across the flush are no good. The one read of 0x1C
// between the two writes is kept: it is a bus access through the
// configuration port, which the board may rely on to see the first write.
//
// A zero flag asks for nothing; neither does a simulated board. Bit 7
// not set within 100 ms: kErrPLLPostFlushTimeout, and the FIFO is not cleared.
// No FIFO to clear: kErrPLLPostFlushNoAIFIFO (after the handshake).
#pragma once

#include <cstdint>

#include "primitives/input/iInputTimingInterfaces.h"
#include "qtm3runtime/pllPostFlush.h"
#include "regmaps/boardmaps/tQuartz.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tQuartzPLLPostFlushStrategy final : public tModuleObject, public nVQQTM3R100::iPLLPostFlushStrategy {
 public:
  static constexpr const char* kSource = "tQuartzPLLPostFlushStrategy";
  static constexpr uint32_t kLineNoBoard = 40;
  static constexpr uint32_t kLineNoFIFO = 71;
  static constexpr uint32_t kHandshakeLimitMilliseconds = 100;
  static constexpr uint8_t kFirstStep = 0x10;
  static constexpr uint8_t kSecondStep = 0x20;

  // Neither the map nor the FIFO is owned.
  tQuartzPLLPostFlushStrategy(uint32_t simulated, tQuartz* board, iInputFIFOPrimitive* aiFIFO)
      : _simulated(simulated), _board(board), _aiFIFO(aiFIFO) {}
  ~tQuartzPLLPostFlushStrategy() override = default;
  tQuartzPLLPostFlushStrategy(const tQuartzPLLPostFlushStrategy&) = delete;
  tQuartzPLLPostFlushStrategy& operator=(const tQuartzPLLPostFlushStrategy&) = delete;

  void postFlush(uint32_t flag, tStatus2& status) override;

 private:
  uint32_t _simulated;
  tQuartz* _board;
  iInputFIFOPrimitive* _aiFIFO;
};

}  // namespace nVQTESSP100
