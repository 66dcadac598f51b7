/*
 * Reads and writes a small SPI EEPROM through a memory window, with the base class's cache in
 * between. Reading refills the cache from the window, copies out and checks the regions touched.
 * Writing changes the cache first; the cache's commit then calls back into writeBytes, which sends
 * single bytes and compares them afterwards, and region CRCs are renewed by the same route. The
 * open mode governs everything: it decides which command a window read sends, so code that needs
 * data has to switch to reading first. The port and window pointers are in use only while a real
 * store is open.
 */
#include "primitives/eeprom/tLintelQTM3EEPROM.h"

#include <cstring>

#include "hob/time.h"
#include "primitives/eeprom/tCRC.h"
#include "qtm3/bridge/tConfigPortHelper.h"
#include "qtm3/engine/registerBus.h"
#include "regmaps/qtm3/tLintelConfigPortSPI.h"
#include "support/status.h"

using namespace nEEPROMOpenMode;

namespace {

constexpr const char* kSource = "tLintelQTM3EEPROM";

// EEPROM commands.
constexpr uint32_t kCommandWrite = 0x02;
constexpr uint32_t kCommandRead = 0x03;
constexpr uint32_t kCommandReadStatus = 0x05;
constexpr uint32_t kCommandWriteEnable = 0x06;
constexpr uint8_t kWriteInProgress = 0x01;
// Address bits of a byte read or write.
constexpr uint32_t kAddressBits = 16;

}  // namespace

// The helper is kept but not owned. It has to outlive a store left open, because the destructor's
// close calls it.
tLintelQTM3EEPROM::tLintelQTM3EEPROM(tConfigPortHelper* portHelper, const tStorageProfile& profile,
                                     uint32_t simulated, tStatus2& status)
    : tBaseQTM3EEPROM(profile, simulated, kSize, 0, false, status), _portHelper(portHelper) {}

tLintelQTM3EEPROM::~tLintelQTM3EEPROM() {
  // A store destroyed while open would keep port 0 and its window for good.
  if (openMode() != kClosed) {
    tStatus2 dropped;  // nobody is left to hear how the close went
    close(dropped);
  }
}

// The sum is taken in 64 bits so that a large address cannot wrap back into range. Address 2047
// with size 1 passes, with size 2 it is refused.
bool tLintelQTM3EEPROM::rangeInStore(uint32_t address, uint32_t size, tStatus2& status) const {
  if (uint64_t{address} + size <= kSize) return true;
  setStatus(status, kErrRangeOutsideStorage, kSource, __LINE__);
  return false;
}

// --- the port and the SPI engine ------------------------------------------

bool tLintelQTM3EEPROM::setUp(tStatus2& status) {
  // Takes the port first and the window second; if the window cannot be had, the port is given
  // back. Both openers call this only for a closed store, so the port is not taken again on a
  // switch of mode.
  if (failed(status)) return false;
  if (_portHelper == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return false;
  }
  tLintelConfigPortSPI* spi = _portHelper->acquirePort(kPort, status);
  if (failed(status)) return false;
  if (spi == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    // The release gets its own status because the caller's already carries the failure.
    tScratchStatus scratch(status);
    _portHelper->releasePort(kPort, scratch);
    return false;
  }
  iRegisterBus* window = _portHelper->mapWindow(kPort, kSize, status);
  if (failed(status) || window == nullptr) {
    if (!failed(status)) setStatus(status, kErrMissingObject, kSource, __LINE__);
    tScratchStatus scratch(status);
    _portHelper->releasePort(kPort, scratch);
    return false;
  }
  // Set only once both port and window are in hand, so a refusal above leaves the members as they
  // were.
  _spi = spi;
  _window = window;

  tStatus2* s = &status;
  spi->setReg0Bit31(0, s);
  spi->setReg0Bit23(0, s);
  spi->setReg0Bit22(0, s);
  spi->setReg0Bit15(0, s);
  spi->setReg0Bit14(1, s);
  spi->setReg0Bits0to7(13, s);
  spi->setReg0Bits16to21(7, s);
  spi->setReg0Bits8to13(4, s);
  spi->setReg0Bits24to29(5, s);
  // Only this register is flushed here. The register 1 fields wait for reg04.flush in
  // programReadMode or programWriteMode, which add the rest of the fields; those of register 2
  // wait for reg08.flush in programWriteMode.
  spi->reg00.flush(s, false);

  spi->setReg1Bit5(0, s);
  spi->setReg1Bit22(0, s);
  spi->setReg1Bit14(1, s);
  spi->setReg1Bit15(1, s);
  spi->setReg1Bit23(0, s);
  spi->setReg1Bit7(0, s);
  spi->setReg1Bit6(0, s);
  spi->setReg1Bits0to4(8, s);

  spi->setReg2Bit5(0, s);
  spi->setReg2Bit22(0, s);
  spi->setReg2Bit31(0, s);
  spi->setReg2Bit14(1, s);
  spi->setReg2Bit15(1, s);
  spi->setReg2Bit23(0, s);
  spi->setReg2Bit7(0, s);
  spi->setReg2Bit6(0, s);
  spi->setReg2Bits24to30(8, s);
  spi->setReg2Bits8to13(0, s);
  return !failed(status);
}

// Makes a window read fetch data: the read command goes out with a 16-bit address. Needs the port
// from setUp.
void tLintelQTM3EEPROM::programReadMode(tStatus2& status) {
  tStatus2* s = &status;
  _spi->setReg1Bit31(1, s);
  _spi->setReg1Bits16to21(kAddressBits, s);
  _spi->setReg1Bits24to30(3, s);
  _spi->setReg1Bits8to13(5, s);
  _spi->reg04.flush(s, false);
  _spi->writeReg3Bits16to23(kCommandRead, s);
}

// Makes a window read return the EEPROM's status byte instead of data: the read-status command
// goes out with no address bits. waitWhileBusy relies on this, and it is why no data can be read
// while the store is open for writing.
void tLintelQTM3EEPROM::programWriteMode(tStatus2& status) {
  tStatus2* s = &status;
  _spi->setReg1Bit31(0, s);
  _spi->setReg1Bits16to21(0, s);
  _spi->setReg1Bits24to30(0, s);
  _spi->setReg1Bits8to13(8, s);
  _spi->reg04.flush(s, false);
  _spi->writeReg3Bits16to23(kCommandReadStatus, s);
  _spi->setReg2Bits0to4(8, s);
  _spi->reg08.flush(s, false);
}

// The mode changes only after the registers were programmed without error. A simulated store just
// records the mode, so the open checks in the other methods work there too.
void tLintelQTM3EEPROM::openForRead(tStatus2& status) {
  if (failed(status) || openMode() == kRead) return;
  if (simulated() == 0) {
    if (openMode() == kClosed && !setUp(status)) return;
    programReadMode(status);
    if (failed(status)) return;
  }
  setOpenMode(kRead);
}

void tLintelQTM3EEPROM::openForWrite(tStatus2& status) {
  if (failed(status) || openMode() == kWrite) return;
  if (simulated() == 0) {
    if (openMode() == kClosed && !setUp(status)) return;
    programWriteMode(status);
    if (failed(status)) return;
  }
  setOpenMode(kWrite);
}

// Does nothing on a failed status, so callers that must close after an error pass a fresh or
// scratch one.
void tLintelQTM3EEPROM::close(tStatus2& status) {
  if (failed(status) || openMode() == kClosed) return;
  if (simulated() == 0 && _portHelper != nullptr && _spi != nullptr) {
    {
      // Unmapping and releasing each get their own status, so a failed unmap does not keep the
      // port from being released.
      tScratchStatus scratch(status);
      _portHelper->unmapWindow(kPort, scratch);
    }
    {
      tScratchStatus scratch(status);
      _portHelper->releasePort(kPort, scratch);
    }
  }
  _spi = nullptr;
  _window = nullptr;
  setOpenMode(kClosed);
}

// Valid only in write mode, where the window answers with the status byte whatever the address.
// The first look comes without a sleep; after that up to 51 sleeps are each followed by another
// look, so a write is given up only when the 52nd look still shows it in progress.
void tLintelQTM3EEPROM::waitWhileBusy(tStatus2& status) {
  if (failed(status) || simulated() != 0) return;
  uint8_t value = _window->read8(0, &status);
  for (uint32_t sleeps = 0; !failed(status) && (value & kWriteInProgress) != 0; ++sleeps) {
    if (sleeps == kBusySleeps) {
      setStatus(status, kErrTimeout, kSource, __LINE__);
      return;
    }
    tThreadUtility::sleep(1, kTimerMilliseconds);
    value = _window->read8(0, &status);
  }
}

void tLintelQTM3EEPROM::writeOneByte(uint32_t address, uint8_t value, tStatus2& status) {
  if (failed(status)) return;
  tStatus2* s = &status;
  // An SPI EEPROM drops its write enable after each write, so the enable command has to go out
  // again before every byte. It carries no address, hence 0 address bits; the window write below
  // only sets the transfer going.
  _spi->writeReg2Bits16to21(0, s);
  _spi->writeReg3Bits0to7(kCommandWriteEnable, s);
  // Stops before the window is touched: if the command did not take, the write would go out under
  // the previously programmed one.
  if (failed(status)) return;
  _window->write8(0, 0, s);
  waitWhileBusy(status);
  // The address width was set to 0 for the enable command and must be back at 16 before the data
  // byte is sent.
  _spi->writeReg2Bits16to21(kAddressBits, s);
  _spi->writeReg3Bits0to7(kCommandWrite, s);
  if (failed(status)) return;
  _window->write8(address, value, s);
  waitWhileBusy(status);
}

// --- the cache and the EEPROM --------------------------------------------

void tLintelQTM3EEPROM::fillCache(uint32_t address, uint32_t size, tStatus2& status) {
  if (failed(status)) return;
  if (openMode() == kClosed) {
    setStatus(status, kErrRegisterNotReadable, kSource, __LINE__);
    return;
  }
  if (size == 0 || !rangeInStore(address, size, status)) return;
  // In write mode the window would deliver status bytes, which would end up in the cache as
  // content.
  const bool wasWriting = openMode() == kWrite;
  if (wasWriting) openForRead(status);
  const tStatusRef ref = tStatusRef::of(status);
  // A simulated store skips the reading but still drops the dirty marks below.
  if (simulated() == 0 && _window != nullptr) {
    // The end cannot overflow, since rangeInStore has already limited it to 2048.
    for (uint32_t a = address; a < address + size && !failed(status); ++a) {
      const uint8_t byte = _window->read8(a, &status);
      if (!failed(status)) mutableCache().writeByte(a, byte, ref);
    }
  }
  // The cache now matches the EEPROM, so these bytes must not count as changes that a later commit
  // would write back.
  mutableCache().clearDirty(address, address + size - 1, ref);
  if (wasWriting) openForWrite(status);
}

void tLintelQTM3EEPROM::read(uint32_t address, uint32_t size, uint8_t* buffer, uint32_t byteOrderMode,
                             tStatus2& status) {
  if (failed(status)) return;
  if (openMode() == kClosed) {
    setStatus(status, kErrRegisterNotReadable, kSource, __LINE__);
    return;
  }
  if (size == 0) return;
  if (buffer == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  if (!rangeInStore(address, size, status)) return;
  // Comes after the range check, so a simulated store refuses a bad range as well.
  if (simulated() != 0) {
    std::memset(buffer, 0, size);
    return;
  }
  // Reading refills from the EEPROM even when the cache holds newer, uncommitted bytes; those are
  // lost.
  fillCache(address, size, status);
  mutableCache().read(address, address + size - 1, buffer, tStatusRef::of(status));
  // Runs after the copy: when a region fails its check, the buffer already holds the bytes, still
  // in stored order.
  checkRange(address, size, status);
  if (!failed(status) && reversesByteOrder(byteOrderMode)) reverse(buffer, size);
}

void tLintelQTM3EEPROM::write(uint32_t address, uint32_t size, const uint8_t* buffer, uint32_t byteOrderMode,
                              tStatus2& status) {
  if (failed(status)) return;
  if (openMode() != kWrite) {
    setStatus(status, kErrRegisterNotReadable, kSource, __LINE__);
    return;
  }
  // A simulated store returns before the range check, so unlike read it accepts any range.
  if (size == 0 || simulated() != 0) return;
  if (!rangeInStore(address, size, status)) return;
  writeCached(address, size, buffer, byteOrderMode, status);
  // The cache hands its changed bytes to the private commit overload of this object, which passes
  // them to writeBytes.
  mutableCache().commit(*this, address, address + size - 1, tStatusRef::of(status));
  if (failed(status) || !regionsApply()) return;
  // Comes after the data is committed; each region touched by the range gets its CRC computed and
  // stored anew.
  walkRange(address, size, [&](uint32_t region) { refreshRegion(region, status); });
}

void tLintelQTM3EEPROM::reload(tStatus2& status) {
  if (failed(status)) return;
  if (openMode() != kRead) {
    setStatus(status, kErrRegisterNotReadable, kSource, __LINE__);
    return;
  }
  // Refills all 2048 bytes, so every pending change in the cache is dropped.
  fillCache(0, kSize, status);
}

void tLintelQTM3EEPROM::commit(tStatus2& status) {
  if (failed(status)) return;
  if (openMode() != kWrite) {
    setStatus(status, kErrRegisterNotWritable, kSource, __LINE__);
    return;
  }
  const tStatusRef ref = tStatusRef::of(status);
  if (simulated() != 0) {
    mutableCache().clearAllDirty(ref);
    return;
  }
  mutableCache().commit(*this, 0, kSize - 1, ref);
  if (!profile().hasCalibration) return;
  // A failure in the data commit or in one region stops the rest, because refreshRegion returns at
  // once on a failed status.
  for (uint32_t region : {1u, 0u, 2u}) refreshRegion(region, status);
}

// Called back by the cache during a commit. Errors gather in a local status, which is merged into
// the caller's at the end whichever branch ran; on a simulated store a valid range succeeds with
// nothing written.
void tLintelQTM3EEPROM::writeBytes(const uint8_t* begin, const uint8_t* end, uint32_t address, uint32_t count,
                                   const tStatusRef& status) {
  if (failed(status)) return;
  tStatus2 local;
  const uint64_t bytes = end > begin ? static_cast<uint64_t>(end - begin) : 0;
  // An end before begin counts as 0 bytes and fails unless count is 0 too. Three bytes at address
  // 2046 would end at 2049 and are refused.
  if (bytes != count || uint64_t{address} + bytes > kSize) {
    setStatus(local, kErrValueTooLarge, kSource, __LINE__);
  } else if (simulated() == 0 && (openMode() != kWrite || _window == nullptr)) {
    setStatus(local, kErrRegisterNotWritable, kSource, __LINE__);
  } else if (simulated() == 0) {
    // The read-back needs the window, which only a real store has.
    for (uint32_t i = 0; i < count && !failed(local); ++i) writeOneByte(address + i, begin[i], local);
    // The comparison needs data from the window, so the store switches to reading once all bytes
    // are out. After a failed write this does nothing and the comparison is skipped.
    openForRead(local);
    bool mismatch = false;
    for (uint32_t i = 0; i < count && !failed(local) && !mismatch; ++i) {
      const uint8_t back = _window->read8(address + i, &local);
      mismatch = !failed(local) && back != begin[i];
    }
    if (mismatch) setStatus(local, kErrStorageInvalid, kSource, __LINE__);
    // The store has to return to write mode even after a mismatch, which a failed status would
    // prevent; the check above refuses any further call while it is open for reading.
    tScratchStatus scratch(local);
    openForWrite(scratch);
  }
  mergeStatus2IntoRef(status, local);
}

// --- the regions -----------------------------------------------------------

void tLintelQTM3EEPROM::refreshRegion(uint32_t region, tStatus2& status) {
  // Needs the store open for writing, because the CRC goes out through the cache's commit and
  // writeBytes.
  if (failed(status) || !regionsApply()) return;
  if (regionIsBad(region)) {
    // No CRC can be stored past the store: the region stays reported.
    checkRegion(region, status);
    return;
  }
  const uint16_t crc = computedCrc(region, status);
  if (failed(status)) return;
  // The CRC sits directly behind the region's data, low byte first: 0x1234 is stored as 0x34,
  // 0x12.
  const uint32_t at = regionStart(region) + regionLength(region);
  const uint8_t bytes[2] = {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8)};
  const tStatusRef ref = tStatusRef::of(status);
  mutableCache().write(at, at + 1, bytes, ref);
  mutableCache().commit(*this, at, at + 1, ref);
}

void tLintelQTM3EEPROM::locateContent(tStatus2& status) {
  if (failed(status) || simulated() != 0) return;
  openForRead(status);
  fillCache(0, kSize, status);
  {
    // The port is given back before the base class locates the content, also when filling the
    // cache failed.
    tScratchStatus scratch(status);
    close(scratch);
  }
  if (failed(status)) return;
  tBaseQTM3EEPROM::locateContent(status);
  if (failed(status)) return;
  // Opened again for verifyRegions, which expects an open store and leaves it open for reading
  // when it succeeds; the close below then ends it.
  openForRead(status);
  if (profile().hasCalibration) verifyRegions(status);
  tScratchStatus scratch(status);
  close(scratch);
}

void tLintelQTM3EEPROM::verifyRegions(tStatus2& status) {
  if (failed(status) || !profile().hasCalibration || !regionsApply()) return;
  tStatus2 probe;  // the stored CRCs only decide the way; nothing here fails
  bool allBlank = true;
  for (uint32_t region : {1u, 0u, 2u}) {
    // A region that is bad, or whose CRC cannot be read, counts as not blank, so doubt leads to
    // checking rather than to writing new CRCs.
    allBlank = allBlank && !regionIsBad(region) && storedCrc(region, probe) == 0xFFFF && !failed(probe);
  }
  if (!allBlank) {
    for (uint32_t region : {1u, 0u, 2u}) checkRegion(region, status);
    // Set only when all three regions passed.
    if (!failed(status)) setRegionsChecked(true);
    return;
  }
  {
    tScratchStatus scratch(status);
    // Closing first makes openForWrite go through setUp again instead of merely switching the
    // mode.
    close(scratch);
  }
  openForWrite(status);
  for (uint32_t region : {1u, 0u, 2u}) refreshRegion(region, status);
  {
    tScratchStatus scratch(status);
    close(scratch);
  }
  openForRead(status);
}
