/*
 * Walks the handshake and the FIFO clear in a fixed order and leaves at the first failure, so the
 * clear is reached only once bit 7 has been seen set.
 */
#include "primitives/quartz/tQuartzPLLPostFlushStrategy.h"

#include "hob/time.h"
#include "support/status.h"
#include "support/tHardwarePollingTimer.h"

namespace nVQTESSP100 {

void tQuartzPLLPostFlushStrategy::postFlush(uint32_t flag, tStatus2& status) {
  // An error already in the status skips everything, so no register is touched.
  if (failed(status) || flag == 0 || _simulated != 0) return;
  if (_board == nullptr) {
    setStatus(status, kErrMissingObject, kSource, kLineNoBoard);
    return;
  }
  _board->reg1C.write(kFirstStep, &status);
  (void)_board->reg1C.read(&status);
  _board->reg1C.write(kSecondStep, &status);
  if (failed(status)) return;
  {
    tHardwarePollingTimer wait(kHandshakeLimitMilliseconds, kTimerMilliseconds, &status, kErrPLLPostFlushTimeout);
    // A failed read answers all ones: the loop then ends on the status.
    if (!wait.waitUntil([&] { return _board->reg1C.readBit7(&status) == 1; })) {
      wait.endWait();
      return;
    }
  }
  // A failed read looks like bit 7 set and ends the wait as a success, so the status must be
  // checked again before the FIFO is cleared.
  if (failed(status)) return;
  if (_aiFIFO == nullptr) {
    setStatus(status, kErrPLLPostFlushNoAIFIFO, kSource, kLineNoFIFO);
    return;
  }
  (void)_aiFIFO->clear(status);
}

}  // namespace nVQTESSP100
