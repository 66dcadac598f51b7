/*
 * Drives the hardware and software timing modes of the accessory port through bits of the shared
 * register 0x12, plus data and busy reads from neighbouring registers. The hardware controller
 * must be enabled before startTransfer, and isBusy is then polled until it gives 0. Its enabled,
 * mode and started fields change only after a successful access. The software controller changes
 * its mode only while the hardware enable bit is clear, so disable the hardware one first.
 */
#include "primitives/qtm3/dio/tQTM3TimingControllerPrimitives.h"

#include "primitives/qtm3/dio/sharedServicesRegister.h"
#include "support/status.h"

namespace nVQTESSP100 {

namespace {

constexpr const char* kHWSource = "tQTM3HWTimingControllerPrimitive";
constexpr const char* kSWSource = "tQTM3SWTimingControllerPrimitive";

// Board services 0x12.
constexpr uint32_t kSoftwareMode = 0x01;
constexpr uint32_t kHardwareMode = 0x20;
constexpr uint32_t kStartPulse = 0x40;
constexpr uint32_t kHardwareEnable = 0x80;

}  // namespace

bool tQTM3HWTimingControllerPrimitive::usable(tStatus2& status) const {
  if (failed(status)) return false;
  if (_services == nullptr) {
    setStatus(status, kErrMissingObject, kHWSource, __LINE__);
    return false;
  }
  return true;
}

void tQTM3HWTimingControllerPrimitive::initialize(tStatus2& status) {
  if (!usable(status)) return;
  // Mask 0xA1 with value 0x21: both mode bits are set and the enable bit is cleared. A register
  // value of 0x98 becomes 0x39, so bits 3 and 4, the lines of tQTM3PFIHelper, survive.
  editShared12(*_services, kSoftwareMode | kHardwareMode | kHardwareEnable, kSoftwareMode | kHardwareMode, status);
}

void tQTM3HWTimingControllerPrimitive::enable(tStatus2& status) {
  if (!usable(status) || _enabled != 0) return;
  editShared12(*_services, kHardwareEnable, kHardwareEnable, status);
  // Recorded only on success, so a failed enable can be repeated instead of returning early.
  if (!failed(status)) _enabled = 1;
}

void tQTM3HWTimingControllerPrimitive::disable(tStatus2& status) {
  if (!usable(status) || _enabled == 0) return;
  editShared12(*_services, kHardwareEnable, 0, status);
  if (!failed(status)) _enabled = 0;
}

void tQTM3HWTimingControllerPrimitive::setMode(uint32_t mode, tStatus2& status) {
  if (!usable(status) || mode == _mode) return;
  // Modes other than 0 and 1 have no bit: nothing changes in the soft copy,
  // so nothing is written unless the register is dirty.
  const uint32_t mask = mode <= 1 ? kHardwareMode : 0;
  editShared12(*_services, mask, mode == 1 ? kHardwareMode : 0, status);
  if (!failed(status)) _mode = mode;
}

void tQTM3HWTimingControllerPrimitive::startTransfer(tStatus2& status) {
  if (!usable(status)) return;
  if (_enabled == 0) {
    setStatus(status, kErrAccessoryTimingState, kHWSource, __LINE__);
    return;
  }
  // The map clears the pulse bit in the soft copy after the write.
  editShared12(*_services, kStartPulse, kStartPulse, status);
  if (!failed(status)) _started = 1;
}

uint8_t tQTM3HWTimingControllerPrimitive::readData(tStatus2& status) {
  if (!usable(status)) return 0xFF;
  const uint8_t value = _services->reg10R.read(&status);
  // 0xFF may also be real data; only the status tells the two apart.
  return failed(status) ? 0xFF : value;
}

void tQTM3HWTimingControllerPrimitive::writeData(uint8_t value, tStatus2& status) {
  if (!usable(status)) return;
  _services->reg10W.write(value, &status);
  _services->readBack(&status);
}

uint32_t tQTM3HWTimingControllerPrimitive::isBusy(tStatus2& status) {
  if (!usable(status) || _started == 0) return 0;
  // A simulated device skips the register, so its first poll after a start already reports idle.
  if (_simulated == 0 && _services->reg16R.readBit0(&status) != 0 && !failed(status)) return 1;
  // A failed read answers 0 but leaves _started set, so the next poll with a good status asks the
  // register again.
  if (failed(status)) return 0;
  _started = 0;
  return 0;
}

int32_t tQTM3SWTimingControllerPrimitive::setMode(uint32_t mode, tStatus2& status) {
  if (failed(status)) return status.getCode();
  if (_services == nullptr) {
    setStatus(status, kErrMissingObject, kSWSource, __LINE__);
    return status.getCode();
  }
  tStatus2* bus = &status;
  // The scope spans the check, the edit and the read-back, so no other holder of this lock can set
  // the enable bit in between. The Locked variant is used below because the lock is already held.
  tShared12Scope shared(*_services);
  const uint32_t present = _services->reg12.read(bus);
  if (failed(status)) return status.getCode();
  // A reading of 0xA1 is refused, while 0x21 lets the mode change.
  if ((present & kHardwareEnable) != 0) {
    setStatus(status, kErrAccessoryTimingState, kSWSource, __LINE__);
    return status.getCode();
  }
  editShared12Locked(*_services, kSoftwareMode, mode == 1 ? kSoftwareMode : 0, status);
  const uint32_t readBack = _services->readBack(bus);
  return failed(status) ? status.getCode() : static_cast<int32_t>(readBack);
}

}  // namespace nVQTESSP100
