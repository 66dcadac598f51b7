/*
 * Passes routed field writes on to the register map, first telling the watchdog about those that
 * set its trigger line or timer switch, so that the two agree.
 */
#include "drivers/tBrdServicesRoutable.h"

namespace nVQTESSL100 {

uint32_t tBrdServicesRoutable::checkWatchdogLine(uint32_t value, tStatus2& status) {
  if (value <= kMaxWatchdogLine) return value;
  setStatus(status, kErrNotAllowed, kSource, __LINE__);
  return kNoWatchdogLine;
}

void tBrdServicesRoutable::tellWatchdog(nVQKAZ000::iWatchdogPrim* watchdog, uint32_t handle, uint32_t value,
                                        tStatus2& status) {
  if (watchdog == nullptr || failed(status)) return;
  if (handle == kWatchdogLineHandle) {
    const uint32_t line = checkWatchdogLine(value, status);
    if (!failed(status)) watchdog->setTimerParameter(line, status);
  } else if (handle == kWatchdogSwitchHandle) {
    watchdog->setTimerParameter(kNoWatchdogLine, status);
  }
}

void tBrdServicesRoutable::writeField(uint32_t handle, uint32_t value, tStatus2& status) {
  if (failed(status)) return;
  tellWatchdog(_watchdog, handle, value, status);
  // A line out of range, such as 8, ends here with kErrNotAllowed, and the register keeps its old
  // value.
  if (failed(status)) return;
  writeRegisterField(handle, value, status);
}

}  // namespace nVQTESSL100
