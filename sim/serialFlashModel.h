// An SST25-series serial flash behind the SPI engine's port 0:
//
//   0x03 read               24 address bits, 8 data bits
//   0x05 read status        bit 0 busy, bit 1 write enabled, bits 2-5 block
//                           protection, bit 7 protection lock
//   0x06 write enable
//   0x02 byte program       24 address bits, 8 data bits: the byte is ANDed
//                           into the cell (programming clears bits only)
//   0x20 sector erase       24 address bits: the 4096-byte sector reads 0xFF
//   0x50 enable write status, then 0x01 write status (8 data bits)
//
// Program and erase need write enable (which they clear), a flash that is
// not busy and no block protection; they leave the flash busy for the next
// busyPolls status reads. It powers up protected (status 0x1C), so a store
// that does not unprotect it cannot change a byte. Whatever the flash would
// not take changes nothing and is counted as a protocol error with its
// reason; a program or erase refused by the protection is counted apart.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "spiEngineModel.h"

namespace nSim {

class tSerialFlashModel final : public iSpiDevice {
 public:
  static constexpr uint32_t kSectorSize = 4096;
  static constexpr uint8_t kPowerUpStatus = 0x1C;

  struct tOptions {
    uint32_t size = 1024 * 1024;
    uint32_t busyPolls = 1;
    bool busyForEver = false;
  };

  tSerialFlashModel() : tSerialFlashModel(tOptions{}) {}
  explicit tSerialFlashModel(const tOptions& options);

  uint8_t transact(const tSpiTransaction& transaction) override;

  std::vector<uint8_t>& memory() { return _memory; }
  const std::vector<uint8_t>& memory() const { return _memory; }
  void load(const std::vector<uint8_t>& image);
  tOptions& options() { return _options; }

  uint8_t statusRegister() const { return _status; }
  // The status values written, in order.
  const std::vector<uint8_t>& statusWrites() const { return _statusWrites; }
  // The addresses programmed and the sectors erased, in order.
  const std::vector<uint32_t>& programLog() const { return _programs; }
  const std::vector<uint32_t>& eraseLog() const { return _erases; }
  uint32_t reads() const { return _reads; }
  uint32_t refusedByProtection() const { return _protectedRefusals; }
  uint32_t protocolErrors() const { return static_cast<uint32_t>(_errors.size()); }
  const std::vector<std::string>& errors() const { return _errors; }
  void clearLogs();

 private:
  void error(const tSpiTransaction& t, const char* why);
  bool busy() const { return _busyPolls != 0 || (_options.busyForEver && _everBusy); }
  bool protectedNow() const { return (_status & 0x3C) != 0; }
  bool format(const tSpiTransaction& t, uint32_t addressBits, uint32_t dataBits);
  void startBusy();

  tOptions _options;
  std::vector<uint8_t> _memory;
  uint8_t _status = kPowerUpStatus;
  bool _writeEnabled = false;
  bool _statusWriteEnabled = false;
  bool _everBusy = false;
  uint32_t _busyPolls = 0;
  uint32_t _reads = 0;
  uint32_t _protectedRefusals = 0;
  std::vector<uint8_t> _statusWrites;
  std::vector<uint32_t> _programs;
  std::vector<uint32_t> _erases;
  std::vector<std::string> _errors;
};

}  // namespace nSim
