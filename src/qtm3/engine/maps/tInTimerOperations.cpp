// The input timer's operations that are more than its layout: the bounded
// arm handshake on its status word.
#include "hob/time.h"
#include "regmaps/qtm3/tInTimer.h"
#include "support/status.h"
#include "support/tHardwarePollingTimer.h"

namespace {

// Register handshakes wait one second at most.
constexpr uint64_t kHandshakeSeconds = 1;

}  // namespace

// The timeout is an error only when bit 16 was never seen: a bit that came
// with the last read, however late, is a success.
bool tInTimer::waitForArmed(tStatus2* status) {
  if (failed(status)) return false;
  tHardwarePollingTimer timer(kHandshakeSeconds, kTimerSeconds, status, kErrInTimerArmTimeout);
  return timer.waitUntil([&] { return status00.readBit16(status) != 0 && !failed(status); });
}
