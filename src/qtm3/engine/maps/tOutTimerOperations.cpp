// The output timer's operations that are more than its layout: the bounded
// waits on its status word, and the list count its 8-bit field cannot hold
// every value of.
#include "hob/time.h"
#include "regmaps/qtm3/tOutTimer.h"
#include "support/status.h"
#include "support/tHardwarePollingTimer.h"

namespace {

// Register handshakes wait one second at most.
constexpr uint64_t kHandshakeSeconds = 1;
// Bits 8..15 of 0x26 take a list count of 1 to 256 as count - 1.
constexpr uint32_t kLargestListCount = 256;

}  // namespace

bool tOutTimer::waitForStatusBit(uint32_t bit, uint32_t level, int32_t timeoutCode, tStatus2* status) {
  if (failed(status)) return false;
  if (bit > 31) {
    report(status, kErrIndexOutOfRange, __LINE__);
    return false;
  }
  uint32_t wanted = level != 0 ? 1u : 0u;
  if (timeoutCode == 0) timeoutCode = tHardwarePollingTimer::kDefaultTimeoutCode;
  tHardwarePollingTimer timer(kHandshakeSeconds, kTimerSeconds, status, timeoutCode);
  return timer.waitUntil([&] { return ((status00.read(status) >> bit) & 1u) == wanted && !failed(status); });
}

void tOutTimer::setListCount(uint32_t count, tStatus2* status) {
  if (failed(status)) return;
  if (count == 0 || count > kLargestListCount) {
    report(status, kErrValueTooLarge, __LINE__);
    return;
  }
  reg26.setBits8To15(count - 1, status);
}
