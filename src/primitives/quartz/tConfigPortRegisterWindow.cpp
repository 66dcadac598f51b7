#include "primitives/quartz/tConfigPortRegisterWindow.h"

#include "qtm3/bridge/tConfigPortHelper.h"
#include "regmaps/qtm3/tLintelConfigPortSPI.h"
#include "support/status.h"

tConfigPortRegisterWindow::tConfigPortRegisterWindow(tConfigPortHelper* manager, uint32_t simulated,
                                                     tStatus2& status)
    : _manager(manager), _simulated(simulated) {
  if (failed(status) || simulated != 0) return;
  if (manager == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  _spi = manager->acquirePort(kPort, status);
  if (failed(status) || _spi == nullptr) {
    _spi = nullptr;
    return;
  }
  _acquired = true;
  _windowBus = manager->mapWindow(kPort, kWindowBytes, status, kLowestBridgeOffset);
  if (failed(status)) {
    _windowBus = nullptr;
    return;
  }
  programTransferFormats(status);
}

// Every register is assembled in its soft copy, then flushed once, in
// register order: the first flush of each writes it, since the map reads
// them from the bridge and marks them dirty.
void tConfigPortRegisterWindow::programTransferFormats(tStatus2& status) {
  tLintelConfigPortSPI& spi = *_spi;
  tStatus2* s = &status;

  spi.setReg0Bits0to7(0x0C, s);
  spi.setReg0Bits8to13(4, s);
  spi.setReg0Bit14(1, s);
  spi.setReg0Bit15(0, s);
  spi.setReg0Bits16to21(4, s);
  spi.setReg0Bit22(0, s);
  spi.setReg0Bit23(0, s);
  spi.setReg0Bits24to29(4, s);
  spi.setReg0Bit31(0, s);

  spi.setReg1Bits0to4(2, s);
  spi.setReg1Bit5(0, s);
  spi.setReg1Bit6(0, s);
  spi.setReg1Bit7(0, s);
  spi.setReg1Bits8to13(1, s);
  spi.setReg1Bit14(0, s);
  spi.setReg1Bit15(0, s);
  spi.setReg1Bits16to21(6, s);
  spi.setReg1Bit22(0, s);
  spi.setReg1Bit23(0, s);
  spi.setReg1Bits24to30(8, s);
  spi.setReg1Bit31(0, s);

  spi.setReg2Bits0to4(2, s);
  spi.setReg2Bit5(0, s);
  spi.setReg2Bit6(0, s);
  spi.setReg2Bit7(0, s);
  spi.setReg2Bits8to13(0, s);
  spi.setReg2Bit14(0, s);
  spi.setReg2Bit15(0, s);
  spi.setReg2Bits16to21(6, s);
  spi.setReg2Bit22(0, s);
  spi.setReg2Bit23(0, s);
  spi.setReg2Bits24to30(8, s);
  spi.setReg2Bit31(0, s);

  spi.setReg3Bits0to7(3, s);
  spi.setReg3Bits16to23(0, s);

  spi.reg00.flush(s, false);
  spi.reg04.flush(s, false);
  spi.reg08.flush(s, false);
  spi.reg0C.flush(s, false);
}

tConfigPortRegisterWindow::~tConfigPortRegisterWindow() {
  // Each on a status of its own, whose result is dropped: a teardown goes
  // on whatever the port says. Only what this window took is given back:
  // a port it never held may be another's.
  if (_manager != nullptr && _acquired) {
    if (_windowBus != nullptr) {
      tStatus2 unmap;
      _manager->unmapWindow(kPort, unmap);
    }
    tStatus2 release;
    _manager->releasePort(kPort, release);
  }
  _spi = nullptr;
  _windowBus = nullptr;
  _manager = nullptr;
}
