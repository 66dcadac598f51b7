// The operations of the QTM3 maps that are more than their layout: the
// bounded handshakes on the timers' status words and the checked loads whose
// fields cannot hold every value a caller might pass.
#include "hob/time.h"
#include "qtm3/tDO.h"
#include "qtm3/tInTimer.h"
#include "qtm3/tOutTimer.h"
#include "support/tHardwarePollingTimer.h"

using nRegisterModel::failed;

namespace {

// Register handshakes wait one second at most.
constexpr uint64_t kHandshakeSeconds = 1;

}  // namespace

// The arm handshake. The timeout is an error only when bit 16 was never
// seen: a bit that came with the last read, however late, is a success.
bool tInTimer::waitForArmed(tStatus2* status) {
  if (failed(status)) return false;
  tHardwarePollingTimer timer(kHandshakeSeconds, kTimerSeconds, status, -201417);
  return timer.waitUntil([&] { return status00.readBit16(status) != 0 && !failed(status); });
}

bool tOutTimer::waitForStatusBit(uint32_t bit, uint32_t level, int32_t timeoutCode, tStatus2* status) {
  if (failed(status)) return false;
  if (bit > 31) {
    report(status, -50003, __LINE__);
    return false;
  }
  uint32_t wanted = level != 0 ? 1u : 0u;
  if (timeoutCode == 0) timeoutCode = tHardwarePollingTimer::kDefaultTimeoutCode;
  tHardwarePollingTimer timer(kHandshakeSeconds, kTimerSeconds, status, timeoutCode);
  return timer.waitUntil([&] { return ((status00.read(status) >> bit) & 1u) == wanted && !failed(status); });
}

void tOutTimer::setListCount(uint32_t count, tStatus2* status) {
  if (failed(status)) return;
  if (count == 0 || count > 256) {
    report(status, -50005, __LINE__);
    return;
  }
  reg26.setBits8To15(count - 1, status);
}

void tDO::programWatchdogLines(const uint8_t* codes, uint32_t lineCount, const uint8_t* groupEnables,
                               uint32_t groupCount, tStatus2* status) {
  if (failed(status)) return;
  if ((lineCount != 0 && codes == nullptr) || (groupCount != 0 && groupEnables == nullptr)) {
    report(status, -50004, __LINE__);
    return;
  }
  // The handle table names 32 lines, and four groups of eight fill 0x24.
  if (lineCount > 32 || groupCount > 4) {
    report(status, -50003, __LINE__);
    return;
  }
  for (uint32_t line = 0; line < lineCount; ++line) setField(watchdogLineHandle(line, status), codes[line], status);
  reg28.flush(status, false);
  reg2C.flush(status, false);
  uint32_t enables = 0;
  for (uint32_t group = 0; group < groupCount; ++group) enables |= uint32_t{groupEnables[group]} << (8 * group);
  reg24.set(enables, status);
  reg24.flush(status, false);
}
