// The SST25-series SPI serial flash on configuration port 0 of the Lintel
// bridge (Quartz, Jasper, Garnet and Beryl boards): the device operations
// of the flash store, driven through the port's SPI engine and a 4096-byte
// window whose place in the flash is the bridge's window register, and the
// loading of the cached regions at bring-up.
//
// Each window access makes the engine send one command: a write sends the
// write-side command (SPI register 3 bits 0-7) with the address and data
// bits of register 2, a read the read-side command (bits 16-23) with those
// of register 1; the address is the window register plus the offset in the
// window. A command is configured only when it is not the one configured.
//
//   0x01 write status     0x02 byte program    0x03 read
//   0x05 read status      0x06 write enable    0x20 sector erase (4 KiB)
//   0x50 enable write status
//
// Opening for writing clears the block protection (status 0x00), closing
// after writing sets it again (0x1C).
#pragma once

#include <cstdint>

#include "primitives/eeprom/tBaseQTM3FlashEEPROM.h"

class iRegisterBus;
class tConfigPortHelper;
class tLintelConfigPortSPI;

class tSST25SeriesFlashEEPROM final : public tBaseQTM3FlashEEPROM {
 public:
  static constexpr uint8_t kPort = 0;
  static constexpr uint32_t kWindowBytes = 4096;
  static constexpr uint32_t kNoCommand = 0xFF;
  // The window register never shows this sector, so the first access of
  // any sector writes it.
  static constexpr uint32_t kNoSector = 0xFFFFFFFF;
  static constexpr uint32_t kBusyMilliseconds = 450;
  static constexpr uint8_t kStatusUnprotected = 0x00;
  static constexpr uint8_t kStatusProtected = 0x1C;

  // Unless simulated, takes port 0, maps the window and programs the SPI
  // registers. The strategy is the calibration subsystem's and must outlive
  // the store.
  tSST25SeriesFlashEEPROM(tConfigPortHelper* portHelper, const tStorageProfile& profile, uint32_t simulated,
                          iFlashCachingStrategy* strategy, tStatus2& status);
  ~tSST25SeriesFlashEEPROM() override;

  // Mode 0 unless the store is open for writing; no hardware access.
  void openForRead(tStatus2& status) override;
  void openForWrite(tStatus2& status) override;
  void close(tStatus2& status) override;
  uint8_t readFlashByte(uint32_t address, tStatus2& status) override;
  // Not open for writing: kErrNotAllowed. Programs, waits, reads back (a
  // different byte: kErrStorageInvalid).
  void programFlashByte(uint32_t address, uint8_t value, tStatus2& status) override;
  void eraseFlashSector(uint32_t address, tStatus2& status) override;

  // The node's layout fields and the cached regions.
  void loadRegions(tStatus2& status);
  // 0 on a simulated device; the field, or kErrUnsupported and 0 when the
  // node has none.
  uint32_t getField80(tStatus2& status);
  uint32_t getField81(tStatus2& status);
  uint32_t field84() const { return _field84; }
  // The cache address (bit 31 set) of a region kind's first data byte, and
  // its length; 0 on a simulated device or a failed status.
  uint32_t getRegionDataAddress(uint32_t kind, tStatus2& status);
  uint32_t getRegionLength(uint32_t kind, tStatus2& status);

  uint32_t currentCommand() const { return _currentCommand; }
  uint32_t windowSector() const { return _windowSector; }

 protected:
  void nodeLocated(const tQTM3EEPROMDeviceSpecificNode& node, tStatus2& status) override;

 private:
  void setUp(tStatus2& status);
  void configure(uint32_t command, tStatus2& status);
  void selectWindow(uint32_t address, tStatus2& status);
  void waitWhileBusy(tStatus2& status);
  void writeStatusRegister(uint8_t value, tStatus2& status);
  bool hardwareReady(tStatus2& status) const;
  // What a program or an erase needs first: a real device opened for
  // writing, an address inside it, the hardware ready and the address's
  // window selected. False when there is nothing to do or the status says
  // why not.
  bool readyToChange(uint32_t address, tStatus2& status);
  const tFlashCacheRegion* regionOfKind(uint32_t kind, tStatus2& status);

  tStorageProfile _profile;
  uint32_t _currentCommand = kNoCommand;
  uint32_t _windowSector = kNoSector;
  tConfigPortHelper* _portHelper;
  tLintelConfigPortSPI* _spi = nullptr;
  iRegisterBus* _window = nullptr;
  iFlashCachingStrategy* _strategy;
  uint32_t _field80 = 0xFFFF;
  uint32_t _field81 = 0xFFFF;
  uint32_t _field84 = 0xFFFF;
  uint32_t _portHeld = 0;
};
