/*
 * Runs the serial flash through a mapped window, where each byte access makes the SPI engine send
 * the command configured at that moment. _currentCommand and _windowSector mirror what the
 * registers hold, so repeated accesses skip the register writes; code that touches those registers
 * has to keep the mirrors true. Reads need only the hardware set up by the constructor, while
 * programming and erasing also need openForWrite first. loadRegions fills the cached regions,
 * which the region queries then answer from. The destructor closes the store before it gives up
 * the window and the port.
 */
#include "primitives/eeprom/tSST25SeriesFlashEEPROM.h"

#include "primitives/eeprom/tEEPROMNode.h"
#include "qtm3/bridge/tConfigPortHelper.h"
#include "qtm3/engine/registerBus.h"
#include "regmaps/qtm3/tLintelConfigPortSPI.h"
#include "support/status.h"
#include "support/tHardwarePollingTimer.h"

using namespace nEEPROMOpenMode;

namespace {

constexpr const char* kSource = "tSST25SeriesFlashEEPROM";

constexpr uint32_t kWriteStatus = 0x01;
constexpr uint32_t kByteProgram = 0x02;
constexpr uint32_t kReadData = 0x03;
constexpr uint32_t kReadStatus = 0x05;
constexpr uint32_t kWriteEnable = 0x06;
constexpr uint32_t kSectorErase = 0x20;
constexpr uint32_t kEnableWriteStatus = 0x50;
// Bit 0 of the flash's status register, set while a program or erase is still running.
constexpr uint8_t kBusy = 0x01;

// The bits that follow the opcode on the wire. A command with 0 address and 0 data bits, such as
// write enable, is the opcode alone, and the byte written to the window merely triggers it.
struct tCommandFormat {
  uint32_t opcode;
  bool readSide;  // register 3 bits 16-23 and register 1; else bits 0-7 and register 2
  uint32_t addressBits;
  uint32_t dataBits;
};

constexpr tCommandFormat kCommands[] = {
    {kWriteStatus, false, 0, 8}, {kByteProgram, false, 24, 8}, {kReadData, true, 24, 8},
    {kReadStatus, true, 0, 8},   {kWriteEnable, false, 0, 0},  {kSectorErase, false, 24, 0},
    {kEnableWriteStatus, false, 0, 0},
};

// Gives nullptr for an opcode not in the table, which configure turns into an error before any
// register is touched.
const tCommandFormat* formatOf(uint32_t command) {
  for (const tCommandFormat& format : kCommands) {
    if (format.opcode == command) return &format;
  }
  return nullptr;
}

}  // namespace

tSST25SeriesFlashEEPROM::tSST25SeriesFlashEEPROM(tConfigPortHelper* portHelper, const tStorageProfile& profile,
                                                 uint32_t simulated, iFlashCachingStrategy* strategy,
                                                 tStatus2& status)
    : tBaseQTM3FlashEEPROM(profile.storeSize, simulated, status),
      _profile(profile),
      _portHelper(portHelper),
      _strategy(strategy) {
  if (failed(status)) return;
  // The strategy is required on a simulated device too; only the hardware setup is skipped there.
  if (strategy == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  if (simulated == 0) setUp(status);
}

tSST25SeriesFlashEEPROM::~tSST25SeriesFlashEEPROM() {
  // Comes first because closing after writing sends commands through the window and SPI registers,
  // which are given up further down.
  if (openMode() != kClosed) {
    tStatus2 dropped;  // nobody is left to hear how the close went
    close(dropped);
  }
  // The strategy outlives this store, so the region list is cleared through it while the cache
  // still exists.
  if (_strategy != nullptr) {
    tStatus2 dropped;
    _strategy->clearRegionList(regions(), dropped);
  }
  releaseCache();
  if (simulated() == 0 && _portHelper != nullptr) {
    tStatus2 dropped;
    if (_window != nullptr) _portHelper->unmapWindow(kPort, dropped);
    // A second status, so that a failed unmapping does not keep the port from being released.
    tStatus2 released;
    if (_portHeld != 0) _portHelper->releasePort(kPort, released);
  }
}

void tSST25SeriesFlashEEPROM::setUp(tStatus2& status) {
  if (_portHelper == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  _spi = _portHelper->acquirePort(kPort, status);
  if (failed(status)) return;
  // Noted before the pointer is tested, so the destructor releases the port even when a later step
  // of the setup fails.
  _portHeld = 1;
  if (_spi == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  _window = _portHelper->mapWindow(kPort, kWindowBytes, status);
  if (failed(status)) return;
  if (_window == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  // Nothing is known yet about where the window points, so the first access is made to write the
  // window register.
  _windowSector = kNoSector;
  tStatus2* s = &status;
  // The fields of a register are set one after another and the register is flushed once at the
  // end.
  _spi->setReg0Bits0to7(16, s);
  _spi->setReg0Bits8to13(4, s);
  _spi->setReg0Bit14(1, s);
  _spi->setReg0Bit15(0, s);
  _spi->setReg0Bits16to21(4, s);
  _spi->setReg0Bit22(0, s);
  _spi->setReg0Bit23(0, s);
  _spi->setReg0Bits24to29(20, s);
  _spi->setReg0Bit31(0, s);
  _spi->reg00.flush(s, false);
  // Registers 1 (read side) and 2 (write side) get the same settings. Their address and data bit
  // counts are left out because configure sets them for each command.
  _spi->setReg1Bits0to4(8, s);
  _spi->setReg1Bit5(0, s);
  _spi->setReg1Bit6(0, s);
  _spi->setReg1Bit7(0, s);
  _spi->setReg1Bits8to13(0, s);
  _spi->setReg1Bit14(0, s);
  _spi->setReg1Bit15(1, s);
  _spi->setReg1Bit22(0, s);
  _spi->setReg1Bit23(0, s);
  _spi->setReg1Bit31(0, s);
  _spi->reg04.flush(s, false);
  _spi->setReg2Bits0to4(8, s);
  _spi->setReg2Bit5(0, s);
  _spi->setReg2Bit6(0, s);
  _spi->setReg2Bit7(0, s);
  _spi->setReg2Bits8to13(0, s);
  _spi->setReg2Bit14(0, s);
  _spi->setReg2Bit15(1, s);
  _spi->setReg2Bit22(0, s);
  _spi->setReg2Bit23(0, s);
  _spi->setReg2Bit31(0, s);
  _spi->reg08.flush(s, false);
}

// Tested before the SPI or window pointer is used, because a failed setup can leave either of them
// null.
bool tSST25SeriesFlashEEPROM::hardwareReady(tStatus2& status) const {
  if (failed(status)) return false;
  if (_spi != nullptr && _window != nullptr) return true;
  setStatus(status, kErrMissingObject, kSource, __LINE__);
  return false;
}

// A single remembered command covers both sides. Reading a run of bytes therefore configures 0x03
// once, while switching between reading and programming writes the registers again each time.
void tSST25SeriesFlashEEPROM::configure(uint32_t command, tStatus2& status) {
  if (failed(status) || command == _currentCommand) return;
  const tCommandFormat* format = formatOf(command);
  if (format == nullptr) {
    setStatus(status, kErrIndexOutOfRange, kSource, __LINE__);
    return;
  }
  tStatus2* s = &status;
  if (format->readSide) {
    _spi->writeReg3Bits16to23(format->opcode, s);
    _spi->setReg1Bits16to21(format->addressBits, s);
    _spi->setReg1Bits24to30(format->dataBits, s);
    _spi->reg04.flush(s, false);
  } else {
    _spi->writeReg3Bits0to7(format->opcode, s);
    _spi->setReg2Bits16to21(format->addressBits, s);
    _spi->setReg2Bits24to30(format->dataBits, s);
    _spi->reg08.flush(s, false);
  }
  // Remembered only after success, so a command whose setup failed is set up again at the next
  // request.
  if (!failed(status)) _currentCommand = command;
}

// Address 0x12345 lies in sector 0x12: the register gets 0x12000, and callers then access the
// window at offset 0x345. Further addresses in that sector leave the register alone.
void tSST25SeriesFlashEEPROM::selectWindow(uint32_t address, tStatus2& status) {
  if (failed(status)) return;
  const uint32_t sector = address >> kSectorShift;
  if (sector == _windowSector) return;
  _portHelper->writeWindowRegister(address & kSectorBaseMask, status);
  if (!failed(status)) _windowSector = sector;
}

// Leaves read status as the configured command, so whatever follows has to configure its own.
void tSST25SeriesFlashEEPROM::waitWhileBusy(tStatus2& status) {
  if (failed(status)) return;
  configure(kReadStatus, status);
  if (failed(status)) return;
  tHardwarePollingTimer timer(kBusyMilliseconds, kTimerMilliseconds, &status, kErrHardwareTimeout);
  // Every poll sends a fresh read status command; offset 0 will do because that command carries no
  // address. A failed status also ends the wait, so a bus error is not polled until the time runs
  // out.
  timer.waitUntil([&] { return (_window->read8(0, &status) & kBusy) == 0 || failed(status); });
}

// The flash accepts a status write only straight after the enable command, so no other access may
// come between the two. The 0 written first is just the trigger for that enable.
void tSST25SeriesFlashEEPROM::writeStatusRegister(uint8_t value, tStatus2& status) {
  if (!hardwareReady(status)) return;
  configure(kEnableWriteStatus, status);
  if (!failed(status)) _window->write8(0, 0, &status);
  configure(kWriteStatus, status);
  if (!failed(status)) _window->write8(0, value, &status);
}

void tSST25SeriesFlashEEPROM::openForRead(tStatus2& status) {
  // A store open for writing stays so, and a read nested inside a write session does not take away
  // the right to program.
  if (failed(status) || openMode() == kWrite) return;
  setOpenMode(kRead);
}

void tSST25SeriesFlashEEPROM::openForWrite(tStatus2& status) {
  if (failed(status) || openMode() == kWrite) return;
  if (simulated() == 0) {
    // The protection is lifted before the mode changes; if that fails, the store does not count as
    // open for writing.
    writeStatusRegister(kStatusUnprotected, status);
    if (failed(status)) return;
  }
  setOpenMode(kWrite);
}

void tSST25SeriesFlashEEPROM::close(tStatus2& status) {
  // A status that has already failed makes this do nothing, so a caller that must close after an
  // error passes a fresh one, as the destructor does.
  if (failed(status) || openMode() == kClosed) return;
  if (simulated() == 0 && openMode() == kWrite) writeStatusRegister(kStatusProtected, status);
  setOpenMode(kClosed);
}

// There is no busy wait here because programming and erasing wait before they return. Reading does
// not look at the open mode.
uint8_t tSST25SeriesFlashEEPROM::readFlashByte(uint32_t address, tStatus2& status) {
  if (failed(status) || simulated() != 0) return 0;
  if (address >= flashSize()) {
    setStatus(status, kErrHardwareTimeout, kSource, __LINE__);
    return 0;
  }
  if (!hardwareReady(status)) return 0;
  // Window and command must both be in place before the access, since the access itself sends the
  // command with the address taken from them.
  selectWindow(address, status);
  configure(kReadData, status);
  if (failed(status)) return 0;
  const uint8_t value = _window->read8(address & kSectorOffsetMask, &status);
  return failed(status) ? 0 : value;
}

// False with a good status means a simulated device, where programming and erasing quietly do
// nothing. The result does not report a failed window selection, so the steps after it test the
// status themselves.
bool tSST25SeriesFlashEEPROM::readyToChange(uint32_t address, tStatus2& status) {
  if (failed(status) || simulated() != 0) return false;
  if (openMode() != kWrite) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return false;
  }
  if (address >= flashSize()) {
    setStatus(status, kErrHardwareTimeout, kSource, __LINE__);
    return false;
  }
  if (!hardwareReady(status)) return false;
  selectWindow(address, status);
  return true;
}

void tSST25SeriesFlashEEPROM::programFlashByte(uint32_t address, uint8_t value, tStatus2& status) {
  if (!readyToChange(address, status)) return;
  const uint32_t offset = address & kSectorOffsetMask;
  // The flash drops its write enable after each program or erase, so it is sent again for every
  // byte.
  configure(kWriteEnable, status);
  if (!failed(status)) _window->write8(offset, 0, &status);
  configure(kByteProgram, status);
  if (!failed(status)) _window->write8(offset, value, &status);
  waitWhileBusy(status);
  // Programming can only turn 1 bits into 0. Writing 0xF0 over 0x3C cannot produce 0xF0, so a byte
  // that was not erased first shows up here as a mismatch.
  const uint8_t back = readFlashByte(address, status);
  if (!failed(status) && back != value) setStatus(status, kErrStorageInvalid, kSource, __LINE__);
}

// The whole sector goes, whichever of its addresses is passed: 0x12345 erases 0x12000 to 0x12FFF.
// Nothing is read back afterwards.
void tSST25SeriesFlashEEPROM::eraseFlashSector(uint32_t address, tStatus2& status) {
  if (!readyToChange(address, status)) return;
  configure(kWriteEnable, status);
  if (!failed(status)) _window->write8(0, 0, &status);
  configure(kSectorErase, status);
  if (!failed(status)) _window->write8(0, 0, &status);
  waitWhileBusy(status);
}

// Copies the three fields so that later getters do not need the node. An absent one is kept as its
// marker: getField80 and getField81 turn that into an error, while field84 hands it out as it is.
void tSST25SeriesFlashEEPROM::nodeLocated(const tQTM3EEPROMDeviceSpecificNode& node, tStatus2& status) {
  _field80 = node.getField(nEEPROMNode::kFieldLayoutA, status);
  _field81 = node.getField(nEEPROMNode::kFieldLayoutB, status);
  _field84 = node.getField(nEEPROMNode::kFieldLayoutC, status);
}

void tSST25SeriesFlashEEPROM::loadRegions(tStatus2& status) {
  if (failed(status)) return;
  if (_strategy == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  tBaseQTM3FlashEEPROM::loadRegions(*_strategy, _profile, status);
}

uint32_t tSST25SeriesFlashEEPROM::getField80(tStatus2& status) {
  if (failed(status) || simulated() != 0) return 0;
  if (_field80 != nEEPROMNode::kFieldAbsent) return _field80;
  setStatus(status, kErrUnsupported, kSource, __LINE__);
  return 0;
}

uint32_t tSST25SeriesFlashEEPROM::getField81(tStatus2& status) {
  if (failed(status) || simulated() != 0) return 0;
  if (_field81 != nEEPROMNode::kFieldAbsent) return _field81;
  setStatus(status, kErrUnsupported, kSource, __LINE__);
  return 0;
}

// Goes from kind to index through the strategy, then from index to region through the base store.
// A null result with a good status means a simulated device.
const tFlashCacheRegion* tSST25SeriesFlashEEPROM::regionOfKind(uint32_t kind, tStatus2& status) {
  if (failed(status) || simulated() != 0) return nullptr;
  const uint32_t index = _strategy->getRegionIndex(kind, status);
  if (failed(status)) return nullptr;
  const tFlashCacheRegion* found = region(index);
  if (found == nullptr) setStatus(status, kErrIndexOutOfRange, kSource, __LINE__);
  return found;
}

uint32_t tSST25SeriesFlashEEPROM::getRegionDataAddress(uint32_t kind, tStatus2& status) {
  const tFlashCacheRegion* found = regionOfKind(kind, status);
  // The data starts two bytes into the cached region: a cacheOffset of 0x100 gives kCachedSpace |
  // 0x102.
  return found == nullptr ? 0 : kCachedSpace | (found->cacheOffset + 2);
}

uint32_t tSST25SeriesFlashEEPROM::getRegionLength(uint32_t kind, tStatus2& status) {
  const tFlashCacheRegion* found = regionOfKind(kind, status);
  return found == nullptr ? 0 : found->length;
}
