// The board logic of the Quartz and Jasper bridge boards behind
// configuration port 1: a file of byte registers that read back what was
// written, except for the temperature sensor's three. Writing bit 0 of
// 0x17 starts a conversion; bit 1 of 0x17 reads 1 once the conversion is
// done, after a given number of reads of 0x17 (or never), and 0 before any
// conversion was started; 0x18 and 0x19
// are read-only and hold the reading.
//
// The AI side (0x0D..0x0F, 0x14, 0x16, 0x1F..0x23 are plain, logged
// registers):
// - 0x15, the input-mode switch, reads back bits 0..3 of its last write
//   (a Jasper board, whose 0x15 holds its group bits, reads back all 8);
// - 0x0E bit 2 reads 1 (the range latch busy) for a number of reads after
//   each write of 0x0E or 0x0F, or for good once latched;
// - 0x1A reads its interrupt-pending bit 0, set by raiseAIInterrupt() and
//   cleared by a write with bit 2 (the acknowledge);
// - 0x1B reads bit 1 while the board wants its FIFO reset;
// - 0x1C is the state of two handshakes: writing 1 sets bit 2, then 2 (only
//   after 1) starts the FIFO reset, whose bit 3 comes after a number of
//   reads of 0x1C or never; writing 0x10 sets bit 6, then 0x20 (only after
//   0x10) starts the flush handshake, whose bit 7 comes likewise. A new
//   step clears the bit its handshake ends with, so an old "done" is never
//   taken for a new one.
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
    uint8_t reg15ReadMask = 0x0F;
    // Reads of 0x0E that still show the latch busy after a latch.
    uint32_t latchBusyReads = 0;
    bool latchBusyForever = false;
    bool fifoResetWanted = false;  // 0x1B bit 1
    // 0x1C as it reads at the start (bit 7: a flush handshake already done).
    uint8_t initial1C = 0;
    // Reads of 0x1C that still show a started handshake running.
    uint32_t fifoResetReads = 2;
    bool fifoResetNever = false;
    uint32_t flushReads = 2;
    bool flushNever = false;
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
  // The board raises its AI interrupt (0x1A bit 0).
  void raiseAIInterrupt();
  // 0x1C as it reads now, without counting a read.
  uint8_t handshakeState() const;

 private:
  uint8_t readHandshake();
  void writeHandshake(uint8_t value);

  uint8_t readByte(uint32_t offset);
  void writeByte(uint32_t offset, uint8_t value);

  tOptions _options;
  mutable std::mutex _lock;
  uint8_t _registers[256] = {};
  bool _converting = false;
  bool _done = false;
  uint32_t _readsLeft = 0;
  uint32_t _conversionsStarted = 0;
  uint8_t _reg15 = 0;
  uint32_t _latchBusyLeft = 0;
  bool _latched = false;
  bool _aiPending = false;
  uint8_t _handshake = 0;
  bool _resetRunning = false;
  uint32_t _resetLeft = 0;
  bool _flushRunning = false;
  uint32_t _flushLeft = 0;

  std::vector<tEntry> _log;
};

}  // namespace nSim
