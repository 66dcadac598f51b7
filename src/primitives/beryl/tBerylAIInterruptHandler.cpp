/*
 * Tells the notifier's FIFO sink first, then acknowledges the board; a byte with bit 3 clear, such
 * as 0xF7, reaches neither and gives false.
 */
#include "primitives/beryl/tBerylAIInterruptHandler.h"

#include "support/status.h"

namespace nVQTESSP100 {

bool tBerylAIInterruptHandler::handle(uint8_t statusByte, tStatus2& status) {
  if (failed(status) || (statusByte & kAIPending) == 0) return false;
  if (_notifier != nullptr) {
    iInputTimingEventSink& sink = _notifier->fifoSink();
    (void)sink.onInterrupt();
    sink.onEvent();
  }
  if (_board != nullptr) _board->reg14.writeBit8(1, &status);
  return true;
}

}  // namespace nVQTESSP100
