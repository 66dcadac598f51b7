/*
 * Answers SPI transactions as a serial flash would, with a byte vector for the cells and a few
 * latches for its state. Reads and writes take separate paths through transact, which checks
 * format, busy state, enables and protection before it changes a cell. A refused command leaves a
 * reason in the error log or raises the protection count. Time passes only by status reads, each
 * of which uses up one busy poll.
 */
#include "serialFlashModel.h"

#include <cstdio>

namespace nSim {

namespace {

constexpr uint8_t kWriteStatus = 0x01;
constexpr uint8_t kByteProgram = 0x02;
constexpr uint8_t kRead = 0x03;
constexpr uint8_t kReadStatus = 0x05;
constexpr uint8_t kWriteEnable = 0x06;
constexpr uint8_t kSectorErase = 0x20;
constexpr uint8_t kEnableWriteStatus = 0x50;

}  // namespace

// Cells start erased at 0xFF. A size of 0 becomes one byte, so the modulo by the memory size in
// transact never divides by zero.
tSerialFlashModel::tSerialFlashModel(const tOptions& options)
    : _options(options), _memory(options.size == 0 ? 1 : options.size, 0xFF) {}

void tSerialFlashModel::load(const std::vector<uint8_t>& image) {
  for (size_t i = 0; i < image.size() && i < _memory.size(); ++i) _memory[i] = image[i];
}

// Clears the records only; cells, status, enable latches and the busy countdown stay as they are.
void tSerialFlashModel::clearLogs() {
  _statusWrites.clear();
  _programs.clear();
  _erases.clear();
  _errors.clear();
  _reads = 0;
  _protectedRefusals = 0;
}

void tSerialFlashModel::error(const tSpiTransaction& t, const char* why) {
  char text[160];
  std::snprintf(text, sizeof text, "%s command 0x%02X, %u address bits, %u data bits, address 0x%X: %s",
                t.write ? "write" : "read", t.command, t.addressBits, t.dataBits, t.address, why);
  _errors.push_back(text);
}

bool tSerialFlashModel::format(const tSpiTransaction& t, uint32_t addressBits, uint32_t dataBits) {
  if (t.addressBits == addressBits && t.dataBits == dataBits) return true;
  error(t, "address or data bits not those of the command");
  return false;
}

void tSerialFlashModel::startBusy() {
  _busyPolls = _options.busyPolls;
  _everBusy = true;
}

uint8_t tSerialFlashModel::transact(const tSpiTransaction& t) {
  const size_t size = _memory.size();
  if (!t.write) {
    if (t.command == kReadStatus) {
      if (!format(t, 0, 8)) return 0xFF;
      // Sampled before the countdown, so busyPolls 1 gives one status read that shows busy and a
      // second that shows ready.
      const bool inProgress = busy();
      if (_busyPolls != 0) --_busyPolls;
      return static_cast<uint8_t>((_status & 0xBC) | (inProgress ? 1 : 0) | (_writeEnabled ? 2 : 0));
    }
    if (t.command == kRead) {
      if (!format(t, 24, 8)) return 0xFF;
      if (busy()) {
        error(t, "read while busy");
        return 0xFF;
      }
      ++_reads;
      return _memory[t.address % size];
    }
    error(t, "not a read-side command");
    return 0xFF;
  }

  if (busy()) {
    error(t, "command while busy");
    return 0;
  }
  switch (t.command) {
    case kWriteEnable:
      if (format(t, 0, 0)) _writeEnabled = true;
      return 0;
    case kEnableWriteStatus:
      if (format(t, 0, 0)) _statusWriteEnabled = true;
      return 0;
    case kWriteStatus:
      if (!format(t, 0, 8)) return 0;
      // Either enable is enough for a status write, and an accepted write uses up both.
      if (!_statusWriteEnabled && !_writeEnabled) {
        error(t, "status write without enable");
        return 0;
      }
      // The mask keeps bits 2-5 and 7; the log gets the byte as it was sent.
      _status = static_cast<uint8_t>(t.data & 0xBC);
      _statusWrites.push_back(t.data);
      _statusWriteEnabled = false;
      _writeEnabled = false;
      return 0;
    case kByteProgram:
    case kSectorErase: {
      const bool program = t.command == kByteProgram;
      if (!format(t, 24, program ? 8 : 0)) return 0;
      if (!_writeEnabled) {
        error(t, "program or erase without write enable");
        return 0;
      }
      // Cleared before the protection check, so a refused program or erase also needs a new write
      // enable.
      _writeEnabled = false;
      if (protectedNow()) {
        ++_protectedRefusals;
        return 0;
      }
      const uint32_t address = static_cast<uint32_t>(t.address % size);
      if (program) {
        // Bits can only go from 1 to 0: 0x3C programmed over 0xF0 leaves 0x30.
        _memory[address] &= t.data;
        _programs.push_back(address);
      } else {
        // Rounds down to the sector start, 0x1234 to 0x1000; the loop also stops at the end of a
        // memory that is not a whole number of sectors.
        const uint32_t sector = address & ~(kSectorSize - 1);
        for (uint32_t i = 0; i < kSectorSize && sector + i < size; ++i) _memory[sector + i] = 0xFF;
        _erases.push_back(sector);
      }
      startBusy();
      return 0;
    }
    default:
      error(t, "not a write-side command");
      return 0;
  }
}

}  // namespace nSim
