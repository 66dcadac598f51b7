// The board logic of the Quartz and Jasper bridge boards behind
// configuration port 1: a file of byte registers that read back what was
// written, except for the temperature sensor's three. Writing bit 0 of
// 0x17 starts a conversion; bit 1 of 0x17 reads 1 once the conversion is
// done, after a given number of reads of 0x17 (or never), and 0 before any
// conversion was started; 0x18 and 0x19
// are read-only and hold the reading.
//
// The logic answers only transfers with the commands it expects (read
// command 0x00, write command 0x03 by default): a port set up otherwise
// reaches nothing, its reads give 0xFF and its writes are refused. Every
// transfer is logged, refused ones marked.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "configPortDevice.h"

namespace nSim {

class tBoardLogicModel final : public iSimConfigPortDevice {
 public:
  struct tOptions {
    // Reads of 0x17 after a conversion start that still show it running.
    uint32_t conversionReads = 2;
    bool conversionNeverDone = false;
    uint8_t reading18 = 0x12;
    uint8_t reading19 = 0x40;
    uint8_t readCommand = 0x00;
    uint8_t writeCommand = 0x03;
  };

  struct tEntry {
    bool write;
    uint32_t offset;
    uint32_t width;
    uint64_t value;
    bool refused;  // the transfer carried a command the logic does not answer
  };

  tBoardLogicModel() : tBoardLogicModel(tOptions{}) {}
  explicit tBoardLogicModel(const tOptions& options);

  tOptions& options() { return _options; }
  uint64_t transfer(const tTransfer& transfer) override;

  // The register file as it stands (the sensor's registers as they read).
  uint8_t registerValue(uint32_t offset) const;
  std::vector<tEntry> log() const;
  // The bytes written at one offset, refused transfers left out.
  std::vector<uint64_t> writesAt(uint32_t offset) const;
  size_t readsAt(uint32_t offset) const;
  uint32_t conversionsStarted() const { return _conversionsStarted; }
  void clearLog();

 private:
  uint8_t readByte(uint32_t offset);
  void writeByte(uint32_t offset, uint8_t value);

  tOptions _options;
  mutable std::mutex _lock;
  uint8_t _registers[256] = {};
  bool _converting = false;
  bool _done = false;
  uint32_t _readsLeft = 0;
  uint32_t _conversionsStarted = 0;
  std::vector<tEntry> _log;
};

}  // namespace nSim
