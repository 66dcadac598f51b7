// A 2048-byte SPI EEPROM as the bridge EEPROM's boards carry it, behind the
// SPI engine's port 0:
//
//   0x03 read          16 address bits; the byte at the address (mod 2048)
//   0x05 read status   bit 0 write in progress, bit 1 write enabled
//   0x06 write enable
//   0x02 write         16 address bits; needs write enable; the byte is
//                      stored, write enable clears, and the EEPROM is busy
//                      for the next busyPolls status reads
//
// A transaction the EEPROM would not take (an unknown command, the wrong
// address bits, a read or a write while busy, a write without write enable)
// changes nothing and is counted as a protocol error with its reason, so a
// test sees a store that talks to the EEPROM wrongly. A worn cell keeps its
// value whatever is written to it (a read-back mismatch).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "spiEngineModel.h"

namespace nSim {

class tSpiEepromModel final : public iSpiDevice {
 public:
  static constexpr uint32_t kSize = 2048;
  static constexpr uint32_t kNoCell = 0xFFFFFFFF;

  struct tOptions {
    uint32_t busyPolls = 2;
    bool busyForEver = false;
    uint32_t wornCell = kNoCell;
  };

  tSpiEepromModel() : tSpiEepromModel(tOptions{}) {}
  explicit tSpiEepromModel(const tOptions& options);

  uint8_t transact(const tSpiTransaction& transaction) override;

  std::vector<uint8_t>& memory() { return _memory; }
  const std::vector<uint8_t>& memory() const { return _memory; }
  // An image shorter than the EEPROM leaves the rest as it was.
  void load(const std::vector<uint8_t>& image);
  tOptions& options() { return _options; }

  uint32_t bytesWritten() const { return _writes; }
  // The addresses written, in order.
  const std::vector<uint32_t>& writeLog() const { return _writeLog; }
  uint32_t statusReads() const { return _statusReads; }
  bool busy() const { return _busyPolls != 0 || (_options.busyForEver && _everWritten); }
  uint32_t protocolErrors() const { return static_cast<uint32_t>(_errors.size()); }
  const std::vector<std::string>& errors() const { return _errors; }

 private:
  void error(const tSpiTransaction& t, const char* why);

  tOptions _options;
  std::vector<uint8_t> _memory;
  bool _writeEnabled = false;
  bool _everWritten = false;
  uint32_t _busyPolls = 0;
  uint32_t _writes = 0;
  uint32_t _statusReads = 0;
  std::vector<uint32_t> _writeLog;
  std::vector<std::string> _errors;
};

}  // namespace nSim
