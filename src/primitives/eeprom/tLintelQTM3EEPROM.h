// The 2048-byte SPI EEPROM on configuration port 0 of the Lintel bridge
// (Onyx boards): the cache mirrors the whole EEPROM, read through the
// port's memory window and written one byte at a time through the port's
// SPI engine, every written byte read back.
//
// Opening a closed store takes port 0 and maps its 2048-byte window;
// switching between reading and writing only reprograms the SPI registers;
// close (and the destructor, for a store left open) unmaps the window and
// gives the port back. On a simulated device nothing touches the port: read
// gives zeros, write does nothing, writeCached changes the cache, commit
// only clears the dirty bits.
#pragma once

#include <cstdint>

#include "primitives/eeprom/tBaseQTM3EEPROM.h"
#include "support/commitStrategies.h"

class iRegisterBus;
class tConfigPortHelper;
class tLintelConfigPortSPI;

class tLintelQTM3EEPROM final : public tBaseQTM3EEPROM, private iMemoryCommitStrategy {
 public:
  static constexpr uint32_t kSize = 2048;
  static constexpr uint8_t kPort = 0;
  // Sleeps of 1 ms while the EEPROM shows a write in progress before the
  // write is given up with kErrTimeout.
  static constexpr uint32_t kBusySleeps = 51;

  // Nothing touches the hardware; the port is taken when the store opens.
  tLintelQTM3EEPROM(tConfigPortHelper* portHelper, const tStorageProfile& profile, uint32_t simulated,
                    tStatus2& status);
  ~tLintelQTM3EEPROM() override;

  // Closed: kErrRegisterNotReadable. Refills the range from the EEPROM,
  // checks the regions it touches, copies out.
  void read(uint32_t address, uint32_t size, uint8_t* buffer, uint32_t byteOrderMode, tStatus2& status) override;
  // Not open for writing: kErrRegisterNotReadable. Writes and verifies the
  // bytes of the range that change, then refreshes the CRCs of the regions
  // it touches (once the regions were checked).
  void write(uint32_t address, uint32_t size, const uint8_t* buffer, uint32_t byteOrderMode,
             tStatus2& status) override;
  // Not open for reading: kErrRegisterNotReadable.
  void reload(tStatus2& status) override;
  // Not open for writing: kErrRegisterNotWritable. Every dirty byte, then
  // the CRCs of regions 1, 0 and 2.
  void commit(tStatus2& status) override;
  void openForRead(tStatus2& status) override;
  void openForWrite(tStatus2& status) override;
  void close(tStatus2& status) override;

  // Reads the whole EEPROM, locates the node and the regions, checks them.
  void locateContent(tStatus2& status) override;
  // Region 1's stored CRC not blank: the three regions are checked. All
  // three blank (a store whose CRCs were never written): they are written.
  // Only region 1's blank: the regions are checked, so a region whose data
  // does not match is reported, not blessed with a fresh CRC.
  void verifyRegions(tStatus2& status) override;

  // The cache range [address, address + size) from the EEPROM; pending
  // cached changes there are dropped.
  void fillCache(uint32_t address, uint32_t size, tStatus2& status);
  // The writer the cache commits through: each byte of [begin, end) to
  // address, address + 1, ..., then read back.
  void writeBytes(const uint8_t* begin, const uint8_t* end, uint32_t address, uint32_t count,
                  const tStatusRef& status);

  bool portHeld() const { return _spi != nullptr; }

 private:
  void commit(const uint8_t* begin, const uint8_t* end, uint32_t offset, uint32_t size,
              const tStatusRef& status) override {
    writeBytes(begin, end, offset, size, status);
  }

  bool setUp(tStatus2& status);
  void programReadMode(tStatus2& status);
  void programWriteMode(tStatus2& status);
  void waitWhileBusy(tStatus2& status);
  void writeOneByte(uint32_t address, uint8_t value, tStatus2& status);
  void refreshRegion(uint32_t region, tStatus2& status);
  bool rangeInStore(uint32_t address, uint32_t size, tStatus2& status) const;

  tConfigPortHelper* _portHelper;
  tLintelConfigPortSPI* _spi = nullptr;
  iRegisterBus* _window = nullptr;
};
