#include "primitives/device/boardSelfTests.h"

#include "primitives/beryl/tLintelBerylQTM3Bus.h"
#include "primitives/quartz/tLintelQuartzQTM3Bus.h"
#include "regmaps/qtm3/tBrdServices.h"
#include "qtm3/bridge/tLintelQTM3Bus.h"
#include "support/status.h"
#include "support/statusCodes.h"

namespace nBoardSelfTests {

namespace {

// One value: written only when it differs from the soft copy or the
// register is dirty (the register's own write rule), then read back into the
// soft copy; a failed status reads as all ones and so never passes.
template <class tRegister>
bool writeAndCompare(tRegister& reg, uint32_t value, tStatus2& status) {
  reg.write(value, &status);
  const uint32_t read = reg.read(&status);
  if (failed(status)) return false;
  if (read == value) return true;
  setStatus(status, kErrSelfTestRegisterMismatch, kSource, __LINE__);
  return false;
}

template <class tRegister>
void walkOnesThenZeros(tRegister& reg, tStatus2& status) {
  for (uint32_t i = 0; i < 32; ++i) {
    if (!writeAndCompare(reg, 1u << i, status)) return;
  }
  for (uint32_t i = 0; i < 32; ++i) {
    if (!writeAndCompare(reg, ~(1u << i), status)) return;
  }
}

}  // namespace

void selfTestRegisters(tLintelQTM3Bus* bus, tStatus2& status) {
  if (failed(status)) return;
  if (bus == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  tBrdServices* services = bus->getBrdServices(status);
  if (failed(status)) return;
  if (services == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  walkOnesThenZeros(services->reg04, status);
}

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
    reg.refresh(&status);
    if (failed(status)) return;
    if (reg.softCopy() != pattern) {
      setStatus(status, kErrHardwareTimeout, kSource, __LINE__);
      return;
    }
  }
}

void selfTestBoardScratchRegister(tLintelBerylQTM3Bus* bus, uint32_t postLoadFlag, tStatus2& status) {
  if (failed(status) || postLoadFlag != 0) return;
  if (bus == nullptr || bus->boardMap() == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  walkOnesThenZeros(bus->boardMap()->vqCommonRegMap.reg0C, status);
}

}  // namespace nBoardSelfTests
