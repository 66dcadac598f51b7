// The USB board driver's own commands: one row per code it answers itself;
// every other code goes, unchanged, to the base's dispatcher, so the board
// keeps the base's load, stop, recreate, product-id and EEPROM commands.
#include "braid/client/braidClasses.h"
#include "braid/device/tBraidTesselCalSubsystem.h"
#include "braid/device/tBraidTesselDevice.h"
#include "braid/drivers/braidDriverCommands.h"
#include "braid/drivers/tBraidTesselDriver.h"
#include "caps/tProductCapsRecord.h"
#include "drivers/tDriverLoadFailureResourcePool.h"
#include "support/status.h"

namespace nVQTESSL100 {

constexpr tBraidTesselDriver::tCommandRow tBraidTesselDriver::kCommands[] = {
    {1, &tBraidTesselDriver::commandRestartOverLink},
    {16, &tBraidTesselDriver::commandHeldFailure},
    {23, &tBraidTesselDriver::commandAutoUpdate},
    {25, &tBraidTesselDriver::commandRawBraidCall},
    {26, &tBraidTesselDriver::commandRawControlTransfer},
    {32, &tBraidTesselDriver::commandHardwareFailed},
    {37, &tBraidTesselDriver::commandHeldFailure},
    {54, &tBraidTesselDriver::commandWriteEEPROMImage},
};

void tBraidTesselDriver::control(uint32_t code, iControlParameterBlock* in, iControlParameterBlock* out,
                                 tStatus2& status) {
  if (failed(status)) return;
  for (const tCommandRow& row : kCommands) {
    if (row.code == code) return (this->*row.run)(in, out, status);
  }
  tTesselDriver::control(code, in, out, status);
}

void tBraidTesselDriver::reportHardwareFailure(tStatus2& status) const {
  if (_hardwareFailurePool != nullptr && !failed(status)) _hardwareFailurePool->isInUse(status);
}

// The restart closes and reopens the link as well as the board. A link
// check that found the link lost has the port reset first; any other error
// of the check ends the command before anything is torn down, so the board
// the caller still has is never left without its link by a mere refusal.
// A reset that failed left no link to check: the next restart resets the
// port again rather than reopen a link nobody brought back.
void tBraidTesselDriver::commandRestartOverLink(iControlParameterBlock*, iControlParameterBlock*,
                                                tStatus2& status) {
  if (isStopped()) return void(setStatus(status, kErrDriverStopped, kSource, __LINE__));
  const tProductCapsRecord* product = productRecord();
  const tBraidLinkHealth health = checkBraidLink(link(), product, status);
  if (health == tBraidLinkHealth::kFailed) return;
  dropHardwareFailure(status);
  tearDownHardware();
  closeTransport();
  const bool resetPort = health == tBraidLinkHealth::kLost || _portResetPending;
  if (resetPort && !failed(status)) {
    DEVICE_OBJECT* port = deviceNode() != nullptr ? deviceNode()->findObject(kPortResetObjectKind, 0) : nullptr;
    resetBraidPort(port, product != nullptr ? product->modelName : nullptr, status);
    _portResetPending = failed(status);
    if (failed(status)) return;
  }
  createTransport(status);
  buildHardware(status);
  reportHardwareFailure(status);
}

void tBraidTesselDriver::commandHeldFailure(iControlParameterBlock*, iControlParameterBlock*, tStatus2& status) {
  reportHardwareFailure(status);
}

void tBraidTesselDriver::commandAutoUpdate(iControlParameterBlock*, iControlParameterBlock*, tStatus2& status) {
  // The device's calls travel on the driver's dispatcher; a device built
  // before its link went has none left.
  if (_hardware.device() == nullptr) return;
  tControl::beginAutoUpdate(link().dispatcher, status);
}

void tBraidTesselDriver::commandRawBraidCall(iControlParameterBlock* in, iControlParameterBlock* out,
                                             tStatus2& status) {
  runRawBraidCall(link(), in, out, status);
}

void tBraidTesselDriver::commandRawControlTransfer(iControlParameterBlock* in, iControlParameterBlock* out,
                                                   tStatus2& status) {
  runRawControlTransfer(_hardware.device() != nullptr, deviceNodeId(), in, out, status);
}

void tBraidTesselDriver::commandHardwareFailed(iControlParameterBlock*, iControlParameterBlock* out,
                                               tStatus2& status) {
  if (out == nullptr) return void(setStatus(status, kErrMissingObject, kSource, __LINE__));
  if (out->getSize() < 4) return void(setStatus(status, kErrNotAllowed, kSource, __LINE__));
  int32_t code = 0;
  out->setU32(hardwareFailed(), code);
  if (code != 0) setStatus(status, code, kSource, __LINE__);
}

void tBraidTesselDriver::commandWriteEEPROMImage(iControlParameterBlock* in, iControlParameterBlock*,
                                                 tStatus2& status) {
  const tBraidTesselDevice* device = _hardware.device();
  const tBraidTesselCalSubsystem* calibration = device != nullptr ? device->calibrationSubsystem() : nullptr;
  runWriteEEPROMImage(calibration != nullptr ? calibration->remoteStore() : nullptr, in, status);
}

}  // namespace nVQTESSL100
