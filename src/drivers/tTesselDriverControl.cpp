// The driver commands: one row per supported code, every other code of 1
// to 75 (and any outside them) unsupported.
//
// The parameter blocks are outside input: each command checks the block it
// uses (present, large enough) before it reads or writes it, and nothing is
// written past a block's end. The blocks' two 32-bit readers are the signed
// and the unsigned one (getI32, getU32), their two writers likewise (setI32,
// setU32).
#include "drivers/tDriverLoadFailureResourcePool.h"
#include "drivers/tTesselDriver.h"
#include "supervisors/tParameterBlockValidateHelper.h"
#include "support/deviceTree.h"
#include "support/status.h"

namespace nVQTESSL100 {

constexpr tTesselDriver::tCommandRow tTesselDriver::kCommands[] = {
    {1, &tTesselDriver::commandRestart},
    {2, &tTesselDriver::commandStop},
    {3, &tTesselDriver::commandRecreate},
    {5, &tTesselDriver::commandIsLoaded},
    {6, &tTesselDriver::commandIsRunning},
    {8, &tTesselDriver::commandLoad},
    {11, &tTesselDriver::commandProductId},
    {12, &tTesselDriver::commandIsRunning},
    {13, &tTesselDriver::commandIsRunning},
    {16, &tTesselDriver::commandSelfTest},
    {19, &tTesselDriver::commandSimulated},
    {60, &tTesselDriver::commandRebootRestart},
    {61, &tTesselDriver::commandHardwareValues},
    {62, &tTesselDriver::commandSerialNumber},
    {63, &tTesselDriver::commandLoadFailure},
    {64, &tTesselDriver::commandEEPROMInfo},
    {65, &tTesselDriver::commandReadEEPROM},
    {66, &tTesselDriver::commandWriteEEPROM},
    {67, &tTesselDriver::commandDisable},
    {74, &tTesselDriver::commandEmpty},
    {75, &tTesselDriver::commandAdopt},
};

namespace {

template <class tRow, size_t n>
constexpr bool rowsAscendWithinCodes(const tRow (&rows)[n], uint32_t last) {
  for (size_t i = 0; i < n; ++i) {
    if (rows[i].code == 0 || rows[i].code > last) return false;
    if (i > 0 && rows[i - 1].code >= rows[i].code) return false;
  }
  return true;
}

void refuse(tStatus2& status, uint32_t line) { setStatus(status, kErrNotAllowed, tTesselDriver::kSource, line); }

// The out block of a command that writes one u32: present and large enough.
bool fitsOneWord(const iControlParameterBlock* out, tStatus2& status, uint32_t line) {
  if (out != nullptr && out->getSize() >= 4) return true;
  refuse(status, line);
  return false;
}

}  // namespace

void tTesselDriver::control(uint32_t code, iControlParameterBlock* in, iControlParameterBlock* out,
                            tStatus2& status) {
  static_assert(rowsAscendWithinCodes(kCommands, kLastCommand), "one row per code, in code order");
  if (failed(status)) return;
  for (const tCommandRow& row : kCommands) {
    if (row.code == code) {
      (this->*row.run)(in, out, status);
      return;
    }
  }
  setStatus(status, kErrUnsupported, kSource, __LINE__);
}

void tTesselDriver::commandRestart(iControlParameterBlock*, iControlParameterBlock*, tStatus2& status) {
  checkAvailable(status);
  restart(false, status);
}

void tTesselDriver::commandStop(iControlParameterBlock*, iControlParameterBlock*, tStatus2& status) {
  // The guard's code is reported, and the board is stopped all the same.
  checkAvailable(status);
  stop(status);
}

void tTesselDriver::commandRecreate(iControlParameterBlock*, iControlParameterBlock*, tStatus2& status) {
  recreate(status);
}

void tTesselDriver::commandIsLoaded(iControlParameterBlock*, iControlParameterBlock*, tStatus2& status) {
  if (_stopped != 0 || _created == 0) setStatus(status, kErrDriverStopped, kSource, __LINE__);
}

void tTesselDriver::commandIsRunning(iControlParameterBlock*, iControlParameterBlock*, tStatus2& status) {
  if (_stopped != 0) setStatus(status, kErrDriverStopped, kSource, __LINE__);
}

void tTesselDriver::commandLoad(iControlParameterBlock* in, iControlParameterBlock*, tStatus2& status) {
  // The flag is required; and a board that is built (loaded, or left half
  // built by a failed load) is reloaded through stop and recreate, never
  // built over.
  if (in == nullptr || in->getSize() < 4 || _built != 0) {
    refuse(status, __LINE__);
    return;
  }
  tParameterBlockReads reads(*in);
  const uint32_t flag = reads.u32();
  reads.check(status);
  if (failed(status)) return;
  if (flag == 0 && _loadFailurePool == nullptr) registerLoadFailure(kErrBoardLoadRefused, status);
  buildAndPopulate(status);
}

void tTesselDriver::commandProductId(iControlParameterBlock*, iControlParameterBlock* out, tStatus2& status) {
  if (!fitsOneWord(out, status, __LINE__)) return;
  int32_t scratch = 0;
  out->setU32(_productId, scratch);
  tParameterBlockValidateHelper::checkReads(scratch, status);
}

void tTesselDriver::commandSelfTest(iControlParameterBlock*, iControlParameterBlock*, tStatus2& status) {
  if (_loadFailurePool != nullptr) {
    reportLoadFailure(status);
    return;
  }
  checkAvailable(status);
  reinitializeDevice(status);
}

void tTesselDriver::commandSimulated(iControlParameterBlock*, iControlParameterBlock* out, tStatus2& status) {
  if (!fitsOneWord(out, status, __LINE__)) return;
  iDevice* node = nullptr;
  nhobtree::findNodeByIdentifier(_identifier, node, status);
  if (failed(status) || node == nullptr) return;
  int32_t scratch = 0;
  out->setI32(static_cast<int32_t>(_context.simulated), scratch);
  tParameterBlockValidateHelper::checkReads(scratch, status);
}

void tTesselDriver::commandRebootRestart(iControlParameterBlock*, iControlParameterBlock*, tStatus2& status) {
  restart(true, status);
}

void tTesselDriver::commandHardwareValues(iControlParameterBlock* in, iControlParameterBlock* out,
                                          tStatus2& status) {
  reportHardwareValues(in, out, status);
}

void tTesselDriver::commandSerialNumber(iControlParameterBlock*, iControlParameterBlock* out, tStatus2& status) {
  if (_deviceNode == nullptr) {
    refuse(status, __LINE__);
    return;
  }
  if (!fitsOneWord(out, status, __LINE__)) return;
  // Queried without a status: a node without the property reports 0.
  int32_t dropped = 0;
  const uint32_t serial = _deviceNode->getU32Property(kDevicePropertySerialNumber, dropped);
  int32_t scratch = 0;
  out->setU32(serial, scratch);
  tParameterBlockValidateHelper::checkReads(scratch, status);
}

void tTesselDriver::commandLoadFailure(iControlParameterBlock*, iControlParameterBlock*, tStatus2& status) {
  reportLoadFailure(status);
}

void tTesselDriver::commandEEPROMInfo(iControlParameterBlock* in, iControlParameterBlock* out, tStatus2& status) {
  eepromInfo(in, out, status);
}

void tTesselDriver::commandReadEEPROM(iControlParameterBlock* in, iControlParameterBlock* out, tStatus2& status) {
  readEEPROM(in, out, status);
}

void tTesselDriver::commandWriteEEPROM(iControlParameterBlock* in, iControlParameterBlock* out, tStatus2& status) {
  writeEEPROM(in, out, status);
}

void tTesselDriver::commandDisable(iControlParameterBlock*, iControlParameterBlock*, tStatus2& status) {
  _disabled = 1;
  registerLoadFailure(kErrBoardDisabled, status);
}

void tTesselDriver::commandEmpty(iControlParameterBlock* in, iControlParameterBlock* out, tStatus2& status) {
  emptyOperation(in, out, status);
}

void tTesselDriver::commandAdopt(iControlParameterBlock* in, iControlParameterBlock*, tStatus2& status) {
  if (in == nullptr || in->getSize() != 4) {
    refuse(status, __LINE__);
    return;
  }
  if (_loadFailurePool == nullptr) return;
  // Only a disabled board's record takes the caller's code.
  tStatus2 own;
  _loadFailurePool->isInUse(own);
  if (own.getCode() != kErrBoardDisabled) return;
  tParameterBlockReads reads(*in);
  const int32_t code = reads.i32();
  // A code that is no error would refuse every reservation without saying
  // why.
  if (!reads.complete() || code >= 0) {
    refuse(status, __LINE__);
    return;
  }
  _loadFailurePool->exchangeCode(code);
  _failureAdopted = 1;
  _disabled = 0;
}

}  // namespace nVQTESSL100
