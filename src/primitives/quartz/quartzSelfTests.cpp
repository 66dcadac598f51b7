/*
 * Writes each data-line pattern to one board register, reads it back and stops at the first
 * mismatch or failed status.
 */
#include "primitives/quartz/quartzSelfTests.h"

#include "primitives/quartz/tLintelQuartzQTM3Bus.h"

namespace nBoardSelfTests {

void selfTestBoardRegister(tLintelQuartzQTM3Bus* bus, tStatus2& status) {
  if (failed(status)) return;
  if (bus == nullptr || bus->quartz() == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  const tConfigPortRegisterWindow* window = bus->configPortWindow();
  if (window == nullptr || window->windowBus() == nullptr) return;
  auto& reg = bus->quartz()->reg0C;
  for (uint8_t pattern : kDataLinePatterns) {
    reg.set(pattern, &status);
    reg.flush(&status, false);
    // The refresh replaces the soft copy, so the comparison below sees what the register returned,
    // not the value just set.
    reg.refresh(&status);
    if (failed(status)) return;
    if (reg.softCopy() != pattern) {
      setStatus(status, kErrHardwareTimeout, kSource, __LINE__);
      return;
    }
  }
}

}  // namespace nBoardSelfTests
