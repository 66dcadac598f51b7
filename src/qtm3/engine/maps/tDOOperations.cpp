// The digital-output block's operations that are more than its layout: the
// watchdog line table, checked before anything changes so that it is never
// read past its end.
#include "regmaps/qtm3/tDO.h"
#include "support/status.h"

namespace {

// The handle table names 32 lines, and four groups of eight fill 0x24.
constexpr uint32_t kWatchdogLines = 32;
constexpr uint32_t kWatchdogGroups = 4;

}  // namespace

void tDO::programWatchdogLines(const uint8_t* codes, uint32_t lineCount, const uint8_t* groupEnables,
                               uint32_t groupCount, tStatus2* status) {
  if (failed(status)) return;
  if ((lineCount != 0 && codes == nullptr) || (groupCount != 0 && groupEnables == nullptr)) {
    report(status, kErrMissingObject, __LINE__);
    return;
  }
  if (lineCount > kWatchdogLines || groupCount > kWatchdogGroups) {
    report(status, kErrIndexOutOfRange, __LINE__);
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
